// The map builder with the parameters that partition schemes other than the Qualcomm scheme give it.
#include <gtest/gtest.h>

#include "MpfFixture.h"
#include "bbm/mpf/PartitionMap.h"

namespace {
const ULONG N = 0xFFFFFFFFu;
}  // namespace

class PartitionMapTest : public MpfFixture {
 protected:
  void SetUp() override {
    MpfFixture::SetUp();
    ASSERT_NE(MakeInitialized(0, Params()), nullptr);  // any scheme object serves the builder
    for (int s = 0; s < 4; ++s) {
      store[s].assign(1024, 0);
      maps[s] = store[s].data();
      cnt[s] = counts[s];
    }
  }
  int Build(const std::vector<PartitionSpan>& spans, const PartitionMapRule& rule = kPartitionRuleDUT) {
    bool r = false;
    if (!Run([&] { r = BuildPartitionMaps(*mgr, spans.data(), ULONG(spans.size()), maps, cnt, rule, "test"); }))
      return -1;
    return r ? 1 : 0;
  }
  std::vector<ULONG> store[4];
  PartitionBlockMap* maps[4] = {};
  ULONG counts[4][4] = {};
  ULONG* cnt[4] = {};
};

TEST_F(PartitionMapTest, ImageBlocksShiftedAgainstTheDevice) {
  // Image blocks 4 on go to device blocks 8 on, as a fixed layout with a boot area does it.
  ASSERT_EQ(Feed({{9}}), 0);
  ASSERT_EQ(Build({{true, 8, 1023, 4, 8, 20}}), 0);
  EXPECT_EQ(store[0][3], N);
  EXPECT_EQ(store[0][4], 8u);
  EXPECT_EQ(store[0][5], 10u);
  EXPECT_EQ(store[1][5], 9u);
  EXPECT_EQ(counts[0][0], 1u);
}

TEST_F(PartitionMapTest, SignedSpareFailsAnOverfullPartitionEvenWithoutBadBlocks) {
  host().ClearLogs();
  ASSERT_EQ(Build({{true, 0, 9, 0, 0, -1}, {true, 10, 99, 10, 10, 0}}, kPartitionRuleSpacedSkt), 1);
  EXPECT_EQ(host().EventLog().front(), "Not enough blocks in partition 0 on skt 4 \n");
  EXPECT_EQ(host().FailedDUTMask(), 0xF);
}

TEST_F(PartitionMapTest, ListInAnyOrderStillSkipsEveryBadBlock) {
  // Out of order, as blocks listed for marking follow the scan's: the builder sorts its input.
  ASSERT_TRUE(ReportByHand({{12, 10}}));
  ASSERT_EQ(Build({{true, 8, 15, 8, 8, 4}}), 0);
  EXPECT_EQ(std::vector<ULONG>(store[0].begin() + 8, store[0].begin() + 16),
            (std::vector<ULONG>{8, 9, 11, 13, 14, 15, 16, 17}));
  EXPECT_EQ(counts[0][0], 2u);
}

TEST_F(PartitionMapTest, AbsentSpansAndMissingMapsArePassedOver) {
  maps[2] = nullptr;
  ASSERT_EQ(Build({{false, 0, 5000, 0, 0, 0}, {true, 20, 29, 20, 20, 5}}), 0);
  EXPECT_EQ(store[0][0], N);
  EXPECT_EQ(store[0][20], 20u);
  EXPECT_EQ(store[2][20], 0u);
  ULONG phys[4];
  PartitionMapTranslate(maps, 1024, 20, phys);
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{20, 20, N, 20}));
  PartitionMapTranslate(maps, 1024, 1024, phys);
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{N, N, N, N}));
}

TEST_F(PartitionMapTest, InvariantChecksUseTheRuleTexts) {
  EXPECT_EQ(Build({{true, 0, 1024, 0, 0, 10}}, kPartitionRuleSpacedSkt), -1);
  ExpectLastError(32, "assert failed: endPart < m_dev_blocks");
  EXPECT_EQ(Build({{true, 0, 10, 0x80000000u, 0, 10}}), -1);
  ExpectLastError(32, "assert failed: logBlock>=0");
  EXPECT_EQ(Build({{true, 0, 10, 0x80000000u, 0, 10}}, kPartitionRuleSpacedSkt), -1);
  ExpectLastError(32, "assert failed: logBlock >= 0");
}

