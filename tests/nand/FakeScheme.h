// The engine tests' one scheme (number 0x7E01): "Skip Bad Blocks" in which every answer the engine
// asks for may come from a hook instead. The hooks belong to the test: it installs them for its
// own lifetime (FakeInstall), so no answer of one test reaches the next; a hook left empty answers
// as "Skip Bad Blocks" does.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BBMgr_Skip.h"

class FakeScheme;

struct FakeHooks {
  using S = FakeScheme;
  std::function<void(S&, ULONG blk, ULONG phys[4])> translate;
  std::function<bool(S&, ULONG blk, ULONG dut, ULONG phys)> placement_intended;
  std::function<int(S&, int* count, ULONG** list, UCHAR* page_buf, int* page_count)> blocks_to_mark_bad;
  std::function<void(S&, int* count, ULONG** list)> clean_up_blocks_to_mark_bad;
  std::function<void(S&)> new_devices;
  std::function<int(S&, USHORT dut_mask, ULONG blk)> report_bad_block;
  std::function<int(S&, UCHAR* table)> report_back;
  std::function<void(S&)> post_info;
  std::function<bool(S&)> read_notify;
  std::function<SpecialBBMarkTable*(S&)> special_mark;  // HasSpecialBBmark: it answers a table
  std::function<int(S&)> query_style;
  std::function<int(S&, int blk)> mark_pages;
  std::function<int(S&, int index, int blk, int& page, USHORT* expected, USHORT* mask)> mark_query_page;
  std::function<USHORT(S&, int index, int blk, USHORT* result)> mark_analyze;
  std::function<int(S&)> table_pages;
  std::function<int(S&, int index, int& blk, int& page)> table_query_page;
  std::function<bool(S&, int index, USHORT** data)> table_analyze;
  std::function<bool(S&, UCHAR* table)> bad_block_info;
  std::function<bool(S&)> guided_erase;
  std::function<bool(S&)> disturb_blank_check;
  std::function<void(S&, ULONG blk, ULONG page, BadBlockMgr::DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info)>
      page_data;
  std::function<void(S&, ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info)> page_data_read;
  std::function<void(S&)> new_image;
  std::function<int(S&, int blk)> errors_per_sector;
  std::function<int(S&, int blk)> errors_per_block;
  std::function<bool(S&)> fill_zeros;
};

const ULONG kFakeSchemeId = 0x7E01;

// Installs a test's hooks while it lives; a scheme built then answers through them.
class FakeInstall {
 public:
  explicit FakeInstall(FakeHooks& hooks);
  ~FakeInstall();
  FakeInstall(const FakeInstall&) = delete;
  FakeInstall& operator=(const FakeInstall&) = delete;
};

class FakeScheme : public BBMgr_Skip {
 public:
  BB_SCHEME_DECLARE();
  FakeScheme(BB_SCHEME_CTOR_PARAMS);

  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) override;
  int GetBlocksToMarkBad(int* count, ULONG** list, UCHAR* page_buf, int* page_count) override;
  void CleanUpGetBlocksToMarkBad(int* count, ULONG** list) override;
  void NewDevicesNotify() override;
  int ReportBadBlock(USHORT dut_mask, ULONG blk) override;
  int ReportBackBadBlock(UCHAR* table) override;
  void PostBadBlockInfo() override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  int BB_QueryStyle() override;
  int BB_MarkGetNumPages(int blk) override;
  int BB_MarkQueryPage(int index, int blk, int& page, USHORT* expected, USHORT* mask) override;
  USHORT BB_MarkAnalyzePageResult(int index, int blk, USHORT* result) override;
  int BB_TableGetNumPages() override;
  int BB_TableQueryPage(int index, int& blk, int& page) override;
  bool BB_TableAnalyzeResult(int index, USHORT** data) override;
  bool BB_GetBadBlockInfo(UCHAR* table) override;
  bool NeedBBMStyleErase() override;
  bool BBMDisturbBlankCheck() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override;
  void NewImageDataNotify() override;
  int ErrorBitsAllowedPerSector(int blk) override;
  int TotallyErrorBitsAllowedInBlock(int blk) override;
  bool FillBadBlocksWithZeros() override;

 private:
  const FakeHooks& m_hooks;  // the hooks installed when the scheme was built (they outlive it)
};

// ---------------------------------------------------------------- ready-made hook sets

// Records what the engine tells the scheme, in order, and answers its questions as the test sets.
struct ProbeConfig {
  std::vector<std::string> calls;  // what the engine asked or told, in order
  int mark_result = 2;             // GetBlocksToMarkBad
  std::vector<ULONG> mark_list[4];
  int mark_pages = 1;
  bool read_notify_true = false;   // BadBlocksReadNotify answers true
  int style = 0;                   // BB_QueryStyle
  std::vector<USHORT> special;     // non-empty: HasSpecialBBmark with this table
  // Translation of image blocks (empty: skip translation).
  std::vector<ULONG> translate_to;
  // Page-check style: pages 0 of blocks below this count, words compared with 0xFFFF under 0xFF00.
  ULONG check_blocks = 0;
  std::vector<UCHAR> check_found;  // per block, the DUTs whose results showed a mismatch
  bool give_info = false;          // BB_GetBadBlockInfo answers true (and copies check_found)
  // Table style: the pages to read and what came back, per DUT.
  std::vector<std::pair<int, int>> table_pages;
  std::vector<std::vector<USHORT>> table_words[4];
};
FakeHooks ProbeHooks(ProbeConfig& probe);

// Guided erase, blank check by page 0's sockets, pages without a read destination.
struct SteerConfig {
  bool guided_erase = false;
  bool disturb_blank_check = false;
  std::map<ULONG, UCHAR> page0_duts;               // per block: DUTs that page 0 has data for
  std::set<std::pair<ULONG, ULONG>> no_read_page;  // (block, page) without a destination
  std::function<void(ULONG)> on_page0;             // runs when page 0 of a block is asked for
  int image_notifies = 0;
};
FakeHooks SteerHooks(SteerConfig& steer);
