// Addressing, dies and bus primitives of the engine on the simulated programmer.
#include <gtest/gtest.h>

#include "PowerFixture.h"
#include "lm/LM_Phapi.h"

namespace {
class AddrTest : public PowerFixture {
 protected:
};

struct CycleCase {
  ULONG code;
  bool row_only;
  std::vector<USHORT> dut2;  // the bytes DUT 2 receives, in cycle order
};
}  // namespace

class AddressCycles : public AddrTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(AddressCycles, BytesPerCode) {
  ASSERT_TRUE(Create()) << Errors();
  alg->m_AleStyle = GetParam().code;
  // DUT 2: block 0x1234, page 5: row 0x048D05.
  ULONG blocks[4] = {1, 0x1234, 3, 4};
  USHORT bytes[5][4];
  const int n = alg->AddressBytes(blocks, 5, 0x0834, GetParam().row_only, bytes);
  std::vector<USHORT> got;
  for (int k = 0; k < n; ++k) got.push_back(bytes[k][1]);
  EXPECT_EQ(got, GetParam().dut2);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AddressCycles,
    ::testing::Values(CycleCase{0, false, {0x34, 0x05, 0x8D}}, CycleCase{1, false, {0x34, 0x05, 0x8D, 0x04}},
                      CycleCase{2, false, {0x34, 0x08, 0x05, 0x8D}}, CycleCase{4, false, {0x34, 0x08, 0x05, 0x8D}},
                      CycleCase{3, false, {0x34, 0x08, 0x05, 0x8D, 0x04}},
                      CycleCase{7, false, {0x34, 0x08, 0x05, 0x8D, 0x04}}, CycleCase{2, true, {0x05, 0x8D}},
                      CycleCase{5, true, {0x05, 0x8D, 0x04}}, CycleCase{0, true, {0x05, 0x8D}}));

TEST_F(AddrTest, GenerateDevAddrPacksOneCycleForFourDuts) {
  ASSERT_TRUE(Create()) << Errors();
  ULONG blocks[4] = {1, 2, 3, 0x1234};
  ULONG out[5];
  alg->GenerateDevAddr(blocks, 5, out);  // code 2
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0u);
  EXPECT_EQ(out[2], 0x05C58545u);  // rows 0x45, 0x85, 0xC5, 0x048D05
  EXPECT_EQ(out[3], 0x8D000000u);
  EXPECT_EQ(out[4], 0x04000000u);
  alg->m_AleStyle = 1;
  alg->GenerateDevAddr(blocks, 5, out);
  EXPECT_EQ(out[1], 0x05C58545u);
  EXPECT_EQ(out[4], 0u);
}

TEST_F(AddrTest, InvalidAddressCodeRefusedWithoutStateMachineToo) {
  params.AddrCycleCode = 8;
  prog->fpga.SetVersion(0x0010, 0);  // standard controller
  EXPECT_FALSE(Create());
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 552u);
  EXPECT_EQ(LastError()->message, "m_AleStyle invalid");
}

TEST_F(AddrTest, BusyWaitFailsOnlyTheBusyDutAndGoesOn) {
  ASSERT_TRUE(Create()) << Errors();
  Dut(3).SetBusyPolls(-1);
  int r = Call("wait", [&] {
    alg->ChipEnable(true);
    alg->CommandCycle(0xFF);
    return alg->BusyWait(5, AlgorithmTypes::DEV_OP_ERASE, 0x7005, true);
  });
  EXPECT_EQ(r, 0);
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].op, AlgorithmTypes::DEV_OP_ERASE);
  EXPECT_EQ(Failures()[0].dut_mask, 0x04);
  EXPECT_EQ(Failures()[0].address, 0x7005u);
}

TEST_F(AddrTest, BusyWaitOutOfPollsWithoutReportAnswersNotReady) {
  ASSERT_TRUE(Create()) << Errors();
  Dut(1).SetBusyPolls(-1);
  int r = Call("wait", [&] {
    alg->ChipEnable(true);
    alg->CommandCycle(0xFF);
    return alg->BusyWait(5, AlgorithmTypes::READ, 0, false);
  });
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(Failures().empty());
  EXPECT_EQ(Call("wait", [&] { return alg->BusyWait(0, AlgorithmTypes::READ, 0, false); }), 0);
}

