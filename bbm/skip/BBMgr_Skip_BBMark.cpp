#include "bbm/skip/BBMgr_Skip_BBMark.h"

namespace {
const char kSrc[] = "bbm\\BBMgr_Skip_BBMark";

const BBParamDecl kParams[] = {
    BB_MANDATORY("Bad Block Marker Offset"),
    BB_OPTIONAL("Bad Block Mark Masks"),
};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_Skip_BBMark, 0x3C, "Skip with Specail Bad Block Mark", "BBMgr_Skip_BBMark", 0);

BBParamList BBMgr_Skip_BBMark::DeclaredParams() { return {kParams, 2, &SkipFromStartBlock::DeclaredParams}; }

bool BBMgr_Skip_BBMark::MarkLayout(BBMarkTable::Layout& layout) {
  ULONG values[2] = {0, 0};
  if (!ReadParams(kParams, kSrc, values)) return false;
  const ULONG off = values[0], masks = values[1];

  layout = BBMarkTable::Layout{
      .entries = MARK_TABLE_ENTRIES, .code = BBMarkTable::CODE_LOW_BYTE, .words = {0, 5, off}, .num_words = 3};
  switch (m_dev_word_size) {
    case 1:  // the mask choice is for 16-bit words only
      return true;
    case 2:  // words 1 to 4 never carry a mark on x16 devices, whatever the offset
      layout.code = BBMarkTable::CodeForMasks(masks);
      layout.clear_first = 1;
      layout.clear_count = 4;
      return true;
  }
  ReportError(ERR_PARAM, __LINE__, kSrc, "device data width specified niether 16 nor 8!?");
  return false;
}
