// Whole jobs with "Monahans_FX41_MIX", four sockets with bad blocks in the Monahans area, the
// FlashFX area (main part and reserve) and the Monahans pool: every device byte for byte against
// the layout worked out here from the two sub-schemes' rules. On 1024 blocks with 6 Monahans
// blocks and 8 reserved, the FlashFX sub-scheme serves device blocks 6 to 1015 as its 0 to 1009:
// a reserve of 1010 x 24 / 1024 = 23 blocks (its 987 to 1009, device 993 to 1015) and its map
// positions at its image blocks 987 and 988, this scheme's 993 and 994, the last it walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "FlashFXReference.h"
#include "SimFixture.h"
#include "MonahansOracle.h"
#include "MonahansFx41Reference.h"

using e2e::Bytes;
using e2e::kMain;
using e2e::kPages;

namespace {

const uint32_t kMon = 6, kRes = 8;

using monoracle::Hamming6;  // the table page's check bytes, from the tests' own code

struct MixCase {
  const char* name;
  std::map<std::string, ULONG> values;
  replref::CheckFn check;  // of the relocation table page
  std::set<uint32_t> bad[4];
};

// Nothing; one in each area; the FlashFX area's first block and its reserve (the map pair
// moves down); the last user block, the reserve's top and the pool's top.
#define MIX_BAD_SETS {{}, {3, 500, 1020}, {2, 6, 995, 1014, 1017}, {5, 7, 992, 1015, 1023}}

const MixCase kCases[] = {
    {"plain_table", {{"MONFX41_MIX: Monahans blocks", kMon}, {"MON: Number of Reserved blocks", kRes}}, nullptr,
     MIX_BAD_SETS},
    {"checked_table",
     {{"MONFX41_MIX: Monahans blocks", kMon}, {"MON: Number of Reserved blocks", kRes}, {"Spare area", 1}}, Hamming6,
     MIX_BAD_SETS},
};

// Data in the Monahans area, across the FlashFX area, in the map positions (whose pages are the
// map page and erased pages, not the image's) and just beyond the walk.
Bytes CaseImage() {
  const std::set<uint32_t> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200, 500, 992, 993, 994, 995};
  std::set<uint32_t> empty;
  for (uint32_t b = 0; b < 996; ++b)
    if (!data.count(b)) empty.insert(b);
  return e2e::Image(996, empty);
}

// The device of user socket s.
mixfxref::MixLayout Mix(const Bytes& img, const std::set<uint32_t>& bad, int s, replref::CheckFn check) {
  return mixfxref::Mix(img, bad, s, kMon, kRes, check);
}

class MixJob : public SimFixture, public ::testing::WithParamInterface<MixCase> {};

}  // namespace

TEST_P(MixJob, DevicesHoldBothSubSchemesLayouts) {
  const MixCase& c = GetParam();
  const e2e::Case job{c.name, 0xec, c.values, CaseImage(), {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  auto layout = [&](int s) { return Mix(job.image, c.bad[s - 1], s, c.check); };

  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_id, 0xecu);
  r.ExpectNoOperationError();
  r.ExpectSockets([](int) { return true; });
  for (int s = 1; s <= 4; ++s) {
    const std::string who = std::string(c.name) + " Skt" + std::to_string(s);
    const mixfxref::MixLayout want = layout(s);
    ASSERT_TRUE(want.ok) << who;
    EXPECT_EQ(r.LinesStarting("RBA area bad blocks - Skt:" + std::to_string(4 - s) + " "), want.rba_lines) << who;
  }
  r.ExpectEverySocket([&](int s) { return layout(s).dev; });
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, MixJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MixCase>& i) { return std::string(i.param.name); });

// Through the runner program with a short image file (the walk goes on past its end over erased
// pages): device files and the report.
TEST(MixNandjob, ShortImageLeavesExactDeviceFilesAndReport) {
  const e2e::Case job{"short_image", 0xec, {{"MON: Number of Reserved blocks", 8}}, e2e::Image(10, {4}), MIX_BAD_SETS,
                      {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.report["scheme"]["name"], "Monahans_FX41_MIX");
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) { return Mix(job.image, job.bad[s - 1], s, nullptr).dev; });
}
