// "Skip With ReedSolomonECC": "Skip Bad Blocks" with one image block more in the walks; the
// image, check bytes included, is written as it stands.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_PARAMS);
  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  ULONG NumBlocksProgGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_Skip_With_ReedSolomonECC() override;
  // The extra block can run past the device: the error then names it.
  void BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) override;
  // Exchanges the bytes of each whole 16-bit word among the first count bytes.
  virtual void SwapBuff(UCHAR* buffer, ULONG count);
};
