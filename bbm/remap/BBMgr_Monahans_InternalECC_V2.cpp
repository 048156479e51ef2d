#include "bbm/remap/BBMgr_Monahans_InternalECC_V2.h"

#include "lm/Platform.h"

namespace {
const BBMgr_MonahansCore::MonahansStyle kStyle = {"BBMgr_Monahans_InternalECC_V2", BBMgr_MonahansCore::MON_CHECK_ONCHIP_BY_CNT};
}

BB_SCHEME_REGISTER(BBMgr_Monahans_InternalECC_V2, 0xe9, "Monahans with InternalECC V2", "BBMgr_Monahans_InternalECC_V2", 0);

BBMgr_Monahans_InternalECC_V2::BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_PARAMS) : BBMgr_MonahansCore(kStyle, BB_SCHEME_CTOR_ARGS) {}

BBMgr_Monahans_InternalECC_V2::~BBMgr_Monahans_InternalECC_V2() { dbgprintf("BBMgr_Monahans_InternalECC_V2: dtor\n"); }
