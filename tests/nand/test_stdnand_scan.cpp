// The bad-block scan's mark styles against devices that carry marks where each style reads.
#include <gtest/gtest.h>

#include "PowerFixture.h"

namespace {

// PageAll is the one addition to the power-up fixture. The suites below that need a table of cases
// derive from this class, so a change here reaches them too.
class ScanTest : public PowerFixture {
 protected:
  // The page number counts from the start of the device, so callers pass block * 64 + page. The
  // whole raw page is compared, main and spare bytes together, and one differing byte gives false.
  bool PageAll(int dut, ULONG page, uint8_t value) {
    std::vector<uint8_t> raw(sim::SimNand::kPageBytes);
    Dut(dut).ReadRaw(page, raw.data());
    return std::all_of(raw.begin(), raw.end(), [&](uint8_t b) { return b == value; });
  }
};

}  // namespace

// Each table entry holds one bit per DUT, so DUT 2 shows up as 1 << 1 = 0x02. IsBlockBad counts
// sockets from zero instead: socket 1 is DUT 2.
TEST_F(ScanTest, MarkByteOnOneDutGivesItsBit) {
  SetSpareByte(2, 8, 1, 0, 0x00);  // the second mark page
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[8], 0x02);
  EXPECT_TRUE(Call("q", [&] { return alg->IsBlockBad(1, 8) ? 1 : 0; }) == 1);
  EXPECT_TRUE(Call("q", [&] { return alg->IsBlockBad(0, 8) ? 1 : 0; }) == 0);
}

// What the host side is told: each DUT's bad blocks in block order, none before the scan.
TEST_F(ScanTest, ScannedBadBlocksListEachDutsBlocksInOrder) {
  // The highest block is marked before block 0, so an answer in the order of marking would not
  // match {0, 1023}.
  Dut(1).SetFactoryBad(1023);
  Dut(1).SetFactoryBad(0);
  Dut(3).SetFactoryBad(500);
  SetSpareByte(4, 7, 1, 0, 0x00);  // a mark on the second mark page only
  ASSERT_TRUE(Create()) << Errors();
  // Asking before PowerUp has run the scan is allowed and gives an empty list.
  for (int d = 1; d <= 4; ++d) EXPECT_TRUE(alg->ScannedBadBlocks(d).empty()) << "DUT" << d;
  ASSERT_EQ(PowerUp(), 0) << Errors();
  EXPECT_EQ(alg->ScannedBadBlocks(1), (std::vector<ULONG>{0, 1023}));
  EXPECT_TRUE(alg->ScannedBadBlocks(2).empty());
  EXPECT_EQ(alg->ScannedBadBlocks(3), std::vector<ULONG>{500});
  EXPECT_EQ(alg->ScannedBadBlocks(4), std::vector<ULONG>{7});
  // DUT numbers run from 1 to 4. The numbers on either side get an empty list, not an assert.
  EXPECT_TRUE(alg->ScannedBadBlocks(0).empty());
  EXPECT_TRUE(alg->ScannedBadBlocks(5).empty());
}

// The device has blocks 0 to 1023, so 1024 is the first number refused. The check does not depend
// on a scan, hence no PowerUp here.
TEST_F(ScanTest, IsBlockBadBeyondTheDeviceIsAnAssert) {
  ASSERT_TRUE(Create()) << Errors();
  EXPECT_EQ(Call("q", [&] { return int(alg->IsBlockBad(0, 1024)); }), -1);
  EXPECT_EQ(LastError()->message, "assert failed: nBlockNum<m_DevBlocks");
}

// The pages are compared as a list, so they must stand in the order GetRealBBMarkPage returns
// them.
struct MarkPageCase {
  ULONG die_opts;
  std::vector<int> pages;
};

class MarkPages : public ScanTest, public ::testing::WithParamInterface<MarkPageCase> {};

// Block 100 + p is marked on page p alone, so the blocks found reveal the pages that were read.
// With options 0x50 the mark pages are 0 and 63, and only blocks 100 and 163 may get DUT 1's bit.
TEST_P(MarkPages, PagesReadAndTheirMarksFound) {
  parms.DieOptions = GetParam().die_opts;
  // A mark on every page of its own block, on DUT 1: found only where a mark page lies.
  for (int p = 0; p < 64; ++p) SetSpareByte(1, ULONG(100 + p), ULONG(p), 0, 0x00);
  // DieOptions has to be set before Create(). The mark pages can be asked for right after it,
  // ahead of PowerUp.
  ASSERT_TRUE(Create()) << Errors();
  std::vector<int> pages;
  for (int i = 0; i < alg->GetBBMarkPages(0); ++i) pages.push_back(alg->GetRealBBMarkPage(0, i));
  EXPECT_EQ(pages, GetParam().pages);
  ASSERT_EQ(PowerUp(), 0) << Errors();
  for (int p = 0; p < 64; ++p) {
    bool mark_page = std::count(pages.begin(), pages.end(), p) > 0;
    EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[100 + p], mark_page ? 0x01 : 0x00) << "page " << p;
  }
}

