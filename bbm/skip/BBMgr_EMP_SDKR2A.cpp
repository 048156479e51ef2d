#include "bbm/skip/BBMgr_EMP_SDKR2A.h"

#include <cstring>

#include "bbm/EccHamming.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_EMP_SDKR2A, 0x92, "EMP File System for SDKR2A", kNames.m_file, 0);

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A() { dbgprintf("BBMgr_EMP_SDKR2A:\tdtor\n"); }

bool BBMgr_EMP_SDKR2A::MarkLayout(BBMarkTable::Layout& layout) {
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    ReportError(ERR_PARAM, __LINE__, kNames.m_source, "device\tdata width specified niether 16\tnor\t8!?");
    return false;
  }
  // The same words on x8 and x16 devices, each compared on its low byte.
  layout = BBMarkTable::Layout{
      .entries = MARK_TABLE_ENTRIES, .code = BBMarkTable::CODE_LOW_BYTE, .words = {0, 1, 5}, .num_words = 3};
  return true;
}

bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool no_socket_left = false;
  for (ULONG s = 0; s < ULONG(MAX_SOCKET_NUM); ++s) {
    for (ULONG i = 0; i < m_bad_blk_cnt[s]; ++i) {
      const ULONG blk = m_bad_blk_table[s][i].BlkNum;
      if (blk > 1) continue;
      // The line names the DUT index, and a bad block 0 is reported here a second time.
      if (FailSocketF({.dut = s, .data = 0},
                      blk == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n", int(s + 1)))
        no_socket_left = true;
    }
  }
  return no_socket_left;
}

void BBMgr_EMP_SDKR2A::LLCalculateECC512(UCHAR* data, UCHAR* ecc) { EccGen_S(data, ecc); }

bool BBMgr_EMP_SDKR2A::CompareSpareValue(const UCHAR* page, const UCHAR* spare) {
  const ULONG kSector = 512, kSpare = 64, kCodeAt = 11;
  const bool words = m_dev_word_size == 2;
  UCHAR codes[kSpare], sector[kSector], ecc[3];
  std::memcpy(codes, spare, kSpare);
  if (words) SwapBuff(codes, kSpare);
  for (ULONG i = 0; i < 4; ++i) {
    std::memcpy(sector, page + kSector * i, kSector);
    if (words) SwapBuff(sector, kSector);
    LLCalculateECC512(sector, ecc);
    if (std::memcmp(ecc, codes + kCodeAt + 3 * i, 3) != 0) return false;
  }
  return true;
}
