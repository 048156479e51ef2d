#include "bbm/remap/BBMgr_Monahans.h"

#include "lm/Platform.h"

namespace {
const BBMgr_MonahansCore::MonahansStyle kStyle = {"BBMgr_Monahans", BBMgr_MonahansCore::MON_CHECK_HAMMING_6BYTE};
}

BB_SCHEME_REGISTER(BBMgr_Monahans, 0x6c, "Monahans BBM", "BBMgr_Monahans", 0);

BBMgr_Monahans::BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS) : BBMgr_MonahansCore(kStyle, BB_SCHEME_CTOR_ARGS) {}

BBMgr_Monahans::~BBMgr_Monahans() { dbgprintf("BBMgr_Monahans: dtor\n"); }
