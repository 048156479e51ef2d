// Texts shared by the schemes that replace bad blocks from a reserved block area (RBA) at the
// device end: their area checks read the same in every such scheme. The stored-list look-ups
// they make (IsStoredBad, StoredReplacement, NextGoodBlock) are BadBlockMgr services.
#pragma once

namespace ReservedArea {

inline constexpr const char* kImageExceedsDevice = "Image blks exceed device blks";
inline constexpr const char* kUBAExceedsDevice = "UBA area exceeds device size.";
inline constexpr const char* kRBAExceedsDevice = "RBA area exceeds device size.";
inline constexpr const char* kUBAInRBA = "UBA start block is in RBA area.";

}  // namespace ReservedArea
