// "Techsonic Mode5 style": the table page "NAND002GMODE5", its count in two bytes and the list
// from byte 20; a short image has the table in its own last block.
#include "bbm/skip/BBMgr_ModeCore.h"

BB_MODE_VARIANT(BBMgr_MODE5, 0x48, "Techsonic Mode5 style",
                {.m_signature = "NAND002GMODE5", .m_count_bytes = 2, .m_list_start = 20, .m_table_in_short_image = true});
