#include "bbm/skip/BBMgr_Skip_BCH24EC.h"

#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_Skip_BCH24EC, 0xFB, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC", 0);

BBMgr_Skip_BCH24EC::BBMgr_Skip_BCH24EC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_BCH24EC::~BBMgr_Skip_BCH24EC() { dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
