/*
 * Checks the SamMS scheme, which writes a table of replaced blocks into one block per socket and
 * shifts the image by one page to make room for its first page. The fixture installs a patterned
 * image, initializes the manager, scans bad blocks and then asks for translated blocks and page
 * data. The image has to be set first because Initialize reads its page 0, which later becomes
 * page 0 of the table block. Expected table pages come from the reference code in replref, while
 * block numbers and counts are written out by hand.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "GeometryJob.h"
#include "ReplaceFixture.h"
#include "bbm/replace/BBMgr_SamMS.h"
#include "tools/ReplaceReference.h"

namespace {
// Scheme number that the fixture's Make and MakeInitialized use to pick the manager class.
const ULONG kSamMs = 0x10;

// This part's pages with 8 pages a block: a table of 1,024 entries fits in two table pages.
sim::NandGeometry Part8() { return {8, 2048, 64, 8, 1024, 20}; }

std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  // The shifted terms keep pages distinguishable. From the low index bits alone the pattern would
  // repeat every 256 bytes, and pages four apart (4 x 2112 = 33 x 256) would be identical, which
  // would hide a wrong page number.
  for (size_t i = 0; i < bytes; ++i) v[i] = uint8_t((i ^ (i >> 9) ^ (i >> 14)) * 37u + 1);
  return v;
}
}  // namespace

class SamMsTest : public ReplaceFixture {
 protected:
  // Valid only while mgr was made with kSamMs, since the cast is unchecked.
  BBMgr_SamMS* S() { return static_cast<BBMgr_SamMS*>(mgr); }

  BadBlockMgr::BB_SCHEME_PARAMS P(const sim::NandGeometry& g, ULONG max = 20) {
    BadBlockMgr::BB_SCHEME_PARAMS p = geometry::SchemeParams(g, &host());
    p.blk_bad_max = max;
    return p;
  }
  // Stores geometry, image and window in the fixture because ImagePage and PageOf compute from
  // them afterwards. The image is installed before the manager is made, as Initialize already
  // reads from it.
  BBMgr_SamMS* Start(const sim::NandGeometry& g = Part8(), ULONG max = 20, ULONG image_blocks = 6) {
    geo = g;
    image = Pattern(size_t(image_blocks) * g.pages_per_block * g.PageBytes());
    host().SetImage(image, g.PageBytes(), g.pages_per_block);
    window = host().ImageWindow();
    return static_cast<BBMgr_SamMS*>(MakeInitialized(kSamMs, P(g, max)));
  }
  std::vector<UCHAR> ImagePage(ULONG blk, ULONG page) const {
    const size_t at = (size_t(blk) * geo.pages_per_block + page) * geo.PageBytes();
    return std::vector<UCHAR>(image.begin() + long(at), image.begin() + long(at + geo.PageBytes()));
  }
  // Fetches one programmed page as socket k would receive it. An empty result means that no buffer
  // was delivered for that socket, so it cannot be mistaken for page content.
  std::vector<UCHAR> PageOf(ULONG blk, ULONG page, int k, BadBlockMgr::DATA_MODE_E* mode_out = nullptr) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, window); }));
    if (mode_out) *mode_out = mode;
    if (!data[k]) return {};
    return Bytes(data[k], geo.PageBytes());
  }
  // Reads a table entry low byte first, whatever the machine's byte order. A block without a slot
  // gives 0x10000, a value no 16-bit entry can have.
  ULONG Entry(int k, ULONG blk) {
    const UCHAR* e = reinterpret_cast<const UCHAR*>(S()->GetPointerToBlockInBBFI(reinterpret_cast<USHORT*>(S()->m_bbfi[k]), blk));
    return e ? ULONG(e[0]) | ULONG(e[1]) << 8 : 0x10000;
  }
  ULONG Translate(int k, ULONG blk) {
    ULONG phys[4] = {};
    EXPECT_TRUE(Run([&] { mgr->BlockNumTranslate(blk, phys); }));
    return phys[k];
  }

  std::vector<uint8_t> image;
  ImagePageInfo window{};
  sim::NandGeometry geo{};
};

// The entry's byte offset in the table for each bus width and page size: page boundaries, a
// filled page's spare skipped.
TEST_F(SamMsTest, SlotPositions) {
  const struct {
    sim::NandGeometry g;
    ULONG block;
    long offset;  // -1: no slot
  } cases[] = {
      {Part8(), 0, 2},         {Part8(), 1022, 2046},         {Part8(), 1023, 2112},
      {Part8(), 1024, -1},     {{16, 2048, 64, 8, 1024, 20}, 1022, 2046},
      {{16, 2048, 64, 8, 1024, 20}, 1023, 2112},
      {{8, 512, 16, 8, 1024, 20}, 254, 510},                  {{8, 512, 16, 8, 1024, 20}, 255, 528},
      {{8, 512, 16, 8, 1024, 20}, 510, 1038},                 {{8, 512, 16, 8, 1024, 20}, 511, 1056},
      {{16, 1024, 32, 8, 1024, 20}, 510, 1022},               {{16, 1024, 32, 8, 1024, 20}, 511, 1056},
      {{16, 1024, 32, 8, 1024, 20}, 1022, 2078},              {{16, 1024, 32, 8, 1024, 20}, 1023, 2112},
  };
  for (const auto& c : cases) {
    ASSERT_NE(Make(kSamMs, P(c.g)), nullptr);
    // Initialize does not run here, so the table size is set by hand: the seven pages left in a
    // block of eight after its first page.
    S()->m_bbfi_bytes = 7 * (c.g.page_data + c.g.page_spare);
    std::vector<USHORT> table(S()->m_bbfi_bytes / 2);
    const USHORT* e = S()->GetPointerToBlockInBBFI(table.data(), c.block);
    const long got = e ? long(reinterpret_cast<const UCHAR*>(e) - reinterpret_cast<const UCHAR*>(table.data())) : -1;
    EXPECT_EQ(got, c.offset) << c.g.bus_width << "-bit " << c.g.page_data << " block " << c.block;
  }
}

TEST_F(SamMsTest, NoBadBlocks) {
  ASSERT_NE(Start(), nullptr);
  // 1,024 blocks less the maximum of 20 and the table block itself give image position 1003, so
  // 1,004 blocks are programmed.
  EXPECT_EQ(S()->TablePosition(), 1003u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1004u);
  EXPECT_TRUE(host().BlockUsed(1, 1003));
  EXPECT_TRUE(host().BlockUsed(0, 1003));
  ASSERT_TRUE(Scan({}));
  EXPECT_EQ(S()->m_bbfi_blk[0], 1023u);
  EXPECT_EQ(Translate(0, 1003), 1023u);
  EXPECT_EQ(Translate(2, 17), 17u);
  // Seven table pages follow the copy of image page 0, and that first page is an input of the
  // reference table as well.
  const replref::SamMsLayout want = replref::SamMsTable({}, 20, ImagePage(0, 0), 7);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  EXPECT_EQ(PageOf(1003, 0, 3, &mode), ImagePage(0, 0));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(PageOf(1003, 1, 3), want.pages[0]);
  EXPECT_EQ(PageOf(1003, 2, 3), want.pages[1]);
  EXPECT_EQ(PageOf(1003, 1, 0)[0], 0);
  EXPECT_EQ(PageOf(1003, 1, 0)[1], 0);
  // Device block 0 page 0 holds image page 1; the last page the next block's first.
  EXPECT_EQ(PageOf(0, 0, 0, &mode), ImagePage(0, 1));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  // The whole image is served one page ahead: page 6 of block 2 takes image page 7, and page 7
  // takes page 0 of block 3.
  EXPECT_EQ(PageOf(2, 6, 0), ImagePage(2, 7));
  EXPECT_EQ(PageOf(2, 7, 0), ImagePage(3, 0));
}

// The table block, the replacements and the count: bad blocks passed over for the table block,
// every bad block, every bad candidate passed over (a block counted twice).
TEST_F(SamMsTest, TableBlockReplacementsAndCount) {
  const struct {
    std::vector<ULONG> bad;
    ULONG table_blk, count;
    std::vector<std::pair<ULONG, ULONG>> repl;
  } cases[] = {
      {{1023}, 1022, 2, {{1023, 1021}}},
      {{7, 1022}, 1023, 3, {{7, 1021}, {1022, 1020}}},
      {{5, 1021}, 1023, 3, {{5, 1022}, {1021, 1020}}},
      {{1020, 1021, 1022, 1023}, 1019, 8, {{1020, 1018}, {1021, 1017}, {1022, 1016}, {1023, 1015}}},
      {{3, 1019, 1021}, 1023, 5, {{3, 1022}, {1019, 1020}, {1021, 1018}}},
  };
  for (const auto& c : cases) {
    ASSERT_NE(Start(), nullptr);
    // Bad blocks go to the second socket alone, and the first shows that its translation and count
    // are unaffected.
    ASSERT_TRUE(Scan({{}, c.bad}));
    EXPECT_EQ(S()->m_bbfi_blk[1], c.table_blk) << c.bad.size();
    EXPECT_EQ(S()->m_bbfi_cnt[1], c.count) << c.bad.size();
    EXPECT_EQ(S()->m_bbfi_cnt[0], 0u);
    for (const auto& r : c.repl) {
      EXPECT_EQ(Entry(1, r.first), r.second) << r.first;
      EXPECT_EQ(Translate(1, r.first), r.second) << r.first;
      EXPECT_EQ(Translate(0, r.first), r.first) << r.first;
    }
    std::set<uint32_t> bad(c.bad.begin(), c.bad.end());
    const replref::SamMsLayout want = replref::SamMsTable(bad, 20, ImagePage(0, 0), 7);
    // The check bytes are over the page with its count.
    EXPECT_EQ(PageOf(1003, 1, 1), want.pages[0]);
    EXPECT_EQ(PageOf(1003, 2, 1), want.pages[1]);
  }
}

// A socket whose count reaches the maximum fails; the others keep their tables.
TEST_F(SamMsTest, CountAtTheMaximumFailsTheSocket) {
  ASSERT_NE(Start(Part8(), 4), nullptr);
  // With a maximum of 4 the third socket fails at exactly 4: three bad blocks plus 1022 passed
  // over as a candidate. The fourth socket counts 2 + 1 = 3 and keeps its table.
  ASSERT_TRUE(Scan({{1}, {1020, 1021, 1022, 1023}, {1, 2, 1022}, {1, 1022}}));
  // The log gives the user's socket numbers and the failure masks the internal ones, so dut3
  // belongs to mask 0x2 and dut2 to mask 0x4.
  EXPECT_EQ(LogLines("Number of bad blocks"),
            (std::vector<std::string>{"Number of bad blocks exceeds maximum on dut3",
                                      "Number of bad blocks exceeds maximum on dut2"}));
  ASSERT_EQ(host().Failures().size(), 2u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(host().Failures()[1].dut_mask, 0x4);
  EXPECT_EQ(S()->m_bbfi_cnt[3], 3u);
  EXPECT_EQ(Entry(3, 1), 1021u);
  EXPECT_EQ(Entry(1, 0), 0xFFFFu);  // no table
}

// The last page of the window's last block comes from the image file; a short delivery is an
// error, not a stale buffer.
TEST_F(SamMsTest, TailPageFromTheImageFile) {
  ASSERT_NE(Start(Part8(), 20, 6), nullptr);
  ASSERT_TRUE(Scan({}));
  // Cuts the window to blocks 0 to 2, so the page after block 2 is no longer in memory, although
  // the image file still has it.
  window.NumBlks = 3;
  EXPECT_EQ(PageOf(2, 7, 1), ImagePage(3, 0));
  window.NumBlks = 6;
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  UCHAR* data[4] = {};
  // Block 5 is the last of the six image blocks, and its final page needs page 0 of block 6, which
  // the file cannot deliver.
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(5, 7, mode, data, window); }));
  ExpectLastError(40, "Image page 0 of block 6: 0 of 2112 bytes delivered");
}

TEST_F(SamMsTest, ShortImagePageZeroIsAnError) {
  // An empty image is enough to stop Initialize, because it reads image page 0 for the table
  // block.
  host().SetImage({}, 2112, 8);
  ASSERT_NE(Make(kSamMs, P(Part8())), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(40, "Image page 0 of block 0: 0 of 2112 bytes delivered");
}

// A block before a used one is used: its last page carries that block's first page.
TEST_F(SamMsTest, BlocksBeforeUsedOnesAreUsed) {
  geo = Part8();
  image = Pattern(size_t(5) * 8 * 2112);
  host().SetImage(image, 2112, 8);
  host().SetImageSize(uint64_t(1024) * 8 * 2112);
  for (int map : {0, 1})
    for (ULONG b : {1u, 2u}) host().ImageBlockUsedSet(map, b, false);
  ASSERT_NE(MakeInitialized(kSamMs, P(Part8())), nullptr);
  // The rule looks at the original marks and does not chain. Block 2 becomes used because block 3
  // is used, but block 1 stays unused although block 2 is now marked.
  const bool want[7] = {true, false, true, true, true, false, false};
  for (ULONG b = 0; b < 7; ++b) {
    EXPECT_EQ(host().BlockUsed(1, b), want[b]) << b;
    EXPECT_EQ(host().BlockUsed(0, b), want[b]) << b;
  }
}

struct SamMsCheckCase {
  const char* what;
  sim::NandGeometry geo;
  ULONG img, max;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const SamMsCheckCase& c) { return os << c.what; }

class SamMsChecks : public SamMsTest, public ::testing::WithParamInterface<SamMsCheckCase> {};

TEST_P(SamMsChecks, RefusesTheSetUp) {
  const SamMsCheckCase& c = GetParam();
  // One image block supplies page 0, so a failure to read it cannot take the place of the check
  // under test.
  host().SetImage(Pattern(c.geo.PageBytes() * c.geo.pages_per_block), c.geo.PageBytes(), c.geo.pages_per_block);
  BadBlockMgr::BB_SCHEME_PARAMS p = P(c.geo, c.max);
  p.img_blocks = c.img;
  ASSERT_NE(Make(kSamMs, p), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, c.message);
}

// The table size is 2 + 1,024 x 2 = 2050 bytes plus the 64 spare bytes of the page it fills, 2114
// in all. A block of two pages leaves one table page of 2112 bytes and a block of one page leaves
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SamMsChecks,
    ::testing::Values(
        SamMsCheckCase{"table outside the walk", Part8(), 1003, 20,
                       "BBFI table at image block 1003 needs 1004 image blocks, the image has 1003"},
        SamMsCheckCase{"no room for the table block", Part8(), 1024, 1023,
                       "BBFI table needs 1025 device blocks, the device has 1024"},
        SamMsCheckCase{"table past its pages", {8, 2048, 64, 2, 1024, 20}, 1024, 20,
                       "BBFI table of 2114 bytes does not fit its 2112 bytes of pages"},
        SamMsCheckCase{"a block of one page", {8, 2048, 64, 1, 1024, 20}, 1024, 20,
                       "BBFI table of 2114 bytes does not fit its 0 bytes of pages"}));