TEST_F(AddrTest, FailedSocketIsNeverPutBack) {
  ASSERT_TRUE(Create()) << Errors();
  Call("states", [&] {
    alg->SetUpPrePowerUp();
    EXPECT_TRUE(alg->SetDutsState(0x01));  // DUTs 2-4 out for now
    EXPECT_EQ(alg->m_DisabledDuts, 0x0Eu);
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x01);
    EXPECT_EQ(alg->MisCompare(AlgorithmTypes::READ, 0x01, 0, 0), 1);  // others are only out for now
    EXPECT_TRUE(alg->SetDutsState(0xFF));
    return 0;
  });
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x0E);
  EXPECT_EQ(alg->m_DisabledDuts, 0u);
  const auto& calls = host().Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DUTStateSet 1 4"), 0);  // DUT 1 = socket 4 stays out
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DUTStateSet 1 3"), 1);
  EXPECT_EQ(host().SocketEnabledGet(4), 0);
  EXPECT_EQ(host().SocketEnabledGet(3), 1);
}

TEST_F(AddrTest, TranslationBeyondTheDeviceFailsThoseSocketsOnly) {
  UseProbe();
  ASSERT_TRUE(Create()) << Errors();
  Probe().translate_to = {5, 0xFFFFFFFFu, 1024, 7};
  ULONG phys[4], die_blk[4], dies[4];
  alg->m_CurrentDevOp = AlgorithmTypes::DEV_OP_PROGRAM;
  EXPECT_EQ(Call("translate", [&] { return alg->BlockNumTranslate(2, phys, die_blk, dies); }), 1);
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].op, AlgorithmTypes::DEV_OP_PROGRAM);
  EXPECT_EQ(Failures()[0].dut_mask, 0x06);
  EXPECT_EQ(Failures()[0].address, 2u << 12);
  EXPECT_TRUE(Logged("Image block 2 translates to block 0xFFFFFFFF beyond the device on Skt3\n"));
  EXPECT_TRUE(Logged("Image block 2 translates to block 0x400 beyond the device on Skt2\n"));
  EXPECT_EQ(die_blk[0], 5u);
  EXPECT_EQ(die_blk[1], 0u);
  EXPECT_EQ(die_blk[2], 0u);
  EXPECT_EQ(die_blk[3], 7u);
  EXPECT_EQ(phys[1], 0xFFFFFFFFu);
}

TEST_F(AddrTest, TranslationOutsideTheImageKeepsTheCallersBlocks) {
  UseProbe();
  ASSERT_TRUE(Create()) << Errors();
  Probe().calls.clear();
  ULONG phys[4] = {5, 6, 7, 8}, die_blk[4];
  alg->BlockNumTranslate(1010, phys, die_blk, nullptr);  // beyond both image counts (1004)
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{5, 6, 7, 8}));
  EXPECT_EQ(std::vector<ULONG>(die_blk, die_blk + 4), (std::vector<ULONG>{5, 6, 7, 8}));
  EXPECT_TRUE(Probe().calls.empty());
}

namespace {
NandDieInfo g_dies[2] = {{0xF1, 8, 0, 511, {}}, {0xDA, 8, 512, 1023, {}}};
}

TEST_F(AddrTest, TwoDiesSelectAndTranslate) {
  parms.DieOptions = 0x100 | 0x1000;  // two dies, blocks relative to the die
  alg = StdNand::CreateObj(&parms, &_pins, _sects, &params, nullptr, g_dies, 0, 0, 0, 0, 0, false);
  view = alg->HostView();
  host().Call("bind", [&] { view->ProgApiPtrSet(&host()); return 0; });
  ASSERT_EQ(Call("Initialize", [&] { return view->Initialize(); }), 0) << Errors();
  ULONG die_blk[4], dies[4];
  alg->BlockNumTranslate(600, nullptr, die_blk, dies);
  EXPECT_EQ(dies[0], 1u);
  EXPECT_EQ(die_blk[0], 88u);
  Call("dies", [&] {
    alg->SetUpPrePowerUp();
    ULONG mixed[4] = {0, 1, 1, 0};
    EXPECT_EQ(alg->SwitchToDie(1, mixed), 1);
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x06);
    EXPECT_EQ(alg->m_ExpDeviceId, 0xDA);
    EXPECT_EQ(alg->CheckDieExist(1, mixed), 1);
    ULONG none[4] = {0, 0, 0, 0};
    EXPECT_EQ(alg->CheckDieExist(1, none), 0);
    EXPECT_EQ(alg->SwitchToDie(1, none), 0);
    EXPECT_EQ(alg->SwitchToDie(0, nullptr), 1);
    EXPECT_EQ(alg->m_ExpDeviceId, 0xF1);
    return 0;
  });
  EXPECT_EQ(parms.DeviceId, 0xF1);  // the part's record is never written
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x0F);
}

TEST_F(AddrTest, OneDieSwitchChangesNothing) {
  ASSERT_TRUE(Create()) << Errors();
  ULONG dies[4] = {1, 1, 1, 1};
  const ULONG ce = alg->m_pinCE;
  EXPECT_EQ(alg->SwitchToDie(1, dies), 1);
  EXPECT_EQ(alg->m_pinCE, ce);
  EXPECT_EQ(alg->m_DisabledDuts, 0u);
}
