// What the job runner tells the load module about the job, as a production host does.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "bbm/BBMgr_Skip.h"
#include "sim/SimJob.h"

namespace {

const uint32_t kPage = sim::SimNand::kPageBytes;
const uint32_t kPages = sim::SimNand::kPagesPerBlock;
const size_t kBlockBytes = size_t(kPage) * kPages;
const ULONG kTableBlock = 1000;

// What the host scheme below saw: the host's current operation at each call it records.
struct HostSeen {
  std::set<int> powerup_ops, program_ops, verify_ops, read_ops;
  ULONG workspace = 0;
  ULONG beyond_file = 0;  // bytes ImageBufGet delivered from past the file
  bool beyond_erased = false;
  ULONG past_image = 1;   // bytes ImageBufGet delivered from past the host's image
  int fail_op = -1;       // set: the scheme fails socket 2 with this operation code at power-up
};
HostSeen& Seen() {
  static HostSeen seen;
  return seen;
}

// "Skip Bad Blocks" that flags image block 1000 used and gives it a table page of its own, as
// schemes that keep a table near the device's end do.
class TableAtEndScheme : public BBMgr_Skip {
 public:
  BB_SCHEME_DECLARE();
  TableAtEndScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {
    for (uint32_t i = 0; i < kPage; ++i) m_table[i] = uint8_t(0xA5 ^ i);
    m_table[2048] = m_table[2049] = 0xFF;
  }
  ULONG NumBlocksProgGet() override { return m_dev_blocks; }
  ULONG NumBlocksReadGet() override { return m_dev_blocks; }
  bool BadBlocksReadNotify() override {
    if (Seen().fail_op >= 0)  // socket 2 (DUT 3) fails at block 9 page 5
      m_flashapi_p->DUTFailStatusSet(AlgorithmTypes::DEV_OP_E(Seen().fail_op), 1u << 2, (9u << 12) | 5u, 0);
    Seen().powerup_ops.insert(*m_flashapi_p->CurrentOpGet());
    UCHAR* ws = nullptr;
    Seen().workspace = m_flashapi_p->WorkSpaceGet(&ws);
    std::vector<UCHAR> page(kPage, 0);
    UCHAR* p = page.data();
    Seen().beyond_file = m_flashapi_p->ImageBufGet(ULONG(20 * kBlockBytes), &p, kPage);
    Seen().beyond_erased = std::all_of(page.begin(), page.end(), [](UCHAR v) { return v == 0xFF; });
    Seen().past_image = m_flashapi_p->ImageBufGet(ULONG(1024 * kBlockBytes), &p, kPage);
    m_flashapi_p->ImageBlockUsedSet(1, kTableBlock, true);
    return BBMgr_Skip::BadBlocksReadNotify();
  }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override {
    const int op = *m_flashapi_p->CurrentOpGet();
    (op == AlgorithmTypes::DEV_OP_PROGRAM ? Seen().program_ops : Seen().verify_ops).insert(op);
    BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
    if (blk == kTableBlock && page == 0)
      for (int k = 0; k < 4; ++k) data[k] = m_table;
  }
  void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override {
    Seen().read_ops.insert(*m_flashapi_p->CurrentOpGet());
    BBMgr_Skip::PageDataGetRead(blk, page, data, info);
  }

  UCHAR m_table[2112];
};

const ULONG kTableAtEndId = 0x7E10;
BB_SCHEME_REGISTER(TableAtEndScheme, kTableAtEndId, "Table at the end (tests)", "TableAtEndScheme", 0);

}  // namespace

class SimJobHostTest : public SimFixture {
 protected:
  sim::JobResult Run(const sim::JobPlan& plan, int fail_op = -1) {
    Seen() = HostSeen();
    Seen().fail_op = fail_op;
    sim::SimJob job(*prog);
    return job.Run(plan);
  }
};

TEST_F(SimJobHostTest, HostReportsTheImageSize) {
  sim::JobPlan plan;
  plan.image.assign(3 * 64 * 2112, 0x5A);
  plan.ops = {};
  sim::SimJob job(*prog);
  job.Run(plan);
  const char* size = host().DevParmStringGet(18);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(std::string(size), "405504");
}

