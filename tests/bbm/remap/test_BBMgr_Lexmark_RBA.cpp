// "Lexmark RBA style": its parameters and messages, the replacements by rank and the chains the
// translation follows, the two table pages of block 0 in the three byte orders and on 512-byte
// pages, the read-back of a table a device carries, and the verify allowances.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "SchemePage.h"
#include "bbm/remap/BBMgr_Lexmark_RBA.h"
#include "lm/LM_Phapi.h"
#include "tools/LexmarkReference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using List = std::vector<ULONG>;
using Values = std::vector<std::pair<std::string, ULONG>>;

const ULONG kLexmark = 0xde;
// The size of the replacement pool. It has no default: Initialize refuses a job without it.
const char kN[] = "Lex: Number of Reserved blocks";
// The block just above the pool, so the first replacement is this value less one. Left unset, it
// is the device's block count.
const char kTop[] = "Lex: Next Block of Reserved Area";
// Picks one of three byte orders for the 32-bit fields of the table pages; 2 is the default.
const char kMode[] = "Lex: Data Swap Mode";

// 512 + 16-byte pages, 32 pages a block; and 4,096 + 224-byte pages.
sim::NandGeometry SmallPage() { return {8, 512, 16, 32, 1024, 20}; }

}  // namespace

// A test calls Start, which loads the image, sets the job's values and initialises the scheme,
// then Feed with the bad blocks of each DUT index. After that Translate shows where a block goes
// and Page what the engine would program. The expected pages come from lexref, built from the same
// geometry and the same image page, so a test that changes the geometry must do so through
// LoadImage or Start.
class LexmarkTest : public BbmFixture {
 protected:
  BBMgrLexmarkRBA* Lex() { return static_cast<BBMgrLexmarkRBA*>(mgr); }

  // A block of random image pages for block 0 of the geometry, every block flagged used.
  void LoadImage(const sim::NandGeometry& g) {
    geo = g;
    // The fixed seed gives the same image in every run, and random bytes show up a table page that
    // overwrites more than its own fields.
    std::mt19937 rng(45);
    // The image is one block long. Only pages of block 0 can be compared with it.
    image.resize(size_t(g.BlockBytes()));
    for (auto& b : image) b = uint8_t(rng());
    host().SetImage(image, g.PageBytes(), g.pages_per_block);
    // Block 0 alone is left unflagged, so when it is found flagged after set-up, the scheme has
    // done it.
    for (ULONG b = 0; b < g.blocks; ++b) host().ImageBlockUsedSet(1, b, b > 0);
  }
  Bytes ImagePage(ULONG page) {
    auto at = image.begin() + long(page * geo.PageBytes());
    return Bytes(at, at + geo.PageBytes());
  }
  // Builds and initialises the scheme with the three mandatory parameters and these values.
  bool Start(const Values& values = {}, const sim::NandGeometry& g = sim::ProductGeometry(), bool ids = true) {
    LoadImage(g);
    if (ids) {
      host().SetValue("Lex: Manufactory ID", 0x20);
      host().SetValue("Lex: Device ID", 0xF1);
      host().SetValue(kN, 16);
    }
    // These come after the three mandatory values, so a test can replace one of them, such as the
    // pool size of 16.
    for (const auto& v : values) host().SetValue(v.first, v.second);
    // False means that the manager was not made or that Initialize raised an error; Initialize is
    // not run without a manager.
    return Make(kLexmark, geometry::SchemeParams(g, &host())) && Run([&] { mgr->Initialize(); });
  }

  using PageOut = SchemePage;
  PageOut Page(ULONG blk, ULONG page) { return PageOf(mgr, host(), blk, page); }

  // Read from geo at each call, so it follows the geometry last loaded.
  lexref::Geometry RefGeometry() const {
    return {.main = geo.page_data, .spare = geo.page_spare, .pages = geo.pages_per_block, .blocks = geo.blocks,
            .bad_max = geo.max_bad};
  }

  Bytes image;
  sim::NandGeometry geo = sim::ProductGeometry();
};

// ---------------------------------------------------------------- parameters