// Options 0x20 leave a single mark page, 62, so block 162 is the only one found and the marks on
// pages 0 and 1 go unnoticed.
INSTANTIATE_TEST_SUITE_P(Options, MarkPages,
                         ::testing::Values(MarkPageCase{0, {0, 1}}, MarkPageCase{0x50, {0, 63}},
                                           MarkPageCase{0x20, {62}}, MarkPageCase{0x70, {0, 1, 63}}));

struct SpecialCase {
  const char* label;
  std::vector<USHORT> table;
  // Per DUT: the spare bytes 0 and 5 of page 0.
  uint8_t bytes[4][2];
  // One bit per DUT, set where the table calls the block bad.
  UCHAR expect;
};

class SpecialMarks : public ScanTest, public ::testing::WithParamInterface<SpecialCase> {};

// Only block 20 gets the case's bytes. Block 21 stays untouched and has to come out good under
// every table.
TEST_P(SpecialMarks, TableDecidesPerSocket) {
  UseProbe();
  Probe().special = GetParam().table;
  for (int d = 1; d <= 4; ++d) {
    SetSpareByte(d, 20, 0, 0, GetParam().bytes[d - 1][0]);
    SetSpareByte(d, 20, 0, 5, GetParam().bytes[d - 1][1]);
  }
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[20], GetParam().expect);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[21], 0);
}

// In "alternatives" only DUT 2 has both bytes different from 0xFF, which gives 0x02. In
// "requirement_word" a single cleared bit, 0xFE on DUT 3, is enough for 0x04. In
// "two_requirements" DUT 1 fails on byte 5 and DUT 3 on byte 0, so 0x01 | 0x04 = 0x05. In
// "no_mark_code" no byte is tested, and even all zeros leave the block good.
INSTANTIATE_TEST_SUITE_P(
    Tables, SpecialMarks,
    ::testing::Values(
        // Either byte erased keeps the block good; both different make it bad.
        SpecialCase{"alternatives", {3, 0, 0, 0, 0, 3, 15}, {{0xFF, 0x00}, {0x00, 0x00}, {0x00, 0xFF}, {0xFF, 0xFF}}, 0x02},
        SpecialCase{"requirement_word", {2, 15}, {{0xFF, 0x00}, {0xFF, 0xFF}, {0xFE, 0xFF}, {0xFF, 0xFF}}, 0x04},
        SpecialCase{"two_requirements", {4, 0, 0, 0, 0, 4, 15}, {{0xFF, 0x00}, {0xFF, 0xFF}, {0x7F, 0xFF}, {0xFF, 0xFF}}, 0x05},
        SpecialCase{"no_mark_code", {0, 0, 15}, {{0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}}, 0x00}),
    [](const ::testing::TestParamInfo<SpecialCase>& i) { return std::string(i.param.label); });

// With flag type 1 a word equal to the flag makes the block bad. The host's socket 1 is DUT 4; it
// is switched off, and its bit 0x08 must stay out of all three entries.
TEST_F(ScanTest, InvertedFlagCountsEqualWordsOnEnabledSocketsOnly) {
  UseProbe();
  host().SetValue("Bad Block Flag Type", 1);
  host().SetValue("Special BB flag", 0x0000);
  host().SetSocketEnabled(1, false);  // DUT 4
  Probe().special = {4, 15};
  SetSpareByte(1, 33, 0, 0, 0x00);
  SetSpareByte(2, 34, 1, 0, 0x00);
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[33], 0x01);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[34], 0x02);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[35], 0x00);
}

// Create() passes without the flag value; its absence comes out only when PowerUp needs it.
TEST_F(ScanTest, InvertedFlagWithoutTheFlagIs552) {
  UseProbe();
  host().SetValue("Bad Block Flag Type", 1);
  Probe().special = {4, 15};
  ASSERT_TRUE(Create()) << Errors();
  EXPECT_EQ(PowerUp(), -1);
  EXPECT_EQ(LastError()->code, 552u);
  EXPECT_EQ(LastError()->message, "Cannot find Special BB mark");
}

