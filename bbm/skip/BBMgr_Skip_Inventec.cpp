// "Skip_Inventec": the plain skip placement on large-page devices whose blocks 0 to 9 must be
// good. The engine marks every page of the bad blocks it found for this scheme's number
// (spare bytes 5, 21, 37 and 53, as this table names them on x8 devices).
#include "bbm/skip/SkipGuardedRange.h"

BB_GUARDED_SKIP_VARIANT(
    BBMgr_Skip_Inventec, 0x58, "Skip_Inventec",
    {.m_first = 0, .m_count = 10,
     .m_guarded_line =
         "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
     .m_x8_marks = {.code = BBMarkTable::CODE_LOW_BYTE_REQUIRED, .words = {5, 21, 37, 53}, .num_words = 4}});
