// Skip partitions with a special block range ("SWP: Special Range Start/End Block", 509 to 3708
// unless given, an even number of blocks) that a partition holding all of it maps two blocks at
// a time: each image pair goes onto the next two consecutive good blocks.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_SKIP_MPF_VARIANT(BBMgr_SkipMPF_V21, 0xd7, "Skip with Partition V21 style",
                    {.m_flag_first_tail = true, .m_flag_outside = true, .m_mark_table = true, .m_pair_range = true});
