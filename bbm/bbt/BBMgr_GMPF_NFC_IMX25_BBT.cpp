// "Generic MPF NFC IMX25 BBT": partitions that skip bad blocks; the device's last four blocks
// are flagged and placed from the top, the table pages (layout A, main and mirror) always built
// and the rest of the table blocks erased. Traces go to the debug output; its texts say "part",
// and its mark table takes "Bad Block Marker Offset" alone.
#include "bbm/bbt/BBMgr_NFCMPFCore.h"

namespace {

const PartitionMapRule kPartRule = {"Not enough blocks in part %d on DUT%d \n", "assert failed: endPart < m_dev_blocks",
                                    "assert failed: logBlock>=0"};

BBMgr_NFCMPFCore::NfcStyle Imx25Style() {
  BBMgr_NFCMPFCore::NfcStyle s =
      BBMgr_NFCMPFCore::Family("bbm\\bbt\\BBMgr_GMPF_NFC_IMX25_BBT", nullptr, "GMPF_NFC_IMX25_BBT-");
  BBMgr_NFCMPFCore::Reads(s, BBMgr_NFCMPFCore::kOffsetParams);
  s.m_mpf.m_rule = &kPartRule;
  s.m_params = BBMgr_NFCMPFCore::NFC_PARAMS_NONE;
  s.m_flag = BBMgr_NFCMPFCore::NFC_FLAG_TOP_FOUR;
  s.m_table = BBMgr_NFCMPFCore::NFC_TABLE_TOP_FOUR;
  s.m_pages = BBMgr_NFCMPFCore::NFC_PAGES_A_ALWAYS;
  s.m_trace = BBMgr_NFCMPFCore::NFC_TRACE_DEBUG_OUT;
  s.m_print_maps = false;
  s.m_mark_rule = QMPPartitionSet::MARK_RULE_OFFSET;
  s.m_length_text = "Partition length exceeds part size.";
  s.m_assert_end = kPartRule.end_check;
  s.m_too_many = "Too many bad (%d) blocks in part %d on DUT%d";
  s.m_width_text = "device data width specified niether 16 nor 8!?";
  s.m_mapped_text = "Mapped socket: %d  BB/PP-table %d blocks to: %d ";
  s.m_adding_text = "skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x";
  return s;
}

}  // namespace

BB_NFC_MPF_VARIANT(BBMgr_GMPF_NFC_IMX25_BBT, 0xfc, "Generic MPF NFC IMX25 BBT", "..\\BBMgr_GMPF_NFC_IMX25_BBT",
                   Imx25Style());
