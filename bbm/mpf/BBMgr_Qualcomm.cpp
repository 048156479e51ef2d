#include "bbm/mpf/BBMgr_Qualcomm.h"

#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_Qualcomm, 0x6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm", 0);

BBMgr_Qualcomm::BBMgr_Qualcomm(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS) {}

void BBMgr_Qualcomm::NewImageDataNotify() {}
