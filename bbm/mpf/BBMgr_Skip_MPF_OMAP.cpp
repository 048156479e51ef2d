// "Qualcomm Multiple Partition style" under a second number: the Qualcomm partition scheme (0x1a)
// whose mark table has its entries by the main area's size (16, 64 or 224 for 512, 2,048 or
// 4,096 bytes) instead of one a spare byte; a page of another size is refused.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_MPF_VARIANT(BBMgr_Skip_MPF_OMAP, 0xd9, "Qualcomm Multiple Partition style",
               {.m_rule = &kPartitionRuleSKT,
                .m_setup = &BBMgr_MPFCore::SetUpContiguousWalk,
                .m_extra = BBMgr_MPFCore::kSpareMarkParams,
                .m_extra_count = 3,
                .m_marks_by_page = true});
