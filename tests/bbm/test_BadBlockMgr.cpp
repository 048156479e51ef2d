#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <ostream>
#include <vector>

#include "BbmFixture.h"
#include "lm/LM_Phapi.h"

using AlgorithmTypes::DEV_OP_E;

class BaseTest : public BbmFixture {};

// ---------------------------------------------------------------- geometry

struct GeometryCase {
  UCHAR width;
  ULONG main, spare;
  ULONG page_bytes, main_bytes, spare_bytes, word;
};
std::ostream& operator<<(std::ostream& os, const GeometryCase& c) { return os << "x" << int(c.width); }

class Geometry : public BaseTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(Geometry, ByteSizesFollowTheBusWidth) {
  const GeometryCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.data_width = c.width, p.page_size = c.main, p.spare_size = c.spare;
  ASSERT_NE(Make(1, p), nullptr);
  EXPECT_EQ(mgr->m_page_sz_bytes, c.page_bytes);
  EXPECT_EQ(mgr->m_page_bytes, c.page_bytes);
  EXPECT_EQ(mgr->m_mainarea_sz_bytes, c.main_bytes);
  EXPECT_EQ(mgr->m_spare_sz_bytes, c.spare_bytes);
  EXPECT_EQ(mgr->m_dev_word_size, c.word);
  EXPECT_EQ(mgr->m_mainarea_sz, c.main);
  EXPECT_EQ(mgr->m_page_sz, c.main + c.spare);
  // Spare words are programmed once Initialize has run.
  EXPECT_EQ(mgr->NumWordsProgPerPageGet(0, 0), c.main);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(mgr->NumWordsProgPerPageGet(0, 0), c.main + c.spare);
  EXPECT_EQ(mgr->NumWordsReadPerPageGet(0, 0), c.main + c.spare);
}

INSTANTIATE_TEST_SUITE_P(Parts, Geometry,
                         ::testing::Values(GeometryCase{8, 2048, 64, 2112, 2048, 64, 1},
                                           GeometryCase{16, 1024, 32, 2112, 2048, 64, 2}));

TEST_F(BaseTest, DefaultsChangeNothing) {
  ASSERT_NE(Make(0), nullptr);
  int count = 0, pages = 0, page = 7, blk = 7;
  ULONG* list = nullptr;
  ULONG phys[4] = {};
  USHORT words[4] = {};
  EXPECT_EQ(mgr->GetBlocksToMarkBad(&count, &list, nullptr, &pages), 2);
  EXPECT_FALSE(mgr->FillBadBlocksWithZeros());
  EXPECT_FALSE(mgr->EraseBadBlockBeforeFillWithZeros());
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(mgr->GetNumBlocksPreProg(), 0);
  EXPECT_EQ(mgr->GetPreProgBlock(0, phys), 0xFFFFFFFFu);
  EXPECT_FALSE(mgr->BBMDisturbBlankCheck());
  EXPECT_EQ(mgr->BB_QueryStyle(), int(BadBlockMgr::BBMARK_DEFAULT));
  EXPECT_TRUE(mgr->BB_InitialHandleBBMark(0));
  EXPECT_EQ(mgr->BB_MarkQueryPage(0, 0, page, words, words), 0);
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 0, words), 0xFF00);
  EXPECT_EQ(mgr->BB_MarkGetNumPages(0), 0);
  EXPECT_EQ(mgr->BB_TableQueryPage(0, blk, page), 0);
  EXPECT_FALSE(mgr->BB_TableAnalyzeResult(0, nullptr));
  EXPECT_EQ(mgr->BB_TableGetNumPages(), 0);
  EXPECT_FALSE(mgr->BB_GetBadBlockInfo(nullptr));
  EXPECT_EQ(mgr->GetPIValue(nullptr, 0), 0);
  EXPECT_EQ(mgr->QueryExpOnChipECCState(3), 0);
  EXPECT_FALSE(mgr->NeedBBMStyleErase());
  EXPECT_EQ(mgr->ErrorBitsAllowedPerSector(0), -1);
  EXPECT_EQ(mgr->TotallyErrorBitsAllowedInBlock(0), -1);
  EXPECT_EQ(mgr->ReportBackBadBlock(nullptr), 0);
  EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
  EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
  EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
}

// ---------------------------------------------------------------- Initialize

struct AreaCase {
  ULONG start, size;
  bool ok;
};
std::ostream& operator<<(std::ostream& os, const AreaCase& c) { return os << c.start << "+" << c.size; }

