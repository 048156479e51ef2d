// "Generic MPF NFC IMX25 BBT": partitions that skip bad blocks; the device's last four blocks
// are flagged and placed from the top, the table pages (layout A, main and mirror) always built
// and the rest of the table blocks erased. Traces go to the debug output; its texts say "part",
// and its mark table takes "Bad Block Marker Offset" alone.
#include "bbm/bbt/BBMgr_NFCMPFCore.h"

namespace {
const PartitionMapRule kPartRule = {.not_enough = "Not enough blocks in part %d on DUT%d \n",
                                    .end_check = "assert failed: endPart < m_dev_blocks",
                                    .start_check = "assert failed: logBlock>=0"};
}  // namespace

BB_NFC_MPF_VARIANT(BBMgr_GMPF_NFC_IMX25_BBT, 0xfc, "Generic MPF NFC IMX25 BBT",
                   {.m_mpf = BBMgr_NFCMPFCore::Reading(BBMgr_NFCMPFCore::kOffsetParams, &kPartRule),
                    .m_params = BBMgr_NFCMPFCore::NFC_PARAMS_NONE,
                    .m_flag = BBMgr_NFCMPFCore::NFC_FLAG_TOP_FOUR,
                    .m_table = BBMgr_NFCMPFCore::NFC_TABLE_TOP_FOUR,
                    .m_pages = BBMgr_NFCMPFCore::NFC_PAGES_A_ALWAYS,
                    .m_trace = BBMgr_NFCMPFCore::NFC_TRACE_DEBUG_OUT,
                    .m_print_maps = false,
                    .m_mark_rule = QMPPartitionSet::MARK_RULE_OFFSET,
                    .m_length_text = "Partition length exceeds part size.",
                    .m_assert_end = kPartRule.end_check,
                    .m_too_many = "Too many bad (%d) blocks in part %d on DUT%d",
                    .m_width_text = "device data width specified niether 16 nor 8!?",
                    .m_mapped_text = "Mapped socket: %d  BB/PP-table %d blocks to: %d ",
                    .m_trace_prefix = "GMPF_NFC_IMX25_BBT-",
                    .m_adding_text = "skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x"});
