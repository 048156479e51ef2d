// "PAN No Map Config style": only the bad blocks inside the boot area count, against
// "# of Allowable Bad Blocks in Boot Area" (the area's spare blocks unless given).
#include "bbm/remap/BBMgr_PAN_No_Map.h"

BB_PAN_NO_MAP_VARIANT(BBMgrPAN_No_Map_Config, 0xa9, "PAN No Map Config style",
                      {.m_boot_area_limit = true,
                       .m_limit_line = "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)"});
