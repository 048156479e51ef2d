// "Marvell File System": the Qualcomm partition scheme (0x1a) in an older form. Its walk leaves the
// blocks after partition 16's data in the host's state and makes no map updates, and its mark
// table is the fixed one of spare words 0 and 5.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_MPF_VARIANT(BBMgr_Marvell, 0x69, "Marvell File System",
               {.m_setup = &BBMgr_MPFCore::SetUpContiguousWalk,
                .m_walk_tail = false,
                .m_walk_map_update = false,
                .m_fixed_marks = &QMPPartitionSet::kShortMarks});
