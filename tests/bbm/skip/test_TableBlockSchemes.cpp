// The skip schemes that pin one image block: MTK 6516's table block in the last device block,
// with its re-mark and list pages, and the skip that keeps image block 0 in device block 0.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "bbm/BbmFixture.h"
#include "bbm/skip/BBMgr_MTK_Android_NAND_6516.h"

namespace {

const ULONG kMtk = 0xEE, kCheckEcc = 0xFE;
const char kMark[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
using Bytes = std::vector<UCHAR>;


class TableBlockTest : public BbmFixture {
 protected:
  BBMgr_MTK6516* Mtk() { return static_cast<BBMgr_MTK6516*>(mgr); }
  // Page `page` of image block blk as the scheme hands it out, over a window of image bytes.
  struct Served {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* data[4] = {};
  };
  Served Serve(ULONG blk, ULONG page, ImagePageInfo& info) {
    Served out;
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, out.mode, out.data, info); }));
    return out;
  }
  static Bytes Page(const UCHAR* p, size_t bytes) { return p ? Bytes(p, p + bytes) : Bytes(); }
};

// ---------------------------------------------------------------- MTK 6516: placement

TEST_F(TableBlockTest, MtkTableBlockFollowsTheDataBlocksAndIsFlaggedInBothMaps) {
  // The host has no data for it (a short image): the scheme flags it itself.
  host().ImageBlockUsedSet(0, 1004, false);
  host().ImageBlockUsedSet(1, 1004, false);
  ASSERT_NE(Make(kMtk), nullptr);
  const int updates = host().BlockMapUpdates();
  platform().ClearConsole();
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(platform().Console().substr(platform().Console().size() - 26), "BBMgr_MTK6516::Initialize\n");
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1005u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1005u);
  EXPECT_EQ(Mtk()->m_table.Block(), 1004u);
  EXPECT_TRUE(host().BlockUsed(1, 1004));
  EXPECT_TRUE(host().BlockUsed(0, 1004));
  EXPECT_EQ(host().BlockMapUpdates(), updates + 1);
  EXPECT_TRUE(mgr->NeedBBMStyleErase());
}

TEST_F(TableBlockTest, MtkTableBlockGoesToTheLastDeviceBlockOnEverySocket) {
  const struct {
    const char* what;
    std::vector<std::vector<ULONG>> bad;
    ULONG blk;
    std::vector<ULONG> phys;
  } cases[] = {
      {"table block", {{1, 2}, {}, {1023}, Range(500, 20)}, 1004, {1023, 1023, 1023, 1023}},
      {"data block by the skip rule", {{1, 2}, {}, {1023}, Range(500, 20)}, 600, {602, 600, 600, 620}},
      // 20 bad blocks below it: the last data block meets the table block.
      {"last data block behind the maximum", {{}, {}, {}, Range(500, 20)}, 1003, {1003, 1003, 1003, 1023}},
  };
  ASSERT_NE(MakeInitialized(kMtk), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Feed(c.bad), 0);
    EXPECT_EQ(Translate(c.blk), c.phys);
  }
}

// Past 65,536 blocks the table block's number keeps all its bits: no data block is taken for it.
TEST_F(TableBlockTest, MtkTableBlockNumberIsNotCutTo16Bits) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.dev_blocks = p.img_blocks = 70000;
  ASSERT_NE(MakeInitialized(kMtk, p), nullptr);
  ASSERT_EQ(Feed({}), 0);
  ASSERT_EQ(Mtk()->m_table.Block(), 69980u);
  EXPECT_TRUE(host().BlockUsed(1, 69980));
  EXPECT_EQ(Translate(69980), (std::vector<ULONG>{69999, 69999, 69999, 69999}));
  EXPECT_EQ(Translate(69980 & 0xFFFF), (std::vector<ULONG>{4444, 4444, 4444, 4444}));
}

// The guard takes the table block on a bad last block as the rule, and refuses a data block on
// the table block's place.
TEST_F(TableBlockTest, MtkPlacementGuardRefusesOnlyADataBlockOnTheTableBlock) {
  ASSERT_NE(MakeInitialized(kMtk), nullptr);
  for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(1, b, b < 12 || b >= 1003);
  ASSERT_EQ(Feed({{1023}, {}, Range(100, 20), {}}), 0);
  std::vector<UCHAR> scan(1024, 0);
  scan[1023] |= 0x1;
  for (ULONG b = 100; b < 120; ++b) scan[b] |= 0x4;
  EXPECT_TRUE(mgr->PlacementOnBadBlockIntended(1004, 0, 1023));
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(1003, 0, 1023));
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(1004, 0, 1022));
  host().ClearLogs();
  bool refused = true;
  ASSERT_TRUE(Run([&] { refused = mgr->PlacementGuard(scan.data(), 0, AlgorithmTypes::DEV_OP_PROGRAM); }));
  EXPECT_FALSE(refused);
  EXPECT_EQ(host().EventLog(), std::vector<std::string>{"Skt2: image blocks 1003 and 1004 both land on device block 1023\n"});
  EXPECT_EQ(host().FailedDUTMask(), 0x4);
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].address, 1004u << 12);
}

