// Whole jobs with the plain skip schemes and the skip with special bad-block marks, on four
// sockets whose devices carry different factory bad blocks: every device is compared byte by byte
// with what the schemes' rules say it must hold (SkipReference.h).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "BlockRange.h"
#include "JobImage.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/SkipReference.h"
#include "tools/Nandjob.h"

namespace fs = std::filesystem;
using e2e::kBlockBytes;
using e2e::kBlocks;
using skipref::kData;
using e2e::kPage;
using e2e::kPages;
using skipref::Mark;

namespace {

// Spare bytes 0 to 9 stay erased, so that no image page carries a mark under any of the mark
// rules used here.
const uint32_t kErasedSpare = 10;
uint8_t ImageByte(uint32_t b, uint32_t p, uint32_t i) { return jobimage::Byte(b, p, i, kErasedSpare); }
std::vector<uint8_t> Image(uint32_t blocks, const std::set<uint32_t>& empty = {}) {
  return jobimage::Image(blocks, empty, kErasedSpare);
}

// An image of `blocks` blocks of which only `full` hold data, read where it lies.
struct SparseImage {
  uint32_t blocks;
  std::vector<uint32_t> full;
  bool Full(uint32_t b) const { return std::find(full.begin(), full.end(), b) != full.end(); }
  void Page(uint32_t b, uint32_t p, uint8_t* out) const {
    for (uint32_t i = 0; i < kPage; ++i) out[i] = Full(b) ? ImageByte(b, p, i) : 0xFF;
  }
  void Into(sim::JobPlan& plan) const {
    SparseImage self = *this;
    plan.image_source = [self](uint64_t offset, uint8_t* dst, size_t len) {
      std::vector<uint8_t> page(kPage);
      for (size_t n = 0; n < len;) {
        const uint64_t at = offset + n, pg = at / kPage, col = at % kPage;
        self.Page(uint32_t(pg / kPages), uint32_t(pg % kPages), page.data());
        const size_t run = std::min<size_t>(len - n, size_t(kPage - col));
        std::copy_n(page.data() + col, run, dst + n);
        n += run;
      }
    };
    plan.image_bytes = uint64_t(blocks) * kBlockBytes;
  }
};

// The factory bad blocks of the four sockets: right after block 0 (which must be good), in a run,
// scattered, at the end.
const std::vector<uint32_t> kBad[4] = {{1, 2}, {3, 4}, {7, 9, 10}, {6, 11, 1023}};

// Where the scan looks for the mark of each scheme.
const std::vector<uint32_t> kDefaultRule = {0};    // spare byte 0
const std::vector<uint32_t> kMagellanRule = {5};   // spare byte 5 only

struct SkipCase {
  const char* name;
  ULONG scheme;
  std::map<std::string, ULONG> values;
  std::vector<uint32_t> rule;      // spare bytes the scan compares (all must differ for a bad block)
  bool factory;                    // the marks are the device's own at spare byte 0 (SetFactoryBad)
  std::vector<Mark> decoys[4];     // data that looks like a mark at some other place
  uint32_t image_blocks;
  uint32_t walked;                 // image blocks the scheme's block count lets the walk reach
  bool block0_only = false;
  const char* console = nullptr;   // a console line the scheme writes
};

std::vector<Mark> Decoys(std::initializer_list<Mark> m) { return m; }

class SkipJob : public SimFixture {
 protected:
  skipref::Contents before[4];

