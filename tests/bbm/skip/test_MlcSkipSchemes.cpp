// The MLC skip schemes: which pages each leaves out (null page data), for which operations, on
// which geometries; the rest of their behaviour is the skip family's (tests/bbm/skip/
// test_PlainSkipSchemes.cpp, driven by their rows in tests/bbm/SchemeTable.cpp).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "bbm/BbmFixture.h"

namespace {

const ULONG kMlc = 0x62, kMlc2 = 0x8A, kMlc3 = 0x8B, kMlc4 = 0xB0, kMlc5 = 0xBA;
const int kProgram = AlgorithmTypes::DEV_OP_PROGRAM, kVerify = AlgorithmTypes::DEV_OP_VERIFY, kRead = 13;

const sim::NandGeometry k128Pages = {8, 2048, 64, 128, 1024, 20};

class MlcSchemeTest : public BbmFixture {
 protected:
  // The scheme on a geometry, set up, over a window of the first `blocks` image blocks filled
  // with `fill`.
  void Build(ULONG id, const sim::NandGeometry& g, ULONG blocks, UCHAR fill) {
    ASSERT_NE(MakeInitialized(id, geometry::SchemeParams(g, &host())), nullptr);
    window.assign(size_t(blocks) * g.pages_per_block * g.PageBytes(), fill);
    info = WindowOver(window);
    page_bytes = g.PageBytes();
    pages = g.pages_per_block;
  }
  UCHAR* At(ULONG blk, ULONG page) { return window.data() + (size_t(blk) * pages + page) * page_bytes; }
  // The page data under the host's operation: true when the page is left out on every socket
  // (all four null), false when all four point at the page in the window.
  bool LeftOut(int op, ULONG blk, ULONG page) {
    host().SetCurrentOp(op);
    if (op == kRead) {
      UCHAR* data = nullptr;
      EXPECT_TRUE(Run([&] { mgr->PageDataGetRead(blk, page, data, info); }));
      EXPECT_TRUE(data == nullptr || data == At(blk, page));
      return data == nullptr;
    }
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* data[4] = {At(0, 1), At(0, 1), At(0, 1), At(0, 1)};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, info); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    const bool none = data[0] == nullptr;
    for (UCHAR* d : data) EXPECT_EQ(d, none ? nullptr : At(blk, page));
    return none;
  }

  std::vector<UCHAR> window;
  ImagePageInfo info{};
  ULONG page_bytes = 0, pages = 0;
};

// ---------------------------------------------------------------- fixed pages of image block 0

struct FixedCase {
  ULONG id;
  std::vector<ULONG> left_out;  // pages of image block 0 given no data on a 128-page part
};

const FixedCase kFixed[] = {
    {kMlc, {2, 3, 4, 5, 126, 127}},
    {kMlc2, {4, 5, 6, 7, 8, 9, 126, 127}},
    {kMlc4, {4, 5, 6, 7, 8, 9, 126, 127}},
    {kMlc5, {4, 5, 6, 7, 8, 9, 126, 127}},
};

void PrintTo(const FixedCase& c, std::ostream* os) { *os << std::hex << c.id; }

class MlcFixedPages : public MlcSchemeTest, public ::testing::WithParamInterface<FixedCase> {};

// Program and verify leave out exactly the class's pages of image block 0, whatever the data;
// no other block and no read loses a page.
TEST_P(MlcFixedPages, LeavesOutTheClassPagesOfImageBlock0ForProgramAndVerify) {
  const FixedCase& c = GetParam();
  Build(c.id, k128Pages, 2, 0xA5);
  for (int op : {kProgram, kVerify, kRead}) {
    for (ULONG blk : {0u, 1u}) {
      for (ULONG page = 0; page < 128; ++page) {
        const bool want = op != kRead && blk == 0 &&
                          std::find(c.left_out.begin(), c.left_out.end(), page) != c.left_out.end();
        EXPECT_EQ(LeftOut(op, blk, page), want) << "op " << op << " block " << blk << " page " << page;
      }
    }
  }
  EXPECT_EQ(prog->platform.Console().find("Page Skip"), std::string::npos);
}

// On the part's 64 pages a block has no page 126 or 127: the lower pages alone are left out,
// and the base refuses a page past the block (code 40, no message).
TEST_P(MlcFixedPages, On64PagesTheLowerPagesAloneAndNoPagePastTheBlock) {
  const FixedCase& c = GetParam();
  Build(c.id, sim::ProductGeometry(), 2, 0xA5);
  for (ULONG page = 0; page < 64; ++page) {
    const bool want = std::find(c.left_out.begin(), c.left_out.end(), page) != c.left_out.end();
    EXPECT_EQ(LeftOut(kProgram, 0, page), want) << page;
  }
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4] = {};
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(0, 126, mode, data, info); }));
  ASSERT_FALSE(host().Exceptions().empty());
  EXPECT_EQ(host().Exceptions().back().code, 40u);
  EXPECT_FALSE(host().Exceptions().back().has_message);
}

