// The counted partition schemes: "QMP Max Partitions" partitions named from 0, a data offset of
// whole blocks before the device's data, the 64-word mark table, and the NComputing form's
// one-to-one first partition with holes and its block-7 rule.
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "MpfFixture.h"
#include "bbm/mpf/BBMgr_QualcommMPF_21.h"

namespace {
const ULONG kV21 = 0x73, kNC = 0xb6;
const ULONG N = 0xFFFFFFFFu;
const ULONG kBlockStride = 64 * 2112;  // one image block of this part, in bytes
const char kEndMsg[] = "Partition End Address exceeds device size.";
const char kOffsetMsg[] = "This algorithm only supports data beginning at a block offset.";

class CountedTest : public MpfFixture {
 protected:
  BBMgr_CountedQMPCore* Core() { return static_cast<BBMgr_CountedQMPCore*>(mgr); }
  // Partitions 0 to parts.size() - 1, "QMP Max Partitions" their count.
  void SetCounted(const std::vector<Part>& parts, ULONG offset_bytes = 0) {
    host().SetValue("QMP Max Partitions", ULONG(parts.size()));
    host().SetValue("QMP Data Offset", offset_bytes);
    for (size_t j = 0; j < parts.size(); ++j) {
      const std::string pre = "QMP Partition " + std::to_string(j);
      host().SetValue(pre + " Start", parts[j].start);
      host().SetValue(pre + " End", parts[j].end);
      host().SetValue(pre + " Length", parts[j].length);
    }
  }
  // count partitions, those in present as given and every other one absent (Start and End all ones).
  void SetMany(ULONG count, const std::map<ULONG, Part>& present) {
    std::vector<Part> parts(count, kAbsent);
    for (const auto& [j, p] : present) parts[j] = p;
    SetCounted(parts);
  }
  bool Setup(ULONG id) {
    AllBlocksUsed();
    return MakeInitialized(id, Params(20)) != nullptr && host().Exceptions().empty();
  }
  std::vector<ULONG> MapOf(int dut, ULONG first, ULONG n) {
    return std::vector<ULONG>(Core()->m_blk_map[dut] + first, Core()->m_blk_map[dut] + first + n);
  }
};

// ---------------------------------------------------------------- the sector map

struct FlagCase {
  const char* what;
  std::vector<Part> parts;
  ULONG offset_blocks;
  std::set<ULONG> unused;
};
std::ostream& operator<<(std::ostream& os, const FlagCase& c) { return os << c.what; }

class CountedFlags : public CountedTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(CountedFlags, OnlyThePartitionsDataStayUsed) {
  const FlagCase& c = GetParam();
  for (ULONG id : {kV21, kNC}) {
    SetCounted(c.parts, c.offset_blocks * kBlockStride);
    ASSERT_TRUE(Setup(id)) << host().Exceptions().back().message;
    EXPECT_EQ(UnusedBlocks(), c.unused) << "scheme " << id;
    EXPECT_EQ(host().BlockMapUpdates(), 1);
    Release();  // the next scheme on a fresh programmer
    prog.reset();
    prog.reset(new sim::SimProgrammer);
    Bind();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountedFlags,
    ::testing::Values(
        FlagCase{"two partitions", {{0, 99, 90}, {100, 1023, 900}}, 0, Union({BlockSet(90, 99), BlockSet(1000, 1023)})},
        // Partition 0's data are image blocks 2 to 91.
        FlagCase{"offset of two blocks",
                 {{0, 99, 90}, {100, 1023, 900}},
                 2,
                 Union({BlockSet(0, 1), BlockSet(92, 101), BlockSet(1002, 1023)})},
        // An absent partition's Start and Length are no data.
        FlagCase{"absent partition between", {{0, 9, 8}, {N, N, 500}, {100, 1023, 900}}, 0,
                 Union({BlockSet(8, 99), BlockSet(1000, 1023)})}));

// ---------------------------------------------------------------- refusals

struct CountedRefuse {
  const char* what;
  ULONG id;
  std::map<std::string, ULONG> values;  // over two partitions 0-99 (90) and 100-1023 (900), no offset
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const CountedRefuse& c) { return os << c.what; }

class CountedRefused : public CountedTest, public ::testing::WithParamInterface<CountedRefuse> {};

TEST_P(CountedRefused, InitializeEndsWith553) {
  const CountedRefuse& c = GetParam();
  SetCounted({{0, 99, 90}, {100, 1023, 900}});
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  AllBlocksUsed();
  const size_t mem = host().MemLiveBlocks();
  ASSERT_NE(Make(c.id, Params(20)), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, c.message);
  if (c.values.count("QMP Max Partitions")) {
    EXPECT_EQ(host().MemLiveBlocks(), mem) << "nothing allocated";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountedRefused,
    ::testing::Values(
        CountedRefuse{"no partitions", kV21, {{"QMP Max Partitions", 0}}, "Image Error: Number of Partitions set to 0."},
        CountedRefuse{"more partitions than blocks", kV21, {{"QMP Max Partitions", 1025}},
                      "QMP Max Partitions: 1025 is above the largest value 1024"},
        CountedRefuse{"more partitions than blocks, one-to-one form", kNC, {{"QMP Max Partitions", 1025}},
                      "QMP Max Partitions: 1025 is above the largest value 1024"},
        CountedRefuse{"offset of one page", kV21, {{"QMP Data Offset", 2112}}, kOffsetMsg},
        CountedRefuse{"offset of one block and a page", kNC, {{"QMP Data Offset", kBlockStride + 2112}}, kOffsetMsg},
        CountedRefuse{"end beyond the device", kV21, {{"QMP Partition 1 End", 1024}}, kEndMsg},
        // Image blocks 1025 and 1026 would carry partition 1's last data: the engine never walks them.
        CountedRefuse{"data past the last image block", kV21,
                      {{"QMP Data Offset", 3 * kBlockStride}, {"QMP Partition 1 Length", 923}},
                      "QMP Partition 1 Length: with the data offset of 3 blocks its data run past image block 1023"},
        CountedRefuse{"length beyond the partition", kV21, {{"QMP Partition 0 Length", 101}},
                      "Partition Length is invalid value."},
        CountedRefuse{"overlap", kNC, {{"QMP Partition 1 Start", 99}}, "Partitions overlap."},
        CountedRefuse{"missing length", kNC, {{"QMP Max Partitions", 3}}, "Missing parameter: QMP Partition 2 Start"},
        CountedRefuse{"first partition absent", kNC, {{"QMP Partition 0 Start", N}},
                      "QMP Partition 0 Start: the first partition is mapped one to one and must be present"},
        CountedRefuse{"mark position on the end code", kV21, {{"BB Mark position", 63}},
                      "\"BB Mark position\" lies beyond the bad-block mark table."}));

// The host short of memory for a map, or for the table after the four maps: 553 with a message.
TEST_F(CountedTest, NoMemoryIsRefusedWithAMessage) {
  const struct {
    size_t room;
    const char* message;
  } cases[] = {{3 * 4096, "Unable to allocate the partition block map."},
               {4 * 4096 + 64, "Unable to allocate the special bad-block mark table."}};
  for (const auto& c : cases) {
    SetCounted({{0, 99, 90}, {100, 1023, 900}});
    AllBlocksUsed();
    ASSERT_NE(Make(kV21, Params(20)), nullptr);
    host().SetMemAllocLimit(host().MemLiveBytes() + c.room);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, c.message);
    host().SetMemAllocLimit(SIZE_MAX);
  }
}

TEST_F(CountedTest, AFirstPartitionAbsentIsTakenByTheV21Form) {
  SetCounted({{N, N, 0}, {100, 1023, 900}});
  ASSERT_TRUE(Setup(kV21)) << host().Exceptions().back().message;
  EXPECT_FALSE(Core()->IsPartitionUsed(0));
  EXPECT_TRUE(Core()->IsPartitionUsed(1));
  ASSERT_EQ(Feed({{5}}), 0);
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{N, N, N, N}));
  EXPECT_EQ(Translate(100), (std::vector<ULONG>{100, 100, 100, 100}));
}

