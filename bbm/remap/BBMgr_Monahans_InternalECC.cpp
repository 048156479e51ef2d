#include "bbm/remap/BBMgr_Monahans_InternalECC.h"

#include "lm/Platform.h"

namespace {
const BBMgr_MonahansCore::MonahansStyle kStyle = {"BBMgr_Monahans_InternalECC", BBMgr_MonahansCore::MON_CHECK_ONCHIP};
}

BB_SCHEME_REGISTER(BBMgr_Monahans_InternalECC, 0xe6, "Monahans with InternalECC", "BBMgr_Monahans_InternalECC", 0);

BBMgr_Monahans_InternalECC::BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_MonahansCore(kStyle, BB_SCHEME_CTOR_ARGS) {}

BBMgr_Monahans_InternalECC::~BBMgr_Monahans_InternalECC() { dbgprintf("BBMgr_Monahans_InternalECC: dtor\n"); }