TEST_F(LexmarkTest, ConstructorDefaults) {
  ASSERT_NE(Make(kLexmark), nullptr);
  EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
  EXPECT_EQ(Lex()->m_rba_blks, 20u);  // the job's maximum of bad blocks
  // The constructor already takes the device's block count as the top, before Initialize has seen
  // the job.
  EXPECT_EQ(Lex()->m_rba_top, 1024u);
  EXPECT_EQ(Lex()->m_swap_mode, 2u);
  // -1 marks a socket whose table has not been read; a read that succeeds turns it to 0.
  for (LONG st : Lex()->m_tbl_state) EXPECT_EQ(st, -1);
  EXPECT_EQ(LONG(Lex()->m_max_err_bits), -1);
  EXPECT_NE(platform().Console().find("BBMgrLexmarkRBA: ctor\n"), std::string::npos);
}

namespace {
// A null missing leaves no parameter out and a null geometry stands for the product geometry.
// Values are added to the three mandatory ones and override them.
struct LexParamCase {
  const char* what;
  Values values;
  const char* missing;  // a mandatory parameter left out
  sim::NandGeometry (*geometry)();
  const char* error;    // null: Initialize passes
};

class LexmarkParams : public LexmarkTest, public ::testing::WithParamInterface<LexParamCase> {};
}  // namespace

TEST_P(LexmarkParams, InitializeChecksTheJob) {
  const LexParamCase& c = GetParam();
  LoadImage(c.geometry ? c.geometry() : sim::ProductGeometry());
  Values v = {{"Lex: Manufactory ID", 0x20}, {"Lex: Device ID", 0xF1}, {kN, 16}};
  for (const auto& more : c.values) v.push_back(more);
  // The left-out parameter is skipped by name, so it would stay unset even if a row listed it in
  // its values.
  for (const auto& p : v)
    if (!c.missing || p.first != c.missing) host().SetValue(p.first, p.second);
  // Making the manager must succeed for a faulty job as well: the refusal belongs to Initialize.
  ASSERT_NE(Make(kLexmark, geometry::SchemeParams(geo, &host())), nullptr);
  const bool ok = Run([&] { mgr->Initialize(); });
  if (!c.error) {
    EXPECT_TRUE(ok) << (host().Exceptions().empty() ? "" : host().Exceptions().back().message);
    return;
  }
  EXPECT_FALSE(ok);
  ExpectLastError(553, c.error);
}

const char kRange[] = "the value of 'Lex: Number of Reserved blocks' is over range!";
// The upper limits are tested in pairs, the last value that passes and the first that fails. On
// 512-byte pages the list fills the whole main area, 512 / 4 = 128 entries. With a pool of 16, a
// top of 16 would put the lowest pool block on block 0, while 17 puts it on block 1.
const LexParamCase kParamCases[] = {
    {"all_given", {}, nullptr, nullptr, nullptr},
    {"no_manufacturer", {}, "Lex: Manufactory ID", nullptr, "Missed Special Feature 'Lex: Manufactory ID'"},
    {"no_device_id", {}, "Lex: Device ID", nullptr, "Missed Special Feature 'Lex: Device ID'"},
    {"no_pool_size", {}, kN, nullptr, "Missed Special Feature 'Lex: Number of Reserved blocks'"},
    {"pool_above_device", {{kN, 1025}}, nullptr, nullptr, kRange},
    // The list page holds (2048 - 1024) / 4 = 256 entries, 512-byte pages 128.
    {"pool_fills_the_list_page", {{kN, 256}}, nullptr, nullptr, nullptr},
    {"pool_above_the_list_page", {{kN, 257}}, nullptr, nullptr, kRange},
    {"small_page_list_full", {{kN, 128}}, nullptr, &SmallPage, nullptr},
    {"small_page_list_over", {{kN, 129}}, nullptr, &SmallPage, kRange},
    // No table on 4,096-byte pages: only the device bounds the pool.
    {"large_page_big_pool", {{kN, 600}}, nullptr, &geometry::LargePage, nullptr},
    // The pool must stay above block 0.
    {"top_puts_pool_on_block_0", {{kTop, 16}}, nullptr, nullptr,
     "the value of 'Lex: Next Block of Reserved Area' is over range!"},
    {"top_just_above", {{kTop, 17}}, nullptr, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, LexmarkParams, ::testing::ValuesIn(kParamCases),
                         [](const ::testing::TestParamInfo<LexParamCase>& i) { return std::string(i.param.what); });

TEST_F(LexmarkTest, SettingsLinesAndBlockMap) {
  ASSERT_TRUE(Start({{"Max Error Bits Per Block", 3}, {"No Error Bits Area: Start Block", 4},
                     {"No Error Bits Area: Num Blocks", 2}}));
  EXPECT_TRUE(Logged("Only #3 error-bits allowed at maximum per block\n"));
  EXPECT_TRUE(Logged("#2 Block(s) from #4 DO NOT allow error-bits\n"));
  // The list starts 1,024 bytes before the end of the block's main data: 64 * 2048 - 1024 =
  // 130048, which is byte 1024 of page 63.
  EXPECT_EQ(Lex()->m_tbl_offset, 130048u);
  // Block 0 carries the table even where the image has nothing; the pool takes no image data.
  EXPECT_TRUE(host().ImageBlockUsedGet(1, 0));
  EXPECT_TRUE(host().ImageBlockUsedGet(1, 1007));
  // The pool is the 16 blocks below the top of 1024, so 1008 is its lowest block and the walk ends
  // just before it.
  for (ULONG b = 1008; b < 1024; ++b) EXPECT_FALSE(host().ImageBlockUsedGet(1, b)) << b;
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1008u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1008u);
}

