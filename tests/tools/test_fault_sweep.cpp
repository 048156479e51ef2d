// Every registered scheme under every fault on one socket. A device either passes with the
// scheme's content or fails loudly with its operation and address, and a fault on socket 2 never
// changes what sockets 1, 3 and 4 end with: each scheme's row plays the same job fault-free, then
// once per fault injected on socket 2 alone, and the other sockets' devices are compared page by
// page with the fault-free run. Beyond the common faults, a row names the blocks its scheme keeps
// for itself and a bad-block limit of its own, and where the scheme's end-to-end tests work out
// its devices, a passing socket 2 is compared byte for byte with that reference. A scheme added
// later joins by its row in the scheme table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbm/SchemeJobs.h"
#include "sim/SimJob.h"
#include "tools/E2EKit.h"

namespace {

const int kFaultySocket = 2;
const uint32_t kPages = 65536, kPageBytes = 2112, kBlocks = 1024;

// One device's programmed pages, each as a digest (0: erased).
using Pages = std::vector<uint64_t>;

Pages DevicePages(sim::SimNand& dev) {
  Pages out(kPages, 0);
  std::vector<uint8_t> raw(kPageBytes);
  for (uint32_t p = 0; p < kPages; ++p) {
    if (!dev.PageProgrammed(p)) continue;
    dev.ReadRaw(p, raw.data());
    // Word by word: a whole device's pages are read after every job.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < kPageBytes; i += 8) {
      uint64_t w;
      std::memcpy(&w, raw.data() + i, 8);
      h = (h ^ w) * 1099511628211ull;
      h ^= h >> 29;
    }
    out[p] = h | 1;  // never 0
  }
  return out;
}

struct Played {
  sim::JobResult result;
  Pages pages[4];  // by user socket - 1
};

// The devices an earlier job left: data in the first and last blocks, which an erase must clear.
// Its spare bytes are those of a good block's programmed page: the mark positions stay erased.
void EarlierJobData(sim::SimNand& dev) {
  std::vector<uint8_t> raw(kPageBytes, 0xFF);
  for (uint32_t b : {0u, 1u, 2u, 3u, 1020u, 1021u, 1022u, 1023u})
    for (uint32_t p = 0; p < 64; p += 7) {
      std::fill(raw.begin(), raw.begin() + 2048, uint8_t(0x00));
      raw[0] = uint8_t(b), raw[1] = uint8_t(p);
      dev.WriteRaw(b * 64 + p, raw.data());
    }
}

// `check` sees the devices the job left, with its result.
Played Play(const sim::JobPlan& plan, const std::function<void(sim::SimProgrammer&)>& prepare = nullptr,
            const std::function<void(sim::SimProgrammer&, const sim::JobResult&)>& check = nullptr) {
  sim::SimProgrammer prog;
  if (prepare) prepare(prog);
  sim::SimJob job(prog);
  Played r;
  r.result = job.Run(plan);
  for (int s = 1; s <= 4; ++s) r.pages[s - 1] = DevicePages(sim::DeviceOfSocket(prog, s));
  if (check) check(prog, r.result);
  return r;
}

struct Fault {
  std::string name;
  // What the fault does to the job (socket 2 only, unless the socket list is what it changes).
  std::function<void(sim::JobPlan&)> apply;
  std::function<void(sim::SimProgrammer&)> prepare = nullptr;
  bool others_in_job = true;  // sockets 1, 3 and 4 play in the faulty job
  bool must_fail = false;     // socket 2 cannot pass (the fault is always met)
  bool same_content = false;  // if socket 2 passes, it ends exactly as in the fault-free run
  // If socket 2 passes, it holds what the row's reference gives for its factory bad blocks (the
  // fault leaves the device's contents to the scheme).
  bool by_reference = false;
};

