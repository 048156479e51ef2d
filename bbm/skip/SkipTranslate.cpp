// The skip translation of BadBlockMgr: an image block moves up past every bad block at or
// above the start block, per socket.
#include "bbm/BadBlockMgr.h"

#include <cstdint>

#include "lm/LM_Phapi.h"

namespace {
const char kSrc[] = "bbm\\BadBlockMgr";
}  // namespace

uint64_t BadBlockMgr::SkipPosition(int dut, uint64_t blk, uint64_t start) const {
  const BadBlkTable* table = m_bad_blk_table[dut];
  const ULONG n = table ? m_bad_blk_cnt[dut] : 0;
  uint64_t x = blk, lower = start;
  ULONG j;
  do {
    j = 0;
    for (ULONG i = 0; i < n; ++i)
      if (table[i].BlkNum >= lower && table[i].BlkNum <= x) ++j;
    lower = x + 1;
    x += j;
  } while (j != 0);
  return x;
}

void BadBlockMgr::SkipTranslate(ULONG blk, ULONG phys[4], ULONG start, bool active_only, bool name_block) {
  const USHORT active = active_only ? LM_Phapi::ActiveDUTMaskGet() : USHORT(0x0F);
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    const uint64_t x = SkipPosition(k, blk, start);
    phys[k] = ULONG(x);
    if (x >= m_dev_blocks && (active & (1u << k))) {
      if (name_block)
        ReportErrorF(ERR_OUT_OF_RANGE, __LINE__, kSrc,
                     "Image block %u translates to block %llu beyond the device on Skt%d", unsigned(blk),
                     static_cast<unsigned long long>(x), 4 - k);
      else
        ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
      phys[k] = blk;  // only reached without a host: never hand out a block past the device
    }
  }
}

void BadBlockMgr::BlockNumTranslate_Skip(ULONG blk, ULONG phys[4], ULONG start) {
  SkipTranslate(blk, phys, start, true);
}
