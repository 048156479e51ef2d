// "EMP File System for SDKR2A": blocks 0 and 1 must be good, marks in spare words 0, 1 and 5,
// and the target's spare check.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bbm/BbmFixture.h"
#include "bbm/FailureRecords.h"
#include "bbm/skip/BBMgr_EMP_SDKR2A.h"

namespace {

const ULONG kEmp = 0x92;

class EmpTest : public BbmFixture {
 protected:
  BBMgr_EMP_SDKR2A* Emp() { return dynamic_cast<BBMgr_EMP_SDKR2A*>(mgr); }
  BadBlockMgr::BB_SCHEME_PARAMS Width(UCHAR width) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.data_width = width;
    if (width != 8) p.page_size = 1024, p.spare_size = 32;
    return p;
  }
};

// ---------------------------------------------------------------- blocks 0 and 1

using failures::Failure;

struct FileSystemBlockCase {
  const char* what;
  std::vector<std::vector<ULONG>> bad;  // per DUT index
  int fed;                              // 0 taken, 1 refused (no socket left)
  std::vector<std::string> lines;       // posted by the check after the scan
  std::vector<Failure> failures;
};
std::ostream& operator<<(std::ostream& os, const FileSystemBlockCase& c) { return os << c.what; }

const FileSystemBlockCase kFileSystemBlockCases[] = {
    {"block 2 and above are skipped", {{2, 9}, {}, {700}}, 0, {}, {}},
    {"IFBS block bad on DUT 3", {{}, {}, {1, 7}}, 0, {"\tIFBS block of DUT3\tis bad\n"}, {{0x4, 0, 0}}},
    // The base's check reports a bad block 0 first; the scheme reports it again.
    {"MBBS block bad on DUT 1", {{0}}, 0, {"Block 0 is bad on Skt4", "\tMBBS block of DUT1\tis bad\n"},
     {{0x1, 0, 1}, {0x1, 0, 0}}},
    {"both on DUT 2, in list order", {{}, {0, 1, 5}}, 0,
     {"Block 0 is bad on Skt3", "\tMBBS block of DUT2\tis bad\n", "\tIFBS block of DUT2\tis bad\n"},
     {{0x2, 0, 1}, {0x2, 0, 0}, {0x2, 0, 0}}},
    {"several sockets in socket order", {{}, {1}, {}, {1}}, 0,
     {"\tIFBS block of DUT2\tis bad\n", "\tIFBS block of DUT4\tis bad\n"}, {{0x2, 0, 0}, {0x8, 0, 0}}},
    {"the last socket refused", {{1}, {1}, {1}, {1}}, 1,
     {"\tIFBS block of DUT1\tis bad\n", "\tIFBS block of DUT2\tis bad\n", "\tIFBS block of DUT3\tis bad\n",
      "\tIFBS block of DUT4\tis bad\n"},
     {{0x1, 0, 0}, {0x2, 0, 0}, {0x4, 0, 0}, {0x8, 0, 0}}},
};

class EmpFileSystemBlocks : public EmpTest, public ::testing::WithParamInterface<FileSystemBlockCase> {};

TEST_P(EmpFileSystemBlocks, FailTheirSocket) {
  const FileSystemBlockCase& c = GetParam();
  ASSERT_NE(MakeInitialized(kEmp), nullptr);
  host().ClearLogs();
  EXPECT_EQ(Feed(c.bad), c.fed);
  EXPECT_EQ(LogAfterPostedLists(), c.lines);
  EXPECT_EQ(failures::Recorded(host(), AlgorithmTypes::READ), c.failures);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmpFileSystemBlocks, ::testing::ValuesIn(kFileSystemBlockCases));

// The image goes by the plain skip rule from block 0 even on a socket that fails.
TEST_F(EmpTest, ImageBlock1TranslatesPastTheBadIfbsBlock) {
  ASSERT_NE(MakeInitialized(kEmp), nullptr);
  ASSERT_EQ(Feed({{}, {}, {1, 7}}), 0);
  EXPECT_EQ(Devs(2, 0, 7), (std::vector<ULONG>{0, 2, 3, 4, 5, 6, 8}));
  EXPECT_EQ(Devs(0, 0, 2), (std::vector<ULONG>{0, 1}));
}

// ---------------------------------------------------------------- mark table

TEST_F(EmpTest, MarksInSpareWords0And1And5OnBothWidths) {
  for (UCHAR width : {UCHAR(8), UCHAR(16)}) {
    SCOPED_TRACE(int(width));
    ASSERT_NE(Make(kEmp, Width(width)), nullptr);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
    const SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::vector<USHORT>(t, t + 7), (std::vector<USHORT>{3, 3, 0, 0, 0, 3, 15}));
    EXPECT_TRUE(mgr->HasSpecialBBmark());
    ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
    EXPECT_EQ(mgr->GetSpecialBBmark(), t);  // made once for the object
    EXPECT_EQ(host().MemLiveBlocks(), 1u);
  }
}