  sim::JobResult Run(const sim::JobPlan& plan) {
    sim::SimJob job(*prog);
    return job.Run(plan);
  }
  void Seed(int socket, const Mark& m) { skipref::Seed(sim::DeviceOfSocket(*prog, socket), before[socket - 1], m); }
  void ExpectDevices(const std::vector<std::set<uint32_t>>& bad, const std::vector<bool>& program,
                     const skipref::ImagePage& image) {
    for (int s = 1; s <= 4; ++s) {
      const std::vector<int> image_of = skipref::Placement(bad[size_t(s - 1)], program);
      e2e::ExpectDevice(sim::DeviceOfSocket(*prog, s), skipref::Expected(before[s - 1], bad[size_t(s - 1)], image_of),
                        image, "Skt" + std::to_string(s));
      EXPECT_TRUE(sim::DeviceOfSocket(*prog, s).DoublePrograms().empty()) << "Skt" << s;
    }
  }
  static const sim::OpResult* FirstError(const sim::JobResult& r) {
    for (const auto& o : r.ops)
      if (o.error) return &o;
    return nullptr;
  }
  // The job ended with this error in this operation ("" any), its message holding `text`.
  static ::testing::AssertionResult StoppedWith(const sim::JobResult& r, const std::string& op, ULONG code,
                                                const std::string& text) {
    const sim::OpResult* err = FirstError(r);
    if (!err) return ::testing::AssertionFailure() << "no operation ended with an error";
    if ((!op.empty() && err->op != op) || err->code != code || err->message.find(text) == std::string::npos)
      return ::testing::AssertionFailure() << err->op << " ended with " << err->code << " \"" << err->message << "\"";
    return ::testing::AssertionSuccess();
  }
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class SkipJobs : public SkipJob, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipJobs, DevicesHoldTheImageOnTheGoodBlocksOnly) {
  const SkipCase& c = GetParam();
  sim::JobPlan plan;
  plan.scheme = c.scheme;
  plan.values = c.values;
  plan.image = Image(c.image_blocks, {5});  // block 5 holds no data: the host leaves it out
  for (int s = 1; s <= 4; ++s) {
    for (uint32_t b : kBad[s - 1]) {
      if (c.factory) {
        plan.faults[s - 1].factory_bad.push_back(b);
        skipref::AddMark(before[s - 1], {b, {0}});
      } else {
        // The mark of the scheme's rule; block 4 of Skt2 carries it on the second mark page only.
        Seed(s, Mark{b, c.rule, (s == 2 && b == 4) ? std::vector<uint32_t>{1} : std::vector<uint32_t>{0, 1}});
      }
    }
    for (const Mark& m : c.decoys[s - 1]) Seed(s, m);
  }
  const sim::JobResult r = Run(plan);
  const std::string console = prog->platform.Console();

  const sim::OpResult* err = FirstError(r);
  ASSERT_EQ(err, nullptr) << err->op << ": " << err->code << " " << err->message;
  EXPECT_EQ(r.scheme_id, c.scheme);
  std::string log;
  for (const auto& l : r.event_log) log += l + "\n";
  SCOPED_TRACE(log);
  std::vector<std::set<uint32_t>> bad;
  for (int s = 1; s <= 4; ++s) {
    const sim::SocketResult& sr = r.sockets[size_t(s - 1)];
    EXPECT_TRUE(sr.passed) << "Skt" << s << " failed in op " << sr.failed_op << " at block " << sr.fail_block;
    // The scan finds exactly the blocks with the scheme's mark, neither the decoys nor fewer.
    bad.push_back(skipref::BadBlocks(before[s - 1], c.rule));
    EXPECT_EQ(std::set<uint32_t>(kBad[s - 1].begin(), kBad[s - 1].end()), bad.back()) << "Skt" << s;
    EXPECT_EQ(std::vector<ULONG>(kBad[s - 1].begin(), kBad[s - 1].end()), sr.bad_blocks) << "Skt" << s;
  }
  // The host's program map: the blocks with data, cut to block 0 (and the last block) by Block 0 Only.
  const std::vector<bool> used = [&] {
    std::vector<bool> u(c.image_blocks, false);
    for (uint32_t b = 0; b < c.image_blocks; ++b) u[b] = b != 5;
    return u;
  }();
  std::vector<bool> program(std::min(c.walked, c.image_blocks), false);
  for (uint32_t i = 0; i < program.size(); ++i) program[i] = c.block0_only ? (i == 0 || (i == kBlocks - 1 && used[i])) : used[i];
  ExpectDevices(bad, program, e2e::PagesOf(plan.image));
  if (c.console) {
    EXPECT_NE(console.find(c.console), std::string::npos) << console;
  }
}

// "BB: max allowed" 1000 leaves room for 24 image blocks of the 26, so the block counts show.
const std::map<std::string, ULONG> kRoom24 = {{"BB: max allowed", 1000}};

std::map<std::string, ULONG> With(std::map<std::string, ULONG> a, const std::map<std::string, ULONG>& b) {
  a.insert(b.begin(), b.end());
  return a;
}
const std::map<std::string, ULONG> kOff2 = {{"Bad Block Marker Offset", 2}};
const std::map<std::string, ULONG> kOff9 = {{"Bad Block Marker Offset", 9}};

// Decoys for the special marks: one byte of the rule alone, two of three, and the full pattern
// on a page the scan does not read.
#define BBMARK_DECOYS(off)                                                                   \
  {Decoys({{5, {0}}}), Decoys({{5, {0, 5}}}), Decoys({{8, {off}}, {12, {0, off}}}), \
   Decoys({{2, {0, off, 5}, {2}}, {3, {5, off}}})}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipJobs,
    ::testing::Values(
        SkipCase{"thales", 0x17, {}, kDefaultRule, true, {}, 12, 1004},
        SkipCase{"thales_count", 0x17, kRoom24, kDefaultRule, true, {}, 26, 24},
        // Magellan reads spare byte 5 only: a 0x00 in byte 0 is data, erased and programmed over.
        SkipCase{"magellan", 0x96, {}, kMagellanRule, false,
                 {Decoys({{5, {0}}}), Decoys({{6, {0}}}), Decoys({{8, {0, 4, 6}}}), Decoys({{5, {5}, {3}}})}, 12, 1004},
        SkipCase{"magellan_count", 0x96, kRoom24, kMagellanRule, false, {}, 26, 24},
        SkipCase{"monahans_ecc", 0xC0, {}, kDefaultRule, true, {}, 12, 1004},
        SkipCase{"monahans_ecc_count", 0xC0, kRoom24, kDefaultRule, true, {}, 26, 24},
        SkipCase{"reed_solomon", 0xF2, {}, kDefaultRule, true, {}, 12, 1005, false, "m_bSetBBTable = 1"},
        // One image block more than the others walk.
        SkipCase{"reed_solomon_count", 0xF2, kRoom24, kDefaultRule, true, {}, 26, 25},
        SkipCase{"bch24", 0xFB, {}, kDefaultRule, true, {}, 12, 1004},
        SkipCase{"bch24_count", 0xFB, kRoom24, kDefaultRule, true, {}, 26, 24},
        SkipCase{"atmel", 0xB5, {}, kDefaultRule, true, {}, 12, 1004},
        SkipCase{"atmel_count", 0xB5, kRoom24, kDefaultRule, true, {}, 26, 24},
        // Only image block 0 is programmed, on each socket's first good block.
        SkipCase{"block0_only", 0xD1, {}, kDefaultRule, true, {}, 12, 1024, true, "BBMgr_Block0OnlyType: construct"},
        SkipCase{"block0_only_count", 0xD1, kRoom24, kDefaultRule, true, {}, 26, 1024, true},
        // x8 devices: words 0, 5 and the offset all carry the mark.
        SkipCase{"bbmark_offset2", 0x3C, kOff2, {0, 2, 5}, false, BBMARK_DECOYS(2), 12, 1004},
        SkipCase{"bbmark_offset9", 0x3C, kOff9, {0, 5, 9}, false, BBMARK_DECOYS(9), 12, 1004},
        // The lane choice is for 16-bit words; an x8 device compares the byte whatever it says.
        SkipCase{"bbmark_masks_ignored_on_x8", 0x3C, With(kOff9, {{"Bad Block Mark Masks", 3}}), {0, 5, 9}, false,
                 BBMARK_DECOYS(9), 12, 1004},
        // Offset 0 names word 0 again: the mark is words 0 and 5.
        SkipCase{"bbmark_offset0", 0x3C, {{"Bad Block Marker Offset", 0}}, {0, 5}, false,
                 {Decoys({{5, {0}}}), Decoys({{5, {5}}}), {}, {}}, 12, 1004},
        SkipCase{"bbmark_count", 0x3C, With(kOff2, kRoom24), {0, 2, 5}, false, BBMARK_DECOYS(2), 26, 24}),
    [](const ::testing::TestParamInfo<SkipCase>& i) { return std::string(i.param.name); });

