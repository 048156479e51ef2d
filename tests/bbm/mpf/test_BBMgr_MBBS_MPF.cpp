/*
 * Checks which device block each image block lands on when partitions are mapped by three rules:
 * in place, by pairs, and by skipping bad blocks. A test lays out the partitions, marks blocks as
 * used, initializes the manager and then feeds it one bad-block list per DUT index; a list left
 * out stands for a device without bad blocks. The layout and the host values have to be set before
 * initialization, which checks them. After the feed, the tests read the mapping entries, the
 * device placement, the page data pointers and the socket failures.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "MbbsFixture.h"
#include "bbm/mpf/BBMgr_MBBS_MPF.h"

namespace {
const ULONG kMbbs = 0xf3;
// All ones means "not given" for a partition field or a zone limit, and "left out on this socket"
// for a mapping entry.
const ULONG N = 0xFFFFFFFFu;

class MbbsTest : public MbbsFixture {
 protected:
  // The cast is unchecked, so it is valid only after the manager was made with kMbbs.
  BBMgr_MBBS_MPF* Mbbs() { return static_cast<BBMgr_MBBS_MPF*>(mgr); }
  // Partition 0 in place on 0-9, partition 1 by pairs on 10-19, partition 2 skipping on 20-39,
  // each with 10 data blocks.
  void ThreeZones() { SetMbbs({{0, 10, 10}, {10, 10, 10}, {20, 10, 20}}); }
};
}  // namespace

TEST_F(MbbsTest, WithoutZoneLimitsPartition0IsInPlacePartition1ByPairsTheRestSkip) {
  ThreeZones();
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kMbbs, Params()), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  EXPECT_EQ(Mbbs()->m_bbs_part[0], 0u);
  EXPECT_EQ(Mbbs()->m_bbs_part[1], 1u);
  // The end is inclusive and follows the size, not the data length: 20 + 20 - 1 = 39, while the
  // data stops at 29.
  EXPECT_EQ(Mbbs()->m_part_end[2], 39u);
  // Data 0-9, 10-19, 20-29 used; 30 to the end flagged.
  EXPECT_EQ(UnusedBlocks(), BlockSet(30, 1023));
  EXPECT_TRUE(mgr->BBMDisturbBlankCheck());
  EXPECT_TRUE(mgr->HasSpecialBBmark());
  EXPECT_NE(mgr->GetSpecialBBmark(), nullptr);
}

// ---------------------------------------------------------------- the zone fills

struct MbbsZoneCase {
  const char* what;
  std::vector<ULONG> bad;  // on DUT index 0
  std::vector<ULONG> entries;  // entries 0 to 29 of DUT index 0
  const char* fail_line;       // null: no socket fails
};
std::ostream& operator<<(std::ostream& os, const MbbsZoneCase& c) { return os << c.what; }

class MbbsZones : public MbbsTest, public ::testing::WithParamInterface<MbbsZoneCase> {};

// Two socket numberings meet here. SocketFailed() takes the DUT index plus 1, while the log text
// counts down from 4, so index 0 is socket 1 but "SKT 4", and index 2 is socket 3 but "SKT 2".
TEST_P(MbbsZones, EachZoneFillsItsPartitionByItsRule) {
  const MbbsZoneCase& c = GetParam();
  ThreeZones();
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kMbbs, Params()), nullptr);
  ASSERT_EQ(Feed({c.bad}), 0);
  // Failing cases carry an empty entries list, so the test has to return before c.entries is
  // indexed.
  if (c.fail_line) {
    EXPECT_TRUE(Logged(c.fail_line));
    EXPECT_TRUE(host().SocketFailed(1));
    return;
  }
  EXPECT_FALSE(host().SocketFailed(1));
  EXPECT_EQ(Entries(0, 0, 30), c.entries);
  EXPECT_EQ(Entries(1, 0, 30), Seq(0, 30));  // the other sockets keep every block in place
  for (ULONG b = 0; b < 20; ++b) {
    // A block left out stays itself on the socket, the placement guard told it is meant.
    EXPECT_EQ(Dev(0, b), b);
    const bool hole = c.entries[b] == N;
    const bool bad = std::find(c.bad.begin(), c.bad.end(), b) != c.bad.end();
    EXPECT_EQ(mgr->PlacementOnBadBlockIntended(b, 0, b), hole) << "block " << b;
    // This holds in one direction only, since a hole can be a good block: with block 10 bad, block
    // 11 is left out as well because it shares the pair.
    if (bad) {
      EXPECT_TRUE(hole) << "block " << b;
    }
  }
  // The skip zone has no holes, so entry and device block agree. With block 25 bad, image block 25
  // sits on 26 and image block 29 on 30.
  for (ULONG b = 20; b < 30; ++b) EXPECT_EQ(Dev(0, b), c.entries[b]);
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(20, 0, 20));
}

// An in-place partition fails only when all of its blocks are bad. Five bad blocks are enough for
// the pairwise one if each hits another pair: 10, 13, 14, 17 and 18 break 10-11, 12-13, 14-15,
// 16-17 and 18-19. The skip zone fails when good blocks run short: 20 to 30 bad leaves 9 of 20
// blocks for 10 data blocks.
INSTANTIATE_TEST_SUITE_P(
    Mbbs, MbbsZones,
    ::testing::Values(
        MbbsZoneCase{"no bad block", {}, Seq(0, 30), nullptr},
        MbbsZoneCase{"second block in place", {1}, With(Seq(0, 30), {{1, N}}), nullptr},
        MbbsZoneCase{"block 5 in place", {5}, With(Seq(0, 30), {{5, N}}), nullptr},
        MbbsZoneCase{"last in-place block", {9}, With(Seq(0, 30), {{9, N}}), nullptr},
        MbbsZoneCase{"first of a pair", {10}, With(Seq(0, 30), {{10, N}, {11, N}}), nullptr},
        MbbsZoneCase{"second of a pair", {11}, With(Seq(0, 30), {{10, N}, {11, N}}), nullptr},
        MbbsZoneCase{"last pair", {19}, With(Seq(0, 30), {{18, N}, {19, N}}), nullptr},
        MbbsZoneCase{"two pairs", {13, 16}, With(Seq(0, 30), {{12, N}, {13, N}, {16, N}, {17, N}}), nullptr},
        MbbsZoneCase{"skip zone start", {20}, With(Seq(0, 30), {{20, 21}, {21, 22}, {22, 23}, {23, 24}, {24, 25},
                                                            {25, 26}, {26, 27}, {27, 28}, {28, 29}, {29, 30}}),
                 nullptr},
        MbbsZoneCase{"skip zone middle", {25}, With(Seq(0, 30), {{25, 26}, {26, 27}, {27, 28}, {28, 29}, {29, 30}}),
                 nullptr},
        MbbsZoneCase{"in-place partition all bad", Seq(0, 10), {}, "Not enough blocks in partition 0 on SKT 4 \n"},
        MbbsZoneCase{"every pair broken", {10, 13, 14, 17, 18}, {}, "Not enough blocks in partition 1 on SKT 4 \n"},
        MbbsZoneCase{"skip zone short", Seq(20, 11), {}, "Not enough blocks in partition 2 on SKT 4 \n"}));

TEST_F(MbbsTest, OneSocketFailsAloneAndTheOthersMap) {
  ThreeZones();
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kMbbs, Params()), nullptr);
  // Blocks 10 to 19 are bad on index 2 alone. Feed() still returns 0 because other sockets remain.
  ASSERT_EQ(Feed({{}, {}, Seq(10, 10)}), 0);
  EXPECT_TRUE(Logged("Not enough blocks in partition 1 on SKT 2 \n"));
  EXPECT_TRUE(host().SocketFailed(3));
  EXPECT_FALSE(host().SocketFailed(1));
  EXPECT_EQ(Entries(0, 0, 30), Seq(0, 30));
}

TEST_F(MbbsTest, ZoneLimitsMoveTheZones) {
  SetMbbs({{0, 4, 4}, {4, 4, 4}, {8, 4, 4}, {12, 4, 8}});
  // Each limit names the last partition of its zone: partitions 0 and 1 are in place, partition 2
  // goes by pairs and partition 3 skips.
  host().SetValue("ALG_MBBS: BBS 0 partition", 1);
  host().SetValue("ALG_MBBS: BBS 1 partition", 2);
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kMbbs, Params()), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  ASSERT_EQ(Feed({{5, 9, 13}}), 0);
  // Bad block 5 leaves only itself out, 9 takes its partner 8 along, and 13 shifts image blocks 13
  // to 15 up by one while 12 stays.
  EXPECT_EQ(Entries(0, 0, 16), With(Seq(0, 16), {{5, N}, {8, N}, {9, N}, {12, 12}, {13, 14}, {14, 15}, {15, 16}}));
}

// ---------------------------------------------------------------- parameter checks

struct MbbsParamCase {
  const char* what;
  std::vector<MbbsPart> parts;
  ULONG bbs0, bbs1;  // N: not given
  const char* message;  // null: taken
};
std::ostream& operator<<(std::ostream& os, const MbbsParamCase& c) { return os << c.what; }

class MbbsParams : public MbbsTest, public ::testing::WithParamInterface<MbbsParamCase> {};

TEST_P(MbbsParams, RefusesWhatTheLayoutCannotHold) {
  const MbbsParamCase& c = GetParam();
  SetMbbs(c.parts);
  // A limit of N is not written to the host, so the default stays in force.
  if (c.bbs0 != N) host().SetValue("ALG_MBBS: BBS 0 partition", c.bbs0);
  if (c.bbs1 != N) host().SetValue("ALG_MBBS: BBS 1 partition", c.bbs1);
  ExpectInitialize(kMbbs, Params(), c.message);
}

// Each part is start, data length, size. In the 32-bit case 8 + 0xFFFFFFF8 wraps to 0, which would
// look like an end below 16, yet the overlap must still be found. The size of 7 is refused only in
// the pairwise zone; with both limits at 1, partition 1 is in place and an odd size is taken.
INSTANTIATE_TEST_SUITE_P(
    Mbbs, MbbsParams,
    ::testing::Values(
        MbbsParamCase{"a good layout", {{0, 4, 8}, {8, 4, 8}, {16, 4, 8}}, N, N, nullptr},
        MbbsParamCase{"length above size", {{0, 10, 8}}, N, N, "Partition size too small for data."},
        MbbsParamCase{"partition 2 inside partition 1", {{0, 4, 8}, {8, 4, 8}, {12, 4, 8}}, N, N, "Partition overlap."},
        MbbsParamCase{"partition 1 inside partition 0", {{0, 4, 8}, {4, 4, 8}}, N, N, "Partition overlap."},
        MbbsParamCase{"partition 2 before partition 0", {{100, 4, 8}, {200, 4, 8}, {10, 4, 8}}, N, N,
                  "Partition overlap."},
        MbbsParamCase{"a sum past 32 bits", {{0, 4, 8}, {8, 4, 0xFFFFFFF8u}, {16, 4, 8}}, 0, 0, "Partition overlap."},
        MbbsParamCase{"present right after an absent one", {{0, 4, 8}, {N, N, N}, {16, 4, 8}}, N, N,
                  "Partition overlap."},
        MbbsParamCase{"a start without its length is absent", {{0, 4, 8}, {8, N, 8}}, N, N, nullptr},
        MbbsParamCase{"partition 1 after an absent partition 0", {{N, N, N}, {8, 4, 8}}, N, N, nullptr},
        MbbsParamCase{"an odd pairwise partition", {{0, 4, 8}, {8, 4, 7}}, N, N, "BBS 2 must be aligned to 2."},
        MbbsParamCase{"second limit below the first", {{0, 4, 8}}, 3, 2, "BBS Partition index error."},
        MbbsParamCase{"equal limits: no pairwise zone", {{0, 4, 8}, {8, 3, 7}}, 1, 1, nullptr}));

TEST_F(MbbsTest, AStartWithoutItsLengthLeavesThePartitionOut) {
  SetMbbs({{0, 4, 8}, {8, N, 8}});
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kMbbs, Params()), nullptr);
  EXPECT_FALSE(Mbbs()->IsPartitionUsed(1));
  // The start was given as 8, but a partition without a length is reset to absent in all its
  // fields, so later code can't take the 8 for a real start.
  EXPECT_EQ(Mbbs()->m_part_start[1], N);
  EXPECT_EQ(Mbbs()->m_part_size[1], N);
  EXPECT_EQ(UnusedBlocks(), BlockSet(4, 1023));
}

TEST_F(MbbsTest, ABlockLeftOutOnASocketHasNoPageDataThere) {
  ThreeZones();
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kMbbs, Params()), nullptr);
  ASSERT_EQ(Feed({{5}, {}, {11}}), 0);
  const ULONG page_bytes = 2112;
  std::vector<UCHAR> window(size_t(12) * 64 * page_bytes, 0xFF);
  // Address of a page in the window, which begins at block 0: block 5, page 3 is page 5 * 64 + 3 =
  // 323 of it.
  auto at = [&](ULONG b, ULONG p) { return window.data() + (size_t(b) * 64 + p) * page_bytes; };
  ImagePageInfo info = WindowOver(window);
  auto get = [&](ULONG b) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(b, 3, mode, data, info); }));
    return std::make_pair(mode, std::vector<UCHAR*>(data, data + 4));
  };
  const auto hole = get(5);
  EXPECT_EQ(hole.first, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(hole.second, (std::vector<UCHAR*>{nullptr, at(5, 3), at(5, 3), at(5, 3)}));
  const auto pair = get(10);  // the pair 10-11 left out on DUT index 2
  EXPECT_EQ(pair.first, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(pair.second, (std::vector<UCHAR*>{at(10, 3), at(10, 3), nullptr, at(10, 3)}));
  // Block 6 is in place on all four sockets, so one common page serves them and the four pointers
  // are equal.
  const auto whole = get(6);
  EXPECT_EQ(whole.first, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(whole.second, (std::vector<UCHAR*>(4, at(6, 3))));
}

TEST_F(MbbsTest, TheHandOverEndsWhenEverySocketFailed) {
  ThreeZones();
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kMbbs, Params()), nullptr);
  // One bad block in each of the five pairs of partition 1, enough to leave no whole pair.
  const std::vector<ULONG> broken = {10, 12, 14, 16, 18};
  // With no socket left Feed() returns nonzero, unlike the cases above where a single socket
  // fails.
  EXPECT_NE(Feed({broken, broken, broken, broken}), 0);
  for (int dut = 1; dut <= 4; ++dut) EXPECT_TRUE(host().SocketFailed(dut));
  EXPECT_FALSE(host().AnySocketLeft());
}

TEST_F(MbbsTest, AZonePartitionPastTheDeviceFillsOnlyTheDevicesBlocks) {
  // 8 + 0xFFFFFFF0 does not wrap, so the layout is accepted although it runs far past the 1024
  // blocks of the device.
  SetMbbs({{0, 4, 8}, {8, 4, 0xFFFFFFF0u}});
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kMbbs, Params()), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  ASSERT_EQ(Feed({{9, 1023}}), 0);
  EXPECT_FALSE(host().SocketFailed(1));
  // The fill covers the partition up to the device's end, not just its 4 data blocks: bad block
  // 1023 also takes out 1022, and 1020 and 1021 still get entries.
  EXPECT_EQ(Entries(0, 8, 4), (std::vector<ULONG>{N, N, 10, 11}));
  EXPECT_EQ(Entries(0, 1020, 4), (std::vector<ULONG>{1020, 1021, N, N}));
}
