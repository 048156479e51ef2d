// The ICERA layout for targets that check their header pages with the 4-bit BCH run code;
// the header also names the device block of the last boot-code block.
#pragma once
#include "bbm/fsimage/BBMgr_ICERA.h"

class BBMgr_ICERA_4bitECC : public BBSchemeTraced<BBMgr_ICERA_4bitECC, BBMgr_ICERA> {
 public:
  BB_SCHEME_DECLARE();
  using BBSchemeTraced::BBSchemeTraced;

 protected:
  void CheckBytesWrite(UCHAR* page) override;
  bool CheckBytesVerify(int index, int dut, const UCHAR* page) override;
  void HeaderTailPut(UCHAR* page, int dut) override;
};
