#include "bbm/replace/BBMgr_MTK_WSP.h"

#include <cstdint>
#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/EccHamming.h"
#include "bbm/replace/ReservedArea.h"
#include "bbm/skip/SkipToolkit.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const BBParamDecl kParams[] = {
    BB_MANDATORY("Bad Block Table Size", .m_target = BB_PARAM_AT(BBMgr_MTK_WSP, m_usBBTSize)),
    BB_MANDATORY("Bit Mask Table Size", .m_target = BB_PARAM_AT(BBMgr_MTK_WSP, m_usBitMaskSize)),
};
// The check words cover eight 256-byte chunks: pages of more than 512 words need this main area.
const ULONG kCheckedMainBytes = 2048;
}  // namespace

BB_SCHEME_REGISTER(BBMgr_MTK_WSP, 0x94, "WSP NAND Training", kNames.m_file, 0);

BBParamList BBMgr_MTK_WSP::DeclaredParams() { return {kParams, 2, &BadBlockMgr::DeclaredParams}; }

const char* BBMgr_MTK_WSP::ParamFault() {
  if (m_img_blocks > m_dev_blocks) return ReservedArea::kImageExceedsDevice;
  if (m_dev_blocks == 0) return ReservedArea::kUBAExceedsDevice;
  if (m_usRBAStartNo == 0) return ReservedArea::kUBAInRBA;
  return nullptr;
}

void BBMgr_MTK_WSP::Initialize() {
  if (!ReadParams(kParams, kNames.m_source)) return;
  dbgprintf("m_usBBTSize = %d\n", int(m_usBBTSize));
  dbgprintf("m_usBitMaskSize = %d\n", int(m_usBitMaskSize));

  // Compared without wrap-around: an area as large as the device leaves it no data block.
  const uint64_t amount = uint64_t(m_usBBTSize) + 2;
  m_usRBABlkAmount = ULONG(amount);
  m_usRBAStartNo = amount < m_dev_blocks ? ULONG(m_dev_blocks - amount) : 0;
  m_usUBAStartNo = 0;
  if (const char* fault = ParamFault()) {
    ReportError(ERR_PARAM, __LINE__, kNames.m_source, fault);
    return;
  }
  const ULONG main_bytes = m_page_size * m_dev_word_size;
  if (amount >= m_img_blocks) {
    ReportErrorF(ERR_PARAM, __LINE__, kNames.m_source,
                 "Bad Block Table Size %u leaves no data block of the %u image blocks", unsigned(m_usBBTSize),
                 unsigned(m_img_blocks));
    return;
  }
  if (m_usBitMaskSize > main_bytes) {
    ReportErrorF(ERR_PARAM, __LINE__, kNames.m_source, "Bit Mask Table Size %u is above the %u main bytes of a page",
                 unsigned(m_usBitMaskSize), unsigned(main_bytes));
    return;
  }
  if (m_page_size > 512 && main_bytes != kCheckedMainBytes) {
    ReportErrorF(ERR_PARAM, __LINE__, kNames.m_source, "No check-byte layout for pages of %u main bytes",
                 unsigned(main_bytes));
    return;
  }

  m_blk_bad_max = m_usBBTSize;
  BadBlockMgr::Initialize();

  m_page_buf_bytes = (m_page_size + m_spare_sz) * m_dev_word_size;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_bbt.Take(m_flashapi_p, s, m_usBBTSize, 0xFF) || !m_bitmask.Take(m_flashapi_p, s, m_usBitMaskSize, 0xFF) ||
        !m_page_buf.Take(m_flashapi_p, s, m_page_buf_bytes, 0xFF)) {
      ReportError(ERR_ALLOC, __LINE__, kNames.m_source, "Allocation of WSP table buffers Failed.");
      return;
    }
  }

  m_img_data_blks = m_img_blocks - m_usRBABlkAmount;

  // The RBA below the two table blocks holds only replacements; the table blocks are written
  // whatever the image holds there.
  for (ULONG b = m_usRBAStartNo; b + 2 < m_dev_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockUsedSet(1, m_dev_blocks - 2, true);
  m_flashapi_p->ImageBlockUsedSet(1, m_dev_blocks - 1, true);
  m_flashapi_p->ImageBlockMapUpdate();
}

ULONG BBMgr_MTK_WSP::NumWordsProgPerPageGet(ULONG blk, ULONG) {
  return m_page_size + ((m_spare_area_used || blk >= m_img_data_blks) ? m_spare_sz : 0);
}

ULONG BBMgr_MTK_WSP::NumWordsReadPerPageGet(ULONG, ULONG) {
  return m_page_size + (m_spare_area_used == 1 ? m_spare_sz : 0);
}

bool BBMgr_MTK_WSP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return CalculateReplacementBlks();
}

