#include "FakeScheme.h"

namespace {
FakeHooks* g_installed = nullptr;
const FakeHooks kNoHooks;
}  // namespace

FakeInstall::FakeInstall(FakeHooks& hooks) { g_installed = &hooks; }
FakeInstall::~FakeInstall() { g_installed = nullptr; }

BB_SCHEME_REGISTER(FakeScheme, kFakeSchemeId, "Engine test scheme", "FakeScheme", 0);

FakeScheme::FakeScheme(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_hooks(g_installed ? *g_installed : kNoHooks) {}

void FakeScheme::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  if (m_hooks.translate) return m_hooks.translate(*this, blk, phys);
  BBMgr_Skip::BlockNumTranslate(blk, phys);
}
bool FakeScheme::PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) {
  if (m_hooks.placement_intended) return m_hooks.placement_intended(*this, blk, dut, phys);
  return BBMgr_Skip::PlacementOnBadBlockIntended(blk, dut, phys);
}
int FakeScheme::GetBlocksToMarkBad(int* count, ULONG** list, UCHAR* page_buf, int* page_count) {
  if (m_hooks.blocks_to_mark_bad) return m_hooks.blocks_to_mark_bad(*this, count, list, page_buf, page_count);
  return BBMgr_Skip::GetBlocksToMarkBad(count, list, page_buf, page_count);
}
void FakeScheme::CleanUpGetBlocksToMarkBad(int* count, ULONG** list) {
  if (m_hooks.clean_up_blocks_to_mark_bad) return m_hooks.clean_up_blocks_to_mark_bad(*this, count, list);
  BBMgr_Skip::CleanUpGetBlocksToMarkBad(count, list);
}
void FakeScheme::NewDevicesNotify() {
  if (m_hooks.new_devices) return m_hooks.new_devices(*this);
  BBMgr_Skip::NewDevicesNotify();
}
int FakeScheme::ReportBadBlock(USHORT dut_mask, ULONG blk) {
  if (m_hooks.report_bad_block) return m_hooks.report_bad_block(*this, dut_mask, blk);
  return BBMgr_Skip::ReportBadBlock(dut_mask, blk);
}
int FakeScheme::ReportBackBadBlock(UCHAR* table) {
  if (m_hooks.report_back) return m_hooks.report_back(*this, table);
  return BBMgr_Skip::ReportBackBadBlock(table);
}
void FakeScheme::PostBadBlockInfo() {
  if (m_hooks.post_info) return m_hooks.post_info(*this);
  BBMgr_Skip::PostBadBlockInfo();
}
bool FakeScheme::BadBlocksReadNotify() {
  if (m_hooks.read_notify) return m_hooks.read_notify(*this);
  return BBMgr_Skip::BadBlocksReadNotify();
}
bool FakeScheme::HasSpecialBBmark() {
  if (m_hooks.special_mark) return m_hooks.special_mark(*this) != nullptr;
  return BBMgr_Skip::HasSpecialBBmark();
}
SpecialBBMarkTable* FakeScheme::GetSpecialBBmark() {
  if (m_hooks.special_mark) return m_hooks.special_mark(*this);
  return BBMgr_Skip::GetSpecialBBmark();
}
int FakeScheme::BB_QueryStyle() {
  if (m_hooks.query_style) return m_hooks.query_style(*this);
  return BBMgr_Skip::BB_QueryStyle();
}
int FakeScheme::BB_MarkGetNumPages(int blk) {
  if (m_hooks.mark_pages) return m_hooks.mark_pages(*this, blk);
  return BBMgr_Skip::BB_MarkGetNumPages(blk);
}
int FakeScheme::BB_MarkQueryPage(int index, int blk, int& page, USHORT* expected, USHORT* mask) {
  if (m_hooks.mark_query_page) return m_hooks.mark_query_page(*this, index, blk, page, expected, mask);
  return BBMgr_Skip::BB_MarkQueryPage(index, blk, page, expected, mask);
}
USHORT FakeScheme::BB_MarkAnalyzePageResult(int index, int blk, USHORT* result) {
  if (m_hooks.mark_analyze) return m_hooks.mark_analyze(*this, index, blk, result);
  return BBMgr_Skip::BB_MarkAnalyzePageResult(index, blk, result);
}
int FakeScheme::BB_TableGetNumPages() {
  if (m_hooks.table_pages) return m_hooks.table_pages(*this);
  return BBMgr_Skip::BB_TableGetNumPages();
}
int FakeScheme::BB_TableQueryPage(int index, int& blk, int& page) {
  if (m_hooks.table_query_page) return m_hooks.table_query_page(*this, index, blk, page);
  return BBMgr_Skip::BB_TableQueryPage(index, blk, page);
}
bool FakeScheme::BB_TableAnalyzeResult(int index, USHORT** data) {
  if (m_hooks.table_analyze) return m_hooks.table_analyze(*this, index, data);
  return BBMgr_Skip::BB_TableAnalyzeResult(index, data);
}
bool FakeScheme::BB_GetBadBlockInfo(UCHAR* table) {
  if (m_hooks.bad_block_info) return m_hooks.bad_block_info(*this, table);
  return BBMgr_Skip::BB_GetBadBlockInfo(table);
}
bool FakeScheme::NeedBBMStyleErase() {
  if (m_hooks.guided_erase) return m_hooks.guided_erase(*this);
  return BBMgr_Skip::NeedBBMStyleErase();
}
bool FakeScheme::BBMDisturbBlankCheck() {
  if (m_hooks.disturb_blank_check) return m_hooks.disturb_blank_check(*this);
  return BBMgr_Skip::BBMDisturbBlankCheck();
}
void FakeScheme::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (m_hooks.page_data) return m_hooks.page_data(*this, blk, page, mode, data, info);
  BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
}
void FakeScheme::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
  if (m_hooks.page_data_read) return m_hooks.page_data_read(*this, blk, page, data, info);
  BBMgr_Skip::PageDataGetRead(blk, page, data, info);
}
void FakeScheme::NewImageDataNotify() {
  if (m_hooks.new_image) return m_hooks.new_image(*this);
  BBMgr_Skip::NewImageDataNotify();
}
int FakeScheme::ErrorBitsAllowedPerSector(int blk) {
  if (m_hooks.errors_per_sector) return m_hooks.errors_per_sector(*this, blk);
  return BBMgr_Skip::ErrorBitsAllowedPerSector(blk);
}
int FakeScheme::TotallyErrorBitsAllowedInBlock(int blk) {
  if (m_hooks.errors_per_block) return m_hooks.errors_per_block(*this, blk);
  return BBMgr_Skip::TotallyErrorBitsAllowedInBlock(blk);
}
bool FakeScheme::FillBadBlocksWithZeros() {
  if (m_hooks.fill_zeros) return m_hooks.fill_zeros(*this);
  return BBMgr_Skip::FillBadBlocksWithZeros();
}

