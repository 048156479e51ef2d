#include <gtest/gtest.h>

#include "SimFixture.h"
#include "device/STM_NAND01GW3B_VFBGA.h"
#include "nand/stdnand.h"

TEST(DeviceTables, ParameterRecord) {
  EXPECT_EQ(sizeof(DEVPARMS), 84u);
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&_parms);
  (void)raw;
  EXPECT_EQ(_parms.AdapterId, 426u);
  EXPECT_EQ(_parms.MakerId, 0x20);
  EXPECT_EQ(_parms.DeviceId, 0xF1);
  EXPECT_EQ(_parms.DataWidth, 8);
  EXPECT_EQ(_parms.DeviceSize, 0x08400000u);
  EXPECT_EQ(_parms.NumSectors, 1024u);
  EXPECT_EQ(_parms.NumPins, 63);
  EXPECT_EQ(_parms.Vcc1, 330);
  EXPECT_EQ(_parms.Vcc2, 800);
  EXPECT_EQ(_parms.Vcc3, 300);
  EXPECT_EQ(_parms.EraseBusyLimit, 3000u);
  EXPECT_EQ(_parms.ProgBusyLimit, 750u);
  EXPECT_EQ(_parms.BadBlockMark, 0x8000u);
  EXPECT_EQ(_parms.BusOptions, 1u);
  EXPECT_EQ(_parms.ResetOptions, 1u);
  EXPECT_EQ(_parms.DieOptions, 0u);
}

TEST(DeviceTables, PinsByBall) {
  EXPECT_EQ(sizeof(DEVPINS), 504u);
  struct { int ball; ULONG id, kind; } cases[] = {
      {1, 12, 1},  {2, 0xA5, 1}, {3, 31, 0},  {4, 0x100A0, 1}, {5, 0xA6, 4},  {8, 0xA7, 4}, {9, 0xA4, 1},
      {10, 31, 0}, {32, 32, 4},  {36, 1, 10}, {43, 3, 11},     {48, 3, 11},   {49, 31, 0}, {63, 31, 0}};
  for (auto c : cases) {
    EXPECT_EQ(_pins.Pins[c.ball - 1].PinId, c.id) << "ball " << c.ball;
    EXPECT_EQ(_pins.Pins[c.ball - 1].PinKind, c.kind) << "ball " << c.ball;
  }
  int special = 0;
  for (const auto& p : _pins.Pins) special += !(p.PinId == 31 && p.PinKind == 0);
  EXPECT_EQ(special, 19);
}

TEST(DeviceTables, SectorsAreBlocksOfTheDevice) {
  EXPECT_EQ(_sects[0].FirstByte, 0u);
  EXPECT_EQ(_sects[0].LastByte, 135167u);
  EXPECT_EQ(_sects[1].FirstByte, 135168u);
  EXPECT_EQ(_sects[1023].LastByte, 138412031u);
  EXPECT_EQ(_sects[1023].LastByte + 1, _parms.DeviceSize);
}

TEST(DeviceTables, AlgorithmParameters) {
  EXPECT_EQ(alg_params.DevBlocks, 1024u);
  EXPECT_EQ(alg_params.ImgBlocks, 1024u);
  EXPECT_EQ(alg_params.PagesPerBlock, 64u);
  EXPECT_EQ(alg_params.MaxBadBlocks, 20u);
  EXPECT_EQ(alg_params.MainWords, 2048u);
  EXPECT_EQ(alg_params.SpareWords, 64u);
  EXPECT_EQ(alg_params.AddrCycleCode, 2u);
  EXPECT_EQ(alg_params.ReadTimeout, 30u);
  EXPECT_EQ(alg_params.ResetTimeout, 500u);
  EXPECT_EQ(alg_params.PinWE, 0xA6u);
  EXPECT_EQ(alg_params.PinOE, 0xA7u);
  EXPECT_EQ(alg_params.PinALE, 0xA5u);
  EXPECT_EQ(alg_params.PinCLE, 0xA4u);
  EXPECT_EQ(alg_params.PinCE, 8u);
  EXPECT_EQ(alg_params.PinSE, 0xA9u);
  EXPECT_EQ(alg_params.BBTypeParamName, nullptr);
}

class AlgoCreateTest : public SimFixture {};

