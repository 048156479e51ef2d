// "X-Loader Skip": the generic multiple-partition scheme under a second number and name.
#pragma once
#include "bbm/mpf/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_XLoader_Skip(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_XLoader_Skip() override;
};
