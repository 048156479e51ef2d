// The multi-bad-block scheme with its on-flash bad-block table: the group fill of the in-place
// zone, the parameter checks, the table blocks found downward, the table page in both layouts
// against the layout worked out here, the table-style read-back and the version byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "MbbsFixture.h"
#include "bbm/mpf/BBMgr_MBBS_MPF_BCH4.h"
#include "Bch4TableReference.h"

namespace {
const ULONG kBch4 = 0xf9;
const ULONG N = 0xFFFFFFFFu;
using bch4ref::Bytes;
using bch4ref::DeviceLayout;
using bch4ref::kPageBytes;
using bch4ref::LogicalTable;
using bch4ref::SectorCheck;

// A page as the engine delivers a read: one 16-bit value a byte.
std::vector<USHORT> Words(const Bytes& page) { return std::vector<USHORT>(page.begin(), page.end()); }

// Shared steps for the tests below. The partitions and host values come first, then Init(), then
// optionally a table read-back, then Feed(), and only then the checks of placement and table
// pages. The manager belongs to the base fixture; this class adds just the window buffer that page
// data is requested over.
class Bch4Test : public MbbsFixture {
 protected:
  // The cast is unchecked, so the manager must have been made with kBch4.
  BBMgr_MBBS_MPF_BCH4* Bch4() { return static_cast<BBMgr_MBBS_MPF_BCH4*>(mgr); }
  // Partition 0 in place on 0-5 (two groups of 3), partition 1 skipping on 6-45 with 20 data blocks.
  void Layout() { SetMbbs({{0, 6, 6}, {6, 20, 40}}); }
  // An ASSERT in a helper returns from the helper only, so after a failure here the calling test
  // goes on.
  void Init() {
    AllBlocksUsed();
    ASSERT_NE(MakeInitialized(kBch4, Params()), nullptr);
    ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  }
  // Returns a copy of the logical table page kept for this DUT index, so a later read or feed does
  // not change what a test already holds.
  Bytes Logic(int dut) { return Bytes(Bch4()->m_bbt_logic_page[dut], Bch4()->m_bbt_logic_page[dut] + kPageBytes); }
  // Page data of a page of the two last image blocks, over a window holding just them.
  std::pair<BadBlockMgr::DATA_MODE_E, std::vector<UCHAR*>> TablePageData(ULONG blk, ULONG page) {
    // The window is a member because returned pointers may be used after the call. The 0x5A fill
    // makes image data show up as a mismatch wherever a table page is expected.
    window.assign(size_t(2) * 64 * kPageBytes, 0x5A);
    ImagePageInfo info = WindowOver(window);
    // The offset must agree with StartBlk, as the window begins at block 1022 and not at 0. It is
    // computed in 64 bits and then split into its low and high halves.
    const uint64_t offset = uint64_t(1022) * 64 * kPageBytes;
    info.ImageOffsetLo = ULONG(offset);
    info.ImageOffsetHi = ULONG(offset >> 32);
    info.StartBlk = 1022;
    info.NumBlks = 2;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, info); }));
    return {mode, std::vector<UCHAR*>(data, data + 4)};
  }
  // The table-style read of one page index: the page each DUT index read there.
  bool Analyze(int index, std::vector<std::vector<USHORT>> pages) {
    USHORT* data[4] = {nullptr, nullptr, nullptr, nullptr};
    // A DUT index without a page, or with an empty one, passes null. The pages are taken by value
    // so that the manager gets writable buffers that last for the call.
    for (size_t s = 0; s < 4 && s < pages.size(); ++s) data[s] = pages[s].empty() ? nullptr : pages[s].data();
    bool more = false;
    EXPECT_TRUE(Run([&] { more = mgr->BB_TableAnalyzeResult(index, data); }));
    // True asks for the next page index; false means that no further page is needed.
    return more;
  }
  Bytes window;
};
}  // namespace

TEST_F(Bch4Test, DefaultsTablesOnTheLastTwoImageBlocksAndTableStyle) {
  Layout();
  Init();
  // Group size 3, location 1023 and 4 reserved blocks are the defaults. They make blocks 1020 to
  // 1023 the table area, searched from the top down.
  EXPECT_EQ(Bch4()->m_boot_group, 3u);
  EXPECT_EQ(Bch4()->m_bbt_location, 1023u);
  EXPECT_EQ(Bch4()->m_bbt_reserved, 4u);
  EXPECT_EQ(Bch4()->m_bbs_part[0], 0u);
  EXPECT_FALSE(Bch4()->m_bbt_reset_version);
  // Data 0-25 and the two table blocks used, the rest flagged unused.
  EXPECT_EQ(UnusedBlocks(), BlockSet(26, 1021));
  // The data ends at block 25, well below the table blocks, so there is nothing to warn about.
  EXPECT_FALSE(Logged("Warning: BBT reserved block 1023 may be replaced with BBT information!\n"));
  EXPECT_TRUE(mgr->BBMDisturbBlankCheck());
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(mgr->BB_QueryStyle(), int(BadBlockMgr::BBMARK_TABLE));
  EXPECT_EQ(mgr->BB_TableGetNumPages(), 4);
  // The read-back visits page 0 of each reserved block from the location downward: 1023, 1022,
  // 1021, 1020.
  for (int k = 0; k < 4; ++k) {
    int blk = -1, page = -1;
    EXPECT_TRUE(mgr->BB_TableQueryPage(k, blk, page));
    EXPECT_EQ(blk, 1023 - k);
    EXPECT_EQ(page, 0);
  }
  ASSERT_EQ(Feed({}), 0);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(Dev(s, 1023), 1023u);
    EXPECT_EQ(Dev(s, 1022), 1022u);
  }
}

