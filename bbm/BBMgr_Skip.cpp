#include "bbm/BBMgr_Skip.h"

#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_Skip, 0x1, "Skip Bad Blocks", "BBMgr_Skip", 0);

BBMgr_Skip::BBMgr_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

ULONG BBMgr_Skip::NumBlocksProgGet() {
  ULONG room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

ULONG BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip::BlockNumTranslate(ULONG blk, ULONG phys[4]) { BlockNumTranslate(blk, phys, 0); }

void BBMgr_Skip::BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) { SkipTranslate(blk, phys, start, false); }
