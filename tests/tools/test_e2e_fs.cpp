// Whole "File System style" jobs, four sockets with different bad blocks: every device byte for
// byte against the placement rule (image blocks in place, bad ones in the reserved area at the
// device end), with the replacement map in page 0 of block 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ReplaceReference.h"
#include "SimFixture.h"
#include "sim/SimJob.h"

using replref::Bytes;

namespace {

const ULONG kFs = 0xb;

struct FsCase {
  const char* name;
  ULONG max_bad;                  // "BB: max allowed": the reserved area's size (0: the part's 20)
  std::set<uint32_t> bad[4];      // by user socket - 1
  uint32_t image_blocks;
  std::set<uint32_t> empty;       // image blocks without data
  const char* fail_line[4];       // start of the line a failing socket gets, "%d" its DUT number
};

const FsCase kCases[] = {
    // Reserved area 1004 to 1023. Nothing; one bad image block; the worked set 5, 1004, 1005;
    // bad blocks in an empty image block, beyond the image and at the top of the area.
    {"four_sockets", 0, {{}, {3}, {5, 1004, 1005}, {2, 6, 9, 700, 1023}}, 12, {6}, {}},
    // Reserved area 1020 to 1023: bad reserved blocks replaced by the good ones; bad block 0;
    // a full area that has too few good blocks; more bad blocks than the area holds.
    {"small_area",
     4,
     {{1, 1020}, {0}, {1, 2, 1020, 1023}, {3, 4, 5, 6, 7}},
     8,
     {},
     {nullptr, "Block 0 for map table is bad on DUT%d.", "Not enough good blocks in RBA area for 4 bad blocks on DUT%d.",
      "To many bad blocks on Skt4"}},
};

class FsJob : public SimFixture, public ::testing::WithParamInterface<FsCase> {};
class FsJobTest : public SimFixture {};

std::string WithDut(const char* text, int socket) {
  std::string s = text;
  const size_t at = s.find("%d");
  if (at != std::string::npos) s.replace(at, 2, std::to_string(sim::DutOfSocket(socket)));
  return s;
}

}  // namespace

TEST_P(FsJob, DevicesHoldImageReplacementsAndMap) {
  const FsCase& c = GetParam();
  sim::JobPlan plan;
  plan.scheme = kFs;
  if (c.max_bad) plan.values["BB: max allowed"] = c.max_bad;
  plan.image = replref::Image(c.image_blocks, c.empty);
  for (int s = 0; s < 4; ++s) plan.faults[s].factory_bad.assign(c.bad[s].begin(), c.bad[s].end());
  const uint32_t rba = c.max_bad ? c.max_bad : 20;

  sim::SimJob job(*prog);
  const sim::JobResult r = job.Run(plan);
  ASSERT_EQ(r.scheme_name, "File System style");
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;

  for (int s = 1; s <= 4; ++s) {
    const replref::FsLayout want = replref::Fs(plan.image, c.bad[s - 1], rba);
    const sim::SocketResult& got = r.sockets[size_t(s - 1)];
    EXPECT_EQ(got.passed, want.ok) << "Skt" << s;
    EXPECT_EQ(got.passed, c.fail_line[s - 1] == nullptr) << "Skt" << s;
    if (c.fail_line[s - 1]) {
      const std::string line = WithDut(c.fail_line[s - 1], s);
      EXPECT_TRUE(std::any_of(r.event_log.begin(), r.event_log.end(),
                              [&](const std::string& l) { return l.rfind(line, 0) == 0; }))
          << "Skt" << s << ": " << line;
    }
    replref::ExpectDevice(sim::DeviceOfSocket(*prog, s), want.dev, plan.image, std::string(c.name) + " Skt" + std::to_string(s));
  }
  for (auto& d : prog->nand) EXPECT_TRUE(d.DoublePrograms().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FsJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FsCase>& i) { return std::string(i.param.name); });

// The worked map: bad blocks 5, 1004 and 1005 with the area at 1004 take 1006, 1007 and 1008.
TEST_F(FsJobTest, MapBytesOfTheWorkedSet) {
  sim::JobPlan plan;
  plan.scheme = kFs;
  plan.image = replref::Image(6);
  plan.faults[2].factory_bad = {5, 1004, 1005};
  sim::SimJob job(*prog);
  ASSERT_TRUE(job.Run(plan).AllPassed());
  const Bytes page0 = replref::ReadPage(sim::DeviceOfSocket(*prog, 3), 0);
  const Bytes want = {0x05, 0x00, 0xEE, 0x03, 0xEC, 0x03, 0xEF, 0x03, 0xED, 0x03, 0xF0, 0x03, 0xFF};
  EXPECT_TRUE(std::equal(want.begin(), want.end(), page0.begin() + 8));
  EXPECT_TRUE(std::equal(page0.begin(), page0.begin() + 8, plan.image.begin()));
  // Image block 5 is in block 1006, page for page.
  const Bytes moved = replref::ReadPage(sim::DeviceOfSocket(*prog, 3), 1006 * replref::kPages + 7);
  EXPECT_EQ(moved, replref::ImagePage(plan.image, 5, 7));
}

// An image larger than the space below the reserved area is refused before anything is written.
TEST_F(FsJobTest, ImageBeyondTheAreaIsRefused) {
  sim::JobPlan plan;
  plan.scheme = kFs;
  plan.values["BB: max allowed"] = 1000;  // 24 blocks below the area
  plan.image = replref::Image(25, {});
  sim::SimJob job(*prog);
  const sim::JobResult r = job.Run(plan);
  ASSERT_FALSE(r.ops.empty());
  EXPECT_EQ(r.ops[0].op, "initialize");
  EXPECT_TRUE(r.ops[0].error);
  EXPECT_EQ(r.ops[0].code, 41u);
  EXPECT_NE(r.ops[0].message.find("User data image size exceeds maximum available size"), std::string::npos)
      << r.ops[0].message;
  for (int s = 1; s <= 4; ++s) EXPECT_FALSE(sim::DeviceOfSocket(*prog, s).Allocated()) << "Skt" << s;
}

// The runner itself: a "File System style" job on four sockets, its device files and report.
TEST(FsNandjob, JobLeavesExactDeviceFilesAndReport) {
  const Bytes img = replref::Image(8, {6});
  const std::set<uint32_t> bad[4] = {{}, {3}, {5, 1004, 1005}, {2, 1023}};
  const replref::NandjobRun run({"--scheme", "0xb"}, img, bad);
  ASSERT_FALSE(run.dir.empty());
  EXPECT_EQ(run.exit_code, 0) << run.outcome.err;

  std::ifstream in(run.report);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["scheme"]["name"], "File System style");
  for (const auto& op : j["operations"]) EXPECT_TRUE(op["error"].is_null()) << op.dump();
  ASSERT_EQ(j["sockets"].size(), 4u);
  for (int s = 1; s <= 4; ++s) {
    const auto& js = j["sockets"][size_t(s - 1)];
    EXPECT_TRUE(js["passed"].get<bool>()) << "Skt" << s;
    EXPECT_EQ(js["bad_blocks"].get<std::vector<uint32_t>>(), std::vector<uint32_t>(bad[s - 1].begin(), bad[s - 1].end()));
    sim::SimNand dev;
    ASSERT_TRUE(dev.LoadRaw(run.Device(s))) << "Skt" << s;
    const replref::FsLayout want = replref::Fs(img, bad[s - 1], 20);
    ASSERT_TRUE(want.ok);
    replref::ExpectDevice(dev, want.dev, img, "nandjob Skt" + std::to_string(s));
  }
}