TEST_F(EmpTest, OtherWordSizeIsRefused) {
  ASSERT_NE(Make(kEmp, Width(32)), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "device\tdata width specified niether 16\tnor\t8!?");
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
}

// Without its table the scheme does not claim a special mark: the scan keeps its default one.
TEST_F(EmpTest, NoMemoryForTheTableKeepsTheDefaultMark) {
  host().SetMemAllocLimit(0);
  ASSERT_NE(MakeInitialized(kEmp), nullptr);
  EXPECT_TRUE(host().Exceptions().empty());
  EXPECT_TRUE(mgr->m_initialized);
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
}

// ---------------------------------------------------------------- spare check

// 512 bytes, all `fill` but one byte set to `value` at `at`.
std::vector<UCHAR> Sector(UCHAR fill, size_t at = 0, UCHAR value = 0) {
  std::vector<UCHAR> s(512, fill);
  if (value != fill) s[at] = value;
  return s;
}

struct EccCase {
  const char* what;
  std::vector<UCHAR> data;
  std::vector<UCHAR> code;
};
std::ostream& operator<<(std::ostream& os, const EccCase& c) { return os << c.what; }

// Worked out by hand from the parity rules: an all-equal sector has every parity 0; one set bit
// gives the line parities of its index (odd ones its bits, even ones their complement, as the
// overall parity is 1) and the column parities of its bit position; every bit is complemented.
const EccCase kEccCases[] = {
    {"erased", Sector(0xFF), {0xFF, 0xFF, 0xFF}},
    {"zeros", Sector(0x00), {0xFF, 0xFF, 0xFF}},
    {"bit 0 of byte 0", Sector(0x00, 0, 0x01), {0xAA, 0xAA, 0xAA}},
    {"bit 7 of byte 511", Sector(0x00, 511, 0x80), {0x55, 0x55, 0x55}},
    {"bit 0 of byte 1", Sector(0x00, 1, 0x01), {0xA9, 0xAA, 0xAA}},
    {"bit 7 of byte 0", Sector(0x00, 0, 0x80), {0xAA, 0xAA, 0x56}},
};

class EmpEcc : public EmpTest, public ::testing::WithParamInterface<EccCase> {};

TEST_P(EmpEcc, KnownAnswers) {
  std::vector<UCHAR> data = GetParam().data, code(3, 0x11);
  BBMgr_EMP_SDKR2A::LLCalculateECC512(data.data(), code.data());
  EXPECT_EQ(code, GetParam().code);
  EXPECT_EQ(data, GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmpEcc, ::testing::ValuesIn(kEccCases));

// A page whose four sectors are the last four known answers, and its spare with their codes in
// bytes 11 to 22 (the rest of the spare any value).
struct CheckedPage {
  std::vector<UCHAR> page, spare;
  CheckedPage() : spare(64, 0x5A) {
    for (size_t i = 0; i < 4; ++i) {
      const EccCase& c = kEccCases[2 + i];
      page.insert(page.end(), c.data.begin(), c.data.end());
      std::copy(c.code.begin(), c.code.end(), spare.begin() + long(11 + 3 * i));
    }
  }
  void SwapWords() {
    BBMgr_EMP_SDKR2A::SwapBuff(page.data(), ULONG(page.size()));
    BBMgr_EMP_SDKR2A::SwapBuff(spare.data(), ULONG(spare.size()));
  }
};

TEST_F(EmpTest, CompareSpareValue) {
  const struct {
    const char* what;
    int changed;  // spare byte changed, -1 none
    bool same;
  } cases[] = {
      {"all four codes in place", -1, true},
      {"a byte before the codes is not compared", 10, true},
      {"a byte after them is not compared", 23, true},
      {"sector 0's first code byte", 11, false},
      {"sector 3's last code byte, after sectors 0 to 2 matched", 22, false},
  };
  for (UCHAR width : {UCHAR(8), UCHAR(16)}) {
    ASSERT_NE(MakeInitialized(kEmp, Width(width)), nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " x" + std::to_string(width));
      CheckedPage p;
      if (c.changed >= 0) p.spare[size_t(c.changed)] ^= 0x01;
      // A x16 device's page holds words whose bytes come exchanged.
      if (width == 16) p.SwapWords();
      const std::vector<UCHAR> page = p.page, spare = p.spare;
      EXPECT_EQ(Emp()->CompareSpareValue(p.page.data(), p.spare.data()), c.same);
      EXPECT_EQ(p.page, page);  // the check works on copies
      EXPECT_EQ(p.spare, spare);
    }
  }
}

// SwapBuff: tests/bbm/skip/test_PlainSkipSchemes.cpp, with the Reed-Solomon scheme's.

}  // namespace
