#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bbm/BbmFixture.h"
#include "bbm/skip/BBMgr_Magellan_Nav_Skip.h"
#include "bbm/skip/BBMgr_Skip_BBMark.h"

namespace {

const ULONG kMagellan = 0x96, kBBMark = 0x3C;
const char kOffset[] = "Bad Block Marker Offset";
const char kMasks[] = "Bad Block Mark Masks";

// The codes a table holds, as {word: code} for every word before the end, and where it ends.
struct Codes {
  std::map<ULONG, USHORT> marks;
  ULONG end;
};

Codes Read(const SpecialBBMarkTable* t, ULONG entries) {
  Codes c{{}, entries};
  for (ULONG i = 0; i < entries; ++i) {
    if (t[i] == 15) {
      c.end = i;
      break;
    }
    if (t[i]) c.marks[i] = t[i];
  }
  return c;
}

class MarkSchemeTest : public BbmFixture {
 protected:
  BadBlockMgr::BB_SCHEME_PARAMS Width(UCHAR width) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.data_width = width;
    if (width == 16) p.page_size = 1024, p.spare_size = 32;
    return p;
  }
};

// ---------------------------------------------------------------- special-mark scheme

struct BBMarkCase {
  const char* what;
  UCHAR width;
  ULONG off;
  bool masks_given;
  ULONG masks;
  std::map<ULONG, USHORT> marks;
};
std::ostream& operator<<(std::ostream& os, const BBMarkCase& c) { return os << c.what; }

class BBMarkTable : public MarkSchemeTest, public ::testing::WithParamInterface<BBMarkCase> {};