TEST_F(Bch4Test, TheImageDataInTheTwoTableBlocksIsWarnedAbout) {
  // The data runs from 6 to 6 + 1018 - 1 = 1023 and so covers both table image blocks.
  SetMbbs({{0, 6, 6}, {6, 1018, 1018}});
  Init();
  const auto& log = host().EventLog();
  const auto first = std::find(log.begin(), log.end(), "Warning: BBT reserved block 1023 may be replaced with BBT information!\n");
  ASSERT_NE(first, log.end());
  // The next entry is read below, so its existence is checked first. The two warnings must be
  // adjacent, with block 1023 before 1022.
  ASSERT_NE(first + 1, log.end());
  EXPECT_EQ(*(first + 1), "Warning: BBT reserved block 1022 may be replaced with BBT information!\n");
}

// ---------------------------------------------------------------- the group fill

struct Bch4GroupCase {
  const char* what;
  ULONG size0;               // partition 0 in place from block 0 (groups of 3), partition 1 after it
  std::vector<ULONG> bad;    // on DUT index 0
  std::vector<ULONG> entries;  // entries 0 to size0 + 5 of DUT index 0
  const char* fail_line;       // null: no socket fails
};
std::ostream& operator<<(std::ostream& os, const Bch4GroupCase& c) { return os << c.what; }

class Bch4Groups : public Bch4Test, public ::testing::WithParamInterface<Bch4GroupCase> {};

TEST_P(Bch4Groups, AGroupKeepsItsGoodBlocksInPlace) {
  const Bch4GroupCase& c = GetParam();
  // The data length stays at 6, a multiple of the group size, while the partition size varies.
  // Partition 1 begins right behind it, so both rules are seen in one run of entries.
  SetMbbs({{0, 6, c.size0}, {c.size0, 20, 40}});
  Init();
  ASSERT_EQ(Feed({c.bad}), 0);
  // Failing cases have no entries to compare, so they end here, after checking that the next
  // socket is untouched.
  if (c.fail_line) {
    EXPECT_TRUE(Logged(c.fail_line));
    EXPECT_TRUE(host().SocketFailed(1));
    EXPECT_FALSE(host().SocketFailed(2));
    return;
  }
  EXPECT_FALSE(host().SocketFailed(1));
  // All of partition 0 plus the first six blocks of partition 1.
  const ULONG n = c.size0 + 6;
  EXPECT_EQ(Entries(0, 0, n), c.entries);
  EXPECT_EQ(Entries(1, 0, n), Seq(0, n));
  for (ULONG b = 0; b < c.size0; ++b) {
    const bool hole = c.entries[b] == N;
    EXPECT_EQ(Dev(0, b), b);  // a block left out stays where it is, unprogrammed
    EXPECT_EQ(mgr->PlacementOnBadBlockIntended(b, 0, b), hole) << "block " << b;
  }
  // In the skip zone the entry is the device block itself and there are no holes.
  for (ULONG b = c.size0; b < n; ++b) EXPECT_EQ(Dev(0, b), c.entries[b]);
}

