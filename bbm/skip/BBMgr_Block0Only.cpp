#include "bbm/skip/BBMgr_Block0Only.h"

#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_Block0OnlyType, 0xD1, "Block 0 Only", "BBMgr_Block0Only", 0);

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {
  dbgprintf("BBMgr_Block0OnlyType: construct\n");
}

BBMgr_Block0OnlyType::~BBMgr_Block0OnlyType() { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

void BBMgr_Block0OnlyType::Initialize() {
  dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
  BadBlockMgr::Initialize();
  m_flashapi_p->ImageBlockUsedSet(1, 0, true);
  for (ULONG b = 1; b + 1 < m_dev_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockMapUpdate();
}

ULONG BBMgr_Block0OnlyType::NumBlocksProgGet() { return SkipBlockCount(m_img_blocks, m_dev_blocks, 0); }

void BBMgr_Block0OnlyType::BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) {
  SkipTranslate(blk, phys, start, false, true);
}
