#include "bbm/remap/BBMgr_Monahans_AtmelECC.h"

#include "lm/Platform.h"

namespace {
const BBMgr_MonahansCore::MonahansStyle kStyle = {"BBMgr_Monahans_AtmelECC", BBMgr_MonahansCore::MON_CHECK_HAMMING_2_3B};
}

BB_SCHEME_REGISTER(BBMgr_Monahans_AtmelECC, 0xc9, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC", 0);

BBMgr_Monahans_AtmelECC::BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_MonahansCore(kStyle, BB_SCHEME_CTOR_ARGS) {}

BBMgr_Monahans_AtmelECC::~BBMgr_Monahans_AtmelECC() { dbgprintf("BBMgr_Monahans_AtmelECC: dtor\n"); }