TEST_F(LexmarkTest, DefaultSettingsLines) {
  ASSERT_TRUE(Start());
  // Unset, the maximum is printed as -1 and is no limit of its own.
  EXPECT_TRUE(Logged("Only #-1 error-bits allowed at maximum per block\n"));
  EXPECT_TRUE(Logged("#0 Block(s) from #0 DO NOT allow error-bits\n"));
  // Without them every block keeps the job's own allowance.
  EXPECT_EQ(mgr->ErrorBitsAllowedPerSector(0), -1);
  EXPECT_EQ(mgr->TotallyErrorBitsAllowedInBlock(0), -1);
}

// ---------------------------------------------------------------- replacements

TEST_F(LexmarkTest, ReplacementsByRankAndTheWorkedListPage) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(Feed({{5, 0x123, 0x3FA}}), 0);
  // Replacements are given out downward from the top in the order of the bad blocks: 5 is the
  // first and gets 1023, 0x123 is the second and gets 1022.
  EXPECT_EQ(Translate(5)[0], 1023u);
  EXPECT_EQ(Translate(0x123)[0], 1022u);
  EXPECT_EQ(Translate(6)[0], 6u);
  const PageOut o = Page(0, 63);
  ASSERT_TRUE(o.ok);
  ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes got = o.Of(0, 2112);
  // An entry is the bad block in the upper 16 bits and its replacement in the lower, stored lowest
  // byte first in the default mode: 5 and 1023 make 0x000503FF, so FF 03 05 00. Block 0x3FA lies
  // in the pool itself and is still listed, with the third replacement 1021.
  EXPECT_EQ(Bytes(got.begin() + 1024, got.begin() + 1036),
            (Bytes{0xFF, 0x03, 0x05, 0x00, 0xFE, 0x03, 0x23, 0x01, 0xFD, 0x03, 0xFA, 0x03}));
  lexref::Settings s;
  EXPECT_EQ(got, lexref::ListPage(RefGeometry(), s, {5, 0x123, 0x3FA}, ImagePage(63)));
  // A socket without bad blocks: the image's page with its slot.
  EXPECT_EQ(o.Of(1, 2112), lexref::ListPage(RefGeometry(), s, {}, ImagePage(63)));
}

TEST_F(LexmarkTest, TranslationFollowsAReplacementThatIsItselfBad) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(Feed({{5, 1023}, {}, {1022, 1023, 7}}), 0);
  // Block 5 gets 1023, but that is the second bad block of this socket and has 1022 for itself, so
  // the translation goes on to 1022. The other sockets do not list 5 and keep it.
  EXPECT_EQ(Translate(5), (List{1022, 5, 5, 5}));
  // DUT 2: 7 (rank 1) -> 1023 (rank 3) -> 1021; 1022 (rank 2) stands for itself.
  EXPECT_EQ(Translate(7)[2], 1021u);
}

