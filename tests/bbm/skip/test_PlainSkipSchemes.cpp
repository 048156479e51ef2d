#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/BbmFixture.h"
#include "bbm/SchemeTable.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/skip/BBMgr_Block0Only.h"
#include "bbm/skip/BBMgr_EMP_SDKR2A.h"
#include "bbm/skip/BBMgr_Magellan_Nav_Skip.h"
#include "bbm/skip/BBMgr_Skip_BBMark.h"
#include "bbm/skip/BBMgr_Skip_With_ReedSolomonECC.h"
#include "lm/LM_Phapi.h"

namespace {

const ULONG kReedSolomon = 0xF2, kBlock0 = 0xD1;
// The skip family, from the table of registered schemes.
const std::vector<ULONG> kAllSchemes = FamilyIds(FAMILY_SKIP);
bool ZoneCount(SkipCount c) { return c == COUNT_ZONES || c == COUNT_ZONES_PLUS; }
// Those that place the image from device block 0 rather than zone by zone.
const std::vector<ULONG> kPlainPlaced = [] {
  std::vector<ULONG> ids;
  for (ULONG id : kAllSchemes)
    if (!ZoneCount(SchemeRowOf(id).count)) ids.push_back(id);
  return ids;
}();

class SkipSchemeTest : public BbmFixture {
 protected:
  void SetUp() override {
    BbmFixture::SetUp();
    // The parameters every scheme of the family sets up with (the special mark's offset, the
    // private area, an empty required-good area).
    for (ULONG id : kAllSchemes)
      for (const auto& p : SchemeRowOf(id).params) host().SetValue(p.first, p.second);
  }
  // The case's bad blocks miss the scheme's guarded blocks, which are not skipped but fail.
  static bool MissesGuard(ULONG id, const std::vector<std::vector<ULONG>>& bad) {
    for (const auto& list : bad)
      for (ULONG b : list)
        if (b < SchemeRowOf(id).guarded_blocks) return false;
    return true;
  }
};

// ---------------------------------------------------------------- registry

// Number, name, file and class: tests/bbm/test_SchemeTable.cpp; here what the family shares.
TEST_F(SkipSchemeTest, EachSchemeKeepsTheDefaultMarkAndNoOnChipEcc) {
  for (ULONG id : kAllSchemes) {
    const SchemeRow& c = SchemeRowOf(id);
    SCOPED_TRACE(c.name);
    ASSERT_NE(Make(id), nullptr);
    EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(mgr) != nullptr, c.skip_child);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(mgr->BB_QueryStyle(), int(BadBlockMgr::BBMARK_DEFAULT));
    EXPECT_EQ(mgr->NeedBBMStyleErase(), c.bbm_erase);
    EXPECT_EQ(mgr->QueryExpOnChipECCState(0), 0);
  }
}

// ---------------------------------------------------------------- translation

struct TranslateCase {
  const char* what;
  std::vector<std::vector<ULONG>> bad;  // per DUT index
  ULONG blk;
  std::vector<ULONG> phys;  // per DUT; empty: error 40
  int failing_skt;          // socket shown in the error's text
  ULONG failing_phys;
  bool unchecked = false;  // reported by hand, without the check after the scan
};

const TranslateCase kTranslateCases[] = {
    {"no bad blocks", {}, 700, {700, 700, 700, 700}, 0, 0},
    {"run of two: before", {{3, 4}}, 2, {2, 2, 2, 2}, 0, 0},
    {"run of two: first", {{3, 4}}, 3, {5, 3, 3, 3}, 0, 0},
    {"run of two: after", {{3, 4}}, 4, {6, 4, 4, 4}, 0, 0},
    {"bad at the start", {{}, {0, 1, 2}}, 0, {0, 3, 0, 0}, 0, 0},
    {"chained runs, any order", {{}, {}, {8, 4, 6}}, 5, {5, 5, 7, 5}, 0, 0},
    {"bad above the block only", {{}, {}, {}, {900, 901}}, 899, {899, 899, 899, 899}, 0, 0},
    {"sockets differ", {{1}, {1, 2}, {1, 2, 3}, {}}, 1, {2, 3, 4, 1}, 0, 0},
    {"near the end", {{}, {1020, 1021}}, 1019, {1019, 1019, 1019, 1019}, 0, 0},
    {"near the end, pushed to the last block", {{}, {1020, 1021}}, 1021, {1021, 1023, 1021, 1021}, 0, 0},
    {"exactly the maximum, last image block", {Range(0, 20)}, 1003, {1023, 1003, 1003, 1003}, 0, 0},
    {"exactly the maximum on DUT 4, last image block", {{}, {}, {}, Range(500, 20)}, 1003,
     {1003, 1003, 1003, 1023}, 0, 0},
    // The translation's own guard: the check after the scan would fail this socket and trim its list.
    {"one more than the maximum", {{}, {}, Range(10, 21)}, 1003, {}, 2, 1024, true},
    {"past the device on two sockets", {{}, {1023}, {1022, 1023}}, 1023, {}, 3, 1024},
};

