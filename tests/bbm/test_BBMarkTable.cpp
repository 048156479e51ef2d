#include <gtest/gtest.h>

#include <vector>

#include "bbm/BBMarkTable.h"
#include "SimFixture.h"

namespace {

class SpecialBBMarkTest : public SimFixture {
 protected:
  std::vector<USHORT> Codes() {
    const SpecialBBMarkTable* t = mark.Table();
    return t ? std::vector<USHORT>(t, t + mark.Entries()) : std::vector<USHORT>{};
  }
  BBMarkTable mark;
};

TEST_F(SpecialBBMarkTest, BuildsTheLayout) {
  const struct {
    BBMarkTable::Layout layout;
    std::vector<USHORT> codes;
    bool has_mark;
  } cases[] = {
      {{7, 3, {0, 5}, 2, 0, 0}, {3, 0, 0, 0, 0, 3, 15}, true},
      {{7, 1, {0, 5, 2}, 3, 1, 4}, {1, 0, 0, 0, 0, 1, 15}, true},         // cleared after marking
      {{7, 5, {0, 6, 7, 100}, 4, 0, 0}, {5, 0, 0, 0, 0, 0, 15}, true},    // the end entry and beyond stay
      {{7, 0, {0, 5}, 2, 0, 0}, {0, 0, 0, 0, 0, 0, 15}, false},           // code 0 marks nothing
      {{4, 3, {0}, 1, 0, 0xFFFFFFFFu}, {0, 0, 0, 15}, false},             // clearing stops at the end
      {{4, 3, {2}, 1, 0xFFFFFFFFu, 2}, {0, 0, 3, 15}, true},              // a clear range past the end
      {{1, 3, {0}, 1, 0, 0}, {15}, false},
      {{3, 2, {1}, 1, 0, 0}, {0, 2, 15}, true},
  };
  for (const auto& c : cases) {
    ASSERT_NE(mark.Build(&host(), c.layout), nullptr);
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_EQ(mark.HasMark(), c.has_mark);
    EXPECT_EQ(host().MemLiveBlocks(), 1u);  // a rebuild returns the previous table
    EXPECT_EQ(host().MemLiveBytes(), c.codes.size() * 2);
  }
  mark.Free();
  EXPECT_EQ(mark.Table(), nullptr);
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

TEST_F(SpecialBBMarkTest, NoTableWithoutMemoryOrRoomForTheEnd) {
  ASSERT_NE(mark.Build(&host(), {8, 3, {0}, 1, 0, 0}), nullptr);
  host().SetMemAllocLimit(0);
  EXPECT_EQ(mark.Build(&host(), {8, 3, {0}, 1, 0, 0}), nullptr);
  EXPECT_EQ(mark.Table(), nullptr);  // the old table does not stay behind
  EXPECT_FALSE(mark.HasMark());
  EXPECT_EQ(mark.Entries(), 0u);
  host().SetMemAllocLimit(SIZE_MAX);
  EXPECT_EQ(mark.Build(&host(), {0, 3, {0}, 1, 0, 0}), nullptr);
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

TEST_F(SpecialBBMarkTest, DestructorReturnsTheTable) {
  {
    BBMarkTable own;
    own.Build(&host(), {32, 3, {0}, 1, 0, 0});
    EXPECT_EQ(host().MemLiveBlocks(), 1u);
  }
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

TEST_F(SpecialBBMarkTest, CodeForMasks) {
  const USHORT expect[] = {1, 3, 5, 0, 0};
  for (ULONG m = 0; m < 5; ++m) EXPECT_EQ(BBMarkTable::CodeForMasks(m), expect[m]) << m;
  EXPECT_EQ(BBMarkTable::CodeForMasks(0xFFFFFFFFu), 0);
}

// What each code means, as every reader of a table takes it: 0 no mark, 1-2 / 3-4 / 5-6 a mark
// word compared under mask 0x0000 / 0xFF00 / 0x00FF (odd an alternative, even a requirement),
// 15 the end.
struct CodeCase {
  USHORT code;
  bool mark, requirement;
  USHORT mask;
};

TEST(MarkRuleTest, CodeMeanings) {
  const CodeCase cases[] = {{0, false, true, 0}, {1, true, false, 0x0000}, {2, true, true, 0x0000},
                            {3, true, false, 0xFF00}, {4, true, true, 0xFF00}, {5, true, false, 0x00FF},
                            {6, true, true, 0x00FF}, {7, false, false, 0}, {15, false, false, 0}};
  for (const CodeCase& c : cases) {
    EXPECT_EQ(BBMarkTable::IsMark(c.code), c.mark) << c.code;
    EXPECT_EQ(BBMarkTable::IsEnd(c.code), c.code == 15) << c.code;
    if (!c.mark) continue;
    EXPECT_EQ(BBMarkTable::IsRequirement(c.code), c.requirement) << c.code;
    EXPECT_EQ(BBMarkTable::CompareMask(c.code), c.mask) << c.code;
    EXPECT_EQ(BBMarkTable::CodeForMask(c.mask, c.requirement), c.code) << c.code;
  }
  EXPECT_EQ(BBMarkTable::CodeForMask(0x0F0F, true), BBMarkTable::CODE_NONE);
}

// Which bytes of a spare word a code looks at: the whole word, its low byte (the last byte of
// the unit) or its first byte.
TEST(MarkRuleTest, WordErasedReadsTheCodesBytes) {
  const UCHAR erased[2] = {0xFF, 0xFF}, first_cleared[2] = {0x00, 0xFF}, second_cleared[2] = {0xFF, 0x00};
  for (USHORT code : {1, 2}) {
    EXPECT_TRUE(BBMarkTable::WordErased(code, erased, 2, true));
    EXPECT_FALSE(BBMarkTable::WordErased(code, first_cleared, 2, true));
    EXPECT_FALSE(BBMarkTable::WordErased(code, second_cleared, 2, true));
    EXPECT_TRUE(BBMarkTable::WordErased(code, second_cleared, 2, false)) << "the second byte lies past the spare area";
  }
  for (USHORT code : {3, 4}) {
    EXPECT_TRUE(BBMarkTable::WordErased(code, first_cleared, 2, true));
    EXPECT_FALSE(BBMarkTable::WordErased(code, second_cleared, 2, true));
    EXPECT_FALSE(BBMarkTable::WordErased(code, first_cleared, 1, true)) << "a x8 unit is its own low byte";
  }
  for (USHORT code : {5, 6}) {
    EXPECT_FALSE(BBMarkTable::WordErased(code, first_cleared, 2, true));
    EXPECT_TRUE(BBMarkTable::WordErased(code, second_cleared, 2, true));
  }
}

// The engine's own tables are written by the same builder: the default (word 0 required) and
// the 33-entry one a mark position makes.
TEST(MarkRuleTest, WriteLaysOutInPlace) {
  USHORT t[33];
  for (USHORT& v : t) v = 0x7777;
  BBMarkTable::Layout layout{};
  layout.entries = 7;
  layout.code = BBMarkTable::CODE_WORD_REQUIRED;
  layout.words[0] = 0;
  layout.num_words = 1;
  BBMarkTable::Write(t, layout);
  EXPECT_EQ(std::vector<USHORT>(t, t + 8), (std::vector<USHORT>{2, 0, 0, 0, 0, 0, 15, 0x7777}));
}

}  // namespace