TEST_F(SkipJob, SpecialMarkWithoutItsOffsetStopsBeforeAnyDeviceIsTouched) {
  sim::JobPlan plan;
  plan.scheme = 0x3C;
  plan.image = Image(3);
  const sim::JobResult r = Run(plan);
  EXPECT_TRUE(StoppedWith(r, "initialize", 553, "Missing parameter: Bad Block Marker Offset"));
  for (int s = 1; s <= 4; ++s) {
    EXPECT_FALSE(r.sockets[size_t(s - 1)].passed);
    EXPECT_EQ(sim::DeviceOfSocket(*prog, s).Programs(), 0u);
    EXPECT_EQ(sim::DeviceOfSocket(*prog, s).Erases(), 0u);
  }
}

TEST_F(SkipJob, MagellanRefusesAnImagePageWithItsMark) {
  sim::JobPlan plan;
  plan.scheme = 0x96;
  plan.image = Image(4);
  plan.image[2 * kBlockBytes + 1 * kPage + kData + 5] = 0x00;  // block 2, mark page 1, spare byte 5
  plan.image[3 * kBlockBytes + 3 * kPage + kData + 5] = 0x00;  // not a mark page: data
  plan.ops = {"program"};
  const sim::JobResult r = Run(plan);
  EXPECT_TRUE(StoppedWith(r, "program", 553, "Datafile has invalid bad block mark: blk=2, page=1"));
  // Nothing of that page reached a device.
  for (int s = 1; s <= 4; ++s) {
    EXPECT_TRUE(sim::DeviceOfSocket(*prog, s).PageProgrammed(2 * kPages + 0)) << "Skt" << s;
    EXPECT_FALSE(sim::DeviceOfSocket(*prog, s).PageProgrammed(2 * kPages + 1)) << "Skt" << s;
  }
}

