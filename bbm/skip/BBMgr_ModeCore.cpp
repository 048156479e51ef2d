#include "bbm/skip/BBMgr_ModeCore.h"

#include <cstring>

namespace {
const BBParamDecl kParams[] = {BB_OPTIONAL("device blocks offset")};
}  // namespace

BBParamList BBMgr_ModeCore::StyleParams(const ModeStyle&) { return {kParams, 1, &BBMgr_Skip::DeclaredParams}; }

void BBMgr_ModeCore::Initialize() {
  BadBlockMgr::Initialize();
  // Whole pages on either bus width; the table fills their first page_size + spare_size bytes.
  if (!m_table.TakePages(m_flashapi_p, m_page_sz_bytes, 0xFF)) {
    ReportError(ERR_PARAM, __LINE__, m_style.m_source, "Malloc is not successful.");
    return;
  }
  m_blk_offset = 0;
  if (!ReadParams(kParams, m_style.m_source, &m_blk_offset)) return;
  // The table block is flagged used in both maps, so it is written whatever the image holds there.
  m_table.Place(m_blk_offset == 0 ? NumBlocksProgGet() - 1 : SkipTableBlock::kNone);
  m_table.FlagUsed(m_flashapi_p);
}

ULONG BBMgr_ModeCore::NumBlocksReadGet() { return SkipBlockCount(m_img_blocks, m_dev_blocks - m_blk_offset, m_blk_bad_max); }

ULONG BBMgr_ModeCore::NumBlocksProgGet() {
  const ULONG room = Room(), table = m_blk_offset == 0 ? 1 : 0;
  if (m_style.m_table_in_short_image) return m_img_blocks < room ? m_img_blocks : room + table;
  return (m_img_blocks < room ? m_img_blocks : room) + table;
}

void BBMgr_ModeCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  // The table goes to each socket's first good block, the image after it.
  if (m_blk_offset == 0 && blk == NumBlocksProgGet() - 1) return BBMgr_Skip::BlockNumTranslate(0, phys);
  BBMgr_Skip::BlockNumTranslate(blk + m_blk_offset + 1, phys);
}

void BBMgr_ModeCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ReportError(ERR_OUT_OF_RANGE, __LINE__, m_style.m_source, nullptr);
    return;
  }
  if (!m_table.Is(blk)) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  // Every page of the table block, main and spare area, is the socket's table page.
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_table.Page(s);
}

bool BBMgr_ModeCore::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) BuildTablePage(s);
  return false;
}

void BBMgr_ModeCore::BuildTablePage(int dut) {
  UCHAR* page = m_table.Page(dut);
  if (!page) return;
  std::memset(page, 0xFF, m_page_sz_bytes);
  std::memcpy(page, m_style.m_signature, kSignatureBytes);
  page[kSignatureBytes] = 0x00;
  // Bytes 16 up to the list are zero but for the count, n + 1.
  std::memset(page + kCountAt, 0x00, m_style.m_list_start - kCountAt);
  const ULONG n = m_bad_blk_cnt[dut];
  page[kCountAt] = UCHAR(n + 1);
  if (m_style.m_count_bytes == 2) page[kCountAt + 1] = UCHAR((n + 1) >> 8);
  // Each entry the low 16 bits of a bad block, low byte first, in the socket's list order; the
  // list never runs past the page.
  const ULONG room = m_page_size + m_spare_sz - m_style.m_list_start;
  for (ULONG i = 0; i < n && 2 * i + 2 <= room; ++i)
    PutTableLE16(page + m_style.m_list_start + 2 * i, m_bad_blk_table[dut][i].BlkNum);
}
