// "Skip BCH24-EC": "Skip Bad Blocks" under its own number; the image, check bytes included, is
// written as it stands.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_VARIANT(BBMgr_Skip_BCH24EC, BBMgr_Skip, 0xFB, "Skip BCH24-EC", 0);
