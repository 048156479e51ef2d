// The boot-area schemes without a map: the boot-area table by geometry, the placement of bad
// image blocks on the good blocks counted down from the area's top, the two limit rules and the
// socket whose boot area runs out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "../FailureRecords.h"
#include "bbm/remap/BBMgr_PAN_No_Map.h"

namespace {
const ULONG kPan = 0x7f, kConfig = 0xa9;

struct PanCase {
  const char* name;
  ULONG id;
  std::map<std::string, ULONG> values;
  std::vector<ULONG> bad;                // DUT index 0's bad blocks
  std::map<ULONG, ULONG> moved;          // image block -> device block; every other block stays
  const char* line;                      // the failure line of DUT index 0 (null: it passes)
};

std::vector<ULONG> Join(std::vector<ULONG> a, const std::vector<ULONG>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::map<ULONG, ULONG> Downward(ULONG first, ULONG last, ULONG top) {
  std::map<ULONG, ULONG> m;
  for (ULONG b = first; b <= last; ++b) m[b] = top - (b - first);
  return m;
}

const PanCase kCases[] = {
    {"no_bad_blocks", kPan, {}, {}, {}, nullptr},
    {"one_bad", kPan, {}, {5}, {{5, 511}}, nullptr},
    {"top_of_area_bad", kPan, {}, {5, 511}, {{5, 510}}, nullptr},
    {"three_bad", kPan, {}, {5, 100, 510}, {{5, 511}, {100, 509}}, nullptr},
    {"config_same_placement", kConfig, {}, {5, 100, 510}, {{5, 511}, {100, 509}}, nullptr},
    // The Config limit fails the socket; its map is still built with the area's 32 spare blocks.
    {"config_limit", kConfig, {{"# of Allowable Bad Blocks in Boot Area", 2}}, {1, 2, 3},
     {{1, 511}, {2, 510}, {3, 509}}, "Too many bad blocks in Boot Storage Area of SKT4 (3 bad blks)"},
    // Bad blocks above the boot area count for 0x7f's limit, not for the Config scheme's.
    {"above_area_counts", kPan, {}, Range(600, 33), {}, "Too many bad blocks in SKT4 (33 bad blks)"},
    {"above_area_not_counted", kConfig, {}, Range(600, 33), {}, nullptr},
    // 12 spare blocks bad leave 20: the 21st bad image block finds none and stays where it is.
    {"area_runs_out", kConfig, {{"# of Allowable Bad Blocks in Boot Area", 40}}, Join(Range(1, 21), Range(500, 12)),
     Downward(1, 20, 499), "Too many bad blocks in Device SKT4"},
    {"area_exactly_full", kConfig, {{"# of Allowable Bad Blocks in Boot Area", 40}},
     Join(Range(1, 20), Range(500, 12)), Downward(1, 20, 499), nullptr},
};

class PanTest : public BbmFixture, public ::testing::WithParamInterface<PanCase> {};

}  // namespace

TEST_P(PanTest, BadImageBlocksTakeTheGoodBlocksFromTheAreaTop) {
  const PanCase& c = GetParam();
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.blk_bad_max = 40;
  ASSERT_NE(MakeInitialized(c.id, p), nullptr);
  // The map starts as the identity.
  EXPECT_EQ(Dev(0, 5), 5u);
  // Sockets 2-4 carry one bad block each, which never moves another socket's blocks.
  ASSERT_EQ(Feed({c.bad, {7}, {}, {479}}), 0);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 480u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 480u);
  for (ULONG b = 0; b < 480; ++b) {
    const auto m = c.moved.find(b);
    ASSERT_EQ(Dev(0, b), m == c.moved.end() ? b : m->second) << b;
  }
  EXPECT_EQ(Dev(1, 7), 511u);
  EXPECT_EQ(Dev(2, 7), 7u);
  EXPECT_EQ(Dev(3, 479), 511u);
  const std::vector<failures::Failure> want =
      c.line ? std::vector<failures::Failure>{{1, 0, 1}} : std::vector<failures::Failure>{};
  EXPECT_EQ(failures::Recorded(host(), AlgorithmTypes::READ), want);
  if (c.line) {
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PanTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PanCase>& i) { return std::string(i.param.name); });

