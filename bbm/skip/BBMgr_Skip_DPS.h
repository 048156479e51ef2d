// "Skip with DPS": the skip placement for a target whose image ends with four boot blocks whose
// first page holds a DPS boot table. The last four programmed image blocks go to each socket's
// four highest good blocks, and page 0 of each is handed out per socket with the table patched
// for that socket's bad blocks and the page's Hamming check bytes made again. The scan takes a
// block as bad only when spare bytes 0 and 53 both carry a mark.
#pragma once
#include "bbm/skip/SkipToolkit.h"

class BBMgr_Skip_DPS : public BBSchemeTraced<BBMgr_Skip_DPS, SkipWithMarkTable<SkipFromStartBlock, false>> {
 public:
  BB_SCHEME_DECLARE();

  static const ULONG kBootBlocks = 4;
  // The page the table's offsets are fixed for: four units of 512 data bytes and 16 spare bytes,
  // the unit's check bytes at 518 to 520.
  static const ULONG kMainBytes = 2048, kSpareBytes = 64;
  static const ULONG kUnits = 4, kUnitBytes = 528, kUnitCheck = 518;
  // Entries from past the first unit's data lie later by the first unit's spare bytes.
  static const ULONG kEntryShift = 16;
  static const ULONG kMarkEntries = 55;  // spare words 0 to 53, then the end code
  static const ULONG kSecondMark = 53;

  using BBSchemeTraced::BBSchemeTraced;
  using SkipFromStartBlock::BlockNumTranslate;

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) override;
  // The boot blocks are not read back.
  ULONG NumBlocksReadGet() override { return FirstBootBlock(); }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;

  // The first of the last four programmed image blocks (0 when fewer are programmed).
  ULONG FirstBootBlock() {
    const ULONG n = NumBlocksProgGet();
    return n > kBootBlocks ? n - kBootBlocks : 0;
  }
  // The check code of one unit's 512 data bytes as 256 16-bit words, first byte low: from the
  // most significant bit CP7..CP0 LP15..LP08 LP07..LP00, every bit complemented.
  static ULONG make_ecc_256word(const UCHAR* words);
  // Patches socket dut's copy of a boot table page in place.
  void PatchTable(int dut, UCHAR* page) const;

  SocketBuffers<UCHAR> m_dps_buf;  // the patched page of each socket

 protected:
  bool MarkLayout(BBMarkTable::Layout& layout) override;
};
