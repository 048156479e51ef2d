// "MTK NAND FDM 4.5": code partitions and one file-system partition of 256-block regions, each
// with a PatternBlock and the file-system blocks the image's position list puts in it; with
// feature bit 0 every code block by skip placement and one ListPage, without it a fixed row of
// reserved partitions and the ListHeader, Space and List pages.
#include "bbm/fsimage/BBMgr_MTK_WCT.h"

BB_STYLED_VARIANT(BBMgr_MTK_FDM45, BBMgr_MTK_WCT, BBMgr_MTK_WCT::WctStyle, 0x9d, "MTK NAND FDM 4.5", "",
                  {.m_class_name = "BBMgr_MTK_FDM45",
                   .m_pages = &kMTKFdm45PageStyle,
                   .m_fdm = true,
                   .m_set = &BBMgr_MTK_WCT::kFdm45Partitions,
                   .m_fdm_settings = true,
                   .m_ctor_trace = true,
                   .m_params = &BBMgr_MTK_WCT::Fdm45Params});
