// Whole jobs with the Monahans relocation-table schemes, four sockets with different bad blocks
// (in the data area and in the pool): every device byte for byte against the placement rule,
// the relocation table in the last page of block 0 and the check bytes of each scheme's style.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "MonahansOracle.h"
#include "ReplaceReference.h"
#include "SimFixture.h"


namespace {

// Check bytes of the table page, per style, from the tests' own codes.
using monoracle::Atmel;
using monoracle::BootRomBch;
using monoracle::Hamming6;
using monoracle::OnChip;

struct MonCase {
  const char* name;
  ULONG scheme;
  std::map<std::string, ULONG> values;  // "MON: Number of Reserved blocks" always given
  replref::CheckFn check;               // null: the image's spare stays
  bool fill_ff;
  std::set<uint32_t> bad[4];            // by user socket - 1
  uint32_t image_blocks;
  std::set<uint32_t> empty;             // image blocks without data
};

const std::map<std::string, ULONG> Vals(ULONG n, std::map<std::string, ULONG> more = {}) {
  more["MON: Number of Reserved blocks"] = n;
  return more;
}

// Nothing; one in the data area; data area, beyond the image and in the pool; the worked pair
// 5 / 1023 (1023 bad and in the pool: 5 takes 1022).
#define MON_BAD_SETS {{}, {3}, {2, 7, 600, 1015}, {5, 1023}}

const MonCase kCases[] = {
    {"monahans_bbm", 0x6c, Vals(16, {{"Spare area", 1}}), Hamming6, false, MON_BAD_SETS, 10, {4}},
    {"monahans_bbm_no_check_bytes_fill_ff", 0x6c, Vals(16, {{"MON: Force filling FF to reserved bad block tables", 1}}),
     nullptr, true, MON_BAD_SETS, 10, {4}},
    {"atmel_ecc", 0xc9, Vals(16, {{"Spare area", 1}, {"ECC Byte Swap Enable", 1}}), Atmel, false, MON_BAD_SETS, 10, {4}},
    {"internal_ecc", 0xe6, Vals(16, {{"Spare area", 1}}), OnChip, false, MON_BAD_SETS, 10, {4}},
    {"internal_ecc_v2_hamming_below_count", 0xe9, Vals(16, {{"Spare area", 1}}), Hamming6, false, MON_BAD_SETS, 10, {4}},
    {"internal_ecc_v2_on_chip", 0xe9, Vals(16, {{"Spare area", 1}, {"OMAP ECC Block Cnt", 0}}), OnChip, false,
     MON_BAD_SETS, 10, {4}},
    {"bch_ecc", 0xf8, Vals(16, {{"Spare area", 1}}), BootRomBch, false, MON_BAD_SETS, 10, {4}},
    // A pool of 3 cannot serve four bad blocks (that socket fails alone); a full pool can.
    {"bch_ecc_small_pool", 0xf8, Vals(3, {{"Spare area", 1}}), BootRomBch, false,
     {{1022}, {2, 5, 8, 1000}, {1, 1021, 1023}, {}}, 10, {}},
    // A pool lower down: its blocks take no image data, the blocks above it are walked in place.
    {"monahans_bbm_low_pool", 0x6c, Vals(8, {{"Spare area", 1}, {"MON: Next Block of Reserved Area", 40}}), Hamming6,
     false, {{}, {2, 36}, {41}, {3, 37, 45}}, 48, {}},
};

// Every socket against its layout: a socket the pool cannot serve fails alone, with the line
// naming it; the others hold exactly their layout.
void ExpectSockets(const e2e::Outcome& r, ULONG n,
                   const std::function<replref::MonLayout(const std::set<uint32_t>&)>& layout) {
  const e2e::Case& job = r.job();
  r.ExpectSockets([&](int s) { return layout(job.bad[s - 1]).ok; });
  for (int s = 1; s <= 4; ++s)
    if (!layout(job.bad[s - 1]).ok) {
      const std::string line = "Found too many bad blocks: " + std::to_string(job.bad[s - 1].size()) + ", on DUT" +
                               std::to_string(s) + ", max allowed is " + std::to_string(n) + " \n";
      const auto& log = r.result.event_log;
      EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << "Skt" << s << ": " << line;
    }
  r.ExpectEverySocket([&](int s) { return layout(job.bad[s - 1]).dev; });
  r.ExpectNoDoublePrograms();
}

class MonahansJob : public SimFixture, public ::testing::WithParamInterface<MonCase> {};

}  // namespace

