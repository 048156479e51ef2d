#include "bbm/skip/BBMgr_Magellan_Nav_Skip.h"

namespace {
const char kSrc[] = "bbm\\BBMgr_Magellan_Nav_Skip";
}

BB_SCHEME_REGISTER(BBMgr_Magellan_Nav_Skip, 0x96, "Magellan Navigation large blocks", "BBMgr_Magellan_Nav_Skip", 0);

bool BBMgr_Magellan_Nav_Skip::MarkLayout(BBMarkTable::Layout& layout) {
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "device data width specified niether 16 nor 8!?");
    return false;
  }
  // x16 devices get no mark word here; the table then marks nothing and the scan keeps its
  // default mark rule.
  const USHORT code = m_dev_word_size == 1 ? BBMarkTable::CODE_LOW_BYTE : BBMarkTable::CODE_NONE;
  layout = BBMarkTable::Layout{.entries = MARK_TABLE_ENTRIES, .code = code, .words = {5}, .num_words = 1};
  return true;
}
