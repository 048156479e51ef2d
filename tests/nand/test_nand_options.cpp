// The option bits of the part record, each checked against the record's own layout: bus options
// at 0x34, reset options at 0x38, die, walk and supply options at 0x3C.
#include <gtest/gtest.h>

#include <cstddef>

#include "nand/NandOptions.h"

namespace {
struct OptionBit {
  const char* rule;
  ULONG named;
  ULONG record;
};

const OptionBit kBits[] = {
    {"bus: second read command 0x30", NandOpt::kBusReadConfirm, 0x01},
    {"bus: 0x30 again, interrupts masked on an 8-bit gang write", NandOpt::kBusReadConfirmAgain, 0x10},
    {"bus: either bit needs the second read command", NandOpt::kBusTwoByteRead, 0x11},
    {"bus: per-socket address cycles in place", NandOpt::kBusPerSocketAddress, 0x100},
    {"bus: program status right after the confirm", NandOpt::kBusStatusAfterConfirm, 0x1000},
    {"bus: chip-enable pulse after each command", NandOpt::kBusCePulseAfterCmd, 0x10000},
    {"bus: chip-enable pulse before the page-check ID read", NandOpt::kBusCePulseBeforeId, 0x20000},
    {"bus: ready bit given by bits 20-22", NandOpt::kBusReadyBitGiven, 0x800000},
    {"bus: ready bit field", NandOpt::kBusReadyBitMask << NandOpt::kBusReadyBitShift, 0x700000},
    {"reset: before each page program", NandOpt::kResetBeforeProgram, 0x01},
    {"reset: die reset in the safety ID loop", NandOpt::kResetDieInIdLoop, 0x02},
    {"reset: before each read", NandOpt::kResetBeforeRead, 0x04},
    {"reset: one device reset at the end of an erase", NandOpt::kResetOnceAfterErase, 0x08},
    {"reset: die reset after each standard verify block", NandOpt::kResetDieAfterVerifyBlock, 0x10},
    {"reset: 0x00FF before a socket selection change", NandOpt::kResetGangFFBeforeSelect, 0x20},
    {"reset: before each mark-page read of the scan", NandOpt::kResetBeforeMarkRead, 0x40},
    {"reset: busy-poll delay code, bits 8-11", NandOpt::kResetPollDelayMask << NandOpt::kResetPollDelayShift, 0xF00},
    {"die: erase guided by the scheme", NandOpt::kDieSchemeErase, 0x01},
    {"die: ID twice, status before every poll", NandOpt::kDieRepeatCommands, 0x02},
    {"die: force the standard walks", NandOpt::kDieForceStandardWalk, 0x04},
    {"die: mark page first", NandOpt::kDieMarkFirstPage, 0x40},
    {"die: mark page second-to-last", NandOpt::kDieMarkSecondLast, 0x20},
    {"die: mark page last", NandOpt::kDieMarkLastPage, 0x10},
    {"die: mark page bits 4-6", NandOpt::kDieMarkPageBits, 0x70},
    {"die: dies less one, bits 8-11", NandOpt::kDieCountMask << NandOpt::kDieCountShift, 0xF00},
    {"die: blocks relative to the die's first block", NandOpt::kDieSubtractStartBlk, 0x1000},
    {"die: interrupts masked from a read's address cycles to its confirm", NandOpt::kDieMaskIrqOnRead, 0x40000000},
    {"die: supply 3 before supply 1", NandOpt::kDieSupply3First, 0x80000000},
};
}  // namespace

TEST(NandOptions, EveryNamedBitIsTheRecordsBit) {
  for (const OptionBit& b : kBits) EXPECT_EQ(b.named, b.record) << b.rule;
}

TEST(NandOptions, NoPartRecordReadsAsNoOptions) {
  EXPECT_EQ(NandOpt::Bus(nullptr), 0u);
  EXPECT_EQ(NandOpt::Reset(nullptr), 0u);
  EXPECT_EQ(NandOpt::Die(nullptr), 0u);
  DEVPARMS parms{};
  parms.BusOptions = 0x11;
  parms.ResetOptions = 0x308;
  parms.DieOptions = 0x80001000u;
  EXPECT_EQ(NandOpt::Bus(&parms), 0x11u);
  EXPECT_EQ(NandOpt::Reset(&parms), 0x308u);
  EXPECT_EQ(NandOpt::Die(&parms), 0x80001000u);
}
