// "Qualcomm Multiple Partition style": the image is a picture of the whole device and each of up
// to 16 partitions keeps its data blocks in order, skipping bad blocks only inside itself; the
// blocks after a partition's data are its spare blocks. Every block that carries no partition
// data is flagged unused, so the engine walks the whole device and touches only data blocks.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_MPF_VARIANT(BBMgr_QualcommMPF, 0x1a, "Qualcomm Multiple Partition style",
               {"QMP", &kPartitionRuleSKT, &BBMgr_MPFCore::SetUpContiguousWalk, false, "bbm\\mpf\\BBMgr_QualcommMPF",
                BBMgr_MPFCore::kSpareMarkParams, 3});
