// "NComputing L300 0.4": the counted partitions with the first one mapped one to one, a bad
// block there a hole on that socket alone, and block 7 required good.
#include "bbm/mpf/BBMgr_QualcommMPF_21.h"

BB_COUNTED_QMP_VARIANT(BBMgr_NC_L300_04, 0xb6, "NComputing L300 0.4", {.m_first_one_to_one = true});
