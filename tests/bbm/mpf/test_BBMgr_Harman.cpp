// The Harman partition schemes (0xbe, 0xdd) and the Qualcomm template under 0xd9: their mark
// tables by page size, their not-enough-blocks lines, V2's valid-page counts and the pages it
// leaves out. What they share with the template is tested on the template.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "MpfFixture.h"

namespace {
const ULONG kQMP = 0x1a, kHarman = 0xbe, kHarmanV2 = 0xdd, kOmap = 0xd9;

std::string Hex(ULONG id) { return (std::ostringstream() << "0x" << std::hex << id).str(); }

class HarmanTest : public MpfFixture {
 protected:
  BadBlockMgr::BB_SCHEME_PARAMS Geometry(UCHAR width, ULONG page, ULONG spare) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.data_width = width, p.page_size = page, p.spare_size = spare;
    return p;
  }
};

TEST_F(HarmanTest, Registered) {
  ExpectRegistered(kHarman, "Harman Multiple Partition style", "BBMgr_HarmanMPF");
  ExpectRegistered(kHarmanV2, "Harman Multiple Partition V2 style", "BBMgr_HarmanMPF_V2");
  // The same display name, and so the same scheme line, as 0x1a.
  ExpectRegistered(kOmap, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP");
  ExpectRegistered(kQMP, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF");
}

// ---------------------------------------------------------------- mark tables

struct TableCase {
  ULONG id;
  UCHAR width;
  ULONG page, spare;                   // words
  std::map<std::string, ULONG> extra;  // optional mark parameters
  size_t entries;                      // up to the end code
  std::map<size_t, USHORT> marks;      // non-zero entries
  const char* message = nullptr;       // refused
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << Hex(c.id) << " x" << int(c.width) << " " << c.page; }

class Tables : public HarmanTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(Tables, EntriesByScheme) {
  const TableCase& c = GetParam();
  SetPartitions({{0, 99, 90}, {100, 1023, 900}});
  for (const auto& v : c.extra) host().SetValue(v.first, v.second);
  ASSERT_NE(Make(c.id, Geometry(c.width, c.page, c.spare)), nullptr);
  const bool ok = Run([&] { mgr->Initialize(); });
  if (c.message) {
    EXPECT_FALSE(ok);
    ExpectLastError(553, c.message);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    return;
  }
  ASSERT_TRUE(ok) << host().Exceptions().back().message;
  EXPECT_TRUE(mgr->HasSpecialBBmark());
  std::vector<USHORT> expect(c.entries, 0);
  for (const auto& m : c.marks) expect[m.first] = m.second;
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), c.entries), expect);
}

const std::map<std::string, ULONG> kValid6 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 6}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Tables,
    ::testing::Values(
        // Harman: 64 entries whatever the page.
        TableCase{kHarman, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}},
        TableCase{kHarman, 8, 512, 16, {}, 64, {{0, 3}, {5, 3}, {63, 15}}},
        TableCase{kHarman, 8, 2048, 64, kValid6, 64, {{0, 3}, {6, 3}, {63, 15}}},
        TableCase{kHarman, 16, 256, 8, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}},
                  64, {{0, 5}, {2, 5}, {5, 5}, {63, 15}}},
        TableCase{kHarman, 32, 2048, 64, {}, 0, {}, "device data width specified niether 16 nor 8!?"},
        TableCase{kHarmanV2, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}},
        TableCase{kHarmanV2, 8, 512, 16, {}, 64, {{0, 3}, {5, 3}, {63, 15}}},
        // 0xd9: 16, 64 or 224 entries by the main area's bytes; this part's table is 0x1a's.
        TableCase{kOmap, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}},
        TableCase{kQMP, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}},
        TableCase{kOmap, 8, 512, 16, {}, 16, {{0, 3}, {5, 3}, {15, 15}}},
        TableCase{kOmap, 8, 512, 64, {}, 16, {{0, 3}, {5, 3}, {15, 15}}},
        TableCase{kOmap, 8, 4096, 128, {}, 224, {{0, 3}, {223, 15}}},
        TableCase{kOmap, 8, 4096, 128, kValid6, 224, {{0, 3}, {6, 3}, {223, 15}}},
        TableCase{kOmap, 16, 1024, 32, {}, 64, {{0, 1}, {63, 15}}},
        TableCase{kOmap, 16, 256, 8, {}, 16, {{0, 1}, {5, 1}, {15, 15}}},
        TableCase{kOmap, 8, 512, 16, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 15}}, 0, {},
                  "\"Bad Block Marker Offset\" lies beyond the bad-block mark table."},
        TableCase{kOmap, 8, 1024, 32, {}, 0, {},
                  "A main area of 1024 bytes a page is not supported: 512, 2048 or 4096 bytes."},
        TableCase{kOmap, 16, 2048, 64, {}, 224, {{0, 1}, {223, 15}}},
        TableCase{kOmap, 16, 512, 16, {}, 0, {},
                  "A main area of 1024 bytes a page is not supported: 512, 2048 or 4096 bytes."}),
    [](const ::testing::TestParamInfo<TableCase>& i) { return Hex(i.param.id) + "_" + std::to_string(i.index); });

