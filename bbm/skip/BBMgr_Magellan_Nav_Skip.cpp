#include "bbm/skip/BBMgr_Magellan_Nav_Skip.h"

#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\BBMgr_Magellan_Nav_Skip";
}

BB_SCHEME_REGISTER(BBMgr_Magellan_Nav_Skip, 0x96, "Magellan Navigation large blocks", "BBMgr_Magellan_Nav_Skip", 0);

BBMgr_Magellan_Nav_Skip::BBMgr_Magellan_Nav_Skip(BB_SCHEME_CTOR_PARAMS)
    : SkipFromBlock0(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Magellan_Nav_Skip::~BBMgr_Magellan_Nav_Skip() {
  m_special_bb_mark.Free();
  dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n");
}

void BBMgr_Magellan_Nav_Skip::Initialize() {
  if (!m_special_bb_mark.Table()) {
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
      ReportError(553, __LINE__, kSrc, "device data width specified niether 16 nor 8!?");
      return;
    }
    // x16 devices get no mark word here; the table then marks nothing and the scan keeps
    // its default mark rule.
    const USHORT code = m_dev_word_size == 1 ? BBMarkTable::CODE_LOW_BYTE : BBMarkTable::CODE_NONE;
    m_special_bb_mark.Build(m_flashapi_p, BBMarkTable::Layout{MARK_TABLE_ENTRIES, code, {5}, 1, 0, 0});
  }
  BadBlockMgr::Initialize();
}

bool BBMgr_Magellan_Nav_Skip::HasSpecialBBmark() { return m_special_bb_mark.HasMark(); }

SpecialBBMarkTable* BBMgr_Magellan_Nav_Skip::GetSpecialBBmark() { return m_special_bb_mark.Table(); }
