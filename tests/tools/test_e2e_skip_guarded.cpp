// Whole jobs with the skip schemes that guard a block range (Skip_Inventec, Skip with Required
// Good Blocks), the private-area skip scheme and the EMP file-system skip scheme, on four sockets
// whose devices carry different bad blocks: every device is compared byte by byte with what the
// schemes' rules say it must hold (SkipReference.h).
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

using skipref::kBlocks;
using skipref::kPages;
using skipref::Mark;

namespace {

// Spare bytes 0 to 9 stay erased: no image page carries a mark under the rules used here.
std::vector<uint8_t> Image(uint32_t blocks) { return jobimage::Image(blocks, {}, 10); }

// A socket's bad block and the spare bytes its mark is in.
struct Bad {
  int socket;
  uint32_t block;
  std::vector<uint32_t> spare = {0};
};

class GuardedJob : public SimFixture {
 protected:
  skipref::Contents before[4];

  sim::JobResult Run(sim::JobPlan& plan, const std::vector<Bad>& bad) {
    for (const Bad& b : bad) {
      if (b.spare == std::vector<uint32_t>{0}) {
        plan.faults[b.socket - 1].factory_bad.push_back(b.block);  // the device's own marks
        skipref::AddMark(before[b.socket - 1], {b.block, {0}});
      } else {
        Seed(b.socket, {b.block, b.spare});
      }
    }
    sim::SimJob job(*prog);
    return job.Run(plan);
  }
  // Pages written into a device before the job.
  void Seed(int socket, const Mark& m) {
    skipref::AddMark(before[socket - 1], m);
    for (uint32_t p : m.pages) {
      const uint32_t page = m.block * kPages + p;
      sim::DeviceOfSocket(*prog, socket).WriteRaw(page, before[socket - 1][page].data());
    }
  }
  static const sim::OpResult* FirstError(const sim::JobResult& r) {
    for (const auto& o : r.ops)
      if (o.error) return &o;
    return nullptr;
  }
  // The socket holds the image blocks below `walked` on its good blocks (bad: under `rule`),
  // bad blocks as `expected_bad` says they must be after the job, and nothing else. Pages
  // programmed twice only where a bad block was marked over its factory mark (`remarked`).
  void ExpectDevice(int s, const std::vector<uint32_t>& rule, const skipref::Contents& expected_bad, uint32_t walked,
                    const std::vector<uint8_t>& image, const std::set<uint32_t>& remarked = {}) {
    SCOPED_TRACE("Skt" + std::to_string(s));
    const std::set<uint32_t> bad = skipref::BadBlocks(before[s - 1], rule);
    const std::vector<bool> program(std::min<size_t>(walked, image.size() / skipref::kBlockBytes), true);
    const sim::SimNand& dev = sim::DeviceOfSocket(*prog, s);
    EXPECT_EQ(skipref::Difference(dev, expected_bad, bad, skipref::Placement(bad, program), skipref::PagesOf(image)),
              "");
    std::set<uint32_t> twice;
    for (const auto& d : dev.DoublePrograms()) twice.insert(d.page);
    std::set<uint32_t> allowed;
    for (uint32_t b : remarked) allowed.insert({b * kPages, b * kPages + 1});
    EXPECT_EQ(twice, allowed);
  }
};

// ---------------------------------------------------------------- guarded ranges

struct TwinCase {
  const char* name;
  ULONG scheme;
  std::map<std::string, ULONG> values;
  Bad inside;                // its socket fails alone, at that block
  std::vector<Bad> outside;  // skipped like any bad block
  bool marked;               // the engine marks every page of each bad block (Skip_Inventec's number)
  const char* guarded_line;  // the scheme's console line of the guarded block
};
void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

class TwinJobs : public GuardedJob, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(TwinJobs, TheGuardedSocketFailsAloneAndTheOthersSkip) {
  const TwinCase& c = GetParam();
  sim::JobPlan plan;
  plan.scheme = c.scheme;
  plan.values = c.values;
  plan.image = Image(14);
  std::vector<Bad> bad = c.outside;
  bad.push_back(c.inside);
  const sim::JobResult r = Run(plan, bad);
  const sim::OpResult* err = FirstError(r);
  ASSERT_EQ(err, nullptr) << err->op << ": " << err->code << " " << err->message;
  EXPECT_NE(prog->platform.Console().find(c.guarded_line), std::string::npos) << prog->platform.Console();
  for (const std::string& l : r.event_log) EXPECT_EQ(l.find("ReportBadBlock"), std::string::npos) << l;