sim::SocketFaults& Faulty(sim::JobPlan& p) { return p.faults[kFaultySocket - 1]; }

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"bad block 0", [](sim::JobPlan& p) { Faulty(p).factory_bad = {0}; }, nullptr, true, false, false, true},
      {"bad block 1", [](sim::JobPlan& p) { Faulty(p).factory_bad = {1}; }, nullptr, true, false, false, true},
      {"bad last block", [](sim::JobPlan& p) { Faulty(p).factory_bad = {kBlocks - 1}; }, nullptr, true, false, false,
       true},
      {"bad blocks over the limit",
       [](sim::JobPlan& p) {
         // One more than the part's 20, spread over the data and the top of the device.
         for (uint32_t b = 0; b < 11; ++b) Faulty(p).factory_bad.push_back(1 + 2 * b);
         for (uint32_t b = 0; b < 10; ++b) Faulty(p).factory_bad.push_back(kBlocks - 1 - 2 * b);
       },
       nullptr, true, false, false, true},
      {"program failure", [](sim::JobPlan& p) { Faulty(p).fail_program = {{1, 32}, {0, 32}}; }},
      {"erase failure", [](sim::JobPlan& p) { Faulty(p).fail_erase = {0, 1}; }},
      // The allowance serves the verify; the blank check before programming counts every bit.
      {"bit flip within the allowance",
       [](sim::JobPlan& p) {
         p.values["Error bits allowed in one page"] = 1;
         p.ops.erase(std::remove(p.ops.begin(), p.ops.end(), std::string("blankcheck")), p.ops.end());
         Faulty(p).flips = {{0, 3, 100, 0x01}, {1, 3, 100, 0x01}};
       },
       nullptr, true, false, true, true},
      {"bit flip beyond the allowance",
       [](sim::JobPlan& p) { Faulty(p).flips = {{0, 3, 100, 0x01}, {1, 3, 100, 0x01}}; }},
      {"wrong ID", [](sim::JobPlan& p) { Faulty(p).id = {0x20, 0xDA, 0x10, 0x95}; }, nullptr, true, true},
      {"no socket left",
       [](sim::JobPlan& p) {
         p.sockets = {kFaultySocket};
         Faulty(p).fail_program = {{1, 32}, {0, 32}};
         Faulty(p).factory_bad = {0};
       },
       nullptr, false},
      {"earlier job's data", [](sim::JobPlan&) {},
       [](sim::SimProgrammer& prog) { EarlierJobData(sim::DeviceOfSocket(prog, kFaultySocket)); }, true, false, true},
  };
  return faults;
}

// The common faults, then the row's own: each block the scheme keeps for itself made bad, and one
// bad block more than its own limit (which it cannot pass).
std::vector<Fault> RowFaults(const SchemeRow& row) {
  std::vector<Fault> faults = Faults();
  for (ULONG b : row.own_blocks)
    faults.push_back({"bad own block " + std::to_string(b), [b](sim::JobPlan& p) { Faulty(p).factory_bad = {uint32_t(b)}; },
                      nullptr, true, false, false, true});
  if (row.bad_limit) {
    const ULONG n = row.bad_limit + 1, from = row.over_limit_from;
    faults.push_back({std::to_string(n) + " bad blocks over its limit",
                      [n, from](sim::JobPlan& p) {
                        for (ULONG b = from; b < from + n; ++b) Faulty(p).factory_bad.push_back(uint32_t(b));
                      },
                      nullptr, true, true});
  }
  return faults;
}

// Socket s's device against the row's reference, for its factory bad blocks.
void ExpectReference(const SchemeRow& row, const sim::JobPlan& plan, sim::SimProgrammer& prog, int s) {
  const std::vector<uint32_t>& bad = plan.faults[s - 1].factory_bad;
  e2e::ExpectDevice(sim::DeviceOfSocket(prog, s), row.reference(plan, {bad.begin(), bad.end()}, s),
                    [&plan](uint32_t block, uint32_t page, uint8_t* out) { PlanImagePage(plan, block, page, out); },
                    "Skt" + std::to_string(s));
}

enum Verdict { PASSED, WORKED_AROUND, FAILED_LOUDLY, STOPPED_BY_40, NOT_PLAYED };
const char* const kVerdictName[] = {"passed", "worked around", "failed loudly", "stopped (40)", "-"};

[[maybe_unused]] size_t RowIndex(ULONG id) {
  const auto& t = SchemeTable();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].id == id) return i;
  return 0;
}

// The verdicts of every row played in this process (by fault name), for the table.
std::map<ULONG, std::vector<std::pair<std::string, Verdict>>>& Table() {
  static std::map<ULONG, std::vector<std::pair<std::string, Verdict>>> t;
  return t;
}

const sim::OpResult* StoppingOp(const sim::JobResult& r) {
  return r.stop_op >= 0 ? &r.ops[size_t(r.stop_op)] : nullptr;
}

