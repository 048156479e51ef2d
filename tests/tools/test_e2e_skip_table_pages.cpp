// Whole jobs with the skip schemes that build table pages (MODE4, MODE5, PalmOne, HCC EFFS, Skip
// BBT) on four sockets with different factory bad blocks: every device is compared byte by byte
// with the skip rule and the pages the targets' layouts give (SkipReference.h); a socket that
// fails keeps its blocks erased but for their marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "tools/E2EKit.h"
#include "tools/SkipReference.h"

using e2e::kBlocks;
using e2e::kPage;
using e2e::kPages;

namespace {

const ULONG kMode4 = 0x35, kMode5 = 0x48, kPalm = 0x27, kEffs = 0xA6, kBbt = 0xF7;
const uint32_t kErasedSpare = 10;

using skipref::ShiftedDevice;

std::vector<uint32_t> List(const std::set<uint32_t>& bad) { return {bad.begin(), bad.end()}; }

// A job of a file of `blocks` image blocks with data (but for `empty`) on devices with these
// factory bad blocks (by user socket - 1).
e2e::Case JobOf(const char* name, ULONG scheme, uint32_t blocks, const std::set<uint32_t> (&bad)[4],
                const std::set<uint32_t>& empty = {}) {
  e2e::Case job;
  job.name = name;
  job.scheme = scheme;
  job.image = e2e::Image(blocks, empty, kErasedSpare);
  for (int s = 0; s < 4; ++s) job.bad[s] = bad[s];
  return job;
}

// ---------------------------------------------------------------- MODE4 / MODE5

struct ModeCase {
  const char* name;
  ULONG scheme;
  uint32_t file_blocks;     // blocks of the image file, all with data
  uint32_t offset;          // "device blocks offset"
  std::set<uint32_t> bad[4];
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// What the device of socket s must hold: the table on the first good block, the data after it;
// with an offset, the data k + 1 good blocks up and no table.
e2e::Device ModeReference(const ModeCase& c, int s) {
  std::set<uint32_t> used;
  for (uint32_t b = 0; b < c.file_blocks; ++b) used.insert(b);
  return skipref::ModeDevice(c.scheme == kMode5, c.bad[s - 1], used, c.offset);
}

e2e::Case ModeJob(const ModeCase& c) {
  e2e::Case job;
  job.name = c.name;
  job.scheme = c.scheme;
  job.values = {{"device blocks offset", c.offset}};
  for (int s = 0; s < 4; ++s) job.bad[s] = c.bad[s];
  return job;
}

const ModeCase kModeCases[] = {
    {"mode4_full_size", kMode4, kBlocks, 0, {{}, {3, 4}, {7, 300}, {1, 600, 1010}}},
    {"mode5_full_size", kMode5, kBlocks, 0, {{2}, {}, {7, 300}, {5, 6, 7, 1023}}},
};

class ModeJob_ : public SimFixture, public ::testing::WithParamInterface<ModeCase> {};

// The full-size image, generated where it is read.
TEST_P(ModeJob_, FullSizeImageLeavesTheTableAndTheShiftedImage) {
  const ModeCase& c = GetParam();
  e2e::Case job = ModeJob(c);
  job.source = [](uint32_t b, uint32_t p, uint8_t* out) {
    for (uint32_t i = 0; i < kPage; ++i) out[i] = jobimage::Byte(b, p, i, kErasedSpare);
  };
  job.source_blocks = c.file_blocks;
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) { return ModeReference(c, s); });
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeJob_, ::testing::ValuesIn(kModeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

// A short image file through the runner: the table block lies past the file, and is written;
// with an offset there is no table, and the image starts k + 1 good blocks up.
TEST(ModeNandjob, ShortImageFile) {
  const ModeCase cases[] = {{"mode4_short", kMode4, 6, 0, {{}, {3, 4}, {2}, {1, 5, 600}}},
                            {"mode5_short", kMode5, 6, 0, {{}, {3, 4}, {2}, {1, 5, 600}}},
                            {"mode4_offset", kMode4, 6, 3, {{}, {3, 4}, {7, 300}, {1, 600}}}};
  for (const ModeCase& c : cases) {
    e2e::Case job = ModeJob(c);
    job.image = e2e::Image(c.file_blocks, {}, kErasedSpare);
    const e2e::Outcome r = e2e::RunSchemeJob(job);
    EXPECT_EQ(r.run->exit_code, 0) << r.run->outcome.err;
    r.ExpectEverySocket([&](int s) { return ModeReference(c, s); });
  }
}

// ---------------------------------------------------------------- PalmOne

const std::set<uint32_t> kPalmBad[4] = {{}, {1, 2, 3}, {5, 700}, {1, 3, 9}};

e2e::Device PalmReference(int s, uint32_t blocks) {
  const std::set<uint32_t>& bad = kPalmBad[s - 1];
  e2e::Device failed;
  failed.bad = bad;
  if (s == 2) return failed;  // three bad blocks among device blocks 0 to 3
  std::set<uint32_t> used;
  for (uint32_t b = 0; b < blocks; ++b) used.insert(b);
  e2e::Device d = ShiftedDevice(bad, used, blocks, 0);
  d.pages[15] = skipref::PalmOnePage(List(bad));
  return d;
}

TEST(PalmOneNandjob, SocketWithTooManyEarlyBadBlocksFailsAlone) {
  const e2e::Case job = JobOf("palm", kPalm, 5, kPalmBad);
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  EXPECT_EQ(r.run->exit_code, 1) << r.run->outcome.err;
  r.ExpectSockets([](int s) { return s != 2; });
  ASSERT_TRUE(r.report.is_object());
  const auto& log = r.report["event_log"];
  EXPECT_EQ(std::count(log.begin(), log.end(), "Too many early bad blocks on Skt2"), 1);
  EXPECT_EQ(r.report["sockets"][1]["failed_op"], int(AlgorithmTypes::READ));
  r.ExpectEverySocket([&](int s) { return PalmReference(s, 5); });
}

// The failing socket alone: the host refuses its failure, and power-up ends with the engine's
// error; no device is touched.
TEST(PalmOneJob, RefusedFailureEndsPowerUp) {
  sim::SimProgrammer prog;
  sim::JobPlan plan = e2e::PlanOf(JobOf("palm_alone", kPalm, 5, kPalmBad));
  plan.sockets = {2};
  const sim::JobResult r = sim::SimJob(prog).Run(plan);
  EXPECT_TRUE(r.stopped);
  ASSERT_FALSE(r.ops.empty());
  const auto up = std::find_if(r.ops.begin(), r.ops.end(), [](const sim::OpResult& op) { return op.op == "powerup"; });
  ASSERT_NE(up, r.ops.end());
  EXPECT_TRUE(up->error);
  EXPECT_EQ(up->code, 553u);
  EXPECT_EQ(up->message, "unexpected number or position of bad blocks see eventlog");
  // Nothing after power-up but power-down ran.
  for (const sim::OpResult& op : r.ops) EXPECT_TRUE(op.op == "initialize" || op.op == "powerup" || op.op == "powerdown") << op.op;
  EXPECT_FALSE(r.sockets[1].passed);
  EXPECT_EQ(std::count(r.event_log.begin(), r.event_log.end(), "Too many early bad blocks on Skt2"), 1);
}

// ---------------------------------------------------------------- HCC EFFS

TEST(EffsNandjob, TablePageOnEachSocketsFirstGoodBlock) {
  const std::set<uint32_t> bad[4] = {{}, {5, 700}, {0}, {1, 2, 3, 4}};
  const e2e::Case job = JobOf("effs", kEffs, 4, bad);
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  // Skt3's block 0 is bad: the base check fails it.
  EXPECT_EQ(r.run->exit_code, 1) << r.run->outcome.err;
  r.ExpectSockets([](int s) { return s != 3; });
  r.ExpectEverySocket([&](int s) {
    e2e::Device failed;
    failed.bad = bad[s - 1];
    if (s == 3) return failed;
    e2e::Device d = ShiftedDevice(bad[s - 1], {0, 1, 2, 3}, 4, 0);
    d.pages[kPages - 1] = skipref::EffsPage(List(bad[s - 1]));
    return d;
  });
}

// ---------------------------------------------------------------- Skip BBT

TEST(SkipBbtNandjob, MapInImageBlock0AndTheEndBlock) {
  const std::set<uint32_t> bad[4] = {{}, {2, 3, 10}, {1}, {4, 1000}};
  // Image block 0 is blank in the file: the scheme writes its map there all the same; blocks 8
  // on lie past the end block and stay erased.
  e2e::Case job = JobOf("skip_bbt", kBbt, 12, bad, {0});
  job.values = {{"Special partition end block", 8}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  EXPECT_EQ(r.run->exit_code, 0) << r.run->outcome.err;
  r.ExpectEverySocket([&](int s) {
    e2e::Device d = ShiftedDevice(bad[s - 1], {0, 1, 2, 3, 4, 5, 6, 7}, 8, 0);
    for (uint32_t p = 0; p < kPages; ++p) d.pages[p] = skipref::SkipBbtMapPage(bad[s - 1], p);
    return d;
  });
}

}  // namespace
