// The partition schemes with the single-page NFC table (0xa0), the U-Boot tables (0xb8) and the
// controller's mark (0x81) on the simulated host: parameter checks and their messages, where
// the table pages start, the table pages against known answers, the mark tables, the page-check
// verdicts and the table-area failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "NfcFixture.h"
#include "GeometryJob.h"
#include "bbm/bbt/EccRsNfc.h"
#include "tools/NfcReference.h"

namespace {

const ULONG kLinBBT = 0xa0, kUboot = 0xb8, kNfcMpf = 0x81;
const uint8_t kEmptyMainHead[16] = {'B', 'b', 't', '0', 1, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const uint8_t kEmptyMirrorHead[16] = {'1', 't', 'b', 'B', 1, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

class NfcTablesTest : public NfcFixture {
 protected:
  // Whether page 0 of image block blk is handed out per socket.
  bool TablePage(ULONG blk) {
    std::vector<UCHAR> image(kPageBytes, 0x5A);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Page(blk, 0, image, mode, data));
    return mode == BadBlockMgr::DATA_MODE_PER_DUT;
  }
  std::vector<uint8_t> PageOf(ULONG blk, ULONG page, int dut) {
    std::vector<UCHAR> image(kPageBytes, 0x5A);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Page(blk, page, image, mode, data));
    return data[dut] ? std::vector<uint8_t>(data[dut], data[dut] + kPageBytes) : std::vector<uint8_t>();
  }
};

// ---------------------------------------------------------------- parameter checks

TEST_F(NfcTablesTest, DevicesBeyondOneTablePageAreRefused) {
  // Layout C holds 2,048 blocks.
  EXPECT_TRUE(SetUpScheme(kLinBBT, {{0, 9, 5}}, geometry::SchemeParams(geometry::Blocks2048(), &host())));
  sim::NandGeometry g4096 = geometry::Blocks2048();
  g4096.blocks = 4096;
  EXPECT_FALSE(SetUpScheme(kLinBBT, {{0, 9, 5}}, geometry::SchemeParams(g4096, &host())));
  ExpectLastError(553, "The bad-block table page cannot hold every block of this device.");
  // The U-Boot table holds 2048 x 4 blocks; its page form is the 8-bit 2048 + 64-byte one.
  sim::NandGeometry g8192 = geometry::Blocks2048();
  g8192.blocks = 8196;
  EXPECT_FALSE(SetUpScheme(kUboot, {{0, 9, 5}}, geometry::SchemeParams(g8192, &host())));
  ExpectLastError(553, "Bad block manager does not support creating tables larger than 1 page.");
  const char* form = "Multiple Partition Uboot builds its tables for 8-bit parts with pages of 2048 + 64 bytes only.";
  EXPECT_FALSE(SetUpScheme(kUboot, {{0, 9, 5}}, geometry::SchemeParams(geometry::X16(), &host())));
  ExpectLastError(553, form);
  EXPECT_FALSE(SetUpScheme(kUboot, {{0, 9, 5}}, geometry::SchemeParams(geometry::LargePage(), &host())));
  ExpectLastError(553, form);
}

// ---------------------------------------------------------------- where the table goes

struct StartCase {
  const char* what;
  std::vector<Part> parts;
  std::vector<ULONG> table_blocks;  // image blocks whose page 0 is the table
  std::vector<ULONG> image_blocks;  // and some whose page 0 is the image's
};
std::ostream& operator<<(std::ostream& os, const StartCase& c) { return os << c.what; }
class NfcTableStart : public NfcTablesTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(NfcTableStart, PageZeroFromTheLastPartitionsStart) {
  const StartCase& c = GetParam();
  ASSERT_TRUE(SetUpScheme(kLinBBT, c.parts));
  const std::vector<ULONG> none[4] = {};
  ASSERT_EQ(Scan(none), 0);
  for (ULONG b : c.table_blocks) EXPECT_TRUE(TablePage(b)) << "block " << b;
  for (ULONG b : c.image_blocks) EXPECT_FALSE(TablePage(b)) << "block " << b;
}

const StartCase kStarts[] = {
    {"one partition", {{0, 1023, 1000}}, {}, {0, 999, 1023}},
    {"none present", {}, {}, {0, 1023}},
    {"the last of two", {{0, 511, 500}, {512, 1023, 10}}, {512, 521, 1023}, {0, 511}},
    {"the last of three", {{0, 9, 5}, {10, 99, 80}, {100, 1023, 900}}, {100, 500, 1023}, {0, 10, 99}},
    {"one partition, not the first", {kAbsent, kAbsent, {40, 99, 50}}, {}, {40, 99}},
    {"the fifth after the third", {kAbsent, kAbsent, {40, 99, 50}, kAbsent, {200, 299, 50}}, {200, 1023}, {40, 199}},
};
INSTANTIATE_TEST_SUITE_P(Cases, NfcTableStart, ::testing::ValuesIn(kStarts));

// ---------------------------------------------------------------- table pages

struct TableCase {
  const char* what;
  std::vector<ULONG> bad;
  ULONG byte;      // a table byte
  uint8_t value;   // its value
};
std::ostream& operator<<(std::ostream& os, const TableCase& c) { return os << c.what; }
class NfcTablePages : public NfcTablesTest, public ::testing::WithParamInterface<TableCase> {};

const TableCase kTables[] = {
    {"none", {}, 0, 0xFF},
    {"blocks 0 and 3", {0, 3}, 0, 0x3C},
    {"blocks 5, 6 and 7", {5, 6, 7}, 1, 0x03},
    {"block 1 (mod 4 = 1)", {1}, 0, 0xF3},
    {"block 2 (mod 4 = 2)", {2}, 0, 0xCF},
    {"the top block", {1023}, 255, 0x3F},
};

// Layout C on 0xa0: table bytes from page byte 0, "Bbt0" 01 at 512, check bytes of unit 0.
TEST_P(NfcTablePages, LinBBTLayoutC) {
  const TableCase& c = GetParam();
  ASSERT_TRUE(SetUpScheme(kLinBBT, {{1, 999, 900}, {1000, 1023, 4}}));
  // A bad block 0 fails the socket in the base check; its table is built all the same.
  std::vector<ULONG> bad[4] = {};
  bad[2] = c.bad;
  ASSERT_EQ(Scan(bad), 0);
  const std::vector<uint8_t> page = PageOf(1000, 0, 2);
  ASSERT_EQ(page.size(), kPageBytes);
  EXPECT_EQ(page[c.byte], c.value);
  const std::set<uint32_t> want(c.bad.begin(), c.bad.end());
  EXPECT_EQ(page, nfcref::TableC(want));
  if (c.bad.empty()) {
    EXPECT_TRUE(std::equal(kEmptyMainHead, kEmptyMainHead + 16, page.begin() + 512));
  }
  // The other sockets' tables are empty.
  EXPECT_EQ(PageOf(1000, 0, 0), nfcref::TableC({}));
  // Reading gives the image's page, not the table.
  std::vector<UCHAR> image(kPageBytes, 0x5A);
  ImagePageInfo info = WindowOver(image);
  info.ImageOffsetLo = 1000 * 64 * kPageBytes;
  UCHAR* read = nullptr;
  ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(1000, 0, read, info); }));
  EXPECT_EQ(read, image.data());
}

