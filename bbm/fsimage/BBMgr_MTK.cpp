// "MTK File Trans format": the FDM 4.5 layout as with feature bit 0 set (all code blocks by skip
// placement, one ListPage), "ENFB" for an MFlag of 1 only, the file system's image blocks in its
// MFlag, the first spare writer always, and a few trace lines.
#include "bbm/fsimage/BBMgr_MTK_WCT.h"

BB_STYLED_VARIANT(BBMgr_MTK, BBMgr_MTK_WCT, BBMgr_MTK_WCT::WctStyle, 0x63, "MTK File Trans format", "",
                  {.m_class_name = "BBMgr_MTK",
                   .m_pages = &kMTKFileTransPageStyle,
                   .m_fdm = true,
                   .m_set = &BBMgr_MTK_WCT::kFileTransPartitions,
                   .m_fs_blocks_in_attr = true,
                   .m_ctor_trace = true,
                   .m_file_trans_trace = true,
                   .m_params = &BBMgr_MTK_WCT::FileTransParams});
