// Whole jobs with the zone skip schemes, the MTK 6516 table-block scheme and the skip that keeps
// image block 0 in device block 0, on four sockets with different factory bad blocks: every
// device is compared byte by byte with what the schemes' rules say it must hold
// (SkipReference.h); a socket that fails keeps its blocks erased but for their marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BlockRange.h"
#include "JobImage.h"
#include "SimFixture.h"
#include "tools/E2EKit.h"
#include "tools/SkipReference.h"

using e2e::kBlocks;
using e2e::kPage;

namespace {

const ULONG kZone1 = 0x15, kZone2 = 0x36, kMtk = 0xEE, kCheckEcc = 0xFE;
const uint32_t kErasedSpare = 10;

// How the devices that pass must end up.
enum Layout { PLAIN, ZONES_1001, ZONES_1000, MTK_TABLE };

struct PinnedCase {
  const char* name = "";
  ULONG scheme = 0;
  std::map<std::string, ULONG> values;
  uint32_t image_blocks = 0;     // the data file's size in blocks
  std::set<uint32_t> full;       // its blocks that hold data
  std::set<uint32_t> bad[4];     // factory bad blocks by user socket - 1
  Layout layout = PLAIN;
  uint32_t walked = 0;           // image blocks the scheme's data walk reaches
  // A socket that fails, the operation and image block of its failure record, and the line it
  // posts ("" none).
  int failing = 0;
  int failed_op = 0;
  long fail_block = -1;
  std::string line;
};

void PrintTo(const PinnedCase& c, std::ostream* os) { *os << c.name; }

e2e::Case JobOf(const PinnedCase& c) {
  e2e::Case job;
  job.name = c.name;
  job.scheme = c.scheme;
  job.values = c.values;
  for (int s = 0; s < 4; ++s) job.bad[s] = c.bad[s];
  job.source = [full = c.full](uint32_t b, uint32_t p, uint8_t* out) {
    for (uint32_t i = 0; i < kPage; ++i) out[i] = full.count(b) ? jobimage::Byte(b, p, i, kErasedSpare) : 0xFF;
  };
  job.source_blocks = c.image_blocks;
  return job;
}

// What the device of socket s must hold.
e2e::Device Reference(const PinnedCase& c, int s) {
  const std::set<uint32_t>& bad = c.bad[s - 1];
  e2e::Device failed;
  failed.bad = bad;
  if (s == c.failing) return failed;
  // The host's program map: the blocks with data, of those the walk reaches.
  std::vector<bool> program(std::min(c.walked, c.image_blocks), false);
  for (uint32_t b = 0; b < program.size(); ++b) program[b] = c.full.count(b) != 0;
  const std::vector<int> image_of = c.layout == ZONES_1001   ? skipref::ZonePlacement(bad, program, 1)
                                    : c.layout == ZONES_1000 ? skipref::ZonePlacement(bad, program, 0)
                                                             : skipref::Placement(bad, program);
  e2e::Device d = e2e::Placed(std::vector<long>(image_of.begin(), image_of.end()), bad);
  // The table block follows the data blocks, in the last device block.
  if (c.layout == MTK_TABLE) skipref::AddMtk6516TableBlock(d, c.walked, kBlocks - 1, bad);
  return d;
}

class PinnedJob : public SimFixture, public ::testing::WithParamInterface<PinnedCase> {};

TEST_P(PinnedJob, EveryDeviceHoldsWhatTheRuleSays) {
  const PinnedCase& c = GetParam();
  const e2e::Case job = JobOf(c);
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  r.ExpectSockets([&](int s) { return s != c.failing; });
  if (c.failing) {
    const sim::SocketResult& sr = r.result.sockets[size_t(c.failing - 1)];
    EXPECT_EQ(sr.failed_op, c.failed_op);
    EXPECT_EQ(sr.fail_block, c.fail_block);
  }
  if (!c.line.empty()) {
    EXPECT_EQ(r.LinesStarting(c.line.substr(0, 10)), std::vector<std::string>{c.line});
  }
  r.ExpectEverySocket([&](int s) { return Reference(c, s); });
  r.ExpectNoDoublePrograms();
}

PinnedCase Case(const char* name, ULONG scheme, uint32_t image_blocks, const std::set<uint32_t>& full, Layout layout,
                uint32_t walked, const std::set<uint32_t> (&bad)[4]) {
  PinnedCase c;
  c.name = name, c.scheme = scheme, c.image_blocks = image_blocks, c.full = full, c.layout = layout, c.walked = walked;
  for (int s = 0; s < 4; ++s) c.bad[s] = bad[s];
  return c;
}

// The case with socket `socket` failing in operation `op`, its failure record at image block
// `block`.
PinnedCase Failing(PinnedCase c, const char* name, int socket, int op, long block, std::string line = "") {
  c.name = name, c.failing = socket, c.failed_op = op, c.fail_block = block, c.line = std::move(line);
  return c;
}

std::set<uint32_t> Blocks(const std::vector<ULONG>& v) { return std::set<uint32_t>(v.begin(), v.end()); }
std::set<uint32_t> Dense(uint32_t blocks, uint32_t empty) {
  std::set<uint32_t> s;
  for (uint32_t b = 0; b < blocks; ++b)
    if (b != empty) s.insert(b);
  return s;
}

const std::map<std::string, ULONG> kMax30 = {{"BB: max allowed", 30}};

std::vector<PinnedCase> Cases() {
  std::vector<PinnedCase> v;
  const std::set<uint32_t> spread[4] = {{1, 2}, {3, 4}, {7, 9, 10}, {6, 11, 600}};
  // A full-size image with data around the end of the walk: image block 1,004's data is the
  // table block's place and not written; the table goes to the last device block.
  const std::set<uint32_t> around_the_end = {0, 1, 2, 3, 5, 300, 600, 1002, 1003, 1004, 1010, 1023};
  const PinnedCase mtk_full = Case("mtk_full_size", kMtk, kBlocks, around_the_end, MTK_TABLE, 1004, spread);
  v.push_back(mtk_full);
  // A short image: the table block still follows the part's 1,004 data blocks.
  const PinnedCase mtk_short = Case("mtk_short", kMtk, 12, Dense(12, 5), MTK_TABLE, 1004, spread);
  v.push_back(mtk_short);
  {
    // 20 bad blocks below the last data block put it on the table block's place: the guard fails
    // that socket before anything is programmed, at the second of the two image blocks.
    const std::set<uint32_t> bad[4] = {{1, 2}, {3, 4}, Blocks(Range(100, 20)), {6}};
    v.push_back(Failing(Case("", kMtk, kBlocks, around_the_end, MTK_TABLE, 1004, bad),
                        "mtk_data_block_on_the_table_block", 3, AlgorithmTypes::DEV_OP_PROGRAM, 1004,
                        "Skt3: image blocks 1003 and 1004 both land on device block 1023\n"));
  }
  {
    // The table block is pinned to a bad last block: the erase brings its factory mark back, and
    // the blank check fails the socket there.
    const std::set<uint32_t> bad[4] = {{1, 2}, {3, 4}, {7}, {6, 1023}};
    v.push_back(Failing(Case("", kMtk, 12, Dense(12, 5), MTK_TABLE, 1004, bad), "mtk_table_block_on_a_bad_block", 4,
                        AlgorithmTypes::DEV_OP_BLANKCHECK, 1004));
  }
  // The zone schemes: 1,001 and 1,000 image blocks of the full-size image, no bad-block reserve.
  const std::set<uint32_t> zoned = {0, 1, 2, 3, 5, 500, 998, 999, 1000, 1001, 1002, 1023};
  v.push_back(Case("zone1_count", kZone1, kBlocks, zoned, ZONES_1001, 1001, spread));
  v.push_back(Case("zone2_count", kZone2, kBlocks, zoned, ZONES_1000, 1000, spread));
  {
    // 22 bad blocks fit a zone of the first scheme, 23 fail the socket after the scan.
    const std::set<uint32_t> bad[4] = {{1, 2}, Blocks(Range(40, 23)), Blocks(Range(700, 22)), {6}};
    PinnedCase c = Failing(Case("", kZone1, kBlocks, zoned, ZONES_1001, 1001, bad), "zone1_too_many_in_a_zone", 2,
                           AlgorithmTypes::READ, 0, "Too many bad blocks in DUT3 (Zone 0: 23 blks)");
    c.values = kMax30;
    v.push_back(c);
  }
  {
    // 24 fit a zone of the second, 25 would run its last image blocks past the zone.
    const std::set<uint32_t> bad[4] = {{1, 2}, Blocks(Range(40, 24)), {}, Blocks(Range(900, 25))};
    PinnedCase c = Failing(Case("", kZone2, kBlocks, zoned, ZONES_1000, 1000, bad), "zone2_too_many_in_a_zone", 4,
                           AlgorithmTypes::READ, 0, "Too many bad blocks in DUT1 (Zone 0: 25 blks)");
    c.values = kMax30;
    v.push_back(c);
  }
  // Image block 0 stays in device block 0; on a socket where block 0 is good the placement is the
  // plain one.
  v.push_back(Case("check_ecc", kCheckEcc, 12, Dense(12, 5), PLAIN, 1004, spread));
  {
    // Block 0 bad on one socket: image block 0 is still pinned there, the erase brings the mark
    // back and the blank check fails that socket alone.
    const std::set<uint32_t> bad[4] = {{1, 2}, {0, 4}, {7, 9}, {}};
    v.push_back(Failing(Case("", kCheckEcc, 12, Dense(12, 5), PLAIN, 1004, bad), "check_ecc_block0_bad", 2,
                        AlgorithmTypes::DEV_OP_BLANKCHECK, 0));
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, PinnedJob, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PinnedCase>& i) { return std::string(i.param.name); });

// The runner on device files: the table block and each socket's list page in the files.
TEST(PinnedNandjob, MtkTableBlockInEveryDeviceFile) {
  const std::set<uint32_t> bad[4] = {{1, 2}, {3, 4}, {7, 9, 10}, {6, 11, 600}};
  const PinnedCase c = Case("mtk_nandjob", kMtk, 6, Dense(6, 5), MTK_TABLE, 1004, bad);
  e2e::Case job = JobOf(c);
  job.image = e2e::Image(6, {5});
  job.source = nullptr;
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  r.ExpectSockets([](int) { return true; });
  PinnedCase same = c;
  same.full = e2e::UsedBlocks(job.image);
  r.ExpectEverySocket([&](int s) { return Reference(same, s); });
}

}  // namespace
