// "Skip With Monahans ECC": the plain skip placement for Monahans targets; the image data,
// check bytes included, is written as it stands.
#include "bbm/skip/SkipToolkit.h"

BB_SCHEME_VARIANT(BBMgr_Skip_Monahans_ECC, SkipFromStartBlock, 0xC0, "Skip With Monahans ECC", 0);
