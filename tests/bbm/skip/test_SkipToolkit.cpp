#include <gtest/gtest.h>

#include <vector>

#include "bbm/skip/SkipToolkit.h"

namespace {

struct HighestGoodCase {
  std::vector<ULONG> bad;
  ULONG top, k;
  int64_t want;
};

std::vector<BadBlockMgr::BadBlkTable> ListOf(const std::vector<ULONG>& bad) {
  std::vector<BadBlockMgr::BadBlkTable> list;
  for (ULONG b : bad) list.push_back({b, 0});
  return list;
}

class HighestGood : public ::testing::TestWithParam<HighestGoodCase> {};

TEST_P(HighestGood, CountsGoodBlocksDownFromTheTop) {
  const HighestGoodCase& c = GetParam();
  const auto list = ListOf(c.bad);
  EXPECT_EQ(KthHighestGoodBlock(list.data(), ULONG(list.size()), c.top, c.k), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HighestGood,
    ::testing::Values(HighestGoodCase{{}, 1024, 1, 1023}, HighestGoodCase{{}, 1024, 4, 1020},
                      // the last block bad: the boot blocks move down past it
                      HighestGoodCase{{1023}, 1024, 1, 1022}, HighestGoodCase{{1023}, 1024, 4, 1019},
                      HighestGoodCase{{1021, 1022}, 1024, 1, 1023}, HighestGoodCase{{1021, 1022}, 1024, 2, 1020},
                      HighestGoodCase{{1021, 1022}, 1024, 4, 1018},
                      // unordered list, bad blocks at and above top do not count
                      HighestGoodCase{{1000, 3, 1001, 999}, 1001, 1, 998}, HighestGoodCase{{5, 2}, 8, 6, 0},
                      // not enough good blocks, or no rank at all
                      HighestGoodCase{{0, 1, 2}, 4, 2, -1}, HighestGoodCase{{}, 4, 5, -1},
                      HighestGoodCase{{}, 4, 0, -1}, HighestGoodCase{{}, 0, 1, -1}));

// The same cases' table read upward: from, k, the block wanted.
class LowestGood : public ::testing::TestWithParam<HighestGoodCase> {};

TEST_P(LowestGood, CountsGoodBlocksUpFromAStart) {
  const HighestGoodCase& c = GetParam();
  const auto list = ListOf(c.bad);
  EXPECT_EQ(KthLowestGoodBlock(list.data(), ULONG(list.size()), c.top, c.k), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LowestGood,
    ::testing::Values(HighestGoodCase{{}, 1004, 1, 1004}, HighestGoodCase{{}, 1004, 4, 1007},
                      // the start block bad: the count moves up past it
                      HighestGoodCase{{1004}, 1004, 1, 1005}, HighestGoodCase{{1004}, 1004, 4, 1008},
                      HighestGoodCase{{101, 102}, 100, 1, 100}, HighestGoodCase{{101, 102}, 100, 2, 103},
                      // unordered list; bad blocks below the start do not count
                      HighestGoodCase{{103, 5, 99, 100}, 100, 2, 102}, HighestGoodCase{{7, 2}, 0, 6, 6},
                      // no upper bound: past the device end is the caller's to judge
                      HighestGoodCase{{1022, 1023}, 1022, 1, 1024},
                      // no rank
                      HighestGoodCase{{}, 4, 0, -1}));

}  // namespace
