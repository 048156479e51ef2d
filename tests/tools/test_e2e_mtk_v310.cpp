// Whole "MTK WCT/SE2/CS5 Style V310" jobs on four sockets: an IM file with three boot regions,
// code images (one rotated, one with a mapping table, a U- and a B-image) and a file-system
// image of two regions, bad blocks in each kind of area; every page of every device byte for
// byte against the placement and pages worked out in MTKV310Reference.h (sector layout, patched
// fields, the check bytes of rebuilt pages, the dummy block), with a socket that fails alone.
// Then a re-programming job whose bad blocks come from the indicators, and refused IM files.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/IMFile.h"
#include "tools/MTKV310Reference.h"

namespace {

using v310ref::Bytes;
const ULONG kV310 = 0xe8;
const uint32_t kBlocks = 1024, kPages = imfile::kPages;

// The standard file with a third boot region in block 14.
imfile::File JobFile() {
  imfile::File f = imfile::Standard();
  f.boot.push_back({14, 1, 0, 0});
  return f;
}

using v310ref::Expected;

bool Logged(const sim::JobResult& r, const std::string& line) {
  return std::find(r.event_log.begin(), r.event_log.end(), line) != r.event_log.end();
}

class MtkV310Job : public SimFixture {
 protected:
  sim::JobPlan Plan(const Bytes& img) { return e2e::PlanOf({"v310", kV310, {}, img, {}, {}}); }
};

// By user socket - 1. Socket 2: the top block (dummy), boot region 0, code image 0 (a block
// replaced from behind it), a group-0 home; socket 3: boot region 1's block, code image 1,
// the rotated image, a group-1 home and a data block; socket 4: code image 0's five reserved
// positions overrun, failing alone.
const std::set<uint32_t> kBad[4] = {{}, {1023, 1, 206, 500}, {2, 211, 213, 501, 538}, {205, 206, 207, 208}};

TEST_F(MtkV310Job, DevicesHoldThePlacedAndRebuiltPages) {
  const imfile::File f = JobFile();
  const e2e::Case job{"v310", kV310, {}, f.Build(), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  const Bytes& img = job.image;
  v310ref::Placement want[4];
  for (int k = 0; k < 4; ++k) want[k] = v310ref::Place(f, img, kBad[k]);
  // The cases do what they say.
  EXPECT_EQ(want[1].dev[0], 1022u);
  EXPECT_EQ(want[1].dev[4], 209u);  // position 6 (206) bad: the first behind the image
  EXPECT_EQ(want[1].dev[19], 520u);
  EXPECT_EQ(want[2].dev[20], 521u);
  EXPECT_TRUE(want[1].fs_copy.count(0) && want[2].fs_copy.count(0) && !want[0].fs_copy.count(0));
  ASSERT_FALSE(want[3].ok);

  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, "MTK WCT/SE2/CS5 Style V310");
  for (const auto& o : r.result.ops) ASSERT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  EXPECT_TRUE(Logged(r.result, "Not enough blocks on SKT 4 \n"));
  r.ExpectSockets([](int s) { return s != 4; });
  r.ExpectEverySocket([&](int s) { return Expected(f, img, want[s - 1].ok ? &want[s - 1] : nullptr, kBad[s - 1]); });
  r.ExpectNoDoublePrograms();
}

// The runner itself: the same job through nandjob, its device files byte for byte.
TEST(MtkV310Nandjob, JobLeavesExactDeviceFiles) {
  const imfile::File f = JobFile();
  const e2e::Case job{"v310", kV310, {}, f.Build(), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  EXPECT_EQ(r.run->exit_code, 1) << r.run->outcome.err;  // socket 4 fails
  r.ExpectEverySocket([&](int s) { return Expected(f, job.image, kBad[s - 1]); });
}

// A re-programming job ("bad block detection" 1): each socket's bad blocks are the blocks whose
// indicator (device bytes 512-513 of page 0) is not 0xFFFF, less the top one with the remark,
// whatever their factory marks. Between the jobs the target marked its bad blocks there, and
// socket 3's block 213 lost its factory mark.
TEST_F(MtkV310Job, ReprogrammingTakesTheBadBlocksFromTheIndicators) {
  const imfile::File f = JobFile();
  const Bytes img = f.Build();
  sim::JobPlan plan = Plan(img);
  plan.sockets = {1, 2, 3};
  for (int k = 0; k < 3; ++k) plan.faults[k].factory_bad.assign(kBad[k].begin(), kBad[k].end());
  const sim::JobResult first = sim::SimJob(*prog).Run(plan);
  for (int s = 1; s <= 3; ++s) ASSERT_TRUE(first.sockets[size_t(s - 1)].passed) << s;

  std::map<uint32_t, std::vector<Bytes>> kept[3];
  for (int s = 1; s <= 3; ++s) {
    sim::SimNand& dev = sim::DeviceOfSocket(*prog, s);
    for (uint32_t b : kBad[s - 1]) {
      Bytes page(v310ref::kPage);
      dev.ReadRaw(b * kPages, page.data());
      page[512] = page[513] = 0x00;
      if (s == 3 && b == 213) page[2048] = 0xFF;
      dev.WriteRaw(b * kPages, page.data());
      if (s == 3 && b == 213) {
        dev.ReadRaw(b * kPages + 1, page.data());
        page[2048] = 0xFF;
        dev.WriteRaw(b * kPages + 1, page.data());
      }
      std::vector<Bytes>& pages = kept[s - 1][b];
      for (uint32_t p = 0; p < kPages; ++p) {
        pages.emplace_back(v310ref::kPage);
        dev.ReadRaw(b * kPages + p, pages.back().data());
      }
    }
  }
  sim::JobPlan again = plan;
  for (auto& fl : again.faults) fl = sim::SocketFaults();
  again.values["bad block detection"] = 1;
  const sim::JobResult r = sim::SimJob(*prog).Run(again);
  for (const auto& o : r.ops) ASSERT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  EXPECT_FALSE(Logged(r, "BB mark style As error met\n"));
  for (int s = 1; s <= 3; ++s) {
    const std::set<uint32_t>& bad = kBad[s - 1];
    EXPECT_TRUE(r.sockets[size_t(s - 1)].passed) << s;
    EXPECT_EQ(r.sockets[size_t(s - 1)].bad_blocks, std::vector<ULONG>(bad.begin(), bad.end())) << "Skt" << s;
    const v310ref::Placement pl = v310ref::Place(f, img, bad);
    e2e::ExpectDevice(sim::DeviceOfSocket(*prog, s), Expected(f, img, &pl, {}, kept[s - 1]), img,
                      "again Skt" + std::to_string(s));
  }
}

// A device whose top block is blank (not written by this scheme) cannot be re-programmed from
// its indicators: detection 1 fails the sockets.
TEST_F(MtkV310Job, ReprogrammingABlankDeviceFails) {
  sim::JobPlan plan = Plan(JobFile().Build());
  plan.sockets = {1};
  plan.values["bad block detection"] = 1;
  const sim::JobResult r = sim::SimJob(*prog).Run(plan);
  EXPECT_TRUE(Logged(r, "BB mark style As error met\n"));
  EXPECT_FALSE(r.sockets[0].passed);
}

// The sector layout puts image main byte 2,000 at the device's mark position (byte 2,048 of
// pages 0 and 1): the engine's check reads the page as the scheme gives it. The file's own
// spare byte 0 of page 1 holds data (the pattern) and the job runs; a byte at main 2,000 of
// page 1 stops it.
TEST_F(MtkV310Job, MarkCheckReadsTheSectorLayout) {
  const imfile::File f = JobFile();
  Bytes img = f.Build();
  ASSERT_NE(img[7 * imfile::kBlock + imfile::kPage + 2048], 0xFF);
  sim::JobPlan plan = Plan(img);
  plan.sockets = {1};
  plan.ops = {"program"};
  sim::JobResult r = sim::SimJob(*prog).Run(plan);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  EXPECT_TRUE(r.sockets[0].passed);

  img[7 * imfile::kBlock + imfile::kPage + 2000] = 0x00;
  plan.image = img;
  prog.reset();
  prog.reset(new sim::SimProgrammer);
  r = sim::SimJob(*prog).Run(plan);
  const auto program = std::find_if(r.ops.begin(), r.ops.end(), [](const sim::OpResult& o) { return o.op == "program"; });
  ASSERT_NE(program, r.ops.end());
  EXPECT_TRUE(program->error);
  EXPECT_EQ(program->code, 553u);
  EXPECT_TRUE(Logged(r, "Datafile has invalid bad block mark: blk=7, page=1\n"));
}

struct Refused {
  const char* what;
  void (*change)(imfile::File&);
  const char* message;
};

// Refused IM files stop the job's set-up with their 553 texts before any device is written.
TEST_F(MtkV310Job, RefusedFiles) {
  const Refused cases[] = {
      {"featureSet", [](imfile::File& f) { f.featureSet = 1; }, "IM File is not supported"},
      {"ioWidth", [](imfile::File& f) { f.ioWidth = 16; }, "IM File is unmatch with device"},
      {"dummy", [](imfile::File& f) { f.boot[0].start = 0; }, "DummyBlk shouldn't be programmed!"},
      {"bImage", [](imfile::File& f) { f.images[1].flags = 0x80; }, "B-Image is not the last code image"},
      {"list", [](imfile::File& f) { f.ctrl[7] = 5000; }, "IM File Error.\n"},
  };
  for (const Refused& c : cases) {
    imfile::File f = JobFile();
    c.change(f);
    sim::JobPlan plan = Plan(f.Build());
    plan.sockets = {1, 2};
    prog.reset();
  prog.reset(new sim::SimProgrammer);
    const sim::JobResult r = sim::SimJob(*prog).Run(plan);
    ASSERT_FALSE(r.ops.empty()) << c.what;
    EXPECT_TRUE(r.stopped) << c.what;
    bool found = false;
    for (const auto& o : r.ops) found |= o.error && o.code == 553 && o.message == c.message;
    EXPECT_TRUE(found) << c.what << ": " << r.ops.back().code << " " << r.ops.back().message;
    for (int s = 1; s <= 2; ++s) EXPECT_EQ(sim::DeviceOfSocket(*prog, s).Programs(), 0u) << c.what;
  }
}

}  // namespace
