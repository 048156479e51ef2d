#include <algorithm>

#include "bbm/skip/SkipToolkit.h"
#include "lm/Platform.h"

bool OmitBlankPageWhileProgramming(FlashProgAPI* api, ULONG page_bytes, ULONG blk, ULONG page, UCHAR* data[4]) {
  const int* op = api->CurrentOpGet();
  if (!op || *op != AlgorithmTypes::DEV_OP_PROGRAM || !data[0]) return false;
  if (!std::all_of(data[0], data[0] + page_bytes, [](UCHAR b) { return b == 0xFF; })) return false;
  std::fill(data, data + MAX_SOCKET_NUM, nullptr);
  dbgprintf("Page Skip on Blk = %d, Page = %d\n", int(blk), int(page));
  return true;
}

void SkipOmittingPages::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (m_style.m_blank_pages) {
    OmitBlankPageWhileProgramming(m_flashapi_p, m_page_sz_bytes, blk, page, data);
    return;
  }
  if (blk == 0 && m_style.m_block0_pages.Has(page))
    std::fill(data, data + MAX_SOCKET_NUM, nullptr);
}