std::string Describe(const sim::JobResult& r) {
  std::string s;
  for (const auto& k : r.sockets) s += "  " + sim::SocketLine(r, k) + "\n";
  if (const sim::OpResult* o = StoppingOp(r)) s += "  stopped: " + sim::StopReason(*o) + "\n";
  return s;
}

// Pages socket 2 holds that the fault-free run left otherwise, skipping pages an earlier job left
// outside what this job programs.
bool SameContent(const Pages& want, const Pages& got, const Pages* leftover) {
  for (uint32_t p = 0; p < kPages; ++p) {
    if (want[p] == got[p]) continue;
    if (leftover && !want[p] && got[p] == (*leftover)[p]) continue;
    return false;
  }
  return true;
}

// The first page two devices differ in, as "block b page p (erased/programmed)"; "" for none.
std::string FirstDifference(const Pages& want, const Pages& got) {
  for (uint32_t p = 0; p < kPages; ++p)
    if (want[p] != got[p])
      return "block " + std::to_string(p / 64) + " page " + std::to_string(p % 64) + (want[p] ? " (was programmed" : " (was erased") +
             (got[p] ? ", is programmed)" : ", is erased)");
  return "";
}

class FaultSweep : public ::testing::TestWithParam<ULONG> {};

TEST_P(FaultSweep, AFaultOnOneSocketFailsItLoudlyOrIsWorkedAroundAndLeavesTheOthers) {
  const SchemeRow& row = SchemeRowOf(GetParam());
  if (!RowOffPart(row).empty()) GTEST_SKIP() << RowOffPart(row);
  sim::JobPlan base = RowJobPlan(row);
  // A reference serves an image held whole or read through its source, and answers for every
  // socket of the fault-free job.
  ASSERT_TRUE(!row.reference || !base.image.empty() || base.image_source);
  const Played clean = Play(base, nullptr, [&](sim::SimProgrammer& prog, const sim::JobResult& r) {
    if (!row.reference) return;
    ASSERT_TRUE(r.AllPassed()) << "a row with a reference passes its fault-free job:\n" << Describe(r);
    for (int s = 1; s <= 4; ++s) ExpectReference(row, base, prog, s);
  });
  ASSERT_FALSE(clean.result.refused) << "the row's parameter set must set up:\n" << Describe(clean.result);
  // The fault-free job is the yardstick: every socket passes (or none, the same way on each).
  const bool clean_passed = clean.result.AllPassed();

  Pages earlier(kPages, 0);
  {
    sim::SimNand dev;
    EarlierJobData(dev);
    earlier = DevicePages(dev);
  }
  auto& verdicts = Table()[row.id];
  verdicts.clear();
  size_t played = 0;
  const std::vector<Fault> faults = RowFaults(row);
  for (const Fault& f : faults) {
#ifdef NAND_SANITIZED
    const size_t index = size_t(&f - faults.data());
    // Under the sanitizers a fixed third of the faults stands for the whole, a different third
    // for each row, so that every fault still meets every family.
    if ((index + RowIndex(row.id)) % 3 != 0) {
      verdicts.emplace_back(f.name, NOT_PLAYED);
      continue;
    }
#endif
    ++played;
    SCOPED_TRACE(f.name);
    sim::JobPlan plan = base;
    f.apply(plan);
    // A scheme that reads a target's own marks sees a factory bad block by those.
    for (uint32_t b : Faulty(plan).factory_bad)
      for (uint32_t page : {0u, 1u})
        for (ULONG at : row.own_mark_spare) Faulty(plan).marks.push_back({b, page, uint32_t(2048 + at), {0x00}});
    const bool by_reference = row.reference && f.by_reference;
    const Played run = Play(plan, f.prepare, [&](sim::SimProgrammer& prog, const sim::JobResult& r) {
      if (by_reference && r.sockets[kFaultySocket - 1].passed) ExpectReference(row, plan, prog, kFaultySocket);
    });
    const sim::JobResult& r = run.result;
    const sim::SocketResult& s2 = r.sockets[kFaultySocket - 1];
    const sim::OpResult* stop = StoppingOp(r);
    const bool stopped_by_40 = stop && stop->error && stop->code == 40;

    // Sockets 1, 3 and 4 end as in the fault-free run, unless a translation past the device on
    // socket 2 ended the whole operation (error 40), which then reports them stopped.
    if (f.others_in_job && !stopped_by_40) {
      for (int s = 1; s <= 4; ++s) {
        if (s == kFaultySocket) continue;
        EXPECT_EQ(r.sockets[size_t(s - 1)].passed, clean.result.sockets[size_t(s - 1)].passed)
            << "socket " << s << " changed by a fault on socket 2:\n" << Describe(r);
        EXPECT_EQ(FirstDifference(clean.pages[s - 1], run.pages[s - 1]), "")
            << "socket " << s << "'s device changed:\n" << Describe(r);
      }
    } else if (!f.others_in_job) {
      for (int s = 1; s <= 4; ++s) {
        if (s == kFaultySocket) continue;
        EXPECT_TRUE(std::all_of(run.pages[s - 1].begin(), run.pages[s - 1].end(), [](uint64_t v) { return !v; }))
            << "socket " << s << " was not in the job";
      }
    }

    Verdict v;
    if (s2.passed) {
      EXPECT_FALSE(f.must_fail) << "socket 2 passed:\n" << Describe(r);
      const bool same = SameContent(clean.pages[kFaultySocket - 1], run.pages[kFaultySocket - 1],
                                    f.prepare ? &earlier : nullptr);
      if (f.same_content) {
        EXPECT_TRUE(same) << "socket 2 passed with other content than the fault-free run";
      }
      v = same ? PASSED : WORKED_AROUND;
      // A pass is a pass of the whole job: the exit code is 0 when every socket in it passed.
      EXPECT_EQ(r.AllPassed(), std::all_of(r.sockets.begin(), r.sockets.end(),
                                           [](const sim::SocketResult& k) { return !k.enabled || k.passed; }));
    } else if (stopped_by_40) {
      v = STOPPED_BY_40;
    } else {
      // Loudly: a failure record with its operation and address, or an error that ended the job.
      const bool recorded = s2.failed && s2.fail_block >= 0 && s2.fail_page >= 0;
      const bool error = stop && stop->error;
      EXPECT_TRUE(recorded || error || !clean_passed)
          << "socket 2 failed without a record or an error:\n" << Describe(r);
      EXPECT_FALSE(r.AllPassed());
      v = FAILED_LOUDLY;
    }
    verdicts.emplace_back(f.name, v);
  }
  EXPECT_GT(played, 0u);
}

