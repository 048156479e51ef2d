// "Datalight FlashFX Pro 3.0": its reserve and map positions, the map rule (bad reserved blocks,
// the pair search, the replacement order, sockets the reserve cannot serve), the map pages, the
// placement and the 16-bit mark table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "DatalightFixture.h"
#include "bbm/EccHamming.h"

using namespace ffx;

namespace {

// Adds nothing to the fixture; it names the suite and is the base of the two parameterised ones.
class DatalightV3 : public DatalightFixture {};

// Registration, class and destructor lines: the family's rows in tests/bbm/SchemeTable.cpp.
TEST_F(DatalightV3, VariantsTraceTheirConstruction) {
  // Release comes before ClearConsole so that anything printed while the previous scheme goes is
  // cleared too. The console is then compared as a whole, and one extra line would fail the test.
  for (const char* cls : {"BBMgrDatalight_v41", "BBMgrDatalight_v41_OMAP"}) {
    Release();
    platform().ClearConsole();
    ASSERT_NE(Make(std::string(cls) == "BBMgrDatalight_v41" ? kV41 : kOmap), nullptr);
    EXPECT_EQ(platform().Console(), std::string(cls) + " construct\n");
    EXPECT_STREQ(mgr->m_scheme_class, cls);
  }
}

// ---------------------------------------------------------------- set-up

struct GeometryCase {
  const char* what;
  ULONG dev_blocks, img_blocks;
  // The expected reserve, and the image block of map copy 0, which is img_blocks - reserve. Copy 1
  // follows in the next block.
  ULONG reserve, map_img_blk;
};
std::ostream& operator<<(std::ostream& os, const GeometryCase& c) { return os << c.what; }

class DatalightGeometry : public DatalightV3, public ::testing::WithParamInterface<GeometryCase> {};

// The expected reserves fit 24 blocks for each 1,024 of the device, rounded down: 1100 x 24 / 1024
// = 25.78 gives 25. The reserve depends on the device and the map position on the image, so a
// 512-block image on a 1,024-block device has its map at 512 - 24 = 488 while the reserve still
// starts at 1000.
TEST_P(DatalightGeometry, ReserveAtTheTopAndMapPositionsAfterTheData) {
  const GeometryCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Geometry();
  p.dev_blocks = c.dev_blocks, p.img_blocks = c.img_blocks, p.blk_bad_max = 3;  // the job's maximum plays no part
  ASSERT_NE(Start(kV3, {}, p), nullptr);
  EXPECT_EQ(mgr->m_blk_bad_max, c.reserve);
  EXPECT_EQ(V3()->m_rba_blks, c.reserve);
  EXPECT_EQ(V3()->m_rba_start, c.dev_blocks - c.reserve);
  EXPECT_EQ(V3()->m_uba_start, 0u);
  EXPECT_EQ(V3()->m_bmp_img_blk, c.map_img_blk);
  // Programming covers the data and both map blocks, reading the data alone. The map differs by
  // socket, so the two counts must not be taken for each other.
  EXPECT_EQ(mgr->NumBlocksProgGet(), c.map_img_blk + 2);
  EXPECT_EQ(mgr->NumBlocksReadGet(), c.map_img_blk);
  EXPECT_TRUE(host().BlockUsed(1, c.map_img_blk));
  EXPECT_TRUE(host().BlockUsed(1, c.map_img_blk + 1));
  // The size counts the spare area too: 2,112 x 1,000 x 64 = 135,168,000 bytes for this part.
  // Taking the last line of the log also requires that set-up logs nothing after it.
  EXPECT_EQ(host().EventLog().back(),
            "Max user data size = " + std::to_string(uint64_t(kPage) * c.map_img_blk * kPages) + " bytes");
}

// An image of just the reserve leaves no data blocks and puts the map at image block 0. The what
// texts become test names, so they must be unique and hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, DatalightGeometry,
                         ::testing::Values(GeometryCase{"this_part", 1024, 1024, 24, 1000},
                                           GeometryCase{"half_the_image", 1024, 512, 24, 488},
                                           GeometryCase{"image_just_the_reserve", 1024, 24, 24, 0},
                                           GeometryCase{"two_thousand_blocks", 2048, 2048, 48, 2000},
                                           GeometryCase{"smallest_reserve", 128, 128, 3, 125},
                                           GeometryCase{"rounded_down", 1100, 1100, 25, 1075}),
                         [](const ::testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.what); });

