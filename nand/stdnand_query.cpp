// What the engine tells its host side about the current devices.
#include "nand/stdnand.h"

std::vector<ULONG> StdNand::ScannedBadBlocks(int dut) const {
  std::vector<ULONG> bad;
  if (!m_PrimaryBadBlockInfo_p || dut < 1 || dut > 4) return bad;
  // One bit per DUT in each block's entry of the scan's table.
  const UCHAR bit = UCHAR(1u << (dut - 1));
  for (ULONG b = 0; b < m_DevBlocks; ++b)
    if (m_PrimaryBadBlockInfo_p[b] & bit) bad.push_back(b);
  return bad;
}
