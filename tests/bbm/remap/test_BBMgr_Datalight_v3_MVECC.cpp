// "FlashFX Pro 3.0 with MarvelECC": the earlier map rule beside the 3.0 core's on the same bad
// sets (the top run with its set-aside block, replacements directly below the pair, unmet bad
// reserved blocks left free, layouts that would leave the reserve), and the Marvell code bytes of
// the map pages.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DatalightFixture.h"
#include "bbm/remap/MonahansReference.h"

using namespace ffx;

namespace {

const ULONG kMvecc = 0x8e;

struct RuleCase {
  const char* what;
  std::vector<ULONG> bad;          // of DUT index 0
  std::map<ULONG, ULONG> entries;  // entry index -> value; every other entry FFFFFFFF
  ULONG copy0;
  std::map<ULONG, ULONG> repl;     // bad block -> replacement
  const char* fail;                // the line that fails the socket, null none
  // The 3.0 core on the same set: its copy 0 and replacements.
  ULONG core_copy0;
  std::map<ULONG, ULONG> core_repl;
};
std::ostream& operator<<(std::ostream& os, const RuleCase& c) { return os << c.what; }

std::vector<ULONG> EverySecondFromTheTop(ULONG n) {
  std::vector<ULONG> v;
  for (ULONG k = n; k-- > 0;) v.push_back(1022 - 2 * k);
  return v;
}

// The entries of a run of n bad blocks at every second block from the top, both blocks of each
// step set aside, and the pair below them (inside the map only).
std::map<ULONG, ULONG> TopRunEntries(ULONG n) {
  std::map<ULONG, ULONG> m;
  for (ULONG e = 0; e < 2 * n && e < 24; ++e) m[e] = kBad;
  for (ULONG e = 2 * n; e < 2 * n + 2 && e < 24; ++e) m[e] = kMapBlk;
  return m;
}

const RuleCase kRuleCases[] = {
    {"no_bad_blocks", {}, {{0, kMapBlk}, {1, kMapBlk}}, 1022, {}, nullptr, 1022, {}},
    {"top_block_bad", {1023}, {{0, kBad}, {1, kMapBlk}, {2, kMapBlk}}, 1021, {}, nullptr, 1021, {}},
    // The good top block is set aside with the bad one below it; the core takes it for block 7.
    {"good_top_block_set_aside",
     {7, 1022},
     {{0, kBad}, {1, kBad}, {2, kMapBlk}, {3, kMapBlk}, {4, 0x80000007}},
     1020,
     {{7, 1019}},
     nullptr,
     1020,
     {{7, 1023}}},
    // No candidate meets 1019: its entry stays free.
    {"unmet_bad_reserved_block_left_free",
     {5, 1019},
     {{0, kMapBlk}, {1, kMapBlk}, {2, 0x80000005}},
     1022,
     {{5, 1021}},
     nullptr,
     1022,
     {{5, 1021}}},
    {"bad_candidate_passed",
     {5, 6, 1021},
     {{0, kMapBlk}, {1, kMapBlk}, {2, kBad}, {3, 0x80000005}, {4, 0x80000006}},
     1022,
     {{5, 1020}, {6, 1019}},
     nullptr,
     1022,
     {{5, 1020}, {6, 1019}}},
    {"top_block_and_a_main_block_bad",
     {5, 1023},
     {{0, kBad}, {1, kMapBlk}, {2, kMapBlk}, {3, 0x80000005}},
     1021,
     {{5, 1020}},
     nullptr,
     1021,
     {{5, 1020}}},
    // Twelve bad blocks, every second one from the top: the pair would be 998/999.
    {"pair_below_the_reserve",
     EverySecondFromTheTop(12),
     TopRunEntries(12),
     0,
     {},
     "Reserved block array too small, need:26 blocks on DUT1 \n",
     0,
     {}},
    // Eleven of them: the pair is the lowest two reserved blocks.
    {"pair_at_the_bottom_of_the_reserve",
     EverySecondFromTheTop(11),
     TopRunEntries(11),
     1000,
     {},
     nullptr,
     0,
     {}},
    // The set-aside pair and 21 replacements need 25 top blocks.
    {"replacements_past_the_reserve",
     [] {
       std::vector<ULONG> v;
       for (ULONG b = 1; b <= 21; ++b) v.push_back(b);
       v.push_back(1022);
       return v;
     }(),
     {},
     0,
     {},
     "Reserved block array too small, need:25 blocks on DUT1 \n",
     1020,
     {}},
};

class MveccRule : public DatalightFixture, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(MveccRule, PairReplacementsAndEntriesBesideTheCore) {
  const RuleCase& c = GetParam();
  // The core second: a socket it fails stays failed on the host.
  for (const ULONG id : {kMvecc, kV3}) {
    SCOPED_TRACE(id == kV3 ? "core" : "mvecc");
    ASSERT_NE(Start(id), nullptr);
    host().ClearLogs();
    bool refused = true;
    ASSERT_TRUE(Scan({c.bad, {}, {5}, {}}, &refused));
    EXPECT_FALSE(refused);
    if (id == kV3) {
      if (c.core_copy0) {
        EXPECT_EQ(V3()->m_bmp_phys_blk[0], c.core_copy0);
      }
      for (const auto& r : c.core_repl) EXPECT_EQ(Dev(0, r.first), r.second) << r.first;
      continue;
    }
    EXPECT_TRUE(LogLines("RBA area").empty());
    EXPECT_EQ(LogLines("Reserved block array"),
              c.fail ? std::vector<std::string>{c.fail} : std::vector<std::string>{});
    EXPECT_EQ(FailuresOf(0), c.fail ? 1 : 0);
    EXPECT_EQ(FailuresOf(2), 0);
    if (c.fail) {
      // Nothing lands below the reserve.
      const std::vector<UCHAR> page = MapPage(0, 0);
      for (ULONG k = 24; k < 504; ++k) ASSERT_EQ(Entry(page, k), kFree) << k;
      continue;
    }
    for (int copy = 0; copy < 2; ++copy) {
      ExpectEntries(MapPage(0, copy), c.entries, copy);
    }
    EXPECT_EQ(V3()->m_bmp_phys_blk[0], c.copy0);
    EXPECT_EQ(Dev(0, 1000), c.copy0);
    EXPECT_EQ(Dev(0, 1001), c.copy0 + 1);
    for (const auto& r : c.repl) EXPECT_EQ(Dev(0, r.first), r.second) << r.first;
    EXPECT_EQ(Dev(2, 5), 1021u);  // DUT index 2: block 5 alone
    EXPECT_EQ(Dev(1, 5), 5u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MveccRule, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.what); });

}  // namespace

