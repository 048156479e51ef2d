// Whole XSR/GBBM jobs on four sockets with bad blocks in both user areas, at the RBA start,
// inside the RBA and at the last block, from short image files and from images that cover the
// control positions: every device byte for byte against the control-block layouts (headers,
// maps, partition and EPIA sectors, spare pieces and their check bytes), the data in place or
// replaced, nothing else in the RBA.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "ReplaceReference.h"
#include "SimFixture.h"
#include "XsrReference.h"

using e2e::Bytes;
using replref::XsrLayout;
namespace xsr = replref::xsr;

namespace {

const uint32_t kRbaStart = 1004, kUba = 2, kUnlocked = 10;

std::map<std::string, ULONG> Areas() {
  return {{"RBA area: Start block", kRbaStart},
          {"RBA area: Number of blocks", 1024 - kRbaStart},
          {"UBA area: Start block", kUba},
          {"Unlocked area: Start block", kUnlocked}};
}

// Socket 1 none; 2 a locked and an unlocked bad block and the RBA start; 3 one below the UBA
// start, both areas, inside the RBA and the last block; 4 more than the RBA leaves (fails alone).
std::set<uint32_t> TooMany(uint32_t n) {
  std::set<uint32_t> s;
  for (uint32_t b = 30; b < 30 + n; ++b) s.insert(b);
  return s;
}

// An image of the whole device whose blocks 0-5 and 1000-1023 hold data (spare FF): the control
// positions (1002-1007) and the last block have pages of their own.
bool FullHasData(uint32_t b) { return b < 6 || b >= 1000; }
void FullPage(uint32_t block, uint32_t page, uint8_t* out) {
  for (uint32_t i = 0; i < e2e::kPage; ++i)
    out[i] = FullHasData(block) && i < e2e::kMain ? uint8_t((block * 31 + page * 7 + i) & 0x7F) : 0xFF;
}
std::set<uint32_t> FullUsed() {
  std::set<uint32_t> u;
  for (uint32_t b = 0; b < 1024; ++b)
    if (FullHasData(b)) u.insert(b);
  return u;
}

struct Image {
  const char* name;
  bool full;
};
const Image kImages[] = {{"short", false}, {"full", true}};

e2e::Case JobOf(const char* name, ULONG scheme, std::map<std::string, ULONG> values, bool full, uint32_t too_many) {
  e2e::Case job{name, scheme, std::move(values), {}, {{}, {3, 20, 1004}, {1, 5, 15, 1010, 1023}, TooMany(too_many)}, {}};
  if (full) {
    job.source = &FullPage;
    job.source_blocks = 1024;
  } else {
    job.image = e2e::Image(12, {6});
  }
  return job;
}

std::set<uint32_t> UsedOf(const e2e::Case& job) { return job.source ? FullUsed() : e2e::UsedBlocks(job.image); }
void ExpectOutcome(const e2e::Outcome& r, const std::function<XsrLayout(int)>& layout, const std::string& fail_line) {
  r.ExpectNoOperationError();
  r.ExpectSockets([&](int s) { return layout(s).ok; });
  for (int s = 1; s <= 4; ++s) {
    if (layout(s).ok) continue;
    const std::string line = fail_line + std::to_string(s);
    EXPECT_TRUE(std::any_of(r.result.event_log.begin(), r.result.event_log.end(),
                            [&](const std::string& l) { return l.rfind(line, 0) == 0; }))
        << line;
  }
  r.ExpectEverySocket([&](int s) { return layout(s).dev; });
  r.ExpectNoDoublePrograms();
}

// ---------------------------------------------------------------- Samsung GBBM2_UPCB

struct UpcbCase {
  Image image;
  ULONG location;  // "LPCB location in image file"
};

class UpcbJob : public SimFixture, public ::testing::WithParamInterface<UpcbCase> {};

// The UPCB, its partner and the LPCB over the image's pages their location names.
XsrLayout UpcbLayout(const e2e::Case& job, int s, ULONG location) {
  XsrLayout l = replref::Xsr(UsedOf(job), job.bad[s - 1], kRbaStart, kUba, kUnlocked, 3);
  if (l.ok) xsrref::UpcbPages(l, job.source ? job.source : e2e::PagesOf(job.image), uint32_t(location));
  return l;
}

TEST_P(UpcbJob, DevicesHoldImageReplacementsAndControlBlocks) {
  const UpcbCase& c = GetParam();
  std::map<std::string, ULONG> values = Areas();
  values["OS: Start block"] = 0;
  values["OS: Number of blocks"] = 0;
  values["LPCB location in image file"] = c.location;
  const e2e::Case job = JobOf("upcb", 0x1c, values, c.image.full, 18);
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, "Samsung GBBM2_UPCB");
  ExpectOutcome(r, [&](int s) { return UpcbLayout(job, s, c.location); }, "To many bad blocks on Skt");
  const char* const lines[] = {"m_LPCB_Location=0, Next block after UPCB#2", "m_LPCB_Location=1, Last block of device image",
                               "m_LPCB_Location=2, Last block of device image (DLL handle)"};
  EXPECT_EQ(r.LinesStarting("m_LPCB_Location"), std::vector<std::string>{lines[c.location]});
}