class RequiredArea : public BaseTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(RequiredArea, MustFitTheDevice) {
  host().SetValue("Required good block area: Start block", GetParam().start);
  host().SetValue("Required good block area: Number of blocks", GetParam().size);
  ASSERT_NE(Make(1), nullptr);
  EXPECT_EQ(Run([&] { mgr->Initialize(); }), GetParam().ok);
  if (GetParam().ok) {
    EXPECT_EQ(mgr->m_needed_good_blk_start, GetParam().start);
    EXPECT_EQ(mgr->m_needed_good_blk_size, GetParam().size);
    EXPECT_TRUE(mgr->m_initialized);
  } else {
    ExpectLastError(553, "NeededGoodBlock area exceeds device size.");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RequiredArea,
                         ::testing::Values(AreaCase{0, 0, true}, AreaCase{1000, 24, true}, AreaCase{1000, 25, false},
                                           AreaCase{0, 1025, false},
                                           // start + size wraps to 1 in 32 bits
                                           AreaCase{0xFFFFFFFFu, 2, false}, AreaCase{2, 0xFFFFFFFFu, false}));

TEST_F(BaseTest, SpareAreaOptionIsPostedByName) {
  const struct {
    ULONG option;
    const char* line;
  } cases[] = {{0, "Spare Area settings = unused"}, {3, "Spare Area settings = ecc linux"},
               {5, "Spare Area settings = ecc imx31"}, {6, "Spare Area settings = unkonw option"}};
  for (const auto& c : cases) {
    host().SetValue("Spare area", c.option);
    host().ClearLogs();
    ASSERT_NE(MakeInitialized(1), nullptr);
    ASSERT_FALSE(host().EventLog().empty());
    EXPECT_EQ(host().EventLog().back(), c.line);
  }
}

TEST_F(BaseTest, ReportsBeforeInitializeAreRefused) {
  ASSERT_NE(Make(1), nullptr);
  // Calls the engine never makes before Initialize: the scheme's own guard.
  EXPECT_FALSE(Run([&] { mgr->ReportBadBlock(1, 5); }));
  ExpectLastError(32, "not intialized");
  EXPECT_FALSE(Run([&] { mgr->NewDevicesNotify(); }));
  ExpectLastError(32, "not intialized");
}

TEST_F(BaseTest, RepeatedInitializeStartsFreshTables) {
  const int tracked = MallocInfoCount();
  ASSERT_NE(MakeInitialized(1), nullptr);
  const int with_tables = MallocInfoCount();
  EXPECT_EQ(with_tables, tracked + 5);  // four socket tables and the scratch list
  ASSERT_EQ(Feed({{5, 6}}), 0);
  mgr->m_blk_bad_max = 3;
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(MallocInfoCount(), with_tables);  // the old tables went back
  EXPECT_EQ(mgr->m_bad_blk_cnt[0], 0u);
  EXPECT_EQ(mgr->m_bad_blk_found[0], 0u);
  // Reported by hand: the table is read before the check after the scan trims it to the maximum.
  ASSERT_TRUE(ReportByHand({{1, 2, 3, 4, 5}}));
  EXPECT_EQ(mgr->m_bad_blk_cnt[0], 4u);  // sized from the new maximum
  EXPECT_EQ(mgr->m_bad_blk_found[0], 5u);
  Release();
  EXPECT_EQ(MallocInfoCount(), tracked);
}

// ---------------------------------------------------------------- bookkeeping

TEST_F(BaseTest, ReportStoresUpToTheTableAndCountsEverything) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  // Reported by hand: bits above DUT 4, which the engine never sends, and the table read before
  // the check after the scan trims it. Bits above DUT 4 are not sockets.
  ASSERT_TRUE(Run([&] { mgr->ReportBadBlock(0xFFF5, 9); }));
  EXPECT_EQ(mgr->m_bad_blk_cnt[0], 1u);
  EXPECT_EQ(mgr->m_bad_blk_cnt[1], 0u);
  EXPECT_EQ(mgr->m_bad_blk_cnt[2], 1u);
  EXPECT_EQ(mgr->m_bad_blk_cnt[3], 0u);
  for (ULONG b = 100; b < 125; ++b) Run([&] { mgr->ReportBadBlock(2, b); });
  EXPECT_EQ(mgr->m_bad_blk_cnt[1], 21u);
  EXPECT_EQ(mgr->m_bad_blk_found[1], 25u);
  ULONG* list = nullptr;
  ULONG n = 0;
  ASSERT_TRUE(Run([&] { n = mgr->GetBadBlockTable(1, &list); }));
  ASSERT_EQ(n, 21u);
  for (ULONG i = 0; i < n; ++i) EXPECT_EQ(list[i], 100 + i);
  ASSERT_TRUE(Run([&] { n = mgr->GetBadBlockTable(3, &list); }));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(list[0], 0u);  // the scratch list is cleared between requests

