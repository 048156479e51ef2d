// "Qualcomm Multiple Partition style": the image is a picture of the whole device and each of up
// to 16 partitions keeps its data blocks in order, skipping bad blocks only inside itself; the
// blocks after a partition's data are its spare blocks. Every block that carries no partition
// data is flagged unused, so the engine walks the whole device and touches only data blocks.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_MPF_VARIANT(BBMgr_QualcommMPF, 0x1a, "Qualcomm Multiple Partition style",
               {.m_rule = &kPartitionRuleSKT,
                .m_setup = &BBMgr_MPFCore::SetUpContiguousWalk,
                .m_extra = BBMgr_MPFCore::kSpareMarkParams,
                .m_extra_count = 3});
