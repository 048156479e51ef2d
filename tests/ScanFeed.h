// Feeds a scan's bad blocks to a scheme as the engine does after its power-up scan: the scheme's
// NewDevicesNotify, then the engine's own hand-over (StdNand::HandOverBadBlocks) over the table
// the scan would have filled (per device block, the DUT bits found bad). A block bad on several
// DUTs arrives once, with all their bits, and blocks arrive in ascending order, whatever the
// order of the lists given here.
#pragma once
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "nand/stdnand.h"

namespace scanfeed {

// bad[k]: the device blocks bad on DUT index k (0-3). Call it at the host's operation boundary:
// a scheme may unwind through the host.
inline StdNand::HAND_OVER_E Feed(BadBlockMgr* mgr, const std::vector<ULONG> (&bad)[4]) {
  std::vector<UCHAR> table(mgr->m_dev_blocks, 0);
  for (int k = 0; k < 4; ++k)
    for (ULONG b : bad[k])
      if (b < table.size()) table[b] |= UCHAR(1u << k);
  mgr->NewDevicesNotify();
  return StdNand::HandOverBadBlocks(mgr, table.data(), ULONG(table.size()), true);
}

}  // namespace scanfeed
