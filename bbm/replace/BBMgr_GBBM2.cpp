// "Samsung GBBM2": the three-position reserved-area scheme whose large control pages come from
// its own buffers. Its packed layout serves 1,024-word pages; 2,048-word pages are refused at
// set-up (the control blocks could not be written, and a job would stop at the first of them
// with every user block already programmed).
#include "bbm/replace/BBMgr_ReservedArea.h"

namespace {
const char kSrc[] = "bbm\\replace\\BBMgr_GBBM2";
}  // namespace

class BBMgr_GBBM2 final : public BBSchemeTraced<BBMgr_GBBM2, BBMgr_ReservedArea> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams() { return ThreePositionParams(); }

  BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS, THREE_POSITIONS) {}

  void Initialize() override {
    BBMgr_ReservedArea::Initialize();
    if (m_page_size == 2048) ReportError(ERR_CANNOT_RUN, __LINE__, kSrc, "Under development.");
  }

  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override {
    if (!ControlPageInRange(blk, page)) return;
    if (blk < m_img_data_blks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const ULONG k = blk - m_img_data_blks;
    if (m_page_size == 512) return ThreePositionSmallPage(k, blk, page, mode, data, info);
    if (m_page_size != 1024) return PageSizeRefused();
    if (k == 1 || page >= 2) return ServeBlank(mode, data);
    if (page == 1) return ServePacked(OneSectorMapPage(k == 0 ? XSR_UMAP : XSR_LMAP), false, nullptr, mode, data);
    if (k == 0) {
      const PackedLayout header = {{{XSR_UPCB_HDR}, {XSR_UPCB_HDR}, {XSR_SRC_BLANK}, {XSR_SRC_BLANK}},
                                   {XSR_UPCB_HDR, XSR_UPCB_HDR, XSR_SRC_BLANK, XSR_SRC_BLANK}};
      return ServePacked(header, false, nullptr, mode, data);
    }
    // The LPCB header over the image's own first page of the position.
    UCHAR* image[4] = {};
    BadBlockMgr::PageDataGet(blk, 0, mode, image, info);
    const PackedLayout header = {{{XSR_LPCB_HDR}, {XSR_LPCB_HDR}, {XSR_SRC_KEEP}, {XSR_SRC_KEEP}},
                                 {XSR_LPCB_HDR, XSR_LPCB_HDR, XSR_SRC_KEEP, XSR_SRC_KEEP}};
    ServePacked(header, false, image[0], mode, data);
  }
};

BB_SCHEME_REGISTER(BBMgr_GBBM2, 0x21, "Samsung GBBM2", "BBMgr_GBBM2", 0);