// A moved pool lets a block above its top be walked: it takes a pool block like the others.
TEST_F(LexmarkTest, BlocksAboveAMovedPoolAreWalked) {
  ASSERT_TRUE(Start({{kN, 3}, {kTop, 10}}));
  for (ULONG b = 7; b < 10; ++b) EXPECT_FALSE(host().ImageBlockUsedGet(1, b)) << b;
  EXPECT_TRUE(host().ImageBlockUsedGet(1, 10));
  // With its top at 10 the pool is blocks 7 to 9, inside the device, so the walk is not shortened
  // and reaches the device's end.
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  ASSERT_EQ(Feed({{7, 9, 12}}), 0);
  // 7 -> 9, 9 -> 8, 12 -> 7 -> 9 -> 8.
  EXPECT_EQ(Translate(12)[0], 8u);
  EXPECT_EQ(host().FailedDUTMask(), 0);
}

// Replacements that come round again end the translation where the chain closes, after at
// most one step per entry.
TEST_F(LexmarkTest, TranslationNeverLoops) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(Feed({{5, 6}}), 0);
  // Entry 0 belongs to block 5 and entry 1 to block 6. Overwritten like this they point at each
  // other, and a translation without a bound would never return.
  Lex()->m_repl_blk[0][0] = 6;
  Lex()->m_repl_blk[0][1] = 5;
  const ULONG got = Translate(5)[0];
  // Where the walk stops inside the loop is left open; the test asks that it ends on one of the
  // two.
  EXPECT_TRUE(got == 5 || got == 6) << got;
}

namespace {
// Each row fails DUT index 0 by its bad list; line is the message that must be logged for it.
struct FailCase {
  const char* what;
  Values values;
  List bad;
  std::string line;
};

class LexmarkFails : public LexmarkTest, public ::testing::WithParamInterface<FailCase> {};
}  // namespace

TEST_P(LexmarkFails, TheSocketFailsAloneWithItsLine) {
  const FailCase& c = GetParam();
  ASSERT_TRUE(Start(c.values));
  ASSERT_EQ(Feed({c.bad, {}}), 0);
  EXPECT_TRUE(Logged(c.line)) << c.line;
  // Only bit 0 may be set: the second socket, with no bad blocks, must not be drawn in.
  EXPECT_EQ(host().FailedDUTMask(), 0x01);
  // Its translations stay inside the device and end; the other socket is served.
  for (ULONG b : c.bad) {
    // Translate is asked only for blocks inside the walk.
    if (b < mgr->NumBlocksProgGet()) {
      // A failed socket gets no replacement, so its bad blocks stand for themselves.
      EXPECT_EQ(Translate(b)[0], b);
    }
  }
  EXPECT_EQ(Translate(3)[1], 3u);
}

// The messages number this socket 4 although it is DUT index 0 and bit 0 of the failure mask. In
// the second row the first replacement is 1030 - 1 = 1029, past the last block 1023.
const FailCase kFailCases[] = {
    {"too_many", {{kN, 2}}, {4, 5, 6}, "Found too many bad blocks: 3, on DUT4, max allowed is 2 \n"},
    // A top past the device end hands out blocks beyond it.
    {"replacement_past_the_device", {{kTop, 1030}}, {5}, "Replacement block 1029 of bad block 5 is beyond the device on Skt4"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LexmarkFails, ::testing::ValuesIn(kFailCases),
                         [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.what); });

// ---------------------------------------------------------------- table pages

namespace {
struct ModeCase {
  ULONG mode;
  Bytes addr;  // the list address field, bytes 108-111
};

class LexmarkModes : public LexmarkTest, public ::testing::WithParamInterface<ModeCase> {};
}  // namespace

// Page 0 and the list page are compared whole with the reference, so the random image bytes around
// the fields must survive too.
TEST_P(LexmarkModes, PageZeroFieldsAndListInTheModesByteOrder) {
  const ModeCase& c = GetParam();
  ASSERT_TRUE(Start({{kMode, c.mode}}));
  ASSERT_EQ(Feed({{5, 1023}, {2}}), 0);
  lexref::Settings s;
  s.mode = c.mode;
  const PageOut p0 = Page(0, 0);
  ASSERT_TRUE(p0.ok);
  ASSERT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  // Page 0 is handed out per socket, yet its content does not depend on the bad blocks: sockets
  // with two, one and no bad blocks get the same bytes.
  for (int d = 0; d < 4; ++d) EXPECT_EQ(p0.Of(d, 2112), lexref::Page0(RefGeometry(), s, ImagePage(0))) << d;
  const Bytes got = p0.Of(0, 2112);
  EXPECT_EQ(Bytes(got.begin() + 108, got.begin() + 112), c.addr);
  EXPECT_EQ(got[2048], 0x00);  // the slot's first byte sits at this part's mark position
  const PageOut list = Page(0, 63);
  EXPECT_EQ(list.Of(0, 2112), lexref::ListPage(RefGeometry(), s, {5, 1023}, ImagePage(63)));
  EXPECT_EQ(list.Of(1, 2112), lexref::ListPage(RefGeometry(), s, {2}, ImagePage(63)));
  // Every other page of block 0 is the image's, for all sockets.
  const PageOut other = Page(0, 62);
  EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(other.Of(0, 2112), ImagePage(62));
}

