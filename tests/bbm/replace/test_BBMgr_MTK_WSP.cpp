/*
 * Checks the scheme numbered 0x94, which keeps its tables in the two highest good blocks of each
 * socket, and the Hamming check words it writes into the spare. Start loads a patterned image and
 * the two table sizes and builds the manager; Scan then gives the bad blocks, and PageOf reads
 * what a socket would be served. Expected rebuilds such a page from the image, so bytes the scheme
 * should leave alone are compared as well. Page 0 of a table block carries the next free block,
 * page 3 the bit mask, and page 4 onwards the bad block table.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "GeometryJob.h"
#include "ReplaceFixture.h"
#include "bbm/EccHamming.h"
#include "bbm/replace/BBMgr_MTK_WSP.h"
#include "tools/ReplaceReference.h"

namespace {
const ULONG kWsp = 0x94;

// 1,024 blocks of 8 pages: room for the next free block, the bit mask and the table pages.
sim::NandGeometry Large8() { return {8, 2048, 64, 8, 1024, 20}; }

std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  // The shifts make sectors and pages differ; without them the pattern would repeat every 256
  // bytes and a page served from the wrong place could pass. Byte 0 is 3, for example, and byte
  // 512 is 32.
  for (size_t i = 0; i < bytes; ++i) v[i] = uint8_t((i ^ (i >> 9) ^ (i >> 15)) * 29u + 3);
  return v;
}

// The check words straight from the parity notation.
const auto NotationWords = replref::WspWords;
}  // namespace

class WspTest : public ReplaceFixture {
 protected:
  BBMgr_MTK_WSP* W() { return static_cast<BBMgr_MTK_WSP*>(mgr); }

  // Both sizes are in bytes and have to be in the host before the manager is initialized. The bad
  // block table size also sets the size of the reserve area, which is that number of blocks plus
  // two for the tables.
  BBMgr_MTK_WSP* Start(const sim::NandGeometry& g = Large8(), ULONG bbt = 20, ULONG mask = 128) {
    host().SetValue("Bad Block Table Size", bbt);
    host().SetValue("Bit Mask Table Size", mask);
    image = Pattern(size_t(g.blocks) * g.pages_per_block * g.PageBytes());
    host().SetImage(image, g.PageBytes(), g.pages_per_block);
    window = host().ImageWindow();
    geo = g;
    return static_cast<BBMgr_MTK_WSP*>(MakeInitialized(kWsp, geometry::SchemeParams(g, &host())));
  }

  const uint8_t* ImagePage(ULONG blk, ULONG page) const {
    return image.data() + (size_t(blk) * geo.pages_per_block + page) * geo.PageBytes();
  }

  // The page socket k gets, and the mode it came with.
  std::vector<UCHAR> PageOf(ULONG blk, ULONG page, int k, BadBlockMgr::DATA_MODE_E* mode_out = nullptr) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, window); }));
    if (mode_out) *mode_out = mode;
    // In common mode all sockets share the first pointer, so k counts only when the pages are per
    // socket.
    return Bytes(data[mode == BadBlockMgr::DATA_MODE_PER_DUT ? k : 0], geo.PageBytes());
  }

  // The image page with the bytes from `at` replaced and the check words of its main area.
  std::vector<UCHAR> Expected(ULONG blk, ULONG page, size_t at, const std::vector<UCHAR>& put) {
    std::vector<UCHAR> want(ImagePage(blk, page), ImagePage(blk, page) + geo.PageBytes());
    std::copy(put.begin(), put.end(), want.begin() + long(at));
    // The check words cover the main area, so they are computed after the new bytes are in place.
    replref::WspCheckBytes(want.data());
    return want;
  }

  // Start fills these three members, and ImagePage, PageOf and Expected index by them, so a test
  // has to call Start before using those helpers.
  std::vector<uint8_t> image;
  ImagePageInfo window{};
  sim::NandGeometry geo{};
};

TEST_F(WspTest, NoBadBlocks) {
  ASSERT_NE(Start(), nullptr);
  // 20 + 2 = 22 reserve blocks leave 1024 - 22 = 1002 data blocks. Only the last two, which take
  // the tables, are marked used; the replacement blocks 1002 to 1021 are not.
  EXPECT_EQ(W()->m_usRBAStartNo, 1002u);
  EXPECT_EQ(W()->m_usRBABlkAmount, 22u);
  EXPECT_EQ(W()->m_img_data_blks, 1002u);
  EXPECT_EQ(mgr->m_blk_bad_max, 20u);
  for (ULONG b : {1002u, 1010u, 1021u}) EXPECT_FALSE(host().BlockUsed(1, b)) << b;
  EXPECT_TRUE(host().BlockUsed(1, 1022));
  EXPECT_TRUE(host().BlockUsed(1, 1023));
  ASSERT_TRUE(Scan({}));
  ULONG phys[4] = {};
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(1023, phys); }));
  EXPECT_EQ(phys[0], 1023u);
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(1022, phys); }));
  EXPECT_EQ(phys[3], 1022u);
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(17, phys); }));
  EXPECT_EQ(phys[2], 17u);
  for (ULONG blk : {1022u, 1023u}) {
    // With nothing replaced the next free block is the first of the reserve, 1002 = 0x03EA, stored
    // low byte first. Mask and table are all FF, and both table blocks hold the same content.
    EXPECT_EQ(PageOf(blk, 0, 1), Expected(blk, 0, 12, {0xEA, 0x03}));
    EXPECT_EQ(PageOf(blk, 3, 1), Expected(blk, 3, 0, std::vector<UCHAR>(128, 0xFF)));
    EXPECT_EQ(PageOf(blk, 4, 1), Expected(blk, 4, 0, std::vector<UCHAR>(20, 0xFF)));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (ULONG p : {1u, 2u, 5u, 7u}) {
      EXPECT_EQ(PageOf(blk, p, 0, &mode), Bytes(ImagePage(blk, p), geo.PageBytes())) << p;
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    }
  }
  EXPECT_EQ(PageOf(5, 0, 0), Bytes(ImagePage(5, 0), geo.PageBytes()));
}

// Block 10 takes 1002, block 1003 is its own; page 0 names 1003, the block after the last one
// handed out, although it is bad.
TEST_F(WspTest, BadDataAndReserveBlocks) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(Scan({{}, {10, 1003}}));
  EXPECT_EQ(mgr->m_bad_blk_table[1][0].ReplBlk, 1002u);
  EXPECT_EQ(mgr->m_bad_blk_table[1][1].ReplBlk, 1003u);
  EXPECT_EQ(W()->m_next_free_blk[1], 1003u);
  EXPECT_EQ(W()->m_next_free_blk[0], 1002u);
  ULONG phys[4] = {};
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(10, phys); }));
  EXPECT_EQ(phys[0], 10u);
  EXPECT_EQ(phys[1], 1002u);
  std::vector<UCHAR> mask(128, 0xFF);
  // Block 10 is bit 2 of byte 10 / 8 = 1, and a bad block clears its bit: FF becomes FB. Block
  // 1003 lies in the reserve, so it appears neither in the mask nor in the table.
  mask[1] = 0xFB;
  std::vector<UCHAR> table(20, 0xFF);
  table[0] = 0x0A, table[1] = 0x00;
  EXPECT_EQ(PageOf(1023, 0, 1), Expected(1023, 0, 12, {0xEB, 0x03}));
  EXPECT_EQ(PageOf(1023, 3, 1), Expected(1023, 3, 0, mask));
  EXPECT_EQ(PageOf(1022, 4, 1), Expected(1022, 4, 0, table));
  EXPECT_EQ(PageOf(1022, 4, 0), Expected(1022, 4, 0, std::vector<UCHAR>(20, 0xFF)));
  EXPECT_TRUE(host().Failures().empty());
}

TEST_F(WspTest, TableBlocksAreTheTwoHighestGoodBlocks) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(Scan({{1023}, {1022}, {1023, 1021}}));
  // Bad blocks are skipped from the top down for each socket on its own. Socket 2 has lost 1023
  // and 1021, so it uses 1022 and 1020.
  const ULONG want[4][2] = {{1022, 1021}, {1023, 1021}, {1022, 1020}, {1023, 1022}};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(W()->m_table_blk[s][0], want[s][0]) << s;
    EXPECT_EQ(W()->m_table_blk[s][1], want[s][1]) << s;
  }
}

// Table pages of half a main area each: a table longer than one page goes on over the next.
TEST_F(WspTest, BadBlockTableOverSeveralPages) {
  ASSERT_NE(Start({8, 512, 16, 8, 1024, 20}, 300, 128), nullptr);
  std::vector<ULONG> bad;
  for (ULONG b = 1; b <= 140; ++b) bad.push_back(b);
  ASSERT_TRUE(Scan({bad}));
  // 256 bytes a page: entries 0-127 on page 4, the last 44 bytes of the table on page 5.
  std::vector<UCHAR> p4 = PageOf(1023, 4, 0), p5 = PageOf(1023, 5, 0);
  // An entry is two bytes, low byte first, so entry 127 (block 128) sits at byte 254. Page 5 goes
  // on with block 129, and block 140 is its entry 11, at byte 22. The table ends at 300 - 256 =
  // 44, and from there the image shows through.
  EXPECT_EQ(p4[0], 1);
  EXPECT_EQ(p4[254], 128);
  EXPECT_EQ(p4[256], ImagePage(1023, 4)[256]);
  EXPECT_EQ(p5[0], 129);
  EXPECT_EQ(p5[22], 140);
  EXPECT_EQ(std::vector<UCHAR>(p5.begin() + 24, p5.begin() + 44), std::vector<UCHAR>(20, 0xFF));
  EXPECT_EQ(p5[44], ImagePage(1023, 5)[44]);
  EXPECT_EQ(PageOf(1023, 6, 0), Bytes(ImagePage(1023, 6), geo.PageBytes()));
  // Pages of 512 main bytes get no check bytes.
  EXPECT_TRUE(std::equal(p4.begin() + 512, p4.end(), ImagePage(1023, 4) + 512));
}

// The table pages of a 16-bit device are built on the words as numbers: the next free block's
// low byte is the low byte of word 6, which the device holds high byte first.
TEST_F(WspTest, SixteenBitPagesAreBuiltOnExchangedWords) {
  ASSERT_NE(Start({16, 2048, 64, 8, 1024, 20}), nullptr);
  ASSERT_TRUE(Scan({}));
  const std::vector<UCHAR> got = PageOf(1023, 0, 2);
  EXPECT_EQ(got[12], 0x03);
  EXPECT_EQ(got[13], 0xEA);
  std::vector<UCHAR> swapped(ImagePage(1023, 0), ImagePage(1023, 0) + geo.PageBytes());
  // The check words have to be computed on the exchanged bytes with the new block number already
  // in them, as the scheme does; on the bytes in device order they would come out different.
  for (size_t i = 0; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  swapped[12] = 0xEA, swapped[13] = 0x03;
  unsigned o = 0, e = 0;
  NotationWords(swapped.data(), &o, &e);
  // The exchange is undone over the spare too, so each check word appears high byte first, where
  // an 8-bit device has the low byte first.
  EXPECT_EQ(got[2048 + 8], UCHAR(o >> 8));
  EXPECT_EQ(got[2048 + 9], UCHAR(o));
  EXPECT_EQ(got[2048 + 10], UCHAR(e >> 8));
  EXPECT_EQ(got[2048 + 11], UCHAR(e));
}

// More bad data blocks than the table's size / 2 entries: the socket fails with the overflow
// line instead of the table being written past its end.
TEST_F(WspTest, TableOverflowFailsTheSocket) {
  // Four bytes hold two entries, and the reserve shrinks to the six blocks from 1018. Socket 2
  // also has three bad blocks, but 1019 and 1020 are in the reserve and need no entry, so it
  // passes with block 3 alone.
  ASSERT_NE(Start(Large8(), 4), nullptr);
  ASSERT_TRUE(Scan({{3, 4}, {3, 4, 5}, {3, 1019, 1020}}));
  EXPECT_EQ(LogLines("Bad block Table overflow"),
            (std::vector<std::string>{"Bad block Table overflow : 3 bad blocks on DUT2 \n"}));
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(PageOf(1023, 4, 0), Expected(1023, 4, 0, {3, 0, 4, 0}));
  EXPECT_EQ(PageOf(1023, 4, 2), Expected(1023, 4, 0, {3, 0, 0xFF, 0xFF}));
}

TEST_F(WspTest, BadBlockBeyondTheBitMaskFailsTheSocket) {
  // Two bytes of mask cover blocks 0 to 15. Block 15 clears bit 7 of byte 1, giving 7F, while 16
  // is the first one outside. Socket 1 fails once, although 700 is outside as well.
  ASSERT_NE(Start(Large8(), 20, 2), nullptr);
  ASSERT_TRUE(Scan({{15}, {16, 700}}));
  EXPECT_EQ(LogLines("Bad block 16"), (std::vector<std::string>{"Bad block 16 is beyond the Bit Mask Table on DUT2 \n"}));
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(PageOf(1023, 3, 0), Expected(1023, 3, 0, {0xFF, 0x7F}));
}

TEST_F(WspTest, OutOfRangeRequests) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(Scan({}));
  ULONG phys[4] = {};
  // Valid blocks are 0 to 1023 and valid pages 0 to 7, so each request here is the first value
  // past its range.
  EXPECT_FALSE(Run([&] { mgr->BlockNumTranslate(1024, phys); }));
  EXPECT_EQ(host().Exceptions().back().code, 40u);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  UCHAR* data[4] = {};
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(1024, 0, mode, data, window); }));
  EXPECT_EQ(host().Exceptions().back().code, 40u);
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(3, 8, mode, data, window); }));
  EXPECT_EQ(host().Exceptions().back().code, 40u);
}

struct WspCheckCase {
  const char* what;
  sim::NandGeometry geo;
  ULONG img, bbt, mask;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const WspCheckCase& c) { return os << c.what; }

class WspChecks : public WspTest, public ::testing::WithParamInterface<WspCheckCase> {};

TEST_P(WspChecks, RefusesTheSetUp) {
  const WspCheckCase& c = GetParam();
  host().SetValue("Bad Block Table Size", c.bbt);
  host().SetValue("Bit Mask Table Size", c.mask);
  BadBlockMgr::BB_SCHEME_PARAMS p = geometry::SchemeParams(c.geo, &host());
  // The image size is changed after the geometry has supplied its own, so a case can ask for an
  // image that does not match the device.
  p.img_blocks = c.img;
  ASSERT_NE(Make(kWsp, p), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, c.message);
}

// The reserve is the table size plus two: 1022 + 2 takes all 1024 blocks, and 0xFFFFFFFF + 2 wraps
// to 1 in 32 bits, which would look like a tiny reserve if the sum were trusted. An image of 22
// blocks with a reserve of 22 leaves no data block.
INSTANTIATE_TEST_SUITE_P(
    Cases, WspChecks,
    ::testing::Values(
        WspCheckCase{"image beyond the device", Large8(), 1025, 20, 128, "Image blks exceed device blks"},
        WspCheckCase{"RBA as large as the device", Large8(), 1024, 1022, 128, "UBA start block is in RBA area."},
        WspCheckCase{"table size wrapping round", Large8(), 1024, 0xFFFFFFFF, 128, "UBA start block is in RBA area."},
        WspCheckCase{"no data block in the image", Large8(), 22, 20, 128,
                     "Bad Block Table Size 20 leaves no data block of the 22 image blocks"},
        WspCheckCase{"bit mask above the main area", Large8(), 1024, 20, 2049,
                     "Bit Mask Table Size 2049 is above the 2048 main bytes of a page"},
        WspCheckCase{"no check-byte layout", {8, 4096, 224, 8, 1024, 20}, 1024, 20, 128,
                     "No check-byte layout for pages of 4096 main bytes"}));

TEST_F(WspTest, MissingParameters) {
  for (const char* name : {"Bad Block Table Size", "Bit Mask Table Size"}) {
    // Both values are restored in each round, so exactly one is missing and the message can name
    // only that one.
    host().SetValue("Bad Block Table Size", 20);
    host().SetValue("Bit Mask Table Size", 128);
    host().ClearValue(name);
    ASSERT_NE(Make(kWsp), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, std::string("Missing parameter: ") + name);
  }
}

// ---------------------------------------------------------------- check words

// One set bit at index n: the odd word is n, the even word its complement in 11 bits.
TEST(WspCheckWords, OneBitGivesItsIndex) {
  const struct {
    unsigned byte, bit;
  } cases[] = {{0, 0}, {0x9C, 5}, {255, 7}, {128, 0}, {1, 3}};
  for (const auto& c : cases) {
    UCHAR chunk[256] = {};
    chunk[c.byte] = UCHAR(1u << c.bit);
    // A chunk has 256 x 8 = 2048 bits, so an index takes 11 bits. Byte 0x9C, bit 5 gives 156 x 8 +
    // 5 = 1253 = 0x4E5 as the odd word and 0x31A as the even word.
    const unsigned n = c.byte * 8 + c.bit;
    unsigned o = 0, e = 0;
    WspCheckWords(chunk, &o, &e);
    EXPECT_EQ(o, n) << n;
    EXPECT_EQ(e, ~n & 0x7FFu) << n;
    for (unsigned k = 0; k < 11; ++k) {
      // Each mask selects one bit of the index, and a single set bit counts in just one of the two
      // parities, so the results are always opposite.
      EXPECT_EQ(calculate_ecc1(chunk, 1u << k), (n >> k) & 1u) << n << " " << k;
      EXPECT_EQ(calculate_ecc2(chunk, 1u << k), ((n >> k) & 1u) ^ 1u) << n << " " << k;
    }
  }
  UCHAR zeros[256] = {};
  // Starting from 1 proves that both words are written. Without a set bit both parities are 0, so
  // here the words are not complements of each other.
  unsigned o = 1, e = 1;
  WspCheckWords(zeros, &o, &e);
  EXPECT_EQ(o, 0u);
  EXPECT_EQ(e, 0u);
}

TEST(WspCheckWords, EightChunksInTheirSparePlaces) {
  std::vector<UCHAR> page = Pattern(2048 + 64);
  // The copy is taken before the update, so comparing the whole page at the end also shows that
  // the main area and the other spare bytes stay unchanged.
  std::vector<UCHAR> want = page;
  UpdateECCLargeBlk(page.data(), page.data() + 2048);
  // Each 16-byte part of the spare holds the words of two chunks, at 8 and 12: chunk 3 is the
  // second one of part 1, at 16 + 12 = 28.
  const size_t at[8] = {8, 12, 24, 28, 40, 44, 56, 60};
  for (unsigned j = 0; j < 8; ++j) {
    unsigned o = 0, e = 0;
    NotationWords(page.data() + 256 * j, &o, &e);
    UCHAR* s = want.data() + 2048 + at[j];
    s[0] = UCHAR(o), s[1] = UCHAR(o >> 8), s[2] = UCHAR(e), s[3] = UCHAR(e >> 8);
  }
  EXPECT_EQ(page, want);
}
