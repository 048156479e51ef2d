// The plain skip placement as building blocks for skip-style schemes:
// image block b goes, on each socket, to the b-th good block counted from device block 0, and
// room is kept for the maximum number of bad blocks. A scheme derives from the block it needs
// and states only what differs.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/BBMarkTable.h"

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
