#include "bbm/replace/BBMgr_SamMS.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "bbm/BBBytes.h"
#include "bbm/EccHamming.h"
#include "bbm/replace/ReservedArea.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char kTooManyBad[] = "Number of bad blocks exceeds maximum on dut%d";
// Where a filled table page's spare takes the check bytes of its first 512 bytes.
const ULONG kCheckBytesAt = 8;
}  // namespace

BB_SCHEME_REGISTER(BBMgr_SamMS, 0x10, "Samsung Windows CE style", kNames.m_file, 0);

BBMgr_SamMS::BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS), m_spare_bytes(m_spare_sz * m_dev_word_size) {}

BBMgr_SamMS::~BBMgr_SamMS() {
  for (UCHAR* p : {m_first_page, m_tail_page, m_first_spare})
    if (p) m_flashapi_p->MemFree(p);
}

ULONG BBMgr_SamMS::NumBlocksProgGet() {
  const ULONG room = m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
  return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgr_SamMS::ImagePageFetch(ULONG blk, ULONG page, UCHAR* buf) {
  UCHAR* at = buf;
  const ULONG offset = (blk * m_pages_per_blk + page) * m_page_sz_bytes;
  const ULONG n = m_flashapi_p->ImageBufGet(offset, &at, m_page_sz_bytes);
  // A short delivery would leave a stale buffer to be programmed.
  if (n < m_page_sz_bytes || !at) {
    ReportErrorF(ERR_OUT_OF_RANGE, __LINE__, kNames.m_source,
                 "Image page %u of block %u: %u of %u bytes delivered", unsigned(page), unsigned(blk), unsigned(n),
                 unsigned(m_page_sz_bytes));
    return;
  }
  if (at != buf) std::memcpy(buf, at, m_page_sz_bytes);
}

void BBMgr_SamMS::Initialize() {
  if (!m_first_page) m_first_page = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
  if (!m_tail_page) m_tail_page = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
  if (!m_first_spare) m_first_spare = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_spare_bytes ? m_spare_bytes : 1));
  if (!m_first_page || !m_tail_page || !m_first_spare) {
    ReportError(ERR_ALLOC, __LINE__, kNames.m_source, "Allocation of page buffers Failed.");
    return;
  }
  ImagePageFetch(0, 0, m_first_page);
  std::memcpy(m_first_spare, m_first_page + m_page_size * m_dev_word_size, m_spare_bytes);

  m_bbfi_bytes = m_pages_per_blk > 1 ? (m_pages_per_blk - 1) * m_page_sz_bytes : 0;
  for (int s = 0; m_bbfi_bytes && s < MAX_SOCKET_NUM; ++s) {
    if (!m_bbfi.Take(m_flashapi_p, s, m_bbfi_bytes, 0xFF)) {
      ReportError(ERR_ALLOC, __LINE__, kNames.m_source, "Allocation of BBFI table Failed.");
      return;
    }
  }
  BadBlockMgr::Initialize();

  // The table block is searched down to two blocks below the reserve; its image position must
  // lie in the walk, or the table would never be written.
  if (m_dev_blocks < m_blk_bad_max + 2) {
    ReportErrorF(ERR_PARAM, __LINE__, kNames.m_source, "BBFI table needs %u device blocks, the device has %u",
                 unsigned(m_blk_bad_max + 2), unsigned(m_dev_blocks));
    return;
  }
  const ULONG position = TablePosition();
  if (position >= NumBlocksProgGet()) {
    ReportErrorF(ERR_PARAM, __LINE__, kNames.m_source,
                 "BBFI table at image block %u needs %u image blocks, the image has %u", unsigned(position),
                 unsigned(position + 1), unsigned(m_img_blocks));
    return;
  }
  const ULONG table_bytes = 2 * (SlotOf(m_dev_blocks - 1) + 1);
  if (table_bytes > m_bbfi_bytes) {
    ReportErrorF(ERR_PARAM, __LINE__, kNames.m_source, "BBFI table of %u bytes does not fit its %u bytes of pages",
                 unsigned(table_bytes), unsigned(m_bbfi_bytes));
    return;
  }

  // A block's last page carries the next block's first page: a block before a used one is used.
  for (ULONG b = 0; b < position; ++b) {
    if (!m_flashapi_p->ImageBlockUsedGet(1, b + 1)) continue;
    m_flashapi_p->ImageBlockUsedSet(1, b, true);
    m_flashapi_p->ImageBlockUsedSet(0, b, true);
  }
  m_flashapi_p->ImageBlockUsedSet(1, position, true);
  m_flashapi_p->ImageBlockUsedSet(0, position, true);
  m_flashapi_p->ImageBlockMapUpdate();
}

ULONG BBMgr_SamMS::SlotOf(ULONG block) const {
  const ULONG P = MainSlots(), S = SpareSlots();
  ULONG skip = 0;
  if (block + 1 >= P) {
    skip = ((block + 1) / P) * S;
    if (skip == 0) skip = S;
  }
  return 1 + block + skip;
}

