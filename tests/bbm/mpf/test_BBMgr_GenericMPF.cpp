/*
 * Tests one partition scheme, registered under two ids, on a simulated host with four sockets and
 * 1024 blocks. A case puts the partition parameters on the host, then builds the scheme and runs
 * Initialize, which either narrows the host's used-block map to the partitions' data blocks or
 * stops with error 553. Feed then hands over one bad-block list per socket, and Translate reads
 * back the device block each socket gives for an image block. The parameters must be set before
 * Initialize, and translations are read after Feed.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "MpfFixture.h"
#include "bbm/mpf/BBMgr_GenericMPF.h"

namespace {
const ULONG kGeneric = 0x74, kXLoader = 0x72;
// What Translate gives in every socket for a block that lies in no partition.
const ULONG N = 0xFFFFFFFFu;
const char kLengthMsg[] = "Partition Length is invalid value.";
const char kStartMsg[] = "Partition Start Address is invalid value.";
}  // namespace

// Every case runs on both registrations: "X-Loader Skip" is the same scheme.
class GenericTest : public MpfFixture, public ::testing::WithParamInterface<ULONG> {
 protected:
  // The cast is unchecked, so it holds only while every id in the suite builds a BBMgr_GenericMPF.
  BBMgr_GenericMPF* Gen() { return static_cast<BBMgr_GenericMPF*>(mgr); }
};

INSTANTIATE_TEST_SUITE_P(Schemes, GenericTest, ::testing::Values(kGeneric, kXLoader));

// The family's numbers, names and files: tests/bbm/test_SchemeTable.cpp.

// ---------------------------------------------------------------- the host's sector map

struct UsedCase {
  const char* what;
  std::vector<Part> parts;
  std::set<ULONG> used;
};
// gtest prints a failing parameter through this operator; without it the struct would show up as
// raw bytes. It must stay in the struct's own namespace to be found.
std::ostream& operator<<(std::ostream& os, const UsedCase& c) { return os << c.what; }

class GenericUsed : public MpfFixture, public ::testing::WithParamInterface<std::tuple<ULONG, UsedCase>> {};

TEST_P(GenericUsed, OnlyTheDataBlocksAreUsed) {
  const ULONG id = std::get<0>(GetParam());
  const UsedCase& c = std::get<1>(GetParam());
  SetPartitions(c.parts);
  // Starting from a full map makes the clearing visible: with {10, 19, 5}, blocks 15 to 19 must
  // lose their flag although they lie inside the partition.
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(id, Params()), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  std::set<ULONG> used;
  for (ULONG b = 0; b < 1024; ++b)
    if (host().BlockUsed(1, b)) used.insert(b);
  EXPECT_EQ(used, c.used);
  EXPECT_EQ(host().BlockMapUpdates(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenericUsed,
    ::testing::Combine(
        ::testing::Values(kGeneric, kXLoader),
        ::testing::Values(
            UsedCase{"one partition", {{10, 19, 5}}, BlockSet(10, 14)},
            UsedCase{"absent partitions between present ones",
                     {{0, 9, 8}, kAbsent, {100, 199, 50}, kAbsent, kAbsent, kAbsent, {500, 599, 100}},
                     Union({BlockSet(0, 7), BlockSet(100, 149), BlockSet(500, 599)})},
            UsedCase{"partition 1 absent", {kAbsent, {300, 399, 1}}, {300}},
            UsedCase{"any order", {{500, 599, 10}, {0, 9, 5}}, Union({BlockSet(500, 509), BlockSet(0, 4)})},
            UsedCase{"data up to the last block", {{1000, 1023, 24}}, BlockSet(1000, 1023)},
            UsedCase{"no partition", {}, {}})));

struct GenRefuseCase {
  const char* what;
  std::vector<Part> parts;
  const char* message;
  // Shows how far Initialize got: all 1024 blocks mean it stopped before touching the map, an
  // empty set means the map was cleared but no data flagged, and anything else is the data of the
  // partitions accepted before the refused one.
  std::set<ULONG> used;  // when refused after the flagging began
};
std::ostream& operator<<(std::ostream& os, const GenRefuseCase& c) { return os << c.what; }

// Runs under kGeneric alone, unlike the suites that take both ids.
class GenericRefuse : public MpfFixture, public ::testing::WithParamInterface<GenRefuseCase> {};

TEST_P(GenericRefuse, WithTheMessage) {
  const GenRefuseCase& c = GetParam();
  SetPartitions(c.parts);
  AllBlocksUsed();
  ASSERT_NE(Make(kGeneric, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, c.message);
  std::set<ULONG> used;
  for (ULONG b = 0; b < 1024; ++b)
    if (host().BlockUsed(1, b)) used.insert(b);
  EXPECT_EQ(used, c.used);
}

// The wrapping Length is 2^32 - 990, so 1000 + Length comes to 10 in 32 bits and would pass a
// plain comparison with 1024. The overlap is judged on whole ranges, not data: data blocks 0 to 49
// and 50 to 59 are disjoint, but Start 50 lies within 0 to 99.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenericRefuse,
    ::testing::Values(
        GenRefuseCase{"End past the device, before any flagging", {{0, 9, 5}, {10, 1024, 5}},
                      "Partition End Address exceeds device size.", BlockSet(0, 1023)},
        GenRefuseCase{"data one past the device", {{0, 9, 5}, {1000, 1023, 25}}, kLengthMsg, BlockSet(0, 4)},
        GenRefuseCase{"Length wrapping round 32 bits", {{1000, 1023, 0xFFFFFC22u}}, kLengthMsg, {}},
        GenRefuseCase{"Start far beyond the device", {{0, 9, 5}, {0xFFFFFFF0u, 1023, 0}}, kStartMsg,
                      BlockSet(0, 4)},
        GenRefuseCase{"Start just beyond the device", {{1025, 1023, 0}}, kStartMsg, {}},
        GenRefuseCase{"Length beyond End", {{10, 19, 11}}, kLengthMsg, {}},
        GenRefuseCase{"overlapping partitions", {{0, 99, 50}, kAbsent, {50, 150, 10}}, "Partitions overlap.",
                      BlockSet(0, 49)}));

// The limit for Start is inclusive: 1024 with Length 0 passes, while 1025 is refused above.
TEST_P(GenericTest, StartOnTheDeviceEndWithNoDataIsAccepted) {
  SetPartitions({{1024, 1023, 0}});
  ASSERT_NE(MakeInitialized(GetParam(), Params()), nullptr);
  EXPECT_TRUE(host().Exceptions().empty());
}

// ---------------------------------------------------------------- placement and limits

TEST_P(GenericTest, MapsEachPresentPartitionByItself) {
  SetPartitions({{10, 19, 5}, kAbsent, {100, 199, 90}});
  ASSERT_NE(MakeInitialized(GetParam(), Params()), nullptr);
  // In socket 0 the good blocks from 10 on are 10, 13, 14, 15, 16, so image block 11 lands on 13
  // and 14 on 16. In socket 3 bad block 100 shifts the data by one, and image block 149 would then
  // fall on bad block 150, so it moves on to 151.
  ASSERT_EQ(Feed({{11, 12}, {}, {}, {100, 150}}), 0);
  EXPECT_EQ(Translate(10), (std::vector<ULONG>{10, 10, 10, 10}));
  EXPECT_EQ(Translate(11), (std::vector<ULONG>{13, 11, 11, 11}));
  EXPECT_EQ(Translate(14), (std::vector<ULONG>{16, 14, 14, 14}));
  EXPECT_EQ(Translate(100), (std::vector<ULONG>{100, 100, 100, 101}));
  EXPECT_EQ(Translate(149), (std::vector<ULONG>{149, 149, 149, 151}));
  for (ULONG b : {0u, 9u, 20u, 99u, 200u, 1023u}) EXPECT_EQ(Translate(b), (std::vector<ULONG>{N, N, N, N}));
  // Indexed by socket, then partition, both from 0. An absent partition keeps its index, so the
  // third one counts at 2.
  EXPECT_EQ(Gen()->m_part_bad_cnt[0][0], 2u);
  EXPECT_EQ(Gen()->m_part_bad_cnt[3][2], 2u);
  for (ULONG g : Gen()->m_part_gap) EXPECT_EQ(g, 0u);
}

TEST_P(GenericTest, TooManyBadBlocksFailsOnlyThatSocket) {
  SetPartitions({{10, 19, 5}, {20, 1023, 900}});
  ASSERT_NE(MakeInitialized(GetParam(), Params()), nullptr);
  host().ClearLogs();
  // Ten blocks with five of data leave five spare. Five bad blocks just fit, with image block 14
  // on the last block, 19; a sixth fails the socket. Messages number sockets downwards, so list
  // index 1, mask bit 0x2, is DUT3.
  EXPECT_EQ(Feed({{10, 11, 12, 13, 14}, {10, 11, 12, 13, 14, 15}}), 0);
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Not enough blocks in partition 0 on DUT3 \n"}));
  EXPECT_EQ(host().FailedDUTMask(), 0x2);
  EXPECT_EQ(Translate(14)[0], 19u);
}

TEST_P(GenericTest, FailingTheLastSocketEndsThePowerUp) {
  SetPartitions({{10, 19, 10}});
  ASSERT_NE(MakeInitialized(GetParam(), Params()), nullptr);
  // No spare block here, so one bad block fails each socket. Feed returns 1 once no socket is
  // left, against 0 while some remain.
  EXPECT_EQ(Feed({{15}, {15}, {15}, {15}}), 1);
  EXPECT_EQ(host().EventLog().back(), "Not enough blocks in partition 0 on DUT1 \n");
}

// ---------------------------------------------------------------- mark table and counts

TEST_P(GenericTest, ShortMarkTable) {
  const struct {
    UCHAR width;
    ULONG page;
    bool has;
    std::vector<USHORT> table;
  } cases[] = {{8, 2048, false, {3, 0, 0, 0, 0, 3, 15}},
               {8, 512, true, {3, 0, 0, 0, 0, 3, 15}},
               {16, 256, true, {1, 0, 0, 0, 0, 1, 15}},
               {16, 1024, false, {1, 0, 0, 0, 0, 1, 15}}};
  SetPartitions({{0, 99, 90}});
  host().SetValue("Special BB Mark Valid", 1);  // not read by this scheme
  host().SetValue("Bad Block Marker Offset", 3);
  // Each pass builds a new scheme on the same host. The table exists even where HasSpecialBBmark
  // is false, and its contents change with the bus width, not the page size.
  for (const auto& c : cases) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.data_width = c.width, p.page_size = c.page;
    ASSERT_NE(MakeInitialized(GetParam(), p), nullptr);
    EXPECT_EQ(mgr->HasSpecialBBmark(), c.has) << c.page;
    EXPECT_EQ(Table(mgr->GetSpecialBBmark(), 7), c.table);
  }
}

TEST_P(GenericTest, OtherBusWidthRefused) {
  SetPartitions({{0, 99, 90}});
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.data_width = 32;
  ASSERT_NE(Make(GetParam(), p), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "device data width specified niether 16 nor 8!?");
  // The refusal must leave no mark table behind.
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
}

TEST_P(GenericTest, CountsAndMemory) {
  SetPartitions({{0, 99, 90}});
  ASSERT_NE(Make(GetParam(), Params()), nullptr);
  for (auto* m : Gen()->m_blk_map) EXPECT_EQ(m, nullptr);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  SpecialBBMarkTable* table = mgr->GetSpecialBBmark();
  // A second Initialize must reuse the memory of the first: the table pointer stays the same and
  // the live count below is still 5 after both runs.
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(mgr->GetSpecialBBmark(), table);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1024u);
  EXPECT_EQ(host().MemLiveBlocks(), 5u);
  Release();
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}
