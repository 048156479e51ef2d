#include "bbm/skip/BBMgr_Skip_DPS.h"

#include <cstring>

#include "bbm/EccHamming.h"
#include "bbm/bbt/DPSTable.h"

namespace {
const char kSrc[] = "bbm\\skip\\BBMgr_Skip_DPS";
const ULONG kLastEntry = DPSTable::kEntries - 1;
}  // namespace

BB_SCHEME_REGISTER(BBMgr_Skip_DPS, 0x54, "Skip with DPS", "BBMgr_Skip_DPS", 0);

bool BBMgr_Skip_DPS::MarkLayout(BBMarkTable::Layout& layout) {
  if (m_dev_word_size != 1) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "device data width specified niether 16 nor 8!?");
    return false;
  }
  // Either byte erased makes the block good: both must carry a mark.
  layout = BBMarkTable::Layout{
      .entries = kMarkEntries, .code = BBMarkTable::CODE_LOW_BYTE, .words = {0, kSecondMark}, .num_words = 2};
  return true;
}

void BBMgr_Skip_DPS::Initialize() {
  SkipWithMarkTable::Initialize();
  if (m_dev_word_size != 1) return;  // refused by the mark table
  // The table's fields and the check bytes lie at fixed places of this page only.
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Skip with DPS needs pages of %u + %u bytes, not %u + %u",
                 unsigned(kMainBytes), unsigned(kSpareBytes), unsigned(m_mainarea_sz_bytes),
                 unsigned(m_spare_sz_bytes));
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_dps_buf.Take(m_flashapi_p, s, m_page_sz_bytes, 0xFF)) {
      ReportError(ERR_PARAM, __LINE__, kSrc, "Allocation of DPS Failed.");
      return;
    }
}

void BBMgr_Skip_DPS::BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) {
  const ULONG n = NumBlocksProgGet(), first = FirstBootBlock();
  if (blk < first) {
    SkipFromStartBlock::BlockNumTranslate(blk, phys, start);
    return;
  }
  // Image block n - k goes to the socket's k-th highest good block.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const int64_t b = blk < n ? KthHighestGoodBlock(m_bad_blk_table[s], m_bad_blk_cnt[s], m_dev_blocks, n - blk) : -1;
    if (b < 0) {
      ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
      return;
    }
    phys[s] = ULONG(b);
  }
}

void BBMgr_Skip_DPS::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk < FirstBootBlock() || page != 0 || !data[0] || !m_dps_buf[0]) return;
  mode = DATA_MODE_PER_DUT;
  const UCHAR* image_page = data[0];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::memcpy(m_dps_buf[s], image_page, m_page_sz_bytes);
    PatchTable(s, m_dps_buf[s]);
    data[s] = m_dps_buf[s];
  }
}

void BBMgr_Skip_DPS::PatchTable(int s, UCHAR* page) const {
  const BadBlkTable* list = m_bad_blk_table[s];
  const ULONG count = list ? m_bad_blk_cnt[s] : 0;

  // The block after the data moves past every bad block at or below it.
  ULONG v = DPSTable::Word(page, DPSTable::kFirstReserveBlock);
  for (ULONG i = 0; i < count && list[i].BlkNum <= v; ++i) ++v;
  DPSTable::PutWord(page, DPSTable::kFirstReserveBlock, v);
  DPSTable::PutWord(page, DPSTable::kBadCount, count);

  ULONG at[DPSTable::kEntries], block[DPSTable::kEntries];
  for (ULONG k = 0; k < DPSTable::kEntries; ++k) {
    at[k] = DPSTable::EntryField(k, DPSTable::kEntryBlock, kEntryShift);
    block[k] = DPSTable::Word(page, at[k]);
  }
  // The leading increasing run of entries (at most entries 0 to 13) moves forward past the bad
  // blocks; the last entry counts down from the top past them.
  ULONG run = kLastEntry - 1;
  for (ULONG k = 1; k < kLastEntry; ++k)
    if (block[k] <= block[k - 1]) {
      run = k;
      break;
    }
  for (ULONG i = 0; i < count; ++i)
    for (ULONG k = 0; k < run; ++k)
      if (list[i].BlkNum <= block[k]) ++block[k];
  for (ULONG i = count; i-- > 0;)
    if (list[i].BlkNum >= block[kLastEntry]) --block[kLastEntry];
  for (ULONG k = 0; k < run; ++k) DPSTable::PutWord(page, at[k], block[k]);
  DPSTable::PutWord(page, at[kLastEntry], block[kLastEntry]);

  for (ULONG u = 0; u < kUnits; ++u) {
    UCHAR* unit = page + kUnitBytes * u;
    const ULONG code = make_ecc_256word(unit);
    for (ULONG i = 0; i < 3; ++i) unit[kUnitCheck + i] = UCHAR(code >> (8 * i));
  }
}

ULONG BBMgr_Skip_DPS::make_ecc_256word(const UCHAR* words) {
  const EccHammingParity p = EccHammingCompute(words, 256, 2);
  return ~((p.m_cp & 0xFF) << 16 | (p.m_lp & 0xFFFF)) & 0xFFFFFF;
}