// Layout B on 0xb8, in unit order: main in the last block, mirror in the one before.
TEST_P(NfcTablePages, UbootLayoutB) {
  const TableCase& c = GetParam();
  ASSERT_TRUE(SetUpScheme(kUboot, {{1, 999, 900}}));
  std::vector<ULONG> bad[4] = {};
  bad[1] = c.bad;
  ASSERT_EQ(Scan(bad), 0);
  // The top block lies in the table area: the socket fails, its table is built all the same.
  EXPECT_EQ(host().Failures().size(), std::count(c.bad.begin(), c.bad.end(), 1023u) + std::count(c.bad.begin(), c.bad.end(), 0u));
  const std::set<uint32_t> want(c.bad.begin(), c.bad.end());
  const std::vector<uint8_t> main = PageOf(1023, 0, 1), mirror = PageOf(1022, 0, 1);
  EXPECT_EQ(main, nfcref::TableB(true, want));
  EXPECT_EQ(mirror, nfcref::TableB(false, want));
  // Table byte t lies at linear byte t: in unit order the first 512 stay in place.
  EXPECT_EQ(main[c.byte], c.value);
  if (c.bad.empty()) {
    EXPECT_TRUE(std::equal(kEmptyMainHead, kEmptyMainHead + 16, main.begin() + 512));
    EXPECT_TRUE(std::equal(kEmptyMirrorHead, kEmptyMirrorHead + 16, mirror.begin() + 512));
    EXPECT_TRUE(std::all_of(main.begin() + 528, main.end(), [](uint8_t v) { return v == 0xFF; }));
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, NfcTablePages, ::testing::ValuesIn(kTables));

TEST_F(NfcTablesTest, LinBBTSixteenBitSignature) {
  ASSERT_TRUE(SetUpScheme(kLinBBT, {{1, 999, 900}, {1000, 1023, 4}}, geometry::SchemeParams(geometry::X16(), &host())));
  const std::vector<ULONG> bad[4] = {{5, 6, 7}, {}, {}, {}};
  ASSERT_EQ(Scan(bad), 0);
  const std::vector<uint8_t> page = PageOf(1000, 0, 0);
  ASSERT_GE(page.size(), 518u);
  const uint8_t head[6] = {0x62, 0x42, 0x30, 0x74, 0xFF, 0x01};
  EXPECT_TRUE(std::equal(head, head + 6, page.begin() + 512));
  EXPECT_EQ(page[1], 0x03);  // table bytes in memory order
  EXPECT_EQ(page, nfcref::TableC({5, 6, 7}, true));
}

TEST_F(NfcTablesTest, UbootTableBlocksOtherPagesErasedAndTranslatedInPlace) {
  ASSERT_TRUE(SetUpScheme(kUboot, {{0, 999, 900}}));
  EXPECT_TRUE(host().BlockUsed(1, 1022));
  EXPECT_TRUE(host().BlockUsed(1, 1023));
  EXPECT_FALSE(host().BlockUsed(1, 1021));
  const std::vector<ULONG> bad[4] = {{10}, {}, {}, {}};
  ASSERT_EQ(Scan(bad), 0);
  EXPECT_EQ(Translate(1022), (std::vector<ULONG>{1022, 1022, 1022, 1022}));
  EXPECT_EQ(Translate(1023), (std::vector<ULONG>{1023, 1023, 1023, 1023}));
  EXPECT_EQ(Translate(10), (std::vector<ULONG>{11, 10, 10, 10}));
  for (ULONG p : {1u, 63u}) EXPECT_EQ(PageOf(1023, p, 3), std::vector<uint8_t>(kPageBytes, 0xFF));
}

// ---------------------------------------------------------------- table area

TEST_F(NfcTablesTest, UbootBadBlockInTheTableAreaFailsTheSocketByIndex) {
  ASSERT_TRUE(SetUpScheme(kUboot, {{0, 999, 900}}));
  // DUT index 1: its first bad block in the area names it; the table would have room for it.
  const std::vector<ULONG> bad[4] = {{1019}, {1020, 1022}, {}, {}};
  ASSERT_EQ(Scan(bad), 0);
  EXPECT_TRUE(Logged("Device failed due to bad block in table area: skt:1 blkNum:1020"));
  EXPECT_FALSE(Logged("Device failed due to bad block in table area: skt:1 blkNum:1022"));
  const auto& f = host().Failures();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].op, AlgorithmTypes::DEV_OP_BBSCAN_INCOMPLETE);
  EXPECT_EQ(f[0].dut_mask, 0x2);
  EXPECT_EQ(f[0].address, 0u);
  EXPECT_EQ(f[0].data, 0u);
}