bool BBMgr_MTK_WSP::CalculateReplacementBlks() {
  if (!m_initialized || !m_bbt[0]) {
    ReportError(ERR_ASSERT, __LINE__, kNames.m_source, "not intialized");
    return false;
  }
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BadBlkTable* table = m_bad_blk_table[s];
    const ULONG count = table ? m_bad_blk_cnt[s] : 0;
    std::memset(m_bitmask[s], 0xFF, m_usBitMaskSize);
    for (ULONG k = 0; k < 2; ++k) {
      const int64_t top = KthHighestGoodBlock(table, count, m_dev_blocks, k + 1);
      // The bad-block maximum leaves more than two good blocks on the device.
      m_table_blk[s][k] = top < 0 ? m_dev_blocks - 1 - k : ULONG(top);
    }

    bool failed = false;
    ULONG data_bad = 0;
    m_next_free_blk[s] = m_usRBAStartNo;
    for (ULONG i = 0; i < count; ++i) {
      const ULONG b = table[i].BlkNum;
      if (b >= m_usRBAStartNo) {
        table[i].ReplBlk = b;
        continue;
      }
      ++data_bad;
      m_next_free_blk[s] = NextGoodBlock(s, m_next_free_blk[s], m_dev_blocks);
      if (b / 8 < m_usBitMaskSize) {
        m_bitmask[s][b / 8] = UCHAR(m_bitmask[s][b / 8] & ~(1u << (b % 8)));
      } else if (!failed) {
        failed = true;
        if (FailSocketF(ULONG(s), "Bad block %d is beyond the Bit Mask Table on DUT%d \n", int(b), s + 1))
          refused = true;
      }
      table[i].ReplBlk = m_next_free_blk[s];
      ++m_next_free_blk[s];
    }

    // The replacements must stay below the table blocks, and the table holds LE16 numbers.
    if (m_next_free_blk[s] - 1 < m_table_blk[s][1] && data_bad <= m_usBBTSize / 2) {
      std::memset(m_bbt[s], 0xFF, m_usBBTSize);
      ULONG at = 0;
      for (ULONG i = 0; i < count; ++i) {
        if (table[i].BlkNum >= m_usRBAStartNo) continue;
        PutLE16(m_bbt[s] + at, table[i].BlkNum);
        at += 2;
      }
    } else if (!failed) {
      if (FailSocketF(ULONG(s), "Bad block Table overflow : %d bad blocks on DUT%d \n", int(count), s + 1))
        refused = true;
    }
  }
  return refused;
}

void BBMgr_MTK_WSP::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  if (blk >= NumBlocksProgGet()) {
    ReportErrorF(ERR_OUT_OF_RANGE, __LINE__, kNames.m_source, "Block %u is beyond the device", unsigned(blk));
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (blk < m_img_data_blks)
      phys[s] = StoredReplacement(s, m_usUBAStartNo + blk);
    else if (blk == m_dev_blocks - 1)
      phys[s] = m_table_blk[s][0];
    else if (blk == m_dev_blocks - 2)
      phys[s] = m_table_blk[s][1];
    else
      phys[s] = blk;  // not in the host's program map
  }
}

bool BBMgr_MTK_WSP::TablePageBuild(ULONG blk, ULONG page, const UCHAR* image) {
  const ULONG per_page = TableBytesPerPage();
  const ULONG table_pages = per_page ? (m_usBBTSize + per_page - 1) / per_page : 0;
  const bool bbt_page = page >= BBT_FIRST_PAGE && page < BBT_FIRST_PAGE + table_pages;
  if (page != 0 && page != BITMASK_PAGE && !bbt_page) return false;
  if (page == BITMASK_PAGE) dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", int(blk), int(page));
  if (bbt_page) dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", int(blk), int(page));

  const bool words = m_data_width == 16;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* buf = m_page_buf[s];
    std::memset(buf, 0xFF, m_page_buf_bytes);
    std::memcpy(buf, image, m_page_buf_bytes);
    if (words) BBMgr_SwapEndian(buf, m_page_buf_bytes, nullptr, 16);
    if (page == 0) {
      PutLE16(buf + NEXT_FREE_AT, m_next_free_blk[s]);
    } else if (page == BITMASK_PAGE) {
      std::memcpy(buf, m_bitmask[s], m_usBitMaskSize);
    } else {
      const ULONG from = per_page * (page - BBT_FIRST_PAGE);
      const ULONG n = m_usBBTSize - from < per_page ? m_usBBTSize - from : per_page;
      std::memcpy(buf, m_bbt[s] + from, n);
    }
    if (m_page_size > 512) UpdateECCLargeBlk(buf, buf + m_page_size * m_dev_word_size);
    if (words) BBMgr_SwapEndian(buf, m_page_buf_bytes, nullptr, 16);
  }
  return true;
}

void BBMgr_MTK_WSP::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ReportErrorF(ERR_OUT_OF_RANGE, __LINE__, kNames.m_source, "Page %u of block %u is beyond the device",
                 unsigned(page), unsigned(blk));
    return;
  }
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (blk + 2 < m_dev_blocks || !data[0] || !m_page_buf[0]) return;
  if (!TablePageBuild(blk, page, data[0])) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_page_buf[s];
  mode = DATA_MODE_PER_DUT;
}
