#include "bbm/skip/BBMgr_Skip_PalmOne.h"

#include <cstring>

#include "bbm/BBBytes.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;
}  // namespace

BB_SCHEME_REGISTER(BBMgr_Skip_PalmOne, 0x27, "Skip PalmOne", kNames.m_file, 0);

const CrcParams kCrcPalmOne = {.m_width = 32, .m_poly = 0x04C11DB7u, .m_init = 0xFFFFFFFFu, .m_xor_out = 0xFFFFFFFFu};

uint32_t PalmOneChecksum(const UCHAR* data, size_t len) {
  static const Crc crc(kCrcPalmOne);
  if (len < 4) return 0;
  const UCHAR* last = data + len - 4;
  const uint32_t tail = GetBE32(last);
  return crc.Final(crc.Update(crc.Begin(), data, len - 4) ^ tail);
}

// The engine asks for the mark offset before the set-up: it stands from construction on.
BBMgr_Skip_PalmOne::BBMgr_Skip_PalmOne(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS) {
  m_bad_blk_mark_offset = MarkOffset();
}

void BBMgr_Skip_PalmOne::Initialize() {
  bool taken = TakeSocketPages(m_table_pages, m_flashapi_p, m_page_sz_bytes, 0xFF);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_list_cnt[s] = 0;
    taken = m_list.Take(m_flashapi_p, s, m_dev_blocks, 0xFF) && taken;
  }
  m_bad_blk_mark_offset = MarkOffset();
  BadBlockMgr::Initialize();
  if (!taken) ReportError(ERR_PARAM, __LINE__, kSrc, "Malloc is not successful.");
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify() {
  bool no_socket_left = BadBlockMgr::BadBlocksReadNotify();
  // Every socket is examined whatever the base check found, and gets its list.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const ULONG n = m_bad_blk_cnt[s];
    ULONG early = 0;
    for (ULONG j = 0; j < n; ++j) {
      const ULONG blk = m_bad_blk_table[s][j].BlkNum;
      if (m_list[s]) m_list[s][j] = blk & 0xFFFFu;
      if (blk >= kEarlyBlocks || ++early <= kEarlyBadAllowed) continue;
      if (FailSocketF(ULONG(s), "Too many early bad blocks on Skt%d", int(SocketNumChange(ULONG(s) + 1))))
        no_socket_left = true;
    }
    m_list_cnt[s] = m_list[s] ? n : 0;
  }
  return no_socket_left;
}

UCHAR* BBMgr_Skip_PalmOne::TablePage(int dut) {
  UCHAR* page = m_table_pages[dut];
  if (!page) return nullptr;
  std::memset(page, 0xFF, m_page_sz_bytes);
  const ULONG n = m_list_cnt[dut];
  // Head word, count and tail word take 12 bytes of the main area; the list what is left.
  const ULONG fits = m_page_size >= 12 ? (m_page_size - 12) / 4 : 0;
  const ULONG listed = n < fits ? n : fits;
  UCHAR* at = page;
  PutTableLE32(at, kHeadMagic), at += 4;
  PutTableLE32(at, listed), at += 4;
  for (ULONG j = 0; j < listed; ++j, at += 4) PutTableLE32(at, m_list[dut][j]);
  PutTableLE32(at, kTailMagic);
  // The checksum covers the whole main area; on 2,048-word pages it follows the mark byte.
  const ULONG sum_at = MarkOffset() == 0 ? m_page_size + 1 : m_page_size & ~3u;
  PutTableLE32(page + sum_at, PalmOneChecksum(page, m_page_size));
  return page;
}

void BBMgr_Skip_PalmOne::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (blk != 0 || page != kTablePage || page >= m_pages_per_blk)
    return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  // The image's own page is not written.
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = TablePage(s);
}
