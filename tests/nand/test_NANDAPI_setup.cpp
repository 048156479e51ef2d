// Driver set-up against the controller model: variants, registers, pins, self tests.
#include <algorithm>
#include <string>

#include "NandApiFixture.h"
#include "sim/SimAddressMap.h"

namespace {

// Looks for an equal entry, not a part of one, so the line must include its newline.
bool Logged(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// A version and revision as the controller reports them, with what Initialize must make of them;
// the three flags count only when error is 0.
struct VariantCase {
  uint16_t version;
  uint8_t revision;
  ULONG error;       // 0: initialises
  const char* line;  // the variant's event-log line, or null
  bool speedup, rd, dut_ce;
};

class VariantTest : public NandApiTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(VariantTest, VersionRegisterSelectsTheVariant) {
  const VariantCase& c = GetParam();
  const int result = Init(c.version, c.revision);
  char first[64];
  std::snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)\n", c.version, c.revision);
  // This line is logged before a variant is accepted, so refused versions have it too. Version
  // 0x1000 has no line of its own, which leaves exactly one entry.
  EXPECT_TRUE(Logged(host().EventLog(), first));
  if (c.line) EXPECT_TRUE(Logged(host().EventLog(), c.line)) << c.line;
  else EXPECT_EQ(host().EventLog().size(), 1u);
  if (c.error) {
    EXPECT_EQ(result, -1);
    ASSERT_EQ(host().Exceptions().size(), 1u);
    EXPECT_EQ(LastError().code, c.error);
    EXPECT_EQ(LastError().source, "NANDAPI");
    // Code 553 refuses the version, code 32 a revision that is too old. The refused revisions are
    // 1 and 2, which look the same in decimal and hexadecimal.
    EXPECT_EQ(LastError().message, c.error == 553 ? std::string("wrong FPGA version")
                                                  : "obsolete FPGA revision 0x" + std::to_string(c.revision));
    api = nullptr;  // ended half way: left in the arena
    return;
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(api->SpeedUpInstalled(), c.speedup);
  EXPECT_EQ(api->IsRDSupported(), c.rd);
  EXPECT_EQ(api->IsDUTSpecificCESupported(), c.dut_ce);
  EXPECT_EQ(api->m_fpga_version, c.version);
  // The rd controller has its block RAM elsewhere, with the second buffer 0x2400 further on; the
  // others place theirs at 0x10000 and 0x14000.
  EXPECT_EQ(api->m_FPGA_BRAM_p, sim::kFpgaBase + (c.rd ? 0x18000u : 0x10000u));
  EXPECT_EQ(api->m_FPGA_BRAM3_p, sim::kFpgaBase + (c.rd ? 0x18000u + 0x2400u : 0x14000u));
  // With the rd controller the driver keeps 0 here, although the register reads 2.
  EXPECT_EQ(api->m_fpga_revision, c.rd ? 0 : c.revision);
  // The register self test runs only on variants that have the page state machine.
  EXPECT_EQ(Console().find("FPGARegisterTest\n") != std::string::npos, c.speedup);
}

// The cases sit on the borders: 7 is refused and 8 accepted, 0x0FFF still logs the standard line
// and 0x1000 does not, 0xF110 needs revision 3 and 0xF112 revision 2.
INSTANTIATE_TEST_SUITE_P(
    Versions, VariantTest,
    ::testing::Values(
        VariantCase{7, 0, 553, "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", false,
                    false, false},
        VariantCase{8, 0, 0, "Using standard FPGA (0x8)\n", false, false, false},
        VariantCase{0x0FFF, 0, 0, "Using standard FPGA (0xFFF)\n", false, false, false},
        VariantCase{0x1000, 0, 0, nullptr, false, false, false},
        VariantCase{0xF019, 0, 0, "Using Nandx16 TSOP FPGA (0xF019)\n", false, false, false},
        VariantCase{0xF110, 2, 32, "Using Nand accelerated FPGA (0xF110; revision 2)\n", false, false, false},
        VariantCase{0xF110, 3, 0, "Using Nand accelerated FPGA (0xF110; revision 3)\n", true, false, false},
        VariantCase{0xF111, 5, 0, "Using Nand accelerated FPGA (0xF111; revision 5)\n", true, false, true},
        VariantCase{0xF112, 1, 32, "Using Nand-RD FPGA (0xF112; revision 1)\n", false, false, false},
        VariantCase{0xF112, 2, 0, "Using Nand-RD FPGA (0xF112; revision 2)\n", true, true, false}));

TEST_F(NandApiTest, WithoutHostInitializeAnswers1AndMapsNothing) {
  api = NANDHardwareAPI::CreateObj();
  // A missing host is told by the return value 1, apart from the -1 of a set-up that ended in an
  // exception.
  EXPECT_EQ(api->Initialize(nullptr, true), 1);
  EXPECT_EQ(api->m_GANG_SKT_p, 0u);
  EXPECT_EQ(api->m_PIN_CTRL_REG, 0u);
  EXPECT_EQ(api->m_SM_CTRL_REG, 0u);
  EXPECT_EQ(api->m_fpga_version, 12);
  EXPECT_EQ(api->m_data_width, 8);
  // Counting accesses around DeleteObj proves that it leaves the board alone when no registers are
  // mapped.
  const uint64_t before = board().AccessCount();
  api->DeleteObj();  // restoring defaults needs a register map
  EXPECT_EQ(board().AccessCount(), before);
  api = nullptr;
}

TEST_F(NandApiTest, RegisterMapFromTheHostIds) {
  ASSERT_EQ(Init(0xF111, 6), 0);
  EXPECT_EQ(api->m_PIN_CTRL_REG, sim::RegisterAddr(4));
  EXPECT_EQ(api->m_DUT_DATA_REG[3], sim::RegisterAddr(3));
  EXPECT_EQ(api->m_DUT_READ_REG[0], sim::RegisterAddr(13));
  EXPECT_EQ(api->m_PROG_CTRL_REG, sim::RegisterAddr(26));
  EXPECT_EQ(api->m_SM_CTRL_REG, sim::kFpgaBase + 0x80);
  EXPECT_EQ(api->m_SM_BITERR_REG, sim::kFpgaBase + 0xA4);
  EXPECT_EQ(api->m_EXT_PIN_REG, sim::kFpgaBase + 0xA8);
  EXPECT_EQ(api->m_SM_ADDR_RAM_p, sim::kFpgaBase + 0x12000);
  EXPECT_EQ(api->m_MS_CTRL_REG, 0xFA800218u);
  EXPECT_EQ(api->m_GANG_SKT_p, sim::kGangWindow);
}

TEST_F(NandApiTest, SelfTestsPassAndLeaveRamsZero) {
  ASSERT_EQ(Init(0xF111, 6), 0);
  EXPECT_NE(Console().find("FPGATest_BRAM\n"), std::string::npos);
  // The last word of the first buffer, to show that the clearing reaches its end.
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x10000 + 0x1FFC), 0u);
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x14000), 0u);
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x12000 + 15 * 4), 0u);
  // The self test takes its buffer from the host's memory, so a live block here would be a leak.
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

