// Whole "MTK WCT/SE2/CS5 Style" jobs on four sockets with bad blocks in the code area, the
// file-system regions and their spare groups: every device byte for byte (main and spare)
// against the placement and every rebuilt page as the layout rules give them, worked out here
// without the scheme's code, and a socket that fails alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ReplaceReference.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/MTKReference.h"

using mtkref::Bytes;
using mtkref::Get32;
using mtkref::Put16;
using mtkref::Put32;

namespace {

const ULONG kWct = 0xb2;
const uint32_t kPage = replref::kPage, kMain = replref::kMain, kPages = replref::kPages;
const size_t kBlk = replref::kBlockBytes;
const uint32_t kNone = 0xFFFFFFFFu;

struct Part {
  uint32_t start, size, attr, max_blks;
};

void SetParts(sim::JobPlan& plan, const std::vector<Part>& parts) {
  plan.values["Max Partitions"] = ULONG(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string pre = "MTK Partition " + std::to_string(i);
    plan.values[pre + " Start"] = parts[i].start;
    plan.values[pre + " Size"] = parts[i].size;
    plan.values[pre + " Attribute"] = parts[i].attr;
    plan.values[pre + " Max Blks"] = parts[i].max_blks;
  }
}

void PutImage32(Bytes& img, size_t at, uint32_t v) { Put32(img, at, v); }
Bytes Page(const Bytes& img, uint32_t b, uint32_t p) { return replref::ImagePage(img, b, p); }

// The device of one socket: image block -> device block and the rebuilt pages.
struct Expect {
  bool ok = true;
  std::map<uint32_t, uint32_t> map;
  replref::Device dev;
  void Hold(const std::set<uint32_t>& programmed) {
    for (uint32_t b : programmed)
      if (b < replref::kBlocks - 20 && map.count(b)) dev.holds[map[b]] = b;
  }
  void Built(uint32_t b, uint32_t p, const Bytes& page) { dev.pages[b * kPages + p] = page; }
};

// The image blocks the engine walks: blocks with data, less those the scheme flags unused, plus
// those it flags used.
std::set<uint32_t> Programmed(const Bytes& img, const std::set<uint32_t>& off, const std::set<uint32_t>& on) {
  std::set<uint32_t> out;
  for (uint32_t b : replref::UsedBlocks(img))
    if (!off.count(b)) out.insert(b);
  out.insert(on.begin(), on.end());
  return out;
}

void RunAndCompare(const sim::JobPlan& plan, sim::SimProgrammer& prog, const Expect (&want)[4],
                   const char* fail_line[4], const std::string& who) {
  sim::SimJob job(prog);
  const sim::JobResult r = job.Run(plan);
  ASSERT_EQ(r.scheme_name, "MTK WCT/SE2/CS5 Style");
  for (const auto& o : r.ops) ASSERT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  for (int s = 1; s <= 4; ++s) {
    EXPECT_EQ(r.sockets[size_t(s - 1)].passed, want[s - 1].ok) << who << " Skt" << s;
    if (fail_line[s - 1]) {
      EXPECT_TRUE(std::any_of(r.event_log.begin(), r.event_log.end(),
                              [&](const std::string& l) { return l.rfind(fail_line[s - 1], 0) == 0; }))
          << who << " Skt" << s << ": " << fail_line[s - 1];
    }
    replref::ExpectDevice(sim::DeviceOfSocket(prog, s), want[s - 1].dev, plan.image, who + " Skt" + std::to_string(s));
  }
  for (auto& d : prog.nand) EXPECT_TRUE(d.DoublePrograms().empty());
}

// ---------------------------------------------------------------- feature mode 3, FMD version 4

// Header block 0; code partitions 1-2 (boot header), 3-4 (ListPage in its last page), 5-7
// (ENFB: a block table in page 0), 9-10 (RESB, recorded in the first ListPage entry); the file
// system's six blocks from image block 16 (19 empty) in two regions from device block 400, its
// count and positions in block 12 page 1 after the pattern page; PatternBlocks 22 and 23.
struct Fmd4 {
  const std::vector<Part> parts = {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 3, 0x01, 0}, {9, 2, 0x0A, 0}};
  const uint32_t fs_l = 16, fs_p = 400, regions = 2;
  const std::vector<uint32_t> positions = {0, 1, 2, 243, 244, 300};
  const size_t table = 12 * kBlk + kPage;
  Bytes img;

  Fmd4() : img(replref::Image(24, {19})) {
    PutImage32(img, table, uint32_t(positions.size()));
    for (size_t l = 0; l < positions.size(); ++l) PutImage32(img, table + 4 + 4 * l, positions[l]);
  }
  sim::JobPlan Plan() const {
    sim::JobPlan plan;
    plan.scheme = kWct;
    plan.image = img;
    plan.values["Feature set"] = 3;
    plan.values["FielSystem Start Block"] = fs_l;
    plan.values["FielSystem Start Physical Block"] = fs_p;
    plan.values["FileSystem Physical number of Blocks"] = 256 * regions;
    plan.values["Map Table Offset"] = ULONG(table);
    SetParts(plan, parts);
    return plan;
  }

