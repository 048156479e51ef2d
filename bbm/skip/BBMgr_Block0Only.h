// "Block 0 Only": of the image only block 0 (and the last device block when the host keeps it
// in its map) is programmed and verified, placed by the plain skip rule.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS);
  // Base set-up, then the host's program map is cut to block 0; the last device block keeps
  // the flag the host gave it.
  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  // The whole image, without the bad-block reserve.
  ULONG NumBlocksProgGet() override;
  ~BBMgr_Block0OnlyType() override;
  // The last device block can run past the device: the error then names it.
  void BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) override;
};
