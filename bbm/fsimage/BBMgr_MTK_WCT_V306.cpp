// "MTK WCT/SE2/CS5 Style V306": the MTK WCT layout with a B-image (attribute 0x80) as the last
// code partition and a U-image (0x10) that may stand before it, both listed apart in the SpacePage
// slot; partitions with 0x40 have their block order rotated (FMD version 5); the ex-header is
// patched into each page from that page's own bytes; no debug output.
#include "bbm/fsimage/BBMgr_MTK_WCT.h"

BB_STYLED_VARIANT(BBMgr_MTK_WCT_V306, BBMgr_MTK_WCT, BBMgr_MTK_WCT::WctStyle, 0xb9, "MTK WCT/SE2/CS5 Style V306", "",
                  {.m_pages = &kMTKWctV306PageStyle,
                   .m_rotate_attr = 0x40,
                   .m_last_image_text = "B-Image is not the last code image",
                   .m_last_image_name = "B-image",
                   .m_apart_attr = 0x10,
                   .m_all_code_until_fs = true,
                   .m_ex_header_on_demand = true,
                   .m_remap_cleared_per_device_set = true});
