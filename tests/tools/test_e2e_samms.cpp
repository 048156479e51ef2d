// Whole "Samsung Windows CE style" jobs on four sockets: every device byte for byte against the
// layout (the table block with image page 0 and the table pages, the data one page down with
// each block's last page the next block's first, bad blocks in their replacements below the
// table block, nothing else in the reserve).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "E2EKit.h"
#include "JobImage.h"
#include "ReplaceReference.h"
#include "SimFixture.h"

namespace {

const ULONG kSamMs = 0x10;

struct SamMsCase {
  const char* name;
  ULONG max_bad;              // "BB: max allowed" (0: the part's 20)
  std::set<uint32_t> bad[4];  // by user socket - 1
  uint32_t image_blocks;      // 0: the whole device, generated
  std::set<uint32_t> empty;
  const char* fail_line[4];
};

const SamMsCase kCases[] = {
    // Table position 1003. Nothing; the last block bad (table on 1022); a bad data block and a
    // bad candidate below the table block; bad blocks in an empty block (its successor used),
    // past the file and at the device's end.
    {"short_file", 0, {{}, {1023}, {7, 1022}, {2, 5, 600, 1021, 1023}}, 12, {5}, {}},
    {"whole_device", 0, {{}, {1023}, {0, 7, 1022}, {511, 1002, 1003, 1004}}, 0, {}, {}},
    // Maximum 4 (table position 1019): the top four blocks bad; a count that reaches the maximum
    // through a bad candidate and a block counted twice.
    {"failures",
     4,
     {{1}, {1020, 1021, 1022, 1023}, {1, 2, 1022}, {}},
     6,
     {},
     {nullptr, "Number of bad blocks exceeds maximum on dut", "Number of bad blocks exceeds maximum on dut", nullptr}},
};

void Generated(uint32_t b, uint32_t p, uint8_t* out) {
  for (uint32_t i = 0; i < e2e::kPage; ++i) out[i] = jobimage::Byte(b, p, i);
}

e2e::Case JobOf(const SamMsCase& c) {
  e2e::Case job{c.name, kSamMs, {}, {}, {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  if (c.max_bad) job.values["BB: max allowed"] = c.max_bad;
  if (c.image_blocks) {
    job.image = e2e::Image(c.image_blocks, c.empty);
  } else {
    job.source = Generated;
    job.source_blocks = e2e::kBlocks;
  }
  return job;
}

e2e::PageSource SourceOf(const e2e::Case& job) { return job.source ? job.source : e2e::PagesOf(job.image); }

e2e::Device LayoutOf(const e2e::Case& job, const SamMsCase& c, int s, bool* ok = nullptr) {
  std::set<uint32_t> used;
  if (c.image_blocks) {
    used = e2e::UsedBlocks(job.image);
  } else {
    for (uint32_t b = 0; b < e2e::kBlocks; ++b) used.insert(b);
  }
  return replref::SamMs(SourceOf(job), used, c.bad[s - 1], c.max_bad ? c.max_bad : 20, ok);
}

void ExpectDevices(const e2e::Outcome& r, const SamMsCase& c, const std::string& who) {
  for (int s = 1; s <= 4; ++s)
    e2e::ExpectDevice(r.Device(s), LayoutOf(r.job(), c, s), replref::SamMsShifted(SourceOf(r.job())),
                      who + " Skt" + std::to_string(s));
}

class SamMsJob : public SimFixture, public ::testing::WithParamInterface<SamMsCase> {};

}  // namespace

TEST_P(SamMsJob, DevicesHoldShiftedDataReplacementsAndTable) {
  const SamMsCase& c = GetParam();
  const e2e::Case job = JobOf(c);
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, "Samsung Windows CE style");
  r.ExpectNoOperationError();
  r.ExpectSockets([&](int s) {
    bool ok = false;
    LayoutOf(job, c, s, &ok);
    return ok;
  });
  for (int s = 1; s <= 4; ++s) {
    if (!c.fail_line[s - 1]) continue;
    const std::string line = c.fail_line[s - 1] + std::to_string(s);
    EXPECT_TRUE(std::any_of(r.result.event_log.begin(), r.result.event_log.end(),
                            [&](const std::string& l) { return l == line; }))
        << "Skt" << s << ": " << line;
  }
  ExpectDevices(r, c, c.name);
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, SamMsJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SamMsCase>& i) { return std::string(i.param.name); });

// The runner itself: its device files against the same layout.
TEST(SamMsNandjob, JobLeavesExactDeviceFiles) {
  const SamMsCase& c = kCases[0];
  const e2e::Case job = JobOf(c);
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.report["scheme"]["name"], "Samsung Windows CE style");
  ExpectDevices(r, c, "nandjob");
}
