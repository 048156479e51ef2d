// Skip partitions without the boot copy: only the spare tails of partitions 2 on are flagged
// unused, partition 1 is programmed as far as the image uses it, and there is no special mark
// table.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_SKIP_MPF_VARIANT(BBMgr_SkipMPF_No_OMAP, 0x95, "Skip with Partition style", {.m_set = &kSmpPartitions16});
