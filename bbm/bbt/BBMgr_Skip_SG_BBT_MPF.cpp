// "Skip_SG_BBT_MPF": the image partition by partition ("QMP Partition ..."), each partition's
// blocks skipping the socket's bad blocks inside it, the SG table copies on each socket's two
// highest good blocks.
#include "bbm/bbt/BBMgr_SGBBTCore.h"

BB_SG_BBT_VARIANT(BBMgr_SG_BBT_MPF, 0xf4, "Skip_SG_BBT_MPF", {.m_partitions = true});
