// Whole multi-partition jobs as the runner plays them, on all four sockets with factory bad
// blocks: every device compared byte for byte (main and spare) with what the partitions say it
// must hold, and a socket whose partition runs out of good blocks failing alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/E2EKit.h"
#include "tools/MpfReference.h"
#include "tools/Nandjob.h"


namespace {

const uint32_t kPage = sim::SimNand::kPageBytes;
const uint32_t kPages = sim::SimNand::kPagesPerBlock;
const uint32_t kBlocks = sim::SimNand::kBlocks;

const uint32_t kMaxBad = 20;  // the part's "BB: max allowed"

const ULONG kQualcommMPF = 0x1a, kGenericMPF = 0x74, kXLoader = 0x72, kQualcomm = 0x6;


void ImagePage(uint32_t b, uint32_t p, uint8_t* out) {
  for (uint32_t i = 0; i < kPage; ++i) out[i] = jobimage::Byte(b, p, i);
}

// What the device must hold: image pages where the reference puts them, factory marks on the
// bad blocks, erased bytes everywhere else.
e2e::Device DeviceOf(const mpfref::Device& want, const std::set<uint32_t>& bad) { return e2e::Placed(want.image_of, bad); }
// A device that failed at power-up is left as it came, erased with its factory marks.
e2e::Device Untouched(const std::set<uint32_t>& bad) { return DeviceOf(mpfref::Device(), bad); }
void ExpectHolds(const sim::SimNand& dev, const mpfref::Device& want, const std::set<uint32_t>& bad,
                 const std::string& who) {
  e2e::ExpectDevice(dev, DeviceOf(want, bad), ImagePage, who);
}

std::string NotEnoughLine(ULONG scheme, int part, int socket) {
  char line[80];
  // The Qualcomm scheme's own form names the socket "SKT"; the generic scheme and its copy "DUT".
  std::snprintf(line, sizeof line,
                scheme == kQualcommMPF ? "Not enough blocks in partition %d on SKT %d \n"
                                       : "Not enough blocks in partition %d on DUT%d \n",
                part, socket);
  return line;
}

// Three partitions that cover the device: 0-9 with 8 data blocks, 10-99 with 80, 100-1023 with 900.
const std::vector<mpfref::Partition> kThree = {{0, 9, 8}, {10, 99, 80}, {100, 1023, 900}};
// Three partitions with blocks between and after them: 10-19, 100-109 and 1001-1023 belong to none.
const std::vector<mpfref::Partition> kGaps = {{0, 9, 8}, {20, 99, 70}, {110, 1000, 800}};
// Partition 2 absent between present ones (the generic scheme takes each present one alone).
const std::vector<mpfref::Partition> kHole = {{0, 9, 8}, {}, {100, 1023, 900}};

struct MpfCase {
  const char* name;
  ULONG scheme;
  std::vector<mpfref::Partition> parts;
  std::set<uint32_t> bad[4];  // by user socket - 1
  int failing_socket;         // user socket that must fail, 0 none
  int failing_part;           // its partition counted from 0; -1: it fails for its bad block 0
};

std::vector<MpfCase> Cases() {
  struct Layout {
    const char* name;
    std::vector<mpfref::Partition> parts;
    std::set<uint32_t> bad[4];
    int failing_socket, failing_part;
    bool generic_only;
  };
  const std::vector<Layout> layouts = {
      // Bad blocks at partition starts and ends, in spare tails, in runs, at the device end; partition 0
      // of Skt2 uses all its spare blocks; Skt4 has none.
      {"three", kThree, {{1, 9, 10, 55}, {3, 4, 11, 12, 13, 99}, {100, 101, 102, 640, 999, 1023}, {}}, 0, 0, false},
      // Bad blocks outside every partition (they cost nothing) and at the edges of the ones around them.
      {"gaps", kGaps, {{12, 19, 105, 1010, 1023}, {9, 20, 21, 22}, {100, 110, 909, 910, 1000}, {}}, 0, 0, false},
      // Three bad blocks in partition 0 of Skt2 (two spare blocks): Skt2 fails, the rest pass.
      {"short_part0", kThree, {{5}, {1, 2, 3}, {200}, {}}, 2, 0, false},
      // Eleven bad blocks in partition 1 of Skt4 (ten spare blocks).
      {"short_part1", kThree, {{15}, {}, {9, 1023}, {10, 20, 30, 31, 32, 33, 40, 50, 60, 98, 99}}, 4, 1, false},
      // Block 0 is the one block every scheme needs good.
      {"block0_bad", kThree, {{}, {8}, {0, 1}, {500}}, 3, -1, false},
      {"absent_between", kHole, {{8, 50, 100}, {9}, {10, 11, 99}, {}}, 0, 0, true},
  };
  const ULONG schemes[] = {kQualcommMPF, kGenericMPF, kXLoader};
  std::vector<MpfCase> out;
  for (const Layout& l : layouts)
    for (ULONG s : schemes) {
      if (l.generic_only && s == kQualcommMPF) continue;
      out.push_back({l.name, s, l.parts, {l.bad[0], l.bad[1], l.bad[2], l.bad[3]}, l.failing_socket, l.failing_part});
    }
  return out;
}

void PrintTo(const MpfCase& c, std::ostream* os) { *os << c.name << " scheme 0x" << std::hex << c.scheme << std::dec; }

std::string CaseName(const ::testing::TestParamInfo<MpfCase>& i) {
  char id[16];
  std::snprintf(id, sizeof id, "_0x%lx", (unsigned long)i.param.scheme);
  return std::string(i.param.name) + id;
}

class MpfJob : public SimFixture {
 protected:
  sim::JobResult Run(const sim::JobPlan& plan) {
    sim::SimJob job(*prog);
    return job.Run(plan);
  }
  static const sim::SocketResult& Socket(const sim::JobResult& r, int s) { return r.sockets[size_t(s - 1)]; }
  // The image read where it lies, never held whole.
  static e2e::Case JobOf(const std::string& name, ULONG scheme, const std::vector<mpfref::Partition>& parts,
                         const std::set<uint32_t>* bad, uint32_t image_blocks) {
    e2e::Case job{name, scheme, {}, {}, {bad[0], bad[1], bad[2], bad[3]}, {}};
    for (const auto& v : mpfref::Params(parts)) job.values[v.first] = v.second;
    job.source = ImagePage;
    job.source_blocks = image_blocks;
    return job;
  }
  static sim::JobPlan Plan(ULONG scheme, const std::vector<mpfref::Partition>& parts, const std::set<uint32_t>* bad,
                           uint32_t image_blocks) {
    return e2e::PlanOf(JobOf("", scheme, parts, bad, image_blocks));
  }
};

class MpfJobCases : public MpfJob, public ::testing::WithParamInterface<MpfCase> {};

}  // namespace

