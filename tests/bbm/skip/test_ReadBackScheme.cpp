// The read-back scheme at scheme level: the range it reads (from and total as adjusted), its
// event-log text, where each image block is read from, which pages are left out, its mark table,
// and each refusal with its message.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bbm/BbmFixture.h"
#include "lm/Platform.h"

namespace {

const ULONG kReadBack = 0x8C;
const char kReadBad[] = "BBM RB: Read Bad Blocks";
const char kMove[] = "BBM RB: Move Read Blocks";
const char kFrom[] = "BBM RB: Read Chip Blocks From";
const char kTotal[] = "BBM RB: Total Read Blocks";
const char kStyle[] = "BBM RB: BB Mark Style";
const char kLocation[] = "BBM RB: BB Mark Location";

using Values = std::map<std::string, ULONG>;

const std::vector<std::string> kBanner = {
    "BBMgr_ReadBack::Initialize()\n",
    "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
    "This BBM can only be used for 'Load Master' or 'Read Job'\n",
    "If you machine get dead while read or verify, Please ask Quentrix Algo Engineer\n",
    "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
    "\nAnd, it's prefered to close the 'partial download' feature\n",
    "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n"};

class ReadBackTest : public BbmFixture {
 protected:
  BadBlockMgr* Setup(const Values& values, ULONG img_blocks = 0) {
    for (const auto& v : values) host().SetValue(v.first, v.second);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    if (img_blocks) p.img_blocks = img_blocks;
    return MakeInitialized(kReadBack, p);
  }
  // The event log from the scheme's first line on.
  std::vector<std::string> SchemeLog() {
    const auto& log = host().EventLog();
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i] == kBanner[0]) return std::vector<std::string>(log.begin() + long(i), log.end());
    return {};
  }
  // One block of the image as a window at its own image offset.
  ImagePageInfo BlockWindow(ULONG blk, ULONG blocks = 1, long extra_bytes = 0) {
    const size_t block_bytes = size_t(mgr->m_page_sz_bytes) * mgr->m_pages_per_blk;
    window.assign(size_t(long(block_bytes * blocks) + extra_bytes), 0xFF);
    ImagePageInfo info = WindowOver(window);
    const uint64_t offset = uint64_t(blk) * block_bytes;
    info.ImageOffsetLo = ULONG(offset);
    info.ImageOffsetHi = ULONG(offset >> 32);
    return info;
  }
  std::vector<UCHAR> window;
};

// ---------------------------------------------------------------- range read

struct RangeCase {
  const char* what;
  Values values;
  ULONG img_blocks;  // 0: the part's 1,024
  ULONG from, total;
};
std::ostream& operator<<(std::ostream& os, const RangeCase& c) { return os << c.what; }

