#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "MpfFixture.h"
#include "bbm/mpf/BBMgr_MPFCore.h"

namespace {
const ULONG kQualcomm = 0x6, kQMP = 0x1a;
const ULONG N = 0xFFFFFFFFu;
const char kEndMsg[] = "Partition End Address exceeds device size.";
const char kLengthMsg[] = "Partition Length is invalid value.";
const char kStartMsg[] = "Partition Start Address is invalid value.";
const char kOverlapMsg[] = "Partitions overlap.";
const char kOrderMsg[] = "Partitions must follow each other in ascending order from partition 1 on.";
}  // namespace

class QmpTest : public MpfFixture {
 protected:
  BBMgr_MPFCore* Qmp() { return static_cast<BBMgr_MPFCore*>(mgr); }
  // Partition layout of the examples: 0-99 with 90 data blocks, 100-1023 with 900.
  void TwoPartitions() { SetPartitions({{0, 99, 90}, {100, 1023, 900}}); }
};

TEST_F(QmpTest, QualcommIsTheSkipSchemeUnderItsOwnNumber) {
  ASSERT_NE(MakeInitialized(kQualcomm, Params(20)), nullptr);
  EXPECT_EQ(host().EventLog().front(), "Bad blocking scheme = Qualcomm MSM6100 style");
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1004u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1004u);
  ASSERT_EQ(Feed({{2, 3}}), 0);
  EXPECT_EQ(Translate(2), (std::vector<ULONG>{4, 2, 2, 2}));
  EXPECT_FALSE(mgr->HasSpecialBBmark());
}

// ---------------------------------------------------------------- the flagging walk

struct WalkCase {
  const char* what;
  std::vector<Part> parts;
  std::set<ULONG> unused;
  std::map<int, ULONG> gaps;  // the others 0
};
std::ostream& operator<<(std::ostream& os, const WalkCase& c) { return os << c.what; }

class QmpWalk : public QmpTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(QmpWalk, FlagsExactlyTheBlocksOutsideThePartitionsData) {
  const WalkCase& c = GetParam();
  SetPartitions(c.parts);
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kQMP, Params()), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  EXPECT_EQ(UnusedBlocks(), c.unused);
  EXPECT_EQ(host().BlockMapUpdates(), 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(Qmp()->m_part_gap[i], c.gaps.count(i) ? c.gaps.at(i) : 0u) << "partition index " << i;
}

std::vector<Part> Sixteen() {
  std::vector<Part> parts;
  for (ULONG n = 0; n < 16; ++n) parts.push_back({n * 64, n * 64 + 63, 60});
  return parts;
}
std::set<ULONG> SixteenUnused() {
  std::set<ULONG> out;
  for (ULONG n = 0; n < 16; ++n) out = Union({out, BlockSet(n * 64 + 60, n * 64 + 63)});
  return out;
}
std::map<int, ULONG> SixteenGaps() {
  std::map<int, ULONG> g;
  for (int i = 1; i < 16; ++i) g[i] = 4;
  return g;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QmpWalk,
    ::testing::Values(
        WalkCase{"two partitions", {{0, 99, 90}, {100, 1023, 900}},
                 Union({BlockSet(90, 99), BlockSet(1000, 1023)}), {{1, 10}, {2, 24}}},
        WalkCase{"three partitions",
                 {{0, 9, 8}, {10, 99, 80}, {100, 1023, 900}},
                 Union({BlockSet(8, 9), BlockSet(90, 99), BlockSet(1000, 1023)}),
                 {{1, 2}, {2, 10}, {3, 24}}},
        WalkCase{"first partition after block 0, gap between",
                 {{10, 99, 80}, {200, 299, 100}},
                 Union({BlockSet(0, 9), BlockSet(90, 199), BlockSet(300, 1023)}),
                 {{0, 10}, {1, 110}, {2, 724}}},
        WalkCase{"whole device, no spare", {{0, 1023, 1024}}, {}, {}},
        WalkCase{"all sixteen: the device tail too",
                 [] {
                   auto p = Sixteen();
                   p[15] = {960, 1019, 50};  // data end at 1010
                   return p;
                 }(),
                 [] {
                   auto u = SixteenUnused();
                   for (ULONG b = 1010; b < 1024; ++b) u.insert(b);
                   return u;
                 }(),
                 SixteenGaps()},
        WalkCase{"all sixteen", Sixteen(), SixteenUnused(), SixteenGaps()}));

