#include "bbm/bbt/NfcControllerMark.h"

BBMarkTable::Layout NfcControllerMarkLayout(ULONG word_bytes) {
  const bool x8 = word_bytes == 1;
  BBMarkTable::Layout layout{};
  layout.entries = x8 ? 55 : 7;  // the end code after the last mark word
  layout.code = x8 ? BBMarkTable::CODE_LOW_BYTE : BBMarkTable::CODE_WORD;
  layout.words[0] = 0;
  layout.words[1] = x8 ? 53 : 5;
  layout.num_words = 2;
  return layout;
}

SpecialBBMarkTable* BuildNfcControllerMark(BadBlockMgr& mgr, BBMarkTable& table, const char* source) {
  if (table.Table()) return table.Table();
  if (mgr.m_dev_word_size != 1 && mgr.m_dev_word_size != 2) {
    mgr.ReportError(ERR_PARAM, __LINE__, source, "device data width specified niether 16 nor 8!?");
    return nullptr;
  }
  SpecialBBMarkTable* built = table.Build(mgr.m_flashapi_p, NfcControllerMarkLayout(mgr.m_dev_word_size));
  if (!built) mgr.ReportError(ERR_PARAM, __LINE__, source, "Unable to allocate the special bad-block mark table.");
  return built;
}
