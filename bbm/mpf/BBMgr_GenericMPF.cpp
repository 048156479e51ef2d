#include "bbm/mpf/BBMgr_GenericMPF.h"

namespace {
const BBMgr_MPFCore::MpfStyle kStyle = {"QMP", &kPartitionRuleDUT, &BBMgr_MPFCore::SetUpDataOnly, true,
                                        "bbm\\mpf\\BBMgr_GenericMPF", nullptr, 0};
}

BB_SCHEME_REGISTER(BBMgr_GenericMPF, 0x74, "Generic Multiple Partition", "BBMgr_GenericMPF", 0);

BBParamList BBMgr_GenericMPF::DeclaredParams() { return StyleParams(kStyle); }

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS) {}