// At addr, the bits of mask read as value whatever is written; the message names the self-test
// step that must notice.
struct StuckCase {
  uint16_t version;
  uint8_t revision;
  uint32_t addr;
  uint32_t mask, value;
  const char* message;
};

class StuckBitTest : public NandApiTest, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(StuckBitTest, SelfTestsFailOnAStuckBit) {
  const StuckCase& c = GetParam();
  // Has to come before Init, because the self tests run inside it.
  prog->fpga.StickBits(c.addr, c.mask, c.value);
  EXPECT_EQ(Init(c.version, c.revision), -1);
  ASSERT_EQ(host().Exceptions().size(), 1u);
  // All steps fail with the same code 32, so only the message tells them apart.
  EXPECT_EQ(LastError().code, 32u);
  EXPECT_EQ(LastError().message, c.message);
  api = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StuckBitTest,
    ::testing::Values(
        // The patterns move on from run to run; bits 0-8 change within any one run, so the case
        // does not depend on how many self tests ran before it.
        StuckCase{0xF111, 6, sim::kCompareData, 0x0001, 0, "FPGARegisterTest failed - code 1\n"},
        StuckCase{0xF111, 6, sim::RegisterAddr(2), 0x0100, 0x0100, "FPGARegisterTest failed - code 4\n"},
        StuckCase{0xF111, 6, sim::RegisterAddr(9), 0x0001, 0, "FPGARegisterTest failed - code 7\n"},
        StuckCase{0xF111, 6, sim::kFpgaBase + 0x10000 + 0x40, 0x4, 0x4, "Reset to solve: BRAM failed - code 1"},
        StuckCase{0xF111, 6, sim::kFpgaBase + 0x14000 + 0x40, 0x4, 0x4, "Reset to solve: BRAM failed - code 2"},
        // Bit 31 of the last word is never set by the address pass: the copy pass finds it.
        StuckCase{0xF111, 6, sim::kFpgaBase + 0x14000 + 0x1FFC, 0x80000000u, 0, "Reset to solve: BRAM failed - code 52"},
        StuckCase{0xF111, 6, sim::kFpgaBase + 0x10000 + 0x1FFC, 0x80000000u, 0, "Reset to solve: BRAM failed - code 50"},
        StuckCase{0xF112, 2, sim::kFpgaBase + 0x18000 + 0x47FC, 0x80000000u, 0, "Reset to solve: BRAM failed - code 3"},
        StuckCase{0xF111, 6, sim::kFpgaBase + 0x12000 + 0x3C, 0x1, 0x1, "Reset to solve: BRAM failed - code 51"},
        StuckCase{0xF112, 2, sim::kFpgaBase + 0x18000 + 0x4700, 0x10, 0x10, "Reset to solve: BRAM failed - code 2"}));