TEST_P(MonahansJob, DevicesHoldImageReplacementsAndTable) {
  const MonCase& c = GetParam();
  std::set<uint32_t> empty = c.empty;
  if (c.image_blocks > 40)  // a long image with data only where the case looks
    for (uint32_t b = 4; b < c.image_blocks; ++b)
      if (b < 30 || b == 38 || b == 42 || b == 44) empty.insert(b);
  const e2e::Case job{c.name, c.scheme, c.values, e2e::Image(c.image_blocks, empty),
                      {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  const ULONG n = c.values.at("MON: Number of Reserved blocks");
  const auto top_it = c.values.find("MON: Next Block of Reserved Area");
  const uint32_t top = top_it == c.values.end() ? e2e::kBlocks : top_it->second;

  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_id, c.scheme);
  r.ExpectNoOperationError();
  ExpectSockets(r, n, [&](const std::set<uint32_t>& bad) {
    return replref::Monahans(job.image, bad, n, top, c.check, c.fill_ff);
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, MonahansJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MonCase>& i) { return std::string(i.param.name); });

// The same job through the runner program: device files and the JSON report it leaves behind.
TEST(MonahansNandjob, BchJobLeavesExactDeviceFilesAndReport) {
  const e2e::Case job{"bch", 0xf8, {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}}, e2e::Image(6, {2}),
                      {{}, {3}, {1, 1010}, {5, 1023}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.report["scheme"]["id"], 0xf8);
  EXPECT_EQ(r.report["scheme"]["name"], "Monahans with BCH ECC");
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) {
    return replref::Monahans(job.image, job.bad[s - 1], 16, e2e::kBlocks, BootRomBch, false).dev;
  });
}

// ---------------------------------------------------------------- "Boot Rom"

namespace {

struct BootRomCase {
  const char* name;
  std::map<std::string, ULONG> values;  // "RBA area: Number of blocks" always given
  std::set<uint32_t> bad[4];            // by user socket - 1
  uint32_t image_blocks;
  std::set<uint32_t> empty;             // image blocks without data
};

const char kRbaSize[] = "RBA area: Number of blocks";
const char kRbaStart[] = "RBA area: Start block";
const char kRbaDirection[] = "Reserved block direction";

const BootRomCase kBootRomCases[] = {
    {"counting_down", {{kRbaSize, 20}}, MON_BAD_SETS, 10, {4}},
    {"counting_up", {{kRbaSize, 20}, {kRbaDirection, 0}}, MON_BAD_SETS, 10, {4}},
    // The area moved down to 40 to 47: left out of the walk, the blocks above it walked; block
    // 49 takes a replacement from the area like the blocks below it.
    {"counting_up_moved_area", {{kRbaSize, 8}, {kRbaStart, 40}, {kRbaDirection, 0}},
     {{}, {2, 41}, {45, 49}, {3, 40, 47}}, 52, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {"counting_down_moved_area", {{kRbaSize, 8}, {kRbaStart, 40}},
     {{}, {2, 41}, {45, 49}, {3, 40, 47}}, 52, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    // An area of 3 cannot serve four bad blocks: that socket fails alone.
    {"too_many_bad_blocks", {{kRbaSize, 3}, {kRbaDirection, 0}}, {{1022}, {2, 5, 8, 1000}, {1, 1021, 1023}, {}}, 10, {}},
};

class BootRomJob : public SimFixture, public ::testing::WithParamInterface<BootRomCase> {};

}  // namespace

TEST_P(BootRomJob, DevicesHoldImageReplacementsAndCheckedTable) {
  const BootRomCase& c = GetParam();
  const e2e::Case job{c.name, 0xe1, c.values, e2e::Image(c.image_blocks, c.empty),
                      {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  // The area: N blocks below the device end, or from the start block when start + N lies below
  // it; an upward count begins at the start block (without one, 1004: 2% below the end), never
  // below the area.
  const uint32_t n = c.values.at(kRbaSize);
  const auto start_it = c.values.find(kRbaStart);
  const bool moved = start_it != c.values.end() && start_it->second + n < e2e::kBlocks;
  const uint32_t start = start_it == c.values.end() ? e2e::kBlocks - 20 : start_it->second;
  const uint32_t top = moved ? start + n : e2e::kBlocks;
  const auto dir_it = c.values.find(kRbaDirection);
  const bool up = dir_it != c.values.end() && dir_it->second != 1;
  const int64_t up_from = up ? int64_t(std::max(start, top - n)) : int64_t(-1);

  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_id, 0xe1u);
  r.ExpectNoOperationError();
  ExpectSockets(r, n, [&](const std::set<uint32_t>& bad) {
    return replref::Monahans(job.image, bad, n, top, BootRomBch, false, up_from);
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, BootRomJob, ::testing::ValuesIn(kBootRomCases),
                         [](const ::testing::TestParamInfo<BootRomCase>& i) { return std::string(i.param.name); });

// Counting up through the runner program: device files and the report.
TEST(BootRomNandjob, CountingUpLeavesExactDeviceFilesAndReport) {
  const e2e::Case job{"counting_up", 0xe1, {{kRbaSize, 20}, {kRbaDirection, 0}}, e2e::Image(6, {2}),
                      {{}, {3}, {1, 1010}, {5, 1004, 1023}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  EXPECT_EQ(r.run->exit_code, 0) << r.run->outcome.err;
  EXPECT_EQ(r.report["scheme"]["name"], "Boot Rom");
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) {
    return replref::Monahans(job.image, job.bad[s - 1], 20, e2e::kBlocks, BootRomBch, false, 1004).dev;
  });
}