// ---------------------------------------------------------------- not-enough-blocks lines

struct LineCase {
  ULONG id;
  const char* line;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << Hex(c.id); }
class Lines : public HarmanTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Lines, ShortPartitionFailsOnlyItsSocket) {
  const LineCase& c = GetParam();
  SetPartitions({{0, 99, 90}, {100, 1023, 900}});
  ASSERT_NE(MakeInitialized(c.id, Params(60)), nullptr);
  std::vector<ULONG> bad;
  for (ULONG b = 100; b < 125; ++b) bad.push_back(b);
  host().ClearLogs();
  EXPECT_EQ(Feed({{5, 6}, {}, bad}), 0);
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{c.line}));
  EXPECT_EQ(host().FailedDUTMask(), 0x4);
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{7, 5, 5, 5}));
  EXPECT_EQ(Translate(95), (std::vector<ULONG>{97, 95, 95, 95}));
}

INSTANTIATE_TEST_SUITE_P(Cases, Lines,
                         ::testing::Values(LineCase{kHarman, "Not enough blocks in partition 1 on DUT2 \n"},
                                           LineCase{kHarmanV2, "Not enough blocks in partition 1 on DUT2 \n"},
                                           LineCase{kOmap, "Not enough blocks in partition 1 on SKT 2 \n"}),
                         [](const ::testing::TestParamInfo<LineCase>& i) { return Hex(i.param.id); });

class LastSocket : public HarmanTest, public ::testing::WithParamInterface<ULONG> {};

// The scan that fails the job's last socket answers true.
TEST_P(LastSocket, ShortOnEverySocketAnswersTrue) {
  SetPartitions({{0, 9, 8}, {10, 1023, 900}});
  ASSERT_NE(MakeInitialized(GetParam(), Params()), nullptr);
  EXPECT_EQ(Feed({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}), 1);
  EXPECT_EQ(host().FailedDUTMask(), 0xF);
}

INSTANTIATE_TEST_SUITE_P(Cases, LastSocket, ::testing::Values(kHarman, kHarmanV2, kOmap),
                         [](const ::testing::TestParamInfo<ULONG>& i) { return Hex(i.param); });

// ---------------------------------------------------------------- V2's valid pages

// Six partitions of 10 blocks, partition 5 (blocks 40-49) with 3 data blocks.
std::vector<Part> SixParts() {
  std::vector<Part> parts;
  for (ULONG n = 0; n < 6; ++n) parts.push_back({n * 10, n * 10 + 9, n == 4 ? 3u : 5u});
  return parts;
}