class PanSchemeTest : public BbmFixture {};

// Nothing above the image part of the boot area is programmed: every block from B - S on is
// flagged unused, the blocks below keep their flag.
TEST_F(PanSchemeTest, BlocksFromTheSpareBlocksOnAreFlaggedUnused) {
  for (ULONG id : {kPan, kConfig}) {
    host().SetImage(std::vector<uint8_t>(size_t(2112) * 64 * 1024, 0), 2112, 64);
    ASSERT_NE(MakeInitialized(id), nullptr);
    EXPECT_TRUE(host().BlockUsed(1, 479)) << id;
    for (ULONG b = 480; b < 1024; ++b) ASSERT_FALSE(host().BlockUsed(1, b)) << id << " " << b;
  }
}

// The boot-area table: each of its three rows, and a geometry it does not hold.
struct PanGeometryCase {
  const char* name;
  sim::NandGeometry g;
  ULONG boot_blocks, spare_blocks;  // 0: not in the table
};

class PanGeometryTest : public BbmFixture, public ::testing::WithParamInterface<PanGeometryCase> {};

TEST_P(PanGeometryTest, TheGeometryDecidesTheBootArea) {
  const PanGeometryCase& c = GetParam();
  for (ULONG id : {kPan, kConfig}) {
    BadBlockMgr* made = Make(id, geometry::SchemeParams(c.g, &host()));
    if (!c.boot_blocks) {
      EXPECT_EQ(made, nullptr);
      ExpectLastError(ERR_OUT_OF_RANGE, "Device with these parameters is not found in table");
      continue;
    }
    ASSERT_NE(made, nullptr);
    auto* pan = static_cast<BBMgrPanNoMapCore*>(mgr);
    EXPECT_EQ(pan->m_boot_blks, c.boot_blocks);
    EXPECT_EQ(pan->m_boot_spare_blks, c.spare_blocks);
    EXPECT_EQ(mgr->NumBlocksProgGet(), c.boot_blocks - c.spare_blocks);
    ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
    ASSERT_EQ(Feed({{3}}), 0);
    EXPECT_EQ(Dev(0, 3), c.boot_blocks - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PanGeometryTest,
    ::testing::Values(PanGeometryCase{"small_page", {8, 512, 16, 32, 4096, 80}, 1024, 32},
                      PanGeometryCase{"this_part", sim::ProductGeometry(), 512, 32},
                      PanGeometryCase{"large_page", geometry::LargePage(), 256, 16},
                      PanGeometryCase{"x16_not_in_table", geometry::X16(), 0, 0}),
    [](const ::testing::TestParamInfo<PanGeometryCase>& i) { return std::string(i.param.name); });

// An image shorter than the boot image part: only its blocks are walked.
TEST_F(PanSchemeTest, ShortImageWalksOnlyItsBlocks) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.img_blocks = 30;
  ASSERT_NE(MakeInitialized(kPan, p), nullptr);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 30u);
}

// The Config limit defaults to the area's spare blocks.
TEST_F(PanSchemeTest, ConfigLimitDefaultsToTheSpareBlocks) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.blk_bad_max = 40;
  ASSERT_NE(MakeInitialized(kConfig, p), nullptr);
  EXPECT_EQ(static_cast<BBMgrPanNoMapCore*>(mgr)->m_boot_bad_max, 32u);
  ASSERT_EQ(Feed({Range(1, 33), Range(1, 32)}), 0);
  EXPECT_TRUE(Logged("Too many bad blocks in Boot Storage Area of SKT4 (33 bad blks)"));
  EXPECT_EQ(failures::Recorded(host(), AlgorithmTypes::READ), (std::vector<failures::Failure>{{1, 0, 1}}));
}