TEST_F(NfcTablesTest, UbootRefusedTableAreaFailureEndsThePowerUp) {
  for (int sk = 1; sk <= 3; ++sk) host().SetSocketEnabled(sk, false);  // socket 4 is DUT index 0
  ASSERT_TRUE(SetUpScheme(kUboot, {{0, 999, 900}}));
  const std::vector<ULONG> bad[4] = {{1023}, {}, {}, {}};
  EXPECT_EQ(Scan(bad), 1);
  EXPECT_TRUE(Logged("Device failed due to bad block in table area: skt:0 blkNum:1023"));
}

// ---------------------------------------------------------------- page check

TEST_F(NfcTablesTest, UbootPageCheckQueries) {
  ASSERT_TRUE(SetUpScheme(kUboot, {{0, 999, 900}}));
  EXPECT_EQ(mgr->BB_QueryStyle(), int(BadBlockMgr::BBMARK_PAGECHECK));
  EXPECT_EQ(mgr->BB_MarkGetNumPages(7), 1);
  std::vector<USHORT> expect(kPageBytes, 0), mask(kPageBytes, 0);
  int page = -1;
  EXPECT_EQ(mgr->BB_MarkQueryPage(0, 7, page, expect.data(), mask.data()), 1);
  EXPECT_EQ(page, 0);
  for (ULONG w = 0; w < kPageBytes; ++w) {
    EXPECT_EQ(expect[w], 0x00FF) << w;
    // An 8-bit part drives only the low byte: those three words compare it alone.
    EXPECT_EQ(mask[w], (w == 512 || w == 517 || w == 2048) ? 0xFF00 : 0x00FF) << w;
  }
}