TEST_F(QmpTest, BlocksInsideTheDataKeepTheirHostState) {
  TwoPartitions();
  AllBlocksUsed();
  host().ImageBlockUsedSet(1, 50, false);  // the host's own choice
  ASSERT_NE(MakeInitialized(kQMP, Params()), nullptr);
  EXPECT_FALSE(host().BlockUsed(1, 50));
  EXPECT_TRUE(host().BlockUsed(1, 49));
  EXPECT_TRUE(host().BlockUsed(1, 999));
}

// ---------------------------------------------------------------- refused layouts

struct RefuseCase {
  const char* what;
  std::vector<Part> parts;
  const char* message;  // null: accepted
};
std::ostream& operator<<(std::ostream& os, const RefuseCase& c) { return os << c.what; }

class QmpRefuse : public QmpTest, public ::testing::WithParamInterface<RefuseCase> {};

TEST_P(QmpRefuse, BeforeAnyBlockIsFlagged) {
  const RefuseCase& c = GetParam();
  SetPartitions(c.parts);
  AllBlocksUsed();
  ASSERT_NE(Make(kQMP, Params()), nullptr);
  const bool ok = Run([&] { mgr->Initialize(); });
  if (!c.message) {
    EXPECT_TRUE(ok) << host().Exceptions().back().message;
    return;
  }
  EXPECT_FALSE(ok);
  ExpectLastError(553, c.message);
  EXPECT_TRUE(UnusedBlocks().empty());
  EXPECT_EQ(host().BlockMapUpdates(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QmpRefuse,
    ::testing::Values(
        RefuseCase{"End on the last block", {{0, 1023, 1000}}, nullptr},
        RefuseCase{"End past the device", {{0, 1024, 1000}}, kEndMsg},
        RefuseCase{"End past the device in a later partition", {{0, 99, 90}, {100, 2000, 900}}, kEndMsg},
        RefuseCase{"End past the device of an absent partition", {{0, 99, 90}, {N, 1024, 0}}, kEndMsg},
        RefuseCase{"no partition", {}, kOrderMsg},
        RefuseCase{"partition 1 absent", {kAbsent, {100, 199, 90}}, kOrderMsg},
        RefuseCase{"absent partition between present ones", {{0, 99, 90}, kAbsent, {200, 299, 90}}, kOrderMsg},
        RefuseCase{"Starts descending", {{500, 599, 90}, {0, 99, 90}}, kOrderMsg},
        RefuseCase{"overlapping", {{0, 99, 90}, {50, 199, 90}}, kOverlapMsg},
        RefuseCase{"spare tail reaching into the next", {{0, 100, 90}, {100, 199, 90}}, kOverlapMsg},
        RefuseCase{"data running past the next Start", {{0, 9, 30}, {20, 99, 50}}, kOverlapMsg},
        RefuseCase{"data running past the device", {{0, 99, 90}, {1000, 1023, 25}}, kLengthMsg},
        RefuseCase{"Length wrapping round 32 bits", {{0, 99, 90}, {1000, 1023, 0xFFFFFC22u}}, kLengthMsg},
        RefuseCase{"Start beyond the device", {{0, 99, 90}, {0x7FFFFFF0u, 1023, 0}}, kStartMsg},
        RefuseCase{"data past End, clear of the next", {{0, 9, 12}, {20, 1023, 900}}, nullptr}));

TEST_F(QmpTest, MissingParameterKeepsWhatWasRead) {
  TwoPartitions();
  host().ClearValue("QMP Partition 3 End");
  ASSERT_NE(Make(kQMP, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Missing parameter: QMP Partition 3 End");
  EXPECT_EQ(Qmp()->m_part_start[1], 100u);
  EXPECT_EQ(Qmp()->m_part_length[1], 900u);
  EXPECT_EQ(Qmp()->m_part_start[2], N);
  EXPECT_EQ(Qmp()->m_blk_map[0], nullptr);
  EXPECT_STREQ(Qmp()->Name(15, PART_LENGTH), "QMP Partition 16 Length");
  EXPECT_STREQ(Qmp()->Name(0, PART_START), "QMP Partition 1 Start");
}

// A Length beyond End leaves data blocks with no map entry: they stay used and translate to
// all ones, a block outside the device, which the engine refuses for the socket.
TEST_F(QmpTest, DataBeyondEndTranslateOutsideTheDevice) {
  SetPartitions({{0, 9, 12}, {20, 1023, 900}});
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kQMP, Params()), nullptr);
  EXPECT_EQ(Feed({}), 0);
  for (ULONG b : {10u, 11u}) {
    EXPECT_TRUE(host().BlockUsed(1, b));
    for (ULONG phys : Translate(b)) EXPECT_GE(phys, mgr->m_dev_blocks);
  }
  EXPECT_EQ(UnusedBlocks(), Union({BlockSet(12, 19), BlockSet(920, 1023)}));
}

// ---------------------------------------------------------------- placement per partition

struct PlaceCase {
  const char* what;
  std::vector<ULONG> bad;              // DUT index 1; the other sockets have none
  std::map<ULONG, ULONG> expect;       // image block -> device block on DUT index 1
  std::vector<ULONG> counts;           // bad blocks of partitions 0 and 1
};
std::ostream& operator<<(std::ostream& os, const PlaceCase& c) { return os << c.what; }

class QmpPlace : public QmpTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(QmpPlace, SkipsInsideThePartitionOnly) {
  const PlaceCase& c = GetParam();
  TwoPartitions();
  ASSERT_NE(MakeInitialized(kQMP, Params()), nullptr);
  ASSERT_EQ(Feed({{}, c.bad}), 0);
  EXPECT_TRUE(host().Failures().empty());
  for (const auto& e : c.expect) {
    const auto phys = Translate(e.first);
    EXPECT_EQ(phys[1], e.second) << "image block " << e.first;
    EXPECT_EQ(phys[0], e.first);
    EXPECT_EQ(phys[3], e.first);
  }
  EXPECT_EQ(Qmp()->m_part_bad_cnt[1][0], c.counts[0]);
  EXPECT_EQ(Qmp()->m_part_bad_cnt[1][1], c.counts[1]);
  EXPECT_EQ(Qmp()->m_part_bad_cnt[0][0], 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QmpPlace,
    ::testing::Values(
        PlaceCase{"none", {}, {{0, 0}, {89, 89}, {99, 99}, {100, 100}, {999, 999}, {1023, 1023}}, {0, 0}},
        PlaceCase{"two in the first partition",
                  {5, 6},
                  {{4, 4}, {5, 7}, {6, 8}, {89, 91}, {99, 101}, {100, 100}},
                  {2, 0}},
        PlaceCase{"at a partition's start", {100}, {{99, 99}, {100, 101}, {101, 102}, {999, 1000}}, {0, 1}},
        PlaceCase{"run at a partition's start", {100, 101, 102}, {{100, 103}, {999, 1002}}, {0, 3}},
        PlaceCase{"at a partition's end", {99}, {{89, 89}, {98, 98}, {99, 100}, {100, 100}}, {1, 0}},
        PlaceCase{"in the spare tail", {95}, {{89, 89}, {94, 94}, {95, 96}}, {1, 0}},
        PlaceCase{"either side of the boundary", {98, 99, 100}, {{89, 89}, {100, 101}}, {2, 1}},
        PlaceCase{"last partition's tail runs past the device", {1020}, {{999, 999}, {1020, 1021}, {1023, 1024}},
                  {0, 1}}));

TEST_F(QmpTest, OutsideEveryPartitionIsAllOnes) {
  SetPartitions({{10, 99, 80}, {200, 299, 90}});
  ASSERT_NE(MakeInitialized(kQMP, Params()), nullptr);
  ASSERT_EQ(Feed({}), 0);
  for (ULONG b : {0u, 9u, 100u, 199u, 300u, 1023u}) EXPECT_EQ(Translate(b), (std::vector<ULONG>{N, N, N, N}));
  EXPECT_EQ(Translate(10), (std::vector<ULONG>{10, 10, 10, 10}));
  EXPECT_EQ(Translate(5000), (std::vector<ULONG>{N, N, N, N}));  // past the map
}

// ---------------------------------------------------------------- spare limits

TEST_F(QmpTest, AFullSpareTailPassesOneMoreFailsOnlyThatSocket) {
  TwoPartitions();
  ASSERT_NE(MakeInitialized(kQMP, Params()), nullptr);
  std::vector<ULONG> ten, eleven;
  for (ULONG b = 10; b < 20; ++b) ten.push_back(b);
  eleven = ten;
  eleven.push_back(40);
  host().ClearLogs();
  EXPECT_EQ(Feed({eleven, ten, {}, {200}}), 0);
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Not enough blocks in partition 0 on SKT 4 \n"}));
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x1);
  EXPECT_EQ(host().Failures()[0].address, 0u);
  EXPECT_EQ(host().Failures()[0].data, 1u);
  EXPECT_EQ(host().FailedDUTMask(), 0x1);
  EXPECT_EQ(Qmp()->m_part_bad_cnt[0][0], 11u);
  EXPECT_EQ(Qmp()->m_part_bad_cnt[1][0], 10u);
  EXPECT_EQ(Qmp()->m_part_bad_cnt[3][1], 1u);
  EXPECT_EQ(Translate(9)[0], 9u);  // the failed socket's map is built all the same
  EXPECT_EQ(Translate(10)[0], 20u);
  EXPECT_EQ(Translate(89)[1], 99u);
}

TEST_F(QmpTest, SecondPartitionNamedByItsIndex) {
  TwoPartitions();
  ASSERT_NE(MakeInitialized(kQMP, Params(60)), nullptr);
  std::vector<ULONG> bad;
  for (ULONG b = 100; b < 125; ++b) bad.push_back(b);
  host().ClearLogs();
  EXPECT_EQ(Feed({{}, {}, bad}), 0);
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Not enough blocks in partition 1 on SKT 2 \n"}));
  EXPECT_EQ(host().FailedDUTMask(), 0x4);
}

TEST_F(QmpTest, FailingTheLastSocketEndsThePowerUp) {
  TwoPartitions();
  ASSERT_NE(MakeInitialized(kQMP, Params()), nullptr);
  std::vector<ULONG> bad;
  for (ULONG b = 10; b < 21; ++b) bad.push_back(b);
  EXPECT_EQ(Feed({bad, bad, bad, bad}), 1);
  EXPECT_EQ(host().FailedDUTMask(), 0xF);
  EXPECT_EQ(host().EventLog().size() >= 4, true);
}

TEST_F(QmpTest, NoMapWhenTheBaseCheckEndsThePowerUp) {
  SetPartitions({{0, 9, 10}, {10, 1023, 900}});  // no spare: any bad block there fails a socket
  ASSERT_NE(MakeInitialized(kQMP, Params(2)), nullptr);
  host().ClearLogs();
  EXPECT_EQ(Feed({{5, 6, 7}, {5, 6, 7}, {5, 6, 7}, {5, 6, 7}}), 1);  // above the device maximum
  for (const auto& line : host().EventLog()) EXPECT_EQ(line.find("Not enough"), std::string::npos);
}

TEST_F(QmpTest, MapsFollowEachScan) {
  TwoPartitions();
  ASSERT_NE(MakeInitialized(kQMP, Params()), nullptr);
  ASSERT_EQ(Feed({{5}}), 0);
  EXPECT_EQ(Translate(5)[0], 6u);
  ASSERT_EQ(Feed({}), 0);
  EXPECT_EQ(Translate(5)[0], 5u);
}

// ---------------------------------------------------------------- mark table

struct MarkCase {
  const char* what;
  UCHAR width;
  ULONG page, spare;                // words
  bool valid;
  ULONG offset, masks;
  size_t entries;
  std::map<size_t, USHORT> marks;   // non-zero entries
  const char* message;              // refused
};
std::ostream& operator<<(std::ostream& os, const MarkCase& c) { return os << c.what; }

class QmpMarks : public QmpTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(QmpMarks, TableFromTheParameters) {
  const MarkCase& c = GetParam();
  TwoPartitions();
  if (c.valid) host().SetValue("Special BB Mark Valid", 1);
  host().SetValue("Bad Block Marker Offset", c.offset);
  host().SetValue("Bad Block Mark Masks", c.masks);
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.data_width = c.width, p.page_size = c.page, p.spare_size = c.spare;
  ASSERT_NE(Make(kQMP, p), nullptr);
  const bool ok = Run([&] { mgr->Initialize(); });
  if (c.message) {
    EXPECT_FALSE(ok);
    ExpectLastError(553, c.message);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(host().MemLiveBlocks(), 4u);  // the maps only
    return;
  }
  ASSERT_TRUE(ok) << host().Exceptions().back().message;
  EXPECT_TRUE(mgr->HasSpecialBBmark());
  std::vector<USHORT> expect(c.entries, 0);
  for (const auto& m : c.marks) expect[m.first] = m.second;
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), c.entries), expect);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QmpMarks,
    ::testing::Values(
        MarkCase{"x8 large page", 8, 2048, 64, false, 6, 0, 64, {{0, 3}, {63, 15}}, nullptr},
        MarkCase{"x8 offset 6", 8, 2048, 64, true, 6, 0, 64, {{0, 3}, {6, 3}, {63, 15}}, nullptr},
        MarkCase{"x8 small page", 8, 512, 16, false, 0, 0, 16, {{0, 3}, {5, 3}, {15, 15}}, nullptr},
        MarkCase{"x8 offset just below the end code", 8, 2048, 64, true, 62, 0, 64, {{0, 3}, {62, 3}, {63, 15}},
                 nullptr},
        MarkCase{"x8 offset on the end code", 8, 2048, 64, true, 63, 0, 64, {}, "\"Bad Block Marker Offset\" lies beyond the bad-block mark table."},
        MarkCase{"x8 offset past the table", 8, 2048, 64, true, 500, 0, 64, {}, "\"Bad Block Marker Offset\" lies beyond the bad-block mark table."},
        MarkCase{"offset ignored while not valid", 8, 2048, 64, false, 500, 0, 64, {{0, 3}, {63, 15}}, nullptr},
        MarkCase{"x16 small page, masks 2", 16, 256, 8, true, 2, 2, 16, {{0, 5}, {2, 5}, {5, 5}, {15, 15}}, nullptr},
        MarkCase{"x16 small page, masks 1", 16, 256, 8, true, 2, 1, 16, {{0, 3}, {2, 3}, {5, 3}, {15, 15}}, nullptr},
        MarkCase{"x16 large page, whole word", 16, 1024, 32, true, 7, 0, 64, {{0, 1}, {7, 1}, {63, 15}}, nullptr},
        MarkCase{"x16 masks without a valid mark", 16, 1024, 32, false, 7, 2, 64, {{0, 1}, {63, 15}}, nullptr},
        MarkCase{"32-bit bus", 32, 512, 16, false, 0, 0, 0, {}, "device data width specified niether 16 nor 8!?"}));