  ASSERT_TRUE(Run([&] { mgr->NewDevicesNotify(); }));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(mgr->m_bad_blk_cnt[k], 0u);
    EXPECT_EQ(mgr->m_bad_blk_found[k], 0u);
  }
  EXPECT_EQ(mgr->m_bad_blk_table[1][0].BlkNum, 0u);
}

TEST_F(BaseTest, BadTableRequestsAreAsserted) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  ULONG* list = nullptr;
  EXPECT_FALSE(Run([&] { mgr->GetBadBlockTable(0, nullptr); }));
  ExpectLastError(32, "assert failed: pBBTable != NULL");
  EXPECT_FALSE(Run([&] { mgr->GetBadBlockTable(4, &list); }));
  ExpectLastError(32, "assert failed: nDUT < MAX_SOCKET_NUM");
}

struct CheckCase {
  const char* what;
  std::vector<std::vector<ULONG>> bad;  // per DUT index
  ULONG area_start, area_size;
  std::vector<std::string> posted;
  UCHAR failed;  // DUT mask
  bool result;
  bool in_given_order = false;  // reported one block at a time in the lists' order
};
std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.what; }

class BaseChecks : public BaseTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(BaseChecks, FailOnlyTheSocketsThatBreakALimit) {
  const CheckCase& c = GetParam();
  host().SetValue("Required good block area: Start block", c.area_start);
  host().SetValue("Required good block area: Number of blocks", c.area_size);
  host().SetSocketEnabled(1, false);  // DUT 4: disabled sockets are checked too
  ASSERT_NE(MakeInitialized(1), nullptr);
  bool result = false;
  std::vector<std::string> posted;
  if (c.in_given_order) {
    ASSERT_TRUE(ReportByHand(c.bad));
    host().ClearLogs();
    ASSERT_TRUE(Run([&] { result = mgr->BadBlocksReadNotify(); }));
    posted = host().EventLog();
  } else {
    host().ClearLogs();
    const int fed = Feed(c.bad);
    ASSERT_GE(fed, 0);
    result = fed == 1;
    posted = LogAfterPostedLists();
  }
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(posted, c.posted);
  UCHAR failed = 0;
  for (const auto& f : host().Failures()) {
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
    EXPECT_EQ(f.address, 0u);
    EXPECT_EQ(f.data, 1u);
    failed |= f.dut_mask;
  }
  EXPECT_EQ(host().Failures().size(), size_t(__builtin_popcount(c.failed)));
  EXPECT_EQ(failed, c.failed);
  for (int k = 0; k < 4; ++k) EXPECT_LE(mgr->m_bad_blk_cnt[k], mgr->m_blk_bad_max);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BaseChecks,
    ::testing::Values(
        CheckCase{"none", {{}, {}, {}, {}}, 0, 0, {}, 0, false},
        CheckCase{"within limits", {{5, 900}, Range(10, 20), {}, {}}, 0, 0, {}, 0, false},
        CheckCase{"block 0", {{0}, {3}, {}, {}}, 0, 0, {"Block 0 is bad on Skt4"}, 0x1, false},
        CheckCase{"too many", {{}, Range(100, 25), {}, {}}, 0, 0, {"To many bad blocks on Skt3, need:22 blocks"}, 0x2,
                  false},
        CheckCase{"area", {{}, {}, {9, 20}, {15}}, 10, 10,
                  {"Bad block in Required good block area on Skt1"}, 0x8, false},
        CheckCase{"area edges", {{9, 20}, {}, {10}, {19}}, 10, 10,
                  {"Bad block in Required good block area on Skt2", "Bad block in Required good block area on Skt1"},
                  0xC, false},
        CheckCase{"empty area", {{}, {}, {10}, {}}, 10, 0, {}, 0, false},
        CheckCase{"block 0 first", {{}, {0}, {}, {}}, 0, 5, {"Block 0 is bad on Skt3"}, 0x2, false},
        // An order the scan's table never gives (only blocks listed for marking follow it): the first broken rule counts.
        CheckCase{"area entry before block 0", {{}, {}, {12, 0}, {}}, 10, 10,
                  {"Bad block in Required good block area on Skt2"}, 0x4, false, true},
        CheckCase{"no socket left", {{0}, {0}, {0}, {0}}, 0, 0,
                  {"Block 0 is bad on Skt4", "Block 0 is bad on Skt3", "Block 0 is bad on Skt2",
                   "Block 0 is bad on Skt1"},
                  0xF, true}));