TEST_F(PartitionMapTest, PairRangeTakesTwoConsecutiveGoodBlocksFromTheCandidate) {
  ASSERT_EQ(Feed({{3, 6}}), 0);
  PartitionSpan span{true, 0, 15, 0, 0, 8};
  span.pairs = true, span.pair_first = 4, span.pair_last = 7;
  ASSERT_EQ(Build({span}), 0);
  // 3 is bad: the pair range starts at candidate 5, whose pair 5-6 holds bad block 6.
  EXPECT_EQ(std::vector<ULONG>(store[0].begin(), store[0].begin() + 10),
            (std::vector<ULONG>{0, 1, 2, 4, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(std::vector<ULONG>(store[1].begin(), store[1].begin() + 10),
            (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(counts[0][0], 2u);
}

TEST_F(PartitionMapTest, AUsedBlockPastItsEndFailsTheSocketOncePerPartition) {
  // Ten spare blocks by the count, but the used blocks 2 and 3 of partition 0 land past its End 3.
  for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(1, b, b != 1 && b != 9);
  ASSERT_EQ(Feed({{1, 2}, {}, {}, {5}}), 0);
  host().ClearLogs();
  ASSERT_EQ(Build({{true, 0, 3, 0, 0, 10}, {true, 4, 9, 4, 4, 10}}), 0);
  EXPECT_EQ(host().EventLog(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"});
  EXPECT_EQ(host().FailedDUTMask(), 0x1);
  // Unused, block 9 of DUT index 3 may land past the End.
  EXPECT_EQ(store[3][9], 10u);
  host().ImageBlockUsedSet(1, 9, true);
  host().ClearLogs();
  ASSERT_EQ(Build({{true, 0, 3, 0, 0, 10}, {true, 4, 9, 4, 4, 10}}), 0);
  EXPECT_EQ(host().EventLog(), (std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n",
                                                         "Not enough blocks in partition 1 on DUT1 \n"}));
}

TEST_F(PartitionMapTest, IdentityStartAndCountOnlySpans) {
  // A table partition is counted and checked but placed by the scheme: its entries stay where
  // the identity start put them, as do the blocks outside every span.
  PartitionMapRule rule = kPartitionRuleDUT;
  rule.start_identity = true;
  ASSERT_EQ(Feed({{3, 1021}, {1020, 1021, 1022}}), 0);
  PartitionSpan data{true, 0, 9, 0, 0, 5};
  PartitionSpan table{true, 1020, 1023, 1020, 1020, 2};
  table.count_only = true;
  host().ClearLogs();
  ASSERT_EQ(Build({data, table}, rule), 0);
  EXPECT_EQ(store[0][2], 2u);
  EXPECT_EQ(store[0][3], 4u);
  EXPECT_EQ(store[0][500], 500u);
  EXPECT_EQ(store[0][1021], 1021u);
  EXPECT_EQ(counts[0][1], 1u);
  EXPECT_EQ(counts[1][1], 3u);
  // Three bad blocks in a table partition with two spare blocks still fail the socket.
  EXPECT_EQ(host().FailedDUTMask(), 0x2);
  EXPECT_EQ(host().EventLog().front(), "Not enough blocks in partition 1 on DUT3 \n");
}

struct TopDownCase {
  const char* what;
  std::vector<ULONG> bad;
  std::vector<TopDownBlock> blocks;
  ULONG floor, max_shift;
  ULONG placed;
  std::vector<ULONG> want;  // the device block of each placed entry
};

class TopDownTest : public ::testing::TestWithParam<TopDownCase> {};

TEST_P(TopDownTest, HighestGoodBlockBelowTheOneBefore) {
  const TopDownCase& c = GetParam();
  std::vector<ULONG> map(1024, 0xAAAA);
  EXPECT_EQ(MapTopDown(c.bad, c.blocks.data(), ULONG(c.blocks.size()), c.floor, c.max_shift, map.data()), c.placed);
  for (ULONG k = 0; k < c.placed; ++k) EXPECT_EQ(map[c.blocks[k].img], c.want[k]) << "entry " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopDownTest,
    ::testing::Values(
        TopDownCase{"no bad blocks: the identity", {}, {{1023, 1023}, {1022, 1022}}, 1020, N, 2, {1023, 1022}},
        TopDownCase{"top bad: main and mirror one down", {1023}, {{1023, 1023}, {1022, 1022}}, 1020, N, 2, {1022, 1021}},
        TopDownCase{"main from a lower End", {1020}, {{1023, 1021}, {1021, 1021}}, 1018, N, 2, {1021, 1019}},
        TopDownCase{"nothing left above the floor", {1021, 1022}, {{1023, 1023}, {1022, 1022}, {1021, 1021}}, 1020, N,
                    2, {1023, 1020}},
        TopDownCase{"more than the shift down", {1019, 1020, 1021, 1022, 1023}, {{1023, 1023}}, 0, 4, 0, {}},
        TopDownCase{"four from the top within the shift", {1022}, {{1023, 1023}, {1022, 1022}, {1021, 1021}, {1020, 1020}},
                    0, 4, 4, {1023, 1021, 1020, 1019}}));

// ---------------------------------------------------------------- data offset, holes, a required block

TEST_F(PartitionMapTest, ImageNumberingAheadOfTheDeviceFillsThroughEndPlusTheShift) {
  // Image blocks 3.. carry device blocks 0..: entries 3 to 12 over device blocks 0 to 9.
  ASSERT_EQ(Feed({{2}}), 0);
  PartitionSpan span{true, 0, 9, 3, 0, 2};
  span.img_shift = 3;
  ASSERT_EQ(Build({span}), 0);
  EXPECT_EQ(std::vector<ULONG>(store[0].begin(), store[0].begin() + 14),
            (std::vector<ULONG>{N, N, N, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, N}));
  EXPECT_EQ(store[1][12], 9u);
  EXPECT_EQ(counts[0][0], 1u);
}

TEST_F(PartitionMapTest, OneToOneLeavesHolesAndCountsNothing) {
  host().ClearLogs();
  ASSERT_EQ(Feed({{1, 2, 3}}), 0);
  host().ClearLogs();
  PartitionSpan span{true, 0, 5, 0, 0, 0};
  span.one_to_one = true;
  ASSERT_EQ(Build({span}), 0);
  EXPECT_EQ(std::vector<ULONG>(store[0].begin(), store[0].begin() + 7), (std::vector<ULONG>{0, N, N, N, 4, 5, N}));
  EXPECT_EQ(counts[0][0], 0u);
  EXPECT_TRUE(host().EventLog().empty());
  EXPECT_EQ(host().FailedDUTMask(), 0);
}

TEST_F(PartitionMapTest, RequiredGoodBlockFailsOncePerCountedPartition) {
  ASSERT_EQ(Feed({{}, {7}}), 0);
  host().ClearLogs();
  PartitionMapRule rule = kPartitionRuleDUT;
  rule.required_good = 7;
  rule.required_bad_line = "Block %d is bad \n";
  PartitionSpan first{true, 0, 9, 0, 0, 0};
  first.one_to_one = true;  // not counted: no line for it
  ASSERT_EQ(Build({first, {true, 10, 19, 10, 10, 2}, {true, 20, 29, 20, 20, 2}}, rule), 0);
  EXPECT_EQ(host().EventLog(), (std::vector<std::string>{"Block 3 is bad \n", "Block 3 is bad \n"}));
  EXPECT_EQ(host().FailedDUTMask(), 0x2);
}

// In place by groups of three keeping a group's good blocks: blocks 0-5 with 3 and 4 bad keep
// 0-2 and 5; with 5 bad too the second group has none and the socket fails, and the zone's next
// span is then left all ones on that socket while another zone's span is filled.
TEST_F(PartitionMapTest, InPlaceGroupsKeepTheirGoodBlocksAndAnEmptyGroupEndsTheZone) {
  ASSERT_EQ(Feed({{3, 4}, {3, 4, 5}}), 0);
  auto group = [](ULONG first, ULONG last, ULONG zone) {
    PartitionSpan s{true, first, last, first, first, 0};
    s.in_place = true, s.group = 3, s.zone = zone;
    return s;
  };
  ASSERT_EQ(Build({group(0, 5, 1), group(6, 8, 1), group(9, 11, 2)}, kPartitionRuleSKT), 0);
  EXPECT_EQ(std::vector<ULONG>(store[0].begin(), store[0].begin() + 12),
            (std::vector<ULONG>{0, 1, 2, N, N, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 3 \n"));
  EXPECT_TRUE(host().SocketFailed(2));
  EXPECT_FALSE(host().SocketFailed(1));
  EXPECT_EQ(std::vector<ULONG>(store[1].begin() + 6, store[1].begin() + 12),
            (std::vector<ULONG>{N, N, N, 9, 10, 11}));
}

// Pairs dropped whole: a socket fails only when no pair of the span is left.
TEST_F(PartitionMapTest, InPlacePairsDropAPairWithABadBlockWhole) {
  ASSERT_EQ(Feed({{5}, {3, 4, 7}}), 0);
  PartitionSpan s{true, 2, 7, 2, 2, 0};
  s.in_place = true, s.group = 2, s.group_whole = s.any_group = true;
  ASSERT_EQ(Build({s}), 0);
  EXPECT_EQ(std::vector<ULONG>(store[0].begin() + 2, store[0].begin() + 8), (std::vector<ULONG>{2, 3, N, N, 6, 7}));
  EXPECT_FALSE(host().SocketFailed(1));
  EXPECT_TRUE(host().SocketFailed(2));
}
