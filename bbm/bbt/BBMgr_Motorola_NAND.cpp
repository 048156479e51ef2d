/*
 * Replaces bad data blocks from a reserved area and hands out per-socket table pages that record
 * the result. Initialize sizes and takes the buffers; once the bad-block lists are read,
 * BadBlocksReadNotify flags the blocks and has MapTableGenerate write both tables and each data
 * block's ReplBlk. BlockNumTranslate and PageDataGet only read that state, so before the
 * notification the table pages still hold FF. The stored replacement and the map entry come from
 * the same FindReplacement result and therefore agree.
 */
#include "bbm/bbt/BBMgr_Motorola_NAND.h"

#include <cstring>

#include "bbm/EccHamming.h"
#include "bbm/BBBytes.h"
#include "bbm/bbt/LinBBTPage.h"
#include "bbm/mpf/QMPPartitionSet.h"
#include "bbm/skip/SkipToolkit.h"

namespace {
const char kSrc[] = "bbm\\bbt\\BBMgr_Motorola_NAND";
const ULONG kChunk = 512;
const ULONG kCheckFirst = 40;  // spare byte of the first check byte
const ULONG kMarkerBytes = 4;
}  // namespace

const char BBMgr_Motorola_NAND::NFI_MARKER[5] = "fN0i";
const char BBMgr_Motorola_NAND::BBT0_MARKER[5] = "bB0t";
const char BBMgr_Motorola_NAND::BBT1_MARKER[5] = "t1Bb";
const char BBMgr_Motorola_NAND::BBM0_MARKER[5] = "bB0m";
const char BBMgr_Motorola_NAND::BBM1_MARKER[5] = "m1Bb";

BB_SCHEME_REGISTER(BBMgr_Motorola_NAND, 0xae, "Motorola NAND", "BBMgr_Motorola_NAND", 0);

BBParamList BBMgr_Motorola_NAND::DeclaredParams() {
  return {QMPPartitionSet::kSpareMarkParams, 3, &BadBlockMgr::DeclaredParams};
}

BBMgr_Motorola_NAND::BBMgr_Motorola_NAND(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS), m_bbt_pages(0), m_bbm_pages(0) {}

void BBMgr_Motorola_NAND::Initialize() {
  const ULONG D = m_dev_blocks, W = m_mainarea_sz_bytes, P = m_page_sz_bytes;
  BadBlockMgr::Initialize();
  // Four blocks share a table byte, so the main area of one page covers 4 * W blocks and the
  // division rounds up: D = 2048 and W = 2048 give (2048 + 8191) / 8192 = 1 page.
  m_bbt_pages = (D + 4 * W - 1) / (4 * W);
  // Two bytes per block: D = 2048 and W = 2048 give 2 pages, which the next line raises to 3 on
  // such a page size. UPDATE_BBM then reaches pages 0 and 1 only, and page 2 keeps FF in its main
  // area.
  m_bbm_pages = 2 * D / W;
  if (m_bbm_pages < 1024 && m_page_size > 512) ++m_bbm_pages;
  if (!m_blank.Take(m_flashapi_p, 0, P, 0xFF))
    return ReportError(ERR_PARAM, __LINE__, kSrc, "Unable to allocate Blank Page memory");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_bbm.Take(m_flashapi_p, s, m_bbm_pages * P, 0xFF))
      return ReportError(ERR_PARAM, __LINE__, kSrc, "Unable to allocate BBM table memory");
    if (!m_bbt.Take(m_flashapi_p, s, m_bbt_pages * P, 0xFF) || !m_served.Take(m_flashapi_p, s, P, 0xFF))
      return ReportError(ERR_PARAM, __LINE__, kSrc, "Unable to allocate BBT table memory");
  }
  if (m_img_blocks > D) return ReportError(ERR_PARAM, __LINE__, kSrc, "Image blks exceed device blks");
  // TableStart is signed, so an image shorter than M + 5 blocks shows as a negative number here
  // instead of wrapping to a huge block number.
  if (TableStart() < 0)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Image of %u blocks leaves no room for the %u table blocks",
                        unsigned(m_img_blocks), unsigned(kTableBlocks));
  if (!m_mark_table.Table())
    BuildPartitionSpareMarkTable(*this, m_mark_table, kMarkEntries, kSrc, QMPPartitionSet::MARK_RULE_QMP,
                                 "device data width specified niether 16 nor 8!?");
}

