// "Monahans with InternalECC V2": the device's on-chip ECC is on from block "OMAP ECC Block Cnt"
// on; while it is off for block 0 the relocation table page carries the six-byte Hamming code.
#pragma once
#include "bbm/remap/BBMgr_MonahansCore.h"

class BBMgr_Monahans_InternalECC_V2 : public BBMgr_MonahansCore {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_Monahans_InternalECC_V2() override;
};
