// "Monahans BBM": the relocation table page carries the six-byte interleaved Hamming code of
// each 512-byte chunk.
#pragma once
#include "bbm/remap/BBMgr_MonahansCore.h"

class BBMgr_Monahans : public BBMgr_MonahansCore {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_Monahans() override;
};
