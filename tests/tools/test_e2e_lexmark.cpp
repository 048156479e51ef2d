// Whole jobs with the Lexmark reserved-block scheme on four sockets with different bad blocks:
// every device byte for byte against LexmarkReference.h (block 0's page 0 with its fields and
// slot, the list page with its entries and slot, replacements along their chains, the pool
// left unprogrammed); a socket over the pool failing alone; re-programming that reads the
// table back; the verify allowance of the no-error-bits area; and jobs refused at set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "LexmarkReference.h"
#include "SimFixture.h"
#include "sim/SimJob.h"

namespace {

const ULONG kLexmark = 0xde;
const char kCheckMark[] = "Check BB Marker In DataFile";

std::map<std::string, ULONG> Values(ULONG n, std::map<std::string, ULONG> more = {}) {
  more["Lex: Manufactory ID"] = 0x20;
  more["Lex: Device ID"] = 0xF1;
  more["Lex: Number of Reserved blocks"] = n;
  if (!more.count(kCheckMark)) more[kCheckMark] = 0;  // the page-0 slot's 00 sits at the mark
  return more;
}

e2e::Device Expected(const e2e::Bytes& img, const std::set<uint32_t>& bad, const lexref::Settings& s = {}) {
  return lexref::Device(img, bad, s);
}

bool Logged(const sim::JobResult& r, const std::string& line) {
  return std::find(r.event_log.begin(), r.event_log.end(), line) != r.event_log.end();
}

// Nothing; one bad block; a replacement that is itself bad (2 -> 1023 -> 1021) and one in the
// pool; the worked list (5, 0x123 and 0x3FA inside the pool).
#define LEX_BAD_SETS {{}, {3}, {2, 5, 1023}, {5, 0x123, 0x3FA}}

class LexmarkJob : public SimFixture {};

}  // namespace

TEST(LexmarkNandjob, DevicesHoldTheImageReplacementsAndTable) {
  const e2e::Case job{"lexmark", kLexmark, Values(16), e2e::Image(12, {4}), LEX_BAD_SETS, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.report["scheme"]["name"], "Lexmark RBA style");
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) { return Expected(job.image, job.bad[s - 1]); });
}

