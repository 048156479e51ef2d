// "Thales Navigation Skip": the plain skip placement for Thales navigation targets.
#include "bbm/skip/SkipToolkit.h"

BB_SCHEME_VARIANT(BBMgr_Thales_Nav_Skip, SkipFromBlock0, 0x17, "Thales Navigation Skip", 0);
