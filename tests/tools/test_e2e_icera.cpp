// Whole jobs of both ICERA schemes with two file-system partitions on four sockets, bad blocks
// in the header, boot-copy and partition areas: every device byte for byte against the layout
// worked out in IceraReference.h (header and bitmap pages with their codes, boot copies,
// partitions, boot spare and partition gaps never programmed), each socket over an allowance
// failing alone with its line; then re-programming jobs whose bad blocks come from the bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "IceraReference.h"
#include "E2EKit.h"
#include "SimFixture.h"
#include "sim/SimJob.h"

namespace {

const ULONG kIcera = 0x98, kIcera4 = 0xf0;
// The file holds 64 blocks; the host presents the part's whole image, so N = 1004: partition 1
// is 16-39 (allowance 4), partition 2 runs from 44 to 1003.
const uint32_t kImageBlocks = 64;

struct IceraJobCase {
  const char* name;
  ULONG scheme;
  uint32_t header_max;
  std::set<uint32_t> bad[4];  // by user socket - 1
  bool fails[4];
};

const IceraJobCase kCases[] = {
    // Socket 2: one bad block in each area; socket 3: the boot and partition 1 allowances used
    // up; socket 4: partition 1 over its allowance.
    {"bad_header_allowed", kIcera, 1,
     {{}, {2, 5, 20, 50}, {4, 6, 7, 9, 17, 18, 19, 41}, {16, 21, 22, 23, 30}},
     {false, false, false, true}},
    {"bad_header_allowed_4bit", kIcera4, 1,
     {{}, {2, 5, 20, 50}, {4, 6, 7, 9, 17, 18, 19, 41}, {16, 21, 22, 23, 30}},
     {false, false, false, true}},
    // A bad header block, the boot spare overrun, partition 2 (its range reaches past N).
    {"header_and_boot_limits", kIcera, 0,
     {{1}, {4, 5, 6, 7, 8, 9, 10, 11, 12}, {44, 60, 63, 70, 1000}, {}},
     {true, true, false, false}},
    {"header_and_boot_limits_4bit", kIcera4, 0,
     {{1}, {4, 5, 6, 7, 8, 9, 10, 11, 12}, {44, 60, 63, 70, 1000}, {}},
     {true, true, false, false}},
};

icref::Settings SettingsOf(const IceraJobCase& c) {
  icref::Settings s;
  s.four_bit = c.scheme == kIcera4;
  s.max_bb_header = c.header_max;
  s.blocks[0] = 24;
  s.start[1] = 44;
  return s;
}

// The job of a case: its scheme with the settings as parameters, on the whole image.
e2e::Case JobOf(const IceraJobCase& c, const icref::Settings& s) {
  return {c.name,
          s.four_bit ? kIcera4 : kIcera,
          {{"ICERA: Max BB in Header Area", s.max_bb_header},
           {"ICERA: Filesystem 1st Partition Blocks", ULONG(s.blocks[0])},
           {"ICERA: Filesystem 2nd Partition Start Block", ULONG(s.start[1])}},
          e2e::Image(kImageBlocks),
          {c.bad[0], c.bad[1], c.bad[2], c.bad[3]},
          {}};
}

// The device a served socket must hold.
e2e::Device Expected(const icref::Settings& s, const e2e::Bytes& img, const std::set<uint32_t>& bad) {
  e2e::Device d = icref::Expected(s, e2e::PagesOf(img), kImageBlocks, bad);
  EXPECT_TRUE(icref::FailLine(s, bad).empty()) << "a served socket";
  return d;
}

std::string WithSocket(std::string line, int socket) {
  const size_t at = line.find("%d");
  if (at != std::string::npos) line.replace(at, 2, std::to_string(socket));
  return line;
}

bool Logged(const sim::JobResult& r, const std::string& start) {
  return std::any_of(r.event_log.begin(), r.event_log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

class IceraJob : public SimFixture, public ::testing::WithParamInterface<IceraJobCase> {};
class IceraJobTest : public SimFixture {};

}  // namespace

TEST_P(IceraJob, DevicesHoldHeadersBootCopiesAndPartitions) {
  const IceraJobCase& c = GetParam();
  const icref::Settings s = SettingsOf(c);
  const e2e::Case job = JobOf(c, s);
  // A socket the scheme refuses is left untouched, its factory marks aside.
  auto layout = [&](int sk) {
    const std::set<uint32_t>& bad = c.bad[sk - 1];
    if (icref::FailLine(s, bad).empty()) return Expected(s, job.image, bad);
    e2e::Device untouched;
    untouched.bad = bad;
    return untouched;
  };

  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, c.scheme == kIcera ? "BBM ICERA" : "BBM ICERA 4bit ECC");
  r.ExpectNoOperationError();
  r.ExpectSockets([&](int sk) { return icref::FailLine(s, c.bad[sk - 1]).empty(); });
  for (int sk = 1; sk <= 4; ++sk) {
    const std::string line = icref::FailLine(s, c.bad[sk - 1]);
    EXPECT_EQ(!line.empty(), c.fails[sk - 1]) << "Skt" << sk << " (the case and the reference disagree)";
    if (!line.empty()) {
      EXPECT_TRUE(Logged(r.result, WithSocket(line, sk))) << "Skt" << sk << ": " << WithSocket(line, sk);
    }
  }
  r.ExpectEverySocket(layout);
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, IceraJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IceraJobCase>& i) { return std::string(i.param.name); });

