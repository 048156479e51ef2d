// "Generic Multiple Partition": the partitions of the Qualcomm partition scheme, placed and mapped the
// same way, but the host's sector map is rebuilt from the partitions (every block unused, then
// each partition's data blocks used) and the partitions' places are checked against the device.
// A public base: a scheme that is this one under another class, number and name is one
// BB_GENERIC_MPF_ALIAS statement (same style, error source and destructor lines).
#pragma once
#include "bbm/mpf/BBMgr_MPFCore.h"

class BBMgr_GenericMPF : public BBSchemeTraced<BBMgr_GenericMPF, BBMgr_MPFCore> {
 public:
  BB_SCHEME_DECLARE();
  static const MpfStyle kStyle;
  static BBParamList DeclaredParams() { return StyleParams(kStyle); }

  BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS) {}
};

// The generic scheme registered under its own class name, number, display name and file name:
//     BB_GENERIC_MPF_ALIAS(BBMgr_Foo, 0x42, "Display name", "BBMgr_Foo");
#define BB_GENERIC_MPF_ALIAS(CLASS, ID, NAME, FILE_NAME) \
  class CLASS final : public BBMgr_GenericMPF {          \
   public:                                               \
    BB_SCHEME_DECLARE();                                 \
    using BBMgr_GenericMPF::BBMgr_GenericMPF;            \
  };                                                     \
  BB_SCHEME_REGISTER(CLASS, ID, NAME, FILE_NAME, 0)