TEST_P(MpfJobCases, EveryDeviceHoldsItsPartitions) {
  const MpfCase& c = GetParam();
  const e2e::Case job = JobOf(c.name, c.scheme, c.parts, c.bad, kBlocks);
  const e2e::Outcome out = e2e::RunSchemeJob(job, *prog);
  const sim::JobResult& r = out.result;
  ASSERT_TRUE(r.bound);
  EXPECT_EQ(r.scheme_name, sim::SchemeName(c.scheme));
  out.ExpectNoOperationError();
  auto reference = [&](int s) { return mpfref::Expect(c.parts, c.bad[s - 1], kBlocks, kBlocks, kMaxBad); };
  out.ExpectSockets([&](int s) { return !reference(s).Fails(); });
  out.ExpectEverySocket([&](int s) {
    // Failed at power-up: the device is left as it came, erased with its factory marks.
    return reference(s).Fails() ? Untouched(c.bad[s - 1]) : DeviceOf(reference(s), c.bad[s - 1]);
  });

  std::vector<std::string> short_lines;
  for (int s = 1; s <= 4; ++s) {
    const mpfref::Device want = reference(s);
    const sim::SocketResult& got = Socket(r, s);
    // The table's known answer and the reference agree on who fails.
    ASSERT_EQ(want.Fails(), s == c.failing_socket) << "Skt" << s;
    if (want.Fails()) {
      ASSERT_EQ(want.base_fails, c.failing_part < 0);
      if (c.failing_part >= 0) {
        ASSERT_EQ(want.short_parts, std::vector<int>{c.failing_part});
        short_lines.push_back(NotEnoughLine(c.scheme, c.failing_part, s));
      } else {
        const std::string line = "Block 0 is bad on Skt" + std::to_string(s);
        EXPECT_NE(std::find(r.event_log.begin(), r.event_log.end(), line), r.event_log.end()) << line;
      }
      EXPECT_EQ(got.failed_op, AlgorithmTypes::READ) << "Skt" << s;
      EXPECT_EQ(got.fail_block, 0);
      EXPECT_EQ(got.fail_page, 0);
    } else {
      EXPECT_TRUE(got.passed) << "Skt" << s << " failed in operation " << got.failed_op << " at block "
                              << got.fail_block;
    }
  }
  // The not-enough-blocks lines are exactly those of the failing socket's partition.
  std::vector<std::string> logged;
  for (const auto& l : r.event_log)
    if (l.rfind("Not enough blocks", 0) == 0) logged.push_back(l);
  EXPECT_EQ(logged, short_lines);
  out.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, MpfJobCases, ::testing::ValuesIn(Cases()), CaseName);

