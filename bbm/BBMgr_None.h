// "None": every image block goes to the device block of the same number; bad blocks are ignored.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_None(ULONG dev_blocks, ULONG img_blocks, ULONG pages_per_blk, ULONG blk_bad_max, ULONG page_size,
             ULONG spare_size, FlashProgAPI* flash_api_p, UCHAR data_width, ULONG die_avail_start,
             ULONG die_img_start, ULONG die_avail_end, ULONG die_img_end, ULONG dev_avail_size,
             ULONG bb_mark_offset);

  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_None() override;
};
