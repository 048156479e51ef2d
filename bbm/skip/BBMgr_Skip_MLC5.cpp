// "Skip bad blocks MLC5": the MLC2 rule under another number and name.
#include "bbm/skip/SkipToolkit.h"

BB_OMIT_PAGES_VARIANT(BBMgr_Skip_MLC5, 0xBA, "Skip bad blocks MLC5", {.m_block0_pages = kMlc2Pages});
