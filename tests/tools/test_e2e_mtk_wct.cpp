// Whole "MTK WCT/SE2/CS5 Style" jobs on four sockets with bad blocks in the code area, the
// file-system regions and their spare groups: every device byte for byte (main and spare)
// against the placement and every rebuilt page as the layout rules give them, worked out here
// without the scheme's code, and a socket that fails alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "E2EKit.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/MTKReference.h"

using mtkref::Bytes;
using mtkref::Get32;
using mtkref::Put16;
using mtkref::Put32;

namespace {

const ULONG kWct = 0xb2;
const ULONG kV306 = 0xb9;
const uint32_t kPage = e2e::kPage, kMain = e2e::kMain, kPages = e2e::kPages;
const size_t kBlk = e2e::kBlockBytes;
const uint32_t kNone = 0xFFFFFFFFu;

struct Part {
  uint32_t start, size, attr, max_blks;
};

void SetParts(e2e::Case& plan, const std::vector<Part>& parts) {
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
// At a main-area byte address: spare areas do not count.
void PutMain32(Bytes& img, size_t addr, uint32_t v) {
  for (int i = 0; i < 4; ++i) img[(addr + i) / kMain * kPage + (addr + i) % kMain] = uint8_t(v >> (8 * i));
}
Bytes Page(const Bytes& img, uint32_t b, uint32_t p) { return e2e::ImagePage(img, b, p); }

// The device of one socket: image block -> device block and the rebuilt pages.
struct Expect {
  bool ok = true;
  std::map<uint32_t, uint32_t> map;
  e2e::Device dev;
  void Hold(const std::set<uint32_t>& programmed) {
    for (uint32_t b : programmed)
      if (b < e2e::kBlocks - 20 && map.count(b)) dev.holds[map[b]] = b;
  }
  void Built(uint32_t b, uint32_t p, const Bytes& page) { dev.pages[b * kPages + p] = page; }
};

// The image blocks the engine walks: blocks with data, less those the scheme flags unused, plus
// those it flags used.
std::set<uint32_t> Programmed(const Bytes& img, const std::set<uint32_t>& off, const std::set<uint32_t>& on) {
  std::set<uint32_t> out;
  for (uint32_t b : e2e::UsedBlocks(img))
    if (!off.count(b)) out.insert(b);
  out.insert(on.begin(), on.end());
  return out;
}

void RunAndCompare(const e2e::Case& job, sim::SimProgrammer& prog, const Expect (&want)[4], const char* fail_line[4],
                   const char* scheme_name = "MTK WCT/SE2/CS5 Style") {
  const e2e::Outcome r = e2e::RunSchemeJob(job, prog);
  ASSERT_EQ(r.result.scheme_name, scheme_name);
  for (const auto& o : r.result.ops) ASSERT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  r.ExpectSockets([&](int s) { return want[s - 1].ok; });
  for (int s = 1; s <= 4; ++s)
    if (fail_line[s - 1]) {
      EXPECT_FALSE(r.LinesStarting(fail_line[s - 1]).empty()) << job.name << " Skt" << s << ": " << fail_line[s - 1];
    }
  r.ExpectEverySocket([&](int s) { return want[s - 1].dev; });
  r.ExpectNoDoublePrograms();
}

// Regions of 256 device blocks from fs_p, file-system image blocks from fs_l: region r holds
// 244 less its bad blocks; its PatternBlock (image block fs_l + blocks + r) is its first good
// block, the file-system blocks its second, third, ... in image order, each in the region its
// position falls in. Answers the bad blocks of each region.
std::vector<uint32_t> PlaceRegions(const std::set<uint32_t>& bad, uint32_t fs_l, uint32_t fs_p, uint32_t regions,
                                   const std::vector<uint32_t>& positions, Expect& e) {
  std::vector<uint32_t> bad_in(regions), ends;
  uint32_t cum = 0;
  for (uint32_t r = 0; r < regions; ++r) {
    for (uint32_t b : bad) bad_in[r] += b >= fs_p + 256 * r && b < fs_p + 256 * (r + 1);
    cum += 244 - bad_in[r];
    ends.push_back(cum);
    e.map[fs_l + uint32_t(positions.size()) + r] = mtkref::Skip(bad, fs_p + 256 * r, 0);
  }
  std::map<uint32_t, uint32_t> in_region;
  for (uint32_t l = 0; l < positions.size(); ++l) {
    uint32_t r = 0;
    while (positions[l] >= ends[r]) ++r;
    e.map[fs_l + l] = mtkref::Skip(bad, fs_p + 256 * r, ++in_region[r]);
  }
  return bad_in;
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

  Fmd4() : img(e2e::Image(24, {19})) {
    PutImage32(img, table, uint32_t(positions.size()));
    for (size_t l = 0; l < positions.size(); ++l) PutImage32(img, table + 4 + 4 * l, positions[l]);
  }
  e2e::Case Job(const char* name, const std::set<uint32_t> (&bad)[4]) const {
    e2e::Case plan{name, kWct, {}, img, {bad[0], bad[1], bad[2], bad[3]}, {}};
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
    const std::vector<uint32_t> bad_in = PlaceRegions(bad, fs_l, fs_p, regions, positions, e);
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
  // Skt2: bad code blocks and region-0 blocks (its PatternBlock moves); Skt3: region 1;
  // Skt4: more bad blocks than the part allows, failing alone.
  const std::set<uint32_t> bad[4] = {
      {}, {2, 7, 400, 403}, {12, 656, 657}, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
                                            111, 112, 113, 114, 115, 116, 117, 118, 119, 120}};
  Expect want[4];
  for (int s = 0; s < 4; ++s) want[s] = job.For(bad[s]);
  // Position 243 lies in region 0 on Skt1 (its fourth block there) and is region 1's first on
  // Skt2, whose region 0 holds 242.
  EXPECT_EQ(want[0].map[16 + 3], 404u);
  EXPECT_EQ(want[1].map[16 + 3], 656u + 1);
  const char* fail[4] = {nullptr, nullptr, nullptr, "To many bad blocks on Skt4"};
  RunAndCompare(job.Job("fmd4", bad), *prog, want, fail);
}

// The runner itself: the same job through nandjob's flags, its device files and report.
TEST(MtkWctNandjob, Fmd4JobLeavesExactDeviceFiles) {
  const Fmd4 job;
  const std::set<uint32_t> bad[4] = {{}, {2, 7, 400, 403}, {12, 656, 657}, {3}};
  const e2e::Case c = job.Job("fmd4", bad);
  const e2e::Outcome r = e2e::RunSchemeJob(c);
  EXPECT_EQ(r.run->exit_code, 0) << r.run->outcome.err;
  EXPECT_EQ(r.report["scheme"]["name"], "MTK WCT/SE2/CS5 Style");
  r.ExpectEverySocket([&](int s) { return job.For(bad[s - 1]).dev; });
}

// ---------------------------------------------------------------- feature mode 1, FMD version 5

// The V306 revision's job (`v306`): the code partitions are 1-2 (boot header), 3-4 (the
// ex-header blocks, each page patched from its own bytes), 5 (list pages), 6-8 (attribute 0x41:
// ENFB and rotated, Max Blks 5, five list entries after partition 2's data), 9 (a U-image with
// ENFB: a one-entry block table), 10 (the B-image); the same file system.

// Code partitions 1-2 (boot header), 3-4 (the ex-header blocks, the record 40 bytes before the
// end of page 1's main area), 5 (ListHeader, Space and List pages), 6-7 (Max Blks 4), 8-10
// (ENFB, its table from page 1); the code list (device blocks 0, 1, 2, ...) in block 14. The
// file system is one disk of eight blocks from image block 16: region A (block 16 before its
// table block 17, data blocks 18-20, groups 0 and 1, spares from entry 3, a table of two pages)
// and region B (table block 21 holding its own header, data 22-23, one group, spares from 2).
struct Fmd5 {
  const bool v306 = false;
  const std::vector<Part> parts =
      v306 ? std::vector<Part>{{1, 2, 0, 0}, {3, 2, 0, 0},    {5, 1, 0, 0},   {6, 3, 0x41, 5},
                               {9, 1, 0x11, 0}, {10, 1, 0x80, 0}, {16, 8, 0x04, 0}}
           : std::vector<Part>{{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 1, 0, 0}, {6, 2, 0, 4}, {8, 3, 0x21, 0}, {16, 8, 0x04, 0}};
  const uint32_t ex_addr = 2 * kMain - 40;
  const uint32_t list_addr = 14 * kPages * kMain;  // main-area address
  const uint32_t table_a = 2148, table_b = 64;
  Bytes img;

  // Homes 300 (group 0), 301 (1), 302 (0); spares from 303 on alternate, group 0 first.
  static uint32_t GroupA(uint32_t e) { return e < 3 ? e % 2 : (e + 1) % 2; }

  explicit Fmd5(bool revision_v306 = false) : v306(revision_v306), img(e2e::Image(24, {20})) {
    for (uint32_t i = 0; i < 64; ++i) PutMain32(img, list_addr + 4 + 4 * i, i);
    const uint32_t a[8] = {1, 2, 12, 3, 0, 3, 0, table_a}, b[8] = {0, 1, 8, 2, 0, 2, 0, table_b};
    for (uint32_t w = 0; w < 12; ++w) {
      PutImage32(img, 16 * kBlk + 4 * w, w < 8 ? a[w] : 0);
      PutImage32(img, 21 * kBlk + 4 * w, w < 8 ? b[w] : 0);
    }
    for (uint32_t e = 0; e < 12; ++e) PutImage32(img, 16 * kBlk + 48 + 4 * e, (300 + e) * 256 + GroupA(e));
    for (uint32_t e = 0; e < 8; ++e) PutImage32(img, 21 * kBlk + 48 + 4 * e, (400 + e) * 256);
  }
  e2e::Case Job(const char* name, const std::set<uint32_t> (&bad)[4]) const {
    e2e::Case plan{name, v306 ? kV306 : kWct, {}, img, {bad[0], bad[1], bad[2], bad[3]}, {}};
    plan.values["Feature set"] = 1;
    plan.values["FMD Version"] = 0x500;
    plan.values["ECC Version"] = 2;
    plan.values["Ex-Header Block"] = 3 | 4u << 16;
    plan.values["Ex-Header Addr"] = ex_addr;
    plan.values["Map Table Offset"] = list_addr;
    SetParts(plan, parts);
    return plan;
  }

  Expect For(const std::set<uint32_t>& bad) const {
    Expect e;
    e.dev.bad = bad;
    std::map<uint32_t, uint32_t> li;  // image block -> list index (= the device block's word)
    e.map[1] = mtkref::Skip(bad, 0, 0);
    e.map[2] = mtkref::Skip(bad, 0, 1);
    uint32_t idx = e.map[2] + 1;  // the list holds word i at index i
    const uint32_t code = v306 ? 6 : 5;
    for (uint32_t k = 1; k < code; ++k) {
      if (k == 3) idx += 5;  // partition 3 follows partition 2's data
      // Partition 3 reserves Max Blks list entries from its first block's entry: in V306 the
      // entry that block has after the rotation.
      if (k == 4) idx = li[parts[3].start] + parts[3].max_blks;
      for (uint32_t i = 0; i < parts[k].size; ++i) {
        while (bad.count(idx)) ++idx;
        e.map[parts[k].start + i] = idx;
        li[parts[k].start + i] = idx++;
      }
      if (v306 && (parts[k].attr & 0x40)) {
        // The first block's entry moves to the last block, the others one block down.
        const uint32_t s0 = parts[k].start, n = parts[k].size;
        const uint32_t first = e.map[s0];
        for (uint32_t i = 0; i + 1 < n; ++i) e.map[s0 + i] = li[s0 + i] = e.map[s0 + i + 1];
        e.map[s0 + n - 1] = li[s0 + n - 1] = first;
      }
    }
    auto rec = [&](uint32_t b) { return li.count(b) ? li[b] : kNone; };

    // Regions: a bad home takes the next entry of its group from the group's spare index; the
    // table block is the highest good group-0 entry above group 0's spare index.
    struct Patch {
      uint32_t region, idx, group, next, row;
    };
    std::vector<Patch> patches;
    struct Region {
      uint32_t base, groups, entries, data, spares, first;
      uint32_t (*group)(uint32_t);
    };
    const Region regions[2] = {{17, 2, 12, 3, 3, 300, GroupA}, {21, 1, 8, 2, 2, 400, [](uint32_t) { return 0u; }}};
    for (uint32_t r = 0; r < 2; ++r) {
      const Region& g = regions[r];
      std::vector<uint32_t> next(g.groups, g.spares);
      for (uint32_t i = 0; i < g.data; ++i) {
        uint32_t dev = g.first + i;
        const uint32_t grp = g.group(i);
        while (bad.count(dev)) {
          while (g.group(next[grp]) != grp) ++next[grp];
          dev = g.first + next[grp];
          patches.push_back({r, i, grp, next[grp] / g.groups + 1, next[grp] / g.groups});
          ++next[grp];
        }
        e.map[g.base + 1 + i] = dev;
      }
      uint32_t j = g.entries - 1;
      while (j > next[0] && (g.group(j) != 0 || bad.count(g.first + j))) --j;
      if (j <= next[0]) {
        e.ok = false;
        return e;
      }
      e.map[g.base] = g.first + j;
    }
    e.Hold(Programmed(img, {0, 11, 12, 13, 14, 15, 16}, {17, 21}));

    // The ex-header record of a block: 40 bytes of page 1, 88 of page 2; partition 1's list
    // indices at 32 and 36, its last at 72. The boot header folds in block 3's; V306 patches
    // each ex-header block's pages with the record of its own bytes, the base scheme with block 3's.
    auto record = [&](uint32_t b) {
      Bytes r(128);
      std::copy_n(img.begin() + long(b * kBlk + kPage + kMain - 40), 40, r.begin());
      std::copy_n(img.begin() + long(b * kBlk + 2 * kPage), 88, r.begin() + 40);
      Put32(r, 32, rec(3));
      Put32(r, 36, rec(4));
      Put32(r, 72, rec(4));
      return r;
    };
    const Bytes recd = record(3);
    for (uint32_t b : {3u, 4u}) {
      const Bytes own = v306 ? record(b) : recd;
      Bytes p1 = Page(img, b, 1), p2 = Page(img, b, 2);
      std::copy(own.begin(), own.begin() + 40, p1.begin() + kMain - 40);
      std::copy(own.begin() + 40, own.end(), p2.begin());
      mtkref::SpareV2(p1, false);
      mtkref::SpareV2(p2, false);
      e.Built(b, 1, p1);
      e.Built(b, 2, p2);
    }
    uint32_t fold = 0;
    for (uint32_t w = 0; w < 128; w += 4) fold ^= Get32(recd, w);
    Bytes boot = Page(img, 1, 0);
    for (uint32_t c = 0; c < 8; ++c) {
      Put32(boot, 64 * c + 24, Get32(boot, 64 * c + 24) ^ fold);
      Put16(boot, 64 * c + 50, e.map[2] & 0xFFFF);
      for (uint32_t k = 2; k <= 6; ++k) Put16(boot, 64 * c + 48 + 2 * k, 0);
    }
    mtkref::SpareV2(boot, false);
    e.Built(1, 0, boot);

    Bytes hdr = Page(img, 5, 0);
    std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, hdr.begin());
    e.Built(5, 0, hdr);

    if (v306) {
      // Mode 1 with a B-image: from partition 3, limit 5; the U-image (4) counts out and its
      // record is zero; the slot holds the U-image's pair, then the B-image's.
      Bytes space = Page(img, 5, 1);
      Bytes slot(16);
      for (uint32_t w = 0; w < 4; ++w) Put32(slot, 4 * w, w < 2 ? rec(9) : rec(10));
      mtkref::SpacePage(space, 1, {{rec(6), rec(8), rec(6) + 4}}, slot);
      mtkref::SpareV2(space, false);
      e.Built(5, 1, space);

      // From partition 2, limit 5, count 6 - 3 - 1: entry 0 zero, partition 3's rotated first
      // entry with its tag, the U-image's entry as the image has it.
      Bytes list = Page(img, 5, 2);
      for (uint32_t k = 0; k < 10; ++k)
        if (k != 2) Put32(list, 16 * k + 8, k == 1 ? rec(6) : 0);
      std::copy_n("ENFB", 4, list.begin() + 16 * 1 + 12);
      Put32(list, 160, 2);
      mtkref::SpareV2(list, false);
      e.Built(5, 2, list);

      Bytes tab = Page(img, 9, 0);  // the U-image's table: image block 10
      Put32(tab, 0, rec(10));
      mtkref::SpareV2(tab, false);
      e.Built(9, 0, tab);
    } else {
    Bytes space = Page(img, 5, 1);  // partitions 3 and 4 listed, count 2
    mtkref::SpacePage(space, 2, {{rec(6), rec(7), rec(6) + 3}, {rec(8), rec(10), rec(10)}}, Bytes(16, 0xFF));
    mtkref::SpareV2(space, false);
    e.Built(5, 1, space);

    Bytes list = Page(img, 5, 2);  // partitions 2 to 11; entry 0 zero in this mode, count 3
    for (uint32_t k = 0; k < 10; ++k) Put32(list, 16 * k + 8, k == 1 ? rec(6) : k == 2 ? rec(8) : 0);
    std::copy_n("ENFB", 4, list.begin() + 16 * 2 + 12);
    Put32(list, 160, 3);
    mtkref::SpareV2(list, false);
    e.Built(5, 2, list);

    Bytes tab = Page(img, 8, 1);  // from page 1: image blocks 9, 10 and 11 (unplaced)
    for (uint32_t j = 0; j < 3; ++j) Put32(tab, 4 * j, rec(9 + j));
    mtkref::SpareV2(tab, false);
    e.Built(8, 1, tab);
    }

    const uint32_t sizes[2] = {table_a, table_b};
    for (uint32_t r = 0; r < 2; ++r)
      for (uint32_t q = 0; q * kMain < sizes[r]; ++q) {
        Bytes page = Page(img, regions[r].base, q);
        for (const Patch& p : patches) {
          if (p.region != r) continue;
          const uint32_t at = 2 * p.idx, trailer = sizes[r] - 16 + 2 * p.group;
          if (at >= q * kMain && at < (q + 1) * kMain) Put16(page, at - q * kMain, p.row);
          if (trailer >= q * kMain && trailer < (q + 1) * kMain) Put16(page, trailer - q * kMain, p.next);
        }
        mtkref::SpareV2(page, true);
        e.Built(regions[r].base, q, page);
      }
    return e;
  }
};

TEST_F(MtkWctJob, Fmd5InFeatureMode1) {
  const Fmd5 job;
  // Skt1: a bad home in region B; Skt2: a bad code-list word, a home and its first group spare
  // both bad (two patches for one block), region B's highest entry bad; Skt3: a bad block in
  // partition 0 and a group-1 home that passes over a group-0 spare; Skt4: region B has no
  // group-0 entry left for its table block and fails alone.
  const std::set<uint32_t> bad[4] = {{400}, {2, 300, 303, 407}, {1, 301}, {403, 404, 405, 406, 407}};
  Expect want[4];
  for (int s = 0; s < 4; ++s) want[s] = job.For(bad[s]);
  EXPECT_EQ(want[1].map[18], 305u);
  EXPECT_EQ(want[2].map[19], 304u);
  EXPECT_EQ(want[1].map[21], 406u);
  ASSERT_FALSE(want[3].ok);
  want[3].dev = e2e::Device{bad[3], {}, {}, {}};
  const char* fail[4] = {nullptr, nullptr, nullptr,
                         "Found too many bad blocks on DUT4, Can not allocate FS remap block \n"};
  RunAndCompare(job.Job("fmd5", bad), *prog, want, fail);
}

TEST_F(MtkWctJob, V306Fmd5WithRotationUImageAndBImage) {
  const Fmd5 job(true);
  // Skt2: a bad block in the rotated partition and a bad region home; Skt3: a bad block in
  // partition 0; Skt4 fails alone for region B's table block.
  const std::set<uint32_t> bad[4] = {{}, {11, 300}, {1}, {403, 404, 405, 406, 407}};
  Expect want[4];
  for (int s = 0; s < 4; ++s) want[s] = job.For(bad[s]);
  // Skt1: partition 3 on 10, 11, 12 ends as 11, 12, 10; partition 4 reserves from 11 + 5.
  EXPECT_EQ((std::vector<uint32_t>{want[0].map[6], want[0].map[7], want[0].map[8], want[0].map[9]}),
            (std::vector<uint32_t>{11, 12, 10, 16}));
  EXPECT_EQ((std::vector<uint32_t>{want[1].map[6], want[1].map[7], want[1].map[8], want[1].map[9]}),
            (std::vector<uint32_t>{12, 13, 10, 17}));
  ASSERT_FALSE(want[3].ok);
  want[3].dev = e2e::Device{bad[3], {}, {}, {}};
  const char* fail[4] = {nullptr, nullptr, nullptr,
                         "Found too many bad blocks on DUT4, Can not allocate FS remap block \n"};
  RunAndCompare(job.Job("v306", bad), *prog, want, fail, "MTK WCT/SE2/CS5 Style V306");
}

// The version 5 job through nandjob's flags: the image's block list and regions, the mapping
// tables with their patches, in the device files the program leaves.
TEST(MtkWctNandjob, Fmd5JobLeavesExactDeviceFiles) {
  const Fmd5 job;
  const std::set<uint32_t> bad[4] = {{400}, {2, 300, 303, 407}, {1, 301}, {}};
  for (int s = 1; s <= 4; ++s) ASSERT_TRUE(job.For(bad[s - 1]).ok) << "Skt" << s;
  const e2e::Case c = job.Job("fmd5", bad);
  const e2e::Outcome r = e2e::RunSchemeJob(c);
  EXPECT_EQ(r.run->exit_code, 0) << r.run->outcome.err;
  r.ExpectEverySocket([&](int s) { return job.For(bad[s - 1]).dev; });
}

// ---------------------------------------------------------------- other geometries

// A mode-2 job with list pages and an ENFB block table on a x16 bus, 4,096 + 224-byte pages and
// 2,048 blocks, and a PatternBlock where the main area is 2,048 bytes (on other pages the
// format's one-sector spare code would take the mark byte): it runs through, and the ListPage
// records the device blocks of that geometry.
class MtkWctGeometry : public ::testing::TestWithParam<sim::NandGeometry> {};

TEST_P(MtkWctGeometry, Mode2JobRunsThrough) {
  const sim::NandGeometry g = GetParam();
  const bool fs = g.page_data == 2048;
  geometry::Job job(g);
  Bytes img(12 * g.BlockBytes());
  for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 7 + (i >> 11));
  for (uint32_t b = 0; b < 12; ++b)
    for (uint32_t p = 0; p < g.pages_per_block; ++p) {
      const size_t spare = b * g.BlockBytes() + p * g.PageBytes() + g.page_data;
      img[spare] = img[spare + 1] = 0xFF;  // no page looks marked
    }
  // The count, then the positions; on a 16-bit bus the image holds each word's bytes exchanged.
  const size_t table = 6 * g.BlockBytes() + g.PageBytes();
  Put32(img, table, 2);
  Put32(img, table + 4, 0);
  Put32(img, table + 8, g.bus_width == 16 ? 0x100 : 1);
  sim::SimHost& host = job.prog->host;
  std::vector<std::pair<std::string, ULONG>> values = {{"Feature set", 2},
                                                       {"Max Partitions", 3},
                                                       {"MTK Partition 0 Start", 1},
                                                       {"MTK Partition 0 Size", 1},
                                                       {"MTK Partition 1 Start", 2},
                                                       {"MTK Partition 1 Size", 2},
                                                       {"MTK Partition 2 Start", 4},
                                                       {"MTK Partition 2 Size", 2},
                                                       {"MTK Partition 2 Attribute", 0x01}};
  if (fs)
    values.insert(values.end(), {{"FielSystem Start Block", 8},
                                 {"FielSystem Start Physical Block", 100},
                                 {"FileSystem Physical number of Blocks", 256},
                                 {"Map Table Offset", ULONG(table)}});
  for (const auto& v : values) host.SetValue(v.first, v.second);
  job.prog->nand[0].SetFactoryBad(3);
  ASSERT_TRUE(job.Run(kWct, img)) << job.Errors() << job.Failures();
  for (int d = 1; d <= 4; ++d) EXPECT_FALSE(host.SocketFailed(d)) << job.Failures();
  // Partition 2 (image block 4) on device block 3, or 4 past DUT 1's bad block 3.
  for (int d = 1; d <= 4; ++d) {
    Bytes list = job.Raw(d, 1, 2);  // image block 2 on device block 1
    if (g.bus_width == 16)  // the device holds the words as the image does
      for (size_t i = 0; i + 1 < list.size(); i += 2) std::swap(list[i], list[i + 1]);
    EXPECT_EQ(Get32(list, 8), d == 1 ? 4u : 3u) << "DUT " << d;
    EXPECT_EQ(Get32(list, 160), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Geometries, MtkWctGeometry,
                         ::testing::Values(geometry::X16(), geometry::LargePage(), geometry::Blocks2048()),
                         [](const ::testing::TestParamInfo<sim::NandGeometry>& i) { return std::to_string(i.index); });

// ---------------------------------------------------------------- FDM 4.5 and File Trans

const ULONG kFdm45 = 0x9d, kFileTrans = 0x63;

struct FdmPart {
  uint32_t start, size, code, flag, max;  // flag: MRFlag (File Trans: MFlag)
};

void SetFdmParts(e2e::Case& plan, const std::vector<FdmPart>& parts, bool fdm45) {
  for (uint32_t n = 1; n <= 16; ++n) {
    const FdmPart p = n <= parts.size() ? parts[n - 1] : FdmPart{kNone, 0, 2, 0, 0};
    const std::string pre = "MTK Partition " + std::to_string(n);
    plan.values[pre + " Start"] = p.start;
    plan.values[pre + " Size"] = p.size;
    plan.values[pre + " CodeFlag"] = p.code;
    plan.values[pre + (fdm45 ? " MRFlag" : " MFlag")] = p.flag;
    if (fdm45) plan.values[pre + " Max blocks"] = p.max;
  }
}

// The file system of both jobs: from image block and device block fs, `regions` regions of 256
// device blocks; PatternBlock r (image block fs + blocks + r) on the region's first good block,
// file-system block L on the region its position falls in (each region holds 244 less its bad
// blocks), on the region's second, third, ... good block in image order; the positions in the
// block after the PatternBlocks.
struct FdmFs {
  uint32_t fs, regions;
  std::vector<uint32_t> positions;
  uint32_t ListBlock() const { return fs + uint32_t(positions.size()) + regions; }
  void Put(Bytes& img) const {
    for (size_t l = 0; l < positions.size(); ++l) Put32(img, ListBlock() * kBlk + 4 * l, positions[l]);
  }
  std::vector<uint32_t> Place(const std::set<uint32_t>& bad, Expect& e) const {
    return PlaceRegions(bad, fs, fs, regions, positions, e);
  }
  // Page 0 of each PatternBlock: its own image page, the region's bad blocks + 12 at 64 and 320,
  // the first spare writer with that value over two sectors.
  void Patterns(const Bytes& img, const std::vector<uint32_t>& bad_in, Expect& e) const {
    for (uint32_t r = 0; r < regions; ++r) {
      const uint32_t b = fs + uint32_t(positions.size()) + r;
      Bytes pat = Page(img, b, 0);
      Put32(pat, 64, bad_in[r] + 12);
      Put32(pat, 320, bad_in[r] + 12);
      mtkref::SpareV1(pat, true, bad_in[r] + 12, false, 2);
      e.Built(b, 0, pat);
    }
  }
};

// Page 0 of an ENFB partition's first block: its table entries from offset 0.
void FdmTable(const Bytes& img, uint32_t blk, const std::vector<uint32_t>& entries, Expect& e) {
  Bytes tab = Page(img, blk, 0);
  for (size_t j = 0; j < entries.size(); ++j) Put32(tab, 4 * j, entries[j]);
  mtkref::SpareV1(tab, false, 0, false);
  e.Built(blk, 0, tab);
}

// The boot header of image block 0: six LE16 blocks, those of image blocks 1 to 5 below Size[0].
void FdmBootHeader(const Bytes& img, uint32_t size0, Expect& e) {
  Bytes boot = Page(img, 0, 0);
  uint32_t blocks[6];
  for (uint32_t k = 1; k <= 6; ++k) blocks[k - 1] = k < size0 ? e.map[k] : 0;
  mtkref::BootHeader(boot, blocks);
  mtkref::SpareV1(boot, false, 0, false);
  e.Built(0, 0, boot);
}

// FDM 4.5 without feature bit 0: partitions 1 (boot header, two blocks), 2 (the list pages), 3
// (ENFB, Max blocks 4: the fixed row starts here), 4 (RESB), the file system (two regions from
// block 16, six blocks whose positions 242 and 243 change region with region 0's bad blocks).
struct Fdm45Job {
  const std::vector<FdmPart> parts = {{0, 2, 1, 0, 0}, {2, 1, 1, 0, 0}, {3, 2, 1, 1, 4}, {5, 2, 1, 2, 0},
                                      {16, 512, 0, 0, 6}};
  const FdmFs fs{16, 2, {0, 1, 2, 200, 242, 243}};
  Bytes img;
  Fdm45Job() : img(e2e::Image(25, {})) {
    for (uint32_t b : {7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 24u}) std::fill_n(img.begin() + long(b * kBlk), kBlk, 0xFF);
    fs.Put(img);
  }
  e2e::Case Job(const std::set<uint32_t> (&bad)[4]) const {
    e2e::Case plan{"fdm45", kFdm45, {}, img, {bad[0], bad[1], bad[2], bad[3]}, {}};
    plan.values["Version"] = 0;
    plan.values["Feature set"] = 0;
    SetFdmParts(plan, parts, true);
    return plan;
  }
  Expect For(const std::set<uint32_t>& bad) const {
    Expect e;
    e.dev.bad = bad;
    for (uint32_t b = 0; b < 3; ++b) e.map[b] = mtkref::Skip(bad, 0, b);
    // Partition 3 right after partition 2's block, partition 4 four blocks from partition 3's first.
    uint32_t d = e.map[2] + 1;
    for (uint32_t b = 3; b < 5; ++b, ++d) {
      while (bad.count(d)) ++d;
      e.map[b] = d;
    }
    d = e.map[3] + 4;
    for (uint32_t b = 5; b < 7; ++b, ++d) {
      while (bad.count(d)) ++d;
      e.map[b] = d;
    }
    const std::vector<uint32_t> bad_in = fs.Place(bad, e);
    e.Hold(Programmed(img, {}, {22, 23}));
    auto rec = [&](uint32_t b) { return e.map[b]; };

    FdmBootHeader(img, 2, e);
    Bytes hdr = Page(img, 2, 0);
    std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, hdr.begin());
    e.Built(2, 0, hdr);

    Bytes space = Page(img, 2, 1);  // the mode-2 form: partitions 3 and 4 (from index 2), count 2
    mtkref::SpacePage(space, 2, {{rec(3), rec(4), rec(3) + 3}, {rec(5), rec(6), rec(6)}}, Bytes(16, 0xFF));
    mtkref::SpareV1(space, false, 0, false);
    e.Built(2, 1, space);

    Bytes list = Page(img, 2, 2);  // form B: from index 2, count 2
    for (uint32_t k = 0; k < 10; ++k) Put32(list, 16 * k + 8, k == 0 ? rec(3) : k == 1 ? rec(5) : 0);
    std::copy_n("ENFB", 4, list.begin() + 12);
    std::copy_n("RESB", 4, list.begin() + 16 + 12);
    Put32(list, 160, 2);
    mtkref::SpareV1(list, false, 0, false);
    e.Built(2, 2, list);

    FdmTable(img, 3, {rec(4), rec(5)}, e);  // partition 3's table: image blocks 4 and 5

    fs.Patterns(img, bad_in, e);
    return e;
  }
};

TEST_F(MtkWctJob, Fdm45FixedRowAndTwoRegions) {
  const Fdm45Job job;
  // Skt2: a bad skip block and two in region 0 (positions 242 and 243 go to region 1); Skt3: a
  // bad block in the row and one in region 1; Skt4: region 0's first block (its PatternBlock
  // moves) and region 1's.
  const std::set<uint32_t> bad[4] = {{}, {1, 17, 18}, {4, 300}, {16, 20, 272}};
  Expect want[4];
  for (int s = 0; s < 4; ++s) want[s] = job.For(bad[s]);
  EXPECT_EQ(want[0].map[16 + 5], 16u + 6);  // position 243: region 0, its sixth block
  EXPECT_EQ(want[1].map[16 + 4], 272u + 1);
  EXPECT_EQ(want[2].map[5], 7u);
  const char* fail[4] = {};
  RunAndCompare(job.Job(bad), *prog, want, fail, "MTK NAND FDM 4.5");
}

// File Trans: every code block by skip placement, form A in partition 2's last page, a file
// system of one region holding 240 blocks (4 bad blocks allowed in it), three of them with data.
struct FileTransJob {
  const std::vector<FdmPart> parts = {{0, 2, 1, 0, 0}, {2, 1, 1, 0, 0}, {3, 2, 1, 1, 0}, {16, 256, 0, 240, 0}};
  FdmFs fs{16, 1, {}};
  Bytes img;
  FileTransJob() : img(e2e::Image(16, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})) {
    for (uint32_t l = 0; l < 240; ++l) fs.positions.push_back(l);
    const Bytes data = e2e::Image(3, {});
    img.resize(size_t(fs.ListBlock() + 1) * kBlk, 0xFF);
    for (uint32_t i = 0; i < 3; ++i)  // blocks 16, 17 and 100 hold data, and the PatternBlock
      std::copy_n(data.begin() + long(i * kBlk), kBlk, img.begin() + long(uint32_t(i == 2 ? 100 : 16 + i) * kBlk));
    std::copy_n(data.begin(), kBlk, img.begin() + long(256 * kBlk));
    fs.Put(img);
  }
  e2e::Case Job(const std::set<uint32_t> (&bad)[4]) const {
    e2e::Case plan{"file trans", kFileTrans, {}, img, {bad[0], bad[1], bad[2], bad[3]}, {}};
    SetFdmParts(plan, parts, false);
    return plan;
  }
  Expect For(const std::set<uint32_t>& bad) const {
    Expect e;
    e.dev.bad = bad;
    uint32_t in_fs = 0;
    for (uint32_t b : bad) in_fs += b >= 16 && b < 272;
    if (in_fs > 4) {
      e.ok = false;
      e.dev = e2e::Device{bad, {}, {}, {}};
      return e;
    }
    for (uint32_t b = 0; b < 16; ++b) e.map[b] = mtkref::Skip(bad, 0, b);
    const std::vector<uint32_t> bad_in = fs.Place(bad, e);
    e.Hold(Programmed(img, {}, {256}));
    FdmBootHeader(img, 2, e);
    Bytes list = Page(img, 2, kPages - 1);  // form A: from index 1, count 2
    mtkref::ListPage(list, {e.map[2], e.map[3]}, {"", "ENFB"}, 2);
    mtkref::SpareV1(list, false, 0, false);
    e.Built(2, kPages - 1, list);
    FdmTable(img, 3, {e.map[4], e.map[5]}, e);
    fs.Patterns(img, bad_in, e);
    return e;
  }
};

