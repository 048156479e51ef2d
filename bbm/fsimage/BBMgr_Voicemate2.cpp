// "Voicemate2" (three groups): the fixed regions up to block 512, seven dynamic regions of two
// blocks and one of three, three groups from D - 1524 and a last region of 330 blocks; the
// address table of block 79 is re-pointed into the third block of the last dynamic region.
#include "bbm/fsimage/BBMgr_Voicemate2Core.h"

using V = BBMgr_Voicemate2Core;

BB_VOICEMATE2_VARIANT(
    BBMgr_Voicemate2, 0x33, "Voicemate2",
    {.m_groups = 3, .m_tail_blocks = 330, .m_groups_floor = 513,
     .m_rows = {V::SkipUnclamped(V::Blk(0), V::Blk(0)), V::Skip(V::Blk(1), V::Blk(64), V::Blk(1)),
                V::Onto(V::Blk(82), V::Blk(192)), V::Skip(V::Blk(193), V::Blk(448), V::Blk(193)),
                V::Skip(V::Blk(449), V::Blk(512), V::Blk(449)), V::Skip(V::Blk(513), V::FromGroups(-1), V::Blk(513)),
                V::Skip(V::FromEnd(-330), V::FromEnd(-1), V::FromEnd(-330))},
     .m_regions = {{2}, {2}, {2}, {2}, {2}, {2}, {2}, {.m_size = 3, .m_end_entries = 2}},
     .m_fixed = {{1, V::Blk(65)}, {19, V::Blk(193)}, {21, V::Blk(449)}, {23, V::Blk(513)}, {24, V::FromEnd(-330)},
                 {25, V::FromEnd(0)}},
     .m_first_good = {{0, V::Blk(1)}, {20, V::Blk(193)}, {22, V::Blk(449)}},
     .m_specials = {{.m_table = 79, .m_region = 7, .m_slot = 90}}});
