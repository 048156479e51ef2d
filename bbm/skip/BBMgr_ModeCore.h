// The table-page schemes for a target that finds its factory bad blocks in a table at the start
// of the device: each socket's first good block holds the socket's table page in every page,
// and the image follows from the next good block on by the skip rule. A "device blocks offset"
// k shifts the image k blocks further up instead; then no table is written. A variant states its
// table's signature, count width and list start and its block count as a ModeStyle.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/skip/SkipToolkit.h"

class BBMgr_ModeCore : public BBMgr_Skip {
 public:
  struct ModeStyle {
    const char* m_signature = "";  // 13 ASCII characters from byte 0
    ULONG m_count_bytes = 1;       // the count field from byte 16: 1 byte, or 2 little-endian
    ULONG m_list_start = 19;       // the first list entry's byte
    // A short image (below the blocks the device takes) has the table in its own last block
    // rather than one block after it.
    bool m_table_in_short_image = false;
    const char* m_source = nullptr;
  };
  static const ULONG kSignatureBytes = 13;
  static const ULONG kCountAt = 16;

  BBMgr_ModeCore(const ModeStyle& style, BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_style(style) {}
  static BBParamList StyleParams(const ModeStyle&);

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // The image blocks the device takes after the offset and the bad-block reserve.
  ULONG Room() const { return m_dev_blocks - m_blk_offset - m_blk_bad_max; }

  ULONG m_blk_offset = 0;  // "device blocks offset"; absent: 0
  SkipTableBlock m_table;  // the table block's image position and each socket's table page

 private:
  // Socket dut's table page from its stored bad blocks.
  void BuildTablePage(int dut);

  const ModeStyle& m_style;
};

// A table-page scheme in one statement in its source file:
//     BB_MODE_VARIANT(BBMgr_Foo, 0x42, "Display name", {.m_signature = "NAND128MMODE4"});
#define BB_MODE_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_ModeCore, BBMgr_ModeCore::ModeStyle, ID, NAME, "", __VA_ARGS__)