// A map page holds (page size - 32) / 4 entries, 504 for 2,048 bytes but 120 for 512, which a
// reserve of 192 blocks exceeds. A device of 100 blocks reserves 2, just the map pair, and is
// refused; the geometry cases show that 3 are enough.
TEST_F(DatalightV3, SettingsThatDoNotFitAreError553) {
  struct Case {
    ULONG dev_blocks, img_blocks, page_size, spare_size;
    const char* message;
  } cases[] = {
      {1024, 1025, 2048, 64, "Image blks exceed device blks"},
      {100, 100, 2048, 64, "Reserve of 2 blocks on a device of 100 blocks leaves no room for the block map"},
      {1024, 23, 2048, 64, "Image of 23 blocks is smaller than the reserve of 24 blocks"},
      {8192, 8192, 512, 16, "Reserve of 192 blocks exceeds the 120 entries of the block map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    BadBlockMgr::BB_SCHEME_PARAMS p = Geometry();
    p.dev_blocks = c.dev_blocks, p.img_blocks = c.img_blocks, p.page_size = c.page_size, p.spare_size = c.spare_size;
    // Construction must succeed with these settings; the refusal belongs to Initialize.
    ASSERT_NE(Make(kV3, p), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, c.message);
  }
}

TEST_F(DatalightV3, HostMemoryRefusedIsError553) {
  // 4 x 2 x 2,112 = 16,896 bytes. One byte less refuses the map pages, and exactly this much lets
  // them through and refuses the next request.
  const size_t pages = 4 * 2 * size_t(kPage);  // both map copies of every socket
  // The map pages.
  host().SetMemAllocLimit(pages - 1);
  ASSERT_NE(Make(kV3), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Malloc is not successful.");
  // A failed set-up must give back whatever it had already obtained.
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
  // The mark table of a 16-bit device, which the scan reads once the scheme says it has one.
  host().SetMemAllocLimit(pages);
  // 1,024 + 32 words are the same 2,112 bytes, so the limit fits the map pages of the wide device
  // exactly as well.
  ASSERT_NE(Make(kV3, Geometry(true)), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Malloc is not successful.");
  // The entry array of the map building.
  ASSERT_NE(Start(kV3), nullptr);
  // Taken after a set-up that used up the limit, so the scan's own request is the one refused. The
  // count must be the same afterwards: the map pages stay and nothing is added.
  const size_t live = host().MemLiveBlocks();
  EXPECT_FALSE(Scan({{5}}));
  ExpectLastError(553, "Malloc is not successful.");
  EXPECT_EQ(host().MemLiveBlocks(), live);
}

// ---------------------------------------------------------------- the map rule

struct MapCase {
  const char* what;
  std::vector<ULONG> bad;             // of DUT index 0
  std::map<ULONG, ULONG> entries;     // entry index -> value; every other entry FFFFFFFF
  // The lower block of the pair. Copy 1 lies in the block above it, so one number describes both.
  ULONG copy0;                        // device block of copy 0
  // A bad block not listed here is expected to hold 0 as its replacement, as a bad reserved block
  // does.
  std::map<ULONG, ULONG> repl;        // bad block -> replacement
  std::vector<std::string> lines;     // every line naming the RBA or the socket, in order
  int failures;                       // of DUT index 0
};
std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.what; }

// Both ends are included, and the list comes out ascending.
std::vector<ULONG> Blocks(ULONG first, ULONG last) {
  std::vector<ULONG> v;
  for (ULONG b = first; b <= last; ++b) v.push_back(b);
  return v;
}
// Sorted again, so that a combined list is in ascending order like those from Blocks.
std::vector<ULONG> Join(std::vector<ULONG> a, const std::vector<ULONG>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}
// Entry k describes device block 1023 - k, so the map runs from the top of the device downwards: a
// bad block 1021 is marked at entry 2.
std::map<ULONG, ULONG> Entries(std::map<ULONG, ULONG> m, const std::vector<ULONG>& bad_reserved) {
  for (ULONG b : bad_reserved) m[1023 - b] = kBad;
  return m;
}
// Goes through the list backwards because the scheme reports the reserve from the top block down,
// which makes the printed index rise.
std::vector<std::string> RbaLines(const std::vector<ULONG>& bad_reserved) {
  std::vector<std::string> v;
  char line[64];
  for (auto it = bad_reserved.rbegin(); it != bad_reserved.rend(); ++it) {
    std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:0 Index:%X", unsigned(1023 - *it));
    v.push_back(line);
  }
  return v;
}
// Hands out replacements downwards in the order of the bad blocks. From 1021, block 1 gets 1021,
// block 2 gets 1020 and block 22 gets 1000, the last of the reserve.
std::map<ULONG, ULONG> Replaced(const std::vector<ULONG>& bad, ULONG from, std::map<ULONG, ULONG> m = {}) {
  for (ULONG b : bad) m[b] = from--;
  return m;
}
// The entry belongs to the replacement and its value names the replaced block with the top bit
// set. Block 5 replaced by 1021 stands at entry 2 as 0x80000005.
std::map<ULONG, ULONG> ReplacedEntries(const std::map<ULONG, ULONG>& repl, std::map<ULONG, ULONG> m) {
  for (const auto& r : repl) m[1023 - r.second] = r.first | 0x80000000u;
  return m;
}

// 22 bad blocks are as many as the reserve of 24 can take beside the pair, so the count check
// passes and the socket fails for want of two neighbouring free blocks alone.
const std::vector<ULONG> kAllButTwo = Join(Blocks(1000, 1020), {1022});        // 1023 and 1021 free
// 21 bad reserved blocks and block 9 make 22, again just within the count. The pair takes 1023 and
// 1022, which leaves 1000 as the one block for the replacement.
const std::vector<ULONG> kAllButThree = Blocks(1001, 1021);                     // 1023, 1022 and 1000 free
const std::vector<ULONG> kTwentyThree = Blocks(1, 23);

// The lists and helpers above have to come first: globals of one source file are initialised in
// the order they are defined, and this table copies them. In pair_below_a_bad_block, 1023 is free
// but its neighbour 1022 is bad, so the pair moves to 1021 and 1020, entries 2 and 3. Block 7 then
// still gets the free 1023 at entry 0.
const MapCase kMapCases[] = {
    {"no_bad_blocks", {}, {{0, kMapBlk}, {1, kMapBlk}}, 1022, {}, {}, 0},
    {"top_block_bad", {1023}, {{0, kBad}, {1, kMapBlk}, {2, kMapBlk}}, 1021, {}, {"RBA area bad blocks - Skt:0 Index:0"}, 0},
    {"main_block_bad", {5}, {{0, kMapBlk}, {1, kMapBlk}, {2, 0x80000005}}, 1022, {{5, 1021}}, {}, 0},
    {"bad_reserved_block_passed",
     {5, 6, 1021},
     {{0, kMapBlk}, {1, kMapBlk}, {2, kBad}, {3, 0x80000005}, {4, 0x80000006}},
     1022,
     {{5, 1020}, {6, 1019}},
     {"RBA area bad blocks - Skt:0 Index:2"},
     0},
    // The pair lies below the bad block; the replacements still start at the top.
    {"pair_below_a_bad_block",
     {7, 1022},
     {{0, 0x80000007}, {1, kBad}, {2, kMapBlk}, {3, kMapBlk}},
     1020,
     {{7, 1023}},
     {"RBA area bad blocks - Skt:0 Index:1"},
     0},
    {"index_in_hex", {1010}, {{0, kMapBlk}, {1, kMapBlk}, {13, kBad}}, 1022, {}, {"RBA area bad blocks - Skt:0 Index:D"}, 0},
    // The pair search never takes the lowest reserved block; a replacement does.
    {"lowest_reserved_block_replaces",
     Join(kAllButThree, {9}),
     Entries({{0, kMapBlk}, {1, kMapBlk}, {23, 0x80000009}}, kAllButThree),
     1022,
     {{9, 1000}},
     RbaLines(kAllButThree),
     0},
    {"no_two_adjacent_free_blocks",
     kAllButTwo,
     Entries({}, kAllButTwo),
     1022,
     {},
     [] {
       // The messages number the same place in three ways. For DUT index 0 the RBA line prints
       // Skt:0, this one Skt4 (4 less the index) and the count message DUT1. Without a pair the
       // map is still expected at 1022.
       auto v = RbaLines(kAllButTwo);
       v.push_back("No two adjacent free reserved blocks for the block map on Skt4");
       return v;
     }(),
     1},
    // Failed once for the count; the 23rd bad block finds no reserved block, and the call goes on.
    {"more_bad_blocks_than_the_reserve",
     kTwentyThree,
     ReplacedEntries(Replaced(Blocks(1, 22), 1021), {{0, kMapBlk}, {1, kMapBlk}}),
     1022,
     Replaced(Blocks(1, 22), 1021),
     {"Reserved block array too small, need:23 blocks on DUT1 \n"},
     1},
};

class DatalightMapRule : public DatalightV3, public ::testing::WithParamInterface<MapCase> {};

TEST_P(DatalightMapRule, EntriesPairAndReplacements) {
  const MapCase& c = GetParam();
  ASSERT_NE(Start(kV3), nullptr);
  host().ClearLogs();
  const size_t mem = host().MemLiveBlocks();
  bool refused = true;
  // DUT index 2 gets its own bad block in each case while 1 and 3 have none, so a map that mixed
  // up the sockets would show below. refused starts as true, so the false has to come from the
  // scan.
  ASSERT_TRUE(Scan({c.bad, {}, {5}, {}}, &refused));
  EXPECT_FALSE(refused);
  EXPECT_EQ(host().MemLiveBlocks(), mem) << "the map buffer goes back";

  std::vector<std::string> lines;
  // Keeps the lines about the reserve or a socket and drops the rest of the log. Of the count
  // messages only DUT1 is picked up, since the other sockets are checked through their failures.
  for (const auto& l : host().EventLog())
    if (l.find("RBA") != std::string::npos || l.find(" on Skt") != std::string::npos ||
        l.find("DUT1") != std::string::npos)
      lines.push_back(l);
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(FailuresOf(0), c.failures);
  EXPECT_EQ(FailuresOf(1), 0);
  EXPECT_EQ(FailuresOf(2), 0);

  for (int copy = 0; copy < 2; ++copy) {
    const std::vector<UCHAR> page = MapPage(0, copy);
    ExpectEntries(page, c.entries, copy);
    // Both copies hold the same entries; byte 14 tells one from the other.
    EXPECT_EQ(page[14], copy ? 0xFF : 0x00);
  }
  EXPECT_EQ(V3()->m_bmp_phys_blk[0], c.copy0);
  // The table also lists bad reserved blocks, and in the overflow case the block that found no
  // replacement. These must read 0.
  for (ULONG i = 0; i < mgr->m_bad_blk_cnt[0]; ++i) {
    const auto it = c.repl.find(mgr->m_bad_blk_table[0][i].BlkNum);
    EXPECT_EQ(mgr->m_bad_blk_table[0][i].ReplBlk, it == c.repl.end() ? 0u : it->second)
        << mgr->m_bad_blk_table[0][i].BlkNum;
  }

  // Map positions per socket; data blocks in place or in their replacement.
  ULONG phys[4];
  // Image block 1000 is the first map position. Sockets 1 to 3 have the top of their reserve free
  // and keep the pair at 1022 and 1023, whatever happened on socket index 0.
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(1000, phys); }));
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{c.copy0, 1022, 1022, 1022}));
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(1001, phys); }));
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{c.copy0 + 1, 1023, 1023, 1023}));
  for (const auto& r : c.repl) {
    ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(r.first, phys); }));
    EXPECT_EQ(phys[0], r.second);
    // DUT index 1 has no bad blocks, so the same image block stays in place there while index 0 is
    // redirected.
    EXPECT_EQ(phys[1], r.first);
  }
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(5, phys); }));
  EXPECT_EQ(phys[2], 1021u);  // DUT index 2 has bad block 5 only
  // The last data block is still below the map and must not be moved.
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(999, phys); }));
  EXPECT_EQ(phys[1], 999u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DatalightMapRule, ::testing::ValuesIn(kMapCases),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.what); });