TEST_F(MtkWctJob, FileTransSocketOverTheFileSystemLimitFailsAlone) {
  const FileTransJob job;
  // Skt2: a bad code block and one in the file system; Skt3: five in the file system, one
  // more than it allows; Skt4: the region's first block (the PatternBlock moves).
  const std::set<uint32_t> bad[4] = {{}, {3, 20}, {30, 31, 32, 33, 34}, {16}};
  Expect want[4];
  for (int s = 0; s < 4; ++s) want[s] = job.For(bad[s]);
  ASSERT_FALSE(want[2].ok);
  EXPECT_EQ(want[3].map[256], 17u);
  const char* fail[4] = {nullptr, nullptr, "Found too many bad blocks in FS area: 5, on DUT3, max allowed is 4 \n",
                         nullptr};
  RunAndCompare(job.Job(bad), *prog, want, fail, "MTK File Trans format");
}

// The V306 and FDM 4.5 jobs through nandjob's flags, in the device files the program leaves.
TEST(MtkWctNandjob, V306AndFdm45JobsLeaveExactDeviceFiles) {
  const Fmd5 v306(true);
  const std::set<uint32_t> bad[4] = {{}, {11, 300}, {1}, {}};
  const e2e::Case c = v306.Job("v306", bad);
  const e2e::Outcome r = e2e::RunSchemeJob(c);
  EXPECT_EQ(r.run->exit_code, 0) << r.run->outcome.err;
  EXPECT_EQ(r.report["scheme"]["name"], "MTK WCT/SE2/CS5 Style V306");
  r.ExpectEverySocket([&](int s) { return v306.For(bad[s - 1]).dev; });

  const Fdm45Job fdm;
  const std::set<uint32_t> fdm_bad[4] = {{}, {1, 17, 18}, {4, 300}, {16, 20, 272}};
  const e2e::Case fc = fdm.Job(fdm_bad);
  const e2e::Outcome f = e2e::RunSchemeJob(fc);
  EXPECT_EQ(f.run->exit_code, 0) << f.run->outcome.err;
  EXPECT_EQ(f.report["scheme"]["name"], "MTK NAND FDM 4.5");
  f.ExpectEverySocket([&](int s) { return fdm.For(fdm_bad[s - 1]).dev; });
}

}  // namespace
