// "Thales Navigation Skip": the plain skip placement for Thales navigation targets.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/skip/SkipToolkit.h"

class BBMgr_Thales_Nav_Skip : public SkipFromBlock0 {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Thales_Nav_Skip(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_Thales_Nav_Skip() override;
};
