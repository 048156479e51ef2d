#include "bbm/skip/BBMgr_Skip_BBMark.h"

#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\BBMgr_Skip_BBMark";

const BBParamDecl kParams[] = {
    {"Bad Block Marker Offset", true, nullptr, BB_PARAM_ANY, false, nullptr, nullptr},
    {"Bad Block Mark Masks", false, nullptr, BB_PARAM_ANY, false, nullptr, nullptr},
};
}

BBParamList BBMgr_Skip_BBMark::DeclaredParams() { return {kParams, 2, &SkipFromStartBlock::DeclaredParams}; }

BB_SCHEME_REGISTER(BBMgr_Skip_BBMark, 0x3C, "Skip with Specail Bad Block Mark", "BBMgr_Skip_BBMark", 0);

BBMgr_Skip_BBMark::BBMgr_Skip_BBMark(BB_SCHEME_CTOR_PARAMS) : SkipFromStartBlock(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark() {
  dbgprintf("BBMgr_Skip_BBMark: dtor\n");
  m_special_bb_mark.Free();
}

void BBMgr_Skip_BBMark::Initialize() {
  BadBlockMgr::Initialize();
  // Rebuilt for every job from its own parameters; until it stands there is no table, so a job
  // whose parameters fail never scans by the previous job's table or an empty one.
  m_special_bb_mark.Free();
  ULONG values[2] = {0, 0};
  if (!ReadParams(kParams, kSrc, values)) return;
  const ULONG off = values[0], masks = values[1];

  BBMarkTable::Layout layout{MARK_TABLE_ENTRIES, BBMarkTable::CODE_LOW_BYTE, {0, 5, off}, 3, 0, 0};
  switch (m_dev_word_size) {
    case 1:  // the mask choice is for 16-bit words only
      break;
    case 2:  // words 1 to 4 never carry a mark on x16 devices, whatever the offset
      layout.code = BBMarkTable::CodeForMasks(masks);
      layout.clear_first = 1;
      layout.clear_count = 4;
      break;
    default:
      ReportError(553, __LINE__, kSrc, "device data width specified niether 16 nor 8!?");
      return;
  }
  m_special_bb_mark.Build(m_flashapi_p, layout);
}

bool BBMgr_Skip_BBMark::HasSpecialBBmark() { return m_special_bb_mark.HasMark(); }

SpecialBBMarkTable* BBMgr_Skip_BBMark::GetSpecialBBmark() { return m_special_bb_mark.Table(); }
