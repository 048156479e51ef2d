// "EMP File System for SDKR2A": the plain skip placement for targets running the EMP flash file
// system. The file system keeps its "MBBS" block in device block 0 and its "IFBS" block in
// block 1, so a socket with either bad fails. Factory marks sit in spare words 0, 1 and 5: a
// block is bad only when none of them reads erased. The image's spare bytes are written as they
// stand; the class also knows the target's spare check (a 3-byte Hamming code per 512 bytes).
#pragma once
#include "bbm/skip/SkipToolkit.h"

class BBMgr_EMP_SDKR2A : public SkipWithMarkTable<SkipFromBlock0, false> {
 public:
  BB_SCHEME_DECLARE();
  static const ULONG MARK_TABLE_ENTRIES = 7;
  using SkipWithMarkTable::SkipWithMarkTable;
  ~BBMgr_EMP_SDKR2A() override;

  // The base check, then every socket whose list holds block 0 or 1 fails with its line. True
  // when no socket is left.
  bool BadBlocksReadNotify() override;

  // The target's code of 512 data bytes into ecc[0..2]: the inverted EccGen3 layout.
  static void LLCalculateECC512(UCHAR* data, UCHAR* ecc);
  // Whether the codes of the page's four 512-byte sectors (2,048 data bytes) stand in spare
  // bytes 11 to 22 (spare: 64 bytes), three each in sector order. On x16 devices page and spare
  // hold 16-bit words whose bytes are exchanged first.
  bool CompareSpareValue(const UCHAR* page, const UCHAR* spare);
  // Exchanges the bytes of each whole 16-bit word among the first count bytes.
  static void SwapBuff(UCHAR* buffer, ULONG count) { SwapWordBytes(buffer, count); }

 protected:
  bool MarkLayout(BBMarkTable::Layout& layout) override;
};