// A re-programming job ("bad block detection" 1) takes each socket's bad blocks from the bitmap
// pages: a block whose factory mark has gone is still bad, and the devices come out as before.
// With a bad header copy the bitmaps cannot all be read: detection 2 falls back to the factory
// marks, detection 1 fails the sockets.
TEST_F(IceraJobTest, ReprogrammingReadsTheBitmaps) {
  for (ULONG scheme : {kIcera, kIcera4}) {
    const IceraJobCase& c = kCases[scheme == kIcera ? 0 : 1];
    const icref::Settings s = SettingsOf(c);
    const sim::JobPlan plan = e2e::PlanOf(JobOf(c, s));
    prog.reset();
    prog.reset(new sim::SimProgrammer);
    ASSERT_EQ(sim::SimJob(*prog).Run(plan).sockets.size(), 4u);
    // Socket 3's block 41 loses its factory mark.
    std::vector<uint8_t> page(e2e::kPage);
    for (uint32_t p = 0; p < 2; ++p) {
      sim::DeviceOfSocket(*prog, 3).ReadRaw(41 * e2e::kPages + p, page.data());
      page[e2e::kMain] = 0xFF;
      sim::DeviceOfSocket(*prog, 3).WriteRaw(41 * e2e::kPages + p, page.data());
    }

    struct Again {
      ULONG detection;
      std::vector<int> sockets;
      bool passes;
      const char* line;
    } agains[] = {
        {1, {1, 3}, true, nullptr},
        {2, {2}, true, "Use BBMARK_DEFAULT BB mark style As error met\n"},
        {1, {1, 2}, false, "BB mark style As error met\n"},  // last: its sockets stay failed
    };
    for (const Again& a : agains) {
      sim::JobPlan re = plan;
      for (auto& f : re.faults) f = sim::SocketFaults();
      re.values["bad block detection"] = a.detection;
      re.sockets = a.sockets;
      const sim::JobResult r = sim::SimJob(*prog).Run(re);
      const std::string who = std::to_string(scheme) + " detection " + std::to_string(a.detection);
      if (a.line) {
        EXPECT_TRUE(Logged(r, a.line)) << who;
      }
      ASSERT_EQ(r.sockets.size(), 4u) << who;
      for (int sk : a.sockets) {
        EXPECT_EQ(r.sockets[size_t(sk - 1)].passed, a.passes) << who << " Skt" << sk;
        if (!a.passes) continue;
        const std::set<uint32_t>& bad = c.bad[sk - 1];
        EXPECT_EQ(r.sockets[size_t(sk - 1)].bad_blocks, std::vector<ULONG>(bad.begin(), bad.end())) << who << " Skt" << sk;
        // Programmed as the first job did; block 41 of socket 3 left alone, mark and all.
        e2e::Device want = Expected(s, plan.image, bad);
        if (sk == 3) want.bad.erase(41);
        e2e::ExpectDevice(sim::DeviceOfSocket(*prog, sk), want, plan.image, who + " Skt" + std::to_string(sk));
      }
    }
  }
}