std::ostream& operator<<(std::ostream& os, const TranslateCase& c) { return os << c.what; }

class PlainSkipTranslation : public SkipSchemeTest,
                        public ::testing::WithParamInterface<std::tuple<ULONG, TranslateCase>> {};

TEST_P(PlainSkipTranslation, LandsOnTheGoodBlockOfTheSameRank) {
  const ULONG id = std::get<0>(GetParam());
  const TranslateCase& c = std::get<1>(GetParam());
  if (!MissesGuard(id, c.bad)) GTEST_SKIP() << "a guarded block is bad";
  ASSERT_NE(MakeInitialized(id), nullptr);
  if (c.unchecked)
    ASSERT_TRUE(ReportByHand(c.bad));
  else
    ASSERT_GE(Feed(c.bad), 0);
  ULONG phys[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
  const bool ok = Run([&] { mgr->BlockNumTranslate(c.blk, phys); });
  if (c.phys.empty()) {
    ASSERT_FALSE(ok);
    ASSERT_FALSE(host().Exceptions().empty());
    const auto& e = host().Exceptions().back();
    EXPECT_EQ(e.code, 40u);
    if (SchemeRowOf(id).names_block) {
      EXPECT_EQ(e.message, "Image block " + std::to_string(c.blk) + " translates to block " +
                               std::to_string(c.failing_phys) + " beyond the device on Skt" +
                               std::to_string(c.failing_skt));
    } else {
      EXPECT_FALSE(e.has_message);
    }
    return;
  }
  ASSERT_TRUE(ok);
  // A scheme that keeps image block 0 in device block 0 does so on every socket.
  if (SchemeRowOf(id).block0_pinned && c.blk == 0)
    EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{0, 0, 0, 0}));
  else
    EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), c.phys);
}

std::string TranslationName(const ::testing::TestParamInfo<std::tuple<ULONG, TranslateCase>>& info) {
  char id[8];
  std::snprintf(id, sizeof id, "%02X", unsigned(std::get<0>(info.param)));
  return std::string("id") + id + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainSkipTranslation,
                         ::testing::Combine(::testing::ValuesIn(kPlainPlaced), ::testing::ValuesIn(kTranslateCases)),
                         TranslationName);

// The schemes with a translation from a start block: it is a virtual operation of theirs, and
// the two-argument form goes through it.
TEST_F(SkipSchemeTest, TranslationFromAStartBlock) {
  const struct {
    std::vector<ULONG> bad;
    ULONG start, blk, expect;
  } cases[] = {{{5, 6}, 4, 4, 4}, {{5, 6}, 4, 5, 7}, {{1, 5, 6}, 4, 5, 7}, {{1, 2}, 4, 2, 2}, {{1, 2}, 4, 6, 6}};
  for (ULONG id : kAllSchemes) {
    if (!SchemeRowOf(id).start_block) continue;
    SCOPED_TRACE(id);
    bool misses_guard = true;
    for (const auto& c : cases) misses_guard = misses_guard && MissesGuard(id, {c.bad});
    if (!misses_guard) continue;
    ASSERT_NE(MakeInitialized(id), nullptr);
    auto* skip = dynamic_cast<SkipFromStartBlock*>(mgr);
    ASSERT_NE(skip, nullptr);
    for (const auto& c : cases) {
      ASSERT_EQ(Feed({c.bad}), 0);
      ULONG phys[4] = {};
      ASSERT_TRUE(Run([&] { skip->BlockNumTranslate(c.blk, phys, c.start); }));
      EXPECT_EQ(phys[0], c.expect);
      EXPECT_EQ(phys[1], c.blk);
    }
  }
  for (ULONG id : kAllSchemes) {
    if (SchemeRowOf(id).start_block) continue;
    ASSERT_NE(Make(id), nullptr);
    EXPECT_EQ(dynamic_cast<SkipFromStartBlock*>(mgr), nullptr);
  }
}

// An override of the start-block form changes the two-argument form too.
class CountingBBMark : public BBMgr_Skip_BBMark {
 public:
  using BBMgr_Skip_BBMark::BBMgr_Skip_BBMark;
  using BBMgr_Skip_BBMark::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) override {
    last_start = start;
    BBMgr_Skip_BBMark::BlockNumTranslate(blk, phys, start);
  }
  ULONG last_start = 99;
};

