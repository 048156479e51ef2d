// The Harman V2 row's reference on plans beyond the row's own: the tails of partly valid blocks
// it leaves erased, checked against the known pages of the end-to-end job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/SchemeReferencesBtssMtk.h"
#include "tools/MpfReference.h"

namespace {

struct ValidPagesCase {
  const char* what;
  std::vector<mpfref::Partition> parts;
  std::vector<std::pair<unsigned, ULONG>> counts;  // partition number -> "validpagecnt"
  std::set<uint32_t> erased;                       // image pages
};

std::set<uint32_t> Tail(uint32_t block, uint32_t from) {
  std::set<uint32_t> pages;
  for (uint32_t p = from; p < e2e::kPages; ++p) pages.insert(block * e2e::kPages + p);
  return pages;
}

std::set<uint32_t> Both(std::set<uint32_t> a, const std::set<uint32_t>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

const std::vector<mpfref::Partition> kSeven = {{0, 9, 8},   {10, 19, 8}, {20, 29, 8}, {30, 39, 8},
                                               {40, 59, 3}, {60, 79, 2}, {80, 119, 5}};

class HarmanRowReference : public ::testing::TestWithParam<ValidPagesCase> {};

TEST_P(HarmanRowReference, LeavesTheTailsOfPartlyValidBlocksErased) {
  const ValidPagesCase& c = GetParam();
  sim::JobPlan plan;
  plan.scheme = 0xdd;
  plan.image = e2e::Image(120);
  for (const auto& v : mpfref::Params(c.parts)) plan.values[v.first] = v.second;
  for (const auto& n : c.counts) plan.values["QMP Partition " + std::to_string(n.first) + " validpagecnt"] = n.second;
  EXPECT_EQ(rowref::HarmanValidPages(plan, {41}, 1).erased_pages, c.erased) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HarmanRowReference,
    ::testing::Values(
        // Partition 5's last block (42) keeps pages 0 to 2, partition 6's (61) 0 to 6; partition
        // 7's count ends before its last block: all of it.
        ValidPagesCase{"seven partitions", kSeven, {{5, 130}, {6, 70}, {7, 10}}, Both(Tail(42, 3), Tail(61, 7))},
        // The count stops at the first absent partition: partition 7's is not read.
        ValidPagesCase{"partition 6 absent",
                       {kSeven[0], kSeven[1], kSeven[2], kSeven[3], kSeven[4], {}, {80, 119, 1}},
                       {{5, 130}, {7, 10}},
                       Tail(42, 3)},
        // Partitions 1 to 4 are never cut.
        ValidPagesCase{"four partitions", {kSeven[0], kSeven[1], kSeven[2], kSeven[3]}, {{1, 3}}, {}}),
    [](const ::testing::TestParamInfo<ValidPagesCase>& i) { return std::to_string(i.index); });

}  // namespace