// Block 5 starts at device page 320. Pages 320 and 321 must be zero throughout on DUT 1, page 322
// must be left alone, and the other DUTs must see no programming in that block's first page.
TEST_F(ScanTest, Fill00RewritesMarkPagesOnTheBadSocketOnly) {
  host().SetValue("Fill00 to Initial BB", 1);
  Dut(1).SetFactoryBad(5);
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[5], 0x01);
  EXPECT_TRUE(PageAll(1, 5 * 64 + 0, 0x00));
  EXPECT_TRUE(PageAll(1, 5 * 64 + 1, 0x00));
  EXPECT_FALSE(Dut(1).PageProgrammed(5 * 64 + 2));
  for (int d = 2; d <= 4; ++d) EXPECT_FALSE(Dut(d).PageProgrammed(5 * 64)) << d;
  EXPECT_TRUE(Failures().empty());
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x0F);  // every socket back in the gang
}

TEST_F(ScanTest, PageCheckStyleHandsTheSchemeItsPages) {
  UseProbe();
  host().SetValue("bad block detection", 1);
  Probe().style = 1;
  Probe().check_blocks = 4;
  // Without this the scheme gives no bad-block information and the scan ends as in
  // SchemeStyleFails.
  Probe().give_info = true;
  std::vector<uint8_t> raw(sim::SimNand::kPageBytes, 0xFF);
  // Column 100 is in the main area, away from the spare bytes where the other tests put their
  // marks, so the scheme's own page check has to find it.
  raw[100] = 0x00;
  Dut(3).WriteRaw(2 * 64, raw.data());
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  // Entry 2 is read next, so a shorter list has to end the test here.
  ASSERT_GE(Probe().check_found.size(), 4u);
  EXPECT_EQ(Probe().check_found[2], 0x04);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[2], 0x04);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[1], 0x00);
}

// Byte i holds i * 7 + DUT modulo 256, so neighbouring DUTs differ by one in every column and data
// swapped between sockets is noticed. At i = 36 on DUT 4 the sum is 256 and the byte wraps to 0.
TEST_F(ScanTest, TableStyleReadsEveryWordOnEverySocket) {
  UseProbe();
  host().SetValue("bad block detection", 1);
  Probe().style = 2;
  Probe().give_info = true;
  Probe().table_pages = {{10, 3}};
  for (int d = 1; d <= 4; ++d) {
    std::vector<uint8_t> raw(sim::SimNand::kPageBytes);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 7 + d);
    Dut(d).WriteRaw(10 * 64 + 3, raw.data());
  }
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  for (int d = 0; d < 4; ++d) {
    ASSERT_EQ(Probe().table_words[d].size(), 1u);
    const auto& words = Probe().table_words[d][0];
    ASSERT_EQ(words.size(), 2112u);
    // The loop counts DUTs from zero while the pattern was written with numbers from one, hence
    // the extra 1. Only the low byte of each word is compared.
    for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(words[i] & 0xFF, (i * 7 + d + 1) & 0xFF) << d << " " << i;
  }
}

// Detection 1 insists on the scheme's style and fails without it; detection 2 accepts the default
// style instead.
struct FallbackCase {
  ULONG detection;
  bool passes;
};

class SchemeStyleFails : public ScanTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(SchemeStyleFails, FailsEverySocketOrFallsBackToTheDefault) {
  UseProbe();
  host().SetValue("bad block detection", GetParam().detection);
  Probe().style = 1;  // and BB_GetBadBlockInfo answers false
  Dut(4).SetFactoryBad(17);
  ASSERT_TRUE(Create()) << Errors();
  if (GetParam().passes) {
    ASSERT_EQ(PowerUp(), 0) << Errors();
    EXPECT_TRUE(Logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    // DUT 4's factory mark in block 17 proves that the default scan really ran after the fallback.
    EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[17], 0x08);
  } else {
    EXPECT_EQ(PowerUp(), -1);
    EXPECT_TRUE(Logged("BB mark style As error met\n"));
    ASSERT_FALSE(Failures().empty());
    EXPECT_EQ(Failures().back().op, AlgorithmTypes::DEV_OP_BBSCAN_INCOMPLETE);
    // All four sockets fail, although only DUT 4 has a bad block, because the missing answer comes
    // from the scheme and concerns them all.
    EXPECT_EQ(Failures().back().dut_mask, 0x0F);
    EXPECT_EQ(LastError()->message, "Unknown error calling BadBlockMemUpdate");
  }
}

INSTANTIATE_TEST_SUITE_P(Detection, SchemeStyleFails, ::testing::Values(FallbackCase{1, false}, FallbackCase{2, true}));
