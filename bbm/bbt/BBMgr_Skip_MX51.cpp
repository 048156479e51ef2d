// "Skip_MX51": the DPS boot table of an i.MX51 target on 4096 + 224-byte pages. Four boot-table
// pages; entries past byte 512 lie 26 bytes later (past the rest of the first 538-byte chunk and
// its check bytes); the copies carry the fixed fields and BCH t = 8 check bytes in the first two
// chunks; a per-socket BADT page lists the socket's bad blocks; the scan reads a 200-code mark
// table. "Bad Block Marker Offset" 0, 2 and 3 select mark offsets 0, 96 and 183.
#include "bbm/bbt/BBMgr_DpsCore.h"

BB_DPS_VARIANT(BBMgr_Skip_MX51, 0xb1, "Skip_MX51",
               4096, 224, "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n", true,
               4, 26, true, true, true,      // pages, shift, fixed fields, host flags, posted signature
               &DpsRefreshImx51, true, true,
               4096, {{0, 0}, {2, 96}, {3, 183}}, 3);
