// Skip partitions whose partition 1 is the boot partition of an OMAP target: every block of it but
// the last receives a copy of image block 0, each on the partition's next good block. Only the
// spare tails of the later partitions are flagged unused; there is no special mark table.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_SKIP_MPF_VARIANT(BBMgr_SkipMPF_OMAP, 0x78, "Skip with Partition style",
                    {.m_set = &kSmpPartitions16, .m_boot_copy = true});