TEST_F(NandApiTest, BlockRamTestWithoutItsBufferFails) {
  // Too little for the test buffer, so set-up must fail instead of going on with the RAM untested.
  host().SetMemAllocLimit(1024);
  EXPECT_EQ(Init(0xF111, 6), -1);
  EXPECT_EQ(LastError().code, 32u);
  EXPECT_EQ(LastError().message, "FPGATest_BRAM: unable to allocate the test buffer");
  api = nullptr;
}

TEST_F(NandApiTest, PinAuxRegisterIsComparedOnItsLowByteOnly) {
  // Bit 8 stuck goes unnoticed, while bit 0 of the same register fails with code 7 in the cases
  // above.
  prog->fpga.StickBits(sim::RegisterAddr(9), 0x0100, 0);
  EXPECT_EQ(Init(0xF111, 6), 0);
  EXPECT_TRUE(host().Exceptions().empty());
}

TEST_F(NandApiTest, PerDutChipEnableSelectsOnlyActiveDutsWithoutTheHost) {
  ASSERT_EQ(Init(0xF111, 6), 0);
  // The host counts sockets from the other end: DUT 2 is its number 3.
  host().SetSocketEnabled(5 - 2, false);  // DUT 2 out
  ASSERT_EQ(Run([&] {
    api->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_ALE, PIN_CLE);
    api->PinSet(PIN_CE, PIN_HIGH);
    api->PinSet(PIN_CE, PIN_LOW);
  }), 0);
  // Chip enable is active low. DUTs 1, 3 and 4 have gone low, and the bit of DUT 2, which is out,
  // stays high: 0x2.
  EXPECT_EQ(board().Peek32(sim::RegisterAddr(4)) & 0xF, 0x2u);
  EXPECT_EQ(NandCtrlReg() & 0x0110, 0x0110);  // per-DUT CE and legacy mode
  EXPECT_EQ(board().Peek32(sim::RegisterAddr(8)) & 0xFF, 0x3Fu);
  // The pins must be driven through the registers alone, so the host may not see a single
  // PinDriveSet.
  for (const auto& call : host().Calls()) EXPECT_EQ(call.find("PinDriveSet"), std::string::npos) << call;
  // A level that is neither low nor high ends the run with a code and no message.
  EXPECT_EQ(Run([&] { api->PinSet(PIN_CE, PIN_LEVEL_E(2)); }), -1);
  EXPECT_EQ(LastError().code, 553u);
  EXPECT_FALSE(LastError().has_message);
}

