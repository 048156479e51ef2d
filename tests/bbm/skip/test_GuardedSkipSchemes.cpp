// The skip schemes that guard a device block range (Skip_Inventec: blocks 0 to 9; Skip with
// Required Good Blocks: the job's required-good area) and the private-area skip scheme.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BbmFixture.h"
#include "bbm/FailureRecords.h"
#include "bbm/skip/SkipGuardedRange.h"

namespace {

const ULONG kInventec = 0x58, kRgb = 0x5E, kPra = 0x6B;
const char kStart[] = "Required good block area: Start block";
const char kCount[] = "Required good block area: Number of blocks";
const char kPrivate[] = "Blocks of Private Area";

using JobValues = std::vector<std::pair<std::string, ULONG>>;

class GuardedTest : public BbmFixture {
 protected:
  void Set(const JobValues& params) {
    for (const auto& p : params) host().SetValue(p.first, p.second);
  }
  SkipGuardedRange* Guarded() { return dynamic_cast<SkipGuardedRange*>(mgr); }
  // x16 devices with 2,048 + 64 words per page, or x32 ones.
  BadBlockMgr::BB_SCHEME_PARAMS Wide(UCHAR width) {
    BadBlockMgr::BB_SCHEME_PARAMS p = BbmFixture::Params();
    p.data_width = width, p.page_size = 2048, p.spare_size = 64;
    return p;
  }
  // The console lines written since the last ClearConsole, one a line.
  std::vector<std::string> ConsoleLines() {
    std::vector<std::string> lines;
    const std::string& all = platform().Console();
    for (size_t at = 0; at < all.size();) {
      const size_t nl = all.find('\n', at);
      lines.push_back(all.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
      at = nl == std::string::npos ? all.size() : nl + 1;
    }
    return lines;
  }
};

// ---------------------------------------------------------------- guarded ranges

using failures::Failure;

struct GuardCase {
  const char* what;
  ULONG id;
  JobValues params;
  std::vector<std::vector<ULONG>> bad;    // per DUT index, handed over as the engine does
  int fed;                                // Feed's answer: 0 taken, 2 a report answered true
  std::vector<Failure> failures;          // in order
  std::vector<std::vector<ULONG>> lists;  // the stored list of each DUT index
  std::vector<ULONG> found;               // the found count of each DUT index
  std::vector<std::string> guarded_lines;  // the console lines of guarded blocks, in order
};
std::ostream& operator<<(std::ostream& os, const GuardCase& c) { return os << c.what; }

std::string InventecLine(ULONG blk) {
  return "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#" + std::to_string(blk) +
         " found within the block#0~#9 is not allowed";
}
std::string RgbLine(ULONG blk, ULONG first, ULONG last) {
  return "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#" + std::to_string(blk) + " found within the block#" +
         std::to_string(first) + "~#" + std::to_string(last) + " is not allowed";
}
// A guarded failure: read operation, address block x 4096 + 2048, data 0.
Failure Guard(int dut, ULONG blk) { return {UCHAR(1u << dut), blk * 4096 + 2048, 0}; }
const JobValues kRgb100to104 = {{kStart, 100}, {kCount, 5}};

const GuardCase kGuardCases[] = {
    {"Inventec: block 9 fails, block 10 is skipped", kInventec, {}, {{9, 10}}, 0, {Guard(0, 9)},
     {{10}, {}, {}, {}}, {2, 0, 0, 0}, {InventecLine(9)}},
    {"Inventec: block 0, the first guarded", kInventec, {}, {{}, {0}}, 0, {Guard(1, 0)},
     {{}, {}, {}, {}}, {0, 1, 0, 0}, {InventecLine(0)}},
    {"Inventec: one report for three sockets fails each in socket order", kInventec, {},
     {{3}, {12}, {3}, {3, 700}}, 0, {Guard(0, 3), Guard(2, 3), Guard(3, 3)},
     {{}, {12}, {}, {700}}, {1, 1, 1, 2}, {InventecLine(3), InventecLine(3), InventecLine(3)}},
    // The host refuses the last failure: the report answers true and the engine stops.
    {"Inventec: no socket left", kInventec, {}, {{5}, {5}, {5}, {5}}, 2,
     {Guard(0, 5), Guard(1, 5), Guard(2, 5), Guard(3, 5)}, {{}, {}, {}, {}}, {1, 1, 1, 1},
     {InventecLine(5), InventecLine(5), InventecLine(5), InventecLine(5)}},
    {"RGB: both edges fail, the blocks beside them are skipped", kRgb, kRgb100to104, {{99, 100}, {104, 105}}, 0,
     {Guard(0, 100), Guard(1, 104)}, {{99}, {105}, {}, {}}, {2, 2, 0, 0}, {RgbLine(100, 100, 104), RgbLine(104, 100, 104)}},
    {"RGB: several sockets in one report", kRgb, kRgb100to104, {{102}, {}, {102}, {102}}, 0,
     {Guard(0, 102), Guard(2, 102), Guard(3, 102)}, {{}, {}, {}, {}}, {1, 0, 1, 1},
     {RgbLine(102, 100, 104), RgbLine(102, 100, 104), RgbLine(102, 100, 104)}},
    {"RGB: an area of one block", kRgb, {{kStart, 0}, {kCount, 1}}, {{0, 1}}, 0, {Guard(0, 0)}, {{1}, {}, {}, {}},
     {2, 0, 0, 0}, {RgbLine(0, 0, 0)}},
    // Nothing guarded: the plain skip, with the base's block-0 check after the scan.
    {"RGB: 0 blocks guards nothing", kRgb, {{kStart, 0}, {kCount, 0}}, {{0, 7}, {1}}, 0, {{0x1, 0, 1}},
     {{0, 7}, {1}, {}, {}}, {2, 1, 0, 0}, {}},
};

class GuardedRanges : public GuardedTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardedRanges, FailTheSocketOrStoreTheBlock) {
  const GuardCase& c = GetParam();
  Set(c.params);
  ASSERT_NE(MakeInitialized(c.id), nullptr);
  ASSERT_TRUE(mgr->m_initialized);
  platform().ClearConsole();
  EXPECT_EQ(Feed(c.bad), c.fed);
  EXPECT_EQ(failures::Recorded(host(), AlgorithmTypes::READ), c.failures);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    std::vector<ULONG> list;
    for (ULONG i = 0; i < mgr->m_bad_blk_cnt[k]; ++i) list.push_back(mgr->m_bad_blk_table[k][i].BlkNum);
    EXPECT_EQ(list, c.lists[size_t(k)]);
    EXPECT_EQ(mgr->m_bad_blk_found[k], c.found[size_t(k)]);
  }
  std::vector<std::string> guarded;
  for (const std::string& l : ConsoleLines())
    if (l.find("::ReportBadBlock() ERROR:") != std::string::npos) guarded.push_back(l);
  EXPECT_EQ(guarded, c.guarded_lines);
  // The scheme posts nothing of a guarded block to the event log.
  for (const std::string& l : host().EventLog()) EXPECT_EQ(l.find("ReportBadBlock"), std::string::npos) << l;
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardedRanges, ::testing::ValuesIn(kGuardCases));