// All three rows hold the list address 130048 = 0x0001FC00. Mode 2 stores the lowest byte first
// and mode 0 the highest first; mode 1 puts the upper 16-bit half first, each half with its low
// byte first.
INSTANTIATE_TEST_SUITE_P(Modes, LexmarkModes,
                         ::testing::Values(ModeCase{2, {0x00, 0xFC, 0x01, 0x00}}, ModeCase{1, {0x01, 0x00, 0x00, 0xFC}},
                                           ModeCase{0, {0x00, 0x01, 0xFC, 0x00}}),
                         [](const ::testing::TestParamInfo<ModeCase>& i) { return "mode" + std::to_string(i.param.mode); });

TEST_F(LexmarkTest, SmallPagesPutTheListInPage30) {
  ASSERT_TRUE(Start({}, SmallPage()));
  ASSERT_EQ(Feed({{5, 9}}), 0);
  lexref::Settings s;
  const PageOut p0 = Page(0, 0);
  ASSERT_TRUE(p0.ok);
  EXPECT_EQ(p0.Of(0, 528), lexref::Page0(RefGeometry(), s, ImagePage(0)));
  const Bytes got = p0.Of(0, 528);
  // The same 1,024 bytes before the end of the block: 32 * 512 - 1024 = 15360 = 0x3C00, and 15360
  // / 512 = 30, so the list begins at byte 0 of page 30.
  EXPECT_EQ(Bytes(got.begin() + 108, got.begin() + 112), (Bytes{0x00, 0x3C, 0x00, 0x00}));  // 15360
  const PageOut list = Page(0, 30);
  EXPECT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(list.Of(0, 528), lexref::ListPage(RefGeometry(), s, {5, 9}, ImagePage(30)));
  // The list does not run on into the last page, which stays the image's.
  EXPECT_EQ(Page(0, 31).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST_F(LexmarkTest, LargePagesGetNoTable) {
  ASSERT_TRUE(Start({}, geometry::LargePage()));
  ASSERT_EQ(Feed({{5}}), 0);
  for (ULONG page : {0u, 30u, 63u}) {
    const PageOut o = Page(0, page);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_COMMON) << page;
    EXPECT_EQ(o.Of(0, geo.PageBytes()), ImagePage(page)) << page;
  }
  // Replacement works without a table page: the first bad block still gets the block below the
  // top.
  EXPECT_EQ(Translate(5)[0], 1023u);
}

TEST_F(LexmarkTest, PagesOutsideTheWalkAreRangeErrors) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(Feed({}), 0);
  // Block 1008 is the first pool block. It exists on the device but is outside the walk, so no
  // page may be asked for it.
  EXPECT_FALSE(Page(1008, 0).ok);
  ExpectLastError(40, "");
  EXPECT_FALSE(Page(0, 64).ok);
}

// ---------------------------------------------------------------- the table a device carries

namespace {
// A list page as the engine hands it over: one 16-bit unit per byte of an 8-bit device.
std::vector<USHORT> Words(const Bytes& page) { return std::vector<USHORT>(page.begin(), page.end()); }
// Builds a list page as a device would hold it, bad block in the upper half of each entry and
// erased bytes after the last one. The entries must fit between from and the end of the 2,112
// bytes.
Bytes ListWith(const std::vector<std::pair<ULONG, ULONG>>& entries, ULONG mode, ULONG from = 1024) {
  Bytes page(2112, 0xFF);
  for (size_t j = 0; j < entries.size(); ++j)
    lexref::Put32(&page[from + 4 * j], entries[j].first << 16 | entries[j].second, mode);
  return page;
}
}  // namespace

