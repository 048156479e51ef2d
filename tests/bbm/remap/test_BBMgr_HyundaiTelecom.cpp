// The Hyundai reserved-block-area scheme: the area checks, the map page with its spare code
// against the layout and the worked examples, the replacements from the top of the RBA (its
// first block included), a rescan, and the sockets it fails.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../FailureRecords.h"
#include "../replace/ReplaceFixture.h"
#include "bbm/remap/BBMgr_HyundaiTelecom.h"
#include "tools/RemapAreaReference.h"

namespace {
const ULONG kHyundai = 0xda;

class HyundaiTest : public ReplaceFixture {
 protected:
  BadBlockMgr* Start(BadBlockMgr::BB_SCHEME_PARAMS p) {
    image.assign(size_t(2) * 64 * 2112, 0x3C);
    host().SetImage(image, 2112, 64);
    return MakeInitialized(kHyundai, p);
  }
  BadBlockMgr* Start() { return Start(Params()); }
  BBMgrHYUNDAI* Hyundai() { return static_cast<BBMgrHYUNDAI*>(mgr); }
  // Page 0 of image block blk as the engine receives it for DUT index dut, over a window of the
  // whole image (the map blocks are its last two).
  std::vector<UCHAR> MapPage(ULONG blk, int dut) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    std::vector<UCHAR> whole(size_t(1024) * 64 * 2112, 0x3C);
    ImagePageInfo info = WindowOver(whole);
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, 0, mode, data, info); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return data[dut] ? std::vector<UCHAR>(data[dut], data[dut] + 2112) : std::vector<UCHAR>{};
  }
  std::vector<UCHAR> image;
};

struct PageCase {
  const char* name;
  std::vector<ULONG> bad;        // DUT index 0
  std::vector<UCHAR> starts;     // the page's first bytes
  std::vector<std::pair<ULONG, ULONG>> map;  // image block -> device block
};

const PageCase kPageCases[] = {
    {"no_bad_blocks", {}, {0x81, 0x7E, 0x00, 0x00, 0xFF}, {{5, 5}, {1022, 1022}, {1023, 1023}}},
    {"one_bad", {5}, {0x81, 0x7E, 0x01, 0x00, 0x05, 0x00, 0xFD, 0x03, 0xFF}, {{5, 1021}}},
    {"bad_top_of_rba_passed", {5, 1021},
     {0x81, 0x7E, 0x02, 0x00, 0x05, 0x00, 0xFC, 0x03, 0xFD, 0x03, 0x00, 0x00, 0xFF},
     {{5, 1020}, {1021, 1021}}},
    // Bad RBA blocks below the last replacement are not passed, so not counted.
    {"bad_rba_blocks_passed_and_not", {5, 6, 1003, 1020, 1021},
     {0x81, 0x7E, 0x04, 0x00, 0x05, 0x00, 0xFB, 0x03, 0x06, 0x00, 0xFA, 0x03, 0xEB, 0x03, 0x00, 0x00, 0xFC, 0x03,
      0x00, 0x00, 0xFD, 0x03, 0x00, 0x00, 0xFF},
     {{5, 1019}, {6, 1018}, {1003, 1003}}},
    // Twenty bad user blocks: the last takes the RBA's first block.
    {"rba_first_block_serves", Range(1, 20), {0x81, 0x7E, 0x14, 0x00, 0x01, 0x00, 0xFD, 0x03},
     {{1, 1021}, {20, 1002}}},
};

class HyundaiPageTest : public HyundaiTest, public ::testing::WithParamInterface<PageCase> {};

}  // namespace

TEST_P(HyundaiPageTest, MapPageAndBlockMapFollowTheReplacements) {
  const PageCase& c = GetParam();
  ASSERT_NE(Start(), nullptr);
  ASSERT_EQ(Feed({c.bad, {}, {7}}), 0);
  EXPECT_TRUE(host().Failures().empty());
  const std::vector<UCHAR> page = MapPage(1022, 0);
  ASSERT_EQ(page.size(), 2112u);
  EXPECT_EQ(std::vector<UCHAR>(page.begin(), page.begin() + long(c.starts.size())), c.starts);
  EXPECT_EQ(page, MapPage(1023, 0));
  // The whole page against the layout, its spare code included.
  EXPECT_EQ(page, arearef::Hyundai(std::set<uint32_t>(c.bad.begin(), c.bad.end()), 1).page);
  for (const auto& m : c.map) EXPECT_EQ(Dev(0, m.first), m.second) << m.first;
  EXPECT_EQ(Dev(2, 7), 1021u);
  EXPECT_EQ(Dev(1, 5), 5u);
  EXPECT_EQ(MapPage(1022, 1), arearef::Hyundai({}, 2).page);
}

INSTANTIATE_TEST_SUITE_P(Cases, HyundaiPageTest, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& i) { return std::string(i.param.name); });

