/*
 * Checks the manager's shared services: failing a socket, querying stored bad blocks, reading
 * declared parameters and formatting reports. The fixture-based tests build a manager with Make or
 * MakeInitialized, wrap calls that may raise an error in Run, and then read back what the host
 * recorded as log lines, failures and exceptions. Run returns false when the call raised, and
 * ExpectLastError then checks the code and text. The lookups by scheme code, source path and
 * declaration macro need no manager, so they are plain tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BbmFixture.h"

class ServicesTest : public BbmFixture {};

TEST_F(ServicesTest, FailSocketPostsFailsAndTellsARefusal) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  // Starts as true so that the false expected below can only come from the call's own return
  // value.
  bool refused = true;
  ASSERT_TRUE(Run([&] { refused = mgr->FailSocket(2, "a line", 0); }));
  EXPECT_FALSE(refused);
  EXPECT_EQ(host().EventLog().back(), "a line");
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].op, AlgorithmTypes::READ);
  // The mask has one bit per socket, 1 << dut, so socket 2 is recorded as 0x4.
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x4);
  EXPECT_EQ(host().Failures()[0].address, 0u);
  EXPECT_EQ(host().Failures()[0].data, 0u);
  // With socket 2 already failed, failing 0 and 1 leaves socket 3 alone, which sets up the refusal
  // below. A null text is accepted here.
  for (int k : {0, 1}) ASSERT_TRUE(Run([&] { refused = mgr->FailSocket(ULONG(k), nullptr); }));
  EXPECT_FALSE(refused);
  // Run still returns true: a refusal is reported through the return value, not raised as an
  // error.
  ASSERT_TRUE(Run([&] { refused = mgr->FailSocket(3, nullptr); }));  // the last socket left
  EXPECT_TRUE(refused);
  EXPECT_EQ(host().Failures().back().data, 1u);
  // Socket numbers run from 0 to 3, so 4 is the first one out of range. This does raise, and the
  // failed assertion arrives as error 32.
  EXPECT_FALSE(Run([&] { mgr->FailSocket(4, "x"); }));
  ExpectLastError(32, "assert failed: dut < MAX_SOCKET_NUM");
}

TEST_F(ServicesTest, FailSocketRecordsTheGivenValueAsTheAddress) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  // The two forms the table schemes report: (count, 0x4444) and (0x4242, 1).
  ASSERT_TRUE(Run([&] { mgr->FailSocket(1, nullptr, 0x4444, AlgorithmTypes::READ, 7); }));
  // The third argument is recorded as data and the last as address. Here 1 becomes the data and
  // 0x4242 the address, while the call above gives data 0x4444 at address 7.
  ASSERT_TRUE(Run([&] { mgr->FailSocket(2, nullptr, 1, AlgorithmTypes::READ, 0x4242); }));
  ASSERT_EQ(host().Failures().size(), 2u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(host().Failures()[0].address, 7u);
  EXPECT_EQ(host().Failures()[0].data, 0x4444u);
  EXPECT_EQ(host().Failures()[1].address, 0x4242u);
  EXPECT_EQ(host().Failures()[1].data, 1u);
}

TEST_F(ServicesTest, WordBytesExchangedOnlyFor16BitImagesHighByteFirst) {
  // Bytes are exchanged for one combination out of four: 16-bit width with option 8 off. Option 8
  // makes no difference to 8-bit images.
  const struct {
    UCHAR width;
    bool option8, exchanged;
  } cases[] = {{8, false, false}, {8, true, false}, {16, false, true}, {16, true, false}};
  for (const auto& c : cases) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.data_width = c.width;
    host().SetOptionFlag(8, c.option8);
    ASSERT_NE(Make(1, p), nullptr);
    // The width is cast to int because a UCHAR would be streamed as a character, not a number.
    EXPECT_EQ(mgr->WordBytesExchanged(), c.exchanged) << int(c.width) << c.option8;
  }
}

TEST_F(ServicesTest, StoredListLookUpsAnswerFromTheSocketsOwnList) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  // One list per socket in order: socket 0 gets three bad blocks, socket 1 none and socket 2 two.
  ASSERT_EQ(Feed({{5, 6, 9}, {}, {1000, 1023}}), 0);
  // The second index is the position in the socket's list, not a block number: entry 1 of {5, 6,
  // 9} is block 6. Entries 0 and 2 keep a replacement of 0.
  mgr->m_bad_blk_table[0][1].ReplBlk = 1010;  // block 6
  EXPECT_TRUE(mgr->IsStoredBad(0, 6));
  EXPECT_FALSE(mgr->IsStoredBad(0, 7));
  EXPECT_FALSE(mgr->IsStoredBad(1, 6));
  EXPECT_EQ(mgr->StoredReplacement(0, 6), 1010u);
  EXPECT_EQ(mgr->StoredReplacement(0, 5), 0u);  // listed, no replacement kept
  EXPECT_EQ(mgr->StoredReplacement(0, 7), 7u);  // not listed: itself
  // The search covers from up to, but not including, end, and returns end when it finds no good
  // block. From 5 with end 20, blocks 5 and 6 are listed, so the answer is 7; with end 6 the
  // search stops at 6 although that block is bad. A caller must therefore compare the result with
  // end before using it. An empty range, 20 to 20, also gives end.
  const struct {
    int dut;
    ULONG from, end, good;
  } cases[] = {{0, 5, 20, 7}, {0, 4, 20, 4}, {0, 9, 20, 10}, {0, 5, 7, 7}, {0, 5, 6, 6},
               {1, 5, 20, 5}, {2, 1000, 1024, 1001}, {2, 1023, 1024, 1024}, {0, 20, 20, 20}};
  for (const auto& c : cases)
    EXPECT_EQ(mgr->NextGoodBlock(c.dut, c.from, c.end), c.good) << c.dut << " " << c.from << " " << c.end;
}

// ---------------------------------------------------------------- declared parameters

namespace {
// The optional entry has no target, so its value shows up in its slot alone. In the last entry
// m_max = 0 is not a limit of zero: with m_max_dev_blocks set the device's block count is the
// bound, so 1024 passes and 1025 fails.
const BBParamDecl kDecls[] = {
    BB_MANDATORY("P start", .m_target = &BadBlockMgr::m_needed_good_blk_start),
    BB_OPTIONAL("P option", .m_max = 8),
    BB_MANDATORY("P size", .m_target = &BadBlockMgr::m_needed_good_blk_size, .m_max = 0, .m_max_dev_blocks = true,
                 .m_missing_text = "Own missing text", .m_range_text = "Own range text"),
};

struct ReadParamsCase {
  const char* what;
  std::vector<std::pair<const char*, ULONG>> values;  // what the job holds
  bool ok;
  const char* message;               // of error 553
  // A slot still holding 7 was not written, as no case supplies 7 as a value.
  std::vector<ULONG> slots;          // after the call (from 7, 7, 7)
  std::vector<bool> found;
  ULONG start, size;                 // the targets after the call (from 1, 2)
};

// Reading stops at the first error, and whatever was stored before it stays. With "P start"
// absent, the supplied "P size" is not reached. A value over its limit is marked found but not
// stored: "P option" = 9 leaves found true and the slot at 7.
const ReadParamsCase kReadParamsCases[] = {
    {"all there", {{"P start", 3}, {"P option", 8}, {"P size", 1024}}, true, nullptr, {3, 8, 1024},
     {true, true, true}, 3, 1024},
    {"optional absent", {{"P start", 3}, {"P size", 4}}, true, nullptr, {3, 7, 4}, {true, false, true}, 3, 4},
    {"mandatory absent", {{"P option", 1}, {"P size", 4}}, false, "Missing parameter: P start", {7, 7, 7},
     {false, false, false}, 1, 2},
    {"own missing text, earlier values kept", {{"P start", 5}}, false, "Own missing text", {5, 7, 7},
     {true, false, false}, 5, 2},
    {"above a number", {{"P start", 5}, {"P option", 9}}, false, "P option: 9 is above the largest value 8",
     {5, 7, 7}, {true, true, false}, 5, 2},
    {"above the device", {{"P start", 5}, {"P size", 1025}}, false, "Own range text", {5, 7, 7},
     {true, false, true}, 5, 2},
};

// WithParamInterface is used instead of TestWithParam because BbmFixture already derives from
// ::testing::Test, and a second copy of that base would be ambiguous.
class ReadParams : public BbmFixture, public ::testing::WithParamInterface<ReadParamsCase> {};
}  // namespace

TEST_P(ReadParams, ReadsInOrderIntoTargetsAndSlots) {
  const ReadParamsCase& c = GetParam();
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  ASSERT_NE(Make(1), nullptr);
  // Distinct starting values reveal whether a target was written; a failing case expects 1 or 2 to
  // survive where reading did not get that far.
  mgr->m_needed_good_blk_start = 1;
  mgr->m_needed_good_blk_size = 2;
  ULONG slots[3] = {7, 7, 7};
  bool found[3] = {false, false, false};
  bool result = false;
  // A bad parameter raises instead of returning false, so the outcome is compared through Run, and
  // result is checked only when the call came back.
  EXPECT_EQ(Run([&] { result = mgr->ReadParams(kDecls, "bbm\\Caller", slots, found); }), c.ok);
  if (c.ok) {
    EXPECT_TRUE(result);
    EXPECT_TRUE(host().Exceptions().empty());
  } else {
    ExpectLastError(553, c.message);
    EXPECT_EQ(host().Exceptions().back().source, "bbm\\Caller");
  }
  EXPECT_EQ(std::vector<ULONG>(slots, slots + 3), c.slots);
  EXPECT_EQ(std::vector<bool>(found, found + 3), c.found);
  EXPECT_EQ(mgr->m_needed_good_blk_start, c.start);
  EXPECT_EQ(mgr->m_needed_good_blk_size, c.size);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadParams, ::testing::ValuesIn(kReadParamsCases));

// A scheme's list names its own parameters first, then those of the classes below it.
TEST(DeclaredParams, ListedOwnFirstThenTheBases) {
  BadBlockMgr::BB_QUERY_FUNC q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x3C, &q));
  std::vector<std::string> names;
  // The "!" prefix marks mandatory entries, so a single comparison covers names, order and the
  // mandatory flag.
  for (const BBParamDecl* d : BadBlockMgr::SchemeParams(q))
    names.push_back(std::string(d->m_mandatory ? "!" : "") + d->m_name);
  EXPECT_EQ(names, (std::vector<std::string>{"!Bad Block Marker Offset", "Bad Block Mark Masks",
                                             "Required good block area: Start block",
                                             "Required good block area: Number of blocks", "Spare area"}));
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0xB5, &q));  // an alias lists its class's
  EXPECT_EQ(BadBlockMgr::SchemeParams(q).size(), 3u);
  // A null query function yields an empty list rather than an error.
  EXPECT_TRUE(BadBlockMgr::SchemeParams(nullptr).empty());
}

// ---------------------------------------------------------------- formatted reports

TEST_F(ServicesTest, FormattedFailurePostsTheLineWithItsRecord) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  // The numbers after the format feed the text alone. The line says DUT4 while the failure is
  // recorded for socket 1, mask 0x2, with the defaults data 1 and address 0.
  ASSERT_TRUE(Run([&] { mgr->FailSocketF(1, "Not enough blocks in partition %d on DUT%d \n", 3, 4); }));
  // The record form sets data and value explicitly, and value is what ends up as the failure's
  // address.
  ASSERT_TRUE(Run([&] { mgr->FailSocketF({.dut = 2, .data = 0x4444, .value = 7}, "Too many %s", "bad"); }));
  const auto& log = host().EventLog();
  ASSERT_GE(log.size(), 2u);
  // Counts from the end of the log, so lines posted earlier do not matter.
  EXPECT_EQ(log[log.size() - 2], "Not enough blocks in partition 3 on DUT4 \n");
  EXPECT_EQ(log.back(), "Too many bad");
  ASSERT_EQ(host().Failures().size(), 2u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(host().Failures()[0].data, 1u);
  EXPECT_EQ(host().Failures()[0].address, 0u);
  EXPECT_EQ(host().Failures()[1].dut_mask, 0x4);
  EXPECT_EQ(host().Failures()[1].data, 0x4444u);
  EXPECT_EQ(host().Failures()[1].address, 7u);
}

TEST_F(ServicesTest, FormattedErrorAndLogLineKeepLongTexts) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  // At 300 characters, the name would expose truncation by a small fixed-size formatting buffer.
  const std::string long_name(300, 'x');
  mgr->PostF("%s=%u", long_name.c_str(), 42u);
  EXPECT_EQ(host().EventLog().back(), long_name + "=42");
  EXPECT_EQ(BBFormat("%s|%-4d|", long_name.c_str(), 7), long_name + "|7   |");
  EXPECT_FALSE(Run([&] { mgr->ReportErrorF(ERR_PARAM, 1, "src", "%s: %u is above the largest value %u", "N", 29u, 28u); }));
  ExpectLastError(553, "N: 29 is above the largest value 28");
}

TEST(SourceNamesTest, FileAndSourceNamesComeFromThePath) {
  // Being constexpr, this also requires the path to be parsed at compile time; a constructor that
  // cannot run in a constant expression would break the build.
  constexpr BBSourceNames a{"", "/work/x/bbm/mpf/BBMgr_Skip_Partition.cpp"};
  EXPECT_STREQ(a.m_file, "BBMgr_Skip_Partition");
  EXPECT_STREQ(a.m_source, "bbm\\mpf\\BBMgr_Skip_Partition");
  // The last bbm/ folder counts; a prefix goes before the file's stem.
  constexpr BBSourceNames b{"..\\", "/tmp/bbm/clone/bbm/bbt/BBMgr_MPF_IECC.cpp"};
  // The prefix goes into m_file but leaves m_source unchanged.
  EXPECT_STREQ(b.m_file, "..\\BBMgr_MPF_IECC");
  EXPECT_STREQ(b.m_source, "bbm\\bbt\\BBMgr_MPF_IECC");
  // A folder name ending in bbm is not the folder; dots in folders are not the extension.
  constexpr BBSourceNames c{"", "/a.b/xbbm/bbm/BBMgr_None.cpp"};
  EXPECT_STREQ(c.m_file, "BBMgr_None");
  EXPECT_STREQ(c.m_source, "bbm\\BBMgr_None");
}

TEST(ParamRecordTest, NamedFieldsKeepTheirDefaults) {
  constexpr BBParamDecl a = BB_MANDATORY("A");
  // Fields set by name must follow the order in which the struct declares them, though those in
  // between may be skipped and keep their defaults.
  constexpr BBParamDecl b = BB_OPTIONAL("B", .m_max = 16, .m_range_text = "B is above 16.");
  EXPECT_TRUE(a.m_mandatory);
  EXPECT_EQ(a.m_target, nullptr);
  EXPECT_EQ(a.m_max, BB_PARAM_ANY);
  EXPECT_FALSE(a.m_max_dev_blocks);
  EXPECT_EQ(a.m_missing_text, nullptr);
  EXPECT_FALSE(b.m_mandatory);
  EXPECT_EQ(b.m_max, 16u);
  EXPECT_STREQ(b.m_range_text, "B is above 16.");
}