// These tests go the other way: they hand the scheme pages read from a device and look at the
// bad-block table it answers. Analyze takes the pages of the active sockets, Info then fills one
// byte per block, with bit d set where DUT index d lists the block. The order matters, as Info
// answers false until Analyze has run.
class LexmarkReadBack : public LexmarkTest {
 protected:
  // The host sets the operation's sockets at its start: the mask is set inside the operation.
  void SetActive(USHORT dut_mask) { active = dut_mask; }
  bool Analyze(int index, USHORT** data) {
    bool answer = false;
    EXPECT_TRUE(Run([&] {
      LM_Phapi::SetGangSktMode(active);
      answer = mgr->BB_TableAnalyzeResult(index, data);
    }));
    return answer;
  }
  bool Info(UCHAR* table) {
    bool answer = false;
    EXPECT_TRUE(Run([&] {
      LM_Phapi::SetGangSktMode(active);
      answer = mgr->BB_GetBadBlockInfo(table);
    }));
    return answer;
  }
  USHORT active = 0x0F;
  // The scan's calls on the four pages; the table it answers (empty: false).
  std::vector<UCHAR> Read(const Bytes (&pages)[4]) {
    // The word vectors own what data points to, so they must live until Analyze has returned.
    std::vector<USHORT> words[4];
    USHORT* data[4];
    for (int d = 0; d < 4; ++d) words[d] = Words(pages[d]), data[d] = words[d].data();
    EXPECT_TRUE(mgr->BB_InitialHandleBBMark(0));
    int blk = -1, page = -1;
    EXPECT_EQ(mgr->BB_TableGetNumPages(), 1);
    EXPECT_TRUE(mgr->BB_TableQueryPage(0, blk, page));
    EXPECT_EQ(blk, 0);
    // The page asked for is the one the list is programmed to, the last of block 0.
    EXPECT_EQ(page, 63);
    EXPECT_TRUE(Analyze(0, data));
    // The odd filling shows whether the scheme writes every byte: a block that no socket lists
    // must come back as 0, not 0xEE.
    std::vector<UCHAR> table(1024, 0xEE);
    // An empty vector stands for the answer false, so callers can tell it from a table without bad
    // blocks.
    if (!Info(table.data())) return {};
    return table;
  }
};

TEST_F(LexmarkReadBack, EntriesOfEachSocketInTheJobsByteOrder) {
  for (ULONG mode : {2u, 1u, 0u}) {
    // Started anew in each round, since the byte order is a setting of the job; the pages are
    // built in the same order.
    ASSERT_TRUE(Start({{kMode, mode}}));
    SetActive(0x0F);
    const Bytes pages[4] = {ListWith({{5, 1023}, {0x123, 1022}}, mode), Bytes(2112, 0xFF),
                            // An entry past the device is passed over; the next still counts.
                            ListWith({{0x500, 1023}, {9, 1022}}, mode), ListWith({{5, 1023}}, mode)};
    const std::vector<UCHAR> t = Read(pages);
    ASSERT_EQ(t.size(), 1024u) << mode;
    std::vector<UCHAR> want(1024, 0);
    // Block 5 is listed by DUT indexes 0 and 3, so 1 + 8 = 9. Block 9 comes from index 2 alone,
    // bit value 4, and is read although the entry before it names block 0x500 = 1280, beyond the
    // device.
    want[5] = 0x09, want[0x123] = 0x01, want[9] = 0x04;
    EXPECT_EQ(t, want) << mode;
  }
}

TEST_F(LexmarkReadBack, SixtyFourEntriesWhateverTheListHeld) {
  ASSERT_TRUE(Start());
  SetActive(0x01);
  std::vector<std::pair<ULONG, ULONG>> entries;
  // Two entries more than are read: blocks 100 to 163 must be marked, 164 and 165 must not.
  for (ULONG j = 0; j < 66; ++j) entries.push_back({100 + j, 1023 - j});
  const Bytes pages[4] = {ListWith(entries, 2), Bytes(2112, 0xFF), Bytes(2112, 0xFF), Bytes(2112, 0xFF)};
  const std::vector<UCHAR> t = Read(pages);
  ASSERT_EQ(t.size(), 1024u);
  for (ULONG j = 0; j < 66; ++j) EXPECT_EQ(t[100 + j], j < 64 ? 1 : 0) << j;
}