struct VerdictCase {
  const char* what;
  USHORT w512, w517, w2048;
  UCHAR bad_duts;  // the block's byte in the scan's table
};
std::ostream& operator<<(std::ostream& os, const VerdictCase& c) { return os << c.what; }
class UbootVerdicts : public NfcTablesTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(UbootVerdicts, BadOnlyWhereAllThreeWordsDiffer) {
  const VerdictCase& c = GetParam();
  ASSERT_TRUE(SetUpScheme(kUboot, {{0, 999, 900}}));
  ASSERT_TRUE(mgr->BB_InitialHandleBBMark(0));
  std::vector<USHORT> result(kPageBytes, 0);
  result[512] = c.w512, result[517] = c.w517, result[2048] = c.w2048;
  result[100] = 0x000F;  // other words do not count
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 40, result.data()), 0);
  std::vector<UCHAR> table(1024, 0xEE);
  EXPECT_TRUE(mgr->BB_GetBadBlockInfo(table.data()));
  EXPECT_EQ(table[40], c.bad_duts);
  EXPECT_EQ(std::count(table.begin(), table.end(), 0), 1023 - (c.bad_duts == 0 ? -1 : 0));
  // The next scan starts clean.
  ASSERT_TRUE(mgr->BB_InitialHandleBBMark(0));
  EXPECT_TRUE(mgr->BB_GetBadBlockInfo(table.data()));
  EXPECT_EQ(table[40], 0);
}

const VerdictCase kVerdicts[] = {
    {"none differs", 0, 0, 0, 0},
    {"one word", 0x1, 0, 0, 0},
    {"two words", 0x1, 0x1, 0, 0},
    {"the other two", 0, 0x1, 0x1, 0},
    {"all three", 0x1, 0x1, 0x1, 0x1},
    {"all three, on different sockets", 0x3, 0x6, 0xC, 0x0},
    {"all three on two sockets", 0xB, 0x9, 0x9, 0x9},
};
INSTANTIATE_TEST_SUITE_P(Cases, UbootVerdicts, ::testing::ValuesIn(kVerdicts));

// ---------------------------------------------------------------- the controller's mark

struct MarkCase {
  ULONG id;
  bool wide;
};
class NfcMarkTables : public NfcTablesTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(NfcMarkTables, SpareWordsZeroAnd53OrFive) {
  const MarkCase& c = GetParam();
  const BadBlockMgr::BB_SCHEME_PARAMS p =
      c.wide ? geometry::SchemeParams(geometry::X16(), &host()) : geometry::SchemeParams(sim::ProductGeometry(), &host());
  ASSERT_TRUE(SetUpScheme(c.id, {{1, 99, 90}, {100, 1023, 800}}, p));
  EXPECT_TRUE(mgr->HasSpecialBBmark());
  EXPECT_TRUE(mgr->FillBadBlocksWithZeros());
  std::vector<USHORT> want;
  if (c.wide) {
    want = {1, 0, 0, 0, 0, 1, 15};
  } else {
    want.assign(55, 0);
    want[0] = want[53] = 3;
    want[54] = 15;
  }
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), want.size()), want);
}
INSTANTIATE_TEST_SUITE_P(Cases, NfcMarkTables,
                         ::testing::Values(MarkCase{kLinBBT, false}, MarkCase{kLinBBT, true}, MarkCase{kNfcMpf, false},
                                           MarkCase{kNfcMpf, true}));

TEST_F(NfcTablesTest, NfcMpfIsTheGenericPlacement) {
  ASSERT_TRUE(SetUpScheme(kNfcMpf, {{0, 9, 8}, {10, 99, 80}}));
  EXPECT_EQ(UnusedBlocks(), Union({BlockSet(8, 9), BlockSet(90, 1023)}));
  const std::vector<ULONG> bad[4] = {{3}, {}, {12, 13}, {}};
  ASSERT_EQ(Scan(bad), 0);
  EXPECT_EQ(Translate(3), (std::vector<ULONG>{4, 3, 3, 3}));
  EXPECT_EQ(Translate(12), (std::vector<ULONG>{12, 12, 14, 12}));
}

}  // namespace

namespace {

// An image block outside every partition, a block past the device and a page past the block
// are error 40.
TEST_F(NfcTablesTest, LinBBTOutOfRangeIs40) {
  ASSERT_TRUE(SetUpScheme(kLinBBT, {{0, 99, 90}, {200, 299, 50}}));
  const std::vector<ULONG> bad[4] = {{5}, {}, {}, {}};
  ASSERT_EQ(Scan(bad), 0);
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{6, 5, 5, 5}));
  EXPECT_FALSE(Run([&] { Translate(150); }));
  ExpectLastError(40, "Image block 150 lies in no partition on DUT4");
  std::vector<UCHAR> image(kPageBytes, 0x5A);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  EXPECT_FALSE(Page(1024, 0, image, mode, data));
  ExpectLastError(40, "Page 0 of block 1024 lies beyond the device");
  EXPECT_FALSE(Page(3, 64, image, mode, data));
  ExpectLastError(40, "Page 64 of block 3 lies beyond the device");
}

}  // namespace
