/*
 * Registers the skip scheme under ID 0x1; its behaviour is inherited.
 */
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Skip, 0x1, "Skip Bad Blocks", "BBMgr_Skip", 0);