bool BBMgr_Motorola_NAND::BadBlocksReadNotify() {
  const bool refused = BadBlockMgr::BadBlocksReadNotify();
  if (!refused) {
    const ULONG D = m_dev_blocks, M = m_blk_bad_max;
    const int64_t first = TableStart();
    if (first >= 0)
      for (ULONG b = ULONG(first); b < ULONG(first) + kTableBlocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, true);
    // An image of at most D blocks keeps the table blocks below D - M, so this loop does not clear
    // the flags just set. With D = 1024, M = 20 and a full image the tables are blocks 999 to
    // 1003, and the loop covers 1004 to 1023.
    for (ULONG b = D - M; b < D; ++b) {
      m_flashapi_p->ImageBlockUsedSet(0, b, true);
      m_flashapi_p->ImageBlockUsedSet(1, b, false);
    }
    MapTableGenerate();
  }
  m_flashapi_p->ImageBlockMapUpdate();
  return refused;
}

void BBMgr_Motorola_NAND::MapTableGenerate() {
  const ULONG D = m_dev_blocks, P = m_page_sz_bytes;
  if (D > kMaxMapBlocks) return ReportError(ERR_PARAM, __LINE__, kSrc, "BBM table is larger than one block");
  if (!m_bbt[0]) return ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
  const ULONG last_data = ReservedStart() - 1;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Both tables restart from FF because UPDATE_BBT only clears bits; without this the bad blocks
    // of the previous devices would stay marked.
    std::memset(m_bbt[s], 0xFF, m_bbt_pages * P);
    std::memset(m_bbm[s], 0xFF, m_bbm_pages * P);
    for (ULONG n = 0; n < m_bad_blk_cnt[s]; ++n) {
      BadBlkTable& e = m_bad_blk_table[s][n];
      if (!UPDATE_BBT(e.BlkNum, m_bbt[s])) return;
      // A bad block of the reserved area keeps its table bits but gets no map entry.
      if (e.BlkNum > last_data) continue;
      // n is the position in the bad-block list, so two entries never get the same replacement.
      // With D = 1024, M = 20 and the list 10, 50, 1000 the area starts at 999: block 10 takes 999
      // (map entry 0), and block 50 passes over bad block 1000 and takes 1001 (map entry 2).
      e.ReplBlk = FindReplacement(e.BlkNum, USHORT(n), s);
      UPDATE_BBM(e.BlkNum, m_bbm[s], e.ReplBlk);
    }
  }
}

ULONG BBMgr_Motorola_NAND::FindReplacement(ULONG, USHORT n, int dut) {
  return ULONG(KthLowestGoodBlock(m_bad_blk_table[dut], m_bad_blk_cnt[dut], ReservedStart(), ULONG(n) + 1));
}

bool BBMgr_Motorola_NAND::UPDATE_BBT(ULONG blk, UCHAR* table) {
  const ULONG W = m_mainarea_sz_bytes;
  // With W = 2048, block 8197 falls in page 8197 / 8192 = 1, main byte 2049 % 2048 = 1, bits 2 and
  // 3.
  const ULONG page = blk / (4 * W);
  if (page >= m_bbt_pages) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Bad BBT table");
    return false;
  }
  // On a 16-bit part block b's bits 2 (b mod 8) of the word of bytes 2k, 2k + 1 are, held low
  // byte first, the same bits of the same byte.
  LinBBTField::MarkBad(table[page * m_page_sz_bytes + (blk / 4) % W], blk);
  return true;
}