class ReadBackRange : public ReadBackTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ReadBackRange, FromAndTotalAsAdjusted) {
  const RangeCase& c = GetParam();
  ASSERT_NE(Setup(c.values, c.img_blocks), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  const bool moved = c.values.count(kMove) && c.values.at(kMove);
  const ULONG whole = c.img_blocks ? c.img_blocks : 1024;
  EXPECT_EQ(mgr->NumBlocksProgGet(), moved ? c.total : whole);
  EXPECT_EQ(mgr->NumBlocksReadGet(), mgr->NumBlocksProgGet());
  const int first = int(c.from), last = int(c.from + c.total - 1);
  EXPECT_TRUE(Logged(FormatText("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image "
                                "file is meaningless\n",
                                first, last)));
  if (moved)
    EXPECT_TRUE(Logged(FormatText("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image "
                                  "file.\n",
                                  first, last, int(c.total - 1))));
  else
    EXPECT_TRUE(Logged(
        FormatText("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n", first, last)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackRange,
    ::testing::Values(
        RangeCase{"no parameters: the whole part", {}, 0, 0, 1024},
        RangeCase{"in place, from 100 total 50", {{kFrom, 100}, {kTotal, 50}}, 0, 100, 50},
        RangeCase{"in place, from without total keeps the total", {{kFrom, 100}}, 0, 100, 1024},
        RangeCase{"in place, from at the total is 0", {{kFrom, 1024}, {kTotal, 10}}, 0, 0, 10},
        RangeCase{"in place, total 0 is the rest", {{kFrom, 100}, {kTotal, 0}}, 0, 100, 924},
        RangeCase{"in place, total past the end is the rest", {{kFrom, 100}, {kTotal, 925}}, 0, 100, 924},
        RangeCase{"in place, total to the end exactly", {{kFrom, 100}, {kTotal, 924}}, 0, 100, 924},
        RangeCase{"in place, a total that would wrap is the rest", {{kFrom, 100}, {kTotal, 0xFFFFFFF0u}}, 0, 100, 924},
        RangeCase{"in place, the range is the smaller image", {{kFrom, 600}}, 500, 0, 500},
        RangeCase{"moved, from 100 total 50", {{kMove, 1}, {kFrom, 100}, {kTotal, 50}}, 0, 100, 50},
        RangeCase{"moved, total 0 is the rest of the device", {{kMove, 1}, {kFrom, 100}, {kTotal, 0}}, 0, 100, 924},
        RangeCase{"moved, no total is the rest of the device", {{kMove, 2}, {kFrom, 100}}, 0, 100, 924},
        RangeCase{"moved, from past the device is 0", {{kMove, 1}, {kFrom, 1024}, {kTotal, 8}}, 0, 0, 8},
        RangeCase{"moved, from the last block", {{kMove, 1}, {kFrom, 1023}, {kTotal, 1}}, 0, 1023, 1},
        RangeCase{"moved, total past the device", {{kMove, 1}, {kFrom, 1000}, {kTotal, 25}}, 0, 1000, 24},
        RangeCase{"moved, a total that would wrap", {{kMove, 1}, {kFrom, 1000}, {kTotal, 0xFFFFFFF0u}}, 0, 1000, 24},
        RangeCase{"moved, cut to the image", {{kMove, 1}, {kFrom, 100}, {kTotal, 600}}, 500, 100, 500},
        RangeCase{"moved, a total above the image is the rest, cut", {{kMove, 1}, {kFrom, 0}, {kTotal, 501}}, 500, 0,
                  500},
        RangeCase{"moved 0 is in place", {{kMove, 0}, {kFrom, 100}, {kTotal, 50}}, 0, 100, 50}));

// ---------------------------------------------------------------- event log

struct LogCase {
  const char* what;
  Values values;
  std::vector<std::string> lines;  // after the banner
};
std::ostream& operator<<(std::ostream& os, const LogCase& c) { return os << c.what; }

class ReadBackLog : public ReadBackTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(ReadBackLog, ExplainsItsSettings) {
  ASSERT_NE(Setup(GetParam().values), nullptr);
  std::vector<std::string> want = kBanner;
  want.insert(want.end(), GetParam().lines.begin(), GetParam().lines.end());
  EXPECT_EQ(SchemeLog(), want);
}

const char kAccording[] = "\nAccording the default settings and/or the special feature settings, \n";
const char kWorkAs[] = "This BBM will work as below information: \n";
const char kAdjust[] =
    "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackLog,
    ::testing::Values(
        LogCase{"defaults",
                {},
                {kAccording, kWorkAs,
                 "Only blocks #0th ~ #1023th of the chip will be read and other location of the image file is "
                 "meaningless\n",
                 "#0th ~ #1023th blocks of the chip will located at the same location of the image file.\n", kAdjust}},
        LogCase{"moved, bad blocks read, a mark word",
                {{kReadBad, 1}, {kMove, 1}, {kFrom, 100}, {kTotal, 50}, {kStyle, 0x3}, {kLocation, 5}},
                {"BB mark located at #5th of spare area, style is 0x3\n", kAccording, kWorkAs,
                 "As enabled to read the bad block, Please pay attention to the below settings:\n",
                 "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
                 "___2nd, Verify may have errors because of the error-bits;\n\n",
                 "Only blocks #100th ~ #149th of the chip will be read and other location of the image file is "
                 "meaningless\n",
                 "#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n",
                 kAdjust}}));

// ---------------------------------------------------------------- blocks read and pages left out

struct BlockCase {
  const char* what;
  Values values;
  std::vector<std::vector<ULONG>> bad;  // per DUT index
  ULONG blk;
  std::vector<ULONG> phys;  // the device block each DUT reads
  bool stored;              // the page is read into the image
  std::string console;      // the debug lines of the translation and of page 0
};
std::ostream& operator<<(std::ostream& os, const BlockCase& c) { return os << c.what; }

class ReadBackBlocks : public ReadBackTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ReadBackBlocks, DeviceBlockAndPage) {
  const BlockCase& c = GetParam();
  ASSERT_NE(Setup(c.values), nullptr);
  ASSERT_EQ(Feed(c.bad), 0);
  EXPECT_TRUE(host().Failures().empty());
  platform().ClearConsole();
  EXPECT_EQ(Translate(c.blk), c.phys);
  for (ULONG page : {0u, 63u}) {
    SCOPED_TRACE(page);
    ImagePageInfo info = BlockWindow(c.blk);
    UCHAR* data = reinterpret_cast<UCHAR*>(1);
    ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(c.blk, page, data, info); }));
    EXPECT_EQ(data, c.stored ? window.data() + size_t(page) * mgr->m_page_sz_bytes : nullptr);
    // Program and verify take the same page for every socket.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* four[4] = {};
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(c.blk, page, mode, four, info); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    for (UCHAR* d : four) EXPECT_EQ(d, data);
  }
  // Page 0 prints its line twice (read, then program), page 63 none.
  EXPECT_EQ(platform().Console(), c.console);
}

