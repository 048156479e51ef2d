// Whole jobs of the i.MX NFC partition schemes as the runner plays them, on four sockets with
// factory bad blocks in data partitions, in the table partition and on the top blocks: every
// device compared byte for byte with what the partitions and the table rules say, the printouts
// checked line by line; a re-programming job that reads the tables back; MECC with and without
// the image's own tables; and one job through the nandjob program.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/NfcReference.h"
#include "tools/Nandjob.h"
#include "tools/E2EKit.h"

namespace {

using nfcref::kBlocks;
using nfcref::kPage;
using nfcref::kPages;
using nfcref::kTop;
const uint64_t kBlockBytes = uint64_t(kPage) * kPages;

const ULONG kImxEcc = 0xad, kImx35 = 0xdc, kMecc = 0xea, kImx25 = 0xfc, kIecc = 0x101;

// Small data partitions keep the jobs short; the table partition ends at the top of the device.
const std::vector<nfcref::Partition> kData = {{0, 19, 12}, {20, 999, 30}};

std::vector<nfcref::Partition> With(nfcref::Partition table) {
  std::vector<nfcref::Partition> parts = kData;
  parts.push_back(table);
  return parts;
}

// The image of a scheme's reference over the part's whole image.
e2e::PageSource Source(nfcref::Scheme ref) {
  return [ref](uint32_t b, uint32_t p, uint8_t* out) { nfcref::ImagePage(ref, b, p, out); };
}

e2e::Case JobOf(const char* name, ULONG scheme, nfcref::Scheme ref, const std::vector<nfcref::Partition>& parts,
                const std::set<uint32_t>* bad) {
  e2e::Case job{name, scheme, nfcref::Params(parts), {}, {bad[0], bad[1], bad[2], bad[3]}, {}};
  job.source = Source(ref);
  job.source_blocks = kBlocks;
  return job;
}
sim::JobPlan Plan(ULONG scheme, nfcref::Scheme ref, const std::vector<nfcref::Partition>& parts,
                  const std::set<uint32_t>* bad) {
  return e2e::PlanOf(JobOf("", scheme, ref, parts, bad));
}

using nfcref::DeviceOf;
void ExpectHolds(const sim::SimNand& dev, nfcref::Scheme ref, const nfcref::Device& want, const std::set<uint32_t>& bad,
                 const std::string& who) {
  e2e::ExpectDevice(dev, DeviceOf(want, bad), Source(ref), who);
}

bool Logged(const sim::JobResult& r, const std::string& line) {
  return std::find(r.event_log.begin(), r.event_log.end(), line) != r.event_log.end();
}

std::vector<std::string> LinesStarting(const sim::JobResult& r, const std::vector<std::string>& heads) {
  std::vector<std::string> out;
  for (const auto& l : r.event_log)
    for (const auto& h : heads)
      if (l.rfind(h, 0) == 0) {
        out.push_back(l);
        break;
      }
  return out;
}

// The printout after mapping: per passing socket, socket 1 first, the partition table; then per
// passing socket the map entries 0 to (its bad-block count - 1).
std::vector<std::string> Printout(const std::vector<nfcref::Partition>& parts, const std::set<uint32_t>* bad,
                                  const nfcref::Device* want) {
  std::vector<std::string> out;
  for (int sk = 1; sk <= 4; ++sk) {
    if (!want[sk - 1].fail_line.empty()) continue;
    out.push_back("Skt P StartB EndB Size BB");
    for (size_t p = 0; p < parts.size(); ++p) {
      uint32_t count = 0;
      for (uint32_t b : bad[sk - 1]) count += b >= parts[p].start && b <= parts[p].end;
      char line[64];
      std::snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d", unsigned(sk), unsigned(p), int(parts[p].start),
                    int(parts[p].end), int(parts[p].length), int(count));
      out.push_back(line);
    }
  }
  for (int sk = 1; sk <= 4; ++sk) {
    if (!want[sk - 1].fail_line.empty()) continue;
    std::map<uint32_t, uint32_t> device_of;
    for (const auto& h : want[sk - 1].holds) device_of[h.second] = h.first;
    for (uint32_t j = 0; j < bad[sk - 1].size(); ++j) {
      char line[64];
      std::snprintf(line, sizeof line, "SKT:%d, Blocks mapped %d --> %d", sk, int(j),
                    int(device_of.count(j) ? device_of[j] : j));
      out.push_back(line);
    }
  }
  return out;
}