// A rule that takes replacements below the pair can run out of reserved blocks with a count the
// reserve allows: the socket fails with a line, the others are served.
TEST_F(DatalightV3, ReplacementsBelowThePairRunOutOnOneSocketOnly) {
  ASSERT_NE(Start(kV3), nullptr);
  // Every second reserved block from the top bad: the pair is at entries 19 and 20, leaving three below.
  std::vector<ULONG> bad = {10, 11, 12, 13};
  // Entries 0, 2 and so on to 18 are bad, which leaves no two neighbours free above 19. The pair
  // goes to entries 19 and 20, blocks 1004 and 1003. Behind them remain 21, 22 and 23 for the four
  // bad data blocks.
  for (ULONG e = 0; e <= 18; e += 2) bad.push_back(1023 - e);
  std::sort(bad.begin(), bad.end());
  ASSERT_TRUE(Scan({{}, bad}));
  // With 14 bad blocks, the count passes, and the scheme's usual rule can also use the free
  // entries above the pair. The failure checked further down therefore comes from the other rule
  // alone.
  ASSERT_EQ(FailuresOf(1), 0);
  host().ClearLogs();
  std::vector<ULONG> map(504);
  ULONG upper = 0;
  // Calls the map building directly, with false as its last argument for the rule that stays below
  // the pair. The answer is the upper block of the pair, 1023 - 19 = 1004.
  ASSERT_TRUE(Run([&] { upper = V3()->BlockMapGenerate(1, map.data(), false); }));
  EXPECT_EQ(upper, 1023u - 19);
  EXPECT_EQ(map[21], 0x8000000Au);
  EXPECT_EQ(map[22], 0x8000000Bu);
  EXPECT_EQ(map[23], 0x8000000Cu);
  const auto lines = LogLines("No free reserved block");
  // Blocks 10, 11 and 12 took the three entries, so 13 is the one left over. Skt3 is DUT index 1.
  EXPECT_EQ(lines, (std::vector<std::string>{"No free reserved block left for bad block 13 on Skt3"}));
  EXPECT_EQ(FailuresOf(1), 1);
  EXPECT_EQ(host().Failures().size(), 1u);
}

