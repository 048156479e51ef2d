// Whole jobs with the boot-area schemes without a map, the HIFFS map-area scheme and the Hyundai
// reserved-block-area scheme, four sockets with different bad blocks: every device byte for byte
// against the layouts of tests/tools/RemapAreaReference.h, and the sockets each scheme fails
// alone with their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BlockRange.h"
#include "E2EKit.h"
#include "RemapAreaReference.h"
#include "SimFixture.h"

using e2e::Bytes;

namespace {

const uint32_t kBlockBytes = uint32_t(e2e::kBlockBytes);

// An image of `blocks` blocks with data only in `data`.
Bytes DataImage(uint32_t blocks, const std::set<uint32_t>& data) {
  std::set<uint32_t> empty;
  for (uint32_t b = 0; b < blocks; ++b)
    if (!data.count(b)) empty.insert(b);
  return e2e::Image(blocks, empty);
}

// Page 0 of these blocks erased, as the map positions must be in the file.
void ErasePageZero(Bytes& img, std::initializer_list<uint32_t> blocks) {
  for (uint32_t b : blocks) std::fill_n(img.begin() + long(size_t(b) * kBlockBytes), e2e::kPage, 0xFF);
}

std::set<uint32_t> Set(const std::vector<ULONG>& v) { return std::set<uint32_t>(v.begin(), v.end()); }
std::set<uint32_t> Join(std::set<uint32_t> a, const std::vector<ULONG>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

void ExpectLayouts(const e2e::Outcome& r, const std::function<arearef::Layout(int)>& layout) {
  r.ExpectNoOperationError();
  r.ExpectSockets([&](int s) { return layout(s).ok; });
  for (int s = 1; s <= 4; ++s) {
    const arearef::Layout want = layout(s);
    if (want.ok) continue;
    const auto& log = r.result.event_log;
    EXPECT_NE(std::find(log.begin(), log.end(), want.fail_line), log.end()) << "Skt" << s << ": " << want.fail_line;
  }
  r.ExpectEverySocket([&](int s) { return layout(s).dev; });
}

// ---------------------------------------------------------------- boot area without a map

struct PanCase {
  const char* name;
  ULONG scheme;
  std::map<std::string, ULONG> values;
  uint32_t limit;  // the scheme's limit of bad blocks
  std::set<uint32_t> bad[4];
};

const PanCase kPanCases[] = {
    // Data above the boot image (480, 490) and past the boot area (600) is not programmed.
    {"placement", 0x7f, {}, 32, {{}, {5, 511}, {5, 100, 510}, {3, 700}}},
    // The Config limit fails one socket alone; bad blocks above the area do not count.
    {"config_limit", 0xa9, {{"# of Allowable Bad Blocks in Boot Area", 2}}, 2, {{}, {1, 2, 3}, {5, 600, 700, 800}, {9}}},
    // A boot area with no good block left for the last bad image block fails that socket alone.
    {"boot_area_runs_out", 0xa9, {{"# of Allowable Bad Blocks in Boot Area", 40}, {"BB: max allowed", 40}}, 40,
     {{}, Join(Set(Range(1, 21)), Range(500, 12)), Join(Set(Range(1, 20)), Range(500, 12)), {4}}},
};

class PanJob : public SimFixture, public ::testing::WithParamInterface<PanCase> {};

}  // namespace

TEST_P(PanJob, BootImageInTheBootAreaWithReplacementsFromItsTop) {
  const PanCase& c = GetParam();
  std::set<uint32_t> data = Set(Range(0, 26));
  data.insert({100, 479, 480, 490, 600});
  const e2e::Case job{c.name, c.scheme, c.values, DataImage(620, data), {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ExpectLayouts(r, [&](int s) { return arearef::PanDevice(job.image, c.bad[s - 1], s, c.limit, c.scheme == 0xa9); });
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, PanJob, ::testing::ValuesIn(kPanCases),
                         [](const ::testing::TestParamInfo<PanCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- HIFFS map area

namespace {

// Nothing; the area's lowest block; a replacement passing the bad top block; a run below the
// area and bad blocks inside it.
#define HIFFS_BAD_SETS {{}, {1002}, {7, 1023}, {7, 8, 9, 1003, 1021, 1022}}

// The image is built in the test, not in the case: cases are made in every test process.
struct HiffsCase {
  const char* name;
  bool whole_image;
  std::set<uint32_t> bad[4];
};

// The whole image with data above the map positions (left out), or a short one without; the map
// image blocks 1002 and 1003 hold data from page 1 on.
Bytes HiffsImage(bool whole) {
  std::set<uint32_t> data = Set(Range(0, 12));
  data.insert({1002, 1003});
  if (whole) data.insert({1001, 1004, 1010, 1023});
  Bytes img = DataImage(whole ? e2e::kBlocks : 1004, data);
  ErasePageZero(img, {1002, 1003});
  return img;
}

class HiffsJob : public SimFixture, public ::testing::WithParamInterface<HiffsCase> {};

}  // namespace

TEST_P(HiffsJob, MapSectorsOnTheAreasLowestGoodBlocksAndReplacementsFromTheTop) {
  const HiffsCase& c = GetParam();
  const e2e::Case job{c.name, 0xd6, {}, HiffsImage(c.whole_image), {c.bad[0], c.bad[1], c.bad[2], c.bad[3]}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ExpectLayouts(r, [&](int s) { return arearef::HiffsDevice(job.image, c.bad[s - 1], 20); });
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Cases, HiffsJob,
                         ::testing::Values(HiffsCase{"data_above_map_positions", true, HIFFS_BAD_SETS},
                                           HiffsCase{"short_image", false, HIFFS_BAD_SETS}),
                         [](const ::testing::TestParamInfo<HiffsCase>& i) { return std::string(i.param.name); });

// Through the runner: the device files and the report.
TEST(HiffsNandjob, DeviceFilesHoldTheMapSectors) {
  const e2e::Case job{"hiffs_nandjob", 0xd6, {}, HiffsImage(false), HIFFS_BAD_SETS, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.report["scheme"]["name"], "MTK_MTD_MP");
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) { return arearef::HiffsDevice(job.image, job.bad[s - 1], 20).dev; });
}

// A maximum above 118 is refused at set-up: a bad job, its 553 in the report, no device written.
TEST(HiffsNandjob, MaximumAbove118IsABadJob) {
  const Bytes img = e2e::Image(2);
  const std::set<uint32_t> bad[4];
  const e2e::NandjobRun run({"--scheme", "0xd6", "--param", "BB: max allowed=119"}, img, bad);
  ASSERT_FALSE(run.dir.empty());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.outcome.err.find("Too many bad block allowed"), std::string::npos) << run.outcome.err;
  const nlohmann::json report = run.Report();
  ASSERT_FALSE(report.is_null());
  bool found = false;
  for (const auto& op : report["operations"])
    if (op.contains("error") && op["error"].is_object() && op["error"]["code"] == 553 &&
        op["error"]["message"] == "Too many bad block allowed")
      found = true;
  EXPECT_TRUE(found) << report.dump();
  for (int s = 1; s <= 4; ++s) EXPECT_FALSE(std::filesystem::exists(run.Device(s))) << s;
}

// ---------------------------------------------------------------- Hyundai reserved block area

namespace {

// Twenty bad user blocks (the last on the RBA's first block); one; bad RBA blocks passed and
// not; a bad map block, which fails its socket alone.
#define HYUNDAI_BAD_SETS {Set(Range(1, 20)), {5}, {5, 1003, 1021}, {6, 1022}}

// User data, data in the RBA (never programmed) and in the map blocks from page 1 on.
Bytes HyundaiImage() {
  std::set<uint32_t> data = Set(Range(0, 24));
  data.insert({500, 1001, 1002, 1010, 1021, 1022, 1023});
  Bytes img = DataImage(e2e::kBlocks, data);
  ErasePageZero(img, {1022, 1023});
  return img;
}

class HyundaiJob : public SimFixture {};

}  // namespace

TEST_F(HyundaiJob, MapPagesOnTheTopBlocksAndReplacementsFromTheRba) {
  const e2e::Case job{"hyundai", 0xda, {}, HyundaiImage(), HYUNDAI_BAD_SETS, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ExpectLayouts(r, [&](int s) { return arearef::HyundaiDevice(job.image, job.bad[s - 1], s); });
  EXPECT_EQ(r.LinesStarting("Device Total Blocks="),
            std::vector<std::string>{"Device Total Blocks=1024, Reserved Area Blocks = 20"});
  r.ExpectNoDoublePrograms();
}

TEST(HyundaiNandjob, DeviceFilesHoldTheMapPages) {
  const e2e::Case job{"hyundai_nandjob", 0xda, {}, HyundaiImage(), HYUNDAI_BAD_SETS, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  // The socket with the bad map block fails; no operation reports an error.
  EXPECT_EQ(r.run->exit_code, 1) << r.run->outcome.err;
  ASSERT_TRUE(r.report.is_object());
  for (const auto& op : r.report["operations"]) EXPECT_TRUE(op["error"].is_null()) << op.dump();
  EXPECT_EQ(r.report["scheme"]["name"], "HYUNDAI");
  r.ExpectSockets([&](int s) { return arearef::HyundaiDevice(job.image, job.bad[s - 1], s).ok; });
  r.ExpectEverySocket([&](int s) { return arearef::HyundaiDevice(job.image, job.bad[s - 1], s).dev; });
}