// ---------------------------------------------------------------- MTK 6516: pages

struct MtkPageCase {
  const char* what;
  bool x16;
  ULONG page;
  bool mark_pos_given;
  ULONG mark_pos;
  bool remark;        // the re-mark text; else 0xFF throughout
  size_t zero_byte;   // of a re-mark page
};

std::ostream& operator<<(std::ostream& os, const MtkPageCase& c) { return os << c.what; }

const MtkPageCase kMtkPageCases[] = {
    {"page 0, default position", false, 0, false, 0, true, 2096},
    {"page 1", false, 1, false, 0, true, 2096},
    {"page n - 4", false, 60, false, 0, true, 2096},
    {"page n - 2", false, 62, false, 0, true, 2096},
    {"page 2 is blank", false, 2, false, 0, false, 0},
    {"page n - 3 is blank", false, 61, false, 0, false, 0},
    {"the unset value gives the default", false, 0, true, 0x0FFFFFFF, true, 2096},
    {"position 5", false, 1, true, 5, true, 2058},
    {"position 0", false, 0, true, 0, true, 2048},
    {"the last position in the page", false, 0, true, 31, true, 2110},
    {"x16: the text's words exchanged", true, 0, false, 0, true, 2096},
    {"x16: page 2 is blank", true, 2, false, 0, false, 0},
};

class MtkPages : public TableBlockTest, public ::testing::WithParamInterface<MtkPageCase> {};

TEST_P(MtkPages, AreBuiltInTheSchemesOwnBuffer) {
  const MtkPageCase& c = GetParam();
  if (c.mark_pos_given) host().SetValue("BB: mark position", c.mark_pos);
  const sim::NandGeometry g = c.x16 ? geometry::X16() : sim::ProductGeometry();
  ASSERT_NE(MakeInitialized(kMtk, geometry::SchemeParams(g, &host())), nullptr);
  ASSERT_EQ(Feed({{7}}), 0);
  const size_t bytes = g.PageBytes();
  Bytes want(bytes, 0xFF);
  if (c.remark) {
    std::memcpy(want.data(), kMark, sizeof kMark);
    want[c.zero_byte] = 0;
    if (c.x16)
      for (size_t i = 0; i < 42; i += 2) std::swap(want[i], want[i + 1]);
  }
  // The image window is neither read nor written for the table block.
  std::vector<UCHAR> window(size_t(1005) * 64 * bytes, 0xA5);
  ImagePageInfo info = WindowOver(window);
  const Served got = Serve(1004, c.page, info);
  EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_COMMON);
  for (UCHAR* d : got.data) EXPECT_EQ(d, got.data[0]);
  EXPECT_EQ(Page(got.data[0], bytes), want);
  EXPECT_TRUE(got.data[0] < window.data() || got.data[0] >= window.data() + window.size());
  EXPECT_EQ(std::count(window.begin(), window.end(), 0xA5), long(window.size()));
  // Asked again (verify after program), the same bytes.
  EXPECT_EQ(Page(Serve(1004, c.page, info).data[0], bytes), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, MtkPages, ::testing::ValuesIn(kMtkPageCases));

Bytes ListBytes(const std::vector<ULONG>& blocks) {
  Bytes b(2112, 0);
  for (size_t i = 0; i < blocks.size(); ++i)
    for (int k = 0; k < 4; ++k) b[4 * i + size_t(k)] = UCHAR(blocks[i] >> (24 - 8 * k));
  return b;
}