TEST_F(DatalightV3, ARefusedFailureIsTheAnswer) {
  ASSERT_NE(Start(kV3), nullptr);
  // With the others off, the socket that fails is the last one running, and the scan answers that
  // power-up should end. The same 23 blocks on four running sockets fail one of them and go on.
  for (int s = 1; s <= 3; ++s) host().SetSocketEnabled(s, false);  // socket 4 (DUT index 0) stays
  bool refused = false;
  ASSERT_TRUE(Scan({kTwentyThree}, &refused));
  EXPECT_TRUE(refused);
}

// A map of 504 entries describes at most 502 bad blocks: on a device large enough to reserve 504
// blocks, 503 bad blocks fail both checks.
TEST_F(DatalightV3, MapTooSmallFailsTheSocket) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Geometry();
  // 21,504 x 24 / 1,024 = 504, a reserve as large as the map. Two entries go to the pair on both
  // counts, so 503 bad blocks exceed 502 twice and the socket is failed twice.
  p.dev_blocks = p.img_blocks = 21504;
  ASSERT_NE(Start(kV3, {}, p), nullptr);
  ASSERT_EQ(V3()->m_rba_blks, 504u);
  host().ClearLogs();
  ASSERT_TRUE(Scan({{}, {}, Blocks(1, 503)}));
  EXPECT_EQ(LogLines("Reserved block array too small"),
            (std::vector<std::string>{"Reserved block array too small, need:503 blocks on DUT3 \n"}));
  EXPECT_EQ(LogLines("Map table"), (std::vector<std::string>{"Map table is too small for 503 blocks on DUT3 \n"}));
  EXPECT_EQ(FailuresOf(2), 2);
  EXPECT_EQ(host().Failures().size(), 2u);
}