std::string Twice(const std::string& s) { return s + s; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackBlocks,
    ::testing::Values(
        BlockCase{"in place, a good block", {}, {{7}}, 5, {5, 5, 5, 5}, true, ""},
        BlockCase{"in place, bad on one socket: left out for all",
                  {},
                  {{}, {}, {5}},
                  5,
                  {5, 5, 0, 5},
                  false,
                  "BlockNumTranslate Bad block at dut #2, block #5\n" +
                      Twice("PageDataGetRead Bad block at dut #2, block #5\n")},
        BlockCase{"in place, the first socket with the block bad is named",
                  {},
                  {{}, {5}, {}, {5}},
                  5,
                  {5, 0, 5, 0},
                  false,
                  "BlockNumTranslate Bad block at dut #1, block #5\nBlockNumTranslate Bad block at dut #3, block #5\n" +
                      Twice("PageDataGetRead Bad block at dut #1, block #5\n")},
        BlockCase{"bad blocks read", {{kReadBad, 1}}, {{5}, {5}}, 5, {5, 5, 5, 5}, true, ""},
        BlockCase{"in place, first block of the range", {{kFrom, 100}, {kTotal, 50}}, {}, 100, {100, 100, 100, 100},
                  true, ""},
        BlockCase{"in place, last block of the range", {{kFrom, 100}, {kTotal, 50}}, {}, 149, {149, 149, 149, 149},
                  true, ""},
        BlockCase{"in place, before the range", {{kFrom, 100}, {kTotal, 50}}, {}, 99, {99, 99, 99, 99}, false,
                  Twice("PageDataGetRead Block #99 over range A\n")},
        BlockCase{"in place, after the range", {{kFrom, 100}, {kTotal, 50}}, {}, 150, {150, 150, 150, 150}, false,
                  Twice("PageDataGetRead Block #150 over range A\n")},
        BlockCase{"in place, out of range comes before bad", {{kFrom, 100}, {kTotal, 50}}, {{5}}, 5, {0, 5, 5, 5}, false,
                  "BlockNumTranslate Bad block at dut #0, block #5\n" + Twice("PageDataGetRead Block #5 over range A\n")},
        BlockCase{"moved, read from the start", {{kMove, 1}, {kFrom, 100}, {kTotal, 50}}, {}, 0, {100, 100, 100, 100},
                  true, ""},
        BlockCase{"moved, image block 5 from device block 105", {{kMove, 1}, {kFrom, 100}, {kTotal, 50}}, {}, 5,
                  {105, 105, 105, 105}, true, ""},
        BlockCase{"moved, device block 105 bad: left out",
                  {{kMove, 1}, {kFrom, 100}, {kTotal, 50}},
                  {{}, {105}},
                  5,
                  {105, 0, 105, 105},
                  false,
                  "BlockNumTranslate Bad block at dut #1, block #5\n" +
                      Twice("PageDataGetRead Bad block at dut #1, block #5\n")},
        BlockCase{"moved, device block 5 bad is not read at all", {{kMove, 1}, {kFrom, 100}, {kTotal, 50}}, {{}, {5}}, 5,
                  {105, 105, 105, 105}, true, ""},
        BlockCase{"moved, bad blocks read", {{kMove, 1}, {kFrom, 100}, {kTotal, 50}, {kReadBad, 1}}, {{105}}, 5,
                  {105, 105, 105, 105}, true, ""},
        BlockCase{"moved, past the total", {{kMove, 1}, {kFrom, 100}, {kTotal, 50}}, {}, 50, {150, 150, 150, 150}, false,
                  Twice("PageDataGetRead Block #50 over range B\n")}));