// ---------------------------------------------------------------- the maps

TEST_F(CountedTest, WithoutOffsetTheMapsAreTheTemplates) {
  SetCounted({{0, 99, 90}, {100, 1023, 900}});
  ASSERT_TRUE(Setup(kV21));
  ASSERT_EQ(Feed({{5, 6}, {}, {99, 100}, {}}), 0);
  EXPECT_EQ(MapOf(0, 0, 9), (std::vector<ULONG>{0, 1, 2, 3, 4, 7, 8, 9, 10}));
  EXPECT_EQ(MapOf(0, 89, 1), std::vector<ULONG>{91});
  EXPECT_EQ(MapOf(0, 99, 1), std::vector<ULONG>{101});
  EXPECT_EQ(Dev(2, 100), 101u);
  EXPECT_EQ(Dev(1, 100), 100u);
  EXPECT_EQ(Core()->m_part_bad_cnt[0][0], 2u);
  EXPECT_EQ(Core()->m_part_bad_cnt[2][0], 1u);
  EXPECT_EQ(Core()->m_part_bad_cnt[2][1], 1u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1024u);
}

// Image block offset + d carries device block d's data: partition 0's image blocks 2.. go to the
// good blocks of 0..99 in order, and a bad block before a Start costs its partition nothing.
TEST_F(CountedTest, DataOffsetPutsImageBlockOffsetPlusDOnDeviceBlockD) {
  SetCounted({{0, 99, 90}, {100, 1023, 900}}, 2 * kBlockStride);
  ASSERT_TRUE(Setup(kV21));
  ASSERT_EQ(Feed({{5, 6}, {99}, {}, {101}}), 0);
  EXPECT_EQ(Translate(0), (std::vector<ULONG>{N, N, N, N}));
  EXPECT_EQ(Translate(1), (std::vector<ULONG>{N, N, N, N}));
  EXPECT_EQ(Translate(2), (std::vector<ULONG>{0, 0, 0, 0}));
  EXPECT_EQ(Devs(0, 2, 8), (std::vector<ULONG>{0, 1, 2, 3, 4, 7, 8, 9}));
  EXPECT_EQ(Translate(91), (std::vector<ULONG>{91, 89, 89, 89}));
  // Partition 1 from image block 102 on device block 100; Skt1's bad block 99 is partition 0's.
  EXPECT_EQ(Translate(102), (std::vector<ULONG>{100, 100, 100, 100}));
  EXPECT_EQ(Translate(103), (std::vector<ULONG>{101, 101, 101, 102}));
  EXPECT_EQ(Translate(1001), (std::vector<ULONG>{999, 999, 999, 1000}));
}