TEST_F(LexmarkReadBack, ErasedPagesListNothing) {
  ASSERT_TRUE(Start());
  SetActive(0x0F);
  const Bytes erased(2112, 0xFF);
  const Bytes pages[4] = {erased, erased, erased, erased};
  // The answer must be true with an empty table: a refusal would return a vector without elements
  // and fail here.
  EXPECT_EQ(Read(pages), std::vector<UCHAR>(1024, 0));
}

TEST_F(LexmarkReadBack, InactiveSocketsAreNotRead) {
  ASSERT_TRUE(Start());
  // Bit 1 alone is active. The other three pages hold valid lists, so block 5, 7 or 8 in the table
  // would show that an inactive socket was read.
  SetActive(0x02);
  const Bytes pages[4] = {ListWith({{5, 1023}}, 2), ListWith({{6, 1023}}, 2), ListWith({{7, 1023}}, 2),
                          ListWith({{8, 1023}}, 2)};
  const std::vector<UCHAR> t = Read(pages);
  ASSERT_EQ(t.size(), 1024u);
  std::vector<UCHAR> want(1024, 0);
  want[6] = 0x02;
  EXPECT_EQ(t, want);
  EXPECT_EQ(Lex()->m_tbl_state[0], -1);
  EXPECT_EQ(Lex()->m_tbl_state[1], 0);
}

TEST_F(LexmarkReadBack, NoAnswerBeforeTheTableIsRead) {
  ASSERT_TRUE(Start());
  SetActive(0x03);
  EXPECT_EQ(mgr->BB_QueryStyle(), 2);
  ASSERT_TRUE(mgr->BB_InitialHandleBBMark(0));
  std::vector<UCHAR> table(1024, 0);
  // The hand-over has begun but no page has been analysed, so there is nothing to answer from.
  EXPECT_FALSE(Info(table.data()));
  EXPECT_FALSE(Info(nullptr));
  int blk = 0, page = 0;
  // The table takes one page, so index 1 is already past the end for the query and for the
  // analysis.
  EXPECT_FALSE(mgr->BB_TableQueryPage(1, blk, page));
  EXPECT_FALSE(mgr->BB_TableAnalyzeResult(1, nullptr));
}

TEST_F(LexmarkReadBack, SmallPagesReadPage30FromByte0) {
  ASSERT_TRUE(Start({}, SmallPage()));
  SetActive(0x01);
  ASSERT_TRUE(mgr->BB_InitialHandleBBMark(0));
  int blk = -1, page = -1;
  ASSERT_TRUE(mgr->BB_TableQueryPage(0, blk, page));
  EXPECT_EQ(page, 30);
  Bytes p(528, 0xFF);
  // The entry stands at byte 0, where the small list page begins; on 2,048-byte pages it would be
  // at 1024.
  lexref::Put32(&p[0], 12u << 16 | 1023, 2);
  std::vector<USHORT> w = Words(p), e(528, 0xFF);
  USHORT* data[4] = {w.data(), e.data(), e.data(), e.data()};
  ASSERT_TRUE(Analyze(0, data));
  std::vector<UCHAR> table(1024, 0);
  ASSERT_TRUE(Info(table.data()));
  EXPECT_EQ(table[12], 1);
}

// ---------------------------------------------------------------- verify allowances

TEST_F(LexmarkTest, ErrorBitAllowancesByBlock) {
  ASSERT_TRUE(Start({{"No Error Bits Area: Start Block", 0}, {"No Error Bits Area: Num Blocks", 2},
                     {"Max Error Bits Per Block", 5}}));
  EXPECT_EQ(mgr->ErrorBitsAllowedPerSector(0), 0);
  // The area is blocks 0 and 1, so 1 is its last block. Block 2 and the number -1 lie outside it
  // and keep -1, the job's own allowance.
  EXPECT_EQ(mgr->ErrorBitsAllowedPerSector(1), 0);
  EXPECT_EQ(mgr->ErrorBitsAllowedPerSector(2), -1);
  EXPECT_EQ(mgr->ErrorBitsAllowedPerSector(-1), -1);
  // The total per block does not look at the area: block 0 answers 5 although its sectors allow no
  // error bits.
  for (int b : {0, 7, 1000}) EXPECT_EQ(mgr->TotallyErrorBitsAllowedInBlock(b), 5);
}
