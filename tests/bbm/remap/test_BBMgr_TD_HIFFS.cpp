// The HIFFS map-area scheme: the map sector against its layout and the worked examples, the map
// blocks and replacements, the bound of the bad-block maximum and the blocks it walks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../replace/ReplaceFixture.h"
#include "bbm/remap/BBMgr_TD_HIFFS.h"
#include "tools/RemapAreaReference.h"

namespace {
const ULONG kHiffs = 0xd6;

struct SectorCase {
  const char* name;
  ULONG max_bad;
  std::vector<ULONG> bad;               // DUT index 0
  ULONG lower, upper;                   // its map blocks
  std::vector<std::pair<ULONG, ULONG>> moved;  // bad block -> replacement
};

const SectorCase kCases[] = {
    {"no_bad_blocks", 20, {}, 1002, 1003, {}},
    {"lowest_map_area_block_bad", 20, {1002}, 1003, 1004, {}},
    {"replacement_passes_bad_top", 20, {7, 1023}, 1002, 1003, {{7, 1022}}},
    {"two_bad", 20, {7, 9}, 1002, 1003, {{7, 1023}, {9, 1022}}},
    {"runs_below_and_in_area", 20, {7, 8, 9, 1002, 1003, 1021, 1022}, 1004, 1005, {{7, 1023}, {8, 1020}, {9, 1019}}},
    {"largest_maximum", 118, {3, 904}, 905, 906, {{3, 1023}}},
    {"smallest_area", 1, {}, 1021, 1022, {}},
};

class HiffsTest : public ReplaceFixture, public ::testing::WithParamInterface<SectorCase> {
 protected:
  BadBlockMgr* Start(ULONG max_bad) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.blk_bad_max = max_bad;
    image.assign(size_t(2) * 64 * 2112, 0x5A);
    host().SetImage(image, 2112, 64);
    return MakeInitialized(kHiffs, p);
  }
  BBMgr_TD_HIFFS* Hiffs() { return static_cast<BBMgr_TD_HIFFS*>(mgr); }
  // Page `page` of image block blk as the engine receives it, per DUT index.
  std::vector<UCHAR> Page(ULONG blk, ULONG page, int dut, BadBlockMgr::DATA_MODE_E want_mode) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    std::vector<UCHAR> whole(size_t(1024) * 64 * 2112, 0x5A);
    ImagePageInfo info = WindowOver(whole);
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, info); }));
    EXPECT_EQ(mode, want_mode);
    const UCHAR* p = data[want_mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : dut];
    return p ? std::vector<UCHAR>(p, p + 2112) : std::vector<UCHAR>{};
  }
  std::vector<UCHAR> image;
};

}  // namespace

TEST_P(HiffsTest, SectorsAndPlacementFollowTheMapArea) {
  const SectorCase& c = GetParam();
  ASSERT_NE(Start(c.max_bad), nullptr);
  const ULONG R = 1024 - c.max_bad - 2;
  EXPECT_EQ(Hiffs()->m_map_area_start, R);
  EXPECT_EQ(Hiffs()->m_map_img_blk_1, R + 1);
  EXPECT_EQ(Hiffs()->m_map_img_blk_2, R);
  ASSERT_EQ(Feed({c.bad, {}, {1023}}), 0);
  EXPECT_EQ(Dev(0, R), c.lower);
  EXPECT_EQ(Dev(0, R + 1), c.upper);
  EXPECT_EQ(Dev(1, R), R);
  EXPECT_EQ(Dev(2, 5), 5u);
  for (const auto& m : c.moved) EXPECT_EQ(Dev(0, m.first), m.second) << m.first;
  const std::set<uint32_t> bad(c.bad.begin(), c.bad.end());
  const arearef::HiffsMap want = arearef::Hiffs(bad, c.max_bad);
  EXPECT_EQ(Page(R, 0, 0, BadBlockMgr::DATA_MODE_PER_DUT), want.lower_page);
  EXPECT_EQ(Page(R + 1, 0, 0, BadBlockMgr::DATA_MODE_PER_DUT), want.upper_page);
  // The other pages of the map blocks are the image's own.
  EXPECT_EQ(Page(R + 1, 1, 0, BadBlockMgr::DATA_MODE_COMMON), std::vector<UCHAR>(2112, 0x5A));
  EXPECT_TRUE(host().Failures().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HiffsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SectorCase>& i) { return std::string(i.param.name); });

class HiffsSchemeTest : public HiffsTest {};