TEST_F(BaseTest, PostedListsShowCountsAndBlocks) {
  host().SetSocketEnabled(1, false);  // DUT 4
  ASSERT_NE(MakeInitialized(1), nullptr);
  host().ClearLogs();
  ASSERT_EQ(Feed({{3, 7}, {}, {1000}}), 0);  // the hand-over posts the lists
  EXPECT_EQ(host().EventLog(), (std::vector<std::string>{"Skt4 bad blocks= < 2> 3, 7,", "Skt3 bad blocks= < 0>",
                                                         "Skt2 bad blocks= < 1> 1000,", "Skt1 bad blocks= <disabled> "}));
  EXPECT_EQ(mgr->m_post_info_cnt, 1u);
}

TEST_F(BaseTest, LongListIsPostedInPiecesCutAfterACommaAndLosesNothing) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  host().ClearLogs();
  ASSERT_EQ(Feed({{}, Range(100, 25)}), 0);  // the hand-over posts the lists
  std::string expect = "Skt3 bad blocks= <25> found(only 21 listed)";
  for (ULONG b = 100; b < 121; ++b) expect += " " + std::to_string(b) + ",";
  const auto& log = host().EventLog();
  size_t first = 0, next = 0;
  while (first < log.size() && log[first].rfind("Skt3", 0) != 0) ++first;
  for (next = first + 1; next < log.size() && log[next].rfind("Skt2", 0) != 0; ++next) {
  }
  ASSERT_LT(next, log.size());
  std::string joined;
  const size_t pieces = next - first;
  for (size_t i = first; i < next; ++i) {
    EXPECT_LE(log[i].size(), 85u);
    EXPECT_EQ(log[i].back(), ',');
    joined += log[i];
  }
  EXPECT_GE(pieces, 2u);
  EXPECT_EQ(joined, expect);
}

TEST_F(BaseTest, MgrLogMsgCutsEveryWindowAfterItsLastComma) {
  ASSERT_NE(Make(1), nullptr);
  const struct {
    std::string text;
    bool commas;
  } cases[] = {{[] {
                  std::string s;
                  while (s.size() < 200) s += " 123,";
                  return s;
                }(),
                 true},
               {std::string(200, 'x'), false},
               {std::string(85, 'y'), false}};
  for (const auto& c : cases) {
    host().ClearLogs();
    ASSERT_TRUE(Run([&] { mgr->MgrLogMsg(c.text.c_str(), int(c.text.size() + 1)); }));
    std::string joined;
    for (const std::string& piece : host().EventLog()) {
      EXPECT_LE(piece.size(), 85u);
      EXPECT_FALSE(piece.empty());
      if (c.commas) {
        EXPECT_EQ(piece.back(), ',');
      }
      joined += piece;
    }
    EXPECT_EQ(joined, c.text);
  }
}

// ---------------------------------------------------------------- parameters and sizes

