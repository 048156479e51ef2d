// Whole jobs with the zone skip schemes, the MTK 6516 table-block scheme and the skip that keeps
// image block 0 in device block 0, on four sockets with different factory bad blocks: every
// device is compared byte by byte with what the schemes' rules say it must hold
// (SkipReference.h); a socket that fails keeps what it held.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/SkipReference.h"

using skipref::kBlockBytes;
using skipref::kBlocks;
using skipref::kPage;
using skipref::kPages;

namespace {

const ULONG kZone1 = 0x15, kZone2 = 0x36, kMtk = 0xEE, kCheckEcc = 0xFE;
const uint32_t kErasedSpare = 10;

std::vector<uint32_t> Range(uint32_t from, uint32_t n) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

// An image of `blocks` blocks of which only `full` hold data, read where it lies: a full-size
// image without holding it whole.
struct SparseImage {
  uint32_t blocks = 0;
  std::set<uint32_t> full;
  void Page(uint32_t b, uint32_t p, uint8_t* out) const {
    for (uint32_t i = 0; i < kPage; ++i) out[i] = full.count(b) ? jobimage::Byte(b, p, i, kErasedSpare) : 0xFF;
  }
  void Into(sim::JobPlan& plan) const {
    const SparseImage self = *this;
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
  skipref::ImagePage Pages() const {
    const SparseImage self = *this;
    return [self](uint32_t i, uint32_t p, uint8_t* out) { self.Page(i, p, out); };
  }
  // The host's program map: the blocks with data.
  std::vector<bool> Used(uint32_t walked) const {
    std::vector<bool> u(std::min(walked, blocks), false);
    for (uint32_t b = 0; b < u.size(); ++b) u[b] = full.count(b) != 0;
    return u;
  }
};

SparseImage Dense(uint32_t blocks, const std::set<uint32_t>& empty = {}) {
  SparseImage img{blocks, {}};
  for (uint32_t b = 0; b < blocks; ++b)
    if (!empty.count(b)) img.full.insert(b);
  return img;
}

// How a socket's device must end up.
enum Outcome { PLAIN, ZONES_1001, ZONES_1000, MTK_TABLE };

struct PinnedCase {
  const char* name = "";
  ULONG scheme = 0;
  std::map<std::string, ULONG> values;
  SparseImage image;
  std::vector<uint32_t> bad[4];  // factory bad blocks by user socket - 1
  Outcome outcome = PLAIN;
  uint32_t walked = 0;           // image blocks the scheme's data walk reaches
  // A socket that fails, the operation and block of its failure, and a line of the event log.
  int failing = 0;
  int failed_op = 0;
  long fail_block = -1;
  std::string line;
};

void PrintTo(const PinnedCase& c, std::ostream* os) { *os << c.name; }

class PinnedJob : public SimFixture, public ::testing::WithParamInterface<PinnedCase> {
 protected:
  skipref::Contents before[4];
};

TEST_P(PinnedJob, EveryDeviceHoldsWhatTheRuleSays) {
  const PinnedCase& c = GetParam();
  sim::JobPlan plan;
  plan.scheme = c.scheme;
  plan.values = c.values;
  c.image.Into(plan);
  for (int s = 1; s <= 4; ++s)
    for (uint32_t b : c.bad[s - 1]) {
      plan.faults[s - 1].factory_bad.push_back(b);
      skipref::AddMark(before[s - 1], {b, {0}});
    }
  sim::SimJob job(*prog);
  const sim::JobResult r = job.Run(plan);
  std::string log;
  for (const auto& l : r.event_log) log += l + "\n";
  SCOPED_TRACE(log);
  for (const auto& o : r.ops) ASSERT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  ASSERT_EQ(r.sockets.size(), 4u);
  if (!c.line.empty()) {
    EXPECT_NE(std::find(r.event_log.begin(), r.event_log.end(), c.line), r.event_log.end());
  }

  const std::vector<bool> program = c.image.Used(c.walked);
  for (int s = 1; s <= 4; ++s) {
    SCOPED_TRACE("Skt" + std::to_string(s));
    const sim::SocketResult& sr = r.sockets[size_t(s - 1)];
    const std::set<uint32_t> bad(c.bad[s - 1].begin(), c.bad[s - 1].end());
    EXPECT_EQ(sr.bad_blocks, std::vector<ULONG>(bad.begin(), bad.end()));
    std::vector<int> image_of(kBlocks, -1);
    skipref::ImagePage pages = c.image.Pages();
    if (s == c.failing) {
      EXPECT_FALSE(sr.passed);
      EXPECT_EQ(sr.failed_op, c.failed_op);
      EXPECT_EQ(sr.fail_block, c.fail_block);
    } else {
      EXPECT_TRUE(sr.passed) << "failed in op " << sr.failed_op << " at block " << sr.fail_block;
      switch (c.outcome) {
        case ZONES_1001:
        case ZONES_1000:
          image_of = skipref::ZonePlacement(bad, program, c.outcome == ZONES_1001 ? 1 : 0);
          break;
        case MTK_TABLE:
          image_of = skipref::Placement(bad, program);
          image_of[kBlocks - 1] = int(c.walked);  // the table block, after the data blocks
          pages = skipref::WithBlock(pages, c.walked, skipref::Mtk6516TableBlock({bad.begin(), bad.end()}));
          break;
        case PLAIN:
          image_of = skipref::Placement(bad, program);
          break;
      }
    }
    EXPECT_EQ(skipref::Difference(sim::DeviceOfSocket(*prog, s), before[s - 1], bad, image_of, pages), "");
    EXPECT_TRUE(sim::DeviceOfSocket(*prog, s).DoublePrograms().empty());
  }
}

const std::map<std::string, ULONG> kMax30 = {{"BB: max allowed", 30}};

PinnedCase Case(const char* name, ULONG scheme, const SparseImage& image, Outcome outcome, uint32_t walked) {
  PinnedCase c;
  c.name = name, c.scheme = scheme, c.image = image, c.outcome = outcome, c.walked = walked;
  return c;
}

// A case whose socket `socket` fails in operation `op`, its failure record at image block `block`.
PinnedCase Failing(PinnedCase c, int socket, int op, long block, std::string line = "") {
  c.failing = socket, c.failed_op = op, c.fail_block = block, c.line = std::move(line);
  return c;
}

std::vector<PinnedCase> Cases() {
  std::vector<PinnedCase> v;
  const std::vector<uint32_t> spread[4] = {{1, 2}, {3, 4}, {7, 9, 10}, {6, 11, 600}};
  auto add = [&](PinnedCase c, const std::vector<uint32_t> (&bad)[4]) {
    for (int s = 0; s < 4; ++s) c.bad[s] = bad[s];
    v.push_back(c);
  };
  // A full-size image with data around the end of the walk: image block 1,004's data is the
  // table block's place and not written; the table goes to the last device block.
  const SparseImage full{kBlocks, {0, 1, 2, 3, 5, 300, 600, 1002, 1003, 1004, 1010, 1023}};
  const PinnedCase mtk_full = Case("mtk_full_size", kMtk, full, MTK_TABLE, 1004);
  add(mtk_full, spread);
  // A short image: the table block still follows the part's 1,004 data blocks.
  const PinnedCase mtk_short = Case("mtk_short", kMtk, Dense(12, {5}), MTK_TABLE, 1004);
  add(mtk_short, spread);
  {
    // 20 bad blocks below the last data block put it on the table block's place: the guard fails
    // that socket before anything is programmed, at the second of the two image blocks.
    const std::vector<uint32_t> bad[4] = {{1, 2}, {3, 4}, Range(100, 20), {6}};
    PinnedCase c = Failing(mtk_full, 3, AlgorithmTypes::DEV_OP_PROGRAM, 1004,
                           "Skt3: image blocks 1003 and 1004 both land on device block 1023\n");
    c.name = "mtk_data_block_on_the_table_block";
    add(c, bad);
  }
  {
    // The table block is pinned to a bad last block: the erase brings its factory mark back, and
    // the blank check fails the socket there.
    const std::vector<uint32_t> bad[4] = {{1, 2}, {3, 4}, {7}, {6, 1023}};
    PinnedCase c = Failing(mtk_short, 4, AlgorithmTypes::DEV_OP_BLANKCHECK, 1004);
    c.name = "mtk_table_block_on_a_bad_block";
    add(c, bad);
  }
  // The zone schemes: 1,001 and 1,000 image blocks of the full-size image, no bad-block reserve.
  const SparseImage zoned{kBlocks, {0, 1, 2, 3, 5, 500, 998, 999, 1000, 1001, 1002, 1023}};
  const PinnedCase zone1 = Case("zone1_count", kZone1, zoned, ZONES_1001, 1001);
  const PinnedCase zone2 = Case("zone2_count", kZone2, zoned, ZONES_1000, 1000);
  add(zone1, spread);
  add(zone2, spread);
  {
    // 22 bad blocks fit a zone of the first scheme, 23 fail the socket after the scan.
    const std::vector<uint32_t> bad[4] = {{1, 2}, Range(40, 23), Range(700, 22), {6}};
    PinnedCase c = Failing(zone1, 2, AlgorithmTypes::READ, 0, "Too many bad blocks in DUT3 (Zone 0: 23 blks)");
    c.name = "zone1_too_many_in_a_zone", c.values = kMax30;
    add(c, bad);
  }
  {
    // 24 fit a zone of the second, 25 would run its last image blocks past the zone.
    const std::vector<uint32_t> bad[4] = {{1, 2}, Range(40, 24), {}, Range(900, 25)};
    PinnedCase c = Failing(zone2, 4, AlgorithmTypes::READ, 0, "Too many bad blocks in DUT1 (Zone 0: 25 blks)");
    c.name = "zone2_too_many_in_a_zone", c.values = kMax30;
    add(c, bad);
  }
  // Block 0 bad on one socket: image block 0 is still pinned there, the erase brings the mark
  // back and the blank check fails that socket alone; on the others block 0 is good and the
  // placement is the plain one.
  const PinnedCase check_ecc = Case("check_ecc", kCheckEcc, Dense(12, {5}), PLAIN, 1004);
  add(check_ecc, spread);
  {
    const std::vector<uint32_t> bad[4] = {{1, 2}, {0, 4}, {7, 9}, {}};
    PinnedCase c = Failing(check_ecc, 2, AlgorithmTypes::DEV_OP_BLANKCHECK, 0);
    c.name = "check_ecc_block0_bad";
    add(c, bad);
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, PinnedJob, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PinnedCase>& i) { return std::string(i.param.name); });

}  // namespace
