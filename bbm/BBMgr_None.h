// "None": every image block goes to the device block of the same number; bad blocks are ignored.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BBSchemeTraced<BBMgr_None, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  BBMgr_None(BB_SCHEME_CTOR_PARAMS);

  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  // Ignoring bad blocks is this scheme's rule: the placement guard lets them be written.
  bool PlacementOnBadBlockIntended(ULONG, ULONG, ULONG) override { return true; }
};