INSTANTIATE_TEST_SUITE_P(Cases, UpcbJob,
                         ::testing::Values(UpcbCase{kImages[0], 0}, UpcbCase{kImages[1], 0}, UpcbCase{kImages[1], 1},
                                           UpcbCase{kImages[0], 2}),
                         [](const ::testing::TestParamInfo<UpcbCase>& i) {
                           return std::string(i.param.image.name) + "_location" + std::to_string(i.param.location);
                         });

// ---------------------------------------------------------------- GBBM v2.2

const char kEpia1[] = "EPIA one";
const std::string kEpia2(300, 'x');  // longer than its field

std::map<std::string, ULONG> V22Values() {
  std::map<std::string, ULONG> v = Areas();
  v["NumOfPartEntry"] = 2;
  v["Partition 1 ID"] = 0x10, v["Partition 1 Attribute"] = 0x1, v["Partition 1 Start"] = 0, v["Partition 1 Length"] = 200;
  v["Partition 2 ID"] = 0x20, v["Partition 2 Attribute"] = 0x2, v["Partition 2 Start"] = 200, v["Partition 2 Length"] = 802;
  v["EPIAID"] = 0x12345678;
  v["EPIASize"] = 0x1000;
  return v;
}

// The EPIA sector in the UPCB and its partner, the partition sector in the LPCB.
XsrLayout V22Layout(const e2e::Case& job, int s) {
  XsrLayout l = replref::Xsr(UsedOf(job), job.bad[s - 1], kRbaStart, kUba, kUnlocked, 6);
  if (l.ok)
    xsrref::V22Pages(l, xsr::Epia(0x12345678, 0x1000, kEpia1, kEpia2),
                     xsr::PartInfo(0x00011000, {{0x10, 0x1, 0, 200}, {0x20, 0x2, 200, 802}}));
  return l;
}

struct V22Case {
  Image image;
  ULONG scheme;
};

class V22Job : public SimFixture, public ::testing::WithParamInterface<V22Case> {};

TEST_P(V22Job, DevicesHoldImageReplacementsAndControlBlocks) {
  const V22Case& c = GetParam();
  e2e::Case job = JobOf("v22", c.scheme, V22Values(), c.image.full, 15);
  job.strings = {{"EPIAInf1", kEpia1}, {"EPIAInf2", kEpia2}};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, c.scheme == 0x5f ? "GBBM v2.2 for SMD Image Format" : "AMAX GBBM v2.2");
  ExpectOutcome(r, [&](int s) { return V22Layout(job, s); }, "To many bad blocks on Skt");
}

INSTANTIATE_TEST_SUITE_P(Cases, V22Job,
                         ::testing::Values(V22Case{kImages[0], 0x5f}, V22Case{kImages[1], 0x5f},
                                           V22Case{kImages[0], 0x70}, V22Case{kImages[1], 0x70}),
                         [](const ::testing::TestParamInfo<V22Case>& i) {
                           return std::string(i.param.image.name) + (i.param.scheme == 0x5f ? "_smd" : "_amax");
                         });


// ---------------------------------------------------------------- six positions with a partition list

std::map<std::string, ULONG> PartitionValues(bool bytes) {
  std::map<std::string, ULONG> v;
  const ULONG unit = bytes ? 64 * 2048 : 1;
  v["Partition 1 ID"] = 0x10, v["Partition 1 Attribute"] = 1, v["Partition 1 Start"] = 0, v["Partition 1 Length"] = 8 * unit;
  v["Partition 2 ID"] = 0x20, v["Partition 2 Attribute"] = 2, v["Partition 2 Start"] = 8 * unit;
  v["Partition 2 Length"] = 100 * unit;
  v["Partition 3 ID"] = 0x30, v["Partition 3 Attribute"] = 3, v["Partition 3 Start"] = 108 * unit;  // no Length: ends
  if (bytes) v["Partition Table Format start size"] = 1;
  return v;
}
const std::vector<std::array<uint32_t, 4>> kTwoPartitions = {{0x10, 1, 0, 8}, {0x20, 2, 8, 100}};

class PiaJob : public SimFixture, public ::testing::WithParamInterface<Image> {};

