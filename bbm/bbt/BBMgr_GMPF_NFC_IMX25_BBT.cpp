// "Generic MPF NFC IMX25 BBT": partitions that skip bad blocks; the device's last four blocks
// are placed from the top and the table pages (layout A, main and mirror) always built, the
// rest of the table blocks erased. Traces go to the debug output.
#include "bbm/bbt/BBMgr_NFCMPFCore.h"
#include "bbm/bbt/EccRsNfc.h"

namespace {
const PartitionMapRule kPartRule = {"Not enough blocks in part %d on DUT%d \n", "assert failed: endPart < m_dev_blocks",
                                    "assert failed: logBlock>=0"};
}

BB_NFC_MPF_VARIANT(BBMgr_GMPF_NFC_IMX25_BBT, 0xfc, "Generic MPF NFC IMX25 BBT", "..\\BBMgr_GMPF_NFC_IMX25_BBT",
                   {{"QMP", &kPartRule, nullptr, false, "bbm\\bbt\\BBMgr_GMPF_NFC_IMX25_BBT",
                     BBMgr_NFCMPFCore::kOffsetParams, 1},
                    BBMgr_NFCMPFCore::NFC_PARAMS_NONE,
                    BBMgr_NFCMPFCore::NFC_FLAG_TOP_FOUR,
                    BBMgr_NFCMPFCore::NFC_TABLE_TOP_FOUR,
                    BBMgr_NFCMPFCore::NFC_PAGES_A_ALWAYS,
                    BBMgr_NFCMPFCore::NFC_TRACE_DEBUG_OUT,
                    false,
                    QMPPartitionSet::MARK_RULE_OFFSET,
                    &ComputeNFC_ECC,
                    nullptr,
                    "Partition length exceeds part size.",
                    "assert failed: endPart < m_dev_blocks",
                    "Too many bad (%d) blocks in part %d on DUT%d",
                    "device data width specified niether 16 nor 8!?",
                    "PreProgram (BB-table) Block # %d ",
                    "Mapped socket: %d  BB/PP-table %d blocks to: %d ",
                    "GMPF_NFC_IMX25_BBT-",
                    "skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
                    true});