TEST_F(QmpTest, SecondInitializeKeepsTableAndMaps) {
  TwoPartitions();
  ASSERT_NE(MakeInitialized(kQMP, Params()), nullptr);
  SpecialBBMarkTable* table = mgr->GetSpecialBBmark();
  PartitionBlockMap* map = Qmp()->m_blk_map[2];
  host().SetValue("Special BB Mark Valid", 1);
  host().SetValue("Bad Block Marker Offset", 9);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(mgr->GetSpecialBBmark(), table);
  EXPECT_EQ(table[9], 0);
  EXPECT_EQ(Qmp()->m_blk_map[2], map);
  EXPECT_EQ(host().BlockMapUpdates(), 32);
}

TEST_F(QmpTest, RefusedOffsetLeavesNoTableForTheNextJob) {
  TwoPartitions();
  host().SetValue("Special BB Mark Valid", 1);
  host().SetValue("Bad Block Marker Offset", 64);
  ASSERT_NE(Make(kQMP, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  host().SetValue("Bad Block Marker Offset", 6);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  ASSERT_NE(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(mgr->GetSpecialBBmark()[6], 3);
}

// ---------------------------------------------------------------- lifetime

TEST_F(QmpTest, CountsTablesAndMemory) {
  TwoPartitions();
  ASSERT_NE(Make(kQMP, Params()), nullptr);
  for (auto* m : Qmp()->m_blk_map) EXPECT_EQ(m, nullptr);
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1024u);
  EXPECT_EQ(host().MemLiveBlocks(), 5u);
  EXPECT_TRUE(Qmp()->IsPartitionUsed(1));
  EXPECT_FALSE(Qmp()->IsPartitionUsed(2));
  Release();
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

TEST_F(QmpTest, NoHostMemoryForAMap) {
  TwoPartitions();
  host().SetMemAllocLimit(3 * 4096);
  ASSERT_NE(Make(kQMP, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Unable to allocate the partition block map.");
  EXPECT_EQ(Feed({}), 0);  // the maps it has are built, the missing one passed over
  EXPECT_EQ(Translate(5)[3], N);
  Release();
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}
