// Texts shared by the schemes that replace bad blocks from a reserved block area (RBA) at the
// device end: their area checks and map-table failures read the same in every such scheme. The stored-list look-ups
// they make (IsStoredBad, StoredReplacement, NextGoodBlock) are BadBlockMgr services.
#pragma once

namespace ReservedArea {

inline constexpr const char* kImageExceedsDevice = "Image blks exceed device blks";
inline constexpr const char* kUBAExceedsDevice = "UBA area exceeds device size.";
inline constexpr const char* kRBAExceedsDevice = "RBA area exceeds device size.";
inline constexpr const char* kUBAInRBA = "UBA start block is in RBA area.";
// The failure line of a socket whose bad blocks (first value) overflow the map table; the
// second value is the DUT number.
inline constexpr const char* kMapTooSmall = "Map table is too small for %d blocks on DUT%d \n";

}  // namespace ReservedArea
