// "1000 Logical Block Skip 2.0": zones of 1,024 blocks with 1,000 image blocks each, from image
// block 0 on; a zone whose image blocks would run past its last block fails the socket.
#include "bbm/skip/SkipToolkit.h"

BB_ZONE_VARIANT(BBMgr_2_1000_LogBlock_Skip, 0x36, "1000 Logical Block Skip 2.0", {});