  Expect For(const std::set<uint32_t>& bad) const {
    Expect e;
    e.dev.bad = bad;
    if (bad.size() > 20) {
      e.ok = false;
      return e;
    }
    for (uint32_t b = 1; b < fs_l; ++b) e.map[b] = mtkref::Skip(bad, 0, b - 1);
    // Region r: device blocks 400 + 256 r on; holds 244 less its bad blocks; its PatternBlock is
    // its first good block, the file-system blocks its second, third, ... in image order.
    std::vector<uint32_t> bad_in(regions), ends;
    uint32_t cum = 0;
    for (uint32_t r = 0; r < regions; ++r) {
      for (uint32_t b : bad) bad_in[r] += b >= fs_p + 256 * r && b < fs_p + 256 * (r + 1);
      cum += 244 - bad_in[r];
      ends.push_back(cum);
      e.map[fs_l + 6 + r] = mtkref::Skip(bad, fs_p + 256 * r, 0);
    }
    std::map<uint32_t, uint32_t> in_region;
    for (uint32_t l = 0; l < positions.size(); ++l) {
      uint32_t r = 0;
      while (positions[l] >= ends[r]) ++r;
      e.map[fs_l + l] = mtkref::Skip(bad, fs_p + 256 * r, ++in_region[r]);
    }
    e.Hold(Programmed(img, {0, 8, 11, 12, 13, 14, 15}, {22, 23}));

    Bytes boot = Page(img, 1, 0);
    for (uint32_t c = 0; c < 8; ++c) {
      Put16(boot, 64 * c + 50, e.map[2] & 0xFFFF);  // only block 2 lies before partition 1
      for (uint32_t k = 2; k <= 6; ++k) Put16(boot, 64 * c + 48 + 2 * k, 0);
    }
    mtkref::SpareV1(boot, false, 0, false);
    e.Built(1, 0, boot);

    Bytes list = Page(img, 3, kPages - 1);
    for (uint32_t k = 0; k < 10; ++k) {
      const uint32_t p = 1 + k;
      Put32(list, 16 * k + 8, p < 4 ? e.map[parts[p].start] : 0);
    }
    Put32(list, 8, e.map[9]);  // partition 3 has attribute 0x08
    std::copy_n("ENFB", 4, list.begin() + 16 * 1 + 12);
    std::copy_n("RESB", 4, list.begin() + 16 * 2 + 12);
    Put32(list, 160, 3);
    mtkref::SpareV1(list, false, 0, false);
    e.Built(3, kPages - 1, list);

    Bytes tab = Page(img, 5, 0);  // three entries: image blocks 6, 7 and 8
    for (uint32_t j = 0; j < 3; ++j) Put32(tab, 4 * j, e.map[6 + j]);
    mtkref::SpareV1(tab, false, 0, false);
    e.Built(5, 0, tab);

    for (uint32_t r = 0; r < regions; ++r) {
      Bytes pat(img.begin() + long(table - kPage), img.begin() + long(table));
      Put32(pat, 64, bad_in[r] + 12);
      Put32(pat, 320, bad_in[r] + 12);
      mtkref::SpareV1(pat, true, bad_in[r] + 12, false);
      e.Built(22 + r, 0, pat);
    }
    return e;
  }
};

class MtkWctJob : public SimFixture {};

TEST_F(MtkWctJob, Fmd4InFeatureMode3) {
  const Fmd4 job;
  sim::JobPlan plan = job.Plan();
  // Skt2: bad code blocks and region-0 blocks (its PatternBlock moves); Skt3: region 1;
  // Skt4: more bad blocks than the part allows, failing alone.
  const std::set<uint32_t> bad[4] = {
      {}, {2, 7, 400, 403}, {12, 656, 657}, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
                                            111, 112, 113, 114, 115, 116, 117, 118, 119, 120}};
  Expect want[4];
  for (int s = 0; s < 4; ++s) {
    plan.faults[s].factory_bad.assign(bad[s].begin(), bad[s].end());
    want[s] = job.For(bad[s]);
  }
  // Position 243 lies in region 0 on Skt1 (its fourth block there) and is region 1's first on
  // Skt2, whose region 0 holds 242.
  EXPECT_EQ(want[0].map[16 + 3], 404u);
  EXPECT_EQ(want[1].map[16 + 3], 656u + 1);
  const char* fail[4] = {nullptr, nullptr, nullptr, "To many bad blocks on Skt4"};
  RunAndCompare(plan, *prog, want, fail, "fmd4");
}

// The runner itself: the same job through nandjob's flags, its device files and report.
TEST(MtkWctNandjob, Fmd4JobLeavesExactDeviceFiles) {
  const Fmd4 job;
  const sim::JobPlan plan = job.Plan();
  std::string args = "--scheme 0xb2";
  for (const auto& v : plan.values) args += " --param \"" + v.first + "=" + std::to_string(v.second) + "\"";
  const std::set<uint32_t> bad[4] = {{}, {2, 7, 400, 403}, {12, 656, 657}, {3}};
  const replref::NandjobRun run(args, job.img, bad);
  ASSERT_FALSE(run.dir.empty());
  EXPECT_EQ(run.exit_code, 0) << run.cmd;
  std::ifstream in(run.report);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["scheme"]["name"], "MTK WCT/SE2/CS5 Style");
  for (int s = 1; s <= 4; ++s) {
    sim::SimNand dev;
    ASSERT_TRUE(dev.LoadRaw(run.Device(s))) << "Skt" << s;
    replref::ExpectDevice(dev, job.For(bad[s - 1]).dev, job.img, "nandjob Skt" + std::to_string(s));
  }
}

}  // namespace
