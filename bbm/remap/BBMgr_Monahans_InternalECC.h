// "Monahans with InternalECC": the device's on-chip ECC is on for every block; the relocation
// table page leaves its check-byte fields erased for it.
#pragma once
#include "bbm/remap/BBMgr_MonahansCore.h"

class BBMgr_Monahans_InternalECC : public BBMgr_MonahansCore {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_Monahans_InternalECC() override;
};
