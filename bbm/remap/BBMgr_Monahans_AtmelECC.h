// "Monahans with AtmelECC": the relocation table page carries the three-byte Hamming codes of
// each pair-swapped 256-byte half.
#pragma once
#include "bbm/remap/BBMgr_MonahansCore.h"

class BBMgr_Monahans_AtmelECC : public BBMgr_MonahansCore {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_Monahans_AtmelECC() override;
};
