#include "bbm/bbt/LinBBTPage.h"

#include <cstring>

#include "bbm/bbt/EccImx31.h"
#include "bbm/bbt/EccRsNfc.h"

namespace {

const ULONG kNoSplit = 0xFFFFFFFFu;
const UCHAR kMainSig[LinBBTPage::kSigBytes] = {'B', 'b', 't', '0', 0x01, 0xFF};
const UCHAR kMirrorSig[LinBBTPage::kSigBytes] = {'1', 't', 'b', 'B', 0x01, 0xFF};

void SwapPairs(UCHAR* p, size_t bytes) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const UCHAR t = p[i];
    p[i] = p[i + 1];
    p[i + 1] = t;
  }
}

bool WidthOk(const LinBBTGeometry& g) { return g.m_width == 8 || g.m_width == 16; }

}  // namespace

//                                   name  split     gap  sig   after  table  mirror  units  rs   imx31  16-bit
const LinBBTLayout kLinBBTLayoutA = {'A',  512,      16,  512,  false, 1024,  true,   false, 0x3, false, LINBBT_WIDE_SWAP_PAGE};
const LinBBTLayout kLinBBTLayoutB = {'B',  kNoSplit, 0,   2048, false, 2048,  true,   true,  0xF, false, LINBBT_WIDE_NONE};
const LinBBTLayout kLinBBTLayoutC = {'C',  kNoSplit, 0,   512,  false, 512,   false,  false, 0x1, false, LINBBT_WIDE_SWAP_SIG};
const LinBBTLayout kLinBBTLayoutD = {'D',  kNoSplit, 0,   0,    true,  0,     false,  false, 0x0, true,  LINBBT_WIDE_SWAP_PAGE};

ULONG LinBBTPage::SigOffset(const LinBBTLayout& l, const LinBBTGeometry& g) {
  return l.m_sig_after_table ? g.m_main_words / 4 : l.m_sig_offset;
}

ULONG LinBBTPage::TableBytePos(const LinBBTLayout& l, ULONG t) { return t >= l.m_split ? t + l.m_gap : t; }

ULONG LinBBTPage::Capacity(const LinBBTLayout& l, const LinBBTGeometry& g) {
  return 4 * (l.m_sig_after_table ? SigOffset(l, g) : l.m_table_bytes);
}

namespace {

struct Blocks {
  const ULONG* p;
  ULONG operator[](ULONG i) const { return p[i]; }
};
struct ListBlocks {
  const BadBlockMgr::BadBlkTable* p;
  ULONG operator[](ULONG i) const { return p[i].BlkNum; }
};

}  // namespace

bool LinBBTPage::Write(const LinBBTLayout& l, LINBBT_COPY_E copy, const LinBBTGeometry& g, const ULONG* bad,
                       ULONG count, UCHAR* page, bool over_page) {
  return WriteList(l, copy, g, Blocks{bad}, count, page, over_page);
}

bool LinBBTPage::Write(const LinBBTLayout& l, LINBBT_COPY_E copy, const LinBBTGeometry& g,
                       const BadBlockMgr::BadBlkTable* list, ULONG count, UCHAR* page, bool over_page) {
  return WriteList(l, copy, g, ListBlocks{list}, count, page, over_page);
}

template <class List>
bool LinBBTPage::WriteList(const LinBBTLayout& l, LINBBT_COPY_E copy, const LinBBTGeometry& g, const List& bad,
                           ULONG count, UCHAR* page, bool over_page) {
  if (!WidthOk(g) || (copy == LINBBT_MIRROR && !l.m_mirror) || g.m_dev_blocks > Capacity(l, g)) return false;
  for (ULONG i = 0; i < count; ++i)
    if (bad[i] >= g.m_dev_blocks) return false;
  const bool wide = g.m_width == 16;

  if (over_page) {
    for (ULONG t = 0, n = Capacity(l, g) / 4; t < n; ++t) page[TableBytePos(l, t)] = 0xFF;
  } else {
    std::memset(page, 0xFF, kPageBytes);
  }
  const ULONG sig = SigOffset(l, g);
  std::memcpy(page + sig, copy == LINBBT_MAIN ? kMainSig : kMirrorSig, kSigBytes);
  if (wide && l.m_wide == LINBBT_WIDE_SWAP_SIG) SwapPairs(page + sig, kSigBytes);
  for (ULONG i = 0; i < count; ++i) LinBBTField::MarkBad(page[TableBytePos(l, bad[i] / 4)], bad[i]);
  if (wide && l.m_wide == LINBBT_WIDE_SWAP_PAGE) SwapPairs(page, kPageBytes);

  if (l.m_unit_order) NFCLinearToUnits(page);
  for (unsigned u = 0; u < NFCSector::kPageUnits; ++u)
    if ((l.m_rs_units >> u) & 1u) {
      const int unit = int(u * NFCSector::kBytes);
      ComputeNFC_ECC(page, page + unit + NFCSector::kCheckOffset, unit);
    }
  if (l.m_imx31_ecc) PlaceImx31Ecc(page, sig);
  return true;
}

void LinBBTPage::FromWords(const USHORT* words, const LinBBTGeometry& g, UCHAR* page) {
  const size_t bytes = kPageBytes;
  if (g.m_width == 16) {
    for (size_t i = 0; i < bytes / 2; ++i) {
      page[2 * i] = static_cast<UCHAR>(words[i]);
      page[2 * i + 1] = static_cast<UCHAR>(words[i] >> 8);
    }
  } else {
    for (size_t i = 0; i < bytes; ++i) page[i] = static_cast<UCHAR>(words[i]);
  }
}

bool LinBBTPage::Read(const LinBBTLayout& l, const LinBBTGeometry& g, const UCHAR* page, std::vector<ULONG>& bad) {
  if (!WidthOk(g)) return false;
  UCHAR linear[kPageBytes];
  if (l.m_unit_order) {
    std::memcpy(linear, page, kPageBytes);
    NFCUnitsToLinear(linear);
    page = linear;
  }
  const ULONG sig = SigOffset(l, g);
  if (sig + kSigBytes > kPageBytes || std::memcmp(page + sig, kMainSig, kSigBytes) != 0) return false;

  const ULONG main_bytes = g.m_main_words * (g.m_width / 8);
  const ULONG limit = main_bytes < g.m_dev_blocks / 4 ? main_bytes : g.m_dev_blocks / 4;
  for (ULONG t = 0; t < limit; ++t) {
    const ULONG pos = TableBytePos(l, t);
    if (pos >= kPageBytes) break;
    const UCHAR b = page[pos];
    if (b == 0xFF) continue;
    for (unsigned j = 0; j < 4; ++j)
      if (LinBBTField::Get(b, j) == 0) bad.push_back(4 * t + j);
  }
  return true;
}