// A group fails the socket only when none of its blocks is good: 3 and 4 bad still leaves 5, but
// 3, 4 and 5 bad does not. With 7 blocks the groups are 0-2, 3-5 and 6 alone, so bad block 6 fails
// the socket even though the data length is only 6. In the short skip zone, 12 to 32 are bad,
// which leaves 19 of 40 blocks for 20 data blocks.
INSTANTIATE_TEST_SUITE_P(
    Bch4, Bch4Groups,
    ::testing::Values(
        Bch4GroupCase{"no bad block", 6, {}, Seq(0, 12), nullptr},
        // Block 0 is the base rule's: bad, it fails the socket.
        Bch4GroupCase{"first of group 0", 6, {0}, {}, "Block 0 is bad on Skt4"},
        Bch4GroupCase{"middle of group 0", 6, {1}, With(Seq(0, 12), {{1, N}}), nullptr},
        Bch4GroupCase{"last of group 0", 6, {2}, With(Seq(0, 12), {{2, N}}), nullptr},
        Bch4GroupCase{"first of group 1", 6, {3}, With(Seq(0, 12), {{3, N}}), nullptr},
        Bch4GroupCase{"middle of group 1", 6, {4}, With(Seq(0, 12), {{4, N}}), nullptr},
        Bch4GroupCase{"last of group 1", 6, {5}, With(Seq(0, 12), {{5, N}}), nullptr},
        Bch4GroupCase{"two of one group", 6, {3, 4}, With(Seq(0, 12), {{3, N}, {4, N}}), nullptr},
        Bch4GroupCase{"one of each group", 6, {2, 3}, With(Seq(0, 12), {{2, N}, {3, N}}), nullptr},
        Bch4GroupCase{"group 0 all bad", 6, {0, 1, 2}, {}, "Not enough blocks in partition 0 on SKT 4 \n"},
        Bch4GroupCase{"group 1 all bad", 6, {3, 4, 5}, {}, "Not enough blocks in partition 0 on SKT 4 \n"},
        // A partition of 7 blocks: its last group is block 6 alone.
        Bch4GroupCase{"short last group kept", 7, {5}, With(Seq(0, 13), {{5, N}}), nullptr},
        Bch4GroupCase{"short last group bad", 7, {6}, {}, "Not enough blocks in partition 0 on SKT 4 \n"},
        Bch4GroupCase{"skip zone", 6, {7}, With(Seq(0, 12), {{7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12}}), nullptr},
        Bch4GroupCase{"skip zone short", 6, Seq(12, 21), {}, "Not enough blocks in partition 1 on SKT 4 \n"}));

TEST_F(Bch4Test, AFailedGroupEndsTheInPlaceZoneOnThatSocket) {
  SetMbbs({{0, 4, 4}, {4, 4, 4}, {8, 4, 8}});
  // Partitions 0 and 1 are both in place and partition 2 skips, so a failure in partition 0 has a
  // later in-place partition to stop before.
  host().SetValue("ALG_MBBS: BBS 0 partition", 1);
  host().SetValue("MBBS BCH4: Blocks Group for U-Boot", 2);
  Init();
  // On index 0 the group 0-1 has no good block. On index 1 the group 4-5 keeps block 4, and bad
  // block 9 shifts image blocks 9 to 11 up by one.
  ASSERT_EQ(Feed({{0, 1}, {5, 9}}), 0);
  EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 4 \n"));
  EXPECT_TRUE(host().SocketFailed(1));
  EXPECT_EQ(Entries(0, 4, 4), std::vector<ULONG>(4, N));  // partition 1 not mapped there
  EXPECT_FALSE(host().SocketFailed(2));
  EXPECT_EQ(Entries(1, 0, 12), With(Seq(0, 12), {{5, N}, {9, 10}, {10, 11}, {11, 12}}));
}

// ---------------------------------------------------------------- parameter checks

struct Bch4ParamCase {
  const char* what;
  std::vector<MbbsPart> parts;
  // Host values by name; a name left out keeps its default.
  std::map<std::string, ULONG> values;
  const char* message;  // null: taken
};
std::ostream& operator<<(std::ostream& os, const Bch4ParamCase& c) { return os << c.what; }

class Bch4Params : public Bch4Test, public ::testing::WithParamInterface<Bch4ParamCase> {};

TEST_P(Bch4Params, RefusesWhatTheLayoutOrTheTablesCannotHold) {
  const Bch4ParamCase& c = GetParam();
  SetMbbs(c.parts);
  for (const auto& [name, value] : c.values) host().SetValue(name, value);
  // The table area is checked after the flagging walk.
  ExpectInitialize(kBch4, Params(), c.message, false);
}

