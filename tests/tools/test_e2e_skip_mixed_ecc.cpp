// Whole "Skip with mixed ECC" jobs through the runner: the three partitions from their starts,
// every device byte for byte against the partitions alone (tests/tools/SkipReference.h), a boot
// loader too small for its data and a start outside its partition.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "SimFixture.h"
#include "SkipReference.h"

namespace {

const uint32_t kFileBlocks = 110;

// The blocks the file fills, less the empty one.
std::vector<bool> FileBlocks(const std::set<uint32_t>& empty) {
  std::vector<bool> program(kFileBlocks, true);
  for (uint32_t b : empty) program[b] = false;
  return program;
}

e2e::Device Want(const std::vector<int>& image_of, const std::set<uint32_t>& bad) {
  return e2e::Placed(std::vector<long>(image_of.begin(), image_of.end()), bad);
}

// Data in the X-Loader block, the boot loader, between the partitions (never written) and in the
// OS image; bad blocks inside the boot loader's and the OS image's data and in the boot loader's
// reserve.
TEST(SkipMixedEccNandjob, PartitionsSkipTheirBadBlocks) {
  const std::set<uint32_t> empty = {7};
  const e2e::Case job{"mixed_ecc",
                      0x103,
                      {{"XLoader_Start", 0}, {"BootLoader_Start", 1}, {"OSimage_Start", 100}},
                      e2e::Image(kFileBlocks, empty),
                      {{}, {5}, {20, 105}, {60}},
                      {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) {
    return Want(skipref::PartitionPlacement(job.bad[s - 1], skipref::MixedEccPartitions(1, 100), FileBlocks(empty)), job.bad[s - 1]);
  });
  // Blocks 31 to 99 hold data in the file and stay erased; image block 30 moved past bad block 20
  // on socket 3.
  EXPECT_EQ(e2e::ReadPage(r.Device(3), 31 * e2e::kPages), e2e::ImagePage(job.image, 30, 0));
  EXPECT_EQ(e2e::ReadPage(r.Device(1), 50 * e2e::kPages), e2e::Bytes(e2e::kPage, 0xFF));
}

// The boot loader's blocks 80 to 99 cannot hold its 30 blocks of data: every socket fails at the
// scan with the partition's line, and no device is written.
TEST(SkipMixedEccNandjob, BootLoaderRangeTooSmallFailsEverySocket) {
  const e2e::Case job{
      "mixed_ecc_short", 0x103, {{"XLoader_Start", 0}, {"BootLoader_Start", 80}, {"OSimage_Start", 100}},
      e2e::Image(4),     {},    {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  EXPECT_EQ(r.run->exit_code, 1) << r.run->outcome.err;
  r.ExpectSockets([](int) { return false; });
  ASSERT_TRUE(r.report.is_object());
  std::set<std::string> lines;
  for (const auto& l : r.report["event_log"]) lines.insert(l.get<std::string>());
  for (int skt = 1; skt <= 4; ++skt)
    EXPECT_TRUE(lines.count("Not enough blocks in partition 1 on DUT" + std::to_string(skt) + " \n")) << skt;
  r.ExpectEverySocket([&](int s) { return Want(std::vector<int>(e2e::kBlocks, -1), job.bad[s - 1]); });
}

// A start outside its partition is refused at set-up: a bad job, no device file written.
TEST(SkipMixedEccNandjob, StartOutsideItsPartitionIsRefused) {
  const e2e::Bytes img = e2e::Image(2);
  const std::set<uint32_t> bad[4];
  const e2e::NandjobRun run({"--scheme", "0x103", "--param", "XLoader_Start=0", "--param", "BootLoader_Start=1",
                             "--param", "OSimage_Start=901"},
                            img, bad);
  ASSERT_FALSE(run.dir.empty());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.outcome.err.find("OSimage_Start = 901 lies outside its partition (blocks 100 to 900)"),
            std::string::npos)
      << run.outcome.err;
  for (int s = 1; s <= 4; ++s) EXPECT_FALSE(std::filesystem::exists(run.Device(s))) << s;
}

}  // namespace

namespace {

class MixedEccJob : public SimFixture {};

// A read job reads the partitions' data blocks back, wherever each went, and nothing else: no
// block outside them is translated past the device or read.
TEST_F(MixedEccJob, ReadBringsBackThePartitionsData) {
  const e2e::Case job{
      "mixed_ecc_read",        0x103,      {{"XLoader_Start", 0}, {"BootLoader_Start", 1}, {"OSimage_Start", 100}},
      e2e::Image(kFileBlocks), {{5, 102}}, {}};
  sim::JobPlan plan = e2e::PlanOf(job);
  plan.sockets = {1};
  plan.ops = {"erase", "program", "read"};
  const sim::JobResult r = sim::SimJob(*prog).Run(plan);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  for (const auto& l : r.event_log) EXPECT_EQ(l.find("beyond the device"), std::string::npos) << l;
  ASSERT_FALSE(r.sockets.empty());
  EXPECT_TRUE(r.sockets[0].passed);
  ASSERT_GE(r.read_out.size(), job.image.size());
  for (uint32_t b = 0; b < kFileBlocks; ++b) {
    const bool data = b <= 30 || b >= 100;
    const e2e::Bytes got = e2e::ImagePage(r.read_out, b, 1);
    if (data)
      EXPECT_EQ(got, e2e::ImagePage(job.image, b, 1))
          << "image block " << b << ": " << e2e::FirstDifference(got, e2e::ImagePage(job.image, b, 1));
    else
      EXPECT_NE(got, e2e::ImagePage(job.image, b, 1)) << "image block " << b << " was read";
  }
}

}  // namespace