TEST_F(MpfJob, SchemesAreRegisteredUnderTheirNumbers) {
  EXPECT_EQ(sim::SchemeName(kQualcomm), "Qualcomm MSM6100 style");
  EXPECT_EQ(sim::SchemeName(kQualcommMPF), "Qualcomm Multiple Partition style");
  EXPECT_EQ(sim::SchemeName(kGenericMPF), "Generic Multiple Partition");
  EXPECT_EQ(sim::SchemeName(kXLoader), "X-Loader Skip");
}

// "Qualcomm MSM6100 style" takes no partitions: given them, it still places the image as the plain
// skip scheme does, from block 0 on over the bad blocks.
TEST_F(MpfJob, QualcommMsm6100SkipsOverTheWholeDevice) {
  const std::set<uint32_t> bad[4] = {{1, 9}, {3, 4, 5}, {}, {39, 40}};
  const uint32_t image_blocks = 40;
  const sim::JobResult r = Run(Plan(kQualcomm, kThree, bad, image_blocks));
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  for (int s = 1; s <= 4; ++s) {
    EXPECT_TRUE(Socket(r, s).passed) << "Skt" << s;
    ExpectHolds(sim::DeviceOfSocket(*prog, s), mpfref::ExpectSkip(bad[s - 1], kBlocks, image_blocks), bad[s - 1],
                "Skt" + std::to_string(s));
  }
}

// The same kind of job through the nandjob program itself: partitions as --param, devices left in
// files, the result in the JSON report.
class NandjobMpf : public nandjob::FolderTest {};

