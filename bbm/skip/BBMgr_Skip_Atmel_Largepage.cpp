// "Skip with Atmel BBM Largepage": a registry entry of its own for "Skip Bad Blocks"; the
// scheme built under this number is BBMgr_Skip itself.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_ALIAS(BBMgr_Skip, 0xB5, "Skip with Atmel BBM Largepage");