TEST_F(NandApiTest, PerDutChipEnableNeedsTheAdapterPins) {
  ASSERT_EQ(Init(0xF111, 6), 0);
  // ALE stands in the place of CLE, a pin set that per-DUT chip enable does not accept.
  EXPECT_EQ(Run([&] { api->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_ALE, PIN_ALE); }), -1);
  EXPECT_EQ(LastError().code, 32u);
  EXPECT_FALSE(LastError().has_message);
}

TEST_F(NandApiTest, StandardPinsGoThroughTheHost) {
  ASSERT_EQ(Init(8, 0, false), 0);
  ASSERT_EQ(Run([&] { api->InitPins(PIN_CE, PIN_NAME_E(6), PIN_NAME_E(5), PIN_ALE, PIN_CLE); }), 0);
  EXPECT_EQ(api->m_cle_mask, 0x10u);
  EXPECT_EQ(api->m_ale_mask, 0x20u);
  EXPECT_EQ(api->m_switch_mask[2], 0x3u);
  const std::vector<std::string> want = {"NandPinsInit 16 6 5 165 164", "PinConfigSet 165 1 0", "PinConfigSet 164 1 0",
                                         "PinConfigSet 8 1 1", "PinConfigSet 6 4 1", "PinConfigSet 5 4 1"};
  // Keeps only the pin set-up calls, in their order, so other calls to the host do not disturb the
  // comparison.
  std::vector<std::string> got;
  for (const auto& c : host().Calls())
    if (c.rfind("NandPinsInit", 0) == 0 || c.rfind("PinConfigSet", 0) == 0) got.push_back(c);
  EXPECT_EQ(got, want);
  // OE was accepted on pin 5 above; pin 7 must be refused.
  EXPECT_EQ(Run([&] { api->InitPins(PIN_CE, PIN_NAME_E(6), PIN_NAME_E(7), PIN_ALE, PIN_CLE); }), -1);
  EXPECT_EQ(LastError().message, "unsupported setting for OE pin");
}

class BusyWaitTest : public NandApiTest, public ::testing::WithParamInterface<int> {};

TEST_P(BusyWaitTest, ParametersReachTheCountRegisterAndBusyWaitOnlyFromRevision6) {
  const int rev = GetParam();
  ASSERT_EQ(Init(0xF111, uint8_t(rev)), 0);
  NAND_API_PARMS parms = {2112, 5, 8, 3, 1, 25};
  ASSERT_EQ(Run([&] { api->SM_InitNandParameters(&parms); }), 0);
  // Bits 8 to 10 hold the power of two of the data width: 3 for 8 bits here, 4 for 16 bits below.
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x84), 0x3315u);
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x88), 2112u);
  EXPECT_EQ(api->m_second_buf_offset, rev > 3 ? 0x4000u : 0x1000u);
  EXPECT_EQ(api->m_rd_half_offset, 9216u);
  // A delay of 25 microseconds becomes 1200 counts, 48 for each. Revisions before 6 leave the
  // register at 0 and log the warning checked below.
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0xAC), rev >= 6 ? 1200u : 0u);
  EXPECT_NE(Console().find("NandAPI params: PageSize=2112\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n"),
            std::string::npos);
  EXPECT_EQ(Console().find("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #25!!!!!\n") !=
                std::string::npos,
            rev < 6);
  parms.DataWidth = 16;
  ASSERT_EQ(Run([&] { api->SM_InitNandParameters(&parms); }), 0);
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x84) & 0x700, 0x400u);
  EXPECT_EQ(api->m_second_buf_offset, rev > 3 ? 0x1000u : 0x800u);
  // Counted in units of the data width: 9216 bytes are 4608 words of 16 bits.
  EXPECT_EQ(api->m_rd_half_offset, 4608u);
  parms.DataWidth = 32;
  EXPECT_EQ(Run([&] { api->SM_InitNandParameters(&parms); }), -1);
  EXPECT_EQ(LastError().message, "unsupported data width");
}

