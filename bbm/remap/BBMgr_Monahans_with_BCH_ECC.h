// "Monahans with BCH ECC": the relocation table page carries the boot-ROM BCH code over the page
// and its first 32 spare bytes.
#pragma once
#include "bbm/remap/BBMgr_MonahansCore.h"

class BBMgr_Monahans_with_BCH_ECC : public BBMgr_MonahansCore {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_Monahans_with_BCH_ECC() override;
};
