// "Skip Bad Blocks for MLC": the plain skip placement; pages 2 to 5, 126 and 127 of image block 0
// are given no data and stay erased.
#include "bbm/skip/SkipToolkit.h"

BB_OMIT_PAGES_VARIANT(BBMgr_Skip_MLC, 0x62, "Skip Bad Blocks for MLC", {.m_block0_pages = kMlcPages});
