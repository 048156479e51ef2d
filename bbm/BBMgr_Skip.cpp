#include "bbm/BBMgr_Skip.h"

#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_Skip, 0x1, "Skip Bad Blocks", "BBMgr_Skip", 0);

BBMgr_Skip::BBMgr_Skip(ULONG dev_blocks, ULONG img_blocks, ULONG pages_per_blk, ULONG blk_bad_max,
                       ULONG page_size, ULONG spare_size, FlashProgAPI* flash_api_p, UCHAR data_width,
                       ULONG die_avail_start, ULONG die_img_start, ULONG die_avail_end, ULONG die_img_end,
                       ULONG dev_avail_size, ULONG bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_size, flash_api_p,
                  data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                  bb_mark_offset) {}

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

ULONG BBMgr_Skip::NumBlocksProgGet() {
  ULONG room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

ULONG BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip::BlockNumTranslate(ULONG blk, ULONG phys[4]) { BlockNumTranslate(blk, phys, 0); }

void BBMgr_Skip::BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) { SkipTranslate(blk, phys, start, false); }
