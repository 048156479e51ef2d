// "Generic Multiple Partition": the partitions of the Qualcomm template, placed and mapped the
// same way, but the host's sector map is rebuilt from the partitions (every block unused, then
// each partition's data blocks used) and the partitions' places are checked against the device.
// A public base: children run its constructor and destructor and read its members.
#pragma once
#include "bbm/mpf/BBMgr_MPFCore.h"

class BBMgr_GenericMPF : public BBSchemeTraced<BBMgr_GenericMPF, BBMgr_MPFCore> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS);
};