USHORT BBMgr_Motorola_NAND::UPDATE_BBM(ULONG blk, UCHAR* map, ULONG replacement) {
  const ULONG W = m_mainarea_sz_bytes;
  const USHORT entry = USHORT(replacement - ReservedStart());
  // A page holds W / 2 entries, and the step from page to page includes the spare bytes. With W =
  // 2048 and pages of 2112 bytes, block 1030 goes to page 1, byte 12, which is offset 2124.
  UCHAR* at = map + (blk / (W / 2)) * m_page_sz_bytes + (2 * blk) % W;
  PutLE16(at, entry);
  return entry;
}

const char* BBMgr_Motorola_NAND::Marker(ULONG blk) const {
  static const char* const kMarkers[kTableBlocks] = {NFI_MARKER, BBT0_MARKER, BBT1_MARKER, BBM0_MARKER, BBM1_MARKER};
  return kMarkers[(blk - ULONG(TableStart())) % kTableBlocks];
}

void BBMgr_Motorola_NAND::InsertTableMarker(ULONG blk, UCHAR* page) {
  page[m_mainarea_sz_bytes + 1] = 0x00;
  // Only the four characters are copied, not the closing zero. On a 2048 + 64 page the check bytes
  // end at spare byte 51 and the marker starts at 60, so they do not collide.
  std::memcpy(page + m_page_sz_bytes - kMarkerBytes, Marker(blk), kMarkerBytes);
}

void BBMgr_Motorola_NAND::PutCheckBytes(UCHAR* page) const {
  UCHAR* spare = page + m_mainarea_sz_bytes + kCheckFirst;
  const ULONG chunks = m_mainarea_sz_bytes / kChunk;
  if (m_dev_word_size == 1) {
    for (ULONG n = 0; n < chunks; ++n) ECC_Hamming_3BYTE(page + kChunk * n, spare + 3 * n, 1);
    return;
  }
  // Chunks in pairs, the two bytes of each 16-bit word of their six bytes exchanged.
  for (ULONG m = 0; 2 * m + 1 < chunks; ++m) {
    UCHAR c0[3], c1[3];
    ECC_Hamming_3BYTE(page + kChunk * 2 * m, c0, 2);
    ECC_Hamming_3BYTE(page + kChunk * (2 * m + 1), c1, 2);
    const UCHAR six[6] = {c0[1], c0[0], c1[0], c0[2], c1[2], c1[1]};
    std::memcpy(spare + 6 * m, six, sizeof six);
  }
}

void BBMgr_Motorola_NAND::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  const int64_t first = TableStart();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (int64_t(blk) < first) {
      phys[s] = StoredReplacement(s, blk);
    } else if (int64_t(blk) < first + int64_t(kTableBlocks)) {
      // The first table block goes to the socket's highest good block and the fifth to its fifth
      // highest; a socket without enough good blocks gets all ones as its block number.
      const int64_t b = KthHighestGoodBlock(m_bad_blk_table[s], m_bad_blk_cnt[s], m_dev_blocks, ULONG(blk - first) + 1);
      phys[s] = b < 0 ? 0xFFFFFFFFu : ULONG(b);
    } else {
      phys[s] = blk;
    }
  }
}

void BBMgr_Motorola_NAND::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  const int64_t first = TableStart();
  if (int64_t(blk) < first || int64_t(blk) >= first + int64_t(kTableBlocks) || !m_bbt[0]) return;
  // Table blocks 0 to 2 serve the bad-block table, 3 and 4 the block map.
  const bool map = int64_t(blk) >= first + 3;
  const ULONG pages = map ? m_bbm_pages : m_bbt_pages;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (page >= pages) {
      data[s] = m_blank[0];
      continue;
    }
    UCHAR* served = m_served[s];
    // Check bytes and marker go on a copy, so the stored table stays as MapTableGenerate left it.
    // The socket's next table page overwrites this copy.
    std::memcpy(served, (map ? m_bbm[s] : m_bbt[s]) + page * m_page_sz_bytes, m_page_sz_bytes);
    PutCheckBytes(served);
    if (page == 0) InsertTableMarker(blk, served);
    data[s] = served;
  }
}