INSTANTIATE_TEST_SUITE_P(Classes, MlcFixedPages, ::testing::ValuesIn(kFixed));

// ---------------------------------------------------------------- blank pages (MLC3)

struct BlankCase {
  const char* what;
  sim::NandGeometry geometry;
  std::vector<uint32_t> set_bytes;  // page bytes set to 0x00 (none: a blank page)
  int op;
  bool left_out;
};

const sim::NandGeometry kX8 = sim::ProductGeometry(), kX16 = geometry::X16();

const BlankCase kBlank[] = {
    {"x8 blank, program", kX8, {}, kProgram, true},
    {"x8 blank, verify", kX8, {}, kVerify, false},
    {"x8 blank, read", kX8, {}, kRead, false},
    {"x8 blank, erase", kX8, {}, AlgorithmTypes::DEV_OP_ERASE, false},
    {"x8 first byte set, program", kX8, {0}, kProgram, false},
    {"x8 last main byte set, program", kX8, {2047}, kProgram, false},
    {"x8 one spare byte set, program", kX8, {2048 + 33}, kProgram, false},
    {"x8 last spare byte set, program", kX8, {2111}, kProgram, false},
    // The whole page is compared on a 16-bit bus too (1,056 words, 2,112 bytes), not the first
    // 1,056 bytes.
    {"x16 blank, program", kX16, {}, kProgram, true},
    {"x16 blank, verify", kX16, {}, kVerify, false},
    {"x16 main byte in the second half set, program", kX16, {1500}, kProgram, false},
    {"x16 one spare byte set, program", kX16, {2048 + 40}, kProgram, false},
    {"x16 last byte set, program", kX16, {2111}, kProgram, false},
};

void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.what; }

class Mlc3BlankPages : public MlcSchemeTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(Mlc3BlankPages, LeavesOutABlankPageWhileProgrammingOnly) {
  const BlankCase& c = GetParam();
  Build(kMlc3, c.geometry, 3, 0xFF);
  const ULONG blk = 2, page = 7;
  for (uint32_t b : c.set_bytes) At(blk, page)[b] = 0x00;
  prog->platform.ClearConsole();
  EXPECT_EQ(LeftOut(c.op, blk, page), c.left_out);
  const std::string line = "Page Skip on Blk = 2, Page = 7\n";
  EXPECT_EQ(prog->platform.Console().find("Page Skip") != std::string::npos, c.left_out) << prog->platform.Console();
  if (c.left_out) {
    EXPECT_NE(prog->platform.Console().find(line), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Mlc3BlankPages, ::testing::ValuesIn(kBlank));

// MLC3 has no fixed pages: a page of image block 0 with data is handed out under every operation.
TEST_F(MlcSchemeTest, Mlc3KeepsThePagesOfImageBlock0ThatHoldData) {
  Build(kMlc3, k128Pages, 1, 0x5A);
  for (int op : {kProgram, kVerify, kRead})
    for (ULONG page : {2u, 4u, 9u, 126u, 127u}) EXPECT_FALSE(LeftOut(op, 0, page)) << op << " " << page;
}

// The base's refusals stand for every class: a page past the image or outside the host's window
// is code 40 without a message, and no page is reported left out.
TEST_F(MlcSchemeTest, PagesOutsideTheImageOrWindowAreRefused) {
  for (ULONG id : {kMlc, kMlc2, kMlc3, kMlc4, kMlc5}) {
    SCOPED_TRACE(id);
    BadBlockMgr::BB_SCHEME_PARAMS p = geometry::SchemeParams(kX8, &host());
    p.img_blocks = 2;
    ASSERT_NE(MakeInitialized(id, p), nullptr);
    std::vector<UCHAR> small(size_t(64) * 2112, 0xFF);  // the window holds image block 0 only
    ImagePageInfo w = WindowOver(small);
    host().SetCurrentOp(kProgram);
    prog->platform.ClearConsole();
    for (ULONG blk : {1u, 2u}) {
      BadBlockMgr::DATA_MODE_E mode;
      UCHAR* data[4] = {};
      EXPECT_FALSE(Run([&] { mgr->PageDataGet(blk, 3, mode, data, w); })) << blk;
      ASSERT_FALSE(host().Exceptions().empty());
      EXPECT_EQ(host().Exceptions().back().code, 40u);
      EXPECT_FALSE(host().Exceptions().back().has_message);
    }
    EXPECT_EQ(prog->platform.Console().find("Page Skip"), std::string::npos);
  }
}

}  // namespace
