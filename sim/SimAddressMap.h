// Addresses of the simulated controller board. The FPGA sits on chip select 3 at 0xFA400000
// (board type 1); its register table, windows and block RAMs lie at fixed offsets from there.
#pragma once
#include <cstdint>

namespace sim {

const uint32_t kFpgaBase = 0xFA400000u;
// Register id n of the host's register table: kFpgaBase + kRegTableOffset + 4 n (ids 0-31).
const uint32_t kRegTableOffset = 0x0100;
const int kRegIdCount = 32;
inline uint32_t RegisterAddr(int id) { return kFpgaBase + kRegTableOffset + 4u * uint32_t(id); }
// Scope register: the DUT mode register's 64 KiB page at offset 0x000C.
const uint32_t kScopeReg = kFpgaBase + 0x000C;

// Socket windows and compare registers.
const uint32_t kGangWindow = kFpgaBase + 0x20000;
const uint32_t kSingleWindow = kFpgaBase + 0x30000;
const uint32_t kCompareData = kFpgaBase + 0x40000;
const uint32_t kCompareMask = kFpgaBase + 0x40004;
const uint32_t kDUTBase = kFpgaBase + 0x50000;
const uint32_t kFpgaRegionSize = 0x60000;

// Board registers of the streaming interface.
const uint32_t kBoardRegBase = 0xFA800000u;
const uint32_t kBoardRegSize = 0x1000;

// Processor internal registers (memory controller).
const uint32_t kImmrBase = 0xFF000000u;
const uint32_t kImmrSize = 0x10000;

}  // namespace sim