TEST_F(CountedTest, TooManyBadBlocksFailOnlyThatSocket) {
  SetCounted({{0, 9, 8}, {10, 1023, 1000}});
  ASSERT_TRUE(Setup(kV21));
  // Two spare blocks in partition 0: two bad pass on DUT 1, three fail DUT 0 (socket 4).
  ASSERT_EQ(Feed({{1, 2, 3}, {4, 5}, {}, {}}), 0);
  EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"});
  EXPECT_EQ(host().FailedDUTMask(), 0x1);
}

// ---------------------------------------------------------------- more than 28 partitions

// Up to one partition for each device block: a few given, the rest absent, or all present.
struct ManyCase {
  const char* what;
  ULONG id;
  ULONG count;
  std::map<ULONG, Part> present;  // the others absent; empty: partition j = block j, one data block
  std::vector<std::vector<ULONG>> bad;
  std::set<ULONG> unused;
  std::map<ULONG, std::vector<ULONG>> translations;  // image block: the four device blocks
  std::vector<std::string> log;                       // after the posted lists
  ULONG failed_mask;
};
std::ostream& operator<<(std::ostream& os, const ManyCase& c) { return os << c.what; }

class CountedMany : public CountedTest, public ::testing::WithParamInterface<ManyCase> {};

TEST_P(CountedMany, EveryPartitionTheJobCountsIsReadFlaggedAndMapped) {
  const ManyCase& c = GetParam();
  if (c.present.empty()) {
    std::vector<Part> parts;
    for (ULONG j = 0; j < c.count; ++j) parts.push_back(Part{j, j, 1});
    SetCounted(parts);
  } else {
    SetMany(c.count, c.present);
  }
  ASSERT_TRUE(Setup(c.id)) << host().Exceptions().back().message;
  EXPECT_EQ(Core()->m_part_num, c.count);
  for (ULONG j = 0; j < c.count; ++j)
    EXPECT_EQ(Core()->IsPartitionUsed(j), c.present.empty() || c.present.count(j) != 0) << "partition " << j;
  EXPECT_EQ(UnusedBlocks(), c.unused);
  EXPECT_EQ(host().BlockMapUpdates(), 1);
  ASSERT_EQ(Feed(c.bad), 0);
  for (const auto& [img, devs] : c.translations) EXPECT_EQ(Translate(img), devs) << "image block " << img;
  EXPECT_EQ(LogAfterPostedLists(), c.log);
  EXPECT_EQ(host().FailedDUTMask(), c.failed_mask);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountedMany,
    ::testing::Values(
        // Partition 28, the 29th, skips DUT 1's bad block 510 inside itself.
        ManyCase{"29, the last present",
                 kV21,
                 29,
                 {{0, {0, 99, 90}}, {28, {500, 599, 95}}},
                 {{}, {510}, {}, {}},
                 Union({BlockSet(90, 499), BlockSet(595, 1023)}),
                 {{500, {500, 500, 500, 500}}, {510, {510, 511, 510, 510}}, {594, {594, 595, 594, 594}}},
                 {},
                 0},
        // The first partition one to one with a hole on DUT 0; partition 40 skips, partition 63
        // has no spare block and fails DUT 3 (socket 1) alone.
        ManyCase{"64, one to one first",
                 kNC,
                 64,
                 {{0, {0, 9, 10}}, {40, {100, 199, 98}}, {63, {1000, 1023, 24}}},
                 {{3}, {}, {150}, {1010}},
                 Union({BlockSet(10, 99), BlockSet(198, 999)}),
                 {{3, {3, 3, 3, 3}},
                  {150, {150, 150, 151, 150}},
                  {197, {197, 197, 198, 197}},
                  {1000, {1000, 1000, 1000, 1000}}},
                 {"Not enough blocks in partition 63 on DUT1 \n"},
                 0x8},
        ManyCase{"1024, three present",
                 kV21,
                 1024,
                 {{0, {0, 255, 250}}, {511, {256, 511, 250}}, {1023, {512, 1023, 500}}},
                 {{}, {}, {}, {300, 1000}},
                 Union({BlockSet(250, 255), BlockSet(506, 511), BlockSet(1012, 1023)}),
                 {{299, {299, 299, 299, 299}}, {300, {300, 300, 300, 301}}, {1000, {1000, 1000, 1000, 1001}},
                  {1011, {1011, 1011, 1011, 1012}}},
                 {},
                 0},
        // Every block its own partition, none spare: a bad block fails its socket naming its
        // partition.
        ManyCase{"1024, all present",
                 kNC,
                 1024,
                 {},
                 {{}, {900}, {}, {}},
                 {},
                 {{0, {0, 0, 0, 0}}, {899, {899, 899, 899, 899}}, {1023, {1023, 1023, 1023, 1023}}},
                 {"Not enough blocks in partition 900 on DUT3 \n"},
                 0x2}),
    [](const ::testing::TestParamInfo<ManyCase>& i) { return "Case" + std::to_string(i.index); });