TEST_F(BaseTest, MandatoryParameter) {
  ASSERT_NE(Make(1), nullptr);
  ULONG v = 0;
  host().SetValue("Present", 77);
  bool ok = false;
  ASSERT_TRUE(Run([&] { ok = mgr->SFValueGetPrivate("Present", &v, 10, "bbm\\Caller"); }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, 77u);
  EXPECT_FALSE(Run([&] { mgr->SFValueGetPrivate("Absent one", &v, 1234, "bbm\\Caller"); }));
  ExpectLastError(553, "Missing parameter: Absent one");
  EXPECT_EQ(host().Exceptions().back().line, 1234);
  EXPECT_EQ(host().Exceptions().back().source, "bbm\\Caller");
}

struct SizeCase {
  ULONG dev_avail, die_avail_start, die_img_start, die_avail_end, die_img_end;
  const char* provided;  // device-parameter string 18; null = absent
  ULONG max_bytes;
  const char* message;   // null = passes
};
std::ostream& operator<<(std::ostream& os, const SizeCase& c) {
  return os << (c.provided ? c.provided : "absent") << " of " << c.max_bytes << ", device " << c.dev_avail;
}

class SizeCheck : public BaseTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeCheck, ImageMustFitTheSchemeAndTheDie) {
  const SizeCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.dev_avail_size = c.dev_avail;
  p.die_avail_start = c.die_avail_start, p.die_img_start = c.die_img_start;
  p.die_avail_end = c.die_avail_end, p.die_img_end = c.die_img_end;
  if (c.provided) host().SetDevParmString(18, c.provided);
  ASSERT_NE(Make(1, p), nullptr);
  bool ok = Run([&] { mgr->UserDataSizeCheck(c.max_bytes); });
  if (c.message) {
    EXPECT_FALSE(ok);
    ExpectLastError(41, c.message);
  } else {
    EXPECT_TRUE(ok);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SizeCheck,
    ::testing::Values(
        SizeCase{0, 0, 0, 0, 0, "1000", 1000, nullptr},
        SizeCase{0, 0, 0, 0, 0, "1001", 1000, "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
        SizeCase{0, 0, 0, 0, 0, nullptr, 0, nullptr},       // absent: 0 bytes
        SizeCase{0, 0, 0, 0, 0, "lots", 0, nullptr},        // not a number: 0 bytes
        SizeCase{0, 0, 0, 0, 0, "12abc", 11, "User data image size exceeds maximum available size (12 bytes provided, 11 bytes max)"},
        SizeCase{0, 0, 0, 0, 0, "99999999999", 1000, "User data image size exceeds maximum available size (4294967295 bytes provided, 1000 bytes max)"},
        SizeCase{5000, 0, 0, 2000, 1500, "6000", 9000,
                 "Whole user data image size exceeds whole maximum available size on the devic (6000 bytes provided, 5000 bytes max)"},
        SizeCase{5000, 100, 100, 2100, 3100, "1000", 9000,
                 "User data image size for the Die exceeds maximum available size on the Die (3000 bytes provided, 2000 bytes max)"},
        SizeCase{5000, 0, 0, 2000, 1500, "1000", 1000,
                 "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme (2000 bytes provided, 1000 bytes max)"},
        // die limits within the maximum, but the image itself is larger than the scheme allows
        SizeCase{5000, 0, 0, 0, 0, "1500", 1000,
                 "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme (1500 bytes provided, 1000 bytes max)"},
        SizeCase{5000, 0, 0, 2000, 1500, "1000", 2000, nullptr}));

TEST_F(BaseTest, SizeCheckAnswersTheProvidedSize) {
  host().SetDevParmString(18, "4096");
  ASSERT_NE(Make(1), nullptr);
  ULONG got = 0;
  ASSERT_TRUE(Run([&] { got = mgr->UserDataSizeCheck(5000); }));
  EXPECT_EQ(got, 4096u);
}

// ---------------------------------------------------------------- byte helpers

struct SwapCase {
  std::vector<UCHAR> in;
  ULONG count;
  UCHAR width;
  std::vector<UCHAR> out;  // empty: an error with the message
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const SwapCase& c) { return os << c.in.size() << " bytes x" << int(c.width); }

class SwapEndian : public BaseTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapEndian, SwapsEachUnit) {
  const SwapCase& c = GetParam();
  ASSERT_NE(Make(1), nullptr);
  std::vector<UCHAR> src = c.in, dst(c.in.size(), 0xEE), in_place = c.in;
  bool ok = Run([&] { mgr->BBMgr_SwapEndian(src.data(), c.count, dst.data(), c.width); });
  if (c.message) {
    EXPECT_FALSE(ok);
    ExpectLastError(553, c.message);
    return;
  }
  ASSERT_TRUE(ok);
  EXPECT_EQ(dst, c.out);
  EXPECT_EQ(src, c.in);
  ASSERT_TRUE(Run([&] { mgr->BBMgr_SwapEndian(in_place.data(), c.count, nullptr, c.width); }));
  EXPECT_EQ(in_place, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwapEndian,
    ::testing::Values(SwapCase{{1, 2, 3, 4}, 4, 16, {2, 1, 4, 3}, nullptr},
                      SwapCase{{1, 2, 3, 4, 5, 6, 7, 8}, 8, 32, {4, 3, 2, 1, 8, 7, 6, 5}, nullptr},
                      SwapCase{{1, 2, 3, 4}, 4, 8, {1, 2, 3, 4}, nullptr},
                      SwapCase{{1, 2, 3, 4}, 4, 0, {1, 2, 3, 4}, nullptr},  // the 8-bit part's width
                      SwapCase{{1, 2, 3}, 3, 16, {}, "wrong parameters A\n"},
                      SwapCase{{1, 2, 3, 4, 5, 6}, 6, 32, {}, "wrong parameters A\n"},
                      SwapCase{{1, 2, 3, 4}, 4, 24, {}, "wrong parameters 2\n"}));

TEST_F(BaseTest, SwapEndianDefaultsAndNullBuffers) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.data_width = 16, p.page_size = 1024, p.spare_size = 32;
  ASSERT_NE(Make(1, p), nullptr);
  std::vector<UCHAR> page(2112);
  for (size_t i = 0; i < page.size(); ++i) page[i] = UCHAR(i);
  ASSERT_TRUE(Run([&] { mgr->BBMgr_SwapEndian(page.data(), 0, nullptr, 0); }));  // one page, 16-bit words
  EXPECT_EQ(page[0], 1);
  EXPECT_EQ(page[1], 0);
  EXPECT_EQ(page[2110], UCHAR(2111));
  EXPECT_EQ(page[2111], UCHAR(2110));
  EXPECT_FALSE(Run([&] { mgr->BBMgr_SwapEndian(nullptr, 4, nullptr, 16); }));
  ExpectLastError(553, "wrong parameters 1\n");
  EXPECT_FALSE(Run([&] { mgr->BBMgr_SwapEndian(nullptr, 4, page.data(), 16); }));
  ExpectLastError(553, "wrong parameters 1\n");
}

TEST_F(BaseTest, FlexmemcpyKeepsLowBytesOrWholeWords) {
  ASSERT_NE(Make(1), nullptr);
  // 16-bit values as the engine's table scan delivers them: the low byte is the device's byte.
  const USHORT words[3] = {0xA011, 0xB022, 0xC033};
  std::vector<UCHAR> src(6);
  std::memcpy(src.data(), words, sizeof words);
  std::vector<UCHAR> dst(6, 0xEE);
  ASSERT_TRUE(Run([&] { mgr->BBTable_Flexmemcpy(dst.data(), src.data(), 3, 8); }));
  EXPECT_EQ(dst, (std::vector<UCHAR>{0x11, 0x22, 0x33, 0xEE, 0xEE, 0xEE}));
  ASSERT_TRUE(Run([&] { mgr->BBTable_Flexmemcpy(dst.data(), src.data(), 3, 16); }));
  EXPECT_EQ(dst, src);
  // Defaults: the bus width (8) and one page of words (2,112).
  std::vector<USHORT> page_words(2113, 0x5AFF);
  page_words[2111] = 0x5A77;
  std::vector<UCHAR> page(2 * 2113), out(2113, 0);
  std::memcpy(page.data(), page_words.data(), page.size());
  ASSERT_TRUE(Run([&] { mgr->BBTable_Flexmemcpy(out.data(), page.data(), 0, 0); }));
  EXPECT_EQ(out[2111], 0x77);
  EXPECT_EQ(out[2112], 0);
  EXPECT_FALSE(Run([&] { mgr->BBTable_Flexmemcpy(dst.data(), src.data(), 3, 32); }));
  ExpectLastError(553, "BBTable_Flexmemcpy Error\n");
}

// ---------------------------------------------------------------- socket failure

TEST_F(BaseTest, FailSocketPostsTheLineAndFailsThatSocketAlone) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  host().ClearLogs();
  const struct {
    ULONG dut;
    DEV_OP_E op;
    UCHAR mask;
    bool none_left;
  } cases[] = {{2, AlgorithmTypes::READ, 0x4, false},
               {0, AlgorithmTypes::READ, 0x1, false},
               {3, DEV_OP_E(7), 0x8, false},
               {1, AlgorithmTypes::READ, 0x2, true}};
  for (const auto& c : cases) {
    const std::string line = "line for DUT index " + std::to_string(c.dut);
    bool none_left = false;
    ASSERT_TRUE(Run([&] { none_left = c.op == AlgorithmTypes::READ ? mgr->FailSocket(c.dut, line.c_str())
                                                                       : mgr->FailSocket(c.dut, line.c_str(), 1, c.op); }));
    EXPECT_EQ(none_left, c.none_left);
    EXPECT_EQ(host().EventLog().back(), line);
    const auto& f = host().Failures().back();
    EXPECT_EQ(f.op, c.op);
    EXPECT_EQ(f.dut_mask, c.mask);
    EXPECT_EQ(f.address, 0u);
    EXPECT_EQ(f.data, 1u);
  }
}