TEST_F(SkipSchemeTest, TwoArgumentFormGoesThroughTheVirtualStartBlockForm) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  auto* own = new (BadBlockMgr::ALIGNED_BUF) CountingBBMark(p.dev_blocks, p.img_blocks, p.pages_per_blk,
                                                            p.blk_bad_max, p.page_size, p.spare_size, &host(),
                                                            p.data_width, 0, 0, 0, 0, 0, 0);
  mgr = own;
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  ULONG phys[4] = {};
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(3, phys); }));
  EXPECT_EQ(own->last_start, 0u);
}

// ---------------------------------------------------------------- block counts

// The zone counts are those of a set-up scheme; 0: the device has no whole zone, and the set-up
// refuses it.
TEST_F(SkipSchemeTest, BlockCounts) {
  const struct {
    ULONG dev, img, bad_max;
    ULONG plain, reed_solomon, block0, zones, zones_plus;
  } cases[] = {
      {1024, 1024, 20, 1004, 1005, 1024, 1000, 1001},
      {1024, 500, 20, 500, 501, 500, 500, 500},
      {1000, 1024, 20, 980, 981, 1000, 0, 0},
      {1024, 1004, 20, 1004, 1005, 1004, 1000, 1001},
      {1024, 1024, 0, 1024, 1025, 1024, 1000, 1001},
      {2048, 2048, 40, 2008, 2009, 2048, 2000, 2001},
      {3072, 3072, 20, 3052, 3053, 3072, 3000, 3001},
      {3000, 3000, 20, 2980, 2981, 3000, 2952, 2953},
  };
  for (ULONG id : kAllSchemes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(id) + " dev " + std::to_string(c.dev) + " img " + std::to_string(c.img));
      BadBlockMgr::BB_SCHEME_PARAMS p = Params();
      p.dev_blocks = c.dev, p.img_blocks = c.img, p.blk_bad_max = c.bad_max;
      ASSERT_NE(Make(id, p), nullptr);
      const SkipCount rule = SchemeRowOf(id).count;
      if (ZoneCount(rule)) {
        const ULONG expect = rule == COUNT_ZONES ? c.zones : c.zones_plus;
        const bool set_up = Run([&] { mgr->Initialize(); });
        EXPECT_EQ(set_up, expect != 0);
        if (!set_up) {
          ExpectLastError(553, "Device does not contain the correct number of blocks for this method");
          continue;
        }
        EXPECT_EQ(mgr->NumBlocksProgGet(), expect);
        EXPECT_EQ(mgr->NumBlocksReadGet(), expect);
        continue;
      }
      // The private area is the constructor's 33 blocks until a job's set-up reads it.
      const ULONG expect = rule == COUNT_RESERVE_PLUS  ? c.reed_solomon
                           : rule == COUNT_WHOLE_IMAGE ? c.block0
                           : rule == COUNT_PRIVATE_AREA ? std::min(c.img, ULONG(33))
                                                       : c.plain;
      EXPECT_EQ(mgr->NumBlocksProgGet(), expect);
      EXPECT_EQ(mgr->NumBlocksReadGet(), expect);
    }
  }
}

// The extra block of the Reed-Solomon scheme is walked like any other; on a socket that holds
// the maximum of bad blocks it runs past the device, and the error says which block.
TEST_F(SkipSchemeTest, ReedSolomonExtraBlockPastTheDeviceIsNamed) {
  ASSERT_NE(MakeInitialized(kReedSolomon), nullptr);
  ASSERT_EQ(Feed({{}, Range(100, 20)}), 0);
  const ULONG last = mgr->NumBlocksProgGet() - 1;
  ASSERT_EQ(last, 1004u);
  ULONG phys[4] = {};
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(last - 1, phys); }));
  EXPECT_EQ(phys[1], 1023u);
  EXPECT_FALSE(Run([&] { mgr->BlockNumTranslate(last, phys); }));
  ExpectLastError(40, "Image block 1004 translates to block 1024 beyond the device on Skt3");
}

TEST_F(SkipSchemeTest, ReedSolomonExtraBlockBeyondTheImageIsRefusedByName) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.img_blocks = 2;
  ASSERT_NE(MakeInitialized(kReedSolomon, p), nullptr);
  ASSERT_EQ(mgr->NumBlocksProgGet(), 3u);
  std::vector<UCHAR> window(3 * 64 * 2112);
  ImagePageInfo info = WindowOver(window);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  UCHAR* data[4] = {};
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(1, 63, mode, data, info); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[3], window.data() + (64 + 63) * 2112);
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(2, 0, mode, data, info); }));
  ExpectLastError(40, "Image block 2 lies beyond the image of 2 blocks");
}

// ---------------------------------------------------------------- console and event-log lines

