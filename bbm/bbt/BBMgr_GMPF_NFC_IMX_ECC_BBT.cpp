// "Generic MPF NFC_IMX_ECC & BBT": partitions that skip bad blocks; the last one holds the table
// block, whose page 0 the image brings as a placeholder and the scheme rewrites per socket
// (layout D with the i.MX31 Hamming codes). Its traces follow the module-wide debug level.
#include "bbm/bbt/BBMgr_NFCMPFCore.h"
#include "bbm/bbt/EccRsNfc.h"

BB_NFC_MPF_VARIANT(BBMgr_GMPF_NFC_IMX_ECC_BBT, 0xad, "Generic MPF NFC_IMX_ECC & BBT", "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT",
                   {{"QMP", &kPartitionRuleDUT, nullptr, false, "bbm\\bbt\\BBMgr_GMPF_NFC_IMX_ECC_BBT",
                     BBMgr_NFCMPFCore::kModuleParams, 4},
                    BBMgr_NFCMPFCore::NFC_PARAMS_NONE,
                    BBMgr_NFCMPFCore::NFC_FLAG_DATA,
                    BBMgr_NFCMPFCore::NFC_TABLE_TOP,
                    BBMgr_NFCMPFCore::NFC_PAGES_D_FROM_IMAGE,
                    BBMgr_NFCMPFCore::NFC_TRACE_MODULE,
                    true,
                    QMPPartitionSet::MARK_RULE_NFC,
                    &ComputeNFC_ECC,
                    "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
                    "Partition length exceeds partition size.",
                    "assert failed: endPart<m_dev_blocks",
                    BBMgr_NFCMPFCore::kTooManyText,
                    "device data width specified nither 16 nor 8!?",
                    "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
                    BBMgr_NFCMPFCore::kMappedText,
                    "GMPF_NFC_IMX_ECC-",
                    "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
                    true});
