// Blank check and read-back through the host view, on each of the engine's walks.
#include <gtest/gtest.h>

#include <cstring>

#include "JobOpsFixture.h"

using AlgorithmTypes::DEV_OP_BLANKCHECK;

namespace {

// Blank check and read-back take the page state machine on both of its controllers.
bool IsStateMachine(Walk w) { return w != STD; }

// ---------------------------------------------------------------- blank check

struct DirtyByte {
  int dut;
  ULONG blk, page, column;
};

struct BlankCase {
  const char* name;
  std::vector<DirtyByte> dirt;
  std::map<std::string, ULONG> values;  // job parameters
  std::vector<ULONG> unused;            // image blocks that map 1 marks unused
  // Expected failures as (DUT mask, address) on each walk; the software walk names the unit.
  std::vector<std::pair<UCHAR, ULONG>> std_fails, sm_fails;
};

class BlankCheckTest : public JobOpsFixture,
                       public ::testing::WithParamInterface<std::tuple<Walk, BlankCase>> {};

TEST_P(BlankCheckTest, FailsTheDirtySocketsAtTheirAddress) {
  const Walk c = std::get<0>(GetParam());
  const BlankCase& k = std::get<1>(GetParam());
  for (auto& v : k.values) host().SetValue(v.first, v.second);
  for (const DirtyByte& d : k.dirt) SetByte(d.dut, d.blk, d.page, d.column, 0xFE);
  Start(c);
  for (ULONG b : k.unused) host().ImageBlockUsedSet(1, b, false);
  const auto& want = IsStateMachine(c) ? k.sm_fails : k.std_fails;
  const int result = BlankCheck();
  EXPECT_EQ(result, 0) << Errors();
  ASSERT_EQ(host().Failures().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(host().Failures()[i].op, DEV_OP_BLANKCHECK);
    EXPECT_EQ(host().Failures()[i].dut_mask, want[i].first);
    EXPECT_EQ(host().Failures()[i].address, want[i].second);
    EXPECT_EQ(host().Failures()[i].data, 0xFFFFu);
  }
  EXPECT_EQ(ProtocolErrors(), 0u);
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(host().DUTState(5 - d), 1);
}

const ULONG kSpare = sim::SimNand::kPageData;

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankCheckTest,
    ::testing::Combine(
        ::testing::Values(STD, SM, STREAM),
        ::testing::Values(
            BlankCase{"clean", {}, {}, {}, {}, {}},
            BlankCase{"main_byte", {{3, 2, 5, 100}}, {}, {}, {{0x04, (2u << 12 | 5) + 100}}, {{0x04, 2u << 12 | 5}}},
            BlankCase{"spare_byte", {{1, 0, 63, kSpare + 10}}, {}, {}, {{0x01, (0u << 12 | 63) + kSpare + 10}},
                      {{0x01, 63}}},
            // Each socket is failed once, at its first dirty unit.
            BlankCase{"two_sockets",
                      {{2, 1, 0, 7}, {2, 1, 0, 9}, {4, 3, 9, 0}},
                      {},
                      {},
                      {{0x02, (1u << 12) + 7}, {0x08, 3u << 12 | 9}},
                      {{0x02, 1u << 12}, {0x08, 3u << 12 | 9}}},
            BlankCase{"unused_block_skipped", {{2, 3, 4, 1}}, {}, {3}, {}, {}},
            // The state machine samples the first pages of each block only.
            BlankCase{"verify_level", {{4, 1, 20, 5}}, {{"Verify Level", 25}}, {}, {{0x08, (1u << 12 | 20) + 5}}, {}})),
    [](const ::testing::TestParamInfo<std::tuple<Walk, BlankCase>>& i) {
      return std::string(WalkName(std::get<0>(i.param))) + "_" + std::get<1>(i.param).name;
    });

class BlankCheckOps : public JobOpsFixture, public ::testing::WithParamInterface<Walk> {};

TEST_P(BlankCheckOps, StopEventEndsWithOne) {
  Start(GetParam());
  host().SetSysEvt(1, IsStateMachine(GetParam()) ? 2 : 1);  // after the first block
  EXPECT_EQ(BlankCheck(), 1);
}

TEST_P(BlankCheckOps, LastSocketFailingEndsWithThree) {
  for (int d = 1; d <= 4; ++d) SetByte(d, 1, 2, 3, 0x00);
  SetByte(2, 2, 0, 0, 0x00);  // never reached
  Start(GetParam());
  EXPECT_EQ(BlankCheck(), 3);
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x0F);
}

// A scheme that disturbs the blank check tests each block only on the sockets its page 0 serves.
TEST_P(BlankCheckOps, SchemePageZeroChoosesTheSockets) {
  UseSteer();
  Steer().disturb_blank_check = true;
  Steer().page0_duts[1] = 0x04;  // socket 2 only (DUT 3)
  Steer().page0_duts[2] = 0x00;  // no socket
  for (int d = 1; d <= 4; ++d) {
    SetByte(d, 1, 6, 8, 0x00);
    SetByte(d, 2, 6, 8, 0x00);
  }
  SetByte(1, 3, 0, 0, 0x00);  // block 3 has no steering: every socket
  Start(GetParam());
  const size_t live = host().MemLiveBlocks();
  EXPECT_EQ(BlankCheck(), 0) << Errors();
  ASSERT_EQ(host().Failures().size(), 2u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x04);
  EXPECT_EQ(host().Failures()[0].address, IsStateMachine(GetParam()) ? (1u << 12 | 6) : (1u << 12 | 6) + 8);
  EXPECT_EQ(host().Failures()[1].dut_mask, 0x01);
  EXPECT_EQ(host().Failures()[1].address, 3u << 12);
  EXPECT_EQ(host().MemLiveBlocks(), live);  // the scheme's window is given back
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(host().DUTState(5 - d), 1);
}

