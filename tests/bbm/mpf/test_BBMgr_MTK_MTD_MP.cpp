// The MTK MTD partitions: physical starts and data sizes in bytes, the data back to back in the
// image, each block skipped over the socket's bad blocks counted from device block 0.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "MpfFixture.h"

namespace {
const ULONG kMtd = 0xd5;
const ULONG kB = 2048 * 64;  // main-area bytes of a block
const ULONG kNone = 0xFFFFFFFFu;

struct Mtd {
  ULONG phys_start;  // bytes, kNone: not given
  ULONG size;        // bytes, kNone: not given
};

class MtdTest : public MpfFixture {
 protected:
  void SetParts(const std::vector<Mtd>& parts) {
    for (size_t n = 0; n < parts.size(); ++n) {
      const std::string pre = "Partition " + std::to_string(n);
      if (parts[n].phys_start != kNone) host().SetValue(pre + " Physical Start", parts[n].phys_start);
      if (parts[n].size != kNone) host().SetValue(pre + " Data Size", parts[n].size);
    }
  }
  bool Prepare(const std::vector<Mtd>& parts) {
    SetParts(parts);
    AllBlocksUsed();
    return MakeInitialized(kMtd, Params(20)) != nullptr && host().Exceptions().empty();
  }
};

// The worked example: image blocks 0-9 in partition 0, 10-14 in partition 1 at block 20; three bad
// blocks below 20 move image block 10 to 23.
TEST_F(MtdTest, DataBackToBackSkippedFromBlockZero) {
  ASSERT_TRUE(Prepare({{0, 10 * kB}, {20 * kB, 5 * kB}})) << host().Exceptions().back().message;
  EXPECT_EQ(UnusedBlocks(), BlockSet(15, 1023));
  EXPECT_EQ(host().BlockMapUpdates(), 1);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1024u);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  ASSERT_EQ(Feed({{}, {3, 4, 5}, {21}, {9}}), 0);
  EXPECT_EQ(Translate(9), (std::vector<ULONG>{9, 12, 9, 10}));
  EXPECT_EQ(Translate(10), (std::vector<ULONG>{20, 23, 20, 21}));
  EXPECT_EQ(Translate(11), (std::vector<ULONG>{21, 24, 22, 22}));
  EXPECT_TRUE(Logged("Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#10\n"));
  EXPECT_TRUE(Logged("Partition #1: PhyStartBlock#20, DataStartBlock#10, DataBlocks#5\n"));
  EXPECT_TRUE(Logged("Please note data blocks should be continuously allocated, NO padding data!!!!\n"));
  EXPECT_TRUE(Logged("Please note FW >= 5.35.00 required!!!!\n"));
}

// A partial last block is programmed and the next partition's data follows it; a start given
// without a size is an empty partition; a size without a start moves the later data starts and
// its own blocks are flagged unused; a start within a block is that block.
TEST_F(MtdTest, SizesRoundUpAndEntriesWithoutAStartOrSize) {
  ASSERT_TRUE(Prepare({{0, 2 * kB + 1}, {40 * kB, kNone}, {kNone, 4 * kB}, {60 * kB + 5, kB}}))
      << host().Exceptions().back().message;
  // Partition 0: image 0-2; partition 2: image 3-6 (unused); partition 3: image 7 at block 60.
  EXPECT_EQ(UnusedBlocks(), Union({BlockSet(3, 6), BlockSet(8, 1023)}));
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  EXPECT_EQ(Translate(2), (std::vector<ULONG>{2, 2, 2, 2}));
  EXPECT_EQ(Translate(7), (std::vector<ULONG>{60, 60, 60, 60}));
  EXPECT_FALSE(Run([&] { Translate(8); }));
  ExpectLastError(40, "");
  EXPECT_FALSE(Run([&] { Translate(4); }));
  ExpectLastError(40, "");
}

struct MtdRefuse {
  const char* what;
  std::vector<Mtd> parts;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const MtdRefuse& c) { return os << c.what; }

class MtdRefused : public MtdTest, public ::testing::WithParamInterface<MtdRefuse> {};

TEST_P(MtdRefused, OverlapOrPastTheDeviceIs553) {
  const MtdRefuse& c = GetParam();
  SetParts(c.parts);
  ExpectInitialize(kMtd, Params(20), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Mtd, MtdRefused,
    ::testing::Values(
        MtdRefuse{"past_device", {{0, kB}, {1020 * kB, 5 * kB}}, "Partition 1: blocks 1020 to 1024 lie beyond the device's 1024 blocks"},
        MtdRefuse{"overlap", {{0, 10 * kB}, {9 * kB, kB}}, "Partitions 0 and 1 overlap on the device"},
        MtdRefuse{"touching", {{0, 10 * kB}, {10 * kB, kB}, {1023 * kB, kB}}, nullptr},
        // An empty partition claims no block.
        MtdRefuse{"empty_inside", {{0, 10 * kB}, {5 * kB, kNone}}, nullptr}));

// A socket whose bad blocks push a used block past the device fails alone with the partition's
// line; the other sockets and the translation go on.
TEST_F(MtdTest, ASocketPushedPastTheDeviceFailsAlone) {
  ASSERT_TRUE(Prepare({{0, 4 * kB}, {1020 * kB, 4 * kB}}));
  ASSERT_EQ(Feed({{}, {100}, {1021}, {}}), 0);
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Not enough blocks in partition 1 on SKT 3 \n",
                                                             "Not enough blocks in partition 1 on SKT 2 \n"}));
  ASSERT_EQ(host().Failures().size(), 2u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(host().Failures()[1].dut_mask, 0x4);
  EXPECT_EQ(host().Failures()[0].op, AlgorithmTypes::READ);
  std::vector<ULONG> got;
  ASSERT_TRUE(Run([&] { got = Translate(7); }));
  EXPECT_EQ(got[0], 1023u);
  EXPECT_EQ(got[3], 1023u);
}

// The last used block decides: blocks past it that the job does not program need no room.
TEST_F(MtdTest, OnlyUsedBlocksNeedRoom) {
  SetParts({{0, 4 * kB}, {1020 * kB, 4 * kB}});
  for (ULONG b = 0; b < 7; ++b) host().ImageBlockUsedSet(1, b, true);
  ASSERT_NE(MakeInitialized(kMtd, Params(20)), nullptr);
  ASSERT_TRUE(host().Exceptions().empty());
  ASSERT_EQ(Feed({{}, {100}, {}, {}}), 0);
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_EQ(Translate(6), (std::vector<ULONG>{1022, 1023, 1022, 1022}));
}
}  // namespace
