// Texts shared by the schemes that replace bad blocks from a reserved block area (RBA) at the
// device end: their area checks and map-table failures read the same in every such scheme. The stored-list look-ups
// they make (IsStoredBad, StoredReplacement, NextGoodBlock) are BadBlockMgr services.
#pragma once
#include "bbm/BadBlockMgr.h"

namespace ReservedArea {

inline constexpr const char* kImageExceedsDevice = "Image blks exceed device blks";
inline constexpr const char* kUBAExceedsDevice = "UBA area exceeds device size.";
inline constexpr const char* kRBAExceedsDevice = "RBA area exceeds device size.";
inline constexpr const char* kUBAInRBA = "UBA start block is in RBA area.";
// The failure line of a socket whose bad blocks (first value) overflow the map table; the
// second value is the DUT number.
inline constexpr const char* kMapTooSmall = "Map table is too small for %d blocks on DUT%d \n";

// ---- the downward search of the schemes that take blocks from the top of the reserve down

// Where a downward search stopped, and how many stored bad blocks it passed over.
struct Downward {
  ULONG block;
  ULONG passed;
};

// Steps down from `from` over the socket's stored bad blocks, counting each one it passes, and
// stops at the first good block, at `floor` (taken without a test) or once it has passed `most`
// bad blocks (the block it stops on is then bad).
inline Downward StepDown(const BadBlockMgr& mgr, int dut, ULONG from, ULONG floor, ULONG most) {
  Downward d{from, 0};
  while (d.block > floor && d.passed < most && mgr.IsStoredBad(dut, d.block)) --d.block, ++d.passed;
  return d;
}

}  // namespace ReservedArea
