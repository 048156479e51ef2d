// Whole jobs with the FlashFX Pro schemes, four sockets with different bad blocks in the main area
// and the reserve: every device byte for byte against the layout rules (both map copies with
// their header, entries and spare bytes, data in place or in its replacement, nothing else in the
// reserved area) and the event-log lines of each socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "FlashFXReference.h"
#include "SimFixture.h"
#include "sim/SimJob.h"

using e2e::Bytes;

namespace {

const uint32_t kFull = e2e::kBlocks;
const uint32_t kShort = 10;  // the map positions lie far beyond the file: the host reads them erased

struct FfxCase {
  const char* name;
  ULONG scheme;
  std::map<std::string, ULONG> values;
  ffxref::MapSpare spare;
  std::vector<std::string> lines;  // lines of the scheme's set-up, in order
  uint32_t image_blocks;           // the file's length
  std::set<uint32_t> bad[4];       // by user socket - 1
};

// Data blocks of the image: a few at the start, one skipped, and the last user block.
Bytes CaseImage(uint32_t blocks) {
  std::set<uint32_t> empty;
  for (uint32_t b = 0; b < blocks; ++b)
    if ((b > 7 && b != 999) || b == 4) empty.insert(b);
  return e2e::Image(blocks, empty);
}

// Nothing; a main block and the top block; main blocks (one of them the last user block) and
// reserved blocks below the pair; the reserve full but for 1023, 1022 and 1021.
#define FFX_BAD_SETS {{}, {5, 1023}, {2, 7, 999, 1010, 1022}, {3, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020}}

const std::string kMaxUser = "Max user data size = 135168000 bytes";

const FfxCase kCases[] = {
    {"v3", 0x4c, {}, ffxref::V3Spare(), {kMaxUser}, kFull, FFX_BAD_SETS},
    {"v3_short_image", 0x4c, {}, ffxref::V3Spare(), {kMaxUser}, kShort, FFX_BAD_SETS},
    {"v41_defaults", 0xd2, {}, ffxref::V41Spare(),
     {kMaxUser, "Two copies of ECC result stored from #12 and #8 of spare area, 0 based.",
      "Block Status is stored at #7th byte of spare area, 0 based. will be updated"},
     kFull, FFX_BAD_SETS},
    {"v41_every_piece_coded", 0xd2, {{"ECC1 store from", 40}, {"Block Status Position", 2}},
     ffxref::V41Spare(2, 40, 8),
     {kMaxUser, "Two copies of ECC result stored from #40 and #8 of spare area, 0 based.",
      "Block Status is stored at #2th byte of spare area, 0 based. will be updated"},
     kShort, FFX_BAD_SETS},
    {"v41_hardware_ecc", 0xd2, {{"Hardware ECC", 1}}, ffxref::V41Spare(3, 12, 8, false),
     {kMaxUser, "HW ECC will be used for the header.",
      "Block Status is stored at #3th byte of spare area, 0 based. will be updated"},
     kShort, FFX_BAD_SETS},
    {"v41_header_ecc_off", 0xd2, {{"FlashFX: Header ECC", 0}}, ffxref::V3Spare(),
     {kMaxUser, "Two copies of ECC result stored from #12 and #8 of spare area, 0 based.",
      "Block Status is stored at #7th byte of spare area, 0 based. will be updated"},
     kShort, FFX_BAD_SETS},
    {"omap", 0xd4, {}, ffxref::OmapSpare(), {kMaxUser, "OMAP ECC result store from #2 byte of spare area, 0 based.\n"},
     kFull, FFX_BAD_SETS},
    {"omap_ecc_position_rejected", 0xd4, {{"ECC store from", 60}}, ffxref::OmapSpare(),
     {kMaxUser, "WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n",
      "OMAP ECC result store from #2 byte of spare area, 0 based.\n"},
     kShort, FFX_BAD_SETS},
    // Sockets the reserve cannot serve fail alone: 23 bad blocks; no two adjacent free reserved
    // blocks (all bad but 1023 and 1021); block 0 bad.
    {"v3_failing_sockets", 0x4c, {}, ffxref::V3Spare(), {kMaxUser}, kShort,
     {{5},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
      {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017,
       1018, 1019, 1020, 1022},
      {0, 9}}},
};

class FlashFXJob : public SimFixture, public ::testing::WithParamInterface<FfxCase> {};

}  // namespace