std::vector<ULONG> RowIds() {
  std::vector<ULONG> ids;
  for (const SchemeRow& r : SchemeTable()) ids.push_back(r.id);
  return ids;
}

INSTANTIATE_TEST_SUITE_P(Registry, FaultSweep, ::testing::ValuesIn(RowIds()), [](const auto& info) {
  char name[16];
  std::snprintf(name, sizeof name, "id%lX", (unsigned long)info.param);
  return std::string(name);
});

// The table of what each scheme did with each fault, for the rows this process played.
class SweepTable : public ::testing::Environment {
 public:
  void TearDown() override {
    if (Table().empty()) return;
    std::printf("\nfault sweep (socket 2):\n%-8s", "scheme");
    for (const Fault& f : Faults()) std::printf(" | %s", f.name.c_str());
    std::printf(" | the scheme's own faults\n");
    int counts[5] = {};
    size_t cases = 0, own = 0;
    for (const auto& row : Table()) {
      std::printf("0x%-6lX", (unsigned long)row.first);
      for (size_t i = 0; i < row.second.size(); ++i) {
        const Verdict v = row.second[i].second;
        if (i < Faults().size())
          std::printf(" | %s", kVerdictName[v]);
        else
          std::printf(" | %s: %s", row.second[i].first.c_str(), kVerdictName[v]);
        ++counts[v];
        cases += v != NOT_PLAYED;
        own += v != NOT_PLAYED && i >= Faults().size();
      }
      std::printf("%s\n", SchemeRowOf(row.first).reference ? " | content checked by its reference" : "");
    }
    std::printf("%zu schemes, %zu cases (%zu common faults each, %zu of the schemes' own): %d passed, %d worked around, "
                "%d failed loudly, %d stopped by error 40\n",
                Table().size(), cases, Faults().size(), own, counts[0], counts[1], counts[2], counts[3]);
  }
};

const auto* const kTable = ::testing::AddGlobalTestEnvironment(new SweepTable);

}  // namespace