TEST_F(HarmanTest, V2ReadsTheCountsOfTheUsedPartitionsFromTheFifthOn) {
  SetPartitions(SixParts());
  host().SetValue("QMP Partition 6 validpagecnt", 1);
  ASSERT_NE(Make(kHarmanV2, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Missing parameter: QMP Partition 5 validpagecnt");
  host().SetValue("QMP Partition 5 validpagecnt", 130);
  host().ClearValue("QMP Partition 6 validpagecnt");
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Missing parameter: QMP Partition 6 validpagecnt");
  host().SetValue("QMP Partition 6 validpagecnt", 1);
  // Partition 7 is absent: its count is never asked for.
  EXPECT_TRUE(Run([&] { mgr->Initialize(); }));
  // Four partitions: none is read.
  SetPartitions({{0, 9, 5}, {10, 19, 5}, {20, 29, 5}, {30, 39, 5}});
  host().ClearValue("QMP Partition 5 validpagecnt");
  host().ClearValue("QMP Partition 6 validpagecnt");
  EXPECT_TRUE(Run([&] { mgr->Initialize(); }));
  // Harman without V2 reads none.
  SetPartitions(SixParts());
  ASSERT_NE(Make(kHarman, Params()), nullptr);
  EXPECT_TRUE(Run([&] { mgr->Initialize(); }));
}

struct ValidCase {
  const char* what;
  ULONG count;                      // partition 5's valid pages
  std::map<ULONG, ULONG> programmed;  // block -> pages from 0 it gives (the others are left out)
};
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.what; }
class ValidPages : public HarmanTest, public ::testing::WithParamInterface<ValidCase> {};

TEST_P(ValidPages, PagesAfterPageRAreLeftOutOnEverySocket) {
  const ValidCase& c = GetParam();
  SetPartitions(SixParts());
  host().SetValue("QMP Partition 5 validpagecnt", c.count);
  host().SetValue("QMP Partition 6 validpagecnt", 256);  // r = 256 - 4 x 64 = 0 in block 54: page 0 only
  ASSERT_NE(MakeInitialized(kHarmanV2, Params()), nullptr);
  std::vector<UCHAR> window(size_t(60) * 64 * 2112, 0x5A);
  ImagePageInfo info = WindowOver(window);
  for (const int op : {int(AlgorithmTypes::DEV_OP_PROGRAM), int(AlgorithmTypes::DEV_OP_VERIFY)}) {
    host().SetCurrentOp(op);
    for (const auto& b : c.programmed)
      for (ULONG p = 0; p < 64; ++p) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        UCHAR* data[4] = {window.data(), window.data(), window.data(), window.data()};
        ASSERT_TRUE(Run([&] { mgr->PageDataGet(b.first, p, mode, data, info); }));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        UCHAR* want = p < b.second ? window.data() + (size_t(b.first) * 64 + p) * 2112 : nullptr;
        for (UCHAR* d : data) EXPECT_EQ(d, want) << "block " << b.first << " page " << p;
        // Reading gives every page.
        UCHAR* read = nullptr;
        ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(b.first, p, read, info); }));
        EXPECT_EQ(read, window.data() + (size_t(b.first) * 64 + p) * 2112);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidPages,
    ::testing::Values(
        // r = 130 - 2 x 64 = 2: pages 0 to 2 of block 42; blocks 40 and 41 whole.
        ValidCase{"count_130", 130, {{40, 64}, {41, 64}, {42, 3}, {43, 64}, {54, 1}}},
        ValidCase{"count_128", 128, {{42, 1}, {54, 1}}},
        ValidCase{"count_191", 191, {{42, 64}}},
        // Below (Length - 1) x 64: r wraps, nothing is left out.
        ValidCase{"count_100", 100, {{40, 64}, {41, 64}, {42, 64}}},
        ValidCase{"count_0", 0, {{42, 64}, {4, 64}}}),
    [](const ::testing::TestParamInfo<ValidCase>& i) { return std::string(i.param.what); });

}  // namespace
