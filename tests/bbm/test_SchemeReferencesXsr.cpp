// The XSR rows' reference reads the partition list from a row's values as the schemes do: the
// LPCB's partition sector it builds, checked byte for byte against the list each case names.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/SchemeReferencesXsr.h"
#include "tools/ReplaceReference.h"

namespace {

using Entries = std::vector<std::array<uint32_t, 4>>;

struct ListCase {
  const char* what;
  unsigned long scheme;
  Entries given;  // partitions 1, 2, ... (a Length of ~0: not given)
  bool in_bytes;  // "Partition Table Format start size" 1
  Entries written;
  uint32_t version;
};
std::ostream& operator<<(std::ostream& os, const ListCase& c) { return os << c.what; }

class XsrPartitionReference : public ::testing::TestWithParam<ListCase> {};

TEST_P(XsrPartitionReference, LpcbHoldsThePartitionsTheSchemeWrites) {
  const ListCase& c = GetParam();
  sim::JobPlan plan;
  plan.scheme = c.scheme;
  plan.values = {{"RBA area: Start block", 1004}, {"RBA area: Number of blocks", 20}, {"Unlocked area: Start block", 10}};
  plan.values[c.scheme == 0xac ? "BootCode SizeBlock" : "UBA area: Start block"] = c.scheme == 0xac ? 4 : 0;
  if (c.in_bytes) plan.values["Partition Table Format start size"] = 1;
  for (size_t n = 0; n < c.given.size(); ++n) {
    const std::string pre = "Partition " + std::to_string(n + 1) + " ";
    plan.values[pre + "ID"] = c.given[n][0], plan.values[pre + "Attribute"] = c.given[n][1];
    plan.values[pre + "Start"] = c.given[n][2];
    if (c.given[n][3] != ~0u) plan.values[pre + "Length"] = c.given[n][3];
  }
  plan.image = e2e::Image(2);
  // Position 4, the LPCB, is image block 1004 + 4 in both forms; its partition sector is the third.
  const e2e::Device d = rowref::XsrControlBlocks(plan, {}, 1);
  const e2e::Bytes& page = d.pages.at(1008 * e2e::kPages);
  const e2e::Bytes want = replref::xsr::PartInfo(c.version, c.written);
  EXPECT_EQ(e2e::Bytes(page.begin() + 1024, page.begin() + 1536), want);
}

const uint32_t kBlock = 64 * 2048;

INSTANTIATE_TEST_SUITE_P(
    Cases, XsrPartitionReference,
    ::testing::Values(
        ListCase{"pia_none", 0x4d, {}, false, {}, 0x00011000},
        ListCase{"pia_ended_early_counts_1_and_the_non_zero_starts",
                 0x4d,
                 {{1, 2, 0, 10}, {0xABCD, 3, 10, 20}, {5, 5, 30, ~0u}},
                 false,
                 {{1, 2, 0, 10}, {0xABCD, 3, 10, 20}},
                 0x00011000},
        ListCase{"pia_starts_at_0_count_once", 0x4d, {{1, 2, 0, 10}, {2, 3, 0, 20}}, false, {{1, 2, 0, 10}}, 0x00011000},
        ListCase{"pia_in_bytes", 0x4d, {{1, 2, 0, 8 * kBlock}, {2, 3, 0x20000, 0x20000 * 3}}, true,
                 {{1, 2, 0, 8}, {2, 3, 1, 3}}, 0x00011000},
        ListCase{"adi_counts_those_read", 0xac, {{1, 2, 0, 10}, {2, 3, 0, 20}, {3, 3, 0, ~0u}}, false,
                 {{1, 2, 0, 10}, {2, 3, 0, 20}}, 0x00010000}),
    [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.what); });

}  // namespace
