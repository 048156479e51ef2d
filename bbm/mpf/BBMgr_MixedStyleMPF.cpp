// "Mixed style Multiple Partition": up to 16 partitions, each with its own style. Style 0 writes
// every block in place and leaves out the pages of bad ones; style 1 skips bad blocks forward
// from the partition's Start; style 2 packs its blocks backward from its End and holds a bad-block
// map; style 3 holds a map in place. The map pages (page 0 of each map block) carry the socket's
// bad blocks as two-bit fields with the flash table's signatures and a Reed-Solomon code over
// GF(2^10) per 528-byte sector; a re-programming job reads them back as its bad-block table. The
// highest map block is programmed first: it trades places with image block 0 while programming.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"
#include "bbm/bbt/LinBBTPage.h"
#include "bbm/mpf/NumberedParams.h"
#include "bbm/mpf/PartitionMap.h"
#include "ecc/EccRs10.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

// Blocks are numbered twice: by place in the image (m_datafile_start) and by place on the device
// (m_part_start). A request passes through Traded, FindPartition and Nominal, and the partition's
// style then fixes where it lands on each socket. BlockNumTranslate, PageDataGet and
// PlacementOnBadBlockIntended must apply the trade alike, or data and place no longer match.
// Initialize fills the partition arrays they share; the table-reading methods collect their
// findings in m_BadBlockInfo_p.
class BBMgr_MixedStyleMPF final : public BBSchemeTraced<BBMgr_MixedStyleMPF, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();
  static const ULONG kParts = 16;
  static const ULONG kNone = 0xFFFFFFFFu;
  static const ULONG kSector = 528;  // 512 bitmap bytes and 16 more per sector of a map page

  explicit BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_MixedStyleMPF() override;

  using BadBlockMgr::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override { return m_disturb_blank_check; }
  int BB_QueryStyle() override;
  bool BB_InitialHandleBBMark(int arg) override;
  int BB_TableQueryPage(int index, int& blk, int& page) override;
  bool BB_TableAnalyzeResult(int index, USHORT** data) override;
  int BB_TableGetNumPages() override { return int(m_BBTablepages); }
  bool BB_GetBadBlockInfo(UCHAR* table) override;
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) override;
  // The backward skip of style 2, per socket, from bound down.
  virtual void Skip_Rev(ULONG blk, ULONG phys[4], ULONG bound);

  // The first used partition holding image block blk in its image range; kParts when none does.
  ULONG FindPartition(ULONG blk) const;
  bool IsPartitionUsed(ULONG p) const {
    // A Start left out reads as kNone and a Length left out as 0; either one switches the
    // partition off, so loops can run over all 16 entries.
    return m_part_start[p] != kNone && m_part_length[p] != 0 && m_part_length[p] != kNone;
  }

  // Image block where the partition's range begins. It equals m_part_start unless a partition
  // lower on the device leaves out its padding and shifts it down.
  ULONG m_datafile_start[kParts];
  ULONG m_part_start[kParts];
  ULONG m_part_end[kParts];
  ULONG m_part_length[kParts];
  ULONG m_part_style[kParts];
  ULONG m_part_max_bad[kParts];
  bool m_no_padding[kParts];
  // One page per socket, as the map differs from socket to socket; used for building map pages and
  // for checking those read back.
  SocketBuffers<UCHAR> m_bbmap_page_p;
  ULONG m_BBTablepages;
  ULONG m_BBTablepagesPerBlock;
  // Highest page index within a map block that passed the checks on the socket, whichever copy it
  // came from; -1 for none.
  LONG m_table_page_read[MAX_SOCKET_NUM];
  // One byte per device block, with bit s set when socket s reports it bad: 0x05 means sockets 0
  // and 2.
  UCHAR* m_BadBlockInfo_p;
  ULONG m_bb_mark_location;
  USHORT m_bbmarkmask;
  ULONG m_bbmap_block;
  UCHAR* m_swap_page_p;
  bool m_disturb_blank_check;

 private:
  // The first used partition of style 2 or 3; kParts when there is none.
  ULONG MapPartition() const;
  // The block number under the trade of image block 0 with the map block while programming.
  ULONG Traded(ULONG blk) const;
  bool TradeApplies() const;
  // blk must lie in partition p. With image start 140 and device start 150, block 145 gives 155.
  ULONG Nominal(ULONG p, ULONG blk) const { return blk - m_datafile_start[p] + m_part_start[p]; }
  void MapPageBuild(int dut, ULONG nominal, ULONG page, UCHAR* buf);
  // The limit a partition's bad blocks are held to.
  ULONG BadLimit(ULONG p) const;
};

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;
// Must equal the number of names in PartitionParams; Initialize steps through the declarations by
// it and indexes v in the same order.
const ULONG kFieldCount = 6;
const char kMainSig[4] = {'B', 'b', 't', '0'};
const char kMirrorSig[4] = {'1', 't', 'b', 'B'};
const ULONG kSigAt = 514, kParityAt = 518;