// ---------------------------------------------------------------- pages

TEST_F(DatalightV3, PagesOfTheMapBlocksAndTheImage) {
  ASSERT_NE(Start(kV3), nullptr);
  ASSERT_TRUE(Scan({{}, {1023}, {}, {5}}));
  ImagePageInfo info = WindowOver(image);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4] = {};
  for (ULONG blk : {1000u, 1001u}) {
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(blk, 0, mode, data, info); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // The engine gets pointers to the scheme's own map pages, one for each socket and copy, and
    // not to a buffer shared by the sockets.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(data[s], V3()->MapPageOf(s, int(blk - 1000)));
    // Behind the map page a map block is blank and the same on all sockets, hence the common mode
    // and 2,112 bytes of 0xFF.
    for (ULONG page : {1u, 63u}) {
      ASSERT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, info); }));
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(std::vector<UCHAR>(data[0], data[0] + kPage), std::vector<UCHAR>(kPage, 0xFF));
    }
    // Map pages carry their spare area whatever the job says of it.
    mgr->m_spare_area_used = 0;
    // With the job's spare area off, a data page programs 2,048 bytes and the map page still
    // 2,112. Reading follows the job's setting for the map page too.
    EXPECT_EQ(mgr->NumWordsProgPerPageGet(blk, 0), kPage);
    EXPECT_EQ(mgr->NumWordsProgPerPageGet(999, 0), kMain);
    EXPECT_EQ(mgr->NumWordsReadPerPageGet(blk, 0), kMain);
    mgr->m_spare_area_used = 1;
    EXPECT_EQ(mgr->NumWordsReadPerPageGet(999, 0), kPage);
  }
  EXPECT_EQ(Entry(MapPage(1, 0), 0), kBad);
  EXPECT_EQ(Entry(MapPage(3, 1), 2), 0x80000005u);
  EXPECT_EQ(Entry(MapPage(0, 0), 2), kFree);

  ASSERT_TRUE(Run([&] { mgr->PageDataGet(1, 3, mode, data, info); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  // Block 1, page 3 is image page 64 + 3 = 67. The pointer leads straight into the image window.
  EXPECT_EQ(data[0], image.data() + (64 + 3) * kPage);
  // Block 1002 would be a third copy, so the call is unwound instead of reaching behind the pages
  // held.
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(1002, 0, mode, data, info); }));
  ExpectLastError(32, "assert failed: bmp_copy<2 && bmp_copy>=0");
}