TEST_F(SimJobHostTest, ABlockFlaggedPastAShortFileIsProgrammedAndVerified) {
  sim::JobPlan plan;
  plan.scheme = kTableAtEndId;
  plan.image = jobimage::Image(8);
  plan.sockets = {1, 3};
  plan.ops = {"erase", "program", "verify"};
  const sim::JobResult r = Run(plan);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  ASSERT_TRUE(r.AllPassed());
  for (int s : {1, 3}) {
    std::vector<uint8_t> got(kPage);
    sim::DeviceOfSocket(*prog, s).ReadRaw(kTableBlock * kPages, got.data());
    std::vector<uint8_t> want(kPage);
    for (uint32_t i = 0; i < kPage; ++i) want[i] = uint8_t(0xA5 ^ i);
    want[2048] = want[2049] = 0xFF;
    EXPECT_TRUE(got == want) << "Skt" << s << ": block 1000 page 0 does not hold the table page";
    sim::DeviceOfSocket(*prog, s).ReadRaw(7 * kPages + 63, got.data());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), plan.image.end() - kPage)) << "Skt" << s << ": the file's last page";
  }
  // Past the file the host's image is erased; past the part's image there is nothing.
  EXPECT_EQ(Seen().beyond_file, kPage);
  EXPECT_TRUE(Seen().beyond_erased);
  EXPECT_EQ(Seen().past_image, 0u);
}

TEST_F(SimJobHostTest, CurrentOperationIsTheOneRunning) {
  sim::JobPlan plan;
  plan.scheme = kTableAtEndId;
  plan.image = jobimage::Image(2);
  plan.sockets = {2};
  plan.ops = {"program", "verify", "read"};
  const sim::JobResult r = Run(plan);
  ASSERT_TRUE(r.AllPassed());
  EXPECT_EQ(Seen().powerup_ops, (std::set<int>{AlgorithmTypes::DEV_OP_PROGRAM}));  // power-up serves the first
  EXPECT_EQ(Seen().program_ops, (std::set<int>{AlgorithmTypes::DEV_OP_PROGRAM}));
  EXPECT_EQ(Seen().verify_ops, (std::set<int>{AlgorithmTypes::DEV_OP_VERIFY}));
  EXPECT_EQ(Seen().read_ops, (std::set<int>{13}));
}

TEST_F(SimJobHostTest, WorkSpaceIsOneMebibyteUnlessSet) {
  sim::JobPlan plan;
  plan.scheme = kTableAtEndId;
  plan.image = jobimage::Image(1);
  plan.ops = {"erase"};
  Run(plan);
  EXPECT_EQ(Seen().workspace, 1u << 20);
  prog.reset();
  prog.reset(new sim::SimProgrammer);
  host().SetWorkSpaceSize(16896);
  Run(plan);
  EXPECT_EQ(Seen().workspace, 16896u);
}

struct FailLineCase {
  int op;
  const char* line;
};

class SimJobFailLine : public SimJobHostTest, public ::testing::WithParamInterface<FailLineCase> {};

// Every operation code the engine and the schemes report, the ID check's 0 among them, is a
// failure with its name and address.
TEST_P(SimJobFailLine, FailedSocketNamesItsOperation) {
  sim::JobPlan plan;
  plan.scheme = kTableAtEndId;
  plan.image = jobimage::Image(1);
  plan.ops = {"erase"};
  const sim::JobResult r = Run(plan, GetParam().op);
  const sim::SocketResult& s = r.sockets[1];
  EXPECT_TRUE(s.failed);
  EXPECT_FALSE(s.passed);
  EXPECT_EQ(s.failed_op, GetParam().op);
  EXPECT_EQ(sim::SocketLine(r, s), GetParam().line);
  EXPECT_EQ(sim::SocketLine(r, r.sockets[0]), "Skt1: PASS");
  EXPECT_FALSE(r.sockets[0].failed);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SimJobFailLine,
    ::testing::Values(FailLineCase{0, "Skt2: FAIL in ID check (operation 0) at block 9 page 5"},
                      FailLineCase{1, "Skt2: FAIL in blank check (operation 1) at block 9 page 5"},
                      FailLineCase{2, "Skt2: FAIL in erase (operation 2) at block 9 page 5"},
                      FailLineCase{3, "Skt2: FAIL in program (operation 3) at block 9 page 5"},
                      FailLineCase{5, "Skt2: FAIL in verify (operation 5) at block 9 page 5"},
                      FailLineCase{6, "Skt2: FAIL in read or bad-block check (operation 6) at block 9 page 5"},
                      FailLineCase{7, "Skt2: FAIL in bad-block scan (operation 7) at block 9 page 5"}),
    [](const ::testing::TestParamInfo<FailLineCase>& i) { return "op" + std::to_string(i.param.op); });

