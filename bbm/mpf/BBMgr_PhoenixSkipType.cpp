// The Phoenix target's fixed layout: a boot partition of device blocks 0-7 holding image blocks
// 0-3 (four bad blocks allowed), then the file system from block 8 on holding image blocks 4 to
// "Phoenix FileSystem Partition Length" + 3, each skipping bad blocks inside itself.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_SKIP_MPF_VARIANT(BBMgr_PhoenixSkipType, 0xcb, "Mixed style Multiple Partition",
                    {.m_fixed_layout = true,
                     .m_rule = &kPartitionRuleSpacedSkt,
                     .m_construct_line = "BBMgr_PhoenixSkipType: construct\n"});
