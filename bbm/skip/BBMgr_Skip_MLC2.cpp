// "Skip bad blocks MLC2": the plain skip placement; pages 4 to 9, 126 and 127 of image block 0
// are given no data and stay erased.
#include "bbm/skip/SkipToolkit.h"

BB_OMIT_PAGES_VARIANT(BBMgr_Skip_MLC2, 0x8A, "Skip bad blocks MLC2", {.m_block0_pages = kMlc2Pages});