// "QMP Partition <n> Start/End/Length/Style/Attribute/maxBB" of partitions 1 to 16, all optional.
const std::vector<BBParamDecl>& PartitionParams() {
  static NumberedParamList list;
  return NumberedParams(list, "QMP Partition ", 1, BBMgr_MixedStyleMPF::kParts,
                        {"Start", "End", "Length", "Style", "Attribute", "maxBB"});
}
}  // namespace

BB_SCHEME_REGISTER(BBMgr_MixedStyleMPF, 0x9c, "Mixed style Multiple Partition", kNames.m_file, 0);

BBParamList BBMgr_MixedStyleMPF::DeclaredParams() {
  return {PartitionParams().data(), PartitionParams().size(), &BadBlockMgr::DeclaredParams};
}

BBMgr_MixedStyleMPF::BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS),
      m_datafile_start{},
      m_part_start{},
      m_part_end{},
      m_part_length{},
      m_part_style{},
      m_part_max_bad{},
      m_no_padding{},
      m_BBTablepages(0),
      m_BBTablepagesPerBlock(0),
      m_table_page_read{-1, -1, -1, -1},
      m_BadBlockInfo_p(nullptr),
      m_bb_mark_location(0),
      m_bbmarkmask(0),
      m_bbmap_block(kNone),
      m_swap_page_p(nullptr),
      m_disturb_blank_check(false) {
  EccRs10::Instance();
  dbgprintf("BBMgr_MixedStyleMPF: construct\n");
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() {
  m_bbmap_page_p.Free();
  if (m_BadBlockInfo_p) m_flashapi_p->MemFree(m_BadBlockInfo_p);
  if (m_swap_page_p) m_flashapi_p->MemFree(m_swap_page_p);
  m_BadBlockInfo_p = m_swap_page_p = nullptr;
}

void BBMgr_MixedStyleMPF::Initialize() {
  dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
  BadBlockMgr::Initialize();
  FlashProgAPI* api = m_flashapi_p;
  m_bbmap_block = kNone;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_bbmap_page_p.Take(api, s, m_page_sz_bytes, -1))
      return ReportError(ERR_ALLOC, __LINE__, kSrc, "assert failed: m_bbmap_page_p");
  if (!m_swap_page_p) m_swap_page_p = static_cast<UCHAR*>(api->MemAlloc(m_page_sz_bytes));
  if (!m_swap_page_p) return ReportError(ERR_ALLOC, __LINE__, kSrc, "assert failed: m_swap_page_p");

  const std::vector<BBParamDecl>& decls = PartitionParams();
  for (ULONG i = 0; i < kParts; ++i) {
    ULONG v[kFieldCount] = {kNone, kNone, 0, 0, 0, 0};
    bool found[kFieldCount] = {};
    if (!ReadParams(&decls[i * kFieldCount], kFieldCount, kSrc, v, found)) return;
    m_part_start[i] = m_datafile_start[i] = v[0];
    m_part_end[i] = v[1];
    m_part_length[i] = v[2];
    const ULONG attr = v[4];
    // The two halves of Attribute are judged apart: a low byte of 0xFF carries no style, an upper
    // half of 0xFFFF no limit.
    const bool attr_given = found[4] && (attr & 0xFF) != 0xFF;
    m_no_padding[i] = false;
    if (found[3] && v[3] == kNone) {
      m_part_style[i] = kNone;
    } else if (attr_given) {
      // Bits 0-6 are the style and bit 7 drops the padding: 0x82 is style 2 without its spare
      // blocks in the image. Without an Attribute the style is 1.
      m_part_style[i] = attr & 0x7F;
      m_no_padding[i] = (attr & 0x80) != 0;
    } else {
      m_part_style[i] = 1;
    }
    const ULONG span = m_part_end[i] - m_part_start[i];
    if (found[5] && v[5] == kNone) {
      m_part_max_bad[i] = kNone;
    } else if (found[4] && (attr >> 16) != 0xFFFF) {
      // An upper half of 0 is a limit of zero, not a missing one: 0x00140002 allows 20 bad blocks,
      // 0x00000002 none.
      m_part_max_bad[i] = attr >> 16;
    } else if (m_part_style[i] == 0) {
      m_part_max_bad[i] = span;
    } else if (m_part_style[i] == 3) {
      m_part_max_bad[i] = span != 0 ? span - 1 : 0;
    } else {
      // The spare count: Start 100, End 149 and Length 40 give 49 - 40 + 1 = 10. A Length above
      // the range wraps here, and for styles 1 and 2 BadLimit brings it back to 0.
      m_part_max_bad[i] = span - m_part_length[i] + 1;
    }
  }
  // A partition that leaves its spare blocks out of the image moves the data of every later one.
  for (ULONG i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i) || !m_no_padding[i]) continue;
    // The spare blocks missing from the image: with Start 100, End 149 and Length 40, d is 10, and
    // a partition at device block 150 has its data from image block 140. The loop compares
    // m_part_start because m_datafile_start is being changed; shifts from several partitions add
    // up.
    const ULONG d = m_part_end[i] - m_part_start[i] - m_part_length[i] + 1;
    for (ULONG k = 0; k < kParts; ++k)
      if (IsPartitionUsed(k) && m_part_start[k] > m_part_start[i]) m_datafile_start[k] -= d;
  }
  for (ULONG i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i)) continue;
    if (m_part_end[i] != kNone && m_part_end[i] >= m_dev_blocks)
      return ReportError(ERR_PARAM, __LINE__, kSrc, "Partition End Address exceeds device size.");
    PostF("Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) %sstyle = 0x%X, maxBB = #%d "
          "[IN BLOCK]\n",
          int(i), unsigned(m_part_start[i]), unsigned(m_part_end[i]), unsigned(m_part_length[i]),
          int(m_datafile_start[i]), m_no_padding[i] ? "NO PADDING " : "", unsigned(m_part_style[i]),
          int(m_part_max_bad[i]));
  }
  PostF("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");

  // The trade puts image block 0's data where the map block goes: block 0 must be in a partition.
  if (MapPartition() != kParts && FindPartition(0) == kParts)
    return ReportError(ERR_PARAM, __LINE__, kSrc,
                       "A partition with a bad-block map needs image block 0 inside a partition.");
  for (ULONG b = 0; b < NumBlocksProgGet(); ++b) {
    const ULONG p = FindPartition(b);
    if (p == kParts) {
      api->ImageBlockUsedSet(1, b, false);
      api->ImageBlockMapUpdate();
    } else if (m_part_style[p] == 2 || m_part_style[p] == 3) {
      m_bbmap_block = b;
      dbgprintf("Found BBMAP block, setting program flag for block #%d\n", int(b));
      // The block has to be programmed even where the image left it unused, as its map pages are
      // built while programming.
      api->ImageBlockUsedSet(1, b, true);
      api->ImageBlockMapUpdate();
    }
  }
  if (!m_BadBlockInfo_p) m_BadBlockInfo_p = static_cast<UCHAR*>(api->MemAlloc(m_dev_blocks));
  if (!m_BadBlockInfo_p) return ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: m_BadBlockInfo_p");

  // Whole sectors less 15: a 2112-byte page has 4, giving 2097, which is byte 513 of the last
  // sector, just ahead of the signature's offset.
  m_bb_mark_location = m_page_sz_bytes / kSector * kSector - 15;
  m_bbmarkmask = 0xFF00;
  if (m_dev_word_size == 2)
    PostF("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
          "16bit mode.\n");
  // Two bits a block make four blocks a byte: 2048 main bytes cover 8192 blocks, so 10000 blocks
  // need 2 pages.
  const ULONG per_page = m_mainarea_sz_bytes * 4;
  m_BBTablepagesPerBlock = per_page ? (m_dev_blocks + per_page - 1) / per_page : 0;
  const ULONG map = MapPartition();
  // Each data block of the map partition counts as a full copy: 2 pages in 4 blocks make 8 pages
  // to try.
  m_BBTablepages = map == kParts ? 0 : m_BBTablepagesPerBlock * m_part_length[map];
  m_disturb_blank_check = false;
  for (ULONG i = 0; i < kParts; ++i)
    if (IsPartitionUsed(i) && (m_part_style[i] == 0 || m_part_style[i] == 3)) m_disturb_blank_check = true;
  dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", int(m_BBTablepagesPerBlock), int(m_BBTablepages));
  PostF("BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
        int((m_bb_mark_location - m_mainarea_sz) / (m_dev_word_size ? m_dev_word_size : 1)), unsigned(m_bbmarkmask));
}

