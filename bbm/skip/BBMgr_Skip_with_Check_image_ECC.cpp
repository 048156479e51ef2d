// "Skip with Check image ECC": the plain skip placement, with image block 0 always in device
// block 0, bad or not; a bad block 0 fails no socket. Despite the name it computes and checks no
// ECC.
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_with_Check_image_ECC : public BBSchemeTraced<BBMgr_Skip_with_Check_image_ECC, BBMgr_Skip> {
 public:
  BB_SCHEME_DECLARE();

  using BBSchemeTraced::BBSchemeTraced;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) override {
    if (blk != 0) return BBMgr_Skip::BlockNumTranslate(blk, phys, start);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = 0;
  }
  // The base check without its bad-block-0 rule.
  bool BadBlocksReadNotify() override { return CheckBadBlockLimits(false); }
  bool NeedBBMStyleErase() override { return true; }
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG, ULONG phys) override { return blk == 0 && phys == 0; }
};

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
}

BB_SCHEME_REGISTER(BBMgr_Skip_with_Check_image_ECC, 0xFE, "Skip with Check image ECC", kNames.m_file, 0);