// Nothing is checked after the scan: bad block 0 and more bad blocks than the maximum fail no
// socket.
TEST_F(ReadBackTest, NoCheckAfterTheScan) {
  ASSERT_NE(Setup({}), nullptr);
  std::vector<ULONG> many;
  for (ULONG b = 0; b <= mgr->m_blk_bad_max + 5; ++b) many.push_back(b);
  ASSERT_EQ(Feed({many, many, {0}, {}}), 0);
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_EQ(host().FailedDUTMask(), 0);
  EXPECT_FALSE(mgr->BadBlocksReadNotify());
}

// ---------------------------------------------------------------- the image window

struct WindowCase {
  const char* what;
  ULONG blk, page;
  ULONG window_blk;  // the window's first block
  long extra_bytes;  // on the window's one-block length
  bool refused;
};
std::ostream& operator<<(std::ostream& os, const WindowCase& c) { return os << c.what; }

class ReadBackWindow : public ReadBackTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ReadBackWindow, APageOutsideTheWindowIsRefused) {
  const WindowCase& c = GetParam();
  ASSERT_NE(Setup({}), nullptr);
  ImagePageInfo info = BlockWindow(c.window_blk, 1, c.extra_bytes);
  UCHAR* data = nullptr;
  EXPECT_EQ(Run([&] { mgr->PageDataGetRead(c.blk, c.page, data, info); }), !c.refused);
  if (!c.refused) {
    EXPECT_NE(data, nullptr);
    return;
  }
  EXPECT_EQ(host().Exceptions().back().code, 40u);
  EXPECT_FALSE(host().Exceptions().back().has_message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBackWindow,
                         ::testing::Values(WindowCase{"first page", 10, 0, 10, 0, false},
                                           WindowCase{"last page ends at the window's end", 10, 63, 10, 0, false},
                                           WindowCase{"last page one byte past the end", 10, 63, 10, -1, true},
                                           WindowCase{"block past the window", 11, 0, 10, 0, true},
                                           WindowCase{"block before the window", 9, 63, 10, 0, true},
                                           WindowCase{"far before the window", 0, 0, 10, 0, true}));

// ---------------------------------------------------------------- the mark table

struct MarkCase {
  const char* what;
  Values values;
  UCHAR width;                       // bus width of the part
  std::vector<USHORT> table;         // up to its end code; empty: no table
};
std::ostream& operator<<(std::ostream& os, const MarkCase& c) { return os << c.what; }

class ReadBackMark : public ReadBackTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ReadBackMark, OneWordAtTheLocation) {
  const MarkCase& c = GetParam();
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.data_width = c.width;
  if (c.width == 16) p.page_size = 1024, p.spare_size = 32;
  ASSERT_NE(MakeInitialized(kReadBack, p), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  EXPECT_EQ(mgr->HasSpecialBBmark(), !c.table.empty());
  const SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
  if (c.table.empty()) {
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(host().MemLiveBlocks(), 0u);
    return;
  }
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::vector<USHORT>(t, t + c.table.size()), c.table);
  EXPECT_EQ(host().MemLiveBlocks(), 1u);
  // Returned to the host with the scheme.
  Release();
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

std::vector<USHORT> MarkAt(ULONG loc, USHORT code) {
  std::vector<USHORT> t(loc, 0);
  t.push_back(code);
  t.push_back(15);
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackMark,
    ::testing::Values(MarkCase{"no style: the default mark", {}, 8, {}},
                      MarkCase{"style 0: the default mark, no location needed", {{kStyle, 0}}, 8, {}},
                      MarkCase{"style 0 ignores a bad location", {{kStyle, 0}, {kLocation, 999}}, 8, {}},
                      MarkCase{"style 3 at word 5", {{kStyle, 3}, {kLocation, 5}}, 8, MarkAt(5, 3)},
                      MarkCase{"style 1 at word 0", {{kStyle, 1}, {kLocation, 0}}, 8, MarkAt(0, 1)},
                      MarkCase{"style 6 at the last spare byte", {{kStyle, 6}, {kLocation, 63}}, 8, MarkAt(63, 6)},
                      MarkCase{"x16: style 5 at the last spare word", {{kStyle, 5}, {kLocation, 31}}, 16,
                               MarkAt(31, 5)}));

// A later job without a style scans by the default mark again.
TEST_F(ReadBackTest, EachJobItsOwnMark) {
  ASSERT_NE(Setup({{kStyle, 3}, {kLocation, 5}}), nullptr);
  ASSERT_TRUE(mgr->HasSpecialBBmark());
  host().ClearValue(kStyle);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
  const char* what;
  Values values;
  size_t mem_limit;  // 0: none
  std::string message;
};
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.what; }

