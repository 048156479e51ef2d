// "MTK Android Nand Writer 6516": the plain skip placement, and one image block more, the table
// block, pinned to the last device block of every socket whatever its marks. Its pages 0, 1,
// n - 4 and n - 2 carry the re-mark text with a zero byte at "BB: mark position", page n - 1 the
// socket's bad blocks once the scan has been reported, every other page 0xFF.
#pragma once
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/skip/SkipToolkit.h"

class BBMgr_MTK6516 : public BBSchemeTraced<BBMgr_MTK6516, BBMgr_Skip> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  // The re-mark text and its terminating zero byte.
  static const char MARK[41];
  static const ULONG kDefaultMarkPos = 24;
  static const ULONG kMarkPosUnset = 0x0FFFFFFF;  // the parameter's value that means the default

  using BBSchemeTraced::BBSchemeTraced;
  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  // The table block goes to the last device block on every socket, unchecked.
  void BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) override;
  // The data blocks of the plain skip scheme and the table block.
  ULONG NumBlocksProgGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool NeedBBMStyleErase() override { return true; }
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) override;
  // Exchanges the two bytes of each 16-bit word from the start while the byte index is below
  // count: an odd count takes the byte after it too (41 exchanges 21 words).
  virtual void SwapBuff(UCHAR* buffer, ULONG count);

  // The page offset of the re-mark pages' zero byte.
  uint64_t MarkByte() const;

  SkipTableBlock m_table;      // the image position and each socket's list page
  bool m_bSetBBTable = false;  // the scan has been reported: page n - 1 is the list
  ULONG m_mark_pos = kDefaultMarkPos;

 private:
  bool IsRemarkPage(ULONG page) const;
  // Socket dut's list page built anew in its buffer; null when it has none or the list does not fit.
  UCHAR* ListPage(int dut);

  std::vector<UCHAR> m_remark_page;  // built in Initialize
  std::vector<UCHAR> m_blank_page;
};