// ---------------------------------------------------------------- ready-made hook sets

FakeHooks ProbeHooks(ProbeConfig& pr) {
  FakeHooks h;
  h.translate = [&pr](FakeScheme& s, ULONG blk, ULONG phys[4]) {
    pr.calls.push_back("BlockNumTranslate " + std::to_string(blk));
    if (pr.translate_to.size() == 4) {
      for (int d = 0; d < 4; ++d) phys[d] = pr.translate_to[d];
      return;
    }
    s.BBMgr_Skip::BlockNumTranslate(blk, phys);
  };
  h.blocks_to_mark_bad = [&pr](FakeScheme&, int* count, ULONG** list, UCHAR* page_buf, int* page_count) {
    pr.calls.push_back("GetBlocksToMarkBad");
    for (int d = 0; d < 4; ++d) {
      // The lists go to the engine, which deletes what is left of them with the object.
      delete[] list[d];
      const auto& src = pr.mark_list[d];
      list[d] = new ULONG[src.size() + 1]();
      for (size_t i = 0; i < src.size(); ++i) list[d][i] = src[i];
      count[d] = int(src.size());
    }
    if (page_buf) page_buf[0] = 0x00;
    *page_count = pr.mark_pages;
    return pr.mark_result;
  };
  h.clean_up_blocks_to_mark_bad = [&pr](FakeScheme&, int* count, ULONG** list) {
    pr.calls.push_back("CleanUpGetBlocksToMarkBad");
    for (int d = 0; d < 4; ++d) {
      count[d] = 0;
      delete[] list[d];
      list[d] = nullptr;
    }
  };
  h.new_devices = [&pr](FakeScheme& s) {
    pr.calls.push_back("NewDevicesNotify");
    s.BBMgr_Skip::NewDevicesNotify();
  };
  h.report_bad_block = [&pr](FakeScheme& s, USHORT dut_mask, ULONG blk) {
    pr.calls.push_back("ReportBadBlock " + std::to_string(dut_mask) + " " + std::to_string(blk));
    return s.BBMgr_Skip::ReportBadBlock(dut_mask, blk);
  };
  h.report_back = [&pr](FakeScheme& s, UCHAR* table) {
    int bad = 0;
    for (ULONG b = 0; b < s.m_dev_blocks; ++b) bad += table[b] != 0;
    pr.calls.push_back("ReportBackBadBlock " + std::to_string(bad));
    return 0;
  };
  h.post_info = [&pr](FakeScheme& s) {
    pr.calls.push_back("PostBadBlockInfo");
    s.BBMgr_Skip::PostBadBlockInfo();
  };
  h.read_notify = [&pr](FakeScheme& s) {
    pr.calls.push_back("BadBlocksReadNotify");
    const bool r = s.BBMgr_Skip::BadBlocksReadNotify();
    return r || pr.read_notify_true;
  };
  h.special_mark = [&pr](FakeScheme&) { return pr.special.empty() ? nullptr : pr.special.data(); };
  h.query_style = [&pr](FakeScheme&) { return pr.style; };
  h.mark_pages = [&pr](FakeScheme&, int blk) { return ULONG(blk) < pr.check_blocks ? 1 : 0; };
  h.mark_query_page = [](FakeScheme& s, int, int, int& page, USHORT* expected, USHORT* mask) {
    page = 0;
    for (ULONG w = 0; w < s.m_page_size + s.m_spare_sz; ++w) expected[w] = 0xFFFF, mask[w] = 0xFF00;
    return 0;
  };
  h.mark_analyze = [&pr](FakeScheme& s, int, int blk, USHORT* result) {
    UCHAR found = 0;
    for (ULONG w = 0; w < s.m_page_size + s.m_spare_sz; ++w) found |= UCHAR(result[w] & 0x0F);
    auto& v = pr.check_found;
    if (v.size() <= ULONG(blk)) v.resize(blk + 1, 0);
    v[blk] = found;
    return USHORT(found);  // no socket to stop at
  };
  h.table_pages = [&pr](FakeScheme&) { return int(pr.table_pages.size()); };
  h.table_query_page = [&pr](FakeScheme&, int index, int& blk, int& page) {
    blk = pr.table_pages[index].first;
    page = pr.table_pages[index].second;
    return 0;
  };
  h.table_analyze = [&pr](FakeScheme& s, int, USHORT** data) {
    for (int d = 0; d < 4; ++d) pr.table_words[d].emplace_back(data[d], data[d] + s.m_page_size + s.m_spare_sz);
    return true;
  };
  h.bad_block_info = [&pr](FakeScheme& s, UCHAR* table) {
    pr.calls.push_back("BB_GetBadBlockInfo");
    if (!pr.give_info) return false;
    for (size_t b = 0; b < pr.check_found.size() && b < s.m_dev_blocks; ++b) table[b] = pr.check_found[b];
    return true;
  };
  return h;
}

FakeHooks SteerHooks(SteerConfig& st) {
  FakeHooks h;
  h.guided_erase = [&st](FakeScheme&) { return st.guided_erase; };
  h.disturb_blank_check = [&st](FakeScheme&) { return st.disturb_blank_check; };
  h.page_data = [&st](FakeScheme& s, ULONG blk, ULONG page, BadBlockMgr::DATA_MODE_E& mode, UCHAR* data[4],
                      ImagePageInfo& info) {
    if (page == 0 && st.on_page0) st.on_page0(blk);
    auto it = st.page0_duts.find(blk);
    if (page != 0 || it == st.page0_duts.end()) return s.BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (int d = 0; d < 4; ++d) data[d] = (it->second >> d) & 1 ? info.BufStart : nullptr;
  };
  h.page_data_read = [&st](FakeScheme& s, ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
    if (st.no_read_page.count({blk, page})) {
      data = nullptr;
      return;
    }
    s.BBMgr_Skip::PageDataGetRead(blk, page, data, info);
  };
  h.new_image = [&st](FakeScheme& s) {
    ++st.image_notifies;
    s.BBMgr_Skip::NewImageDataNotify();
  };
  return h;
}
