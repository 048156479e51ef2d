// Whole skip-partition jobs through the nandjob program, four sockets with different factory bad
// blocks: every device file compared byte for byte (main and spare) with what the partitions
// alone say it must hold (SkipMpfReference.h); a socket whose partitions cannot hold their data
// fails at power-up with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "sim/SimNand.h"
#include "tools/E2EKit.h"
#include "tools/Nandjob.h"
#include "tools/SkipMpfReference.h"

using smpref::Expected;
using smpref::Form;
using smpref::Layout;
using smpref::Reference;
using smpref::NO_OMAP;
using smpref::OMAP;
using smpref::PHOENIX;
using smpref::SMP;
using smpref::V21;
using smpref::kBlocks;

namespace {

// ---------------------------------------------------------------- the job

std::vector<std::string> ParamArgs(const Layout& l) {
  std::map<std::string, uint32_t> v;
  if (l.form == PHOENIX) {
    v["Phoenix FileSystem Partition Length"] = l.phoenix_length;
  } else {
    v["SMP Partition Number"] = uint32_t(l.parts.size());
    for (size_t i = 0; i < l.parts.size(); ++i) {
      const std::string n = "SMP Partition " + std::to_string(i + 1);
      v[n + " Start"] = l.parts[i].start;
      v[n + " End"] = l.parts[i].end;
      v[n + " Length"] = l.parts[i].length;
    }
  }
  if (l.form == V21) {
    v["SWP: Special Range Start Block"] = l.range_start;
    v["SWP: Special Range End Block"] = l.range_end;
  }
  std::vector<std::string> args;
  for (const auto& p : v) args.insert(args.end(), {"--param", p.first + "=" + std::to_string(p.second)});
  return args;
}

const char* SchemeArg(Form f) {
  switch (f) {
    case SMP: return "0x42";
    case OMAP: return "0x78";
    case NO_OMAP: return "0x95";
    case V21: return "0xd7";
    case PHOENIX: return "0xcb";
  }
  return "";
}

std::string NotEnoughLine(Form f, int part, int socket) {
  char line[80];
  std::snprintf(line, sizeof line,
                f == PHOENIX ? "Not enough blocks in partition %d on skt %d \n"
                             : "Not enough blocks in partition %d on DUT%d \n",
                part, socket);
  return line;
}

struct JobCase {
  const char* name;
  Layout layout;
  std::set<uint32_t> bad[4];  // by user socket - 1
  std::vector<int> failing;   // user sockets the table says fail
};
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

std::vector<JobCase> Cases() {
  return {
      // Lengths that are not whole blocks: partitions 0-9 (4 data blocks), 10-40 (21), 41-1023 (100);
      // Skt4 has 7 bad blocks in partition 0 against 6 spare blocks.
      {"smp_pages",
       {SMP, {{0, 639, 200}, {645, 2563, 1281}, {2624, 65535, 6400}}, 120},
       {{1, 11, 12, 45}, {}, {3, 4, 5, 6, 7, 38, 39, 40}, {2, 3, 4, 5, 6, 7, 8, 41, 110}},
       {4}},
      // Partition 1 (blocks 0-3) holds image block 0 three times; Skt4's second bad block there fails it.
      {"omap_boot",
       {OMAP, {{0, 255, 64}, {256, 6399, 3200}}, 100},
       {{1}, {}, {3, 60}, {1, 2}},
       {4}},
      // The image uses partition 1's tail (blocks 4-9): a bad block in partition 1 pushes it past End.
      {"no_omap_used_tail",
       {NO_OMAP, {{0, 639, 256}, {640, 6399, 2560}}, 60},
       {{}, {5}, {20, 21, 99}, {60, 61}},
       {2}},
      // The pair range 20-27 inside partition 10-99, bad blocks in it, across it and before it.
      {"v21_range",
       {V21, {{0, 639, 512}, {640, 6399, 3840}}, 100, 20, 27},
       {{21}, {19, 20, 23, 26}, {8, 15, 16}, {}},
       {}},
      // Pairs past the End: partition 0-11 holds 9 data blocks; the pair range 4-7 lies in it. Skt2's
      // bad blocks 4 and 6 are within the count but cost two pairs, so image block 8 would land on
      // block 12 of the next partition.
      {"v21_pairs_past_end",
       {V21, {{0, 767, 576}, {768, 6399, 2560}}, 60, 4, 7},
       {{}, {4, 6}, {5, 13}, {9, 10, 11}},
       {2}},
      // Partition 2 at its limit: 16 spare blocks after a Length of 1000; Skt3 has 17 bad there.
      {"phoenix_limit",
       {PHOENIX, {}, 40, 0, 0, 1000},
       {{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
        {1, 2, 5, 6},
        {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116},
        {3}},
       {3}},
  };
}

std::string CaseName(const ::testing::TestParamInfo<JobCase>& i) { return i.param.name; }

// The job of a layout through the runner, from a data file of its blocks.
e2e::Case JobOf(const std::string& name, const Layout& l, const std::set<uint32_t> bad[4]) {
  return {name, ULONG(std::stoul(SchemeArg(l.form), nullptr, 16)), {}, jobimage::Image(l.file_blocks),
          {bad[0], bad[1], bad[2], bad[3]}, ParamArgs(l)};
}

class SkipMpfJob : public ::testing::TestWithParam<JobCase> {};

// A form that flags no block outside its partitions, with the sockets' bad blocks.
struct OutsideCase {
  const char* name;
  Form form;
  std::set<uint32_t> bad[4];
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }
class SkipMpfOutside : public ::testing::TestWithParam<OutsideCase> {};

}  // namespace

TEST_P(SkipMpfJob, EveryDeviceHoldsWhatItsPartitionsSay) {
  const JobCase& c = GetParam();
  const e2e::Case job = JobOf(c.name, c.layout, c.bad);
  const e2e::Outcome out = e2e::RunSchemeJob(job);
  const nandjob::Outcome& o = out.run->outcome;
  const nlohmann::json& j = out.report;
  ASSERT_TRUE(j.is_object()) << o.err;
  EXPECT_EQ(o.exit_code, c.failing.empty() ? 0 : 1) << o.err;
  std::vector<std::string> want_lines;
  for (int s = 1; s <= 4; ++s) {
    SCOPED_TRACE("Skt" + std::to_string(s));
    const std::set<uint32_t>& bad = c.bad[s - 1];
    const Expected x = Reference(c.layout, bad);
    const bool fails = std::count(c.failing.begin(), c.failing.end(), s) > 0;
    // The table's known answer and the reference agree on who fails.
    ASSERT_EQ(!x.short_parts.empty(), fails);
    for (int part : x.short_parts) want_lines.push_back(NotEnoughLine(c.layout.form, part, s));
    const std::string line = fails ? "Skt" + std::to_string(s) + ": FAIL in read or bad-block check (operation 6) at block 0 page 0"
                                   : "Skt" + std::to_string(s) + ": PASS";
    EXPECT_NE(o.out.find(line + "\n"), std::string::npos) << o.out;
  }
  auto fails = [&](int s) { return std::count(c.failing.begin(), c.failing.end(), s) > 0; };
  out.ExpectSockets([&](int s) { return !fails(s); });
  // A socket failed at power-up keeps what it came with: erased, with its factory marks. Blocks
  // past the file read erased.
  out.ExpectEverySocket([&](int s) {
    return e2e::Placed(fails(s) ? std::vector<long>(kBlocks, -1) : Reference(c.layout, c.bad[s - 1]).source, c.bad[s - 1]);
  });
  std::vector<std::string> logged;
  for (const auto& l : j["event_log"])
    if (l.get<std::string>().rfind("Not enough blocks", 0) == 0) logged.push_back(l);
  std::sort(logged.begin(), logged.end());
  std::sort(want_lines.begin(), want_lines.end());
  EXPECT_EQ(logged, want_lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipMpfJob, ::testing::ValuesIn(Cases()), CaseName);

// The boot forms flag no block outside their partitions: one the image uses has no device block,
// and the engine's rule for translations beyond the device stops every socket at it.
TEST_P(SkipMpfOutside, UsedBlockOutsideThePartitionsStopsEverySocketThere) {
  const OutsideCase& c = GetParam();
  // Blocks 4-9 lie between the partitions; the file's 12 blocks use them.
  const Layout l = {c.form, {{0, 255, 64}, {640, 1279, 640}}, 12};
  const e2e::Case job = JobOf(c.name, l, c.bad);
  const e2e::Outcome out = e2e::RunSchemeJob(job);
  const nandjob::Outcome& o = out.run->outcome;
  EXPECT_EQ(o.exit_code, 1) << o.err;
  for (int s = 1; s <= 4; ++s) {
    EXPECT_NE(o.out.find("Skt" + std::to_string(s) + ": FAIL in blank check (operation 1) at block 4 page 0\n"),
              std::string::npos)
        << o.out;
  }
  out.ExpectEverySocket([&](int s) { return e2e::Placed(std::vector<long>(kBlocks, -1), c.bad[s - 1]); });
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipMpfOutside,
                         ::testing::Values(OutsideCase{"omap", OMAP, {{}, {1}, {}, {}}},
                                           OutsideCase{"no_omap", NO_OMAP, {{}, {5}, {}, {}}}),
                         [](const ::testing::TestParamInfo<OutsideCase>& i) { return std::string(i.param.name); });

// A job the scheme refuses at set-up is a bad job: exit 2, the message, no device file written.
TEST_F(SkipMpfJob, RefusedLayoutIsABadJob) {
  const Layout l = {SMP, {{0, 639, 64}, {320, 1279, 64}}, 4};
  const std::set<uint32_t> bad[4] = {};
  const e2e::Case job = JobOf("refused", l, bad);
  const e2e::Outcome out = e2e::RunSchemeJob(job);
  const nandjob::Outcome& o = out.run->outcome;
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE((o.out + o.err).find("Partitions overlap."), std::string::npos) << o.out << o.err;
  EXPECT_FALSE(std::ifstream(out.run->Device(1)).good());
}