const char kMultiple[] = "U-Boot Size must be multiple of Blocks Group.";
const char kArea[] = "BB-Table location or reserved block number error.";
// The multiple rule looks at the data length of the partition named by the limit: 4 is refused
// with groups of 3, passes with groups of 2, and passes in partition 0 when the limit names
// partition 1. The table area needs at least 2 blocks, one per table, and must lie inside the
// device: location 2 with 4 reserved would reach block -1, while location 3 ends exactly at block
// 0.
INSTANTIATE_TEST_SUITE_P(
    Bch4, Bch4Params,
    ::testing::Values(
        Bch4ParamCase{"a good layout", {{0, 6, 6}, {6, 20, 40}}, {}, nullptr},
        Bch4ParamCase{"boot length not a multiple of the group", {{0, 4, 6}}, {}, kMultiple},
        Bch4ParamCase{"groups of 2", {{0, 4, 6}}, {{"MBBS BCH4: Blocks Group for U-Boot", 2}}, nullptr},
        Bch4ParamCase{"groups of 0", {{0, 6, 6}}, {{"MBBS BCH4: Blocks Group for U-Boot", 0}},
                  "MBBS BCH4: Blocks Group for U-Boot must not be 0."},
        Bch4ParamCase{"the limit's partition absent", {{N, N, N}, {8, 4, 8}}, {{"MBBS BCH4: Blocks Group for U-Boot", 2}},
                  nullptr},
        Bch4ParamCase{"the limit on another partition", {{0, 6, 6}, {6, 4, 6}}, {{"ALG_MBBS: BBS 0 partition", 1}},
                  kMultiple},
        Bch4ParamCase{"only the limit's partition counts", {{0, 4, 6}, {6, 6, 6}}, {{"ALG_MBBS: BBS 0 partition", 1}},
                  nullptr},
        Bch4ParamCase{"reserved 1", {{0, 6, 6}}, {{"BB-Table reserved block number", 1}}, kArea},
        Bch4ParamCase{"reserved 0", {{0, 6, 6}}, {{"BB-Table reserved block number", 0}}, kArea},
        Bch4ParamCase{"reserved 2", {{0, 6, 6}}, {{"BB-Table reserved block number", 2}}, nullptr},
        Bch4ParamCase{"location past the device", {{0, 6, 6}}, {{"BB-Table location", 1024}}, kArea},
        Bch4ParamCase{"area below block 0", {{0, 6, 6}}, {{"BB-Table location", 2}, {"BB-Table reserved block number", 4}},
                  kArea},
        Bch4ParamCase{"area down to block 0", {{0, 6, 6}},
                  {{"BB-Table location", 3}, {"BB-Table reserved block number", 4}}, nullptr},
        Bch4ParamCase{"length above size", {{0, 6, 6}, {6, 10, 8}}, {}, "Partition size too small for data."},
        Bch4ParamCase{"partition 2 inside partition 1", {{0, 6, 6}, {6, 4, 8}, {10, 4, 8}}, {}, "Partition overlap."},
        Bch4ParamCase{"partition 1 inside partition 0", {{0, 6, 6}, {3, 4, 8}}, {}, "Partition overlap."},
        Bch4ParamCase{"present right after an absent one", {{0, 6, 6}, {N, N, N}, {16, 4, 8}}, {},
                  "Partition overlap."}));

TEST_F(Bch4Test, OnlyALargePageDeviceWhoseTableFitsOneMainAreaIsTaken) {
  BadBlockMgr::BB_SCHEME_PARAMS small = Params();
  small.page_size = 512;
  small.spare_size = 16;
  // Make() leaves out the initialization, so that the exception can be caught by Run(), which
  // returns false for it.
  ASSERT_NE(Make(kBch4, small), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "This BBM only support large page device.");
  BadBlockMgr::BB_SCHEME_PARAMS big = Params();
  // The table takes two bits a block, four blocks a byte, so a main area of 2048 bytes holds 8192
  // blocks. One block more no longer fits.
  big.dev_blocks = big.img_blocks = 8193;
  ASSERT_NE(Make(kBch4, big), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "BBTable format is wrong.");
}

// ---------------------------------------------------------------- the table blocks

struct Bch4TableBlockCase {
  const char* what;
  ULONG location, reserved;  // N: the default
  std::vector<ULONG> bad;    // on DUT index 0
  ULONG main, mirror;        // device blocks of image blocks 1023 and 1022; mirror N: none
  ULONG left_at;             // without a mirror: the bad block image block 1022 stays on
  const char* fail_line;
};
std::ostream& operator<<(std::ostream& os, const Bch4TableBlockCase& c) { return os << c.what; }

class Bch4TableBlocks : public Bch4Test, public ::testing::WithParamInterface<Bch4TableBlockCase> {};

// Image block 1023 gets the main table and 1022 the mirror. One good block in the area is enough
// to go on, without a mirror; none at all fails the socket.
TEST_P(Bch4TableBlocks, TheTablesTakeTheFirstTwoGoodBlocksDownFromTheLocation) {
  const Bch4TableBlockCase& c = GetParam();
  Layout();
  if (c.location != N) host().SetValue("BB-Table location", c.location);
  if (c.reserved != N) host().SetValue("BB-Table reserved block number", c.reserved);
  Init();
  ASSERT_EQ(Feed({c.bad}), 0);
  EXPECT_FALSE(host().SocketFailed(2));
  // Index 1 has no bad blocks, so its main table sits on the location itself.
  EXPECT_EQ(Dev(1, 1023), c.location == N ? 1023u : c.location);
  if (c.fail_line) {
    EXPECT_TRUE(Logged(c.fail_line));
    EXPECT_TRUE(host().SocketFailed(1));
    return;
  }
  EXPECT_FALSE(host().SocketFailed(1));
  EXPECT_EQ(Dev(0, 1023), c.main);
  // Page 0 of the mirror's image block, the one whose data depends on whether a mirror block was
  // found.
  const auto page0 = TablePageData(1022, 0);
  if (c.mirror != N) {
    EXPECT_EQ(Dev(0, 1022), c.mirror);
    EXPECT_NE(page0.second[0], nullptr);
    EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(1022, 0, c.mirror));
    return;
  }
  // No mirror: its image block stays on a bad block of the area, which gets no page.
  EXPECT_EQ(Dev(0, 1022), c.left_at);
  // The guard has to accept this bad block, since nothing will be programmed there.
  EXPECT_TRUE(mgr->PlacementOnBadBlockIntended(1022, 0, c.left_at));
  // The mode must be per DUT, because the other sockets still get their mirror page while index 0
  // gets null.
  EXPECT_EQ(page0.first, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(page0.second[0], nullptr);
  EXPECT_NE(page0.second[1], nullptr);
}

