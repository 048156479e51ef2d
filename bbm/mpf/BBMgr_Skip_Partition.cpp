// "Skip with Partition style": up to 28 partitions given in pages; each keeps its image blocks in
// order and skips bad blocks only inside itself. Blocks that carry no data (each partition's
// spare tail and every block outside the partitions) are flagged unused.
#include "bbm/mpf/BBMgr_MPFCore.h"

BB_SKIP_MPF_VARIANT(BBMgr_SkipMPF, 0x42, "Skip with Partition style",
                    {.m_flag_first_tail = true, .m_flag_outside = true, .m_mark_table = true});
