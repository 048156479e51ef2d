// "Voicemate2" (language groups): the fixed regions up to block 448, a dynamic region of one
// block, seven of two and two of four, and one group of 398 blocks per language up to the device
// end; the address tables of blocks 80 and 84 are re-pointed into the third blocks of the two
// four-block regions.
#include "bbm/fsimage/BBMgr_Voicemate2Core.h"

using V = BBMgr_Voicemate2Core;

namespace {
constexpr BBParamDecl kLanguageCount = BB_MANDATORY("Voicemate2 - language cnt", .m_max = 5,
                                                    .m_range_text = "Parameter out of range: Voicemate2 - language cnt ");
}  // namespace

BB_VOICEMATE2_VARIANT(
    BBMgr_Voicemate2_1, 0x41, "Voicemate2",
    {.m_group_param = &kLanguageCount, .m_group_min = 4, .m_groups_floor = 449, .m_ws_groups = 20,
     .m_rows = {V::SkipUnclamped(V::Blk(0), V::Blk(0)), V::Skip(V::Blk(1), V::Blk(64), V::Blk(1)),
                V::Onto(V::Blk(88), V::Blk(128)), V::Skip(V::Blk(129), V::Blk(384), V::Blk(129)),
                V::Skip(V::Blk(385), V::Blk(448), V::Blk(385)), V::Skip(V::Blk(449), V::FromGroups(-1), V::Blk(449))},
     .m_regions = {{.m_size = 1, .m_end_entries = 0}, {2}, {2}, {2}, {2}, {2}, {2}, {2}, {4},
                   {.m_size = 4, .m_end_entries = 2}},
     .m_fixed = {{1, V::Blk(65)}, {22, V::Blk(129)}, {24, V::Blk(385)}, {26, V::Blk(449)}},
     .m_first_good = {{0, V::Blk(1)}, {23, V::Blk(129)}, {25, V::Blk(385)}},
     .m_specials = {{.m_table = 80, .m_region = 8, .m_slot = 0}, {.m_table = 84, .m_region = 9, .m_slot = 10}}});
