// "Generic MPF NFC BBT ECC": partitions that skip bad blocks, and unless the image brings its own
// ("BBT Enabled"), the last partition holds the controller-ECC table pages (layout A, main and
// mirror) that the scheme builds per socket at the top of the device.
#include "bbm/bbt/BBMgr_NFCMPFCore.h"
#include "bbm/bbt/EccRsNfc.h"

BB_NFC_MPF_VARIANT(BBMgr_GMPF_NFC_IMX35_BBT, 0xdc, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_NFC_IMX35_BBT",
                   {{"QMP", &kPartitionRuleDUT, nullptr, false, "bbm\\bbt\\BBMgr_GMPF_NFC_IMX35_BBT",
                     BBMgr_NFCMPFCore::kBbtParams, 5},
                    BBMgr_NFCMPFCore::NFC_PARAMS_BBT,
                    BBMgr_NFCMPFCore::NFC_FLAG_TABLE_TOP,
                    BBMgr_NFCMPFCore::NFC_TABLE_TOP,
                    BBMgr_NFCMPFCore::NFC_PAGES_A,
                    BBMgr_NFCMPFCore::NFC_TRACE_LEVEL,
                    true,
                    QMPPartitionSet::MARK_RULE_NFC,
                    &ComputeNFC_ECC,
                    "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
                    "Partition length exceeds partition size.",
                    "assert failed: endPart<m_dev_blocks",
                    BBMgr_NFCMPFCore::kTooManyText,
                    "device data width specified nither 16 nor 8!?",
                    "PreProgram (BB-table) Block # %d ",
                    BBMgr_NFCMPFCore::kMappedText,
                    "GMPF_NFC_BBT_ECC-",
                    "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
                    true});
