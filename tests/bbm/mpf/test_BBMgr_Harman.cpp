// The Harman partition schemes (0xbe, 0xdd) and the Qualcomm partition scheme under 0xd9: their
// registration, V2's valid-page counts and the pages it leaves out. Their mark tables and lines
// are cases of test_BBMgr_PartitionCopies.cpp; what they share with the Qualcomm scheme is tested on it.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "MpfFixture.h"

namespace {
const ULONG kQMP = 0x1a, kHarman = 0xbe, kHarmanV2 = 0xdd, kOmap = 0xd9;

class HarmanTest : public MpfFixture {};

TEST_F(HarmanTest, Registered) {
  ExpectRegistered(kHarman, "Harman Multiple Partition style", "BBMgr_HarmanMPF");
  ExpectRegistered(kHarmanV2, "Harman Multiple Partition V2 style", "BBMgr_HarmanMPF_V2");
  // The same display name, and so the same scheme line, as 0x1a.
  ExpectRegistered(kOmap, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP");
  ExpectRegistered(kQMP, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF");
}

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
