// "Skip_MX51": the DPS boot table of an i.MX51 target on 4096 + 224-byte pages. Four boot-table
// pages; entries past byte 512 lie 26 bytes later (past the rest of the first 538-byte chunk and
// its check bytes); the copies carry the fixed fields and BCH t = 8 check bytes in the first two
// chunks; a per-socket BADT page lists the socket's bad blocks; the scan reads a 200-code mark
// table. "Bad Block Marker Offset" 0, 2 and 3 select mark offsets 0, 96 and 183.
#include "bbm/bbt/BBMgr_DpsCore.h"

BB_DPS_VARIANT(BBMgr_Skip_MX51, 0xb1, "Skip_MX51",
               {.m_main_bytes = 4096,
                .m_spare_bytes = 224,
                .m_geometry_trace = "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n",
                .m_trace_pattern = true,
                .m_pages = 4,
                .m_shift = 26,
                .m_fixed_fields = true,
                .m_keep_host_flags = true,
                .m_post_signature = true,
                .m_refresh = &DpsRefreshImx51,
                .m_mark_table = true,
                .m_badt = true,
                .m_marker_main_words = 4096,
                .m_markers = {{0, 0}, {2, 96}, {3, 183}},
                .m_num_markers = 3});
