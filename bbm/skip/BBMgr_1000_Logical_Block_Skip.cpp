// "1000 Logical Block Skip": zones of 1,024 blocks with 1,000 image blocks each, zone 0 taking one
// more (image blocks 0 to 1,000); more than 22 bad blocks in a zone fail the socket, and "Bad Block
// Marker Offset" 1 moves the factory mark to spare offset 53.
#include "bbm/skip/SkipToolkit.h"

BB_ZONE_VARIANT(BBMgr_1000_Logical_Block_Skip, 0x15, "1000 Logical Block Skip",
                {.m_zone0_extra = 1, .m_bad_per_zone = 22, .m_marker_offset = true});