// A socket that stops answering mid-walk fails alone; the state machine's time-out bits never
// reach the host's fail records.
TEST_P(BlankCheckOps, SocketTimingOutFailsWithItsOwnBit) {
  UseSteer();
  Steer().disturb_blank_check = true;
  Steer().page0_duts[1] = 0x0F;
  Steer().on_page0 = [&](ULONG blk) {
    if (blk == 1) Dut(3).SetBusyPolls(-1);
  };
  Start(GetParam());
  EXPECT_EQ(BlankCheck(), 0) << Errors();
  ASSERT_EQ(host().Failures().size(), 1u);
  const sim::FailRecord& f = host().Failures()[0];
  EXPECT_EQ(f.dut_mask, 0x04);
  EXPECT_EQ(f.address, 1u << 12);
  // The software walk finds it in the read's ready wait, the state machine in its compare.
  EXPECT_EQ(f.op, IsStateMachine(GetParam()) ? DEV_OP_BLANKCHECK : AlgorithmTypes::READ);
}

INSTANTIATE_TEST_SUITE_P(Walks, BlankCheckOps, ::testing::Values(STD, SM, STREAM),
                         WalkTestName);

// ---------------------------------------------------------------- read-back

class ReadTest : public JobOpsFixture, public ::testing::WithParamInterface<Walk> {
 protected:
  static constexpr ULONG kBlockBytes = sim::SimNand::kPageBytes * sim::SimNand::kPagesPerBlock;
  // The image block's bytes in the host's window.
  std::vector<uint8_t> WindowPage(const ImagePageInfo& info, ULONG blk, ULONG page) {
    const uint8_t* p = info.BufStart + (uint64_t(blk) * kBlockBytes + page * sim::SimNand::kPageBytes - info.ImageOffset());
    return std::vector<uint8_t>(p, p + sim::SimNand::kPageBytes);
  }
};

TEST_P(ReadTest, WindowReceivesWhatTheReadSocketHolds) {
  UseSteer();
  // The read socket is DUT 1; its bad block 1 moves image blocks 1 to 3 one block on.
  for (ULONG b = 0; b < 5; ++b)
    for (ULONG p = 0; p < 64; ++p) {
      Fill(1, b, p);
      Fill(2, b, p);
    }
  Dut(1).SetFactoryBad(1);
  Steer().no_read_page.insert({2, 7});
  Start(GetParam());
  ImagePageInfo info = host().ImageWindow();
  std::memset(info.BufStart, 0x11, size_t(info.BufEnd - info.BufStart) + 1);
  EXPECT_EQ(Read(info), 0) << Errors();
  const ULONG device_of[4] = {0, 2, 3, 4};
  for (ULONG b = 0; b < 4; ++b)
    for (ULONG p = 0; p < 64; ++p) {
      SCOPED_TRACE("block " + std::to_string(b) + " page " + std::to_string(p));
      if (b == 2 && p == 7)
        EXPECT_EQ(WindowPage(info, b, p), std::vector<uint8_t>(sim::SimNand::kPageBytes, 0x11));  // nothing stored
      else
        ASSERT_EQ(WindowPage(info, b, p), Pattern(1, device_of[b], p));
    }
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_EQ(ProtocolErrors(), 0u);
  EXPECT_TRUE(alg->m_Cycle.m_bNewMarksWritten);
  EXPECT_EQ(Steer().image_notifies, 2);  // once at set-up, once after the read
  EXPECT_EQ(host().Calls().back(), "SktModeSet 2");  // the host is left in single-socket mode
}

TEST_P(ReadTest, PartialWindowStopsAtTheSchemesReadCount) {
  for (ULONG p = 0; p < 64; p += 9) Fill(1, 1003, p);
  Start(GetParam());
  // A window of two blocks from image block 1003: "Skip Bad Blocks" reads 1,004 blocks.
  std::vector<uint8_t> buf(2 * kBlockBytes, 0x11);
  ImagePageInfo info{};
  info.BufStart = buf.data();
  info.BufEnd = buf.data() + buf.size() - 1;
  info.ImageOffsetLo = 1003 * kBlockBytes;
  info.StartBlk = 1003;
  info.NumBlks = 2;
  info.StreamPosHi = info.StreamPosLo = 0xFFFFFFFFu;
  EXPECT_EQ(Read(info), 0) << Errors();
  for (ULONG p = 0; p < 64; ++p)
    EXPECT_EQ(WindowPage(info, 1003, p), p % 9 ? std::vector<uint8_t>(sim::SimNand::kPageBytes, 0xFF) : Pattern(1, 1003, p));
  EXPECT_EQ(std::vector<uint8_t>(buf.begin() + kBlockBytes, buf.end()), std::vector<uint8_t>(kBlockBytes, 0x11));
}

TEST_P(ReadTest, StopEventEndsWithOne) {
  Start(GetParam());
  ImagePageInfo info = host().ImageWindow();
  host().SetSysEvt(1, 1);
  EXPECT_EQ(Read(info), 1);
}

TEST_P(ReadTest, ReadThatNeverBecomesReadyEndsWithTwelve) {
  Start(GetParam());
  for (int d = 1; d <= 4; ++d) Dut(d).SetBusyPolls(-1);
  ImagePageInfo info = host().ImageWindow();
  EXPECT_EQ(Read(info), 12);
}

INSTANTIATE_TEST_SUITE_P(Walks, ReadTest, ::testing::Values(STD, SM, STREAM),
                         WalkTestName);

}  // namespace
