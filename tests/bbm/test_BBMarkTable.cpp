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

}  // namespace