ULONG BBMgr_MixedStyleMPF::FindPartition(ULONG blk) const {
  for (ULONG p = 0; p < kParts; ++p) {
    if (!IsPartitionUsed(p)) continue;
    // By image range: a partition after a no-padding one keeps all its blocks.
    const ULONG first = m_datafile_start[p];
    if (m_part_style[p] == 2) {
      // Style 2 keeps its data at the top of the range: 50 blocks with Length 40 from image block
      // 100 match 110 to 149, not 100 to 109.
      const ULONG size = m_part_end[p] - m_part_start[p] + 1;
      if (blk >= first && blk - first < size && blk - first >= size - m_part_length[p]) return p;
    } else if (blk >= first && blk - first < m_part_length[p]) {
      return p;
    }
  }
  return kParts;
}

ULONG BBMgr_MixedStyleMPF::MapPartition() const {
  for (ULONG p = 0; p < kParts; ++p)
    if (IsPartitionUsed(p) && (m_part_style[p] == 2 || m_part_style[p] == 3)) return p;
  return kParts;
}

bool BBMgr_MixedStyleMPF::TradeApplies() const {
  if (m_bbmap_block == kNone) return false;
  const int* op = m_flashapi_p->CurrentOpGet();
  return op && (*op == AlgorithmTypes::DEV_OP_PROGRAM || *op == 10);
}