// With 1022 and 1023 bad the tables move to 1021 and 1020. With 1020, 1021 and 1023 bad only 1022
// is left; the search stops at 1020, so good blocks further down are not used. In the cases
// without a mirror, image block 1022 stays on the area's top block, which is bad. With location
// 1000 and 2 reserved, the area is 1000 and 999.
INSTANTIATE_TEST_SUITE_P(
    Bch4, Bch4TableBlocks,
    ::testing::Values(Bch4TableBlockCase{"all good", N, N, {}, 1023, 1022, N, nullptr},
                      Bch4TableBlockCase{"top bad", N, N, {1023}, 1022, 1021, N, nullptr},
                      Bch4TableBlockCase{"second bad", N, N, {1022}, 1023, 1021, N, nullptr},
                      Bch4TableBlockCase{"two bad", N, N, {1022, 1023}, 1021, 1020, N, nullptr},
                      Bch4TableBlockCase{"one good left", N, N, {1021, 1022, 1023}, 1020, N, 1023, nullptr},
                      Bch4TableBlockCase{"no room", N, N, {1020, 1021, 1022, 1023}, 0, 0, 0,
                                     "Not enough blocks to store BBTable on SKT 4 \n"},
                      Bch4TableBlockCase{"below the area does not count", N, N, {1020, 1021, 1023, 1019}, 1022, N, 1023,
                                     nullptr},
                      Bch4TableBlockCase{"a lower area", 1000, 2, {}, 1000, 999, N, nullptr},
                      Bch4TableBlockCase{"a lower area, one good", 1000, 2, {1000}, 999, N, 1000, nullptr},
                      Bch4TableBlockCase{"a lower area, none", 1000, 2, {999, 1000}, 0, 0, 0,
                                     "Not enough blocks to store BBTable on SKT 4 \n"}));

TEST_F(Bch4Test, ASocketWhoseTableBlockHoldsPartitionDataFailsAlone) {
  // Data 6 to 1015 in a partition up to 1023: eight bad blocks push image blocks 1014 and 1015
  // onto 1022 and 1023.
  SetMbbs({{0, 6, 6}, {6, 1010, 1018}});
  Init();
  // On index 0 blocks 100 to 107 are bad, so image block 1014 moves to 1022 and 1015 to 1023,
  // where the tables belong. Index 1 shifts by one only. On index 2 the bad blocks lie above the
  // data, and the tables move down to 1021 and 1020.
  ASSERT_EQ(Feed({Seq(100, 8), {100}, {1022, 1023}, {}}), 0);
  EXPECT_TRUE(Logged("BB-Table block 1022 holds the data of image block 1014 on SKT 4 \n"));
  EXPECT_TRUE(host().SocketFailed(1));
  // One bad block: image blocks 1022 and 1023 would lie past the partition's End, but they are
  // the tables'.
  EXPECT_FALSE(host().SocketFailed(2));
  // The last data block moves by one and stays below the table area.
  EXPECT_EQ(Dev(1, 1015), 1016u);
  EXPECT_EQ(Dev(1, 1023), 1023u);
  EXPECT_EQ(Dev(1, 1022), 1022u);
  EXPECT_FALSE(host().SocketFailed(3));
  EXPECT_EQ(Dev(2, 1023), 1021u);
  EXPECT_FALSE(host().SocketFailed(4));
}

TEST_F(Bch4Test, ATableBlockPushedDownOntoDataFailsItsSocket) {
  // The data runs to 6 + 1017 - 1 = 1022, right up against the table blocks.
  SetMbbs({{0, 6, 6}, {6, 1017, 1018}});
  Init();
  // The tables are pushed down to 1021 and 1020. No bad block lies below them, so image blocks
  // 1020 and 1021 are still in place there and collide; the message names the lower one.
  ASSERT_EQ(Feed({{1022, 1023}}), 0);
  EXPECT_TRUE(Logged("BB-Table block 1020 holds the data of image block 1020 on SKT 4 \n"));
  EXPECT_TRUE(host().SocketFailed(1));
  EXPECT_FALSE(host().SocketFailed(2));
}

TEST_F(Bch4Test, TheHandOverEndsWhenEverySocketFailed) {
  Layout();
  Init();
  // The whole default table area is bad, so neither table has a block.
  const std::vector<ULONG> full = {1020, 1021, 1022, 1023};
  EXPECT_NE(Feed({full, full, full, full}), 0);
  EXPECT_FALSE(host().AnySocketLeft());
}