// The code of each 512-byte piece of the main area at spare bytes 40 + 6j, the rest of the spare
// FF, the same for both copies and every call; the header is the core's.
TEST_F(DatalightFixture, MveccMapPagesCarryTheMarvellCode) {
  ASSERT_NE(Start(kMvecc), nullptr);
  ASSERT_TRUE(Scan({{}, {5, 1023}}));
  for (int dut : {0, 1})
    for (int copy = 0; copy < 2; ++copy) {
      std::vector<UCHAR> page = MapPage(dut, copy);
      ASSERT_EQ(page.size(), kPage);
      EXPECT_EQ(page, MapPage(dut, copy));
      const std::vector<UCHAR> header = {0xE8, 0x03, 0x00, 0x80, 0x11, 0x80};
      EXPECT_EQ(std::vector<UCHAR>(page.begin() + 8, page.begin() + 14), header);
      for (ULONG j = 0; j < 4; ++j) {
        const std::vector<uint8_t> code = monref::SixByte(page.data() + 512 * j, 1);
        EXPECT_EQ(std::vector<UCHAR>(page.begin() + kMain + 40 + 6 * j, page.begin() + kMain + 46 + 6 * j), code) << j;
      }
      EXPECT_EQ(std::vector<UCHAR>(page.begin() + kMain, page.begin() + kMain + 40), std::vector<UCHAR>(40, 0xFF));
    }
}

// On a 16-bit device the page is in its exchanged form: the code of the words as the device
// holds them, each pair of code bytes exchanged.
TEST_F(DatalightFixture, MveccCodeOnA16BitDeviceGoesInExchanged) {
  ASSERT_NE(Start(kMvecc, {}, Geometry(true)), nullptr);
  ASSERT_TRUE(Scan({{}}));
  const std::vector<UCHAR> page = MapPage(0, 0);
  ASSERT_EQ(page.size(), kPage);
  EXPECT_EQ(page[0], 0xC0);  // the signature, exchanged
  for (ULONG j = 0; j < 4; ++j) {
    const std::vector<uint8_t> code = monref::SixByte(page.data() + 512 * j, 2);
    for (ULONG k = 0; k < 6; ++k) EXPECT_EQ(page[kMain + 40 + 6 * j + k], code[k ^ 1]) << j << " " << k;
  }
}