// Revision 3 has the short buffer offset, 5 the long one but no busy wait, and 6 has both.
INSTANTIATE_TEST_SUITE_P(Revisions, BusyWaitTest, ::testing::Values(3, 5, 6));

TEST_F(NandApiTest, RegisterReadBackFailures) {
  ASSERT_EQ(Init(0xF111, 6), 0);
  // Each fault is a bit that cannot take the value written, so the read-back differs. It is
  // cleared before the next one so that each message has a single cause.
  prog->fpga.StickBits(sim::kFpgaBase + 0x94, 0x1, 0x1);
  EXPECT_EQ(Run([&] { api->SetFPGADefaults(); }), -1);
  EXPECT_EQ(LastError().message, "SetFPGADefaults: Register reset fail");
  prog->fpga.ClearStuckBits();
  // One wait state sets bit 12 of this register, and the stuck bit keeps it at 0.
  prog->fpga.StickBits(sim::kFpgaBase + 0x84, 0x1000, 0);
  NAND_API_PARMS parms = {2112, 4, 8, 1, 1, 0};
  EXPECT_EQ(Run([&] { api->SM_InitNandParameters(&parms); }), -1);
  EXPECT_EQ(LastError().message, "SM_COUNT_REG verify fail");
  prog->fpga.ClearStuckBits();
  prog->fpga.StickBits(sim::kFpgaBase + 0xA4, 0x10, 0x10);
  EXPECT_EQ(Run([&] { api->SM_Clear(); }), -1);
  EXPECT_EQ(LastError().message, "Clear: BitError result reset failed");
}

TEST_F(NandApiTest, ClearEndsEvenWhenTheBoardCounterStandsStill) {
  ASSERT_EQ(Init(0xF111, 6), 0);
  // A wait that relied on this counter alone would never end.
  prog->fpga.SetCounterStuck(true);
  EXPECT_EQ(Run([&] { api->SM_Clear(); }), 0);
}

TEST_F(NandApiTest, ExternalPins) {
  ASSERT_EQ(Init(0xF111, 6), 0);
  board().Poke16(sim::RegisterAddr(5), 0x8014);  // pins of bits 2, 4 and 15 wired
  ASSERT_EQ(Run([&] {
    api->ExtPinEnable(true);
    api->ExtPinSet(PIN_NAME_E(226), PIN_LOW, 0x5);
    api->ExtPinSet(PIN_NAME_E(26), PIN_LOW, 0xF);
  }), 0);
  // Mask 0x5 pulls the pin low on DUTs 1 and 3, which leaves 0xA in bits 4 to 7 for DUTs 2 and 4.
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0xA8), 0x0F00A0u);
  // Enabling adds bit 14 (0x4000) and keeps the wired bits of 0x8014.
  EXPECT_EQ(SktModeReg(), 0xC014);
  EXPECT_EQ(Run([&] { api->ExtPinSet(PIN_NAME_E(227), PIN_LEVEL_E(3), 1); }), -1);
  EXPECT_EQ(LastError().code, 39u);
  // Revision 4 has no per-DUT chip enable, and the external pins depend on it.
  ASSERT_EQ(Init(0xF111, 4), 0);
  EXPECT_EQ(Run([&] { api->ExtPinEnable(false); }), -1);
  EXPECT_EQ(LastError().message, "assert failed: IsDUTSpecificCESupported()==true");
}

}  // namespace
