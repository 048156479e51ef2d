// "Skip bad blocks MLC3": the plain skip placement; while programming, every blank page of the
// image stays erased instead of being programmed with 0xFF.
#include "bbm/skip/SkipToolkit.h"

BB_OMIT_PAGES_VARIANT(BBMgr_Skip_MLC3, 0x8B, "Skip bad blocks MLC3", {.m_blank_pages = true});