class ReadBackRefusal : public ReadBackTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReadBackRefusal, SetUpStopsWithItsMessage) {
  const RefusalCase& c = GetParam();
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  if (c.mem_limit) host().SetMemAllocLimit(c.mem_limit);
  ASSERT_NE(Make(kReadBack), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, c.message);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
  // Nothing after the refusal reaches the event log.
  EXPECT_FALSE(Logged(kAdjust));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackRefusal,
    ::testing::Values(
        RefusalCase{"style without a location", {{kStyle, 3}}, 0, "'BBM RB: BB Mark Location' missed"},
        RefusalCase{"location at the spare size", {{kStyle, 3}, {kLocation, 64}}, 0,
                    "'BBM RB: BB Mark Location' has bad value"},
        RefusalCase{"location far out", {{kStyle, 1}, {kLocation, 0xFFFFFFFFu}}, 0,
                    "'BBM RB: BB Mark Location' has bad value"},
        RefusalCase{"style 7 is no mark code", {{kStyle, 7}, {kLocation, 5}}, 0, "'BBM RB: BB Mark Style' has bad value"},
        RefusalCase{"style 15 is the end code", {{kStyle, 15}, {kLocation, 5}}, 0,
                    "'BBM RB: BB Mark Style' has bad value"},
        RefusalCase{"no memory for the mark table", {{kStyle, 3}, {kLocation, 5}}, 1,
                    "No enough memory allocated for the BB mark table"}));

}  // namespace
