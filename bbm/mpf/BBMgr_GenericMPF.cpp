/*
 * Registers the generic partition scheme as number 0x74 and gives it data-only set-up with small
 * page marks.
 */
#include "bbm/mpf/BBMgr_GenericMPF.h"

const BBMgr_MPFCore::MpfStyle BBMgr_GenericMPF::kStyle = {
    .m_setup = &BBMgr_MPFCore::SetUpDataOnly, .m_mark_pages = BBMgr_MPFCore::MARK_PAGES_SMALL, .m_source = "bbm\\mpf\\BBMgr_GenericMPF"};

BB_SCHEME_REGISTER(BBMgr_GenericMPF, 0x74, "Generic Multiple Partition", "BBMgr_GenericMPF", 0);
