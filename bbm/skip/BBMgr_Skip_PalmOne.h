// "Skip PalmOne": the skip placement from block 0, with page 15 of image block 0 replaced on
// each socket by the target's bad-block table page: a head word, the count and the socket's bad
// blocks, a tail word, and a 32-bit checksum of the main area in the spare area. A socket with
// more than two bad blocks among device blocks 0 to 3 fails.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbm/skip/SkipToolkit.h"
#include "ecc/Crc.h"

// The table page's checksum: the register of kCrcPalmOne over all bytes but the last four, those
// four (big-endian) XORed into it, then the final complement; four bytes or fewer give the first
// four as they stand. "123456789" gives 0x74527081.
extern const CrcParams kCrcPalmOne;
uint32_t PalmOneChecksum(const UCHAR* data, size_t len);

class BBMgr_Skip_PalmOne : public BBSchemeTraced<BBMgr_Skip_PalmOne, SkipFromBlock0> {
 public:
  BB_SCHEME_DECLARE();

  static const ULONG kTablePage = 15;       // of image block 0
  static const ULONG kEarlyBlocks = 4;      // device blocks 0 to 3
  static const ULONG kEarlyBadAllowed = 2;
  static const ULONG kHeadMagic = 0xBAADFACE, kTailMagic = 0xCAFEDEAF;  // stored little-endian

  BBMgr_Skip_PalmOne(BB_SCHEME_CTOR_PARAMS);
  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  // The base check, then the early-block check on every socket; true when no socket is left.
  bool BadBlocksReadNotify() override;

  // The mark offset of the page size: 0 on pages of 2,048 main words, else 5.
  ULONG MarkOffset() const { return m_page_size == 2048 ? 0 : 5; }
  // Socket dut's table page built anew in its buffer (null when it has none).
  UCHAR* TablePage(int dut);

  SocketBuffers<ULONG> m_list;  // per socket: its bad blocks at the scan (16-bit values)
  ULONG m_list_cnt[MAX_SOCKET_NUM] = {};
  SocketBuffers<UCHAR> m_table_pages;
};
