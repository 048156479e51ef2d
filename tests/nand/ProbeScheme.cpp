/*
 * Answers the engine from one shared ProbeConfig and logs most of its calls there as text, so a
 * test sets the replies before a run and reads the order of calls after it. The config outlives
 * each test, so what one leaves behind reaches the next unless Reset runs. Some overrides log and
 * pass on to BBMgr_Skip; others replace its answer. Page checks gather mismatches in check_found,
 * which BB_GetBadBlockInfo later hands back as the bad-block table.
 */
#include "ProbeScheme.h"

#include <cstring>

ProbeConfig& Probe() {
  // Built on the first call, so it can be used during static initialisation in whatever order the
  // files start.
  static ProbeConfig config;
  return config;
}

BB_SCHEME_REGISTER(ProbeScheme, kProbeSchemeId, "Engine probe", "ProbeScheme", 0);

ProbeScheme::ProbeScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

ProbeScheme::~ProbeScheme() {}

void ProbeScheme::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  Probe().calls.push_back("BlockNumTranslate " + std::to_string(blk));
  // With {10, 11, 12, 13}, DUT 3 gets 12 whatever blk is; a list of another length falls back to
  // skip translation.
  if (Probe().translate_to.size() == 4) {
    for (int d = 0; d < 4; ++d) phys[d] = Probe().translate_to[d];
    return;
  }
  BBMgr_Skip::BlockNumTranslate(blk, phys);
}

int ProbeScheme::GetBlocksToMarkBad(int* count, ULONG** list, UCHAR* page_buf, int* page_count) {
  Probe().calls.push_back("GetBlocksToMarkBad");
  for (int d = 0; d < 4; ++d) {
    // The lists go to the engine, which deletes what is left of them with the object.
    delete[] list[d];
    const auto& src = Probe().mark_list[d];
    // One zeroed element more than the count tells, so an empty list still gives a readable array.
    list[d] = new ULONG[src.size() + 1]();
    for (size_t i = 0; i < src.size(); ++i) list[d][i] = src[i];
    count[d] = int(src.size());
  }
  if (page_buf) page_buf[0] = 0x00;
  *page_count = Probe().mark_pages;
  return Probe().mark_result;
}

void ProbeScheme::CleanUpGetBlocksToMarkBad(int* count, ULONG** list) {
  Probe().calls.push_back("CleanUpGetBlocksToMarkBad");
  for (int d = 0; d < 4; ++d) {
    count[d] = 0;
    delete[] list[d];
    // The null keeps a later delete[] here or in GetBlocksToMarkBad from freeing the array twice.
    list[d] = nullptr;
  }
}

void ProbeScheme::NewDevicesNotify() {
  Probe().calls.push_back("NewDevicesNotify");
  BBMgr_Skip::NewDevicesNotify();
}

int ProbeScheme::ReportBadBlock(USHORT dut_mask, ULONG blk) {
  Probe().calls.push_back("ReportBadBlock " + std::to_string(dut_mask) + " " + std::to_string(blk));
  return BBMgr_Skip::ReportBadBlock(dut_mask, blk);
}

int ProbeScheme::ReportBackBadBlock(UCHAR* table) {
  int bad = 0;
  for (ULONG b = 0; b < m_dev_blocks; ++b) bad += table[b] != 0;
  Probe().calls.push_back("ReportBackBadBlock " + std::to_string(bad));
  return 0;
}

void ProbeScheme::PostBadBlockInfo() {
  Probe().calls.push_back("PostBadBlockInfo");
  BBMgr_Skip::PostBadBlockInfo();
}

bool ProbeScheme::BadBlocksReadNotify() {
  Probe().calls.push_back("BadBlocksReadNotify");
  // The base runs first in either case, so its effects stay; the config can only turn a false into
  // true.
  bool r = BBMgr_Skip::BadBlocksReadNotify();
  return r || Probe().read_notify_true;
}

bool ProbeScheme::HasSpecialBBmark() { return !Probe().special.empty(); }
SpecialBBMarkTable* ProbeScheme::GetSpecialBBmark() {
  return Probe().special.empty() ? nullptr : Probe().special.data();
}

int ProbeScheme::BB_QueryStyle() { return Probe().style; }

// The cast turns a negative block into a huge one, which gets no pages.
int ProbeScheme::BB_MarkGetNumPages(int blk) { return ULONG(blk) < Probe().check_blocks ? 1 : 0; }

int ProbeScheme::BB_MarkQueryPage(int, int, int& page, USHORT* expected, USHORT* mask) {
  page = 0;
  for (ULONG w = 0; w < m_page_size + m_spare_sz; ++w) expected[w] = 0xFFFF, mask[w] = 0xFF00;
  return 0;
}

USHORT ProbeScheme::BB_MarkAnalyzePageResult(int, int blk, USHORT* result) {
  UCHAR found = 0;
  // Bit d stands for DUT d + 1 and gathers over the whole page: mismatches on DUTs 2 and 4 give
  // 0x0A.
  for (ULONG w = 0; w < m_page_size + m_spare_sz; ++w) found |= UCHAR(result[w] & 0x0F);
  auto& v = Probe().check_found;
  // Blocks skipped on the way read as 0: block 5 on an empty list makes six entries.
  if (v.size() <= ULONG(blk)) v.resize(blk + 1, 0);
  v[blk] = found;
  return found;  // no socket to stop at
}

int ProbeScheme::BB_TableGetNumPages() { return int(Probe().table_pages.size()); }

int ProbeScheme::BB_TableQueryPage(int index, int& blk, int& page) {
  blk = Probe().table_pages[index].first;
  page = Probe().table_pages[index].second;
  return 0;
}

bool ProbeScheme::BB_TableAnalyzeResult(int, USHORT** data) {
  for (int d = 0; d < 4; ++d)
    Probe().table_words[d].emplace_back(data[d], data[d] + m_page_size + m_spare_sz);
  return true;
}

bool ProbeScheme::BB_GetBadBlockInfo(UCHAR* table) {
  Probe().calls.push_back("BB_GetBadBlockInfo");
  if (!Probe().give_info) return false;
  // Blocks past the end of check_found keep what the caller had in the table.
  for (size_t b = 0; b < Probe().check_found.size() && b < m_dev_blocks; ++b) table[b] = Probe().check_found[b];
  return true;
}