TEST_P(PiaJob, DevicesHoldImageReplacementsAndControlBlocks) {
  std::map<std::string, ULONG> values = Areas();
  for (const auto& v : PartitionValues(GetParam().full)) values.insert(v);
  const e2e::Case job = JobOf("pia", 0x4d, values, GetParam().full, 15);
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, "Samsung GBBM2.2 For PIA File");
  // Two read; 1 + the one whose Start is not 0.
  ExpectOutcome(
      r,
      [&](int s) {
        XsrLayout l = replref::Xsr(UsedOf(job), job.bad[s - 1], kRbaStart, kUba, kUnlocked, 6);
        if (l.ok) xsrref::PartitionPages(l, 0x00011000, kTwoPartitions, true, l.control[4]);
        return l;
      },
      "To many bad blocks on Skt");
  EXPECT_EQ(r.LinesStarting("Partition info number"), std::vector<std::string>{"Partition info number is 2 \n"});
  EXPECT_EQ(r.LinesStarting("Last partition info"),
            std::vector<std::string>{"Last partition info = 2, ID =   20, Attribute =    2, Start = " +
                                     std::string(GetParam().full ? "100000" : "   8") + ", m_Length = " +
                                     std::string(GetParam().full ? "C80000" : "  64") + ", \n"});
}

INSTANTIATE_TEST_SUITE_P(Cases, PiaJob, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<Image>& i) { return std::string(i.param.name); });

// ADI: RBA 1004 to 1023 ending the device, boot loader of 4 blocks in the boot area 0 to 7.
class AdiJob : public SimFixture, public ::testing::WithParamInterface<Image> {};

TEST_P(AdiJob, DevicesHoldBootAreaImageReplacementsAndControlBlocks) {
  std::map<std::string, ULONG> values = {{"RBA area: Start block", kRbaStart},
                                         {"RBA area: Number of blocks", 1024 - kRbaStart},
                                         {"Unlocked area: Start block", kUnlocked},
                                         {"BootCode SizeBlock", 4}};
  for (const auto& v : PartitionValues(false)) values.insert(v);
  e2e::Case job = JobOf("adi", 0xac, values, GetParam().full, 0);
  // Socket 2: bad blocks in the boot area, both user areas, the RBA start; 3: below the
  // unlocked start, inside the RBA, the last block; 4: more boot-area bad blocks than it absorbs.
  job.bad[1] = {3, 9, 20, 1004};
  job.bad[2] = {1, 5, 15, 1010, 1023};
  job.bad[3] = {1, 2, 3, 4, 6};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  ASSERT_EQ(r.result.scheme_name, "XSR with ADI solution");
  ExpectOutcome(
      r,
      [&](int s) {
        XsrLayout l = replref::XsrAdi(UsedOf(job), job.bad[s - 1], kRbaStart, kUnlocked, 4);
        if (l.ok) xsrref::PartitionPages(l, 0x00010000, kTwoPartitions, false, l.control[5]);
        return l;
      },
      "There are too many bad blocks in BootLoader Area on the device need:4 blocks of padding on DUT");
}

INSTANTIATE_TEST_SUITE_P(Cases, AdiJob, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<Image>& i) { return std::string(i.param.name); });

}  // namespace

// ---------------------------------------------------------------- through the runner

// "Samsung GBBM2" cannot write its control blocks on 2,048-byte pages: refused at set-up, with
// the report, before any device is touched.
TEST(XsrNandjob, Gbbm2IsRefusedAtSetUpOnThisPart) {
  const Bytes img = e2e::Image(4);
  const std::set<uint32_t> bad[4];
  const e2e::NandjobRun run({"--scheme", "0x21", "--param", "RBA area: Start block=1004", "--param",
                             "RBA area: Number of blocks=20", "--param", "UBA area: Start block=0", "--param",
                             "Unlocked area: Start block=10", "--param", "OS: Start block=0", "--param",
                             "OS: Number of blocks=0"},
                            img, bad);
  ASSERT_FALSE(run.dir.empty());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.outcome.err.find("error 552"), std::string::npos) << run.outcome.err;
  EXPECT_NE(run.outcome.err.find("Under development."), std::string::npos) << run.outcome.err;
  const nlohmann::json report = run.Report();
  ASSERT_FALSE(report.is_null());
  EXPECT_EQ(report["scheme"]["name"], "Samsung GBBM2");
  for (int s = 1; s <= 4; ++s) EXPECT_FALSE(std::filesystem::exists(run.Device(s))) << "Skt" << s;
}

// An AMAX job from the runner: its device files hold what the layouts say, the EPIA texts given
// as text parameters.
TEST(XsrNandjob, AmaxJobLeavesExactDeviceFiles) {
  e2e::Case job{"amax", 0x70, V22Values(), e2e::Image(8, {6}), {{}, {3, 20, 1004}, {1, 15, 1023}, {}}, {}};
  job.args = {"--param", std::string("EPIAInf1=") + kEpia1, "--param", "EPIAInf2=" + kEpia2};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  EXPECT_EQ(r.report["scheme"]["name"], "AMAX GBBM v2.2");
  r.ExpectSockets([](int) { return true; });
  r.ExpectEverySocket([&](int s) { return V22Layout(job, s).dev; });
}
