// "Harman Multiple Partition style": the Qualcomm partition scheme (0x1a) with a mark table of 64
// entries whatever the page size, and the not-enough-blocks line naming the DUT.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_MPF_VARIANT(BBMgr_HarmanMPF, 0xbe, "Harman Multiple Partition style",
               {.m_setup = &BBMgr_MPFCore::SetUpContiguousWalk,
                .m_extra = BBMgr_MPFCore::kSpareMarkParams,
                .m_extra_count = 3,
                .m_mark_entries = 64});
