// "Qualcomm MSM EFS Skip": no test of the file-system start block, and the gap blocks skip-mapped
// on after the code partition.
#include "bbm/mpf/BBMgr_QualcommEFS.h"

BB_STYLED_VARIANT(BBMgr_QualcommSkipEFS, BBMgr_EFSCore, BBMgr_EFSCore::EfsStyle, 0x2b, "Qualcomm MSM EFS Skip", "",
                  {.m_fs_start_good = false, .m_gap_skip_mapped = true});