// The trade undoes itself: applied twice it gives blk back. Outside programming, or with the map
// block at 0, numbers stay as they are.
ULONG BBMgr_MixedStyleMPF::Traded(ULONG blk) const {
  if (!TradeApplies()) return blk;
  return blk == 0 ? m_bbmap_block : blk == m_bbmap_block ? 0 : blk;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  // The trade comes first, so the partition, its style and its start are those of the block whose
  // place is taken.
  blk = Traded(blk);
  const ULONG p = FindPartition(blk);
  if (p == kParts) return ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
  const ULONG nominal = Nominal(p, blk);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = nominal;
  switch (m_part_style[p]) {
    case 0:
    case 3:
      return;
    case 1:
      return BlockNumTranslate_Skip(nominal, phys, m_part_start[p]);
    case 2:
      return Skip_Rev(nominal, phys, m_part_end[p]);
    default:
      return ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
  }
}

// Moves down one block for each bad one passed. From 148 with bound 149 and bad blocks 147 and
// 149: one bad block in 148-149 moves it to 147, that one being bad moves it to 146, and a good
// 146 ends the search.
void BBMgr_MixedStyleMPF::Skip_Rev(ULONG blk, ULONG phys[4], ULONG bound) {
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::vector<ULONG> bad = SortedBadBlocks(*this, s);
    // Each round moves the candidate down past the bad blocks between it and the last bound.
    int64_t upper = bound, cand = blk, j;
    do {
      j = 0;
      if (cand <= upper && upper >= 0)
        j = std::upper_bound(bad.begin(), bad.end(), ULONG(upper)) -
            std::lower_bound(bad.begin(), bad.end(), ULONG(cand < 0 ? 0 : cand));
      // The next round starts just below the old candidate, so no bad block is counted twice;
      // upper must be set before cand changes.
      upper = cand - 1;
      cand -= j;
    } while (j != 0);
    phys[s] = ULONG(cand);
    if ((cand < 0 || cand >= int64_t(m_dev_blocks)) && (active & (1u << s)))
      return ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
  }
}

// Styles 0 and 3 place blocks without looking at the bad lists, so landing on a bad block at the
// nominal place is expected; PageDataGet withholds those pages.
bool BBMgr_MixedStyleMPF::PlacementOnBadBlockIntended(ULONG blk, ULONG, ULONG phys) {
  blk = Traded(blk);
  const ULONG p = FindPartition(blk);
  return p != kParts && (m_part_style[p] == 0 || m_part_style[p] == 3) && phys == Nominal(p, blk);
}

void BBMgr_MixedStyleMPF::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                      ImagePageInfo& info) {
  if (TradeApplies() && (blk == 0 || blk == m_bbmap_block) && m_bbmap_block != 0) {
    const ULONG other = blk == 0 ? m_bbmap_block : 0;
    mode = DATA_MODE_COMMON;
    UCHAR* buf = m_swap_page_p;
    // Byte offset of the other block's page, in 64 bits: with 64 pages of 2112 bytes, page 2 of
    // block 100 is at 6402 * 2112 = 13521024. ImageBufGet is given a ULONG, hence the refusal
    // above 0xFFFFFFFF.
    const uint64_t offset = (uint64_t(other) * m_pages_per_blk + page) * m_page_sz_bytes;
    if (page >= m_pages_per_blk || offset > 0xFFFFFFFFull ||
        m_flashapi_p->ImageBufGet(ULONG(offset), &buf, m_page_sz_bytes) < m_page_sz_bytes)
      return ReportError(ERR_CANNOT_RUN, __LINE__, kSrc, "ImageBufGet Failed");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_swap_page_p;
    // From here on blk is the block whose data and place are in use, so the bad-block and map
    // steps agree with BlockNumTranslate.
    blk = other;
  } else {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  }
  const ULONG p = FindPartition(blk);
  if (p == kParts) return;
  const ULONG nominal = Nominal(p, blk);
  const ULONG style = m_part_style[p];
  if (style == 0 || style == 3)
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      if (IsStoredBad(s, nominal)) {
        mode = DATA_MODE_PER_DUT;
        data[s] = nullptr;  // the page is not written there
      }
  // Pages beyond the map keep their image data: with 2048 main bytes, page 1 starts at block 8192,
  // past a device of 4096.
  if ((style == 2 || style == 3) && m_dev_blocks >= uint64_t(page) * m_mainarea_sz_bytes * 4) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (!data[s]) continue;
      UCHAR* buf = m_bbmap_page_p[s];
      // Copied because the sockets may share one source page while their maps differ. A socket
      // left null above stays null.
      std::memcpy(buf, data[s], m_page_sz_bytes);
      MapPageBuild(s, nominal, page, buf);
      data[s] = buf;
    }
  }
}

void BBMgr_MixedStyleMPF::MapPageBuild(int dut, ULONG nominal, ULONG page, UCHAR* buf) {
  // The matching call at the end undoes this one, so the fixed offsets used in between hold in
  // plain byte order.
  BBMgr_SwapEndian(buf, 0, nullptr, 0);
  // The device's last block gets the main signature and other map blocks the mirror one, judged by
  // nominal place and not by where skipping lands the block.
  std::memcpy(buf + kSigAt, nominal == m_dev_blocks - 1 ? kMainSig : kMirrorSig, 4);
  const BadBlkTable* table = m_bad_blk_table[dut];
  const ULONG n = table ? m_bad_blk_cnt[dut] : 0;
  for (ULONG i = 0; i < m_page_sz_bytes / kSector; ++i) {
    UCHAR* sector = buf + i * kSector;
    std::memset(sector, 0xFF, 512);
    if (i == 1) sector[512] = 0x01;
    // A sector's 512 bytes cover 2048 blocks: sector 1 of page 0 starts at block 2048, and block
    // 2053 falls in its byte 1, (2053 - 2048) / 4.
    const uint64_t g = uint64_t(page) * m_mainarea_sz_bytes * 4 + uint64_t(i) * 2048;
    if (m_dev_blocks >= g)
      for (ULONG k = 0; k < n; ++k) {
        const ULONG h = table[k].BlkNum;
        if (h >= g && h < g + 2048) LinBBTField::MarkBad(sector[(h - g) / 4], h);
      }
    EccRs10::Instance().Encode(sector, sector + kParityAt);
  }
  BBMgr_SwapEndian(buf, 0, nullptr, 0);
}

void BBMgr_MixedStyleMPF::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
  DATA_MODE_E mode;
  UCHAR* pages[4];
  BadBlockMgr::PageDataGet(blk, page, mode, pages, info);
  data = pages[0];
}

ULONG BBMgr_MixedStyleMPF::BadLimit(ULONG p) const {
  ULONG limit = m_part_max_bad[p];
  // Skipping needs a spare block for every bad one, whatever a larger maxBB allows.
  if (m_part_style[p] == 1 || m_part_style[p] == 2) {
    // Start 100, End 149 and Length 40 leave 10, so a limit of 20 becomes 10; a Length beyond the
    // range gives a negative count and a limit of 0.
    const int64_t spare = int64_t(m_part_end[p]) - m_part_start[p] + 1 - m_part_length[p];
    if (spare < int64_t(limit)) limit = spare < 0 ? 0 : ULONG(spare);
  }
  return limit;
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
    ULONG count[kParts] = {};
    const BadBlkTable* table = m_bad_blk_table[s];
    const ULONG n = table ? m_bad_blk_cnt[s] : 0;
    for (ULONG i = 0; i < n; ++i)
      for (ULONG p = 0; p < kParts; ++p)
        if (IsPartitionUsed(p) && table[i].BlkNum >= m_part_start[p] && table[i].BlkNum <= m_part_end[p]) {
          ++count[p];
          break;
        }
    for (ULONG p = 0; p < kParts; ++p) {
      if (!IsPartitionUsed(p) || count[p] <= BadLimit(p)) continue;
      // The line names the DUT index, 0 to 3.
      if (FailSocketF({.dut = s, .op = AlgorithmTypes::DEV_OP_BBSCAN_INCOMPLETE},
                      "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                      int(count[p]), int(p), int(s), int(BadLimit(p))))
        return true;
    }
  }
  return false;
}

int BBMgr_MixedStyleMPF::BB_QueryStyle() { return MapPartition() == kParts ? BBMARK_DEFAULT : BBMARK_TABLE; }

bool BBMgr_MixedStyleMPF::BB_InitialHandleBBMark(int) {
  // Results of an earlier table read must go first: BB_TableAnalyzeResult only adds bad bits and
  // raises page numbers.
  for (LONG& r : m_table_page_read) r = -1;
  if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return true;
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& blk, int& page) {
  if (index < 0 || ULONG(index) >= m_BBTablepages || m_BBTablepagesPerBlock == 0) return 0;
  const ULONG p = MapPartition();
  if (p == kParts) return 0;
  page = int(ULONG(index) % m_BBTablepagesPerBlock);
  // index runs through the pages of one copy before the next. With two pages a block and four
  // style 2 map blocks ending at 1023, index 5 is page 1 of copy 2, in block 1023 - 4 + 2 + 1 =
  // 1022.
  const ULONG copy = ULONG(index) / m_BBTablepagesPerBlock;
  blk = m_part_style[p] == 3 ? int(m_part_start[p] + copy)
                             : int(m_part_end[p] - m_BBTablepages / m_BBTablepagesPerBlock + copy + 1);
  dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", blk, page);
  return 1;
}

bool BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, USHORT** data) {
  if (index < 0 || ULONG(index) >= m_BBTablepages || !m_BadBlockInfo_p) return false;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  const ULONG r = ULONG(index) % m_BBTablepagesPerBlock;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!(active & (1u << s)) || !data[s]) continue;
    UCHAR* buf = m_bbmap_page_p[s];
    std::memset(buf, 0xFF, m_page_sz_bytes);
    BBTable_Flexmemcpy(buf, reinterpret_cast<UCHAR*>(data[s]), m_page_sz, UCHAR(m_data_width));
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    for (ULONG i = 0; i < m_page_sz_bytes / kSector; ++i) {
      const uint64_t g = uint64_t(r) * m_mainarea_sz_bytes * 4 + uint64_t(i) * 2048;
      if (m_dev_blocks < g) break;
      const UCHAR* sector = buf + i * kSector;
      if (std::memcmp(sector + kSigAt, kMainSig, 4) != 0 && std::memcmp(sector + kSigAt, kMirrorSig, 4) != 0) {
        dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
        break;
      }
      // The code is used to detect errors, not to correct them: a mismatch ends this page for this
      // socket, and the other sockets go on.
      UCHAR parity[EccRs10::kParityBytes];
      EccRs10::Instance().Encode(sector, parity);
      if (std::memcmp(parity, sector + kParityAt, sizeof parity) != 0) {
        dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
        break;
      }
      for (ULONG t = 0; t < 512; ++t)
        for (ULONG j = 0; j < 4; ++j) {
          // The bound keeps the last sector's surplus fields from writing past m_BadBlockInfo_p.
          // Bits are only set here, so a bad mark from one copy stays whatever another copy says.
          const uint64_t b = g + 4 * t + j;
          if (b < m_dev_blocks && LinBBTField::Get(sector[t], j) != LinBBTField::kGood)
            m_BadBlockInfo_p[b] |= UCHAR(1u << s);
        }
      if (LONG(r) > m_table_page_read[s]) m_table_page_read[s] = LONG(r);
    }
  }
  // True even when a check failed; BB_GetBadBlockInfo decides by the page numbers reached.
  return true;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(UCHAR* table) {
  if (!table || !m_BadBlockInfo_p) return false;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  // Each active socket must have reached the last page of a map block, in whichever copy; with 2
  // pages that is index 1. Otherwise the caller's table is left untouched.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if ((active & (1u << s)) && m_table_page_read[s] < LONG(m_BBTablepagesPerBlock) - 1) return false;
  std::memcpy(table, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}
