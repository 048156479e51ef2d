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

// Page state machine and controller registers, offsets from the register base (= kFpgaBase, the
// address of register id 4 with its low 16 bits cleared).
const uint32_t kSmCtrl = 0x80, kSmCount = 0x84, kSmStartAddr = 0x88, kSmCompQ = 0x8C;
const uint32_t kSmSwitchMask0 = 0x90, kSmSwitchMask1 = 0x94, kSmSwitchMask2 = 0x98;
const uint32_t kSmPinSel = 0xA0, kSmBitErr = 0xA4, kExtPin = 0xA8, kSmBusyWait = 0xAC, kSmBramAddr = 0xB0;
const uint32_t kMsBramAddr = 0x250;
// Block RAMs: two 8 KiB page RAMs with the address RAM between them; the streaming variant has one
// 18 KiB page RAM of its own.
const uint32_t kBram0 = 0x10000, kBramSize = 0x2000;
const uint32_t kAddrRam = 0x12000, kAddrRamSize = 0x40;
const uint32_t kBram3 = 0x14000;
const uint32_t kRdBram = 0x18000, kRdBramSize = 0x4800;

// The board's free-running 16-bit counter.
const uint32_t kFreeRunCounter = 0xFA20099Cu;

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
const uint32_t kMsCtrl = kBoardRegBase + 0x218, kMsCount0 = kBoardRegBase + 0x228, kMsCount1 = kBoardRegBase + 0x240;
// The processor's read port of the streaming ring (the Nand-RD block RAM).
const uint32_t kRingReadPort = kBoardRegBase + 0x24000;
// Bytes of the ring that the host fills itself at each query and seek of its stream.
const uint32_t kStreamPrefill = 8192;

// Processor internal registers (memory controller).
const uint32_t kImmrBase = 0xFF000000u;
const uint32_t kImmrSize = 0x10000;

}  // namespace sim
