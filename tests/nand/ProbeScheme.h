// A scheme for engine tests (number 0x7E01): "Skip Bad Blocks" that records what the engine tells
// it, in order, and answers the engine's questions as the test sets them.
#pragma once
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"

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

  void Reset() { *this = ProbeConfig(); }
};

ProbeConfig& Probe();

const ULONG kProbeSchemeId = 0x7E01;

class ProbeScheme : public BBMgr_Skip {
 public:
  BB_SCHEME_DECLARE();
  ProbeScheme(BB_SCHEME_CTOR_PARAMS);
  ~ProbeScheme() override;

  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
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
};
