// "Skip With Monahans ECC": the plain skip placement for Monahans targets; the image data,
// check bytes included, is written as it stands.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/skip/SkipToolkit.h"

class BBMgr_Skip_Monahans_ECC : public SkipFromStartBlock {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Skip_Monahans_ECC(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_Skip_Monahans_ECC() override;
};
