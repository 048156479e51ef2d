// "Skip_SG_BBT": the image by the skip rule from block 0, the SG table copies on each socket's
// two highest good blocks.
#include "bbm/bbt/BBMgr_SGBBTCore.h"

BB_SG_BBT_VARIANT(BBMgr_SG_BBT, 0xe3, "Skip_SG_BBT", {});