// The worked example: maximum 20, no bad blocks, byte for byte.
TEST_F(HiffsSchemeTest, SectorOfTheWorkedExample) {
  ASSERT_NE(Start(20), nullptr);
  ASSERT_EQ(Feed({}), 0);
  std::vector<UCHAR> want(2112, 0xFF);
  const UCHAR head[12] = {0x0E, 0xC7, 0xB3, 0x5D, 0x01, 0, 0, 0, 0, 0, 0, 0};
  std::copy(head, head + 12, want.begin());
  for (ULONG k = 0; k < 22; ++k) {
    const UCHAR e[4] = {UCHAR(k < 2 ? 0xFC : 0xFF), 0xFF, 0xFF, 0x00};
    std::copy(e, e + 4, want.begin() + 12 + 4 * k);
  }
  std::fill(want.begin() + 492, want.begin() + 508, 0x00);
  const UCHAR lower_sum[4] = {0x91, 0xC6, 0xB3, 0x73}, upper_sum[4] = {0x90, 0xC6, 0xB3, 0x73};
  std::copy(lower_sum, lower_sum + 4, want.begin() + 508);
  EXPECT_EQ(Page(1002, 0, 3, BadBlockMgr::DATA_MODE_PER_DUT), want);
  want[4] = 0x00;
  std::copy(upper_sum, upper_sum + 4, want.begin() + 508);
  EXPECT_EQ(Page(1003, 0, 3, BadBlockMgr::DATA_MODE_PER_DUT), want);
}

// The worked examples' entries, literally.
TEST_F(HiffsSchemeTest, EntriesOfTheWorkedExamples) {
  ASSERT_NE(Start(20), nullptr);
  ASSERT_EQ(Feed({{1002}, {7, 1023}}), 0);
  const std::vector<UCHAR> a = Page(1002, 0, 0, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(std::vector<UCHAR>(a.begin() + 12, a.begin() + 24),
            (std::vector<UCHAR>{0xF9, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00}));
  const std::vector<UCHAR> b = Page(1002, 0, 1, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(std::vector<UCHAR>(b.begin() + 12 + 80, b.begin() + 12 + 88),
            (std::vector<UCHAR>{0x07, 0x00, 0x00, 0x00, 0xF9, 0xFF, 0xFF, 0x00}));
}

// Each entry holds 24 bits of the block a replacement stands in for, little-endian.
TEST_F(HiffsSchemeTest, ReplacementEntryHoldsTheBlockNumberLittleEndian) {
  ASSERT_NE(Start(20), nullptr);
  ASSERT_EQ(Feed({{0x2A1}}), 0);
  const std::vector<UCHAR> s = Page(1002, 0, 0, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(std::vector<UCHAR>(s.begin() + 12 + 84, s.begin() + 12 + 88), (std::vector<UCHAR>{0xA1, 0x02, 0x00, 0x00}));
}

// The sector has room for 120 entries: a maximum above 118 is refused.
TEST_F(HiffsSchemeTest, MaximumAbove118IsRefused) {
  for (ULONG max_bad : {119u, 120u, 121u}) {
    host().ClearLogs();
    Start(max_bad);
    ExpectLastError(ERR_PARAM, "Too many bad block allowed");
    EXPECT_TRUE(Logged("ERROR: ONLY 118 bad blocks at maximum supported!, but currently m_blk_bad_max = #" +
                       std::to_string(max_bad) + "\n"))
        << max_bad;
  }
}

// Both map positions are flagged used; the other image blocks of the map area are not walked.
TEST_F(HiffsSchemeTest, MapPositionsUsedAndTheRestOfTheAreaLeftOut) {
  std::vector<UCHAR> whole(size_t(1024) * 64 * 2112, 0x00);
  host().SetImage(whole, 2112, 64);
  ASSERT_NE(MakeInitialized(kHiffs, Params()), nullptr);
  EXPECT_TRUE(Logged("The two sectors(#1003, #1002) of sector table are reserved as 'BBM map blocks' and there "
                     "should be empty in your data file\n"));
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1024u);
  EXPECT_TRUE(host().BlockUsed(1, 1001));
  EXPECT_TRUE(host().BlockUsed(1, 1002));
  EXPECT_TRUE(host().BlockUsed(1, 1003));
  for (ULONG b = 1004; b < 1024; ++b) EXPECT_FALSE(host().BlockUsed(1, b)) << b;
}

// A short image: the map positions lie below the map area, and the image's blocks of the area
// are left out as well.
TEST_F(HiffsSchemeTest, ShortImageMapPositions) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.img_blocks = 1010;
  std::vector<UCHAR> whole(size_t(1010) * 64 * 2112, 0x00);
  host().SetImage(whole, 2112, 64);
  ASSERT_NE(MakeInitialized(kHiffs, p), nullptr);
  EXPECT_EQ(Hiffs()->m_map_img_blk_1, 989u);
  EXPECT_EQ(Hiffs()->m_map_img_blk_2, 988u);
  EXPECT_TRUE(host().BlockUsed(1, 1001));
  for (ULONG b = 1002; b < 1010; ++b) EXPECT_FALSE(host().BlockUsed(1, b)) << b;
  ASSERT_EQ(Feed({{1002}}), 0);
  EXPECT_EQ(Dev(0, 989), 1004u);
  EXPECT_EQ(Dev(0, 988), 1003u);
}

// More bad blocks than the maximum: the base check fails the socket alone.
TEST_F(HiffsSchemeTest, TooManyBadBlocksFailTheSocket) {
  ASSERT_NE(Start(2), nullptr);
  ASSERT_EQ(Feed({{}, {4, 5, 6}}), 0);
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 2);
  EXPECT_TRUE(Logged("To many bad blocks on Skt3, need:4 blocks"));
}