// A partition beyond the listed 28 is named in its refusal as in the job.
TEST_F(CountedTest, APartitionBeyondTheListedOnesIsNamedWhenMissing) {
  for (ULONG id : {kV21, kNC}) {
    SetMany(40, {{0, {0, 99, 90}}});
    host().ClearValue("QMP Partition 35 End");
    AllBlocksUsed();
    ASSERT_NE(Make(id, Params(20)), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, "Missing parameter: QMP Partition 35 End");
    Release();
    prog.reset();
    prog.reset(new sim::SimProgrammer);
    Bind();
  }
}

// ---------------------------------------------------------------- the mark table

struct MarkCase {
  const char* what;
  sim::NandGeometry geometry;
  long position;  // -1: not given
  std::map<int, USHORT> marks;
};
std::ostream& operator<<(std::ostream& os, const MarkCase& c) { return os << c.what; }

class CountedMarks : public CountedTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(CountedMarks, SixtyFourWordsWithTheDefaultAndTheGivenPosition) {
  const MarkCase& c = GetParam();
  SetCounted({{0, 99, 90}});
  if (c.position >= 0) host().SetValue("BB Mark position", ULONG(c.position));
  ASSERT_NE(MakeInitialized(kV21, geometry::SchemeParams(c.geometry, &host())), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  ASSERT_TRUE(mgr->HasSpecialBBmark());
  std::vector<USHORT> want(64, 0);
  want[63] = 15;
  for (const auto& m : c.marks) want[size_t(m.first)] = m.second;
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), 64), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountedMarks,
    ::testing::Values(MarkCase{"x8 large page", sim::ProductGeometry(), -1, {{0, 3}}},
                      MarkCase{"x8 large page at 6", sim::ProductGeometry(), 6, {{0, 3}, {6, 3}}},
                      MarkCase{"x8 small page", {8, 512, 16, 32, 1024, 20}, -1, {{5, 3}}},
                      MarkCase{"x8 small page at 0", {8, 512, 16, 32, 1024, 20}, 0, {{0, 3}, {5, 3}}},
                      MarkCase{"x16", geometry::X16(), -1, {{0, 1}}},
                      MarkCase{"x16 at byte 6: word 3", geometry::X16(), 6, {{0, 1}, {3, 1}}}));

