// "MPF IECC": partitions that skip bad blocks, no table; the pages of every block from
// "Internal ECC Starting Block #" on are programmed with the device's on-chip ECC.
#include "bbm/bbt/BBMgr_NFCMPFCore.h"
#include "bbm/bbt/EccRsNfc.h"

BB_NFC_MPF_VARIANT(BBMgr_MPF_IECC, 0x101, "MPF IECC", "..\\BBMgr_MPF_IECC",
                   {{"QMP", &kPartitionRuleDUT, nullptr, false, "bbm\\bbt\\BBMgr_MPF_IECC",
                     BBMgr_NFCMPFCore::kIntEccParams, 5},
                    BBMgr_NFCMPFCore::NFC_PARAMS_INT_ECC,
                    BBMgr_NFCMPFCore::NFC_FLAG_DATA,
                    BBMgr_NFCMPFCore::NFC_TABLE_NONE,
                    BBMgr_NFCMPFCore::NFC_PAGES_NONE,
                    BBMgr_NFCMPFCore::NFC_TRACE_LEVEL,
                    true,
                    QMPPartitionSet::MARK_RULE_NFC,
                    &ComputeNFC_ECC,
                    "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d",
                    "Partition length exceeds partition size.",
                    "assert failed: endPart<m_dev_blocks",
                    BBMgr_NFCMPFCore::kTooManyText,
                    "device data width specified nither 16 nor 8!?",
                    "PreProgram (BB-table) Block # %d ",
                    BBMgr_NFCMPFCore::kMappedText,
                    "BBMgr_MPF_IECC-",
                    "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
                    true});
