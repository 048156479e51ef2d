// Whole "WSP NAND Training" jobs on four sockets: every device byte for byte against the layout
// (data blocks in place or replaced from the reserve, the two table blocks on the highest good
// blocks with their next free block, bit mask, bad-block table and check words).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "E2EKit.h"
#include "JobImage.h"
#include "ReplaceReference.h"
#include "SimFixture.h"

namespace {

const ULONG kWsp = 0x94;

struct WspCase {
  const char* name;
  ULONG bbt, mask;
  std::set<uint32_t> bad[4];  // by user socket - 1
  uint32_t image_blocks;      // 0: the whole device, generated
  const char* fail_line[4];   // start of the line a failing socket gets
};

const WspCase kCases[] = {
    // Reserve 1002 to 1023: nothing; a bad data block and a bad reserve block; the top block bad
    // (tables on 1022 and 1021); bad blocks in an empty block, past the file, among the reserve
    // and on a table block.
    {"short_file", 20, 128, {{}, {10, 1003}, {1023}, {2, 6, 700, 1002, 1010, 1022}}, 12, {}},
    {"whole_device", 20, 128, {{}, {10, 1003}, {1023, 1022}, {1, 511, 1001, 1021}}, 0, {}},
    // Reserve 1018 to 1023 with a table of 2 entries; a bit mask of 16 blocks.
    {"failures",
     4,
     2,
     {{3, 15}, {3, 4, 5}, {16}, {1, 2, 1019, 1020, 1021}},
     20,
     {nullptr, "Bad block Table overflow : 3 bad blocks on DUT", "Bad block 16 is beyond the Bit Mask Table on DUT",
      "To many bad blocks on Skt"}},
};

void Generated(uint32_t b, uint32_t p, uint8_t* out) {
  for (uint32_t i = 0; i < e2e::kPage; ++i) out[i] = jobimage::Byte(b, p, i);
}

e2e::Case JobOf(const WspCase& c) {
  e2e::Case job{c.name, kWsp, {{"Bad Block Table Size", c.bbt}, {"Bit Mask Table Size", c.mask}}, {},
                {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  if (c.image_blocks) {
    job.image = e2e::Image(c.image_blocks, {6});
  } else {
    job.source = Generated;
    job.source_blocks = e2e::kBlocks;
  }
  return job;
}

replref::WspLayout LayoutOf(const e2e::Case& job, const WspCase& c, int s) {
  std::set<uint32_t> used;
  if (c.image_blocks) {
    used = e2e::UsedBlocks(job.image);
  } else {
    for (uint32_t b = 0; b < e2e::kBlocks; ++b) used.insert(b);
  }
  return replref::Wsp(job.source ? job.source : e2e::PagesOf(job.image), used, c.bad[s - 1], c.bbt, c.mask);
}

class WspJob : public SimFixture, public ::testing::WithParamInterface<WspCase> {};

}  // namespace

TEST_P(WspJob, DevicesHoldDataReplacementsAndTables) {
  const WspCase& c = GetParam();
  const e2e::Case job = JobOf(c);
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, "WSP NAND Training");
  r.ExpectNoOperationError();
  r.ExpectSockets([&](int s) { return LayoutOf(job, c, s).ok; });
  for (int s = 1; s <= 4; ++s) {
    if (!c.fail_line[s - 1]) continue;
    const std::string line = c.fail_line[s - 1];
    EXPECT_TRUE(std::any_of(r.result.event_log.begin(), r.result.event_log.end(),
                            [&](const std::string& l) { return l.rfind(line, 0) == 0; }))
        << "Skt" << s << ": " << line;
  }
  r.ExpectEverySocket([&](int s) { return LayoutOf(job, c, s).dev; });
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, WspJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WspCase>& i) { return std::string(i.param.name); });

// The runner itself: its device files against the same layout.
TEST(WspNandjob, JobLeavesExactDeviceFiles) {
  const WspCase& c = kCases[0];
  const e2e::Case job = JobOf(c);
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.report["scheme"]["name"], "WSP NAND Training");
  r.ExpectEverySocket([&](int s) { return LayoutOf(job, c, s).dev; });
}