// The last device block keeps the host's flag under Block 0 Only, and lands on a device block
// only where no bad block lies in front of it.
TEST_F(SkipJob, Block0OnlyProgramsTheLastBlockWhenTheImageHasIt) {
  const SparseImage img{kBlocks, {0, 500, kBlocks - 1}};
  sim::JobPlan plan;
  plan.scheme = 0xD1;
  img.Into(plan);
  const sim::JobResult r = Run(plan);
  ASSERT_EQ(FirstError(r), nullptr) << FirstError(r)->message;
  ASSERT_TRUE(r.AllPassed());
  std::vector<bool> program(kBlocks, false);
  program[0] = program[kBlocks - 1] = true;  // block 500 has data but is out of the map
  ExpectDevices({{}, {}, {}, {}}, program, [&](uint32_t i, uint32_t p, uint8_t* out) { img.Page(i, p, out); });
}

struct BeyondCase {
  const char* name;
  ULONG scheme;
  SparseImage image;
  std::vector<uint32_t> bad_on_skt3;
  const char* says;  // "" when the job passes
};

void PrintTo(const BeyondCase& c, std::ostream* os) { *os << c.name; }

class SkipBeyond : public SkipJob, public ::testing::WithParamInterface<BeyondCase> {};

TEST_P(SkipBeyond, LastImageBlockFitsOrTheErrorNamesIt) {
  const BeyondCase& c = GetParam();
  sim::JobPlan plan;
  plan.scheme = c.scheme;
  c.image.Into(plan);
  plan.faults[2].factory_bad = c.bad_on_skt3;
  for (uint32_t b : c.bad_on_skt3) skipref::AddMark(before[2], {b, {0}});
  plan.ops = {"erase", "program", "verify"};
  const sim::JobResult r = Run(plan);
  const sim::OpResult* err = FirstError(r);
  if (*c.says) {
    EXPECT_TRUE(StoppedWith(r, "program", 40, c.says));
    EXPECT_FALSE(r.AllPassed());
    return;
  }
  ASSERT_EQ(err, nullptr) << err->op << ": " << err->message;
  ASSERT_TRUE(r.AllPassed());
  std::vector<bool> program(c.image.blocks, false);
  for (uint32_t b : c.image.full) program[b] = c.scheme != 0xD1 || b == 0 || b == kBlocks - 1;
  ExpectDevices({{}, {}, {c.bad_on_skt3.begin(), c.bad_on_skt3.end()}, {}}, program,
                [&](uint32_t i, uint32_t p, uint8_t* out) { c.image.Page(i, p, out); });
}

