#include "bbm/BBMgr_Skip.h"

#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_Skip, 0x1, "Skip Bad Blocks", "BBMgr_Skip", 0);

BBMgr_Skip::BBMgr_Skip(BB_SCHEME_CTOR_PARAMS) : SkipFromStartBlock(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }
