// The plain skip placement as building blocks for skip-style schemes:
// image block b goes, on each socket, to the b-th good block counted from device block 0, and
// room is kept for the maximum number of bad blocks. A scheme derives from the block it needs
// and states only what differs.
#pragma once
#include <algorithm>
#include <cstdint>

#include "bbm/BBBytes.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/BBMarkTable.h"
#include "bbm/SocketBuffers.h"

// Image blocks that fit in front of a reserve of blocks: min(img, dev - reserve), unsigned as
// the block counts of the skip family have always been.
inline ULONG SkipBlockCount(ULONG img_blocks, ULONG dev_blocks, ULONG reserve) {
  const ULONG room = dev_blocks - reserve;
  return img_blocks < room ? img_blocks : room;
}

// The k-th good block (k from 1) of a socket's stored list counting down from block top - 1:
// k = 1 is the highest good block below top. The list need not be in order. -1 when fewer than
// k good blocks lie below top. Schemes that put their tables or boot blocks on a socket's
// highest good blocks count with this.
inline int64_t KthHighestGoodBlock(const BadBlockMgr::BadBlkTable* list, ULONG count, ULONG top, ULONG k) {
  if (k == 0 || k > top) return -1;
  // The candidate c has k good blocks in [c, top) once c = top - k - (bad blocks in [c, top));
  // starting from top - k it only falls, and stops at the highest such c.
  int64_t c = int64_t(top) - int64_t(k);
  for (;;) {
    int64_t bad = 0;
    for (ULONG i = 0; i < count; ++i)
      if (int64_t(list[i].BlkNum) >= c && list[i].BlkNum < top) ++bad;
    const int64_t next = int64_t(top) - int64_t(k) - bad;
    if (next < 0) return -1;
    if (next == c) return c;
    c = next;
  }
}

// The k-th block at or above from that is not in the socket's list of count bad blocks; k = 1
// is the lowest good block from from on. The list need not be in order; the count has no upper
// bound (the caller judges a result past its area). -1 for k = 0.
inline int64_t KthLowestGoodBlock(const BadBlockMgr::BadBlkTable* list, ULONG count, ULONG from, ULONG k) {
  if (k == 0) return -1;
  // The candidate c has k good blocks in [from, c] once c = from + k - 1 + (bad blocks in
  // [from, c]); starting from from + k - 1 it only rises, and stops at the lowest such c.
  int64_t c = int64_t(from) + int64_t(k) - 1;
  for (;;) {
    int64_t bad = 0;
    for (ULONG i = 0; i < count; ++i)
      if (list[i].BlkNum >= from && int64_t(list[i].BlkNum) <= c) ++bad;
    const int64_t next = int64_t(from) + int64_t(k) - 1 + bad;
    if (next == c) return c;
    c = next;
  }
}

// Skip translation from block 0 (a result past the device is ERR_OUT_OF_RANGE on any socket),
// and the block counts with the bad-block reserve; the read count follows the object's program
// count.
class SkipFromBlock0 : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override { SkipTranslate(blk, phys, 0, false); }
  ULONG NumBlocksProgGet() override { return SkipBlockCount(m_img_blocks, m_dev_blocks, m_blk_bad_max); }
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
};

// As SkipFromBlock0, with the translation from a start block as a virtual operation of its own;
// the two-argument form goes through it. Children that override one form bring the other in
// with a using-declaration.
class SkipFromStartBlock : public SkipFromBlock0 {
 public:
  using SkipFromBlock0::SkipFromBlock0;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override { BlockNumTranslate(blk, phys, 0); }
  virtual void BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) { SkipTranslate(blk, phys, start, false); }
};

// A skip scheme whose scan reads a mark table of its own: the scheme gives the table's layout
// (MarkLayout) and this base builds it, once for the object or, with kEachJob, anew for every
// job from the job's parameters, and answers the scan from it.
template <class Base, bool kEachJob>
class SkipWithMarkTable : public Base {
 public:
  using Base::Base;
  void Initialize() override {
    if (kEachJob) {
      BadBlockMgr::Initialize();
      // Until the new table stands there is none, so a job whose parameters fail never scans
      // by the previous job's table or an empty one.
      m_special_bb_mark.Free();
      BBMarkTable::Layout layout{};
      if (MarkLayout(layout)) m_special_bb_mark.Build(this->m_flashapi_p, layout);
      return;
    }
    if (!m_special_bb_mark.Table()) {
      BBMarkTable::Layout layout{};
      if (!MarkLayout(layout)) return;
      m_special_bb_mark.Build(this->m_flashapi_p, layout);
    }
    BadBlockMgr::Initialize();
  }
  // False while the table marks nothing, so the scan keeps its default mark rule.
  bool HasSpecialBBmark() override { return m_special_bb_mark.HasMark(); }
  SpecialBBMarkTable* GetSpecialBBmark() override { return m_special_bb_mark.Table(); }

  BBMarkTable m_special_bb_mark;

 protected:
  // The table for this job; false when an error was reported (no table is built).
  virtual bool MarkLayout(BBMarkTable::Layout& layout) = 0;
};

// ---------------------------------------------------------------- zones
//
// Zones of 1,024 device blocks that hold 1,000 image blocks each: the image blocks of a zone
// start at the zone's first device block and skip the bad blocks from there on, so a bad block
// moves only the blocks of its own zone, and the 24 spare blocks of each zone take the place of
// the bad-block reserve. Zone 0 may hold a few image blocks more (m_zone0_extra); the zones
// after it follow on. A socket with a zone whose image blocks would run past the zone's last
// block, or with more bad blocks in one zone than the style allows, fails after the scan.
class SkipInZones : public SkipFromBlock0 {
 public:
  struct ZoneStyle {
    ULONG m_zone0_extra = 0;      // image blocks of zone 0 beyond the 1,000 of a zone
    ULONG m_bad_per_zone = 0;     // more stored bad blocks in one zone fail the socket; 0: no limit
    bool m_marker_offset = false; // "Bad Block Marker Offset" 1 moves the mark to spare offset 53
    const char* m_source = nullptr;
  };
  static const ULONG kZoneBlocks = 1024;
  static const ULONG kZoneImageBlocks = 1000;
  static const ULONG kMarkerOffset53 = 53;

  SkipInZones(const ZoneStyle& style, BB_SCHEME_CTOR_PARAMS)
      : SkipFromBlock0(BB_SCHEME_CTOR_ARGS), m_zone_cnt(USHORT(dev_blocks / kZoneBlocks)), m_style(style) {
    if (!m_style.m_marker_offset) return;
    ULONG value = 0;
    bool found = false;
    ReadParams(kMarkerOffsetParam, m_style.m_source, &value, &found);
    if (!found || value != 1) return;
    // Offset 53 lies in the spare area of 2,048-word pages only.
    if (m_page_size == 2048)
      m_bad_blk_mark_offset = kMarkerOffset53;
    else
      ReportError(ERR_PARAM, __LINE__, m_style.m_source, "Invalid setting for \"BB Marker Offset\"");
  }
  static BBParamList StyleParams(const ZoneStyle& style) {
    return style.m_marker_offset ? BBParamList{kMarkerOffsetParam, 1, &BadBlockMgr::DeclaredParams}
                                 : BadBlockMgr::DeclaredParams();
  }

  void Initialize() override {
    if (m_zone_cnt == 0) {
      ReportError(ERR_PARAM, __LINE__, m_style.m_source,
                  "Device does not contain the correct number of blocks for this method");
      return;
    }
    BadBlockMgr::Initialize();
  }
  // Error 40 (no message) for a block past the device on a socket still in the job; a socket that
  // failed for its zone is out of the job and its blocks are never programmed.
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override {
    SkipTranslate(Clamped(ZoneFirstBlock(blk)), phys, Clamped(uint64_t(Zone(blk)) * kZoneBlocks), true);
  }
  ULONG NumBlocksProgGet() override {
    return SkipBlockCount(m_img_blocks, m_dev_blocks,
                          (kZoneBlocks - kZoneImageBlocks) * m_zone_cnt - m_style.m_zone0_extra);
  }
  // The base check first (true: no zone is examined); then per socket its zones in order, up to
  // the first that fails it.
  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool no_socket_left = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      for (ULONG z = 0; z < m_zone_cnt; ++z) {
        const ULONG bad = ZoneBadBlocks(s, z);
        if ((m_style.m_bad_per_zone == 0 || bad <= m_style.m_bad_per_zone) && !ZoneOverflows(s, z)) continue;
        if (FailSocketF(ULONG(s), "Too many bad blocks in DUT%d (Zone %d: %d blks)", s + 1, int(z), int(bad)))
          no_socket_left = true;
        break;
      }
    }
    return no_socket_left;
  }

  // The zone of an image block and the device block it starts from (before any bad block).
  ULONG Zone(ULONG blk) const {
    const ULONG extra = m_style.m_zone0_extra;
    return blk < kZoneImageBlocks + extra ? 0 : (blk - extra) / kZoneImageBlocks;
  }
  uint64_t ZoneFirstBlock(ULONG blk) const {
    const ULONG z = Zone(blk);
    return z == 0 ? blk : uint64_t(blk) + uint64_t(kZoneBlocks - kZoneImageBlocks) * z - m_style.m_zone0_extra;
  }

  USHORT m_zone_cnt;  // whole zones of the device

 protected:
  const ZoneStyle& m_style;

 private:
  static inline const BBParamDecl kMarkerOffsetParam[] = {BB_OPTIONAL("Bad Block Marker Offset")};

  static ULONG Clamped(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : ULONG(v); }
  // Stored bad blocks of socket s within zone z.
  ULONG ZoneBadBlocks(int s, ULONG z) const {
    const uint64_t lo = uint64_t(z) * kZoneBlocks, hi = lo + kZoneBlocks;
    ULONG n = 0;
    for (ULONG i = 0; i < m_bad_blk_cnt[s]; ++i)
      if (m_bad_blk_table[s][i].BlkNum >= lo && m_bad_blk_table[s][i].BlkNum < hi) ++n;
    return n;
  }
  // The last image block of zone z that the walk reaches lands past the zone on socket s.
  bool ZoneOverflows(int s, ULONG z) {
    const uint64_t extra = m_style.m_zone0_extra;
    const uint64_t first = z == 0 ? 0 : uint64_t(z) * kZoneImageBlocks + extra;
    const uint64_t walked = NumBlocksProgGet();
    if (first >= walked) return false;
    const uint64_t last = std::min<uint64_t>(first + kZoneImageBlocks + (z == 0 ? extra : 0) - 1, walked - 1);
    const uint64_t zone_start = uint64_t(z) * kZoneBlocks;
    return SkipPosition(s, ZoneFirstBlock(ULONG(last)), zone_start) >= zone_start + kZoneBlocks;
  }
};

// A zone scheme: the zone rule under a class name, number and display name of its own, in one
// statement in the scheme's source file (whose name is the registered file name):
//     BB_ZONE_VARIANT(BBMgr_Foo, 0x42, "Display name", {.m_zone0_extra = 1, .m_bad_per_zone = 22});
#define BB_ZONE_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, SkipInZones, SkipInZones::ZoneStyle, ID, NAME, "", __VA_ARGS__)

// ---------------------------------------------------------------- table block
//
// An image block after the scheme's data blocks whose pages the scheme builds itself, in buffers
// of its own, one page per socket: the host's image window is never written, and what the image
// file holds there does not count. Flagged used in both host maps, the block is programmed
// whatever the file holds, and the scheme-guided erase erases it before.
class SkipTableBlock {
 public:
  static const ULONG kNone = 0xFFFFFFFFu;

  // The table is image block blk (kNone: there is none).
  void Place(ULONG blk) { m_blk = blk; }
  bool Is(ULONG blk) const { return m_blk != kNone && blk == m_blk; }
  ULONG Block() const { return m_blk; }
  // Flags the table block used in the program (1) and erase (0) maps and publishes them.
  void FlagUsed(FlashProgAPI* api) const {
    if (m_blk == kNone) return;
    api->ImageBlockUsedSet(1, m_blk, true);
    api->ImageBlockUsedSet(0, m_blk, true);
    api->ImageBlockMapUpdate();
  }
  // Each socket's page buffer of bytes bytes, filled with fill when made; false when the host
  // gives no memory for one.
  bool TakePages(FlashProgAPI* api, size_t bytes, int fill) {
    bool taken = true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) taken = m_pages.Take(api, s, bytes, fill) && taken;
    return taken;
  }
  UCHAR* Page(int dut) const { return m_pages[dut]; }

 private:
  SocketBuffers<UCHAR> m_pages;
  ULONG m_blk = kNone;
};

// ---------------------------------------------------------------- word exchange, large pages
// Shared by the skip schemes with a spare check on x16 devices, and by those for large-page
// devices only (the guarded ranges of bbm/skip/SkipGuardedRange.h, the private area).

// Exchanges the two bytes of each whole 16-bit word among the first count bytes; an odd last
// byte stays, and nothing past the count is touched.
inline void SwapWordBytes(UCHAR* buffer, ULONG count) {
  if (!buffer) return;
  for (ULONG i = 0; i + 1 < count; i += 2) {
    const UCHAR b = buffer[i];
    buffer[i] = buffer[i + 1];
    buffer[i + 1] = b;
  }
}

// A skip scheme that runs on large-page devices only (64 spare words per page).
class SkipLargePageOnly : public SkipFromStartBlock {
 public:
  using SkipFromStartBlock::SkipFromStartBlock;

 protected:
  // The set-up every such scheme starts with (bbm/skip/SkipLargePage.cpp): its console line, the
  // base set-up, then any other page refused (ERR_PARAM). False when refused.
  bool InitializeLargePage(const char* console_line, const char* source);
};

// ---------------------------------------------------------------- pages left out
//
// Pages the scheme gives no data (null page pointers): the program and verify walks pass them by,
// so they stay erased on every socket and are not compared. Read jobs take their pages through
// the base's PageDataGetRead and always receive every page.

// The blank-page rule: while the host's operation is a program, a page whose image data equal
// the blank page (all 0xFF over the whole page, main and spare, on either bus width) is left out
// and the console names it; every page is handed out otherwise, and a blank page then compares
// equal to the erased page. True when the page was left out (data all null).
bool OmitBlankPageWhileProgramming(FlashProgAPI* api, ULONG page_bytes, ULONG blk, ULONG page, UCHAR* data[4]);

// The skip placement from block 0 with pages left out: the fixed pages of image block 0 (wherever
// the translation puts that block on each socket), or the blank pages while programming.
class SkipOmittingPages : public SkipFromStartBlock {
 public:
  // A fixed list of page numbers, given as an array.
  struct PageList {
    constexpr PageList() = default;
    template <size_t N>
    constexpr PageList(const ULONG (&pages)[N]) : m_pages_p(pages), m_count(N) {}
    bool Has(ULONG page) const { return std::find(m_pages_p, m_pages_p + m_count, page) != m_pages_p + m_count; }
    const ULONG* m_pages_p = nullptr;
    size_t m_count = 0;
  };
  struct OmitStyle {
    PageList m_block0_pages = {};  // pages of image block 0 given no data
    bool m_blank_pages = false;                 // the blank-page rule
    const char* m_source = nullptr;
  };

  SkipOmittingPages(const OmitStyle& style, BB_SCHEME_CTOR_PARAMS)
      : SkipFromStartBlock(BB_SCHEME_CTOR_ARGS), m_style(style) {}
  static BBParamList StyleParams(const OmitStyle&) { return BadBlockMgr::DeclaredParams(); }

  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;

 protected:
  const OmitStyle& m_style;
};

// The pages of image block 0 that the MLC schemes leave out (126 and 127 arise only on parts
// with at least 128 pages per block).
inline constexpr ULONG kMlcPages[] = {2, 3, 4, 5, 126, 127};
inline constexpr ULONG kMlc2Pages[] = {4, 5, 6, 7, 8, 9, 126, 127};

// A scheme that leaves pages out, in one statement in its source file:
//     BB_OMIT_PAGES_VARIANT(BBMgr_Foo, 0x42, "Display name", {.m_block0_pages = kMlcPages});
#define BB_OMIT_PAGES_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, SkipOmittingPages, SkipOmittingPages::OmitStyle, ID, NAME, "", __VA_ARGS__)

// ---------------------------------------------------------------- table pages, field by field
//
// Pages a scheme builds for its target are written byte by byte in the target's byte order,
// never as copies of this machine's integers (bbm/BBBytes.h).

inline constexpr auto& PutTableLE16 = PutLE16;
inline constexpr auto& PutTableLE32 = PutLE32;
inline constexpr auto& PutTableBE16 = PutBE16;

// Each socket's page buffer of bytes bytes, filled with fill when made; false when the host
// gives no memory for one (the scheme then refuses the job: a page it hands out is always whole).
inline bool TakeSocketPages(SocketBuffers<UCHAR>& pages, FlashProgAPI* api, size_t bytes, int fill) {
  bool taken = true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) taken = pages.Take(api, s, bytes, fill) && taken;
  return taken;
}