TEST_F(NandjobMpf, ThreePartitionJobLeavesDevicesAndReport) {
  // A data file shorter than the device: the host flags only the blocks it holds, so partition
  // 2's data is programmed as far as the file goes.
  const uint32_t image_blocks = 130;
  const std::string image = dir + "/image.raw";
  ASSERT_TRUE(jobimage::WriteFile(image, jobimage::Image(image_blocks)));
  const std::set<uint32_t> bad[4] = {{10, 55, 120}, {1, 2, 3}, {99, 100}, {}};
  std::vector<std::string> args = {"--quiet", "--scheme", "0x1a", "--image", image, "--devices", dir + "/devices",
                                   "--report", dir + "/report.json"};
  for (const auto& v : mpfref::Params(kThree)) args.insert(args.end(), {"--param", v.first + "=" + std::to_string(v.second)});
  nandjob::AddBad(args, bad);
  const nandjob::Outcome o = nandjob::Run(args);
  EXPECT_EQ(o.exit_code, 1) << "some socket failed\n" << o.err;

  std::ifstream in(dir + "/report.json");
  ASSERT_TRUE(in);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["scheme"]["id"], kQualcommMPF);
  EXPECT_EQ(j["scheme"]["name"], "Qualcomm Multiple Partition style");
  ASSERT_EQ(j["sockets"].size(), 4u);
  for (int s = 1; s <= 4; ++s) {
    const nlohmann::json& k = j["sockets"][size_t(s - 1)];
    EXPECT_EQ(k["socket"], s);
    EXPECT_EQ(k["enabled"], true);
    EXPECT_EQ(k["passed"], s != 2) << "Skt" << s;
    EXPECT_EQ(k["bad_blocks"].get<std::vector<ULONG>>(), std::vector<ULONG>(bad[s - 1].begin(), bad[s - 1].end()));
    if (s == 2) {
      EXPECT_EQ(k["failed_op"], int(AlgorithmTypes::READ));
    } else {
      EXPECT_TRUE(k["failed_op"].is_null()) << "Skt" << s;
    }
  }
  const auto log = j["event_log"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(log.begin(), log.end(), NotEnoughLine(kQualcommMPF, 0, 2)), log.end());

  // Socket 1's device file, compared with the reference.
  sim::SimNand dev;
  ASSERT_TRUE(dev.LoadRaw(dir + "/devices/socket1.nand"));
  ExpectHolds(dev, mpfref::Expect(kThree, bad[0], kBlocks, image_blocks, kMaxBad), bad[0], "Skt1");
}

namespace {

struct RefusedCase {
  const char* name;
  ULONG scheme;
  std::vector<mpfref::Partition> parts;
  const char* drop;     // a parameter left out of the job, or null
  const char* message;  // of the 553 that ends Initialize
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name << " scheme 0x" << std::hex << c.scheme << std::dec; }

std::string RefusedName(const ::testing::TestParamInfo<RefusedCase>& i) {
  char id[16];
  std::snprintf(id, sizeof id, "_0x%lx", (unsigned long)i.param.scheme);
  return std::string(i.param.name) + id;
}

class MpfRefused : public MpfJob, public ::testing::WithParamInterface<RefusedCase> {};

}  // namespace

