// Words shared by the schemes that replace bad blocks from a reserved block area (RBA) at the
// device end: the texts of their area checks, which read the same in every such scheme, and
// the look-ups they make in a socket's stored bad-block list.
#pragma once
#include "bbm/BadBlockMgr.h"

namespace ReservedArea {

inline constexpr const char* kImageExceedsDevice = "Image blks exceed device blks";
inline constexpr const char* kUBAExceedsDevice = "UBA area exceeds device size.";
inline constexpr const char* kRBAExceedsDevice = "RBA area exceeds device size.";
inline constexpr const char* kUBAInRBA = "UBA start block is in RBA area.";

// True when blk is among the stored bad blocks of DUT index dut.
bool IsStoredBad(const BadBlockMgr& mgr, int dut, ULONG blk);
// The replacement of the first stored entry for blk on DUT index dut; blk itself when none.
ULONG StoredReplacement(const BadBlockMgr& mgr, int dut, ULONG blk);
// The replacement block from the reserved area: the first block from from up to end (not
// included) that is not among the stored bad blocks of DUT index dut; end when there is none.
ULONG NextGoodBlock(const BadBlockMgr& mgr, int dut, ULONG from, ULONG end);

}  // namespace ReservedArea