TEST_P(FlashFXJob, DevicesHoldImageReplacementsAndBothMapCopies) {
  const FfxCase& c = GetParam();
  const e2e::Case job{c.name, c.scheme, c.values, CaseImage(c.image_blocks), {c.bad[0], c.bad[1], c.bad[2], c.bad[3]},
                      {}};
  auto layout = [&](int s) { return ffxref::FlashFX(job.image, c.bad[s - 1], s, c.spare); };

  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_id, c.scheme);
  r.ExpectNoOperationError();

  std::vector<std::string> setup;
  for (const auto& l : r.result.event_log)
    if (std::find(c.lines.begin(), c.lines.end(), l) != c.lines.end()) setup.push_back(l);
  EXPECT_EQ(setup, c.lines);

  r.ExpectSockets([&](int s) { return layout(s).ok; });
  for (int s = 1; s <= 4; ++s) {
    const std::string who = std::string(c.name) + " Skt" + std::to_string(s);
    const ffxref::Layout want = layout(s);
    EXPECT_EQ(r.LinesStarting("RBA area bad blocks - Skt:" + std::to_string(4 - s) + " "), want.rba_lines) << who;
    if (!want.ok) {
      const auto& log = r.result.event_log;
      EXPECT_NE(std::find(log.begin(), log.end(), want.fail_line), log.end()) << who << ": " << want.fail_line;
    }
  }
  r.ExpectEverySocket([&](int s) { return layout(s).dev; });
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashFXJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FfxCase>& i) { return std::string(i.param.name); });

// The OMAP split as the engine applies it: a flipped spare bit reads back as a verify failure in
// a block written with the on-chip ECC off, and is the device's own business from block 4 on.
TEST(FlashFXOmapJob, SpareIsComparedOnlyBelowTheOnChipEccCount) {
  for (const uint32_t block : {2u, 5u}) {
    SCOPED_TRACE(block);
    sim::SimProgrammer prog;
    sim::JobPlan plan = e2e::PlanOf({"omap", 0xd4, {}, CaseImage(kShort), {}, {}});
    plan.ops = {"erase", "program", "verify"};  // a blank check would see the flip too
    plan.faults[0].flips.push_back({block, 3, e2e::kMain + 10, 0x04});
    sim::SimJob job(prog);
    const sim::JobResult r = job.Run(plan);
    EXPECT_EQ(r.sockets[0].passed, block >= 4);
    EXPECT_EQ(r.sockets[1].passed, true);
    if (block < 4) {
      EXPECT_EQ(r.sockets[0].failed_op, int(AlgorithmTypes::DEV_OP_VERIFY));
    }
  }
}

// Each scheme through the runner program with a short image file: device files (both map copies
// written) and the JSON report it leaves behind.
struct NandjobCase {
  const char* name;
  ULONG scheme;
  const char* display;
  std::map<std::string, ULONG> values;
  ffxref::MapSpare spare;
};

class FlashFXNandjob : public ::testing::TestWithParam<NandjobCase> {};

