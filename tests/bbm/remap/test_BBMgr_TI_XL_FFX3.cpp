// "TI X-Loader and FFX3.0": its settings and their checks, the code runs of both images with
// their paddings, sockets whose image areas hold too many bad blocks, the file-system area's
// replacements with relative entries and the map header of the area's own reserve.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "DatalightFixture.h"

using namespace ffx;

namespace {

const ULONG kTi = 0x8d;
const char kImg1Start[] = "TI Parition: 1st Image Start Block";
const char kImg2Start[] = "TI Partition: 2nd Image Start Block";
const char kFsStart[] = "TI Partition: FS Image Start Block";
const char kImg1Blks[] = "TI Partition: 1st Image Code Size (blocks)";
const char kImg2Blks[] = "TI Partition: 2nd Image Code Size (blocks)";

class TiTest : public DatalightFixture {};

TEST_F(TiTest, DefaultsOnThisPart) {
  ASSERT_NE(Start(kTi), nullptr);
  EXPECT_EQ(mgr->m_blk_bad_max, 20u);  // the job's maximum is the reserve
  EXPECT_EQ(V3()->m_rba_blks, 20u);
  EXPECT_EQ(V3()->m_bmp_img_blk, 1004u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1006u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1004u);
  const auto& log = host().EventLog();
  for (const char* l : {"1st ptn, start at blk #0, total #52 blks\n", "2nd ptn, start at blk #53, total #56 blks\n",
                        "FFX ptn, start at blk #165\n"})
    EXPECT_NE(std::find(log.begin(), log.end(), l), log.end()) << l;
  EXPECT_TRUE(LogLines("Max user data size").empty());
  // The paddings are not programmed; the map positions are.
  for (ULONG b : {52u, 109u, 130u, 164u}) EXPECT_FALSE(host().BlockUsed(1, b)) << b;
  for (ULONG b : {1004u, 1005u}) EXPECT_TRUE(host().BlockUsed(1, b)) << b;
  EXPECT_FALSE(mgr->HasSpecialBBmark());

  ASSERT_TRUE(Scan({{}}));
  const std::vector<UCHAR> page = MapPage(0, 0);
  ASSERT_EQ(page.size(), kPage);
  const std::vector<UCHAR> counts = {0x47, 0x03, 0x00, 0x80, 0x00, 0x80};  // 839, code 0 with parity
  EXPECT_EQ(std::vector<UCHAR>(page.begin() + 8, page.begin() + 14), counts);
  EXPECT_EQ(std::vector<UCHAR>(page.begin() + 26, page.begin() + 30), (std::vector<UCHAR>{0x14, 0x80, 0x14, 0x80}));
  EXPECT_EQ(Entry(page, 0), kMapBlk);
  EXPECT_EQ(Entry(page, 1), kMapBlk);
  EXPECT_EQ(std::vector<UCHAR>(page.begin() + kMain, page.end()), std::vector<UCHAR>(kSpare, 0xFF));
  EXPECT_EQ(Devs(0, 0, 3), (std::vector<ULONG>{0, 1, 2}));
  EXPECT_EQ(Dev(0, 1004), 1022u);
  EXPECT_EQ(Dev(0, 1005), 1023u);
}

// ---------------------------------------------------------------- runs and areas

struct RunCase {
  const char* what;
  std::map<std::string, ULONG> values;
  std::vector<ULONG> bad;          // of DUT index 0
  std::map<ULONG, ULONG> dev;      // image block -> device block
  const char* fail;                // the line that fails the socket, null none
  std::map<ULONG, ULONG> entries;  // entry index -> value besides the pair (when served)
};
std::ostream& operator<<(std::ostream& os, const RunCase& c) { return os << c.what; }

const RunCase kRunCases[] = {
    {"bad_block_in_image_1", {}, {10}, {{9, 9}, {10, 11}, {51, 52}, {53, 53}, {200, 200}}, nullptr, {}},
    {"one_too_many_in_image_1", {}, {10, 20}, {}, "There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT4 \n", {}},
    {"image_2_shifted", {}, {52, 53}, {{51, 51}, {53, 54}, {108, 109}}, nullptr, {}},
    {"one_too_many_in_image_2", {{kImg2Blks, 110}}, {60, 61, 62}, {}, "There are too many bad blocks in Image 2 on the device need:3 blocks of padding on DUT4 \n", {}},
    // 135 = 300 - 165 has four 1 bits: the parity bit is set.
    {"fs_block_replaced", {}, {300}, {{300, 1021}, {299, 299}}, nullptr, {{2, 0x80000087}}},
    {"fs_blocks_past_a_bad_candidate", {}, {166, 167, 1021}, {{166, 1020}, {167, 1019}}, nullptr, {{2, kBad}, {3, 0x00000001}, {4, 0x00000002}}},
    // Bad blocks below image 1 push its first block: the socket fails rather than two image
    // blocks sharing block 5.
    {"run_1_pushed_into_image_1", {{kImg1Start, 5}, {kImg1Blks, 40}}, {2}, {}, "Bad blocks below the 1st Image Start Block #5 push its blocks into it on DUT4 \n", {}},
    {"run_1_below_image_1", {{kImg1Start, 5}, {kImg1Blks, 40}}, {7}, {{0, 0}, {4, 4}, {5, 5}, {6, 6}, {7, 8}, {44, 45}}, nullptr, {}},
    // 100 = 300 - 200 has three 1 bits: the parity bit stays clear; 199 is padding (no block).
    {"fs_area_from_200", {{kFsStart, 200}}, {300}, {{300, 1021}, {200, 200}, {199, 0}}, nullptr, {{2, 0x00000064}}},
};

class TiRuns : public TiTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(TiRuns, CodeRunsPaddingsAndReplacements) {
  const RunCase& c = GetParam();
  ASSERT_NE(Start(kTi, c.values), nullptr);
  host().ClearLogs();
  bool refused = true;
  ASSERT_TRUE(Scan({c.bad, {}, {}, {}}, &refused));
  EXPECT_FALSE(refused);
  const std::vector<std::string> fails = LogLines("There are too many"), pushed = LogLines("Bad blocks below");
  std::vector<std::string> lines = fails;
  lines.insert(lines.end(), pushed.begin(), pushed.end());
  EXPECT_EQ(lines, c.fail ? std::vector<std::string>{c.fail} : std::vector<std::string>{});
  EXPECT_EQ(FailuresOf(0), c.fail ? 1 : 0);
  EXPECT_EQ(FailuresOf(1), 0);
  if (c.fail) return;
  for (const auto& d : c.dev) {
    EXPECT_EQ(Dev(0, d.first), d.second) << d.first;
    EXPECT_EQ(Dev(1, d.first), d.second ? d.first : 0) << d.first;  // a socket without bad blocks
  }
  std::map<ULONG, ULONG> want = c.entries;
  want[0] = want[1] = kMapBlk;
  ExpectEntries(MapPage(0, 1), want, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiRuns, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.what); });