TEST_F(TableBlockTest, MtkListPageHoldsEachSocketsBadBlocksBigEndian) {
  ASSERT_NE(MakeInitialized(kMtk), nullptr);
  std::vector<UCHAR> window(size_t(1024) * 64 * 2112, 0xA5);
  ImagePageInfo info = WindowOver(window);
  // Before the scan has been reported the list page is the image's own.
  Served got = Serve(1004, 63, info);
  EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(got.data[0], window.data() + (size_t(1004) * 64 + 63) * 2112);

  platform().ClearConsole();
  ASSERT_EQ(Feed({{7, 300}, {}, {1, 2, 3}}), 0);
  EXPECT_EQ(platform().Console(), "MARK = RE-MARK BAD BLOCK MECHANISM IS ENABLED!!\nm_bSetBBTable = 1\n");
  got = Serve(1004, 63, info);
  EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes seven_300 = Page(got.data[0], 2112);
  ASSERT_EQ(seven_300.size(), 2112u);
  EXPECT_EQ(Bytes(seven_300.begin(), seven_300.begin() + 8), (Bytes{0, 0, 0, 7, 0, 0, 1, 0x2C}));
  EXPECT_EQ(seven_300, ListBytes({7, 300}));
  EXPECT_EQ(Page(got.data[1], 2112), ListBytes({}));
  EXPECT_EQ(Page(got.data[2], 2112), ListBytes({1, 2, 3}));
  EXPECT_EQ(Page(got.data[3], 2112), ListBytes({}));
  for (int s = 0; s < 4; ++s) EXPECT_TRUE(got.data[s] < window.data() || got.data[s] >= window.data() + window.size());
  EXPECT_EQ(std::count(window.begin(), window.end(), 0xA5), long(window.size()));

  // New devices: the list is built again, nothing of the old one left behind.
  ASSERT_EQ(Feed({{9}}), 0);
  got = Serve(1004, 63, info);
  EXPECT_EQ(Page(got.data[0], 2112), ListBytes({9}));
  EXPECT_EQ(Page(got.data[2], 2112), ListBytes({}));
  // The other blocks are the image's.
  got = Serve(3, 63, info);
  EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(got.data[0], window.data() + (size_t(3) * 64 + 63) * 2112);
}

TEST_F(TableBlockTest, MtkTableBlockPagesPastTheBlockAreRefused) {
  ASSERT_NE(MakeInitialized(kMtk), nullptr);
  ASSERT_EQ(Feed({}), 0);
  std::vector<UCHAR> window(2112);
  ImagePageInfo info = WindowOver(window);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(1004, 64, mode, data, info); }));
  EXPECT_EQ(host().Exceptions().back().code, 40u);
  EXPECT_FALSE(host().Exceptions().back().has_message);
}

// A list longer than the page fails its socket alone.
TEST_F(TableBlockTest, MtkListLongerThanItsPageFailsTheSocket) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.blk_bad_max = 600;
  ASSERT_NE(MakeInitialized(kMtk, p), nullptr);
  host().ClearLogs();
  ASSERT_EQ(Feed({Range(10, 528), Range(10, 529)}), 0);
  EXPECT_EQ(LogAfterPostedLists(),
            std::vector<std::string>{"Bad block list of Skt3 does not fit in its page: 529 blocks, at most 528"});
  EXPECT_EQ(host().FailedDUTMask(), 0x2);
  std::vector<UCHAR> window(2112);
  ImagePageInfo info = WindowOver(window);
  ASSERT_EQ(Mtk()->m_table.Block(), 424u);
  const Served got = Serve(424, 63, info);
  EXPECT_EQ(Page(got.data[0], 2112), ListBytes(Range(10, 528)));
  EXPECT_EQ(got.data[1], nullptr);  // dropped for that page
}

// A failure the host refuses, no socket being left, answers true.
TEST_F(TableBlockTest, MtkLastSocketFailedAfterTheScanAnswersTrue) {
  for (int socket = 1; socket <= 3; ++socket) host().SetSocketEnabled(socket, false);  // socket 4 alone
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.blk_bad_max = 600;
  ASSERT_NE(MakeInitialized(kMtk, p), nullptr);
  EXPECT_EQ(Feed({Range(10, 529)}), 1);
  EXPECT_TRUE(Logged("Bad block list of Skt4 does not fit in its page: 529 blocks, at most 528"));
}

TEST_F(TableBlockTest, CheckEccLastSocketFailedAfterTheScanAnswersTrue) {
  for (int socket = 1; socket <= 3; ++socket) host().SetSocketEnabled(socket, false);  // socket 4 alone
  host().SetValue("Required good block area: Start block", 4);
  host().SetValue("Required good block area: Number of blocks", 2);
  ASSERT_NE(MakeInitialized(kCheckEcc), nullptr);
  EXPECT_EQ(Feed({{0, 5}}), 1);
  EXPECT_TRUE(Logged("Bad block in Required good block area on Skt4"));
}