TEST_P(FlashFXNandjob, JobLeavesExactDeviceFilesAndReport) {
  const NandjobCase& c = GetParam();
  const e2e::Case job{c.name, c.scheme, c.values, CaseImage(6), {{}, {5, 1023}, {1, 1010}, {7, 1022}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.report["scheme"]["id"], c.scheme);
  EXPECT_EQ(r.report["scheme"]["name"], c.display);
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) { return ffxref::FlashFX(job.image, job.bad[s - 1], s, c.spare).dev; });
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, FlashFXNandjob,
    ::testing::Values(NandjobCase{"v3", 0x4c, "Datalight FlashFX Pro 3.0", {}, ffxref::V3Spare()},
                      NandjobCase{"v41", 0xd2, "Datalight FlashFX Pro 4.1", {{"ECC1 store from", 40}},
                                  ffxref::V41Spare(7, 40, 8)},
                      NandjobCase{"omap", 0xd4, "FlashFX Pro 4.1 with OMAP", {}, ffxref::OmapSpare()}),
    [](const ::testing::TestParamInfo<NandjobCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- the top-run map rule

namespace {

// The line of each socket its layout fails, once in the event log.
template <class LayoutOf>
void ExpectFailLinesOnce(const e2e::Outcome& r, const char* name, const LayoutOf& layout) {
  const auto& log = r.result.event_log;
  for (int s = 1; s <= 4; ++s) {
    const auto want = layout(s);
    if (!want.ok) {
      EXPECT_EQ(std::count(log.begin(), log.end(), want.fail_line), 1) << name << " Skt" << s << ": " << want.fail_line;
    }
  }
}

// Data in the first blocks, in both code areas and their paddings, across the file-system area,
// in the last user blocks and past the map positions.
Bytes TopRunImage() {
  const std::set<uint32_t> used = {0, 1, 2, 3, 9, 10, 11, 51, 52, 53, 54, 60, 108, 109, 130, 164, 165, 166, 300, 301,
                                   999, 1003, 1010};
  std::set<uint32_t> empty;
  for (uint32_t b = 0; b < 1011; ++b)
    if (!used.count(b)) empty.insert(b);
  return e2e::Image(1011, empty);
}

struct TopRunCase {
  const char* name;
  ULONG scheme;
  std::map<std::string, ULONG> values;
  bool ti;
  std::set<uint32_t> bad[4];
};

const TopRunCase kTopRunCases[] = {
    // Nothing; the top block and a main block; the second block from the top (the top one set
    // aside) with a bad candidate below the pair; every second block from the top, which would
    // take the pair below the reserve.
    {"mvecc", 0x8e, {}, false,
     {{}, {5, 1023}, {2, 7, 999, 1019, 1022}, {1000, 1002, 1004, 1006, 1008, 1010, 1012, 1014, 1016, 1018, 1020, 1022}}},
    // Image 1 past a bad block into its padding and a file-system block replaced; image 2 shifted
    // past a bad start (the bad padding before it unused); a socket with one bad block too many
    // in image 1; set-aside blocks and replacements past the FS area's reserve of 20.
    {"ti", 0x8d, {}, true, {{10, 300, 1023}, {52, 53, 120}, {10, 20}, {166, 301, 302, 303, 304, 305, 1011, 1013, 1015, 1017, 1019, 1021, 1022}}},
};

class FlashFXTopRunJob : public SimFixture, public ::testing::WithParamInterface<TopRunCase> {};

}  // namespace

TEST_P(FlashFXTopRunJob, DevicesHoldCodeRunsReplacementsAndBothMapCopies) {
  const TopRunCase& c = GetParam();
  const e2e::Case job{c.name, c.scheme, c.values, TopRunImage(), {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  const ffxref::TiAreas areas;
  auto layout = [&](int s) {
    return c.ti ? ffxref::TopRun(job.image, c.bad[s - 1], s, ffxref::TiRule(), &areas)
                : ffxref::TopRun(job.image, c.bad[s - 1], s, ffxref::TopRunRule{});
  };
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_id, c.scheme);
  r.ExpectNoOperationError();
  r.ExpectSockets([&](int s) { return layout(s).ok; });
  ExpectFailLinesOnce(r, c.name, layout);
  EXPECT_TRUE(r.LinesStarting("RBA area bad blocks").empty());
  if (c.ti) {
    EXPECT_EQ(r.LinesStarting("1st ptn").size() + r.LinesStarting("2nd ptn").size() + r.LinesStarting("FFX ptn").size(),
              3u);
  }
  r.ExpectEverySocket([&](int s) { return layout(s).dev; });
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashFXTopRunJob, ::testing::ValuesIn(kTopRunCases),
                         [](const ::testing::TestParamInfo<TopRunCase>& i) { return std::string(i.param.name); });

// Areas out of order are refused at set-up: no device file is written, the report keeps the 553.
TEST(FlashFXTiNandjob, AreasOutOfOrderAreRefusedAtSetUp) {
  const e2e::Case job{"ti_out_of_order", 0x8d,
                      {{"TI Parition: 1st Image Start Block", 10}, {"TI Partition: 2nd Image Start Block", 5}},
                      CaseImage(2), {}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  ASSERT_TRUE(r.run);
  EXPECT_EQ(r.run->exit_code, 2);
  const std::string dump = r.report.dump();
  EXPECT_NE(dump.find("553"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Image 1 followed by 2 then File System"), std::string::npos) << dump;
  for (int s = 1; s <= 4; ++s) EXPECT_FALSE(std::ifstream(r.run->Device(s)).good()) << s;
}

TEST(FlashFXTopRunNandjob, JobLeavesExactDeviceFilesAndReport) {
  const ffxref::TiAreas areas;
  for (const bool ti : {false, true}) {
    const e2e::Case job{ti ? "ti" : "mvecc", ti ? ULONG(0x8d) : ULONG(0x8e), {}, CaseImage(6), {{}, {5, 1023}, {1, 1010}, {7, 1022}},
                        {}};
    const e2e::Outcome r = e2e::RunSchemeJob(job);
    r.ExpectNoOperationError();
    EXPECT_EQ(r.report["scheme"]["name"], ti ? "TI X-Loader and FFX3.0" : "FlashFX Pro 3.0 with MarvelECC");
    r.ExpectSockets([](int) { return true; });
    r.ExpectEverySocket([&](int s) {
      return ti ? ffxref::TopRun(job.image, job.bad[s - 1], s, ffxref::TiRule(), &areas).dev
                : ffxref::TopRun(job.image, job.bad[s - 1], s, ffxref::TopRunRule{}).dev;
    });
  }
}

// ---------------------------------------------------------------- FlashFX Pro 3.3

namespace {

// Data in the main area and across the reserved area, the header position included: the
// reserved area is truncated, and the header page takes the image page's spare.
Bytes V33Image() {
  const std::set<uint32_t> used = {0, 1, 2, 3, 5, 6, 7, 999, 1000, 1010, 1019, 1021, 1022, 1023};
  std::set<uint32_t> empty;
  for (uint32_t b = 0; b < 1024; ++b)
    if (!used.count(b)) empty.insert(b);
  return e2e::Image(1024, empty);
}

struct V33Case {
  const char* name;
  bool whole_image;  // V33Image, else a short file
  ULONG scheme;
  std::map<std::string, ULONG> values;
  uint32_t max;
  int ecc_pos;  // BCM5892: "ECC store from" as taken; -1 none
  std::vector<std::string> lines;
  std::set<uint32_t> bad[4];
};

const std::string kTruncated =
    "Please note the blocks from #1000 to #1023 of data file will be truncated as this is bad block reserved area!\n";

const V33Case kV33Cases[] = {
    // Nothing; the top block and a main block; both blocks below the top and a main block; the
    // 23 blocks below the top, which leave no upper header block in the reserved area.
    {"v33", true, 0xce, {{"Serial Number", 0x12345678}}, 24, -1, {kTruncated},
     {{}, {7, 1023}, {3, 1000, 1021, 1022},
      {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018,
       1019, 1020, 1021, 1022, 1023}}},
    // A small reserve: the third bad block of the main area finds no reserved block left.
    {"v33_small_reserve", false, 0xce, {{"BB: max allowed", 4}}, 4, -1,
     {"Please note the blocks from #1020 to #1023 of data file will be truncated as this is bad block reserved area!\n"},
     {{}, {9, 1022}, {1, 2, 3}, {1021}}},
    {"bcm5892", true, 0xd0, {}, 24, 32, {kTruncated, "ECC result store from #32 byte of spare area, 0 based.\n"},
     {{}, {7, 1023}, {3, 1000, 1021, 1022}, {5}}},
    // The sector codes over the tag bytes 2 to 5, the tag code behind them.
    {"bcm5892_codes_over_the_tag", false, 0xd0, {{"ECC store from", 2}}, 24, 2,
     {kTruncated, "ECC result store from #2 byte of spare area, 0 based.\n"}, {{}, {7, 1023}, {}, {}}},
    {"bcm5892_position_rejected", false, 0xd0, {{"ECC store from", 51}}, 24, 32,
     {kTruncated, "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n",
      "ECC result store from #32 byte of spare area, 0 based.\n"},
     {{}, {}, {}, {}}},
};

class FlashFXV33Job : public SimFixture, public ::testing::WithParamInterface<V33Case> {};

}  // namespace

TEST_P(FlashFXV33Job, DevicesHoldImageReplacementsAndTheHeaderPage) {
  const V33Case& c = GetParam();
  const e2e::Case job{c.name, c.scheme, c.values, c.whole_image ? V33Image() : CaseImage(kShort),
                      {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  const uint32_t serial = c.values.count("Serial Number") ? c.values.at("Serial Number") : 0;
  auto layout = [&](int s) { return ffxref::V33(job.image, c.bad[s - 1], s, c.max, serial, c.ecc_pos); };
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_id, c.scheme);
  r.ExpectNoOperationError();
  const auto& log = r.result.event_log;
  for (const std::string& l : c.lines) EXPECT_EQ(std::count(log.begin(), log.end(), l), 1) << l;
  EXPECT_EQ(std::count(log.begin(), log.end(), "Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"), 1);
  r.ExpectSockets([&](int s) { return layout(s).ok; });
  ExpectFailLinesOnce(r, c.name, layout);
  r.ExpectEverySocket([&](int s) { return layout(s).dev; });
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashFXV33Job, ::testing::ValuesIn(kV33Cases),
                         [](const ::testing::TestParamInfo<V33Case>& i) { return std::string(i.param.name); });

TEST(FlashFXV33Nandjob, JobLeavesExactDeviceFilesAndReport) {
  for (const ULONG id : {ULONG(0xce), ULONG(0xd0)}) {
    const e2e::Case job{"v33", id, {}, CaseImage(6), {{}, {5, 1023}, {1, 1010}, {7, 1022}}, {}};
    const e2e::Outcome r = e2e::RunSchemeJob(job);
    r.ExpectNoOperationError();
    EXPECT_EQ(r.report["scheme"]["id"], id);
    r.ExpectSockets([](int) { return true; });
    r.ExpectEverySocket([&](int s) { return ffxref::V33(job.image, job.bad[s - 1], s, 24, 0, id == 0xd0 ? 32 : -1).dev; });
  }
}