TEST_F(SimJobHostTest, StopReasonNamesTheOperationCodeAndMessage) {
  sim::OpResult o;
  o.op = "program";
  o.error = true;
  o.code = 553;
  o.has_message = true;
  o.message = "Missing parameter: X\n";
  EXPECT_EQ(sim::StopReason(o), "program: error 553: Missing parameter: X");
  o.has_message = false;
  o.message.clear();
  o.code = 40;
  o.source = "bbm\\BadBlockMgr";
  o.line = 391;
  EXPECT_EQ(sim::StopReason(o), "program: error 40 at bbm\\BadBlockMgr line 391");
  o.log_before = "Skt2: block 1024 is past the device";
  EXPECT_EQ(sim::StopReason(o),
            "program: error 40 at bbm\\BadBlockMgr line 391; the event log before it: \"Skt2: block 1024 is past the device\"");
  o.error = false;
  o.result = 1;
  EXPECT_EQ(sim::StopReason(o), "program answered 1");
}

TEST_F(SimJobHostTest, TextWhereANumberIsAskedEndsTheJob) {
  sim::JobPlan plan;
  plan.image = jobimage::Image(2);
  plan.strings["Error bits allowed in one page"] = "abc";
  const sim::JobResult r = Run(plan);
  ASSERT_EQ(r.text_for_number.size(), 1u);
  EXPECT_EQ(r.text_for_number[0].first, "Error bits allowed in one page");
  EXPECT_EQ(r.text_for_number[0].second, "abc");
  EXPECT_FALSE(r.AllPassed());
  // It ended at the operation that asked: nothing after it ran.
  for (const auto& o : r.ops) EXPECT_NE(o.op, "verify");
}

TEST_F(SimJobHostTest, SetUpErrorRefusesTheJob) {
  sim::JobPlan plan;
  plan.scheme = 0xF8;
  plan.values["MON: Number of Reserved blocks"] = 100000;
  plan.image = jobimage::Image(1);
  const sim::JobResult r = Run(plan);
  EXPECT_TRUE(r.refused);
  ASSERT_FALSE(r.ops.empty());
  EXPECT_EQ(r.ops[0].op, "initialize");
  EXPECT_EQ(r.ops[0].code, 553u);
  EXPECT_EQ(r.ops[0].message, "the value of 'MON: Number of Reserved blocks' is over range!");
  for (const auto& o : r.ops) EXPECT_TRUE(o.op == "initialize" || o.op == "powerdown") << o.op;
  EXPECT_EQ(sim::SocketLine(r, r.sockets[0]),
            "Skt1: FAIL (the job stopped in initialize: error 553: the value of 'MON: Number of Reserved blocks' is "
            "over range!; the event log before it: \"Bad blocking scheme = Monahans with BCH ECC\")");
}

// Progress goes to the operations that move pages, each counting its own: the program's pages
// programmed, the verify's and the read's pages read, out of the used blocks' pages on every
// socket in the job.
TEST_F(SimJobHostTest, ProgressCountsThePagesOfTheOperationsThatMoveThem) {
  sim::JobPlan plan;
  plan.image = jobimage::Image(3, {1});  // blocks 0 and 2 hold data
  plan.sockets = {1, 2};
  plan.ops = {"erase", "blankcheck", "program", "verify", "read"};
  std::map<std::string, uint64_t> most;
  std::set<uint64_t> totals;
  sim::SimJob job(*prog);
  job.SetProgress([&](const std::string& op, uint64_t done, uint64_t total) {
    EXPECT_GE(done, most[op]) << op;
    most[op] = done;
    totals.insert(total);
  });
  ASSERT_TRUE(job.Run(plan).AllPassed());
  EXPECT_EQ(totals, std::set<uint64_t>{2 * 64 * 2});
  ASSERT_EQ(most.size(), 3u);  // no progress from the erase and the blank check
  EXPECT_EQ(most["program"], 2u * 64 * 2);
  EXPECT_EQ(most["verify"], 2u * 64 * 2);
  EXPECT_GT(most["read"], 0u);
}