  for (int s = 1; s <= 4; ++s) {
    SCOPED_TRACE("Skt" + std::to_string(s));
    const sim::SocketResult& sr = r.sockets[size_t(s - 1)];
    if (s == c.inside.socket) {
      // Failed after the scan, at the guarded block's address (block x 4096 + 2048).
      EXPECT_FALSE(sr.passed);
      EXPECT_EQ(sr.failed_op, int(AlgorithmTypes::READ));
      EXPECT_EQ(sr.fail_block, long(c.inside.block));
      EXPECT_EQ(sr.fail_page, 2048);
      EXPECT_EQ(skipref::Unchanged(sim::DeviceOfSocket(*prog, s), before[s - 1]), "");
      continue;
    }
    EXPECT_TRUE(sr.passed) << "failed in op " << sr.failed_op << " at block " << sr.fail_block;
    skipref::Contents expected = before[s - 1];
    std::set<uint32_t> remarked;
    for (const Bad& b : c.outside) {
      if (b.socket != s || !c.marked) continue;
      skipref::MarkEveryPage(expected, b.block, {5, 21, 37, 53});
      remarked.insert(b.block);
    }
    ExpectDevice(s, {0}, expected, 1004, plan.image, remarked);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwinJobs,
    ::testing::Values(
        TwinCase{"inventec", 0x58, {}, {2, 9}, {{3, 10}, {3, 12}, {4, 1023}}, true,
                 "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not allowed\n"},
        TwinCase{"rgb",
                 0x5E,
                 {{"Required good block area: Start block", 4}, {"Required good block area: Number of blocks", 4}},
                 {1, 7},
                 {{3, 3}, {3, 8}, {4, 1}},
                 false,
                 "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#7 found within the block#4~#7 is not allowed\n"}),
    [](const ::testing::TestParamInfo<TwinCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- private area

// Only the private area's image blocks are written; bad blocks below carry its last block on.
TEST_F(GuardedJob, PrivateAreaLimitsTheImageBlocksWritten) {
  sim::JobPlan plan;
  plan.scheme = 0x6B;
  plan.values = {{"Blocks of Private Area", 8}};
  plan.image = Image(14);
  const sim::JobResult r = Run(plan, {{3, 2}, {4, 7}, {4, 8}});
  const sim::OpResult* err = FirstError(r);
  ASSERT_EQ(err, nullptr) << err->op << ": " << err->code << " " << err->message;
  ASSERT_TRUE(r.AllPassed());
  EXPECT_NE(prog->platform.Console().find("Blocks of Private Area=#8\n"), std::string::npos);
  for (int s = 1; s <= 4; ++s) ExpectDevice(s, {0}, before[s - 1], 8, plan.image);
}

TEST_F(GuardedJob, PrivateAreaBeyondTheBadBlockReserveIsRefused) {
  for (ULONG blocks : {1004u, 1005u}) {
    SCOPED_TRACE(blocks);
    sim::JobPlan plan;
    plan.scheme = 0x6B;
    plan.values = {{"Blocks of Private Area", blocks}};
    plan.image = Image(2);
    plan.ops = {"program"};
    uint64_t programs[4];
    for (int s = 1; s <= 4; ++s) programs[s - 1] = sim::DeviceOfSocket(*prog, s).Programs();
    const sim::JobResult r = Run(plan, {});
    const sim::OpResult* err = FirstError(r);
    if (blocks == 1004) {
      ASSERT_EQ(err, nullptr) << err->op << ": " << err->code << " " << err->message;
      EXPECT_TRUE(r.AllPassed());
      continue;
    }
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->op, "initialize");
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->message, "the value of 'Blocks of Private Area' is over range!");
    EXPECT_TRUE(r.refused);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(sim::DeviceOfSocket(*prog, s).Programs(), programs[s - 1]);
  }
}

// ---------------------------------------------------------------- EMP

const std::vector<uint32_t> kEmpRule = {0, 1, 5};

// The marks sit in spare bytes 0, 1 and 5: a block is bad only when all three read 0x00 on a
// mark page; a block with some of them is good, erased and programmed over.
TEST_F(GuardedJob, EmpMarksInSpareBytes0And1And5) {
  sim::JobPlan plan;
  plan.scheme = 0x92;
  plan.image = Image(14);
  for (const Mark& partial : {Mark{5, {0, 1}}, Mark{2, {5}}, Mark{11, {1, 5}, {1}}}) Seed(1, partial);
  Seed(4, {7, {0, 5}});
  Seed(4, {8, {1}, {0}});
  Seed(2, {4, kEmpRule, {1}});  // on the second mark page only
  const sim::JobResult r = Run(plan, {{1, 3, kEmpRule}, {3, 6, kEmpRule}, {3, 9, kEmpRule}});
  const sim::OpResult* err = FirstError(r);
  ASSERT_EQ(err, nullptr) << err->op << ": " << err->code << " " << err->message;
  const std::vector<std::vector<ULONG>> found = {{3}, {4}, {6, 9}, {}};
  for (int s = 1; s <= 4; ++s) {
    const sim::SocketResult& sr = r.sockets[size_t(s - 1)];
    EXPECT_TRUE(sr.passed) << "Skt" << s << " failed in op " << sr.failed_op << " at block " << sr.fail_block;
    EXPECT_EQ(sr.bad_blocks, found[size_t(s - 1)]) << "Skt" << s;
    ExpectDevice(s, kEmpRule, before[s - 1], 1004, plan.image);
  }
}

// An image page with all three bytes of the mark on a mark page would read as a bad block:
// programming stops before it; two of the three are data.
TEST_F(GuardedJob, EmpRefusesAnImagePageWithItsMark) {
  sim::JobPlan plan;
  plan.scheme = 0x92;
  plan.image = Image(4);
  for (uint32_t at : {0u, 1u}) plan.image[1 * skipref::kBlockBytes + skipref::kData + at] = 0x00;  // block 1, page 0
  for (uint32_t at : {0u, 1u, 5u}) plan.image[2 * skipref::kBlockBytes + skipref::kPage + skipref::kData + at] = 0x00;
  plan.ops = {"program"};
  const sim::JobResult r = Run(plan, {});
  const sim::OpResult* err = FirstError(r);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->op, "program");
  EXPECT_EQ(err->code, 553u);
  EXPECT_NE(err->message.find("Datafile has invalid bad block mark: blk=2, page=1"), std::string::npos) << err->message;
  for (int s = 1; s <= 4; ++s) {
    const sim::SimNand& dev = sim::DeviceOfSocket(*prog, s);
    EXPECT_TRUE(dev.PageProgrammed(1 * kPages + 0)) << "Skt" << s;
    EXPECT_TRUE(dev.PageProgrammed(2 * kPages + 0)) << "Skt" << s;
    EXPECT_FALSE(dev.PageProgrammed(2 * kPages + 1)) << "Skt" << s;
  }
}

// A bad IFBS block (device block 1) fails its socket after the scan; the others go on.
TEST_F(GuardedJob, EmpFailsASocketWhoseIfbsBlockIsBad) {
  sim::JobPlan plan;
  plan.scheme = 0x92;
  plan.image = Image(4);
  const sim::JobResult r = Run(plan, {{2, 1, kEmpRule}, {3, 2, kEmpRule}});
  const sim::OpResult* err = FirstError(r);
  ASSERT_EQ(err, nullptr) << err->op << ": " << err->code << " " << err->message;
  EXPECT_NE(std::find(r.event_log.begin(), r.event_log.end(), "\tIFBS block of DUT3\tis bad\n"), r.event_log.end());
  for (int s = 1; s <= 4; ++s) {
    const sim::SocketResult& sr = r.sockets[size_t(s - 1)];
    if (s == 2) {
      EXPECT_FALSE(sr.passed);
      EXPECT_EQ(sr.failed_op, int(AlgorithmTypes::READ));
      EXPECT_EQ(sr.fail_block, 0);
      EXPECT_EQ(skipref::Unchanged(sim::DeviceOfSocket(*prog, s), before[s - 1]), "");
      continue;
    }
    EXPECT_TRUE(sr.passed) << "Skt" << s;
    ExpectDevice(s, kEmpRule, before[s - 1], 1004, plan.image);
  }
}

}  // namespace
