// Whole jobs with the skip schemes that guard a block range (Skip_Inventec, Skip with Required
// Good Blocks), the private-area skip scheme and the EMP file-system skip scheme, on four sockets
// whose devices carry different bad blocks: every device is compared byte by byte with what the
// schemes' rules say it must hold (SkipReference.h), through the simulated job and the runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "tools/E2EKit.h"
#include "tools/SkipReference.h"

using e2e::kBlockBytes;
using e2e::kPage;
using e2e::kPages;
using skipref::kData;
using skipref::Mark;

namespace {

// Spare bytes 0 to 9 stay erased: no image page carries a mark under the rules used here.
e2e::Bytes Image(uint32_t blocks) { return e2e::Image(blocks, {}, 10); }

// The device a job must leave: image blocks below `walked` on the good blocks, bad blocks as
// `before` holds them.
e2e::Device Placed(const skipref::Contents& before, const std::set<uint32_t>& bad, uint32_t walked,
                   const e2e::Bytes& image) {
  const std::vector<bool> program(std::min<size_t>(walked, image.size() / kBlockBytes), true);
  return skipref::Expected(before, bad, skipref::Placement(bad, program));
}

// Each socket's device as it came (factory marks on its bad blocks), with `mark` written over
// every page of each of them.
skipref::Contents FactoryMarked(const std::set<uint32_t>& bad, const std::vector<uint32_t>& mark = {}) {
  skipref::Contents c;
  for (uint32_t b : bad) {
    skipref::AddMark(c, {b, {0}});
    if (!mark.empty()) skipref::MarkEveryPage(c, b, mark);
  }
  return c;
}

// The first operation that reported an error, null when none did.
const sim::OpResult* FirstError(const sim::JobResult& r) {
  const auto it = std::find_if(r.ops.begin(), r.ops.end(), [](const sim::OpResult& o) { return o.error; });
  return it == r.ops.end() ? nullptr : &*it;
}

class GuardedJob : public SimFixture {
 protected:
  skipref::Contents before[4];
  void Seed(int socket, const Mark& m) { skipref::Seed(sim::DeviceOfSocket(*prog, socket), before[socket - 1], m); }
};

// ---------------------------------------------------------------- guarded ranges

struct TwinCase {
  const char* name;
  ULONG scheme;
  std::map<std::string, ULONG> values;
  std::set<uint32_t> bad[4];  // factory bad blocks by user socket - 1
  int guarded_socket;         // the socket whose bad block lies in the range: it fails alone
  uint32_t guarded_block;
  bool marked;                // the engine marks every page of each bad block (Skip_Inventec's number)
  const char* guarded_line;   // the scheme's console line of the guarded block
};
void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

const TwinCase kTwinCases[] = {
    {"inventec", 0x58, {}, {{}, {9}, {10, 12}, {1023}}, 2, 9, true,
     "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not allowed\n"},
    {"rgb",
     0x5E,
     {{"Required good block area: Start block", 4}, {"Required good block area: Number of blocks", 4}},
     {{7}, {}, {3, 8}, {1}},
     1,
     7,
     false,
     "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#7 found within the block#4~#7 is not allowed\n"},
};

e2e::Case TwinJob(const TwinCase& c) {
  return {c.name, c.scheme, c.values, Image(14), {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
}
// The guarded socket as it came; the others hold the image, their bad blocks marked or kept.
e2e::Device TwinDevice(const TwinCase& c, const e2e::Bytes& image, int s) {
  const std::set<uint32_t>& bad = c.bad[s - 1];
  if (s == c.guarded_socket) return Placed(FactoryMarked(bad), bad, 0, image);
  return Placed(FactoryMarked(bad, c.marked ? skipref::kInventecMark : std::vector<uint32_t>{}), bad, 1004, image);
}

class TwinJobs : public GuardedJob, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(TwinJobs, TheGuardedSocketFailsAloneAndTheOthersSkip) {
  const TwinCase& c = GetParam();
  const e2e::Case job = TwinJob(c);
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  r.ExpectSockets([&](int s) { return s != c.guarded_socket; });
  // Failed after the scan, at the guarded block's address (block x 4096 + 2048).
  const sim::SocketResult& failed = r.result.sockets[size_t(c.guarded_socket - 1)];
  EXPECT_EQ(failed.failed_op, int(AlgorithmTypes::READ));
  EXPECT_EQ(failed.fail_block, long(c.guarded_block));
  EXPECT_EQ(failed.fail_page, 2048);
  EXPECT_NE(prog->platform.Console().find(c.guarded_line), std::string::npos) << prog->platform.Console();
  for (const std::string& l : r.result.event_log) EXPECT_EQ(l.find("ReportBadBlock"), std::string::npos) << l;
  r.ExpectEverySocket([&](int s) { return TwinDevice(c, job.image, s); });
  // Pages programmed twice only where a mark went over a factory mark.
  for (int s = 1; s <= 4; ++s) {
    std::set<uint32_t> twice, marked;
    for (const auto& d : r.Device(s).DoublePrograms()) twice.insert(d.page);
    if (c.marked && s != c.guarded_socket)
      for (uint32_t b : c.bad[s - 1]) marked.insert({b * kPages, b * kPages + 1});
    EXPECT_EQ(twice, marked) << "Skt" << s;
  }
}

TEST_P(TwinJobs, TheRunnerLeavesTheSameDevicesAndReport) {
  const TwinCase& c = GetParam();
  const e2e::Case job = TwinJob(c);
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  ASSERT_TRUE(r.report.is_object()) << r.run->outcome.err;
  for (const auto& op : r.report["operations"]) EXPECT_TRUE(op["error"].is_null()) << op.dump();
  r.ExpectSockets([&](int s) { return s != c.guarded_socket; });
  const nlohmann::json& failed = r.report["sockets"][size_t(c.guarded_socket - 1)];
  EXPECT_EQ(failed["failed_op"], int(AlgorithmTypes::READ));
  EXPECT_EQ(failed["fail_block"], c.guarded_block);
  EXPECT_EQ(failed["fail_page"], 2048);
  r.ExpectEverySocket([&](int s) { return TwinDevice(c, job.image, s); });
}

INSTANTIATE_TEST_SUITE_P(Cases, TwinJobs, ::testing::ValuesIn(kTwinCases),
                         [](const ::testing::TestParamInfo<TwinCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- private area

// Only the private area's image blocks are written; bad blocks below carry its last block on.
TEST_F(GuardedJob, PrivateAreaLimitsTheImageBlocksWritten) {
  const e2e::Case job{"private_area", 0x6B, {{"Blocks of Private Area", 8}}, Image(14), {{}, {}, {2}, {7, 8}}, {}};
  for (bool runner : {false, true}) {
    SCOPED_TRACE(runner ? "nandjob" : "simulated job");
    const e2e::Outcome r = runner ? e2e::RunSchemeJob(job) : e2e::RunSchemeJob(job, *prog);
    r.ExpectNoOperationError();
    r.ExpectSockets([](int) { return true; });
    r.ExpectEverySocket([&](int s) { return Placed(FactoryMarked(job.bad[s - 1]), job.bad[s - 1], 8, job.image); });
    if (!runner) {
      EXPECT_NE(prog->platform.Console().find("Blocks of Private Area=#8\n"), std::string::npos);
      r.ExpectNoDoublePrograms();
    }
  }
}

TEST_F(GuardedJob, PrivateAreaBeyondTheBadBlockReserveIsRefused) {
  const e2e::Case job{"private_area_1005", 0x6B, {{"Blocks of Private Area", 1005}}, Image(2), {}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  const sim::OpResult* err = FirstError(r.result);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->op, "initialize");
  EXPECT_EQ(err->code, 553u);
  EXPECT_EQ(err->message, "the value of 'Blocks of Private Area' is over range!");
  EXPECT_TRUE(r.result.refused);
  for (int s = 1; s <= 4; ++s) EXPECT_FALSE(r.Device(s).Allocated()) << "Skt" << s;
}

// ---------------------------------------------------------------- EMP

const std::vector<uint32_t> kEmpRule = {0, 1, 5};

// The marks sit in spare bytes 0, 1 and 5: a block is bad only when all three read 0x00 on a
// mark page; a block with some of them is good, erased and programmed over.
TEST_F(GuardedJob, EmpMarksInSpareBytes0And1And5) {
  const e2e::Case job{"emp", 0x92, {}, Image(14), {}, {}};
  Seed(1, {3, kEmpRule});
  Seed(2, {4, kEmpRule, {1}});  // on the second mark page only
  Seed(3, {6, kEmpRule});
  Seed(3, {9, kEmpRule});
  for (const Mark& partial : {Mark{5, {0, 1}}, Mark{2, {5}}, Mark{11, {1, 5}, {1}}}) Seed(1, partial);
  Seed(4, {7, {0, 5}});
  Seed(4, {8, {1}, {0}});
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  const std::vector<std::vector<ULONG>> found = {{3}, {4}, {6, 9}, {}};
  for (int s = 1; s <= 4; ++s) {
    const sim::SocketResult& sr = r.result.sockets[size_t(s - 1)];
    EXPECT_TRUE(sr.passed) << "Skt" << s << " failed in op " << sr.failed_op << " at block " << sr.fail_block;
    EXPECT_EQ(sr.bad_blocks, found[size_t(s - 1)]) << "Skt" << s;
  }
  r.ExpectEverySocket([&](int s) {
    return Placed(before[s - 1], skipref::BadBlocks(before[s - 1], kEmpRule), 1004, job.image);
  });
  r.ExpectNoDoublePrograms();
}

// A bad IFBS block (device block 1) fails its socket after the scan; the others go on.
TEST_F(GuardedJob, EmpFailsASocketWhoseIfbsBlockIsBad) {
  const e2e::Case job{"emp_ifbs", 0x92, {}, Image(4), {}, {}};
  Seed(2, {1, kEmpRule});
  Seed(3, {2, kEmpRule});
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.LinesStarting("\tIFBS"), std::vector<std::string>{"\tIFBS block of DUT3\tis bad\n"});
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.result.sockets[size_t(s - 1)].passed, s != 2) << "Skt" << s;
  const sim::SocketResult& failed = r.result.sockets[1];
  EXPECT_EQ(failed.failed_op, int(AlgorithmTypes::READ));
  EXPECT_EQ(failed.fail_block, 0);
  r.ExpectEverySocket([&](int s) {
    const std::set<uint32_t> bad = skipref::BadBlocks(before[s - 1], kEmpRule);
    return Placed(before[s - 1], bad, s == 2 ? 0 : 1004, job.image);
  });
}

// An image page with all three bytes of the mark on a mark page would read as a bad block:
// programming stops before it; two of the three are data.
TEST_F(GuardedJob, EmpRefusesAnImagePageWithItsMark) {
  e2e::Case job{"emp_image_mark", 0x92, {}, Image(4), {}, {}};
  for (uint32_t at : {0u, 1u}) job.image[1 * kBlockBytes + kData + at] = 0x00;  // block 1, page 0
  for (uint32_t at : {0u, 1u, 5u}) job.image[2 * kBlockBytes + kPage + kData + at] = 0x00;  // block 2, page 1
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  const sim::OpResult* err = FirstError(r.result);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->op, "program");
  EXPECT_EQ(err->code, 553u);
  EXPECT_NE(err->message.find("Datafile has invalid bad block mark: blk=2, page=1"), std::string::npos) << err->message;
  for (int s = 1; s <= 4; ++s) {
    EXPECT_EQ(e2e::ReadPage(r.Device(s), 1 * kPages), e2e::ImagePage(job.image, 1, 0)) << "Skt" << s;
    EXPECT_TRUE(r.Device(s).PageProgrammed(2 * kPages + 0)) << "Skt" << s;
    EXPECT_FALSE(r.Device(s).PageProgrammed(2 * kPages + 1)) << "Skt" << s;
  }
}

}  // namespace