TEST_F(TableBlockTest, MtkMarkPositionOutsideThePageIsRefusedByName) {
  for (ULONG pos : {32u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(pos);
    host().SetValue("BB: mark position", pos);
    ASSERT_NE(Make(kMtk), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, "BB: mark position: " + std::to_string(pos) + " is above the largest value 31");
  }
}

TEST_F(TableBlockTest, MtkWithoutHostMemoryForItsPagesIsRefused) {
  host().SetMemAllocLimit(3 * 2112);
  ASSERT_NE(Make(kMtk), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Malloc is not successful.");
  host().SetMemAllocLimit(size_t(1) << 30);
}

TEST_F(TableBlockTest, MtkSwapBuffExchangesWhileTheByteIndexIsBelowTheCount) {
  ASSERT_NE(Make(kMtk), nullptr);
  const struct {
    ULONG count;
    Bytes before, after;
  } cases[] = {
      {4, {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 5, 6}},
      {5, {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 6, 5}},  // the odd byte's word too
      {1, {1, 2, 3}, {2, 1, 3}},
      {0, {1, 2}, {1, 2}},
  };
  for (const auto& c : cases) {
    Bytes buf(c.before);
    Mtk()->SwapBuff(buf.data(), c.count);
    EXPECT_EQ(buf, c.after) << c.count;
  }
  Bytes text(kMark, kMark + sizeof kMark);
  text.push_back('x');
  Mtk()->SwapBuff(text.data(), 41);  // 21 words: bytes 0 to 41
  EXPECT_EQ(text[0], 'E');
  EXPECT_EQ(text[1], 'R');
  EXPECT_EQ(text[40], 'x');
  EXPECT_EQ(text[41], 0);
}

// ---------------------------------------------------------------- Check image ECC

TEST_F(TableBlockTest, CheckEccKeepsImageBlock0InABadBlock0) {
  ASSERT_NE(MakeInitialized(kCheckEcc), nullptr);
  EXPECT_TRUE(mgr->NeedBBMStyleErase());
  host().ClearLogs();
  ASSERT_EQ(Feed({{0}, {}, {0, 5}}), 0);
  EXPECT_TRUE(LogAfterPostedLists().empty());
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_EQ(Translate(0), (std::vector<ULONG>{0, 0, 0, 0}));
  // Block 0 still counts as a skipped bad block.
  EXPECT_EQ(Translate(1), (std::vector<ULONG>{2, 1, 2, 1}));
  EXPECT_EQ(Translate(4), (std::vector<ULONG>{5, 4, 6, 4}));
  EXPECT_TRUE(mgr->PlacementOnBadBlockIntended(0, 0, 0));
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(1, 0, 1));
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(0, 0, 1));
  for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(1, b, b < 4);
  std::vector<UCHAR> scan(1024, 0);
  scan[0] = 0x5, scan[5] = 0x4;
  bool refused = true;
  ASSERT_TRUE(Run([&] { refused = mgr->PlacementGuard(scan.data(), 0, AlgorithmTypes::DEV_OP_PROGRAM); }));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(host().Failures().empty());
}

struct CheckEccCase {
  const char* what;
  ULONG area_start, area_size;
  std::vector<std::vector<ULONG>> bad;
  std::vector<std::string> lines;
};

std::ostream& operator<<(std::ostream& os, const CheckEccCase& c) { return os << c.what; }

class CheckEccLimits : public TableBlockTest, public ::testing::WithParamInterface<CheckEccCase> {};

TEST_P(CheckEccLimits, AreTheBaseChecksWithoutBlock0) {
  const CheckEccCase& c = GetParam();
  host().SetValue("Required good block area: Start block", c.area_start);
  host().SetValue("Required good block area: Number of blocks", c.area_size);
  ASSERT_NE(MakeInitialized(kCheckEcc), nullptr);
  host().ClearLogs();
  ASSERT_EQ(Feed(c.bad), 0);
  EXPECT_EQ(LogAfterPostedLists(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckEccLimits,
    ::testing::Values(CheckEccCase{"area from block 0, block 0 bad", 0, 6, {{0}}, {}},
                      CheckEccCase{"area from block 0, block 3 bad", 0, 6, {{0, 3}}, {"Bad block in Required good block area on Skt4"}},
                      CheckEccCase{"outside the area", 10, 6, {{}, {9, 16}}, {}},
                      CheckEccCase{"two sockets", 10, 6, {{}, {10}, {0}, {15}},
                                   {"Bad block in Required good block area on Skt3",
                                    "Bad block in Required good block area on Skt1"}},
                      CheckEccCase{"too many", 0, 0, {{}, Range(0, 21)}, {"To many bad blocks on Skt3, need:22 blocks"}}));

}  // namespace
