#include "bbm/skip/BBMgr_Thales_Nav_Skip.h"

#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_Thales_Nav_Skip, 0x17, "Thales Navigation Skip", "BBMgr_Thales_Nav_Skip", 0);

BBMgr_Thales_Nav_Skip::BBMgr_Thales_Nav_Skip(BB_SCHEME_CTOR_PARAMS) : SkipFromBlock0(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Thales_Nav_Skip::~BBMgr_Thales_Nav_Skip() { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
