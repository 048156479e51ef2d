// Erase through the host view: the whole device with factory-bad sockets taken out per block, the
// host's map 0 over the image range, failures of one socket, a stop event, and the erase that the
// scheme guides.
#include <gtest/gtest.h>

#include "JobOpsFixture.h"

using AlgorithmTypes::DEV_OP_ERASE;

namespace {

class EraseTest : public JobOpsFixture, public ::testing::WithParamInterface<Walk> {
 protected:
  // Map 0 names every device block, so the whole device is erased.
  void UseWholeDevice() {
    for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(0, b, true);
  }
};

TEST_P(EraseTest, FactoryBadBlocksKeepMarksAndEverythingElseIsErased) {
  // Bad blocks with data in them, and data in good blocks on every socket.
  const std::vector<std::pair<int, ULONG>> bad = {{2, 7}, {4, 7}, {3, 30}};
  for (int d = 1; d <= 4; ++d)
    for (ULONG b : {0u, 7u, 30u, 500u, 1023u}) Fill(d, b, 3);
  for (auto& x : bad) Dut(x.first).SetFactoryBad(x.second);
  Start(GetParam());
  UseWholeDevice();
  EXPECT_EQ(Erase(), 0) << Errors();
  EXPECT_TRUE(host().Failures().empty());
  for (int d = 1; d <= 4; ++d) {
    for (ULONG b : {0u, 7u, 30u, 500u, 1023u}) {
      const bool is_bad = std::count(bad.begin(), bad.end(), std::make_pair(d, b)) != 0;
      SCOPED_TRACE("DUT" + std::to_string(d) + " block " + std::to_string(b));
      if (is_bad) {
        // Left alone: the mark and the data stay.
        EXPECT_EQ(Raw(d, b, 0)[sim::SimNand::kPageData], 0x00);
        EXPECT_EQ(Raw(d, b, 1)[sim::SimNand::kPageData], 0x00);
        EXPECT_EQ(Raw(d, b, 3), Pattern(d, b, 3));
      } else {
        EXPECT_TRUE(Erased(d, b, 3));
      }
    }
    EXPECT_EQ(host().DUTState(5 - d), 1);  // every socket back in the gang
  }
  EXPECT_EQ(Dut(1).Erases(), 1024u);
  EXPECT_EQ(Dut(2).Erases(), 1023u);
  EXPECT_EQ(ProtocolErrors(), 0u);
  // The re-scan at power-down finds the same bad blocks.
  EXPECT_EQ(PowerDown(), 0) << Errors();
  EXPECT_TRUE(host().Failures().empty());
}

TEST_P(EraseTest, FailingBlockFailsOneSocketAndTheOthersGoOn) {
  for (int d = 1; d <= 4; ++d) Fill(d, 6, 0);
  Dut(3).FailErase(5);
  Start(GetParam());
  UseWholeDevice();
  EXPECT_EQ(Erase(), 0) << Errors();
  ASSERT_EQ(host().Failures().size(), 1u);
  const sim::FailRecord& f = host().Failures()[0];
  EXPECT_EQ(f.op, DEV_OP_ERASE);
  EXPECT_EQ(f.dut_mask, 0x04);
  EXPECT_EQ(f.address, 5u << 12);
  EXPECT_EQ(f.data, 0xC0u);  // ready and not protected
  EXPECT_TRUE(Erased(1, 6, 0));
  EXPECT_TRUE(Erased(4, 6, 0));
  EXPECT_FALSE(Erased(3, 6, 0));  // out of the job after block 5
  EXPECT_EQ(Dut(3).Erases(), 6u);
}

TEST_P(EraseTest, MapZeroChoosesImageRangeBlocksByDeviceBlock) {
  // The image covers 4 blocks; "Skip Bad Blocks" programs up to 1,004 blocks. Below that count
  // only blocks that map 0 marks used are erased, by their device block number; above it all are.
  host().ImageBlockUsedSet(0, 0, false);
  host().ImageBlockUsedSet(0, 1, false);
  for (int d = 1; d <= 4; ++d)
    for (ULONG b : {1u, 2u, 500u, 1003u, 1004u, 1020u}) Fill(d, b, 0);
  Dut(2).SetFactoryBad(1);  // moves DUT 2's image blocks, not the blocks erased
  Start(GetParam());
  EXPECT_EQ(Erase(), 0) << Errors();
  for (int d = 1; d <= 4; ++d) {
    EXPECT_FALSE(Erased(d, 1, 0));
    EXPECT_TRUE(Erased(d, 2, 0));
    EXPECT_FALSE(Erased(d, 500, 0));
    EXPECT_FALSE(Erased(d, 1003, 0));
    EXPECT_TRUE(Erased(d, 1004, 0));
    EXPECT_TRUE(Erased(d, 1020, 0));
  }
}

TEST_P(EraseTest, StopEventEndsTheEraseWithOne) {
  Fill(1, 3, 0);
  Start(GetParam());
  UseWholeDevice();
  host().SetSysEvt(1, 3);  // blocks 0 to 2 go, block 3 finds the event
  EXPECT_EQ(Erase(), 1);
  EXPECT_EQ(Dut(1).Erases(), 3u);
  EXPECT_FALSE(Erased(1, 3, 0));
}

INSTANTIATE_TEST_SUITE_P(Walks, EraseTest, ::testing::Values(STD, SM, STREAM),
                         WalkTestName);

// ---------------------------------------------------------------- the "None" scheme

struct SchemeCase {
  const char* name;
  ULONG scheme;
  uint64_t erases;  // erase commands socket 1 receives: "None" erases the factory-bad block too
};

class EraseSchemeTest : public JobOpsFixture, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(EraseSchemeTest, FactoryBadBlockIsErasedOnlyWithoutScheme) {
  host().SetValue("Bad block handling type", GetParam().scheme);
  Dut(1).SetFactoryBad(12);
  Start(SM);
  for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(0, b, true);
  EXPECT_EQ(Erase(), 0) << Errors();
  // The device keeps its factory marks through an erase, so no socket fails and a re-scan
  // still finds the block.
  EXPECT_EQ(Raw(1, 12, 0)[sim::SimNand::kPageData], 0x00);
  EXPECT_EQ(Raw(1, 12, 1)[sim::SimNand::kPageData], 0x00);
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_EQ(Dut(1).Erases(), GetParam().erases);
}

INSTANTIATE_TEST_SUITE_P(Schemes, EraseSchemeTest,
                         ::testing::Values(SchemeCase{"None", 0, 1024u}, SchemeCase{"Skip", 1, 1023u}),
                         [](const ::testing::TestParamInfo<SchemeCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- erase guided by the scheme

struct GuideCase {
  const char* name;
  bool die_option;  // the part asks for it
  bool scheme;      // the scheme asks for it
};

class GuidedEraseTest : public JobOpsFixture, public ::testing::WithParamInterface<GuideCase> {};

TEST_P(GuidedEraseTest, OnlyTheSchemesBlocksOfUsedImageBlocks) {
  UseSteer();
  if (GetParam().die_option) parms.DieOptions |= 0x01;
  Steer().guided_erase = GetParam().scheme;
  for (int d = 1; d <= 4; ++d)
    for (ULONG b = 0; b < 6; ++b) Fill(d, b, 3);
  for (int d = 1; d <= 4; ++d) Fill(d, 1010, 3);
  Dut(2).SetFactoryBad(1);   // DUT 2: image blocks 0, 1, 2, 3 on device blocks 0, 2, 3, 4
  Dut(2).FailErase(3);       // image block 2 on DUT 2
  host().ImageBlockUsedSet(0, 3, false);
  Start(SM);
  for (ULONG b = 0; b < 1024; ++b) ASSERT_TRUE(b < 4 || !host().BlockUsed(0, b));
  EXPECT_EQ(Erase(), 0) << Errors();
  // The failure names the image block.
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].op, DEV_OP_ERASE);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x02);
  EXPECT_EQ(host().Failures()[0].address, 2u << 12);
  for (int d : {1, 3, 4}) {
    SCOPED_TRACE("DUT" + std::to_string(d));
    EXPECT_TRUE(Erased(d, 0, 3));
    EXPECT_TRUE(Erased(d, 1, 3));
    EXPECT_TRUE(Erased(d, 2, 3));
    EXPECT_FALSE(Erased(d, 3, 3));  // image block 3 unused in map 0
    EXPECT_FALSE(Erased(d, 4, 3));
    EXPECT_FALSE(Erased(d, 1010, 3));  // beyond the scheme's program count: never touched
    EXPECT_EQ(Dut(d).Erases(), 3u);
  }
  EXPECT_TRUE(Erased(2, 0, 3));
  EXPECT_EQ(Raw(2, 1, 3), Pattern(2, 1, 3));  // the bad block is not in the scheme's map
  EXPECT_TRUE(Erased(2, 2, 3));
  EXPECT_FALSE(Erased(2, 3, 3));
  EXPECT_EQ(Dut(2).Erases(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Askers, GuidedEraseTest,
                         ::testing::Values(GuideCase{"part", true, false}, GuideCase{"scheme", false, true}),
                         [](const ::testing::TestParamInfo<GuideCase>& i) { return std::string(i.param.name); });

}  // namespace