struct NfcJobCase {
  const char* name;
  ULONG scheme;
  nfcref::Scheme ref;
  nfcref::Partition table;
  std::set<uint32_t> bad[4];  // by user socket - 1
  bool fails[4];              // the socket fails at power-up (the reference must agree)
  const char* moved_line;     // "Mapped socket" line posted, or null
};

const NfcJobCase kCases[] = {
    // Skt1: bad in both data partitions and the top block: both tables one block down. Skt2: bad in
    // the table partition under the main table. Skt3: partition 0 short by one. Skt4: none.
    {"imx35", kImx35, nfcref::IMX35, {1000, 1023, 4},
     {{3, 25, 1023}, {1021, 1022}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
     {false, false, true, false}, "Mapped socket: 1  BB/PP-table blocks to: 1022 "},
    // Every block of IMX_ECC's table partition is programmed: one bad there fails the socket.
    {"imx_ecc", kImxEcc, nfcref::IMX_ECC, {1016, 1023, 8},
     {{3, 25, 999}, {1023}, {40, 41}, {}},
     {false, true, false, false}, nullptr},
    // The last four from the top, around a bad top block and a bad block among them.
    {"imx25", kImx25, nfcref::IMX25, {1000, 1023, 4},
     {{3, 25, 1023}, {1010, 1021}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
     {false, false, false, true}, nullptr},
};

class NfcJob : public SimFixture, public ::testing::WithParamInterface<NfcJobCase> {
 protected:
  sim::JobResult Run(const sim::JobPlan& plan) { return sim::SimJob(*prog).Run(plan); }
};
class NfcJobTest : public SimFixture {};

}  // namespace

TEST_P(NfcJob, DevicesHoldPartitionsTablesAndTheirCheckBytes) {
  const NfcJobCase& c = GetParam();
  const std::vector<nfcref::Partition> parts = With(c.table);
  e2e::Case job = JobOf(c.name, c.scheme, c.ref, parts, c.bad);
  job.values["Debug Messages in Eventlog"] = 1;
  const e2e::Outcome out = e2e::RunSchemeJob(job, *prog);
  const sim::JobResult& r = out.result;
  ASSERT_TRUE(r.bound);
  EXPECT_EQ(r.scheme_name, sim::SchemeName(c.scheme));
  out.ExpectNoOperationError();

  nfcref::Device want[4];
  for (int sk = 1; sk <= 4; ++sk) want[sk - 1] = nfcref::Expect(c.ref, parts, c.bad[sk - 1], sk);
  out.ExpectSockets([&](int sk) { return want[sk - 1].fail_line.empty(); });
  out.ExpectEverySocket([&](int sk) { return DeviceOf(want[sk - 1], c.bad[sk - 1]); });
  for (int sk = 1; sk <= 4; ++sk) {
    const std::set<uint32_t>& bad = c.bad[sk - 1];
    const nfcref::Device& w = want[sk - 1];
    ASSERT_EQ(!w.fail_line.empty(), c.fails[sk - 1]) << "Skt" << sk << " (the case and the reference disagree)";
    if (!w.fail_line.empty()) {
      EXPECT_TRUE(Logged(r, w.fail_line)) << "Skt" << sk << ": " << w.fail_line;
      EXPECT_EQ(r.sockets[size_t(sk - 1)].failed_op, AlgorithmTypes::READ) << "Skt" << sk;
    }
    if (bad.empty() && c.ref != nfcref::IMX_ECC) {
      // An empty table: the known check bytes of the template, main and mirror.
      const uint8_t kMain[16] = {'B', 'b', 't', '0', 1, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
      const uint8_t kMirror[16] = {'1', 't', 'b', 'B', 1, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
      for (uint32_t blk : {kTop, kTop - 1}) {
        std::vector<uint8_t> page(kPage), expect(kPage, 0xFF);
        sim::DeviceOfSocket(*prog, sk).ReadRaw(blk * kPages, page.data());
        std::copy(blk == kTop ? kMain : kMirror, (blk == kTop ? kMain : kMirror) + 16, expect.begin() + 512);
        EXPECT_EQ(page, expect) << c.name << " Skt" << sk << " block " << blk;
      }
    }
  }
  // Translated once, the table block the engine programs first is named by its image block.
  const std::string preprog = c.scheme == kImxEcc ? "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 1023 "
                                                  : "PreProgram (BB-table) Block # 1023 ";
  EXPECT_EQ(Logged(r, preprog), c.scheme != kImx25) << preprog;
  std::vector<std::string> moved;
  for (const auto& l : r.event_log)
    if (l.rfind("Mapped socket", 0) == 0) moved.push_back(l);
  EXPECT_EQ(moved, c.moved_line ? std::vector<std::string>{c.moved_line} : std::vector<std::string>{});
  const std::vector<std::string> print = LinesStarting(r, {"Skt P", "  ", "SKT:"});
  EXPECT_EQ(print, c.scheme == kImx25 ? std::vector<std::string>{} : Printout(parts, c.bad, want));
  if (c.scheme == kImx25) {
    // IMX25 writes its traces to the debug output: each of the last four moved, the table pages.
    const std::string& out = prog->platform.Console();
    std::vector<std::string> lines = {"PreProgram (BB-table) Block # 1023 \n", "PageDataGet Blk:1023 P:0 S:2112\n",
                                      "PageDataGet Blk:1022 P:0 S:2112\n"};
    for (int sk = 1; sk <= 4; ++sk)
      for (const auto& h : want[sk - 1].holds)
        if (h.second + 4 > kTop && h.first != h.second) {
          char line[80];
          std::snprintf(line, sizeof line, "Mapped socket: %d  BB/PP-table %d blocks to: %d \n", sk, int(h.second),
                        int(h.first));
          lines.push_back(line);
        }
    EXPECT_EQ(lines.size(), 9u);
    for (const auto& l : lines) EXPECT_NE(out.find(l), std::string::npos) << l;
  }
  if (c.scheme == kImx35) {
    EXPECT_TRUE(Logged(r, "PageDataGet Blk:1023 P:0 S:2112 BBT-enabled? 0"));
    EXPECT_TRUE(Logged(r, "PageDataGet Blk:1022 P:0 S:2112 BBT-enabled? 0"));
  }
  out.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, NfcJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NfcJobCase>& i) { return std::string(i.param.name); });

// A re-programming job ("bad block detection" 1) over the devices the first job left: each
// socket's bad blocks come from its table (Skt1's block 25 has lost its factory mark and is
// still bad), the devices come out as before, and the socket that failed the first job, whose
// device carries no table, fails alone.
TEST_P(NfcJob, DetectionJobTakesTheTablesBadBlocks) {
  const NfcJobCase& c = GetParam();
  const std::vector<nfcref::Partition> parts = With(c.table);
  sim::JobPlan plan = Plan(c.scheme, c.ref, parts, c.bad);
  plan.values["Debug Messages in Eventlog"] = 1;
  ASSERT_EQ(Run(plan).sockets.size(), 4u);
  ASSERT_TRUE(c.bad[0].count(25));
  // The devices go into a programmer of their own, as into another machine: the failures of
  // the first job stay behind (the old programmer goes before the new one binds). Skt1's block
  // 25 goes without its mark.
  std::map<uint32_t, std::vector<uint8_t>> written[4];
  std::vector<uint8_t> page(kPage);
  for (int sk = 1; sk <= 4; ++sk)
    for (uint32_t b = 0; b < kBlocks; ++b)
      for (uint32_t p = 0; p < kPages && !c.bad[sk - 1].count(b); ++p) {
        sim::DeviceOfSocket(*prog, sk).ReadRaw(b * kPages + p, page.data());
        if (std::any_of(page.begin(), page.end(), [](uint8_t v) { return v != 0xFF; })) written[sk - 1][b * kPages + p] = page;
      }
  prog.reset();
  prog.reset(new sim::SimProgrammer);
  for (int sk = 1; sk <= 4; ++sk) {
    sim::SimNand& dev = sim::DeviceOfSocket(*prog, sk);
    for (uint32_t b : c.bad[sk - 1])
      if (!(sk == 1 && b == 25)) dev.SetFactoryBad(b);
    for (const auto& w : written[sk - 1]) dev.WriteRaw(w.first, w.second.data());
  }

  sim::JobPlan again = plan;
  for (auto& f : again.faults) f = sim::SocketFaults();
  again.values["bad block detection"] = 1;
  const sim::JobResult r = Run(again);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  EXPECT_TRUE(Logged(r, "BBM Use BBMARK_TABLE BB mark style\n"));
  ASSERT_EQ(r.sockets.size(), 4u);
  for (int sk = 1; sk <= 4; ++sk) {
    std::set<uint32_t> bad = c.bad[sk - 1];
    const nfcref::Device want = nfcref::Expect(c.ref, parts, bad, sk);
    const sim::SocketResult& got = r.sockets[size_t(sk - 1)];
    if (c.fails[sk - 1]) {
      char line[64];
      std::snprintf(line, sizeof line, "Fresh and Reprogram devices are mixed %x", 1u << (4 - sk));
      EXPECT_TRUE(Logged(r, line)) << line;
      EXPECT_FALSE(got.passed) << "Skt" << sk;
      EXPECT_EQ(got.failed_op, AlgorithmTypes::READ) << "Skt" << sk;
      nfcref::Device untouched;
      ExpectHolds(sim::DeviceOfSocket(*prog, sk), c.ref, untouched, bad, std::string(c.name) + " Skt" + std::to_string(sk));
      continue;
    }
    EXPECT_TRUE(got.passed) << "Skt" << sk;
    EXPECT_EQ(got.bad_blocks, std::vector<ULONG>(bad.begin(), bad.end())) << "Skt" << sk;
    if (c.scheme == kImx35) {
      char line[80];
      std::snprintf(line, sizeof line, "BB-Signature found in device: %d  block: %d  index: %d", sk, int(want.main_at),
                    int(want.main_at - (kBlocks - 4)));
      EXPECT_TRUE(Logged(r, line)) << line;
    }
    if (sk == 1) bad.erase(25);
    ExpectHolds(sim::DeviceOfSocket(*prog, sk), c.ref, want, bad, std::string(c.name) + " Skt" + std::to_string(sk));
  }
  const auto fresh = std::count_if(r.event_log.begin(), r.event_log.end(),
                                   [](const std::string& l) { return l.rfind("Fresh and Reprogram", 0) == 0; });
  EXPECT_EQ(fresh, 1);
}

// MECC with "BBT Enabled" 1: the image brings its tables, the last partition skips its bad
// blocks as any other and no page is built. With 0 the scheme builds them in its own code.
TEST_F(NfcJobTest, MeccWithAndWithoutTheImagesTables) {
  const std::vector<nfcref::Partition> parts = With({1000, 1023, 4});
  const std::set<uint32_t> bad[4] = {{3, 1001}, {25, 1023}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  sim::JobPlan plan = Plan(kMecc, nfcref::NO_TABLE, parts, bad);
  plan.values["BBT Enabled"] = 1;
  sim::JobResult r = sim::SimJob(*prog).Run(plan);
  ASSERT_EQ(r.scheme_name, "MPF MECC");
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  nfcref::Device want[4];
  for (int sk = 1; sk <= 4; ++sk) {
    want[sk - 1] = nfcref::Expect(nfcref::NO_TABLE, parts, bad[sk - 1], sk);
    EXPECT_EQ(r.sockets[size_t(sk - 1)].passed, sk != 4) << "Skt" << sk;
    ExpectHolds(sim::DeviceOfSocket(*prog, sk), nfcref::NO_TABLE, want[sk - 1], bad[sk - 1], std::string("Skt") + std::to_string(sk));
  }
  EXPECT_TRUE(Logged(r, "Not enough blocks in partition 0 on DUT4 \n"));
  EXPECT_EQ(LinesStarting(r, {"Skt P", "  ", "SKT:"}), Printout(parts, bad, want));
  // The block before the image is named, but the host has it unflagged: the image's own pages.
  EXPECT_EQ(LinesStarting(r, {"PageDataGet", "PreProgram", "Mapped socket"}),
            std::vector<std::string>{"PreProgram (BB-table) Block # 1023 "});

  // With 0 the scheme builds its tables as IMX35 does, each of units 0 and 1 carrying its own
  // 4-byte code at spare bytes 7 to 10.
  prog.reset();
  prog.reset(new sim::SimProgrammer);
  plan.values["BBT Enabled"] = 0;
  r = sim::SimJob(*prog).Run(plan);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  EXPECT_TRUE(Logged(r, "PreProgram (BB-table) Block # 1023 "));
  EXPECT_TRUE(Logged(r, "PageDataGet Blk:1023 P:0 S:2112 BBT-enabled? 0"));
  for (int sk = 1; sk <= 4; ++sk) {
    nfcref::Device table = nfcref::Expect(nfcref::IMX35, parts, bad[sk - 1], sk);
    EXPECT_EQ(r.sockets[size_t(sk - 1)].passed, table.fail_line.empty()) << "Skt" << sk;
    if (table.fail_line.empty()) {
      table.pages[kTop * kPages] = nfcref::TableAMecc(true, bad[sk - 1]);
      table.pages[(kTop - 1) * kPages] = nfcref::TableAMecc(false, bad[sk - 1]);
    }
    ExpectHolds(sim::DeviceOfSocket(*prog, sk), nfcref::IMX35, table, bad[sk - 1], std::string("Skt") + std::to_string(sk));
  }
}

// The runner itself: an IMX35 job from a data file of 60 blocks. The table blocks lie past the
// file's end: their page 0 is each socket's table, the rest erased.
TEST(NfcNandjob, Imx35JobLeavesExactDeviceFilesAndReport) {
  const std::vector<nfcref::Partition> parts = With({1000, 1023, 4});
  const uint32_t image_blocks = 60;
  const std::set<uint32_t> bad[4] = {{3, 25, 1023}, {1021, 1022}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  const std::vector<std::string> args = nfcref::ParamArgs(parts);
  const e2e::Case job{"imx35", kImx35, {}, jobimage::Image(image_blocks), {bad[0], bad[1], bad[2], bad[3]}, args};
  const e2e::Outcome out = e2e::RunSchemeJob(job);
  EXPECT_EQ(out.run->exit_code, 1) << "Skt4 fails\n" << out.run->outcome.err;
  const nlohmann::json& j = out.report;
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["scheme"]["name"], "Generic MPF NFC BBT ECC");
  const auto log = j["event_log"].get<std::vector<std::string>>();
  for (const char* line : {"Mapped socket: 1  BB/PP-table blocks to: 1022 ", "Not enough blocks in partition 0 on DUT4 \n",
                           "PreProgram (BB-table) Block # 1023 "})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  out.ExpectSockets([](int sk) { return sk != 4; });
  // The table blocks lie past the file's end: its pages there read erased.
  out.ExpectEverySocket([&](int sk) { return DeviceOf(nfcref::Expect(nfcref::IMX35, parts, bad[sk - 1], sk), bad[sk - 1]); });
}

// IECC takes no table: a detection job of level 1 finds none and fails every socket.
TEST_F(NfcJobTest, IeccDetectionFailsEverySocket) {
  const std::vector<nfcref::Partition> parts = With({1000, 1023, 4});
  const std::set<uint32_t> bad[4] = {{3}, {}, {1001}, {}};
  sim::JobPlan plan = Plan(kIecc, nfcref::NO_TABLE, parts, bad);
  plan.values["bad block detection"] = 1;
  const sim::JobResult r = sim::SimJob(*prog).Run(plan);
  ASSERT_EQ(r.scheme_name, "MPF IECC");
  EXPECT_TRUE(Logged(r, "BB mark style As error met\n"));
  for (int sk = 1; sk <= 4; ++sk) {
    EXPECT_FALSE(r.sockets[size_t(sk - 1)].passed) << "Skt" << sk;
    ExpectHolds(sim::DeviceOfSocket(*prog, sk), nfcref::NO_TABLE, nfcref::Device(), bad[sk - 1], std::string("Skt") + std::to_string(sk));
  }
}

// A x16 device of 128 blocks: the table pages go out with each 16-bit word's bytes exchanged
// and the check bytes over the exchanged page, and a re-programming job reads them back through
// 16-bit words. DUT 2's block 5 loses its factory mark between the jobs; only the table still
// names it.
TEST(NfcX16Job, TablePagesExchangedPerWordAndReadBack) {
  sim::NandGeometry x16 = geometry::X16();
  x16.blocks = 128;  // whole-device scans on the x16 software cycles are slow; the size proves nothing
  geometry::Job job(x16);
  const sim::NandGeometry& g = job.geo;
  ASSERT_EQ(g.PageBytes(), kPage);
  const std::vector<nfcref::Partition> parts = {{0, 19, 12}, {20, 119, 30}, {120, 127, 4}};
  const std::set<uint32_t> bad[4] = {{}, {5, 127}, {}, {126}};  // by DUT - 1
  for (int d = 0; d < 4; ++d)
    for (uint32_t b : bad[d]) job.prog->nand[size_t(d)].SetFactoryBad(b);
  for (const auto& v : nfcref::Params(parts)) job.prog->host.SetValue(v.first, v.second);
  job.prog->host.SetValue("Debug Messages in Eventlog", 1);
  const std::vector<uint8_t> img = jobimage::Image(g.blocks);
  ASSERT_TRUE(job.Run(kImx35, img, {"program"})) << job.Errors() << job.Failures();
  for (int d = 1; d <= 4; ++d) {
    EXPECT_FALSE(job.prog->host.SocketFailed(d)) << "DUT " << d << job.Failures();
    // Main and mirror from the highest good blocks down.
    std::vector<ULONG> good;
    for (ULONG b = g.blocks - 1; good.size() < 2; --b)
      if (!bad[d - 1].count(b)) good.push_back(b);
    EXPECT_EQ(job.Raw(d, good[0], 0), nfcref::TableA(true, bad[d - 1], true)) << "DUT " << d;
    EXPECT_EQ(job.Raw(d, good[1], 0), nfcref::TableA(false, bad[d - 1], true)) << "DUT " << d;
    EXPECT_EQ(job.Raw(d, good[0], 1), e2e::ImagePage(img, g.blocks - 1, 1)) << "DUT " << d;
  }

  job.WipeFactoryMark(2, 5);
  ASSERT_TRUE(job.RunDetection(kImx35, img, {"erase", "program"})) << job.Errors() << job.Failures();
  EXPECT_FALSE(job.Logged("As error met"));
  EXPECT_TRUE(job.Logged("BB-Signature found in device: 3  block: 126  index: 2"));
  EXPECT_EQ(job.scan, job.ScanOf(bad));
  for (int d = 1; d <= 4; ++d) EXPECT_FALSE(job.prog->host.SocketFailed(d)) << "DUT " << d << job.Failures();
  // Image block 5 of DUT 2 one block on, past its bad block 5.
  EXPECT_EQ(job.Raw(2, 6, 3), e2e::ImagePage(img, 5, 3));
}
