#include "bbm/skip/BBMgr_Skip_Monahans_ECC.h"

#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_Skip_Monahans_ECC, 0xC0, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC", 0);

BBMgr_Skip_Monahans_ECC::BBMgr_Skip_Monahans_ECC(BB_SCHEME_CTOR_PARAMS)
    : SkipFromStartBlock(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_Monahans_ECC::~BBMgr_Skip_Monahans_ECC() { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