TEST_F(DatalightV3, SixteenBitDevicesGetTheMarkTableAndTheExchangedPage) {
  ASSERT_NE(Start(kV3), nullptr);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);

  ASSERT_NE(Start(kV3, {}, Geometry(true)), nullptr);
  EXPECT_TRUE(mgr->HasSpecialBBmark());
  ASSERT_NE(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(std::vector<USHORT>(mgr->GetSpecialBBmark(), mgr->GetSpecialBBmark() + 7),
            (std::vector<USHORT>{3, 0, 3, 0, 0, 0, 15}));
  ASSERT_TRUE(Scan({{5}}));
  const std::vector<UCHAR> page = MapPage(0, 0);
  ASSERT_EQ(page.size(), kPage);
  EXPECT_EQ(std::vector<UCHAR>(page.begin(), page.begin() + 12),
            (std::vector<UCHAR>{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7, 0x03, 0xE8, 0x80, 0x00}));
  // Entry 2 starts at 32 + 4 x 2 = 40. Its value 0x80000005 is 05 00 00 80 on an 8-bit device;
  // with the two bytes of each word exchanged it is 00 05 80 00.
  EXPECT_EQ(std::vector<UCHAR>(page.begin() + 40, page.begin() + 44), (std::vector<UCHAR>{0x00, 0x05, 0x80, 0x00}));
}

// ---------------------------------------------------------------- check bytes

TEST_F(DatalightV3, CpTableHoldsColumnParitiesAndParityOfEachByte) {
  for (unsigned v = 0; v < 256; ++v) {
    unsigned want = 0, parity = 0;
    for (unsigned j = 0; j < 8; ++j)
      if ((v >> j) & 1u) {
        parity ^= 1;
        // Each set bit flips one of two parities for each of the three bits of its position: the
        // even one where that bit is clear, the odd one where it is set. For 0x01, position 0
        // flips bits 0, 2 and 4, and with the byte's own parity in bit 6 that makes 0x55.
        for (unsigned k = 0; k < 3; ++k) want ^= 1u << (2 * k + ((j >> k) & 1u));
      }
    ASSERT_EQ(BBMgrDatalight_v3::ECC_CP_TABLE[v], want | parity << 6) << v;
  }
  EXPECT_EQ(BBMgrDatalight_v3::ECC_CP_TABLE[0x01], 0x55);
  EXPECT_EQ(BBMgrDatalight_v3::ECC_CP_TABLE[0xFF], 0x00);
}