// Spare bytes 6 to 8: the inverted code of main bytes 0 to 511, the rest of the spare FF.
TEST_F(HyundaiTest, SpareCarriesTheInvertedCodeOfTheFirst512Bytes) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_EQ(Feed({{5, 300, 1010}}), 0);
  const std::vector<UCHAR> page = MapPage(1022, 0);
  UCHAR code[3];
  arearef::InvertedHamming512(page.data(), code);
  std::vector<UCHAR> spare(64, 0xFF);
  std::copy(code, code + 3, spare.begin() + 6);
  EXPECT_EQ(std::vector<UCHAR>(page.begin() + 2048, page.end()), spare);
  // A known answer: the page with no bad blocks (81 7E 00 00, then FF).
  ASSERT_EQ(Feed({}), 0);
  std::vector<UCHAR> plain(512, 0xFF);
  plain[0] = 0x81, plain[1] = 0x7E, plain[2] = 0x00, plain[3] = 0x00;
  arearef::InvertedHamming512(plain.data(), code);
  const std::vector<UCHAR> empty = MapPage(1023, 0);
  EXPECT_EQ(std::vector<UCHAR>(empty.begin() + 2054, empty.begin() + 2057), std::vector<UCHAR>(code, code + 3));
}

TEST_F(HyundaiTest, SetUpPostsTheAreaAndFlagsTheBlocks) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.blk_bad_max = 30;
  ASSERT_NE(Start(p), nullptr);
  EXPECT_TRUE(Logged("Device Total Blocks=1024, Reserved Area Blocks = 20"));
  EXPECT_TRUE(Logged("User Block Start=0"));
  EXPECT_EQ(Hyundai()->m_usRBAStart, 1002u);
  EXPECT_EQ(Hyundai()->m_rba_blks, 20u);
  // The maximum is lowered to the RBA.
  EXPECT_EQ(mgr->m_blk_bad_max, 20u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1024u);
  EXPECT_TRUE(host().BlockUsed(1, 1022));
  EXPECT_TRUE(host().BlockUsed(1, 1023));
  for (ULONG b = 1002; b < 1022; ++b) EXPECT_FALSE(host().BlockUsed(1, b)) << b;
}

// The four area checks, each its own text.
TEST_F(HyundaiTest, AreaChecksRefuseTheSetUp) {
  struct Refusal {
    ULONG dev_blocks, img_blocks;
    const char* text;
  };
  const Refusal cases[] = {{1024, 1025, "Image blks exceed device blks"},
                           {0, 0, "UBA area exceeds device size."},
                           {1, 1, "RBA area exceeds device size."},
                           {2, 2, "UBA start block is in RBA area."}};
  for (const Refusal& r : cases) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.dev_blocks = r.dev_blocks, p.img_blocks = r.img_blocks;
    Start(p);
    ExpectLastError(ERR_PARAM, r.text);
  }
}

// A second scan with fewer bad blocks leaves nothing of the first.
TEST_F(HyundaiTest, RescanWithFewerBadBlocks) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_EQ(Feed({{5, 6, 7, 1021}}), 0);
  ASSERT_EQ(Feed({{6}}), 0);
  EXPECT_EQ(MapPage(1022, 0), arearef::Hyundai({6}, 1).page);
  EXPECT_EQ(Devs(0, 5, 3), (std::vector<ULONG>{5, 1021, 7}));
  EXPECT_EQ(Dev(0, 1021), 1021u);
}

// A bad map block fails its socket alone, naming the block and the DUT.
TEST_F(HyundaiTest, BadMapBlockFailsItsSocket) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_EQ(Feed({{}, {1022}, {}, {5, 1023}}), 0);
  EXPECT_TRUE(Logged("Not enough blocks for bad block table area 1022 on DUT2 \n"));
  EXPECT_TRUE(Logged("Not enough blocks for bad block table area 1023 on DUT4 \n"));
  EXPECT_EQ(failures::Recorded(host(), AlgorithmTypes::READ),
            (std::vector<failures::Failure>{{2, 0, 1}, {8, 0, 1}}));
}

// The host refusing a failure (no socket left) makes the hand-over answer it.
TEST_F(HyundaiTest, RefusedFailureEndsTheHandOver) {
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(Feed({{1022}, {1022}, {1023}, {1022, 1023}}), 1);
}

// A bad user block left without an RBA block fails its socket and keeps its own number. With the
// bad-block maximum at the RBA size this needs a smaller RBA than the geometry gives.
TEST_F(HyundaiTest, BadUserBlockWithoutAnRbaBlockFailsItsSocket) {
  ASSERT_NE(Start(), nullptr);
  Hyundai()->m_usRBAStart = 1012;
  ASSERT_EQ(Feed({Range(1, 12)}), 0);
  EXPECT_TRUE(Logged("Not enough blocks for reserved 12 on DUT1 \n"));
  EXPECT_EQ(failures::Recorded(host(), AlgorithmTypes::READ), (std::vector<failures::Failure>{{1, 0, 1}}));
  EXPECT_EQ(Dev(0, 10), 1012u);
  EXPECT_EQ(Dev(0, 11), 11u);
  EXPECT_EQ(Dev(0, 12), 12u);
  EXPECT_EQ(Dev(0, 0), 0u);
}
