/*
 * Lets a test bend the skip scheme through a shared SteerConfig: chosen blocks give page 0 to some
 * DUTs only, chosen pages give no read data, and other pages come from BBMgr_Skip.
 */
#include "JobOpsFixture.h"

BB_SCHEME_REGISTER(SteerScheme, kSteerSchemeId, "Steered skip (tests)", "SteerScheme", 0);

SteerConfig& Steer() {
  static SteerConfig config;
  return config;
}

SteerScheme::SteerScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

void SteerScheme::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  // The hook runs before the lookup, so a change it makes to page0_duts already counts for this
  // page.
  if (page == 0 && Steer().on_page0) Steer().on_page0(blk);
  auto it = Steer().page0_duts.find(blk);
  if (page != 0 || it == Steer().page0_duts.end()) return BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_PER_DUT;
  // Mask 0x5 feeds DUTs 1 and 3.
  for (int d = 0; d < 4; ++d) data[d] = (it->second >> d) & 1 ? info.BufStart : nullptr;
}

void SteerScheme::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
  if (Steer().no_read_page.count({blk, page})) {
    data = nullptr;
    return;
  }
  BBMgr_Skip::PageDataGetRead(blk, page, data, info);
}

void SteerScheme::NewImageDataNotify() {
  ++Steer().image_notifies;
  BBMgr_Skip::NewImageDataNotify();
}