USHORT* BBMgr_SamMS::GetPointerToBlockInBBFI(USHORT* table, ULONG block) const {
  if (!table || block >= m_dev_blocks || MainSlots() == 0) return nullptr;
  const ULONG slot = SlotOf(block);
  if (2 * (uint64_t(slot) + 1) > m_bbfi_bytes) return nullptr;
  return reinterpret_cast<USHORT*>(reinterpret_cast<UCHAR*>(table) + 2 * slot);
}

void BBMgr_SamMS::TablePageSpare(UCHAR* page) {
  UCHAR* spare = page + m_page_size * m_dev_word_size;
  std::memcpy(spare, m_first_spare, m_spare_bytes);
  make_ecc_512(page);
  if (m_spare_bytes >= kCheckBytesAt + 3) std::memcpy(spare + kCheckBytesAt, ecc_gen, 3);
}

bool BBMgr_SamMS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (!m_initialized || !m_bbfi[0]) {
    ReportError(ERR_ASSERT, __LINE__, kNames.m_source, "not intialized");
    return false;
  }
  const ULONG slots_per_page = MainSlots() + SpareSlots();
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* table = m_bbfi[s];
    std::memset(table, 0xFF, m_bbfi_bytes);
    const ReservedArea::Downward top =
        ReservedArea::StepDown(*this, s, m_dev_blocks - 1, m_dev_blocks - m_blk_bad_max - 2, ~ULONG(0));
    m_bbfi_blk[s] = top.block;
    ULONG& cnt = m_bbfi_cnt[s];
    cnt = top.passed;
    const int skt = int(SocketNumChange(ULONG(s) + 1));
    if (cnt >= m_blk_bad_max) {
      if (FailSocketF(ULONG(s), kTooManyBad, skt)) refused = true;
      continue;
    }

    std::vector<bool> filled(m_pages_per_blk, false);
    m_next_repl[s] = m_bbfi_blk[s] - 1;
    for (ULONG b = 0; b < m_dev_blocks; ++b) {
      ULONG entry = 0xFFFF;
      if (IsStoredBad(s, b)) {
        ++cnt;
        const ULONG most = cnt <= m_blk_bad_max ? m_blk_bad_max - cnt + 1 : 0;
        const ReservedArea::Downward c = ReservedArea::StepDown(*this, s, m_next_repl[s], 0, most);
        cnt += c.passed;
        entry = c.block & 0xFFFF;
        m_next_repl[s] = (c.block - 1) & 0xFFFF;  // a 16-bit candidate
      }
      const ULONG slot = SlotOf(b);
      PutLE16(table + 2 * slot, entry);
      if (slot % slots_per_page == MainSlots() - 1) filled[slot / slots_per_page] = true;
    }
    if (cnt >= m_blk_bad_max && FailSocketF(ULONG(s), kTooManyBad, skt)) refused = true;
    PutLE16(table, cnt);
    // The check bytes go on last, over each page's final content.
    for (ULONG p = 0; p + 1 < m_pages_per_blk; ++p)
      if (filled[p]) TablePageSpare(table + p * m_page_sz_bytes);
  }
  return refused;
}

void BBMgr_SamMS::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (blk == TablePosition()) {
      phys[s] = m_bbfi_blk[s];
      continue;
    }
    const USHORT* e = GetPointerToBlockInBBFI(reinterpret_cast<USHORT*>(m_bbfi[s]), blk);
    const ULONG v = e ? GetLE16(reinterpret_cast<const UCHAR*>(e)) : 0xFFFF;
    phys[s] = v == 0xFFFF ? blk : v;
  }
}

void BBMgr_SamMS::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (page >= m_pages_per_blk) {
    ReportErrorF(ERR_OUT_OF_RANGE, __LINE__, kNames.m_source, "Page %u of block %u is beyond the block",
                 unsigned(page), unsigned(blk));
    return;
  }
  if (blk == TablePosition()) {
    if (m_bbfi_bytes < m_page_sz_bytes || !m_bbfi[0]) {
      ReportError(ERR_PARAM, __LINE__, kNames.m_source, "Bad pBFFI");
      return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      data[s] = page == 0 ? m_first_page : m_bbfi[s] + (page - 1) * m_page_sz_bytes;
    return;
  }
  if (page + 1 < m_pages_per_blk) {
    BadBlockMgr::PageDataGet(blk, page + 1, mode, data, info);
  } else if (blk == info.StartBlk + info.NumBlks - 1) {
    // The next block's first page lies past the host's window.
    ImagePageFetch(blk + 1, 0, m_tail_page);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_tail_page;
  } else {
    BadBlockMgr::PageDataGet(blk + 1, 0, mode, data, info);
  }
  mode = DATA_MODE_COMMON;
}
