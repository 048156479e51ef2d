#include "bbm/skip/BBMgr_Skip_HCC_EFFS.h"

#include <cstring>

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;
const UCHAR kSignature[4] = {0x42, 0x23, 0x1A, 0xBB};
const UCHAR kSignature2[4] = {0x53, 0x74, 0x98, 0x78};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_Skip_HCC_EFFS, 0xA6, "Skip HCC EFFS", kNames.m_file, 0);

const CrcParams kCrcEffs = {.m_width = 32, .m_poly = 0x00011021u, .m_init = 0x80000000u, .m_reflect_in = true,
                            .m_reflect_out = true};

uint32_t EffsCrc(const UCHAR* data, size_t len) {
  static const Crc crc(kCrcEffs);
  return crc.Compute(data, len);
}

uint32_t EffsSpareCode(const UCHAR* data, size_t len) {
  uint32_t code = 0;
  const size_t bits = len / 4 * 32;
  for (size_t n = 0; n < bits; ++n)
    if (data[n / 8] >> (n % 8) & 1u) code ^= uint32_t(n + 1) * 0xFFFFu;
  return code;
}

void BBMgr_Skip_HCC_EFFS::Initialize() {
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "The HCC EFFS table page needs pages of %u + %u bytes, not %u + %u",
                 unsigned(kMainBytes), unsigned(kSpareBytes), unsigned(m_mainarea_sz_bytes),
                 unsigned(m_spare_sz_bytes));
    return;
  }
  if (!TakeSocketPages(m_table_pages, m_flashapi_p, m_page_sz_bytes, 0xFF))
    ReportError(ERR_PARAM, __LINE__, kSrc, "Malloc is not successful.");
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
  const bool no_socket_left = BadBlockMgr::BadBlocksReadNotify();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) BuildTablePage(s);
  return no_socket_left;
}

void BBMgr_Skip_HCC_EFFS::BuildTablePage(int dut) {
  UCHAR* page = m_table_pages[dut];
  if (!page) return;
  std::memset(page, 0xFF, m_page_sz_bytes);
  std::memcpy(page, kSignature, sizeof kSignature);
  const ULONG n = m_bad_blk_cnt[dut];
  PutTableLE16(page + kCountAt, n);
  // The list stays in the main area.
  const ULONG fits = (kMainBytes - kListAt) / 2, listed = (n & 0xFFFFu) < fits ? (n & 0xFFFFu) : fits;
  for (ULONG j = 0; j < listed; ++j) PutTableLE16(page + kListAt + 2 * j, m_bad_blk_table[dut][j].BlkNum);
  PutTableLE32(page + kCrcAt, EffsCrc(page + kCountAt, kMainBytes - kCountAt));
  // The code covers the CRC too.
  PutTableLE32(page + kCodeAt, EffsSpareCode(page, kMainBytes));
  std::memcpy(page + kSignature2At, kSignature2, sizeof kSignature2);
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                      ImagePageInfo& info) {
  if (blk != 0 || page != m_pages_per_blk - 1) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  // The image's own last page of block 0 is not written.
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_table_pages[s];
}
