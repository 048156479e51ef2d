// "Qualcomm MSM6100 style": the skip scheme under its own number, and the base of the partition
// schemes of the Qualcomm family and of many schemes beyond it, which run its constructor and
// end in its destructor.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBSchemeTraced<BBMgr_Qualcomm, BBMgr_Skip> {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Qualcomm(BB_SCHEME_CTOR_PARAMS);

  void NewImageDataNotify() override;
};