// Outside the range the image goes by the plain skip rule, also from a start block.
TEST_F(GuardedTest, OutsideTheRangeBlocksAreSkipped) {
  for (ULONG id : {kInventec, kRgb}) {
    SCOPED_TRACE(id);
    Set(kRgb100to104);
    ASSERT_NE(MakeInitialized(id), nullptr);
    ASSERT_EQ(Feed({{20, 21}, {}, {30}}), 0);
    EXPECT_EQ(Devs(0, 19, 3), (std::vector<ULONG>{19, 22, 23}));
    EXPECT_EQ(Devs(2, 29, 2), (std::vector<ULONG>{29, 31}));
    auto* skip = dynamic_cast<SkipFromStartBlock*>(mgr);
    ASSERT_NE(skip, nullptr);
    ULONG phys[4] = {};
    ASSERT_TRUE(Run([&] { skip->BlockNumTranslate(21, phys, 21); }));  // bad block 20 lies below the start
    EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{22, 21, 21, 21}));
    ASSERT_TRUE(Run([&] { skip->BlockNumTranslate(21, phys, 22); }));
    EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{21, 21, 21, 21}));
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 1004u);
  }
}

TEST_F(GuardedTest, RangesAndSetUpLines) {
  const struct {
    ULONG id;
    JobValues params;
    ULONG first, count;
    std::vector<std::string> lines;
  } cases[] = {
      {kInventec, {}, 0, 10, {"BBMgr_PalmMP::Initialize ()"}},
      // The job's required-good area means nothing to Inventec.
      {kInventec, {{kStart, 40}, {kCount, 3}}, 0, 10, {"BBMgr_PalmMP::Initialize ()"}},
      {kRgb, {{kStart, 40}, {kCount, 3}}, 40, 3,
       {"BBMgr_PalmMP::Initialize ()", "RequiredGood Block start=#40, Number of Required good block=#3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Set(c.params);
    ASSERT_NE(Make(c.id), nullptr);
    platform().ClearConsole();
    ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
    EXPECT_EQ(Guarded()->m_good_area_start, c.first);
    EXPECT_EQ(Guarded()->m_good_area_size, c.count);
    std::vector<std::string> lines;
    for (const std::string& l : ConsoleLines())
      if (l.rfind("BadBlockMgr:", 0) != 0 && l.rfind("Please note", 0) != 0) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(GuardedTest, RgbMissingParametersStopTheSetUp) {
  const struct {
    const char* dropped;
    const char* text;
  } cases[] = {{kStart, "Missed Special Feature 'Required good block area: Start block'"},
               {kCount, "Missed Special Feature 'Required good block area: Number of blocks'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropped);
    Set(kRgb100to104);
    host().ClearValue(c.dropped);
    ASSERT_NE(Make(kRgb), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, c.text);
  }
}

// An area past the device is the base's refusal, before the scheme reads it.
TEST_F(GuardedTest, RgbAreaPastTheDeviceIsRefused) {
  Set({{kStart, 1020}, {kCount, 5}});
  ASSERT_NE(Make(kRgb), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "NeededGoodBlock area exceeds device size.");
}

TEST_F(GuardedTest, ReportBeforeSetUpIsRefused) {
  for (ULONG id : {kInventec, kRgb}) {
    ASSERT_NE(Make(id), nullptr);
    EXPECT_FALSE(Run([&] { mgr->ReportBadBlock(0x1, 3); }));
    ExpectLastError(32, "not intialized");
  }
}

// Small pages (16 spare words) are refused by all three, after the base set-up.
TEST_F(GuardedTest, OnlyLargePages) {
  Set(kRgb100to104);
  Set({{kPrivate, 100}});
  BadBlockMgr::BB_SCHEME_PARAMS p = BbmFixture::Params();
  p.page_size = 512, p.spare_size = 16;
  for (ULONG id : {kInventec, kRgb, kPra}) {
    SCOPED_TRACE(id);
    ASSERT_NE(Make(id, p), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, "Only Large page devices supportted by this BBM now");
    EXPECT_TRUE(mgr->m_initialized);
  }
}

// ---------------------------------------------------------------- their mark tables

// The table's codes as {word: code} before its end, and where it ends.
std::pair<std::map<ULONG, USHORT>, ULONG> Codes(const SpecialBBMarkTable* t, ULONG entries) {
  std::map<ULONG, USHORT> marks;
  for (ULONG i = 0; i < entries; ++i) {
    if (t[i] == 15) return {marks, i};
    if (t[i]) marks[i] = t[i];
  }
  return {marks, entries};
}

TEST_F(GuardedTest, MarkTablesAreTheSchemesOwnButTheScanKeepsItsDefault) {
  const struct {
    ULONG id;
    UCHAR width;
    std::map<ULONG, USHORT> marks;
  } cases[] = {
      {kInventec, 8, {{5, 4}, {21, 4}, {37, 4}, {53, 4}}},
      {kRgb, 8, {{5, 3}}},
      {kInventec, 16, {{0, 1}}},
      {kRgb, 16, {{0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " x" + std::to_string(c.width));
    Set(kRgb100to104);
    ASSERT_NE(MakeInitialized(c.id, c.width == 8 ? BbmFixture::Params() : Wide(c.width)), nullptr);
    ASSERT_TRUE(host().Exceptions().empty());
    const SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Codes(t, 64), std::make_pair(c.marks, ULONG(63)));
    EXPECT_FALSE(mgr->HasSpecialBBmark());
    // Built once for the object.
    ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
    EXPECT_EQ(mgr->GetSpecialBBmark(), t);
    EXPECT_EQ(host().MemLiveBlocks(), 1u);
  }
}

TEST_F(GuardedTest, OtherWordSizeIsRefusedWithoutATable) {
  for (ULONG id : {kInventec, kRgb}) {
    Set(kRgb100to104);
    ASSERT_NE(Make(id, Wide(32)), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, "device data width specified niether 16 nor 8!?");
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(host().MemLiveBlocks(), 0u);
  }
}

TEST_F(GuardedTest, NoMemoryForTheTableLeavesNone) {
  for (ULONG id : {kInventec, kRgb}) {
    Set(kRgb100to104);
    host().SetMemAllocLimit(0);
    ASSERT_NE(MakeInitialized(id), nullptr);
    EXPECT_TRUE(host().Exceptions().empty());
    EXPECT_TRUE(mgr->m_initialized);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    EXPECT_FALSE(mgr->HasSpecialBBmark());
    host().SetMemAllocLimit(SIZE_MAX);
  }
}

// ---------------------------------------------------------------- private area

struct PraCase {
  const char* what;
  bool given;
  ULONG blocks;
  ULONG img_blocks;
  const char* error;  // null: set up, with the block count below
  ULONG count;
};
std::ostream& operator<<(std::ostream& os, const PraCase& c) { return os << c.what; }

const PraCase kPraCases[] = {
    {"100 blocks", true, 100, 1024, nullptr, 100},
    {"the image is smaller", true, 100, 60, nullptr, 60},
    {"the device less the bad-block maximum", true, 1004, 1024, nullptr, 1004},
    {"one more", true, 1005, 1024, "the value of 'Blocks of Private Area' is over range!", 0},
    {"far beyond", true, 0xFFFFFFFFu, 1024, "the value of 'Blocks of Private Area' is over range!", 0},
    {"none", true, 0, 1024, nullptr, 0},
    {"missing", false, 0, 1024, "Missed Special Feature 'Blocks of Private Area'", 0},
};

class PrivateArea : public GuardedTest, public ::testing::WithParamInterface<PraCase> {};

TEST_P(PrivateArea, LimitsAndCount) {
  const PraCase& c = GetParam();
  if (c.given) host().SetValue(kPrivate, c.blocks);
  BadBlockMgr::BB_SCHEME_PARAMS p = BbmFixture::Params();
  p.img_blocks = c.img_blocks;
  ASSERT_NE(Make(kPra, p), nullptr);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 33u);  // until the job's set-up
  platform().ClearConsole();
  const bool ok = Run([&] { mgr->Initialize(); });
  EXPECT_EQ(ConsoleLines().front(), "BBMgr_Skip_PRA::Initialize ()");
  if (c.error) {
    EXPECT_FALSE(ok);
    ExpectLastError(553, c.error);
    return;
  }
  ASSERT_TRUE(ok);
  EXPECT_EQ(ConsoleLines().back(), "Blocks of Private Area=#" + std::to_string(c.blocks));
  EXPECT_EQ(mgr->NumBlocksProgGet(), c.count);
  EXPECT_EQ(mgr->NumBlocksReadGet(), c.count);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateArea, ::testing::ValuesIn(kPraCases));

// The area is image blocks: bad blocks below carry its last block past device block count - 1,
// and the base's checks after the scan stay.
TEST_F(GuardedTest, PrivateAreaIsPlacedByThePlainSkipRule) {
  host().SetValue(kPrivate, 100);
  ASSERT_NE(MakeInitialized(kPra), nullptr);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  ASSERT_EQ(Feed({{50}, {0}}), 0);
  EXPECT_EQ(Devs(0, 98, 2), (std::vector<ULONG>{99, 100}));
  EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{"Block 0 is bad on Skt3"});
}

}  // namespace
