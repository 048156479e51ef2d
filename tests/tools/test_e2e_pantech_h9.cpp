// Whole Pantech H9 jobs on four sockets: each drive skipped from its first block, the system
// block's eight device pages in block 0 with each socket's drive tables and check bytes, every
// device byte for byte against tests/tools/PantechH9Reference.h; a socket whose bad blocks push
// a drive past its end fails alone. Size refusals stop the job at set-up. Drive 2 on devices of
// 2,048 blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "GeometryJob.h"
#include "PantechH9Reference.h"
#include "SimFixture.h"

namespace {

const ULONG kH9 = 0x76;
const char* const kBoot = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const kData1 = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const kData2 = "Pantech_Skip: Data 2 Size (in blocks)";
const uint32_t kProgBlocks = 1004;  // this part's 1,024 blocks less 20 for bad blocks

std::map<std::string, ULONG> SizesOf(const h9ref::Sizes& z) { return {{kBoot, z.boot}, {kData1, z.data1}, {kData2, z.data2}}; }

// The device of a served socket.
e2e::Device Expected(const h9ref::Sizes& z, const std::set<uint32_t>& bad, uint32_t image_blocks) {
  return h9ref::Expected(z, bad, image_blocks, kProgBlocks);
}

e2e::Device Untouched(const std::set<uint32_t>& bad) {
  e2e::Device d;
  d.bad = bad;
  return d;
}

std::string OverrunLine(int drive, int socket) {
  return "Device Block in block map exceeds device FS start. (drive " + std::to_string(drive) + " on Skt" +
         std::to_string(socket) + ")\n";
}

class PantechH9Job : public SimFixture {};

}  // namespace

// Data in drives 0 and 1; socket 4's bad blocks push drive 1 past block 1023. Socket 2 lists a
// block far up drive 1 that its placement passes over; socket 3 a bad block 384.
TEST_F(PantechH9Job, DrivesAndSystemPagesOnEverySocket) {
  const h9ref::Sizes z{6, 630, 10};
  const uint32_t blocks = 392;  // drive 1's image data ends at 391
  e2e::Case job{"pantech_h9", kH9, SizesOf(z), {},
                {{}, {3, 385, 1000}, {1, 2, 384, 1013, 1014}, {400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 500}},
                {}};
  job.source = [](uint32_t b, uint32_t p, uint8_t* out) {
    for (uint32_t i = 0; i < e2e::kPage; ++i) out[i] = jobimage::Byte(b, p, i);
  };
  job.source_blocks = blocks;
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, "Pantech Bad Block Management");
  r.ExpectNoOperationError();
  r.ExpectSockets([](int s) { return s != 4; });
  EXPECT_EQ(r.LinesStarting("Device Block in block map"), std::vector<std::string>{OverrunLine(1, 4)});
  // The tables as the reference lists them: socket 2 passed 1000, socket 3 all five.
  EXPECT_EQ(h9ref::Place(z, job.bad[1], e2e::kBlocks).table[1], (std::vector<uint32_t>{385, 1000}));
  EXPECT_EQ(h9ref::Place(z, job.bad[2], e2e::kBlocks).table[1], (std::vector<uint32_t>{384, 1013, 1014}));
  r.ExpectEverySocket([&](int s) { return s == 4 ? Untouched(job.bad[3]) : Expected(z, job.bad[s - 1], blocks); });
  r.ExpectNoDoublePrograms();
}