// The destructor lines of every scheme: tests/bbm/test_SchemeTable.cpp.

TEST_F(SkipSchemeTest, ReedSolomonTraceLinesAndBaseChecks) {
  ASSERT_NE(Make(kReedSolomon), nullptr);
  platform().ClearConsole();
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  const std::string& init = platform().Console();
  EXPECT_EQ(init.substr(init.size() - 40), "BBMgr_Skip_With_Hamming_ECC::Initialize\n");
  EXPECT_TRUE(mgr->m_initialized);

  host().ClearLogs();
  platform().ClearConsole();
  const int fed = Feed({{0}, {7}});
  ASSERT_GE(fed, 0);
  EXPECT_FALSE(fed == 1);  // three sockets are left
  EXPECT_EQ(platform().Console(), "m_bSetBBTable = 1\n");
  EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{"Block 0 is bad on Skt4"});
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x1);
}

// The Reed-Solomon and EMP schemes' word exchange.
TEST_F(SkipSchemeTest, SwapBuffExchangesWholeWordsOnly) {
  ASSERT_NE(Make(kReedSolomon), nullptr);
  auto* rs = static_cast<BBMgr_Skip_With_ReedSolomonECC*>(mgr);
  const struct {
    ULONG count;
    std::vector<UCHAR> before, after;
  } cases[] = {
      {4, {1, 2, 3, 4}, {2, 1, 4, 3}},
      {2, {1, 2, 3, 4}, {2, 1, 3, 4}},
      {0, {1, 2}, {1, 2}},
      {5, {1, 2, 3, 4, 5}, {2, 1, 4, 3, 5}},  // the odd byte stays; nothing past the count is read
      {3, {1, 2, 3, 4}, {2, 1, 3, 4}},        // nor written
  };
  for (const auto& c : cases) {
    std::vector<UCHAR> buf(c.before);
    rs->SwapBuff(buf.data(), c.count);
    EXPECT_EQ(buf, c.after);
    buf = c.before;
    BBMgr_EMP_SDKR2A::SwapBuff(buf.data(), c.count);
    EXPECT_EQ(buf, c.after);
  }
}

TEST_F(SkipSchemeTest, Block0OnlyLinesAndProgramMap) {
  for (bool last_used : {true, false}) {
    SCOPED_TRACE(last_used);
    for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(1, b, b == 0 ? false : b < 1023 || last_used);
    host().ImageBlockUsedSet(0, 5, true);
    Release();
    platform().ClearConsole();
    ASSERT_NE(Make(kBlock0), nullptr);
    EXPECT_EQ(platform().Console(), "BBMgr_Block0OnlyType: construct\n");
    const int updates = host().BlockMapUpdates();
    platform().ClearConsole();
    ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
    EXPECT_TRUE(std::regex_search(platform().Console(),
                                  std::regex("^\\*{7}StdNand was built at \\d\\d:\\d\\d:\\d\\d\\*{19}\n")));
    EXPECT_EQ(host().BlockMapUpdates(), updates + 1);
    EXPECT_TRUE(host().BlockUsed(1, 0));
    ULONG used = 0;
    for (ULONG b = 1; b < 1023; ++b) used += host().BlockUsed(1, b);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(host().BlockUsed(1, 1023), last_used);  // the host's flag stays
    EXPECT_TRUE(host().BlockUsed(0, 5));              // the read-side map is not touched
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  }
}

// The last device block, kept in the walk when the host leaves it used, cannot be placed once a
// socket has a bad block; the error says which block.
TEST_F(SkipSchemeTest, Block0OnlyLastBlockPastTheDeviceIsNamed) {
  ASSERT_NE(MakeInitialized(kBlock0), nullptr);
  ASSERT_EQ(Feed({{}, {}, {}, {400}}), 0);
  ULONG phys[4] = {};
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(0, phys); }));
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{0, 0, 0, 0}));
  EXPECT_FALSE(Run([&] { mgr->BlockNumTranslate(1023, phys); }));
  ExpectLastError(40, "Image block 1023 translates to block 1024 beyond the device on Skt1");
}

TEST_F(SkipSchemeTest, PlainSchemesServeTheImagePagesUnchanged) {
  for (ULONG id : kAllSchemes) {
    SCOPED_TRACE(id);
    ASSERT_NE(MakeInitialized(id), nullptr);
    EXPECT_EQ(mgr->NumWordsProgPerPageGet(0, 0), 2112u);
    std::vector<UCHAR> window(2 * 64 * 2112);
    ImagePageInfo info = WindowOver(window);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* data[4] = {};
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(1, 2, mode, data, info); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    for (UCHAR* d : data) EXPECT_EQ(d, window.data() + (64 + 2) * 2112);
  }
}

}  // namespace
