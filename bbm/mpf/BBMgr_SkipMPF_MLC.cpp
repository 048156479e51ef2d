// "Multiple Parition Skip for MLC": the Qualcomm partition scheme (0x1a) with a mark table of 64
// entries whatever the spare area; while programming, every blank page of the image stays
// erased instead of being programmed with 0xFF.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_MPF_VARIANT(BBMgr_SkipMPF_MLC, 0x99, "Multiple Parition Skip for MLC",
               {.m_setup = &BBMgr_MPFCore::SetUpContiguousWalk,
                .m_extra = BBMgr_MPFCore::kSpareMarkParams,
                .m_extra_count = 3,
                .m_mark_entries = 64,
                .m_blank_pages = true});
