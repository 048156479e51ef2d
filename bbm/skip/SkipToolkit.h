// The plain skip placement as building blocks for skip-style schemes:
// image block b goes, on each socket, to the b-th good block counted from device block 0, and
// room is kept for the maximum number of bad blocks. A scheme derives from the block it needs
// and states only what differs.
#pragma once
#include "bbm/BadBlockMgr.h"

// Image blocks that fit in front of a reserve of blocks: min(img, dev - reserve), unsigned as
// the block counts of the skip family have always been.
inline ULONG SkipBlockCount(ULONG img_blocks, ULONG dev_blocks, ULONG reserve) {
  const ULONG room = dev_blocks - reserve;
  return img_blocks < room ? img_blocks : room;
}

// Skip translation from block 0 (a result past the device is error 40 on any socket), and the
// block counts with the bad-block reserve; the read count follows the object's program count.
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