// The pair and replacements stay inside the top blocks both reserves give: with the FS area
// from block 200 (reserve 19 in the header), a socket needing 20 fails.
TEST_F(TiTest, LayoutPastTheSmallerReserveFailsTheSocket) {
  ASSERT_NE(Start(kTi, {{kFsStart, 200}}), nullptr);
  host().ClearLogs();
  // Set aside 1023 with 1022; the pair at 1021/1020; 300 to 315 take 1019 down to 1004.
  std::vector<ULONG> bad;
  for (ULONG b = 300; b < 316; ++b) bad.push_back(b);
  bad.push_back(1022);
  ASSERT_TRUE(Scan({bad}));
  EXPECT_EQ(LogLines("Reserved block array"),
            (std::vector<std::string>{"Reserved block array too small, need:20 blocks on DUT1 \n"}));
  EXPECT_EQ(FailuresOf(0), 1);
}

// ---------------------------------------------------------------- settings

TEST_F(TiTest, SettingsThatDoNotFitAreError553) {
  struct Case {
    std::map<std::string, ULONG> values;
    const char* message;
  } cases[] = {
      {{{kImg1Start, 10}, {kImg2Start, 5}}, "Image 1 followed by 2 then File System"},
      {{{kImg2Start, 300}}, "Image 1 followed by 2 then File System"},
      {{{kImg1Blks, 54}}, "TI Partition: 1st Image Code Size (blocks): 54 blocks exceed the 53 blocks of its area"},
      {{{kImg2Blks, 113}}, "TI Partition: 2nd Image Code Size (blocks): 113 blocks exceed the 112 blocks of its area"},
      {{{kFsStart, 1024}}, "TI Partition: FS Image Start Block: block 1024 is beyond the device's 1024 blocks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    for (const auto& v : c.values) host().SetValue(v.first, v.second);
    ASSERT_NE(Make(kTi), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, c.message);
    for (const auto& v : c.values) host().ClearValue(v.first);
  }
}

}  // namespace
