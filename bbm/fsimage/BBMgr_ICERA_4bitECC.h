// The ICERA layout for targets that check their header pages with the 4-bit BCH run code;
// the header also names the device block of the last boot-code block.
#pragma once
#include "bbm/fsimage/BBMgr_ICERA.h"

class BBMgr_ICERA_4bitECC : public BBMgr_ICERA {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_ICERA_4bitECC(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_ICERA_4bitECC() override;

 protected:
  void CheckBytesWrite(UCHAR* page) override;
  bool CheckBytesVerify(int index, int dut, const UCHAR* page) override;
  void HeaderTailPut(UCHAR* page, int dut) override;
  const char* ClassName() const override { return "BBMgr_ICERA_4bitECC"; }
};
