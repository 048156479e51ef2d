#include "device/STM_NAND01GW3B_VFBGA.h"

#include "nand/stdnand.h"

const DEVPARMS _parms = {
    1,           // 0x00
    426,         // 0x04 socket adapter
    0x6400,      // 0x08
    0x0020,      // 0x0A maker ID
    0x00F1,      // 0x0C device ID
    UCHAR(kPartBusWidth),  // 0x0E bus width
    0,           // 0x0F
    kPartBlocks * kPartPagesPerBlock * (kPartMainBytes + kPartSpareBytes),  // 0x10 bytes including spare areas
    kPartBlocks,  // 0x14 sectors
    63,          // 0x18 pin pairs
    330,         // 0x1A supply 1, 10 mV
    800,         // 0x1C supply 2
    300,         // 0x1E supply 3
    0,           // 0x20
    3000,        // 0x24 erase busy limit
    750,         // 0x28 program busy limit
    3,           // 0x2C
    0x8000,      // 0x30 mark word: offset 0 in the spare area
    1,           // 0x34 bus options: two-byte read command
    1,           // 0x38 reset options: reset before each page program
    0,           // 0x3C die, walk and supply options
    {0},         // 0x40
};

namespace {
constexpr DEVPINS MakePins() {
  DEVPINS p{};
  for (auto& pin : p.Pins) pin = {31, 0};
  // Ball number (from 1), pin id, pin kind.
  const ULONG balls[][3] = {{1, 12, 1},  {2, 0xA5, 1}, {4, 0x100A0, 1}, {5, 0xA6, 4}, {6, 15, 1},  {8, 0xA7, 4},
                            {9, 0xA4, 1}, {32, 32, 4}, {36, 1, 10},     {38, 33, 4},  {40, 1, 10}, {41, 37, 4},
                            {42, 39, 4},  {43, 3, 11}, {44, 34, 4},     {45, 35, 4},  {46, 36, 4}, {47, 38, 4},
                            {48, 3, 11}};
  for (const auto& b : balls) p.Pins[b[0] - 1] = {b[1], b[2]};
  return p;
}
}  // namespace

const DEVPINS _pins = MakePins();

namespace {
const ULONG kBlockBytes = kPartPagesPerBlock * (kPartMainBytes + kPartSpareBytes);
struct SectorTable {
  DEVSECTORS s[kNumSectors];
};
constexpr SectorTable MakeSectors() {
  SectorTable t{};
  for (int n = 0; n < kNumSectors; ++n) t.s[n] = {ULONG(n) * kBlockBytes, ULONG(n) * kBlockBytes + kBlockBytes - 1};
  return t;
}
// Constant-initialised: ready before any static initialiser runs.
const SectorTable g_sector_table = MakeSectors();
}  // namespace

const DEVSECTORS* const _sects = g_sector_table.s;

const StdNandParamsPins alg_params = {
    kPartBlocks,         // device blocks
    kPartBlocks,         // image blocks
    kPartPagesPerBlock,  // pages per block
    kPartMaxBadBlocks,   // maximum bad blocks
    kPartMainBytes * 8 / kPartBusWidth,   // main words
    kPartSpareBytes * 8 / kPartBusWidth,  // spare words
    2,        // address-cycle code
    30,       // read busy time-out
    500,      // reset busy time-out
    0xA6,     // WE
    0xA7,     // OE
    0xA5,     // ALE
    0xA4,     // CLE
    8,        // chip enable
    0xA9,     // SE
    nullptr,  // scheme parameter name: "Bad block handling type"
    0,        // image sector offset
    0,        // reserved
    0,        // wait states
};

TWAlgorithm* AlgoCreate() {
  StdNand* alg = StdNand::CreateObj(&_parms, &_pins, _sects, &alg_params, 0, 0, 0, 0, 0, false);
  return alg ? alg->HostView() : nullptr;
}
