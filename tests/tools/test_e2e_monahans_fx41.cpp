// Whole jobs with "Monahans_FX41_MIX", four sockets with bad blocks in the Monahans area, the
// FlashFX area (main part and reserve) and the Monahans pool: every device byte for byte against
// the layout worked out here from the two sub-schemes' rules. On 1024 blocks with 6 Monahans
// blocks and 8 reserved, the FlashFX sub-scheme serves device blocks 6 to 1015 as its 0 to 1009:
// a reserve of 1010 x 24 / 1024 = 23 blocks (its 987 to 1009, device 993 to 1015) and its map
// positions at its image blocks 987 and 988, this scheme's 993 and 994, the last it walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "FlashFXReference.h"
#include "SimFixture.h"
#include "MonahansOracle.h"
#include "sim/SimJob.h"

using e2e::Bytes;
using e2e::kMain;
using e2e::kPages;

namespace {

const uint32_t kMon = 6, kRes = 8;
const ffxref::Area kFfxArea = {kMon, e2e::kBlocks - kRes - kMon};
const uint32_t kMapBlock = 993;  // this scheme's image block of map copy 0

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
struct MixLayout {
  bool ok = false;
  std::vector<std::string> rba_lines;  // the FlashFX sub-scheme's lines of its bad reserved blocks
  e2e::Device dev;
};
MixLayout Mix(const Bytes& img, const std::set<uint32_t>& bad, int s, replref::CheckFn check) {
  // The Monahans sub-scheme sees every bad block: its table lists them all, each with its pool
  // replacement (FFFF inside the pool), and it places the blocks of its own area.
  const replref::MonLayout mon = replref::Monahans(img, bad, kRes, e2e::kBlocks, check, false);
  // The FlashFX sub-scheme places the rest in its own numbering, shifted by 6.
  const ffxref::Layout ffx = ffxref::FlashFX(img, bad, s, ffxref::V41Spare(), kFfxArea);
  MixLayout l;
  l.ok = mon.ok && ffx.ok;
  l.rba_lines = ffx.rba_lines;
  l.dev = ffx.dev;
  for (const auto& h : mon.dev.holds)
    if (h.second < kMon) l.dev.holds[h.first] = h.second;
  l.dev.pages[kPages - 1] = mon.dev.pages.at(kPages - 1);
  // Spare bytes 0 to 7 of both map pages as the target's loader expects them.
  for (uint32_t copy = 0; copy < 2; ++copy) {
    Bytes& map = l.dev.pages.at((kMapBlock + copy) * kPages);
    const uint8_t spare[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    std::copy(spare, spare + 8, map.begin() + kMain);
  }
  return l;
}

class MixJob : public SimFixture, public ::testing::WithParamInterface<MixCase> {};

}  // namespace

TEST_P(MixJob, DevicesHoldBothSubSchemesLayouts) {
  const MixCase& c = GetParam();
  sim::JobPlan plan;
  plan.scheme = 0xec;
  plan.values = c.values;
  plan.image = CaseImage();
  for (int s = 0; s < 4; ++s) plan.faults[s].factory_bad.assign(c.bad[s].begin(), c.bad[s].end());

  sim::SimJob job(*prog);
  const sim::JobResult r = job.Run(plan);
  ASSERT_EQ(r.scheme_id, 0xecu);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;

  for (int s = 1; s <= 4; ++s) {
    const std::string who = std::string(c.name) + " Skt" + std::to_string(s);
    const std::set<uint32_t>& bad = c.bad[s - 1];
    const MixLayout want = Mix(plan.image, bad, s, c.check);
    ASSERT_TRUE(want.ok) << who;
    const sim::SocketResult& got = r.sockets[size_t(s - 1)];
    EXPECT_TRUE(got.passed) << who;
    EXPECT_EQ(got.bad_blocks, std::vector<ULONG>(bad.begin(), bad.end())) << who;
    std::vector<std::string> rba;
    const std::string prefix = "RBA area bad blocks - Skt:" + std::to_string(4 - s) + " ";
    for (const auto& l : r.event_log)
      if (l.compare(0, prefix.size(), prefix) == 0) rba.push_back(l);
    EXPECT_EQ(rba, want.rba_lines) << who;
    e2e::ExpectDevice(sim::DeviceOfSocket(*prog, s), want.dev, plan.image, who);
  }
  for (auto& d : prog->nand) EXPECT_TRUE(d.DoublePrograms().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MixJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MixCase>& i) { return std::string(i.param.name); });

// Through the runner program with a short image file (the walk goes on past its end over erased
// pages): device files and the report.
TEST(MixNandjob, ShortImageLeavesExactDeviceFilesAndReport) {
  const Bytes img = e2e::Image(10, {4});
  const std::set<uint32_t> bad[4] = MIX_BAD_SETS;
  const e2e::NandjobRun run({"--scheme", "0xec", "--param", "MON: Number of Reserved blocks=8"}, img, bad);
  ASSERT_FALSE(run.dir.empty());
  EXPECT_EQ(run.exit_code, 0) << run.outcome.err;
  std::ifstream in(run.report);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["scheme"]["name"], "Monahans_FX41_MIX");
  for (const auto& op : j["operations"]) EXPECT_TRUE(op["error"].is_null()) << op.dump();
  for (int s = 1; s <= 4; ++s) {
    EXPECT_TRUE(j["sockets"][size_t(s - 1)]["passed"].get<bool>()) << "Skt" << s;
    sim::SimNand dev;
    ASSERT_TRUE(dev.LoadRaw(run.Device(s))) << "Skt" << s;
    e2e::ExpectDevice(dev, Mix(img, bad[s - 1], s, nullptr).dev, img, "nandjob Skt" + std::to_string(s));
  }
}
