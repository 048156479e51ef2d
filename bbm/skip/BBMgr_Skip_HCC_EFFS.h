// "Skip HCC EFFS": the plain skip placement, with the last page of image block 0 replaced on
// each socket by the bad-block table page the HCC EFFS file system reads: a signature, a CRC of
// the list area, the socket's bad blocks, and in the spare area a bit-position code of the main
// area and a second signature. The layout is that of pages of 2,048 + 64 bytes; the scheme
// refuses any other page.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "ecc/Crc.h"

// The table page's CRC: reflected generator 0x84088000 (0x00011021 most significant bit first),
// register starting at 1, no final XOR. "123456789" gives 0x04FC6C0A.
extern const CrcParams kCrcEffs;
uint32_t EffsCrc(const UCHAR* data, size_t len);
// The spare-area code: over the data as little-endian 32-bit words, the XOR of (n + 1) x 0xFFFF
// for every set bit n (bit i of word w is n = 32w + i).
uint32_t EffsSpareCode(const UCHAR* data, size_t len);

class BBMgr_Skip_HCC_EFFS : public BBSchemeTraced<BBMgr_Skip_HCC_EFFS, BBMgr_Skip> {
 public:
  BB_SCHEME_DECLARE();

  static const ULONG kMainBytes = 2048, kSpareBytes = 64;
  static const ULONG kCrcAt = 4, kCountAt = 8, kListAt = 10, kCodeAt = 2052, kSignature2At = 2056;

  using BBSchemeTraced::BBSchemeTraced;
  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  // The base check's answer; the table pages are built for every socket whatever it was.
  bool BadBlocksReadNotify() override;

  SocketBuffers<UCHAR> m_table_pages;

 private:
  void BuildTablePage(int dut);
};
