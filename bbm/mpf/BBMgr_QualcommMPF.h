// "Qualcomm Multiple Partition style": the image is a picture of the whole device and each of up
// to 16 partitions keeps its data blocks in order, skipping bad blocks only inside itself; the
// blocks after a partition's data are its spare blocks. Every block that carries no partition
// data is flagged unused, so the engine walks the whole device and touches only data blocks.
// A public base: schemes that are this scheme with a rule of their own derive from it and
// share its style, error source and destructor lines.
#pragma once
#include "bbm/mpf/BBMgr_MPFCore.h"

class BBMgr_QualcommMPF : public BBSchemeTraced<BBMgr_QualcommMPF, BBMgr_MPFCore> {
 public:
  BB_SCHEME_DECLARE();
  static const MpfStyle kStyle;
  static BBParamList DeclaredParams() { return StyleParams(kStyle); }

  BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS) {}
};