// Another byte order and a device without bad blocks in block 0's image: the table pages in
// mode 1, block 0 written though the image leaves it empty.
TEST_F(LexmarkJob, ModeOneAndAnEmptyBlockZero) {
  const e2e::Case job{"mode1", kLexmark, Values(16, {{"Lex: Data Swap Mode", 1}}), e2e::Image(6, {0, 2}),
                      LEX_BAD_SETS, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  lexref::Settings s;
  s.mode = 1;
  r.ExpectEverySocket([&](int sk) { return Expected(job.image, job.bad[sk - 1], s); });
  r.ExpectNoDoublePrograms();
}

// A pool of 2 cannot serve socket 3's three bad blocks: it fails alone, untouched.
TEST_F(LexmarkJob, ASocketOverThePoolFailsAlone) {
  const e2e::Case job{"small_pool", kLexmark, Values(2), e2e::Image(6), {{}, {3}, {2, 5, 9}, {7, 1023}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  r.ExpectSockets([](int sk) { return sk != 3; });
  EXPECT_TRUE(Logged(r.result, "Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"));
  r.ExpectEverySocket([&](int sk) {
    if (sk != 3) return Expected(job.image, job.bad[sk - 1], {.top = 1024});
    e2e::Device untouched;
    untouched.bad = job.bad[sk - 1];
    return untouched;
  });
}

// With the mark check on (the job's default) the engine refuses page 0: its slot puts 00 at
// spare byte 0, this part's mark position.
TEST_F(LexmarkJob, TheMarkCheckRefusesPageZero) {
  const e2e::Case job{"mark_check", kLexmark, Values(16, {{kCheckMark, 1}}), e2e::Image(4), {{}, {}, {}, {}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  bool refused = false;
  for (const auto& o : r.result.ops)
    if (o.op == "program" && o.error) {
      refused = true;
      EXPECT_EQ(o.code, 553u);
      EXPECT_EQ(o.log_before, "Datafile has invalid bad block mark: blk=0, page=0");
    }
  EXPECT_TRUE(refused);
}

// A re-programming job ("bad block detection" 1) takes each socket's bad blocks from its list
// page: a block whose factory mark has gone is still bad, an entry naming a block past the device
// is passed over, and the devices come out as before.
TEST_F(LexmarkJob, ReprogrammingReadsTheListBack) {
  // The read-back takes 64 entries whatever the list held: the image leaves them erased.
  e2e::Case job{"reprogram", kLexmark, Values(16), e2e::Image(8, {4}), LEX_BAD_SETS, {}};
  std::fill_n(job.image.begin() + 63 * e2e::kPage + 1024, 256, 0xFF);
  const sim::JobPlan plan = e2e::PlanOf(job);
  ASSERT_EQ(sim::SimJob(*prog).Run(plan).sockets.size(), 4u);
  std::vector<uint8_t> page(e2e::kPage);
  // Socket 2's block 3 loses its factory mark.
  for (uint32_t p = 0; p < 2; ++p) {
    sim::DeviceOfSocket(*prog, 2).ReadRaw(3 * e2e::kPages + p, page.data());
    page[e2e::kMain] = 0xFF;
    sim::DeviceOfSocket(*prog, 2).WriteRaw(3 * e2e::kPages + p, page.data());
  }
  // Socket 1's list gains an entry for block 0x500, past the device (no list has a 64th entry).
  sim::DeviceOfSocket(*prog, 1).ReadRaw(63, page.data());
  lexref::Put32(&page[1024 + 4 * 10], 0x0500u << 16 | 0x03F0, 2);
  sim::DeviceOfSocket(*prog, 1).WriteRaw(63, page.data());

  sim::JobPlan re = plan;
  for (auto& f : re.faults) f = sim::SocketFaults();
  re.values["bad block detection"] = 1;
  const sim::JobResult r = sim::SimJob(*prog).Run(re);
  ASSERT_EQ(r.sockets.size(), 4u);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.message;
  for (int sk = 1; sk <= 4; ++sk) {
    const std::set<uint32_t>& bad = job.bad[sk - 1];
    EXPECT_TRUE(r.sockets[size_t(sk - 1)].passed) << "Skt" << sk;
    EXPECT_EQ(r.sockets[size_t(sk - 1)].bad_blocks, std::vector<ULONG>(bad.begin(), bad.end())) << "Skt" << sk;
    e2e::Device want = Expected(plan.image, bad);
    if (sk == 2) want.bad.erase(3);  // left alone, erased without its mark
    e2e::ExpectDevice(sim::DeviceOfSocket(*prog, sk), want, plan.image, "reprogram Skt" + std::to_string(sk));
  }
}

// A bit that reads back flipped in block 1 passes under the job's allowance of one bit a page,
// but not inside the no-error-bits area.
TEST_F(LexmarkJob, NoErrorBitsAreaAgainstTheJobsAllowance) {
  for (const bool area : {false, true}) {
    prog.reset();
    prog.reset(new sim::SimProgrammer);
    std::map<std::string, ULONG> v = Values(16, {{"Error bits allowed in one page", 1}});
    if (area) v["No Error Bits Area: Start Block"] = 1, v["No Error Bits Area: Num Blocks"] = 1;
    const e2e::Case job{area ? "area" : "no_area", kLexmark, v, e2e::Image(4), {{}, {}, {}, {}}, {}};
    sim::JobPlan plan = e2e::PlanOf(job);
    plan.faults[1].flips.push_back({1, 5, 100, 0x01});  // socket 2, block 1 page 5
    plan.ops = {"erase", "program", "verify"};          // a blank check has no allowance
    const sim::JobResult r = sim::SimJob(*prog).Run(plan);
    ASSERT_EQ(r.sockets.size(), 4u);
    for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
    for (int sk = 1; sk <= 4; ++sk)
      EXPECT_EQ(r.sockets[size_t(sk - 1)].passed, !(area && sk == 2)) << (area ? "area" : "no area") << " Skt" << sk;
    if (area) {
      EXPECT_EQ(r.sockets[1].failed_op, AlgorithmTypes::DEV_OP_VERIFY);
      EXPECT_EQ(r.sockets[1].fail_block, 1);
    }
  }
}

// Jobs the scheme refuses at set-up: exit 2, the report with the 553, no device file written.
TEST(LexmarkNandjob, SetUpRefusals) {
  struct Refusal {
    const char* name;
    std::map<std::string, ULONG> values;
    const char* message;
  } cases[] = {
      {"list_page_room", Values(257), "the value of 'Lex: Number of Reserved blocks' is over range!"},
      {"pool_on_block_0", Values(16, {{"Lex: Next Block of Reserved Area", 16}}),
       "the value of 'Lex: Next Block of Reserved Area' is over range!"},
  };
  for (const Refusal& c : cases) {
    const e2e::Case job{c.name, kLexmark, c.values, e2e::Image(2), {{}, {}, {}, {}}, {}};
    e2e::RunSchemeJob(job).ExpectRefusedAtSetUp(553, c.message);
  }
}
