// "X-Loader Skip": the generic multiple-partition scheme under a second number and name.
#include "bbm/mpf/BBMgr_GenericMPF.h"

BB_GENERIC_MPF_ALIAS(BBMgr_XLoader_Skip, 0x72, "X-Loader Skip", "BBMgr_X-Loader_Skip");