// ---------------------------------------------------------------- the NComputing form

// A bad block in the first partition is a hole on that socket alone: its map entry stays all
// ones, the socket keeps the block itself with no page of it, and nothing moves.
TEST_F(CountedTest, NcFirstPartitionHasHolesNotSkips) {
  SetCounted({{0, 9, 10}, {10, 1023, 1000}});
  ASSERT_TRUE(Setup(kNC));
  ASSERT_EQ(Feed({{3}, {}, {}, {}}), 0);
  EXPECT_EQ(MapOf(0, 0, 6), (std::vector<ULONG>{0, 1, 2, N, 4, 5}));
  EXPECT_EQ(MapOf(1, 0, 6), (std::vector<ULONG>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Translate(3), (std::vector<ULONG>{3, 3, 3, 3}));
  EXPECT_TRUE(mgr->PlacementOnBadBlockIntended(3, 0, 3));
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(3, 1, 3));
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(4, 0, 4));
  EXPECT_TRUE(mgr->BBMDisturbBlankCheck());
  EXPECT_EQ(Core()->m_part_bad_cnt[0][0], 0u);
  EXPECT_TRUE(LogAfterPostedLists().empty());

  std::vector<UCHAR> image(size_t(16) * kBlockStride, 0x5A);
  ImagePageInfo info = WindowOver(image);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  UCHAR* data[4] = {};
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(3, 7, mode, data, info); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(data[0], nullptr);
  const UCHAR* page = image.data() + (3 * 64 + 7) * 2112;
  EXPECT_EQ(data[1], page);
  EXPECT_EQ(data[3], page);
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(4, 0, mode, data, info); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
}

// The later partitions skip as the Qualcomm scheme does; a bad block 7 fails the socket once for each
// present partition after the first, each line after that partition's count check.
TEST_F(CountedTest, NcBlockSevenBadRepeatsForEachLaterPartition) {
  SetCounted({{0, 9, 10}, {10, 19, 8}, {N, N, 0}, {20, 1023, 1000}});
  ASSERT_TRUE(Setup(kNC));
  ASSERT_EQ(Feed({{}, {7, 11, 12, 13}, {}, {}}), 0);
  EXPECT_EQ(LogAfterPostedLists(),
            (std::vector<std::string>{"Not enough blocks in partition 1 on DUT3 \n", "Block#7 is bad on DUT3 \n",
                                      "Block#7 is bad on DUT3 \n"}));
  EXPECT_EQ(Devs(2, 10, 3), (std::vector<ULONG>{10, 11, 12}));
  EXPECT_EQ(Devs(1, 10, 3), (std::vector<ULONG>{10, 14, 15}));
}

// The hole follows the data offset: image block offset + d is device block d.
TEST_F(CountedTest, NcHoleWithADataOffset) {
  SetCounted({{0, 9, 10}, {10, 1021, 1000}}, 2 * kBlockStride);
  ASSERT_TRUE(Setup(kNC));
  ASSERT_EQ(Feed({{}, {}, {4}, {}}), 0);
  EXPECT_EQ(Translate(6), (std::vector<ULONG>{4, 4, 4, 4}));
  EXPECT_EQ(MapOf(2, 6, 1), std::vector<ULONG>{N});
  EXPECT_TRUE(mgr->PlacementOnBadBlockIntended(6, 2, 4));
  EXPECT_EQ(Translate(12), (std::vector<ULONG>{10, 10, 10, 10}));
  EXPECT_EQ(Translate(1), (std::vector<ULONG>{N, N, N, N}));
}

// The last socket failing ends the power-up: the scan's hand-over is refused.
TEST_F(CountedTest, LastSocketFailingIsTheAnswer) {
  SetCounted({{0, 9, 10}, {10, 19, 8}, {20, 1023, 1000}});
  ASSERT_TRUE(Setup(kNC));
  EXPECT_EQ(Feed({{7}, {7}, {7}, {7}}), 1);
  EXPECT_EQ(host().FailedDUTMask(), 0xF);
}

}  // namespace
