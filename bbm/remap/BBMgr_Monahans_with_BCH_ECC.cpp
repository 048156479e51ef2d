#include "bbm/remap/BBMgr_Monahans_with_BCH_ECC.h"

#include "lm/Platform.h"

namespace {
const BBMgr_MonahansCore::MonahansStyle kStyle = {"BBMgr_Monahans_with_BCH_ECC", BBMgr_MonahansCore::MON_CHECK_BOOTROM_BCH};
}

BB_SCHEME_REGISTER(BBMgr_Monahans_with_BCH_ECC, 0xf8, "Monahans with BCH ECC", "BBMgr_Monahans_with_BCH_ECC", 0);

BBMgr_Monahans_with_BCH_ECC::BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_MonahansCore(kStyle, BB_SCHEME_CTOR_ARGS) {}

BBMgr_Monahans_with_BCH_ECC::~BBMgr_Monahans_with_BCH_ECC() { dbgprintf("BBMgr_Monahans_with_BCH_ECC: dtor\n"); }
