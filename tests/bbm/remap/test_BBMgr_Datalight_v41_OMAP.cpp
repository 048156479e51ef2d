// "FlashFX Pro 4.1 with OMAP": the on-chip ECC split by block (a signed compare), the reported
// ECC position with its limit and warning, and the one spare byte it adds to the map pages.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DatalightFixture.h"
#include "bbm/remap/BBMgr_Datalight_v41_OMAP.h"

using namespace ffx;

namespace {

using PageBytes = std::vector<UCHAR>;

class DatalightOmap : public DatalightFixture {};

// With given false the setting is left unset, which tests the default of four blocks. Each pair in
// block_mask is a block number and the mask expected for it, 15 from the split on and 0 below it.
struct SplitCase {
  const char* what;
  bool given;
  ULONG count;
  std::vector<std::pair<int, int>> block_mask;
};
std::ostream& operator<<(std::ostream& os, const SplitCase& c) { return os << c.what; }

class OmapSplit : public DatalightFixture, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(OmapSplit, OnChipEccFromTheBlockCountOnComparedSigned) {
  const SplitCase& c = GetParam();
  std::map<std::string, ULONG> values;
  if (c.given) values["OMAP ECC Block Cnt"] = c.count;
  ASSERT_NE(Start(kOmap, values), nullptr);
  // A block gets 15 when its number, as a signed value, is not below the count. With 0xFFFFFFFF
  // the count is -1, so block 0 gets 15 and block -2 gets 0; an unsigned compare would give block
  // 0 no mask.
  for (const auto& bm : c.block_mask) EXPECT_EQ(mgr->QueryExpOnChipECCState(bm.first), bm.second) << bm.first;
}

// The two extreme counts pin the sign: 0x80000000 is the lowest signed number, so even block -1
// lies above it, and 0x7FFFFFFF is the highest, so block 0x7FFFFFFE still lies below.
INSTANTIATE_TEST_SUITE_P(
    Cases, OmapSplit,
    ::testing::Values(SplitCase{"default_four", false, 0, {{0, 0}, {3, 0}, {4, 15}, {1001, 15}, {-1, 0}}},
                      SplitCase{"zero", true, 0, {{0, 15}, {3, 15}, {-1, 0}}},
                      SplitCase{"thousand", true, 1000, {{999, 0}, {1000, 15}, {1001, 15}}},
                      SplitCase{"minus_one", true, 0xFFFFFFFFu, {{0, 15}, {1, 15}, {-1, 15}, {-2, 0}}},
                      SplitCase{"most_negative", true, 0x80000000u, {{0, 15}, {-1, 15}, {1023, 15}}},
                      SplitCase{"most_positive", true, 0x7FFFFFFFu, {{0, 0}, {1023, 0}, {0x7FFFFFFE, 0}}}),
    [](const ::testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.what); });

// A value up to 51 is taken as it is. From 52 on the position falls back to the default 2 instead
// of being clamped to 51, and set-up still succeeds.
struct PosCase {
  const char* what;
  bool given;
  ULONG value;
  USHORT pos;
  std::vector<std::string> lines;
};
std::ostream& operator<<(std::ostream& os, const PosCase& c) { return os << c.what; }

class OmapEccPosition : public DatalightFixture, public ::testing::WithParamInterface<PosCase> {};

TEST_P(OmapEccPosition, BelowTheLimitOrAWarning) {
  const PosCase& c = GetParam();
  std::map<std::string, ULONG> values;
  if (c.given) values["ECC store from"] = c.value;
  ASSERT_NE(Start(kOmap, values), nullptr);
  std::vector<std::string> lines;
  for (const auto& l : host().EventLog())
    if (l.find("ECC") != std::string::npos) lines.push_back(l);
  // The order counts: the warning with the refused value comes first, then the result line with
  // the position really used. These texts end in a line break, which the comparison includes.
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(static_cast<BBMgrDatalight_v41_OMAP*>(mgr)->m_ecc_pos, c.pos);
}

const std::string kResult = "OMAP ECC result store from #";
INSTANTIATE_TEST_SUITE_P(
    Cases, OmapEccPosition,
    ::testing::Values(
        PosCase{"default", false, 0, 2, {kResult + "2 byte of spare area, 0 based.\n"}},
        PosCase{"zero", true, 0, 0, {kResult + "0 byte of spare area, 0 based.\n"}},
        PosCase{"last_below_the_limit", true, 51, 51, {kResult + "51 byte of spare area, 0 based.\n"}},
        PosCase{"at_the_limit",
                true,
                52,
                2,
                {"WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n",
                 kResult + "2 byte of spare area, 0 based.\n"}},
        PosCase{"sixty",
                true,
                60,
                2,
                {"WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n",
                 kResult + "2 byte of spare area, 0 based.\n"}}),
    [](const ::testing::TestParamInfo<PosCase>& i) { return std::string(i.param.what); });

// The map pages are those of FlashFX Pro 3.0 but for spare byte 3 of the 8-bit byte order.
TEST_F(DatalightOmap, MapPagesDifferFromV3InSpareByteThreeOnly) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "16-bit" : "8-bit");
    // Both schemes get the same sets, among them a bad top block and a bad block inside the
    // reserve, so that the entries and the place of the map blocks vary too.
    const std::vector<std::vector<ULONG>> bad = {{}, {5, 1023}, {1010}, {7}};
    ASSERT_NE(Start(kV3, {}, Geometry(wide)), nullptr);
    ASSERT_TRUE(Scan(bad));
    // The 3.0 pages are kept as copies, since the next Start puts another manager in place of the
    // one that made them.
    std::vector<PageBytes> v3;
    for (int dut = 0; dut < 4; ++dut)
      for (int copy = 0; copy < 2; ++copy) v3.push_back(MapPage(dut, copy));
    ASSERT_NE(Start(kOmap, {}, Geometry(wide)), nullptr);
    ASSERT_TRUE(Scan(bad));
    for (int dut = 0; dut < 4; ++dut)
      for (int copy = 0; copy < 2; ++copy) {
        // The pages were pushed by DUT and then by copy, so DUT index 2, copy 1 is element 5.
        PageBytes want = v3[size_t(2 * dut + copy)];
        // On a 16-bit device neighbouring bytes are exchanged, so byte 3 of the 8-bit order is
        // found at 2.
        want[kMain + (wide ? 2 : 3)] = 0x00;
        EXPECT_EQ(MapPage(dut, copy), want) << "DUT index " << dut << " copy " << copy;
      }
  }
}

}  // namespace