// The runner itself: a job of each scheme through nandjob with the partitions as parameters.
TEST(IceraNandjob, JobLeavesExactDeviceFiles) {
  for (const IceraJobCase& c : {kCases[0], kCases[1]}) {
    const icref::Settings s = SettingsOf(c);
    const e2e::Case job = JobOf(c, s);
    const e2e::Outcome r = e2e::RunSchemeJob(job);
    EXPECT_EQ(r.run->exit_code, 1) << r.run->outcome.err;  // socket 4 fails
    r.ExpectSockets([&](int sk) { return sk != 4; });
    // Socket 4, refused, is left untouched but for its factory marks.
    r.ExpectEverySocket([&](int sk) {
      if (sk != 4) return Expected(s, job.image, c.bad[sk - 1]);
      e2e::Device untouched;
      untouched.bad = c.bad[sk - 1];
      return untouched;
    });
  }
}

// A x16 device: the pages carry the target's byte view swapped back per word, and a
// re-programming job reads the bitmaps back through 16-bit words. DUT 2's block 17 loses its
// factory mark between the jobs; only the bitmap still names it.
TEST(IceraX16Job, PagesInTheTargetsViewAndBitmapsReadBack) {
  for (ULONG scheme : {kIcera, kIcera4}) {
    sim::NandGeometry x16 = geometry::X16();
    x16.blocks = 128;  // whole-device scans on the x16 software cycles are slow; the size proves nothing
    geometry::Job job(x16);
    const sim::NandGeometry& g = job.geo;
    ASSERT_EQ(g.PageBytes(), icref::kPage);
    const uint32_t blocks = 18;
    const e2e::Bytes img = e2e::Image(blocks);
    const std::set<uint32_t> bad[4] = {{}, {5, 17}, {}, {127}};  // by DUT - 1
    for (int d = 0; d < 4; ++d)
      for (uint32_t b : bad[d]) job.prog->nand[size_t(d)].SetFactoryBad(b);
    job.prog->host.SetValue("ICERA: Max BB in Header Area", 0);
    // Every word goes through the x16 software cycles: fresh devices need no erase, and the
    // pages are compared here rather than verified.
    ASSERT_TRUE(job.Run(scheme, img, {"program"})) << job.Errors() << job.Failures();

    icref::Settings s;
    s.four_bit = scheme == kIcera4;
    s.dev_blocks = g.blocks;
    s.img_blocks = g.blocks;
    for (int d = 1; d <= 4; ++d) {
      EXPECT_FALSE(job.prog->host.SocketFailed(d)) << "DUT " << d << job.Failures();
      for (uint32_t k = 0; k < s.H; ++k) {
        EXPECT_EQ(job.Raw(d, k, 0), icref::HeaderPage(s, k, e2e::ImagePage(img, k, 0), bad[d - 1], true))
            << scheme << " DUT " << d << " copy " << k;
        EXPECT_EQ(job.Raw(d, k, 1), icref::BitmapPage(s, bad[d - 1], true)) << scheme << " DUT " << d << " copy " << k;
      }
      for (uint32_t b : {4u, 7u, 16u, 17u})
        EXPECT_EQ(job.Raw(d, icref::Place(s, b, bad[d - 1]), 3), e2e::ImagePage(img, b, 3))
            << scheme << " DUT " << d << " image block " << b;
    }

    job.WipeFactoryMark(2, 17);
    ASSERT_TRUE(job.RunDetection(scheme, img, {"erase", "program"})) << job.Errors() << job.Failures();
    EXPECT_FALSE(job.Logged("As error met"));
    EXPECT_EQ(job.scan, job.ScanOf(bad)) << scheme;
    for (int d = 1; d <= 4; ++d) EXPECT_FALSE(job.prog->host.SocketFailed(d)) << "DUT " << d << job.Failures();
    EXPECT_EQ(job.Raw(2, 18, 3), e2e::ImagePage(img, 17, 3));  // image block 17 one block on, past bad block 17
  }
}
