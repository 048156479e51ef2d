#include "bbm/skip/BBMgr_MTK_Android_NAND_6516.h"

#include <cstring>

#include "bbm/BBBytes.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;

const BBParamDecl kParams[] = {BB_OPTIONAL("BB: mark position")};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_MTK6516, 0xEE, "MTK Android Nand Writer 6516", kNames.m_file, 0);

const char BBMgr_MTK6516::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

BBParamList BBMgr_MTK6516::DeclaredParams() { return {kParams, 1, &BBMgr_Skip::DeclaredParams}; }

uint64_t BBMgr_MTK6516::MarkByte() const { return 2 * (uint64_t(m_mainarea_sz_bytes / 2) + m_mark_pos); }

void BBMgr_MTK6516::Initialize() {
  BadBlockMgr::Initialize();
  ULONG pos = 0;
  bool found = false;
  if (!ReadParams(kParams, kSrc, &pos, &found)) return;
  m_mark_pos = found && pos != kMarkPosUnset ? pos : kDefaultMarkPos;
  if (MarkByte() >= m_page_sz_bytes) {
    // The re-mark pages' zero byte must lie in the page.
    const ULONG largest = m_page_sz_bytes / 2 > m_mainarea_sz_bytes / 2 ? m_page_sz_bytes / 2 - 1 - m_mainarea_sz_bytes / 2 : 0;
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s: %u is above the largest value %u", kParams[0].m_name, unsigned(pos),
                 unsigned(largest));
    return;
  }
  if (!m_table.TakePages(m_flashapi_p, m_page_sz_bytes, 0)) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Malloc is not successful.");
    return;
  }
  m_remark_page.assign(m_page_sz_bytes, 0xFF);
  std::memcpy(m_remark_page.data(), MARK, sizeof MARK);
  m_remark_page[size_t(MarkByte())] = 0;
  if (m_dev_word_size == 2) SwapBuff(m_remark_page.data(), sizeof MARK);
  m_blank_page.assign(m_page_sz_bytes, 0xFF);

  m_table.Place(NumBlocksProgGet() - 1);
  m_table.FlagUsed(m_flashapi_p);
  dbgprintf("BBMgr_MTK6516::Initialize\n");
}

ULONG BBMgr_MTK6516::NumBlocksProgGet() { return BBMgr_Skip::NumBlocksProgGet() + 1; }

void BBMgr_MTK6516::BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) {
  if (!m_table.Is(blk)) return BBMgr_Skip::BlockNumTranslate(blk, phys, start);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dev_blocks - 1;
}

bool BBMgr_MTK6516::PlacementOnBadBlockIntended(ULONG blk, ULONG, ULONG phys) {
  return m_table.Is(blk) && phys == m_dev_blocks - 1;
}

bool BBMgr_MTK6516::IsRemarkPage(ULONG page) const {
  const ULONG n = m_pages_per_blk;
  return page == 0 || page == 1 || page == n - 4 || page == n - 2;
}

UCHAR* BBMgr_MTK6516::ListPage(int dut) {
  UCHAR* page = m_table.Page(dut);
  const ULONG count = m_bad_blk_cnt[dut];
  if (!page || uint64_t(count) * 4 > m_page_sz_bytes) return nullptr;
  // 32-bit big-endian block numbers from byte 0; the zeros after them end the list.
  std::memset(page, 0, m_page_sz_bytes);
  for (ULONG i = 0; i < count; ++i) {
    PutBE32(page + 4 * size_t(i), m_bad_blk_table[dut][i].BlkNum);
  }
  return page;
}

void BBMgr_MTK6516::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  const ULONG last = m_pages_per_blk - 1;
  // Before the scan has been reported the list page is the image's own.
  if (!m_table.Is(blk) || (page == last && !m_bSetBBTable)) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
  if (page > last) {
    ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  if (page == last) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = ListPage(s);
    return;
  }
  std::vector<UCHAR>& built = IsRemarkPage(page) ? m_remark_page : m_blank_page;
  if (built.empty()) return;  // not set up: the page is skipped
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = built.data();
}

bool BBMgr_MTK6516::BadBlocksReadNotify() {
  m_bSetBBTable = false;
  bool no_socket_left = BBMgr_Skip::BadBlocksReadNotify();
  dbgprintf("MARK = %s\n", MARK);
  m_bSetBBTable = true;
  dbgprintf("m_bSetBBTable = %d\n", 1);
  if (no_socket_left) return true;
  // A list the list page cannot hold fails its socket.
  const ULONG fits = m_page_sz_bytes / 4;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_bad_blk_cnt[s] > fits &&
        FailSocketF(ULONG(s), "Bad block list of Skt%d does not fit in its page: %u blocks, at most %u",
                    int(SocketNumChange(ULONG(s) + 1)), unsigned(m_bad_blk_cnt[s]), unsigned(fits)))
      no_socket_left = true;
  return no_socket_left;
}

void BBMgr_MTK6516::SwapBuff(UCHAR* buffer, ULONG count) {
  const ULONG bytes = count + (count & 1u);
  if (!buffer || bytes == 0) return;
  BBMgr_SwapEndian(buffer, bytes, nullptr, 16);
}