TEST_F(DatalightV3, DclEccGenerateWorkedValues) {
  std::vector<UCHAR> d(512, 0xFF);
  // The code is stored complemented, so data with even parity everywhere, all 0xFF as well as all
  // zero, gives all ones.
  EXPECT_EQ(BBMgrDatalight_v3::DclEccGenerate(d.data(), 512), 0xFFFFFFFFu);
  std::fill(d.begin(), d.end(), 0x00);
  EXPECT_EQ(BBMgrDatalight_v3::DclEccGenerate(d.data(), 512), 0xFFFFFFFFu);
  d[0] = 0x01;
  // The single bit has position 0 in byte 0, so it counts in every parity taken over a clear index
  // bit. Those are the even bits of the code, and complemented they turn to 0.
  EXPECT_EQ(BBMgrDatalight_v3::DclEccGenerate(d.data(), 512), 0xAAAAAAAAu);
}

TEST_F(DatalightV3, DclEccGenerateMatchesTheParityNotation) {
  std::mt19937 rng(3);
  // Lengths of 1 and 3 try the smallest inputs and one that is no power of two. 8,192 bytes have
  // 13 index bits, and 6 + 2 x 13 = 32 fills the code completely.
  for (size_t n : {size_t(1), size_t(3), size_t(256), size_t(512), size_t(2048), size_t(8192)}) {
    SCOPED_TRACE(n);
    std::vector<UCHAR> d(n);
    for (int round = 0; round < 4; ++round) {
      for (auto& b : d) b = UCHAR(rng());
      if (round == 3) d.assign(n, 0), d[n - 1] = 0x80;  // one bit at the far end
      ASSERT_EQ(BBMgrDatalight_v3::DclEccGenerate(d.data(), ULONG(n)), DclReference(d.data(), n));
    }
  }
  // The shared parity helper agrees on LP00..LP17 and CP0..CP5 of a 512-byte piece.
  std::vector<UCHAR> d(512);
  for (auto& b : d) b = UCHAR(rng());
  const EccHammingParity par = EccHammingCompute(d.data(), 512, 1);
  const ULONG code = BBMgrDatalight_v3::DclEccGenerate(d.data(), 512);
  for (unsigned c = 0; c < 6; ++c) EXPECT_EQ((code >> c) & 1u, par.CP(c) ^ 1u) << "CP" << c;
  // 512 bytes have 9 index bits and so 18 line parities, in bits 6 to 23 of the code. The helper
  // gives them uninverted, hence the exclusive or with 1.
  for (unsigned m = 0; m < 18; ++m) EXPECT_EQ((code >> (6 + m)) & 1u, par.LP(m) ^ 1u) << "LP" << m;
  // Above the index bits of 512 bytes: the complemented parity of all bytes, and ones.
  const unsigned all = par.LP(0) ^ par.LP(1);
  // Higher index bits are clear in all 512 bytes. The even parity of each such pair therefore
  // covers the whole piece, and the odd one covers nothing, which complements to 1.
  for (unsigned b = 24; b < 32; b += 2) {
    EXPECT_EQ((code >> b) & 1u, all ^ 1u);
    EXPECT_EQ((code >> (b + 1)) & 1u, 1u);
  }
}

TEST_F(DatalightV3, SpareAreaValuesCarryTheUninvertedCodeInBytes13To15) {
  std::vector<UCHAR> d(512);
  std::mt19937 rng(5);
  for (auto& b : d) b = UCHAR(rng());
  UCHAR spare[16];
  // Filled with 0 first, so that the thirteen 0xFF bytes expected below must have been written by
  // the call.
  std::fill(spare, spare + 16, 0x00);
  BBMgrDatalight_v3::SetSpareAreaValues(d.data(), spare);
  const EccHammingParity par = EccHammingCompute(d.data(), 512, 1);
  EXPECT_EQ(std::vector<UCHAR>(spare, spare + 13), std::vector<UCHAR>(13, 0xFF));
  EXPECT_EQ(spare[13], UCHAR(par.m_lp));
  EXPECT_EQ(spare[14], UCHAR(par.m_lp >> 8));
  // 18 line and 6 column parities fill three bytes exactly: the last takes line parities 16 and 17
  // in its low two bits and the column parities above them. Unlike the code of DclEccGenerate,
  // they are not complemented here.
  EXPECT_EQ(spare[15], UCHAR((par.m_cp & 0x3F) << 2 | ((par.m_lp >> 16) & 3)));
}

}  // namespace
