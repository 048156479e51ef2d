// "Skip bad blocks MLC4": the MLC2 rule under another number and name.
#include "bbm/skip/SkipToolkit.h"

BB_OMIT_PAGES_VARIANT(BBMgr_Skip_MLC4, 0xB0, "Skip bad blocks MLC4", {.m_block0_pages = kMlc2Pages});
