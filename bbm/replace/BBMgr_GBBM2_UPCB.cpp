// "Samsung GBBM2_UPCB": the three-position reserved-area scheme that lays its control sectors
// over the pages the image supplies for the control positions (pages of 512, 1,024 and 2,048
// words), the LPCB page taken from a place in the image chosen by "LPCB location in image file".
#include <cstdint>
#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/replace/BBMgr_ReservedArea.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\replace\\BBMgr_GBBM2_UPCB";
const char kLocationName[] = "LPCB location in image file";
const BBParamDecl kParams[] = {BB_MANDATORY(kLocationName)};
}  // namespace

class BBMgr_GBBM2_UPCB final : public BBSchemeTraced<BBMgr_GBBM2_UPCB, BBMgr_ReservedArea> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams() { return {kParams, 1, &ThreePositionParams}; }

  BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS, THREE_POSITIONS) {}
  ~BBMgr_GBBM2_UPCB() override {
    if (m_fetch_page) RemoveMallocInfo(m_fetch_page);
    delete[] m_fetch_page;
  }

  ULONG m_LPCB_Location = 0;

  ULONG NumBlocksReadGet() override { return m_img_data_blks + THREE_POSITIONS; }

  void Initialize() override {
    BBMgr_ReservedArea::Initialize();
    if (!m_fetch_page) {
      m_fetch_page = new UCHAR[m_page_buf_bytes];
      AddMallocInfo(m_fetch_page, __LINE__, kSrc);
    }
  }

  // The image page of (blk, page) as the image holds it, through the host's window or, past the
  // window, fetched from the image; every pointer gets it.
  void PageDataGetExtra(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    const uint64_t offset = (uint64_t(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
    const uint64_t image_bytes = uint64_t(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes;
    if (page >= m_pages_per_blk || offset >= image_bytes || offset > 0xFFFFFFFFu || !m_fetch_page) {
      ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
      return;
    }
    UCHAR* p = nullptr;
    const uint64_t from = info.ImageOffset();
    if (info.BufStart && info.BufEnd >= info.BufStart && offset >= from &&
        offset - from + m_page_sz_bytes - 1 <= uint64_t(info.BufEnd - info.BufStart)) {
      p = info.BufStart + (offset - from);
    } else {
      p = m_fetch_page;
      // A short delivery would leave part of the page undefined.
      if (m_flashapi_p->ImageBufGet(ULONG(offset), &p, m_page_sz_bytes) < m_page_sz_bytes) {
        ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
        return;
      }
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
  }

  void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override {
    DATA_MODE_E mode;
    UCHAR* pages[4] = {};
    if (m_LPCB_Location == 1 && blk == m_img_data_blks + 2)
      PageDataGetExtra(m_dev_blocks - 1, page, mode, pages, info);
    else
      BadBlockMgr::PageDataGet(blk, page, mode, pages, info);
    data = pages[0];
  }

  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override {
    if (!ControlPageInRange(blk, page)) return;
    if (blk < m_img_data_blks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const ULONG k = blk - m_img_data_blks;
    if (m_page_size == 512) return ThreePositionSmallPage(k, blk, page, mode, data, info);
    if (m_page_size != 1024 && m_page_size != 2048) return PageSizeRefused();
    if (page >= 2) {
      mode = DATA_MODE_COMMON;
      data[0] = m_blank_page;
      return;
    }
    if (page == 1) return ServePacked(OneSectorMapPage(k == 2 ? XSR_LMAP : XSR_UMAP), false, nullptr, mode, data);
    // Page 0: the header's first sector twice over the source page, its spare in pieces 0 and 1.
    const ULONG source = (k == 2 && m_LPCB_Location == 1) ? m_dev_blocks - 1 : blk;
    UCHAR* image[4] = {};
    PageDataGetExtra(source, 0, mode, image, info);
    const int header = k == 2 ? XSR_LPCB_HDR : XSR_UPCB_HDR;
    const PackedLayout layout = {{{header}, {header}, {XSR_SRC_KEEP}, {XSR_SRC_KEEP}},
                                 {header, header, XSR_SRC_KEEP, XSR_SRC_KEEP}};
    ServePacked(layout, false, image[0], mode, data);
    if (k != 1) return;
    // The partner's header names the UPCB itself.
    const bool swapped = WordBytesExchanged();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      const ULONG b = m_first_UPCB_blk[s];
      for (ULONG j = 0; j < 2; ++j) {
        Put16(data[s] + XSR_SECTOR_BYTES * j + 10, b, swapped);
      }
    }
  }

 protected:
  void SchemeParamsRead() override {
    ULONG value = 0;
    if (!ReadParams(kParams, kSrc, &value)) return;
    m_LPCB_Location = value == 1 ? 1 : 0;
    if (value == 0)
      PostF("m_LPCB_Location=0, Next block after UPCB#2");
    else if (value == 1)
      PostF("m_LPCB_Location=1, Last block of device image");
    else if (value == 2)
      PostF("m_LPCB_Location=2, Last block of device image (DLL handle)");
    else
      PostF("Error: m_LPCB_Location = %d is larger than 2", int(value));
  }

  // 512-word pages take the 8-bit spare on both bus widths.
  void SpareWrite(int kind, UCHAR* page) override {
    if (m_page_size == 512)
      SetSpareAreaValues(kind, page);
    else
      BBMgr_ReservedArea::SpareWrite(kind, page);
  }

 private:
  UCHAR* m_fetch_page = nullptr;
};

BB_SCHEME_REGISTER(BBMgr_GBBM2_UPCB, 0x1c, "Samsung GBBM2_UPCB", "BBMgr_GBBM2_UPCB", 0);