// Through the runner: socket 4's bad blocks push drive 0 past block 383; bad blocks beyond a
// drive's last placed block are not listed (socket 3: 380, just past drive 0's 379).
TEST(PantechH9Nandjob, JobLeavesExactDeviceFiles) {
  const h9ref::Sizes z{380, 4, 0};
  const uint32_t blocks = 8;
  const e2e::Case job{"pantech_h9_nandjob", kH9, SizesOf(z), e2e::Image(blocks),
                      {{}, {2, 5, 384}, {380, 1000}, {3, 10, 20, 30, 40}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  EXPECT_EQ(r.run->exit_code, 1) << r.run->outcome.err;
  r.ExpectSockets([](int s) { return s != 4; });
  ASSERT_TRUE(r.report.is_object());
  const auto& log = r.report["event_log"];
  EXPECT_EQ(std::count(log.begin(), log.end(), OverrunLine(0, 4)), 1);
  EXPECT_TRUE(h9ref::Place(z, job.bad[2], e2e::kBlocks).table[0].empty());
  r.ExpectEverySocket([&](int s) { return s == 4 ? Untouched(job.bad[3]) : Expected(z, job.bad[s - 1], blocks); });
}

// A size above its limit or a missing one: 553 at set-up, a bad job, no device file written.
TEST(PantechH9Nandjob, SizeRefusalsStopTheJobAtSetUp) {
  struct Case {
    const char* name;
    std::map<std::string, ULONG> values;
    const char* text;
  } cases[] = {
      {"boot_385", {{kBoot, 385}, {kData1, 1}, {kData2, 0}}, "Too many bytes in Boot and DMSS Code"},
      {"data1_641", {{kBoot, 1}, {kData1, 641}, {kData2, 0}}, "Data 1 Size too large"},
      {"data2_1024", {{kBoot, 1}, {kData1, 1}, {kData2, 1024}}, "Data 2 Size too large"},
      {"data2_missing", {{kBoot, 1}, {kData1, 1}}, "Missing parameter: Pantech_Skip: Data 2 Size (in blocks)"},
  };
  for (const Case& c : cases) {
    const e2e::Case job{c.name, kH9, c.values, e2e::Image(1), {}, {}};
    const e2e::Outcome r = e2e::RunSchemeJob(job);
    ASSERT_TRUE(r.run) << c.name;
    EXPECT_EQ(r.run->exit_code, 2) << c.name;
    ASSERT_TRUE(r.report.is_object()) << c.name;
    const std::string dump = r.report.dump();
    EXPECT_NE(dump.find("553"), std::string::npos) << c.name << dump;
    EXPECT_NE(dump.find(c.text), std::string::npos) << c.name << dump;
    for (int s = 1; s <= 4; ++s) EXPECT_FALSE(std::filesystem::exists(r.run->Device(s))) << c.name << s;
  }
}

// Drive 2 on devices of 2,048 blocks: bad blocks in every drive, whole devices against the
// reference (bad blocks aside).
TEST(PantechH9Geometry, Drive2OnDevicesOf2048Blocks) {
  const sim::NandGeometry g = geometry::Blocks2048();
  const h9ref::Sizes z{3, 2, 3};
  const uint32_t blocks = 1027, ppb = g.pages_per_block, pb = g.PageBytes();
  std::vector<uint8_t> img(size_t(blocks) * g.BlockBytes(), 0xFF);
  const std::set<uint32_t> with_data = {0, 1, 2, 384, 385, 1024, 1025, 1026};
  for (uint32_t b : with_data)
    for (uint32_t p = 0; p < ppb; ++p)
      for (uint32_t i = 0; i < pb; ++i) img[(size_t(b) * ppb + p) * pb + i] = jobimage::Byte(b, p, i);
  const std::set<uint32_t> bad[4] = {{}, {1, 384, 1024}, {2, 1025, 2000}, {385, 1026, 1027}};
  geometry::Job job(g);
  job.prog->host.SetValue(kBoot, z.boot);
  job.prog->host.SetValue(kData1, z.data1);
  job.prog->host.SetValue(kData2, z.data2);
  for (int d = 1; d <= 4; ++d)
    for (uint32_t b : bad[d - 1]) job.prog->nand[d - 1].SetFactoryBad(b);
  ASSERT_TRUE(job.Run(kH9, img)) << job.Errors() << job.Failures();
  std::vector<uint8_t> erased(pb, 0xFF);
  for (int d = 1; d <= 4; ++d) {
    ASSERT_FALSE(job.prog->host.SocketFailed(d)) << job.Failures();
    const h9ref::Layout l = h9ref::Place(z, bad[d - 1], g.blocks);
    ASSERT_EQ(l.failed_drive, -1);
    const h9ref::Bytes sys = h9ref::SystemBlock(l);
    EXPECT_EQ(l.table[2].size(), d == 4 ? 2u : d == 1 ? 0u : 1u);
    std::vector<uint8_t> got(pb);
    for (uint32_t dev = 0; dev < g.blocks; ++dev) {
      if (bad[d - 1].count(dev)) continue;
      const long ib = l.image_of[dev];
      const bool held = ib >= 0 && with_data.count(uint32_t(ib));
      for (uint32_t p = 0; p < ppb; ++p) {
        job.prog->nand[d - 1].ReadRaw(dev * ppb + p, got.data());
        std::vector<uint8_t> want = erased;
        if (held && ib == 0 && p < h9ref::kSysPages)
          want = h9ref::DevicePage(sys, p);
        else if (held)
          want.assign(img.begin() + long((size_t(ib) * ppb + p) * pb), img.begin() + long((size_t(ib) * ppb + p + 1) * pb));
        ASSERT_EQ(got, want) << "DUT " << d << " block " << dev << " page " << p;
      }
    }
  }
}