// ---------------------------------------------------------------- the table page

TEST_F(Bch4Test, TheTableOfBadBlocks1And6) {
  Layout();
  Init();
  ASSERT_EQ(Feed({{1, 6}}), 0);
  const Bytes logic = Logic(0);
  // Four blocks share a byte, the lowest block in the lowest two bits; 11 is good and 00 is bad.
  // Block 1 clears bits 2-3 of byte 0, giving 0xF3. Block 6 is the third block of byte 1 and
  // clears bits 4-5, giving 0xCF.
  EXPECT_EQ(logic[0], 0xF3);
  EXPECT_EQ(logic[1], 0xCF);
  for (size_t i = 2; i < 2048; ++i) ASSERT_EQ(logic[i], 0xFF) << "byte " << i;
  EXPECT_EQ(logic[2048 + 60], 0x00);  // a first table's version
  // The version is the only spare byte set at this stage. The signature and check bytes are seen
  // in the pages handed out by PageDataGet().
  Bytes clean(kPageBytes, 0xFF);  // a socket without bad blocks: all good, version 0
  clean[2048 + 60] = 0x00;
  EXPECT_EQ(Logic(1), clean);
}

TEST_F(Bch4Test, TablePagesInDeviceLayoutWithTheirCheckBytes) {
  Layout();
  Init();
  ASSERT_EQ(Feed({{1, 6}, {}, {700}}), 0);
  for (ULONG blk : {1023u, 1022u}) {
    // The main table and the mirror differ by signature, the mirror's being the main one spelled
    // backwards; the table bits are the same.
    const char* sig = blk == 1023 ? "Bbt0" : "1tbB";
    const auto got = TablePageData(blk, 0);
    EXPECT_EQ(got.first, BadBlockMgr::DATA_MODE_PER_DUT);
    const std::set<ULONG> bad[4] = {{1, 6}, {}, {700}, {}};
    for (int s = 0; s < 4; ++s) {
      ASSERT_NE(got.second[size_t(s)], nullptr);
      const Bytes page(got.second[size_t(s)], got.second[size_t(s)] + kPageBytes);
      // The whole page is compared with a reference worked out apart from the manager, so
      // misplaced bytes show up wherever they land.
      EXPECT_EQ(page, DeviceLayout(LogicalTable(bad[s], sig, 0))) << "block " << blk << " DUT " << s;
      // The Part's positions, literally.
      EXPECT_EQ(std::string(page.begin() + 2104, page.begin() + 2108), sig);
      EXPECT_EQ(page[2108], 0x00);
      EXPECT_EQ(page[2109], 0xFF);
    }
    const Bytes dut0(got.second[0], got.second[0] + kPageBytes);
    EXPECT_EQ(dut0[0], 0xF3);
    EXPECT_EQ(dut0[1], 0xCF);
    // In the device layout the check bytes of a sector follow its 512 data bytes directly, so
    // those of the first sector take bytes 512 to 519.
    EXPECT_EQ(Bytes(dut0.begin() + 512, dut0.begin() + 520), SectorCheck(LogicalTable({1, 6}, sig, 0).data()));
    // Pages 1, 32 and 63 stand for the rest of the block. They carry no data on any socket.
    for (ULONG page = 1; page < 64; page += 31) {
      const auto rest = TablePageData(blk, page);
      EXPECT_EQ(rest.first, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(rest.second, std::vector<UCHAR*>(4, nullptr));
    }
  }
}

TEST_F(Bch4Test, TheTwoLayoutsMoveEveryByte) {
  Layout();
  Init();
  Bytes logic(kPageBytes), phys(kPageBytes, 0), back(kPageBytes, 0);
  // The i / 251 term matters: i * 7 alone repeats every 256 bytes, so two exchanged 512-byte
  // sectors would look the same.
  for (size_t i = 0; i < kPageBytes; ++i) logic[i] = UCHAR(i * 7 + i / 251);
  ASSERT_TRUE(Run([&] { Bch4()->ConvertLogicPageToPhysicalPage(phys.data(), logic.data()); }));
  EXPECT_EQ(phys, DeviceLayout(logic));
  // The device layout holds four runs of 512 data and 8 check bytes. Logical byte 512 moves to
  // 520, behind the first check bytes, which come from logical 2048. The runs end at 4 * 520 =
  // 2080, and from there on both layouts have the same offsets.
  EXPECT_EQ(phys[520], logic[512]);
  EXPECT_EQ(phys[512], logic[2048]);
  EXPECT_EQ(phys[2079], logic[2048 + 31]);
  EXPECT_EQ(phys[2080], logic[2048 + 32]);
  ASSERT_TRUE(Run([&] { Bch4()->ConvertPhysicalPageToLogicPage(back.data(), phys.data()); }));
  EXPECT_EQ(back, logic);
  // A null pointer is refused with an exception, whether it is the destination, as here, or the
  // source, as below.
  EXPECT_FALSE(Run([&] { Bch4()->ConvertLogicPageToPhysicalPage(nullptr, logic.data()); }));
  ExpectLastError(553, "ConvertLogicPageToPhysicalPage() Parameter error");
  EXPECT_FALSE(Run([&] { Bch4()->ConvertPhysicalPageToLogicPage(back.data(), nullptr); }));
  ExpectLastError(553, "ConvertPhysicalPageToLogicPage() Parameter error");
}

// ---------------------------------------------------------------- table-style read-back

TEST_F(Bch4Test, TablesReadBackFoundOnEveryEnabledSocketGiveTheirBadBlocks) {
  Layout();
  Init();
  // This call counts sockets like the log text, so socket 1 is DUT index 3.
  host().SetSocketEnabled(1, false);  // DUT index 3
  ASSERT_TRUE(Run([&] { mgr->BB_InitialHandleBBMark(0); }));
  // One bit per DUT index tells whether its table was found. The upper four bits are set from the
  // start and so is bit 3 of the disabled socket, so that 0xFF means nothing is left to look for.
  EXPECT_EQ(Bch4()->m_BBTExist, 0xF8);
  // DUT 0: a main table whose check bytes are wrong and which marks a block past the device;
  // DUT 1: a mirror; DUT 2: found only at the second page read.
  Bytes main0 = DeviceLayout(LogicalTable({1, 6}, "Bbt0", 4));
  // A changed check byte must not stop the table from being taken, as the result below still holds
  // blocks 1 and 6.
  main0[512] ^= 0xFF;
  main0[300] = 0x00;  // blocks 1200 to 1203
  const Bytes mirror1 = DeviceLayout(LogicalTable({9}, "1tbB", 4));
  const Bytes image = Bytes(kPageBytes, 0x00);  // image data, no table
  const Bytes main2 = DeviceLayout(LogicalTable({1000, 1023}, "Bbt0", 4));
  // A valid table on the disabled socket; its bad block 2 must not appear in the result.
  const Bytes other3 = DeviceLayout(LogicalTable({2}, "Bbt0", 4));
  // Index 2 has delivered no table yet, so another page is asked for.
  EXPECT_TRUE(Analyze(0, {Words(main0), Words(mirror1), Words(image), Words(other3)}));
  EXPECT_EQ(Bch4()->m_BBTExist, 0xFB);
  EXPECT_EQ(Logic(2), Bytes(kPageBytes, 0xFF));  // nothing of a page that is no table
  // Indexes 0 and 1 now read plain data, which must not disturb the tables they already gave.
  // Index 2 completes the set and the reading ends.
  EXPECT_FALSE(Analyze(1, {Words(image), Words(image), Words(main2), Words(other3)}));
  EXPECT_EQ(Bch4()->m_BBTExist, 0xFF);
  // The 16 bytes behind the device's last block would show a write made for a block past the
  // device.
  std::vector<UCHAR> table(1024 + 16, 0);
  bool taken = false;
  ASSERT_TRUE(Run([&] { taken = mgr->BB_GetBadBlockInfo(table.data()); }));
  EXPECT_TRUE(taken);
  // One byte per device block with one bit per DUT index: 0x01 for index 0, 0x02 for index 1 and
  // 0x04 for index 2. The blocks 1200 to 1203 marked above leave no trace.
  std::vector<UCHAR> want(1024 + 16, 0);
  want[1] = want[6] = 0x01;
  want[9] = 0x02;
  want[1000] = want[1023] = 0x04;
  EXPECT_EQ(table, want);
}

TEST_F(Bch4Test, ASocketWithoutATableLeavesTheBadBlocksToTheMarks) {
  Layout();
  Init();
  ASSERT_TRUE(Run([&] { mgr->BB_InitialHandleBBMark(0); }));
  EXPECT_EQ(Bch4()->m_BBTExist, 0xF0);
  const Bytes found = DeviceLayout(LogicalTable({5}, "Bbt0", 0));
  const Bytes erased(kPageBytes, 0xFF);
  // Index 2 never delivers a table, so the manager still asks for more after all four reserved
  // blocks.
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(Analyze(k, {Words(found), Words(found), Words(erased), Words(found)}));
  EXPECT_EQ(Bch4()->m_BBTExist, 0xFB);
  std::vector<UCHAR> table(1024, 0x00);
  bool taken = true;
  ASSERT_TRUE(Run([&] { taken = mgr->BB_GetBadBlockInfo(table.data()); }));
  // A single missing table makes the result unusable as a whole: nothing is reported and the
  // buffer stays as it was, even for the three sockets with a table.
  EXPECT_FALSE(taken);
  EXPECT_EQ(table, std::vector<UCHAR>(1024, 0x00));
}

// ---------------------------------------------------------------- the version byte

struct Bch4VersionCase {
  const char* what;
  int read;           // version of the table found on DUT 0; -1: none found
  ULONG init;         // "MBBS BCH4: BB-Table Init Version"; N: not given
  UCHAR want;
};
std::ostream& operator<<(std::ostream& os, const Bch4VersionCase& c) { return os << c.what; }

class Bch4Versions : public Bch4Test, public ::testing::WithParamInterface<Bch4VersionCase> {};

TEST_P(Bch4Versions, EachTableWrittenCountsOneOn) {
  const Bch4VersionCase& c = GetParam();
  Layout();
  if (c.init != N) host().SetValue("MBBS BCH4: BB-Table Init Version", c.init);
  Init();
  ASSERT_TRUE(Run([&] { mgr->BB_InitialHandleBBMark(0); }));
  // For a read of -1 this page is built but not used.
  const Bytes found = DeviceLayout(LogicalTable({2}, "Bbt0", UCHAR(c.read)));
  const Bytes erased(kPageBytes, 0xFF);
  // All four sockets find a table on the first page, so one call is enough.
  if (c.read >= 0) Analyze(0, {Words(found), Words(found), Words(found), Words(found)});
  // The scan's marks say otherwise: a table found is kept as read.
  ASSERT_EQ(Feed({{7}, {7}, {7}, {7}}), 0);
  const Bytes logic = Logic(0);
  EXPECT_EQ(logic[2048 + 60], c.want);
  // Block 2 of the table read gives 0xCF in byte 0; block 7 of the scan gives 0x3F in byte 1.
  // Exactly one of the two shows, which tells where the table came from.
  EXPECT_EQ(logic[0], c.read >= 0 ? 0xCF : 0xFF);
  EXPECT_EQ(logic[1], c.read >= 0 ? 0xFF : 0x3F);
  // Forcing needs a value that is both given and nonzero.
  EXPECT_EQ(Bch4()->m_bbt_reset_version, c.init != N && c.init != 0);
}

// Without a forced value the version is the one read plus 1 in a single byte, so 0xFF goes to
// 0x00, and a first table starts at 0. A forced value keeps its low byte, so 0x105 gives 0x05, and
// the version read does not count.
INSTANTIATE_TEST_SUITE_P(Bch4, Bch4Versions,
                         ::testing::Values(Bch4VersionCase{"first table", -1, N, 0x00},
                                           Bch4VersionCase{"plus one", 7, N, 0x08},
                                           Bch4VersionCase{"below the wrap", 0xFE, N, 0xFF},
                                           Bch4VersionCase{"wraps", 0xFF, N, 0x00},
                                           Bch4VersionCase{"forced", 7, 0x105, 0x05},
                                           Bch4VersionCase{"forced on a first table", -1, 0x42, 0x42},
                                           Bch4VersionCase{"an init version of 0 forces nothing", 7, 0, 0x08}));

// On a 16-bit bus the bytes of each 16-bit word are exchanged in the device-layout page that is
// written, and in the logical page after a read.
TEST_F(Bch4Test, ASixteenBitBusExchangesTheBytesOfEachWord) {
  // Init() is not used because it passes the standard parameters; its steps are repeated here with
  // the wide ones.
  Layout();
  AllBlocksUsed();
  BadBlockMgr::BB_SCHEME_PARAMS wide = Params();
  // The sizes count 16-bit words here: 1024 + 32 words are the same number of bytes as 2048 + 64,
  // so the byte-based references still apply.
  wide.page_size = 1024;
  wide.spare_size = 32;
  wide.data_width = 16;
  ASSERT_NE(MakeInitialized(kBch4, wide), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  ASSERT_EQ(Feed({{1, 6}}), 0);
  const auto got = TablePageData(1023, 0);
  ASSERT_NE(got.second[0], nullptr);
  const Bytes page(got.second[0], got.second[0] + kPageBytes);
  Bytes want = DeviceLayout(LogicalTable({1, 6}, "Bbt0", 0));
  for (size_t i = 0; i < want.size(); i += 2) std::swap(want[i], want[i + 1]);
  EXPECT_EQ(page, want);
  // The first word held 0xF3, 0xCF before the exchange.
  EXPECT_EQ(page[0], 0xCF);
  EXPECT_EQ(page[1], 0xF3);
  // Read back as the words the engine delivers, the table is found with its blocks.
  ASSERT_TRUE(Run([&] { mgr->BB_InitialHandleBBMark(0); }));
  std::vector<USHORT> words(kPageBytes / 2);
  // Two page bytes go into each value here, unlike Words(), which spreads them to one byte per
  // value.
  std::memcpy(words.data(), page.data(), kPageBytes);
  // Only index 0 gets a page, so the others are still missing and more is asked for.
  EXPECT_TRUE(Analyze(0, {words}));
  EXPECT_EQ(Bch4()->m_BBTExist & 1, 1);
  // The exchange has been undone, and the kept page is the logical one with its signature.
  EXPECT_EQ(Logic(0), LogicalTable({1, 6}, "Bbt0", 0));
}