TEST_F(AlgoCreateTest, BuildsNandObjectInArena) {
  TWAlgorithm* view = AlgoCreate();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 1);
  EXPECT_EQ(view->AlgoTypeGet(), 5u);
  EXPECT_EQ(view->GetDevParms(), &_parms);
  EXPECT_EQ(view->GetDevPins(), &_pins);
  EXPECT_EQ(static_cast<FlashAlg*>(view)->GetNumSectors(), 1024u);
  EXPECT_EQ(static_cast<FlashAlg*>(view)->GetDevSectors(), _sects);
  StdNand* alg = static_cast<StdNand*>(FlashAlg64::FromHostView(view));
  EXPECT_EQ(alg->m_PageBytes, 2112u);
  EXPECT_EQ(alg->m_BadBlkmarkOffset, 0u);
  EXPECT_EQ(alg->m_DefBBMarkCompMask, 0xFF00);
  EXPECT_TRUE(alg->m_bDutSpecificCE);
  EXPECT_TRUE(alg->m_bResetBeforeProg);
  EXPECT_FALSE(alg->m_bResetBeforeRead);
  EXPECT_NE(platform().Console().find("StdNand CtorInit\n"), std::string::npos);
  TWAlgorithm::AlgorithmDestruct(view);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 0);
  EXPECT_NE(platform().Console().find("StdNand dtor\n"), std::string::npos);
}

// A constructor check that the host unwinds leaves the arena as it was.
TEST_F(AlgoCreateTest, RefusedConstructionGivesItsArenaPieceBack) {
  Bind();
  DEVPARMS parms = _parms;
  parms.AdapterId = 781;
  StdNandParamsPins params = alg_params;
  params.PinSE = 0xA8;  // adapter K781 needs A9
  const int live = LM_Phapi::AlignedBufLiveCount();
  StdNand* made = nullptr;
  EXPECT_NE(host().Call("create", [&] {
    made = StdNand::CreateObj(&parms, &_pins, _sects, &params, 0, 0, 0, 0, 0, false);
    return 0;
  }), 0);
  EXPECT_EQ(made, nullptr);
  ASSERT_FALSE(host().Exceptions().empty());
  EXPECT_EQ(host().Exceptions().back().code, 552u);
  EXPECT_EQ(host().Exceptions().back().message, "m_pinSE must be A9 on adapter K781");
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live);
}

// The older record without pins: a part with per-socket chip enables takes the programmer's
// default pins.
TEST_F(AlgoCreateTest, OlderParameterRecordTakesTheDefaultPins) {
  Bind();
  StdNandParams older{};
  older.DevBlocks = 1024;
  older.ImgBlocks = 1024;
  older.PagesPerBlock = 64;
  older.MainWords = 2048;
  older.SpareWords = 64;
  StdNand* made = nullptr;
  ASSERT_EQ(host().Call("create", [&] {
    made = StdNand::CreateObj(&_parms, &_pins, _sects, &older, false);
    return 0;
  }), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->m_bDutSpecificCE);
  EXPECT_EQ(made->m_pinSE, ULONG(PIN_SE));
  EXPECT_EQ(made->m_pinCLE, ULONG(PIN_CLE));
  TWAlgorithm::AlgorithmDestruct(made->HostView());
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 0);
}

struct MarkWordCase {
  const char* name;
  USHORT mark_word;   // DEVPARMS bad-block-mark word
  UCHAR width;        // bus width in bits
  bool use8bit;       // 8-bit marking on a 16-bit part
  ULONG offset;       // m_BadBlkmarkOffset
  USHORT mask;        // m_DefBBMarkCompMask
};

class MarkDefaults : public SimFixture, public ::testing::WithParamInterface<MarkWordCase> {};

TEST_P(MarkDefaults, FollowTheMarkWord) {
  DEVPARMS parms = _parms;
  parms.BadBlockMark = GetParam().mark_word;
  parms.DataWidth = GetParam().width;
  StdNand* alg = StdNand::CreateObj(&parms, &_pins, _sects, &alg_params, 0, 0, 0, 0, 0, GetParam().use8bit);
  ASSERT_NE(alg, nullptr);
  EXPECT_EQ(alg->m_BadBlkmarkOffset, GetParam().offset);
  EXPECT_EQ(alg->m_DefBBMarkCompMask, GetParam().mask);
  TWAlgorithm::AlgorithmDestruct(alg->HostView());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkDefaults,
    ::testing::Values(MarkWordCase{"given_offset_x8", 0x8000 | 0x30, 8, false, 0x30, 0xFF00},
                      MarkWordCase{"given_offset_x16", 0x8000 | 0x7, 16, false, 0x7, 0x0000},
                      MarkWordCase{"bit15_clear_x8", 0x0000, 8, false, 5, 0xFF00},
                      MarkWordCase{"bit15_clear_x16_8bit_marking", 0x0000, 16, true, 2, 0x0000},
                      MarkWordCase{"bit15_clear_x16", 0x0000, 16, false, 0, 0x0000}),
    [](const ::testing::TestParamInfo<MarkWordCase>& i) { return std::string(i.param.name); });