// A job the partitions do not fit ends in Initialize; the host still powers it down, every socket
// fails and no device is touched.
TEST_P(MpfRefused, InitializeEndsTheJobAndNoDeviceIsTouched) {
  const RefusedCase& c = GetParam();
  const std::set<uint32_t> bad[4] = {{5}, {}, {}, {700}};
  sim::JobPlan plan = Plan(c.scheme, c.parts, bad, kBlocks);
  if (c.drop) plan.values.erase(c.drop);
  const sim::JobResult r = Run(plan);
  ASSERT_GE(r.ops.size(), 2u);
  EXPECT_EQ(r.ops[0].op, "initialize");
  EXPECT_TRUE(r.ops[0].error);
  EXPECT_EQ(r.ops[0].code, 553u);
  EXPECT_EQ(r.ops[0].message, c.message);
  EXPECT_EQ(r.ops.back().op, "powerdown");
  EXPECT_FALSE(r.ops.back().error) << r.ops.back().code << " " << r.ops.back().message;
  for (int s = 1; s <= 4; ++s) {
    EXPECT_FALSE(Socket(r, s).passed) << "Skt" << s;
    e2e::ExpectDevice(sim::DeviceOfSocket(*prog, s), Untouched(bad[s - 1]), ImagePage, "Skt" + std::to_string(s));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MpfRefused,
    ::testing::Values(
        RefusedCase{"missing_start", kQualcommMPF, kThree, "QMP Partition 2 Start", "Missing parameter: QMP Partition 2 Start"},
        RefusedCase{"missing_start", kGenericMPF, kThree, "QMP Partition 2 Start", "Missing parameter: QMP Partition 2 Start"},
        RefusedCase{"missing_length", kXLoader, kThree, "QMP Partition 16 Length", "Missing parameter: QMP Partition 16 Length"},
        RefusedCase{"end_beyond_device", kQualcommMPF, {{0, 9, 8}, {10, 99, 80}, {100, 1024, 900}}, nullptr,
                    "Partition End Address exceeds device size."},
        RefusedCase{"end_beyond_device", kXLoader, {{0, 9, 8}, {10, 99, 80}, {100, 1024, 900}}, nullptr,
                    "Partition End Address exceeds device size."},
        RefusedCase{"data_beyond_device", kGenericMPF, {{0, 9, 8}, {1000, 1023, 25}}, nullptr,
                    "Partition Length is invalid value."}),
    RefusedName);

// The job's only socket running short of blocks leaves no socket: the power-up ends with 553.
TEST_F(MpfJob, LastSocketShortEndsThePowerUp) {
  for (ULONG scheme : {kQualcommMPF, kGenericMPF}) {
    prog.reset();  // the old programmer goes before the new one binds
    prog.reset(new sim::SimProgrammer);
    const std::set<uint32_t> bad[4] = {{}, {1, 2, 3}, {}, {}};
    sim::JobPlan plan = Plan(scheme, kThree, bad, kBlocks);
    plan.sockets = {2};
    const sim::JobResult r = Run(plan);
    ASSERT_GE(r.ops.size(), 2u);
    EXPECT_EQ(r.ops[1].op, "powerup");
    EXPECT_TRUE(r.ops[1].error);
    EXPECT_EQ(r.ops[1].code, 553u);
    EXPECT_EQ(r.ops[1].message, "unexpected number or position of bad blocks see eventlog");
    EXPECT_NE(std::find(r.event_log.begin(), r.event_log.end(), NotEnoughLine(scheme, 0, 2)), r.event_log.end());
    EXPECT_FALSE(Socket(r, 2).passed);
    e2e::ExpectDevice(sim::DeviceOfSocket(*prog, 2), Untouched(bad[1]), ImagePage, "Skt2");
  }
}

// A Length beyond its partition's End leaves map entries all ones: the engine fails each socket
// that takes such a block, names the block, and never puts a wrapped address on the bus.
TEST_F(MpfJob, DataBeyondItsPartitionNeverReachesAWrappedAddress) {
  const std::vector<mpfref::Partition> parts = {{0, 9, 12}, {20, 99, 70}, {110, 1000, 800}};
  const std::set<uint32_t> bad[4] = {{}, {}, {}, {}};
  sim::JobPlan plan = Plan(kQualcommMPF, parts, bad, 12);
  plan.ops = {"erase", "program"};
  const sim::JobResult r = Run(plan);
  for (int s = 1; s <= 4; ++s) {
    char line[96];
    std::snprintf(line, sizeof line, "Image block 10 translates to block 0xFFFFFFFF beyond the device on Skt%d\n", s);
    EXPECT_NE(std::find(r.event_log.begin(), r.event_log.end(), line), r.event_log.end()) << line;
    EXPECT_FALSE(Socket(r, s).passed);
    EXPECT_EQ(Socket(r, s).failed_op, AlgorithmTypes::DEV_OP_PROGRAM) << "Skt" << s;
    EXPECT_EQ(Socket(r, s).fail_block, 10) << "Skt" << s;
    sim::SimNand& dev = sim::DeviceOfSocket(*prog, s);
    // Image blocks 0-9 are in place; nothing landed where an all-ones block number wraps to.
    EXPECT_TRUE(dev.PageProgrammed(9 * 64 + 63));
    for (uint32_t p = 0; p < 64; ++p) EXPECT_FALSE(dev.PageProgrammed((0xFFFFFFFFu & 1023) * 64 + p));
    for (uint32_t b = 10; b < 20; ++b) EXPECT_FALSE(dev.PageProgrammed(b * 64));
    EXPECT_EQ(dev.ProtocolErrors(), 0u);
  }
}
