// Whole "File System style" jobs, four sockets with different bad blocks: every device byte for
// byte against the placement rule (image blocks in place, bad ones in the reserved area at the
// device end), with the replacement map in page 0 of block 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "ReplaceReference.h"
#include "SimFixture.h"

using e2e::Bytes;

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
  e2e::Case job{c.name, kFs, {}, e2e::Image(c.image_blocks, c.empty), {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  if (c.max_bad) job.values["BB: max allowed"] = c.max_bad;
  const uint32_t rba = c.max_bad ? c.max_bad : 20;
  auto layout = [&](int s) { return replref::Fs(job.image, c.bad[s - 1], rba); };

  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, "File System style");
  r.ExpectNoOperationError();
  r.ExpectSockets([&](int s) { return layout(s).ok; });
  for (int s = 1; s <= 4; ++s) {
    EXPECT_EQ(r.result.sockets[size_t(s - 1)].passed, c.fail_line[s - 1] == nullptr) << "Skt" << s;
    if (c.fail_line[s - 1]) {
      const std::string line = WithDut(c.fail_line[s - 1], s);
      EXPECT_TRUE(std::any_of(r.result.event_log.begin(), r.result.event_log.end(),
                              [&](const std::string& l) { return l.rfind(line, 0) == 0; }))
          << "Skt" << s << ": " << line;
    }
  }
  r.ExpectEverySocket([&](int s) { return layout(s).dev; });
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, FsJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FsCase>& i) { return std::string(i.param.name); });

// The worked map: bad blocks 5, 1004 and 1005 with the area at 1004 take 1006, 1007 and 1008.
TEST_F(FsJobTest, MapBytesOfTheWorkedSet) {
  const e2e::Case job{"worked_set", kFs, {}, e2e::Image(6), {{}, {}, {5, 1004, 1005}, {}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_TRUE(r.result.AllPassed());
  const Bytes page0 = e2e::ReadPage(r.Device(3), 0);
  const Bytes want = {0x05, 0x00, 0xEE, 0x03, 0xEC, 0x03, 0xEF, 0x03, 0xED, 0x03, 0xF0, 0x03, 0xFF};
  EXPECT_TRUE(std::equal(want.begin(), want.end(), page0.begin() + 8));
  EXPECT_TRUE(std::equal(page0.begin(), page0.begin() + 8, job.image.begin()));
  // Image block 5 is in block 1006, page for page.
  const Bytes moved = e2e::ReadPage(r.Device(3), 1006 * e2e::kPages + 7);
  EXPECT_EQ(moved, e2e::ImagePage(job.image, 5, 7));
}

// An image larger than the space below the reserved area is refused before anything is written.
TEST_F(FsJobTest, ImageBeyondTheAreaIsRefused) {
  // 24 blocks below the area
  const e2e::Case job{"beyond_the_area", kFs, {{"BB: max allowed", 1000}}, e2e::Image(25, {}), {}, {}};
  const sim::JobResult r = e2e::RunSchemeJob(job, *prog).result;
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
  const e2e::Case job{"fs", kFs, {}, e2e::Image(8, {6}), {{}, {3}, {5, 1004, 1005}, {2, 1023}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.report["scheme"]["name"], "File System style");
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) {
    const replref::FsLayout want = replref::Fs(job.image, job.bad[s - 1], 20);
    EXPECT_TRUE(want.ok);
    return want.dev;
  });
}