// Built in a function: brace-initialised vectors inside the generator's arguments make GCC warn
// about members it cannot see initialised.
std::vector<BeyondCase> BeyondCases() {
  std::vector<BeyondCase> cases;
  // Reed-Solomon's extra image block 1004: on the last device block behind 19 bad blocks ...
  cases.push_back({"reed_solomon_extra_block_fits", 0xF2, SparseImage{1005, {0, 1004}}, Range(100, 19), ""});
  // ... and past the device behind the maximum of 20.
  cases.push_back({"reed_solomon_extra_block_beyond", 0xF2, SparseImage{1005, {0, 1004}}, Range(100, 20),
                   "Image block 1004 translates to block 1024 beyond the device on Skt3"});
  cases.push_back({"block0_only_last_block_beyond", 0xD1, SparseImage{kBlocks, {0, kBlocks - 1}},
                   std::vector<uint32_t>{40}, "Image block 1023 translates to block 1024 beyond the device on Skt3"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipBeyond, ::testing::ValuesIn(BeyondCases()),
                         [](const ::testing::TestParamInfo<BeyondCase>& i) { return std::string(i.param.name); });

// The runner itself: device files in, device files and a report out.
TEST_F(SkipJob, NandjobRunsTheSpecialMarkSchemeOnDeviceFiles) {
  char tmpl[] = "/tmp/nandjob-skip-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, devices = dir + "/devices";
  fs::create_directories(devices);
  // Socket 2's device comes with marks in words 0, 2 and 5 on block 3, and a 0x00 in word 0
  // alone on block 1.
  skipref::Contents dev2;
  skipref::AddMark(dev2, {3, {0, 2, 5}});
  skipref::AddMark(dev2, {1, {0}});
  {
    std::ofstream out(devices + "/socket2.nand", std::ios::binary);
    const std::vector<uint8_t> erased(kPage, 0xFF);
    for (uint32_t p = 0; p < kBlocks * kPages; ++p) {
      const auto it = dev2.find(p);
      const std::vector<uint8_t>& page = it != dev2.end() ? it->second : erased;
      out.write(reinterpret_cast<const char*>(page.data()), kPage);
    }
    ASSERT_TRUE(out.good());
  }
  const std::vector<uint8_t> image = Image(6, {5});
  ASSERT_TRUE(jobimage::WriteFile(dir + "/image.raw", image));
  const nandjob::Outcome o =
      nandjob::Run({"--quiet", "--scheme", "0x3C", "--param", "Bad Block Marker Offset=2", "--image", dir + "/image.raw",
                    "--devices", devices, "--report", dir + "/report.json"});
  EXPECT_EQ(o.exit_code, 0) << o.err;

  std::ifstream in(dir + "/report.json");
  const nlohmann::json report = nlohmann::json::parse(in);
  EXPECT_EQ(report["scheme"]["id"], 0x3C);
  EXPECT_EQ(report["scheme"]["name"], "Skip with Specail Bad Block Mark");
  ASSERT_EQ(report["sockets"].size(), 4u);
  for (int s = 1; s <= 4; ++s) {
    const nlohmann::json& j = report["sockets"][size_t(s - 1)];
    EXPECT_EQ(j["socket"], s);
    EXPECT_EQ(j["enabled"], true);
    EXPECT_EQ(j["passed"], true) << j.dump();
    EXPECT_TRUE(j["failed_op"].is_null());
    EXPECT_EQ(j["bad_blocks"], s == 2 ? nlohmann::json::array({3}) : nlohmann::json::array()) << "Skt" << s;
  }
  // Socket 2's file: block 3 as it came, block 1's false mark erased, image blocks 0 to 5 on
  // blocks 0, 1, 2, 4, 5 and 6 (image block 5 left out).
  sim::SimNand dev;
  ASSERT_TRUE(dev.LoadRaw(devices + "/socket2.nand"));
  std::vector<bool> program(6, true);
  program[5] = false;
  e2e::ExpectDevice(dev, skipref::Expected(dev2, {3}, skipref::Placement({3}, program)), image, "Skt2");
  fs::remove_all(dir);
}

}  // namespace
