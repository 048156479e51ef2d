// Whole jobs through the runner with the Harman schemes, the Qualcomm scheme under 0xd9 and the BTSS
// scheme, on four sockets with different bad blocks; every device compared byte for byte with
// what the partitions (MpfReference.h) and the pages' layouts say it must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "tools/E2EKit.h"
#include "tools/MpfReference.h"

namespace {

using e2e::kBlocks;
using e2e::kPages;

const uint32_t kMaxBad = 20;  // the part's "BB: max allowed"
const ULONG kHarman = 0xbe, kHarmanV2 = 0xdd, kOmap = 0xd9, kQMP = 0x1a, kBtss = 0xed;

// Seven partitions; the fifth to seventh with valid-page counts: partition 5's last data block
// (42) holds pages 0 to 2 (r = 130 - 2 x 64), partition 6's (61) pages 0 to 6 (r = 70 - 64),
// and partition 7's count ends before its last block (r wraps): all of it.
const std::vector<mpfref::Partition> kSeven = {{0, 9, 8},    {10, 19, 8},  {20, 29, 8},  {30, 39, 8},
                                               {40, 59, 3},  {60, 79, 2},  {80, 119, 5}};
const uint32_t kImageBlocks = 120;
const std::set<uint32_t> kBad[4] = {{41, 300}, {1, 2, 3}, {42, 43, 61}, {}};  // Skt2: partition 1 short

e2e::Case SevenJob(const std::string& name, ULONG scheme) {
  e2e::Case job{name, scheme, {}, jobimage::Image(kImageBlocks), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  for (const auto& v : mpfref::Params(kSeven)) job.values[v.first] = v.second;
  job.values["QMP Partition 5 validpagecnt"] = 130;
  job.values["QMP Partition 6 validpagecnt"] = 70;
  job.values["QMP Partition 7 validpagecnt"] = 10;
  return job;
}

e2e::Device SevenDevice(int s, bool valid_pages) {
  const mpfref::Device want = mpfref::Expect(kSeven, kBad[s - 1], kBlocks, kImageBlocks, kMaxBad);
  e2e::Device d = e2e::Placed(want.Fails() ? std::vector<long>(kBlocks, -1) : want.image_of, kBad[s - 1]);
  if (valid_pages && !want.Fails()) {
    for (uint32_t p = 3; p < kPages; ++p) d.erased_pages.insert(42 * kPages + p);
    for (uint32_t p = 7; p < kPages; ++p) d.erased_pages.insert(61 * kPages + p);
  }
  return d;
}

TEST(HarmanJobs, V2LeavesTheTailsOfPartlyValidBlocksErased) {
  const e2e::Case job = SevenJob("harman_v2", kHarmanV2);
  const e2e::Outcome out = e2e::RunSchemeJob(job);
  ASSERT_TRUE(out.report.is_object());
  EXPECT_EQ(out.report["scheme"]["name"], "Harman Multiple Partition V2 style");
  out.ExpectSockets([](int s) { return s != 2; });
  out.ExpectEverySocket([](int s) { return SevenDevice(s, true); });
  const auto log = out.report["event_log"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT2 \n"), log.end());
}

// The same job with the first Harman scheme programs those blocks whole.
TEST(HarmanJobs, HarmanProgramsEveryPage) {
  const e2e::Case job = SevenJob("harman", kHarman);
  const e2e::Outcome out = e2e::RunSchemeJob(job);
  ASSERT_TRUE(out.report.is_object());
  out.ExpectSockets([](int s) { return s != 2; });
  out.ExpectEverySocket([](int s) { return SevenDevice(s, false); });
}

// On this part 0xd9 is 0x1a: the same scheme line and the same devices.
TEST(OmapJobs, SameAsTheTemplate) {
  const std::vector<mpfref::Partition> parts = {{0, 9, 8}, {10, 99, 80}, {100, 1023, 20}};
  for (ULONG id : {kOmap, kQMP}) {
    e2e::Case job{"omap", id, {}, jobimage::Image(130), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
    for (const auto& v : mpfref::Params(parts)) job.values[v.first] = v.second;
    const e2e::Outcome out = e2e::RunSchemeJob(job);
    ASSERT_TRUE(out.report.is_object());
    EXPECT_EQ(out.report["scheme"]["name"], "Qualcomm Multiple Partition style");
    const auto log = out.report["event_log"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(log.begin(), log.end(), "Bad blocking scheme = Qualcomm Multiple Partition style"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on SKT 2 \n"), log.end());
    out.ExpectSockets([](int s) { return s != 2; });
    out.ExpectEverySocket([&](int s) {
      const mpfref::Device want = mpfref::Expect(parts, kBad[s - 1], kBlocks, 130, kMaxBad);
      return e2e::Placed(want.Fails() ? std::vector<long>(kBlocks, -1) : want.image_of, kBad[s - 1]);
    });
  }
}

// BTSS: no partition covers block 0, which still carries image block 0 with each socket's list
// page in pages 0 to 2 and its status page in page 3; Skt4 has too few good blocks in
// partition 2 and keeps its device erased.
TEST(BtssJobs, ListAndStatusPagesPerSocket) {
  const std::vector<mpfref::Partition> parts = {{10, 39, 20}, {40, 99, 50}};
  std::set<uint32_t> short_of_blocks;
  for (uint32_t b = 50; b <= 60; ++b) short_of_blocks.insert(b);
  const std::set<uint32_t> bad[4] = {{5, 300}, {11, 12}, {}, short_of_blocks};
  e2e::Case job{"btss", kBtss, {}, jobimage::Image(100), {bad[0], bad[1], bad[2], bad[3]}, {}};
  for (const auto& v : mpfref::Params(parts)) job.values[v.first] = v.second;
  for (unsigned n = 1; n <= 16; ++n) job.values["QMP Partition " + std::to_string(n) + " Attribute"] = 0;
  const e2e::Outcome out = e2e::RunSchemeJob(job);
  ASSERT_TRUE(out.report.is_object());
  EXPECT_EQ(out.report["scheme"]["name"], "Skip MPF BTSS");
  out.ExpectSockets([](int s) { return s != 4; });
  out.ExpectEverySocket([&](int s) {
    const mpfref::Device want = mpfref::Expect(parts, bad[s - 1], kBlocks, 100, kMaxBad);
    if (want.Fails()) return e2e::Placed(std::vector<long>(kBlocks, -1), bad[s - 1]);
    std::vector<long> image_of = want.image_of;
    image_of[0] = 0;
    e2e::Device d = e2e::Placed(image_of, bad[s - 1]);
    const std::vector<uint32_t> list(bad[s - 1].begin(), bad[s - 1].end());
    for (uint32_t p = 0; p < 3; ++p) d.pages[p] = mpfref::btss::ListPage(list);
    d.pages[3] = mpfref::btss::StatusPage(list.size());
    return d;
  });
  const auto log = out.report["event_log"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 1 on DUT4 \n"), log.end());
}

class BtssSimJobs : public SimFixture {};

// Partition 1 from block 0: image block 0 is its first data block, on device block 0 of every
// socket, its first four pages the socket's own; no page is programmed twice.
TEST_F(BtssSimJobs, PartitionFromBlock0) {
  const std::vector<mpfref::Partition> parts = {{0, 9, 6}, {10, 29, 12}};
  const std::set<uint32_t> bad[4] = {{1, 2}, {}, {12, 300}, {3, 4, 5, 6, 7}};  // Skt4: partition 1 short
  e2e::Case job{"btss_block0", kBtss, {}, {}, {bad[0], bad[1], bad[2], bad[3]}, {}};
  for (const auto& v : mpfref::Params(parts)) job.values[v.first] = v.second;
  for (unsigned n = 1; n <= 16; ++n) job.values["QMP Partition " + std::to_string(n) + " Attribute"] = n;
  const e2e::Bytes image = jobimage::Image(30);  // PagesOf reads it where it lies
  job.source = e2e::PagesOf(image);
  job.source_blocks = 30;
  const e2e::Outcome out = e2e::RunSchemeJob(job, *prog);
  out.ExpectNoOperationError();
  out.ExpectSockets([](int s) { return s != 4; });
  out.ExpectEverySocket([&](int s) {
    const mpfref::Device want = mpfref::Expect(parts, bad[s - 1], kBlocks, 30, kMaxBad);
    if (want.Fails()) return e2e::Placed(std::vector<long>(kBlocks, -1), bad[s - 1]);
    e2e::Device d = e2e::Placed(want.image_of, bad[s - 1]);
    const std::vector<uint32_t> list(bad[s - 1].begin(), bad[s - 1].end());
    for (uint32_t p = 0; p < 3; ++p) d.pages[p] = mpfref::btss::ListPage(list);
    d.pages[3] = mpfref::btss::StatusPage(list.size());
    return d;
  });
  EXPECT_EQ(out.LinesStarting("Not enough blocks"),
            (std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"}));
  out.ExpectNoDoublePrograms();
}

}  // namespace