TEST_P(BBMarkTable, MarksFromOffsetAndMasks) {
  const BBMarkCase& c = GetParam();
  host().SetValue(kOffset, c.off);
  if (c.masks_given) host().SetValue(kMasks, c.masks);
  ASSERT_NE(MakeInitialized(kBBMark, Width(c.width)), nullptr);
  SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  const Codes codes = Read(t, 32);
  EXPECT_EQ(codes.end, 31u);
  EXPECT_EQ(codes.marks, c.marks);
  EXPECT_EQ(mgr->HasSpecialBBmark(), !c.marks.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BBMarkTable,
    ::testing::Values(
        BBMarkCase{"x8 offset 2", 8, 2, false, 0, {{0, 3}, {2, 3}, {5, 3}}},
        BBMarkCase{"x8 offset 0", 8, 0, false, 0, {{0, 3}, {5, 3}}},
        BBMarkCase{"x8 offset 5", 8, 5, false, 0, {{0, 3}, {5, 3}}},
        BBMarkCase{"x8 offset 3 marks that byte", 8, 3, false, 0, {{0, 3}, {3, 3}, {5, 3}}},
        BBMarkCase{"x8 ignores the masks", 8, 7, true, 2, {{0, 3}, {5, 3}, {7, 3}}},
        BBMarkCase{"x8 offset 30, the last word", 8, 30, false, 0, {{0, 3}, {5, 3}, {30, 3}}},
        BBMarkCase{"x8 offset 31 is the end code", 8, 31, false, 0, {{0, 3}, {5, 3}}},
        BBMarkCase{"x8 offset beyond the table", 8, 32, false, 0, {{0, 3}, {5, 3}}},
        BBMarkCase{"x8 offset far beyond the table", 8, 0x10000, false, 0, {{0, 3}, {5, 3}}},
        BBMarkCase{"x16 masks absent, offset 7", 16, 7, false, 0, {{0, 1}, {5, 1}, {7, 1}}},
        BBMarkCase{"x16 masks 0, offset 7", 16, 7, true, 0, {{0, 1}, {5, 1}, {7, 1}}},
        BBMarkCase{"x16 masks 0, offset 3 is cleared", 16, 3, true, 0, {{0, 1}, {5, 1}}},
        BBMarkCase{"x16 offset 1 is cleared", 16, 1, true, 1, {{0, 3}, {5, 3}}},
        BBMarkCase{"x16 offset 4 is cleared", 16, 4, true, 2, {{0, 5}, {5, 5}}},
        BBMarkCase{"x16 masks 1", 16, 9, true, 1, {{0, 3}, {5, 3}, {9, 3}}},
        BBMarkCase{"x16 masks 2", 16, 9, true, 2, {{0, 5}, {5, 5}, {9, 5}}},
        BBMarkCase{"x16 masks 3: no mark at all", 16, 9, true, 3, {}},
        BBMarkCase{"x16 offset 31", 16, 31, true, 0, {{0, 1}, {5, 1}}}));

TEST_F(MarkSchemeTest, BBMarkWithoutOffsetLeavesNoTable) {
  host().ClearValue(kOffset);
  ASSERT_NE(Make(kBBMark), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Missing parameter: Bad Block Marker Offset");
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

// Each job's Initialize builds the table from that job's parameters.
TEST_F(MarkSchemeTest, BBMarkRebuildsItsTableForEveryJob) {
  host().SetValue(kOffset, 2);
  ASSERT_NE(MakeInitialized(kBBMark), nullptr);
  EXPECT_EQ(Read(mgr->GetSpecialBBmark(), 32).marks, (std::map<ULONG, USHORT>{{0, 3}, {2, 3}, {5, 3}}));

  host().SetValue(kOffset, 9);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(Read(mgr->GetSpecialBBmark(), 32).marks, (std::map<ULONG, USHORT>{{0, 3}, {5, 3}, {9, 3}}));
  EXPECT_EQ(host().MemLiveBlocks(), 1u);

  // A job without the offset does not scan by the previous job's table.
  host().ClearValue(kOffset);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Missing parameter: Bad Block Marker Offset");
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

TEST_F(MarkSchemeTest, BBMarkOtherWordSizeIsRefused) {
  host().SetValue(kOffset, 2);
  ASSERT_NE(Make(kBBMark, Width(32)), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "device data width specified niether 16 nor 8!?");
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
}

TEST_F(MarkSchemeTest, NoMemoryForTheTableMeansTheDefaultMark) {
  host().SetValue(kOffset, 2);
  for (ULONG id : {kBBMark, kMagellan}) {
    SCOPED_TRACE(id);
    host().SetMemAllocLimit(0);
    ASSERT_NE(MakeInitialized(id), nullptr);
    EXPECT_TRUE(mgr->m_initialized);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    EXPECT_FALSE(mgr->HasSpecialBBmark());
    host().SetMemAllocLimit(SIZE_MAX);
  }
}

// ---------------------------------------------------------------- Magellan

TEST_F(MarkSchemeTest, MagellanX8MarksSpareByte5AndKeepsItsTable) {
  ASSERT_NE(Make(kMagellan), nullptr);
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_TRUE(mgr->m_initialized);
  SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  const Codes codes = Read(t, 64);
  EXPECT_EQ(codes.end, 63u);
  EXPECT_EQ(codes.marks, (std::map<ULONG, USHORT>{{5, 3}}));
  EXPECT_TRUE(mgr->HasSpecialBBmark());
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(mgr->GetSpecialBBmark(), t);
  EXPECT_EQ(host().MemLiveBlocks(), 1u);
}

// x16 targets carry no mark the table could name: the scan keeps its default mark rule.
TEST_F(MarkSchemeTest, MagellanX16ScansWithTheDefaultMark) {
  ASSERT_NE(MakeInitialized(kMagellan, Width(16)), nullptr);
  SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  const Codes codes = Read(t, 64);
  EXPECT_EQ(codes.end, 63u);
  EXPECT_TRUE(codes.marks.empty());
  EXPECT_FALSE(mgr->HasSpecialBBmark());
}

TEST_F(MarkSchemeTest, MagellanOtherWordSizeIsRefused) {
  ASSERT_NE(Make(kMagellan, Width(32)), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "device data width specified niether 16 nor 8!?");
  EXPECT_FALSE(mgr->m_initialized);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
}

}  // namespace
