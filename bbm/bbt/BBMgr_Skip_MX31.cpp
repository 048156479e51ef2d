// "Skip_MX31": the DPS boot table of an i.MX31 target on 2112-byte pages. Eight boot-table pages;
// entries past byte 512 lie 16 bytes later (past the first unit's spare bytes); the copies take
// the i.MX31 Hamming codes in their first twelve controller units. Every data-area block is
// programmed, empty ones too. "Bad Block Marker Offset" 1 moves the mark to spare byte 48 on
// pages of 2048 main words.
#include "bbm/bbt/BBMgr_DpsCore.h"

BB_DPS_VARIANT(BBMgr_Skip_MX31, 0x86, "Skip_MX31",
               {.m_pages = 8, .m_shift = 16, .m_refresh = &DpsRefreshImx31, .m_marker_main_words = 2048,
                .m_markers = {{1, 48}}, .m_num_markers = 1});
