// Whole jobs of the schemes that number their partitions their own way, on four sockets with
// different bad blocks: the counted partitions with a data offset and the NComputing form's holes
// and block-7 rule, the three code-and-file-system forms, and the Palm partitions at their
// limits. Every device is compared byte for byte with what OwnNumberingReference.h works out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/E2EKit.h"
#include "tools/OwnNumberingReference.h"

namespace {

const ULONG kV21 = 0x73, kNC = 0xb6, kEFS = 0x9, k6280 = 0x38, kSkipEFS = 0x2b, kPalm = 0x5d;
const uint32_t kMaxBad = 20;  // the part's bad-block maximum
const uint32_t kEfsProgBlocks = e2e::kBlocks - kMaxBad;
// The image files' data: the host presents the whole image, the blocks past them read erased
// (unused), so a job programs what the file holds.
const uint32_t kImage = 160, kSmallImage = 64;

void ImagePage(uint32_t b, uint32_t p, uint8_t* out) {
  for (uint32_t i = 0; i < e2e::kPage; ++i) out[i] = jobimage::Byte(b, p, i);
}

e2e::Case CaseOf(const std::string& name, ULONG scheme, const std::map<std::string, uint32_t>& values,
                 const std::set<uint32_t> (&bad)[4], uint32_t image_blocks) {
  e2e::Case c{name, scheme, {}, {}, {bad[0], bad[1], bad[2], bad[3]}, {}};
  for (const auto& v : values) c.values[v.first] = v.second;
  c.source = ImagePage;
  c.source_blocks = image_blocks;
  return c;
}

// A socket the scheme fails after the scan is left as it came, erased with its factory marks.
e2e::Device DeviceOf(const ownref::Device& want, const std::set<uint32_t>& bad) {
  return e2e::Placed(want.fails ? std::vector<long>(ownref::kDevBlocks, -1) : want.image_of, bad);
}

std::vector<std::string> LinesOf(const sim::JobResult& r, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : r.event_log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class OwnNumberingJob : public SimFixture {
 protected:
  // Plays the case and compares every socket with its reference.
  e2e::Outcome Play(const e2e::Case& c, const std::function<ownref::Device(int)>& ref) {
    e2e::Outcome out = e2e::RunSchemeJob(c, *prog);
    EXPECT_TRUE(out.result.bound);
    EXPECT_EQ(out.result.scheme_name, sim::SchemeName(c.scheme));
    out.ExpectNoOperationError();
    out.ExpectSockets([&](int s) { return !ref(s).fails && ref(s).program_fails_at < 0; });
    out.ExpectEverySocket([&](int s) { return DeviceOf(ref(s), c.bad[s - 1]); });
    out.ExpectNoDoublePrograms();
    for (int s = 1; s <= 4; ++s) {
      const sim::SocketResult& got = out.result.sockets[size_t(s - 1)];
      if (ref(s).fails) {
        EXPECT_EQ(got.failed_op, AlgorithmTypes::READ) << c.name << " Skt" << s;
      }
    }
    return out;
  }
};

// ---------------------------------------------------------------- counted partitions

// Image blocks 0 and 1 precede the device's data: image block 2 + d carries device block d's.
TEST_F(OwnNumberingJob, V21WithADataOffset) {
  const std::vector<ownref::Partition> parts = {{0, 99, 90}, {100, 1023, 900}};
  // Skt1: bad blocks in both partitions; Skt2: at the partitions' edges; Skt3: partition 0 over
  // its ten spare blocks; Skt4: none.
  const std::set<uint32_t> bad[4] = {
      {5, 6, 500}, {99, 100, 1023}, {1, 2, 3, 4, 10, 20, 30, 40, 50, 60, 70}, {}};
  const e2e::Case c = CaseOf("v21_offset", kV21, ownref::CountedParams(parts, 2), bad, kImage);
  auto ref = [&](int s) { return ownref::Counted(parts, 2, false, bad[s - 1], kImage); };
  const e2e::Outcome out = Play(c, ref);
  EXPECT_TRUE(ref(3).fails);
  EXPECT_EQ(LinesOf(out.result, "Not enough"), std::vector<std::string>{"Not enough blocks in partition 0 on DUT3 \n"});
  // Image blocks 0 and 1 are on no device.
  for (int s : {1, 2, 4}) EXPECT_EQ(ref(s).image_of[0], 2);
}

// Partition 0 one to one: its bad blocks are holes on their socket alone, which still passes;
// a bad block 7 fails the socket once for each later partition.
TEST_F(OwnNumberingJob, NcHolesInTheFirstPartitionAndBlockSeven) {
  const std::vector<ownref::Partition> parts = {{0, 9, 10}, {10, 99, 85}, {100, 1023, 900}};
  const std::set<uint32_t> bad[4] = {{3, 50}, {7}, {1, 9, 15, 1000}, {}};
  const e2e::Case c = CaseOf("nc_holes", kNC, ownref::CountedParams(parts, 0), bad, kImage);
  auto ref = [&](int s) { return ownref::Counted(parts, 0, true, bad[s - 1], kImage); };
  const e2e::Outcome out = Play(c, ref);
  EXPECT_FALSE(ref(1).fails);
  EXPECT_EQ(ref(1).image_of[3], -1);  // the hole
  EXPECT_EQ(ref(1).image_of[4], 4);
  EXPECT_TRUE(ref(2).fails);
  EXPECT_EQ(LinesOf(out.result, "Block#7"),
            (std::vector<std::string>{"Block#7 is bad on DUT2 \n", "Block#7 is bad on DUT2 \n"}));
  EXPECT_TRUE(LinesOf(out.result, "Not enough").empty());
}

// ---------------------------------------------------------------- code and file system

struct EfsCase {
  const char* name;
  ULONG scheme;
  ownref::EfsForm form;
  int failing;  // the socket its own test fails, besides socket 4 (padding over in every form)
};

class EfsJob : public OwnNumberingJob, public ::testing::WithParamInterface<EfsCase> {};

// Code 10, image FS start 14, device FS start 16: six blocks of padding. Skt1 has bad blocks
// before and after the FS start; Skt2 a bad FS start block; Skt3 three before and four after;
// Skt4 seven before.
TEST_P(EfsJob, CodeAndFileSystemWhereTheyBelong) {
  const EfsCase& e = GetParam();
  const std::set<uint32_t> bad[4] = {{3, 12, 20}, {16}, {1, 2, 3, 100, 200, 300, 400}, {1, 2, 3, 4, 5, 6, 7}};
  const std::map<std::string, uint32_t> values = {
      {"EFS: Boot/Code Partition Size", 10}, {"EFS: Image Start block", 14}, {"EFS: Device Start block", 16}};
  const e2e::Case c = CaseOf(e.name, e.scheme, values, bad, kSmallImage);
  auto ref = [&](int s) { return ownref::Efs(e.form, 10, 14, 16, bad[s - 1], kSmallImage, kEfsProgBlocks); };
  const e2e::Outcome out = Play(c, ref);
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(ref(s).fails, s == 4 || s == e.failing) << "Skt" << s;
  std::vector<std::string> lines = {
      "There are too many bad blocks before the FS start on the device need:6 blocks of padding on DUT4 \n"};
  if (e.form == ownref::EFS_REFERENCE) lines.insert(lines.begin(), "Device FS Start block is bad on DUT 2.");
  // The whole count comes first: socket 4's seven bad blocks are over it too.
  if (e.form == ownref::EFS_6280)
    lines = {"Reserved block array too small, need:7 blocks on DUT4 \n",
             "Reserved block array too small, need:7 blocks on DUT3 \n"};
  std::vector<std::string> got = LinesOf(out.result, "Device FS"), more = LinesOf(out.result, "There are");
  const std::vector<std::string> reserved = LinesOf(out.result, "Reserved");
  got.insert(got.end(), reserved.begin(), reserved.end());
  got.insert(got.end(), more.begin(), more.end());
  EXPECT_EQ(got, lines);
}

INSTANTIATE_TEST_SUITE_P(Forms, EfsJob,
                         ::testing::Values(EfsCase{"msm6100", kEFS, ownref::EFS_REFERENCE, 2},
                                           EfsCase{"msm6280", k6280, ownref::EFS_6280, 3},
                                           EfsCase{"skip", kSkipEFS, ownref::EFS_SKIP, 0}),
                         [](const ::testing::TestParamInfo<EfsCase>& i) { return std::string(i.param.name); });

// A file-system block placed past the device is refused by the engine on that socket at that
// block, never wrapped: each socket holds everything before it and nothing else.
TEST_F(OwnNumberingJob, EfsFileSystemPastTheDeviceFailsThatSocketAtThatBlock) {
  const uint32_t image_blocks = 30;
  const std::set<uint32_t> bad[4] = {{1018}, {}, {5}, {}};
  const std::map<std::string, uint32_t> values = {
      {"EFS: Boot/Code Partition Size", 10}, {"EFS: Image Start block", 20}, {"EFS: Device Start block", 1015}};
  e2e::Case c = CaseOf("efs_past_device", kEFS, values, bad, image_blocks);
  c.ops = {"erase", "program"};
  const e2e::Outcome out = e2e::RunSchemeJob(c, *prog);
  for (int s = 1; s <= 4; ++s) {
    const ownref::Device want = ownref::Efs(ownref::EFS_REFERENCE, 10, 20, 1015, bad[s - 1], image_blocks,
                                            kEfsProgBlocks);
    ASSERT_EQ(want.program_fails_at, s == 1 ? 28 : 29) << "Skt" << s;
    const sim::SocketResult& got = out.result.sockets[size_t(s - 1)];
    EXPECT_FALSE(got.passed) << "Skt" << s;
    EXPECT_EQ(got.failed_op, AlgorithmTypes::DEV_OP_PROGRAM) << "Skt" << s;
    EXPECT_EQ(got.fail_block, want.program_fails_at) << "Skt" << s;
    EXPECT_EQ(LinesOf(out.result, "Image block " + std::to_string(want.program_fails_at) + " translates").size(),
              s == 1 ? 1u : 3u);
    e2e::ExpectDevice(out.Device(s), DeviceOf(want, bad[s - 1]), ImagePage, "Skt" + std::to_string(s));
    EXPECT_EQ(out.Device(s).ProtocolErrors(), 0u);
  }
  out.ExpectNoDoublePrograms();
}

// The skip form leaves a gap block out of the erase map once its placement reaches the FS start
// on some socket; a device block another socket programs is still erased first. Played on
// devices that hold an earlier job's data.
TEST_F(OwnNumberingJob, EfsSkipFormErasesEveryBlockItProgrammes) {
  const std::set<uint32_t> bad[4] = {{3}, {1, 2, 3, 4}, {}, {}};
  const std::map<std::string, uint32_t> values = {
      {"EFS: Boot/Code Partition Size", 10}, {"EFS: Image Start block", 14}, {"EFS: Device Start block", 14}};
  // The earlier job: the same scheme with no gap, other data over the first 40 blocks.
  e2e::Case first{"earlier", kSkipEFS, {}, {}, {bad[0], bad[1], bad[2], bad[3]}, {}};
  first.values = {{"EFS: Boot/Code Partition Size", 14}, {"EFS: Image Start block", 14}, {"EFS: Device Start block", 18}};
  first.source = [](uint32_t b, uint32_t p, uint8_t* out) {
    for (uint32_t i = 0; i < e2e::kPage; ++i) out[i] = jobimage::Byte(b + 7, p, i);
  };
  first.source_blocks = 40;
  const e2e::Outcome earlier = e2e::RunSchemeJob(first, *prog);
  for (int s = 1; s <= 4; ++s) ASSERT_TRUE(earlier.result.sockets[size_t(s - 1)].passed);
  ASSERT_TRUE(sim::DeviceOfSocket(*prog, 2).PageProgrammed(13 * e2e::kPages));

  const e2e::Case c = CaseOf("skip_efs_over_data", kSkipEFS, values, bad, 40);
  // Skt2's code partition reaches device block 13, where Skt1's gap block 13 would reach the FS start.
  auto ref = [&](int s) { return ownref::Efs(ownref::EFS_SKIP, 10, 14, 14, bad[s - 1], 40, kEfsProgBlocks); };
  ASSERT_EQ(ref(2).image_of[13], 9);
  Play(c, ref);
}

// ---------------------------------------------------------------- Palm

// Boot code 0-9 with two spare blocks, tokens 10-19 with three, OS image from 20: Skt1 at both
// limits, Skt2 over the boot-code limit, Skt3 over the tokens limit.
TEST_F(OwnNumberingJob, PalmPartitionsAtTheirLimits) {
  const ownref::Palm palm{2, 3, 10, 20};
  const std::set<uint32_t> bad[4] = {{1, 9, 10, 11, 19, 25, 500}, {1, 2, 3}, {12, 13, 14, 15}, {}};
  const e2e::Case c = CaseOf("palm_limits", kPalm, palm.Params(), bad, kSmallImage);
  const uint32_t prog_blocks = e2e::kBlocks - kMaxBad + 2 + 3;
  auto ref = [&](int s) { return ownref::PalmLayout(palm, bad[s - 1], kSmallImage, prog_blocks); };
  const e2e::Outcome out = Play(c, ref);
  EXPECT_FALSE(ref(1).fails);
  // The lines name the DUT index: socket 2 is DUT index 2, socket 3 index 1.
  EXPECT_EQ(LinesOf(out.result, "There are too many"),
            (std::vector<std::string>{"There are too many bad blocks#4 in tokens partition on DUT1 \n",
                                      "There are too many bad blocks#3 in bootcode partition on DUT2 \n"}));
  EXPECT_EQ(ref(1).image_of[12], 10) << "Skt1's tokens start after its bad blocks 10 and 11";
}

// ---------------------------------------------------------------- through the nandjob program

// A 0x73 job with a data offset of one block through the runner binary, every device file
// compared with the reference, one socket failing; the reference for the caller's own checks.
std::function<ownref::Device(int)> PlayV21ThroughNandjob(const std::string& name,
                                                        const std::vector<ownref::Partition>& parts,
                                                        const std::set<uint32_t> (&bad)[4], uint32_t image_blocks) {
  e2e::Case c{name, kV21, {}, e2e::Image(image_blocks), {bad[0], bad[1], bad[2], bad[3]}, {}};
  for (const auto& v : ownref::CountedParams(parts, 1)) c.values[v.first] = v.second;
  const e2e::Outcome out = e2e::RunSchemeJob(c);
  std::function<ownref::Device(int)> ref = [parts, bads = std::vector<std::set<uint32_t>>(bad, bad + 4),
                                            image_blocks](int s) {
    return ownref::Counted(parts, 1, false, bads[size_t(s - 1)], image_blocks);
  };
  out.ExpectSockets([&](int s) { return !ref(s).fails; });
  out.ExpectEverySocket([&](int s) { return DeviceOf(ref(s), bad[s - 1]); });
  EXPECT_EQ(out.run->exit_code, 1);
  return ref;
}

// Data-offset jobs (two partitions, and forty, more than the 28 a fixed set holds) and a Palm
// job through the runner binary: devices left in files, the result in its report.
TEST(OwnNumberingNandjob, V21OffsetAndPalmJobsLeaveExactDeviceFiles) {
  {
    const std::vector<ownref::Partition> parts = {{0, 19, 16}, {20, 39, 16}};
    const uint32_t image_blocks = 1 + 36;  // one offset block, then the data up to partition 1's
    const std::set<uint32_t> bad[4] = {{5}, {19, 20}, {1, 2, 3, 4, 6}, {}};
    const auto ref = PlayV21ThroughNandjob("nandjob_v21", parts, bad, image_blocks);
    EXPECT_TRUE(ref(3).fails);
  }
  {
    // 40 partitions of four blocks, three data and one spare, partitions 2, 7, .. 37 absent.
    // Skt1 skips in partitions 31 and 39; Skt2 has two bad blocks in partition 33, one
    // more than its spare, and fails; Skt3's bad block 7 is in partition 1; Skt4 none.
    std::vector<ownref::Partition> parts(40);
    for (uint32_t j = 0; j < 40; ++j)
      if (j % 5 != 2) parts[j] = ownref::Partition{4 * j, 4 * j + 3, 3};
    const uint32_t image_blocks = 1 + 4 * 39 + 3;  // the offset block, then up to partition 39's data
    const std::set<uint32_t> bad[4] = {{125, 157}, {132, 133}, {7}, {}};
    const auto ref = PlayV21ThroughNandjob("nandjob_v21_forty", parts, bad, image_blocks);
    EXPECT_TRUE(ref(2).fails);
    EXPECT_EQ(ref(1).image_of[126], 126);  // partition 31's data: image block 125 + d on its good blocks
    EXPECT_EQ(ref(1).image_of[157], -1);
    EXPECT_EQ(ref(1).image_of[159], 159);
    EXPECT_EQ(ref(4).image_of[156], 157);
    EXPECT_EQ(ref(4).image_of[28], -1);  // partition 7 absent
  }
  {
    const ownref::Palm palm{1, 2, 6, 12};
    const uint32_t image_blocks = 24;
    const std::set<uint32_t> bad[4] = {{2, 6, 20}, {}, {6, 7, 8}, {1}};
    e2e::Case c{"nandjob_palm", kPalm, {}, e2e::Image(image_blocks), {bad[0], bad[1], bad[2], bad[3]}, {}};
    for (const auto& v : palm.Params()) c.values[v.first] = v.second;
    const e2e::Outcome out = e2e::RunSchemeJob(c);
    auto ref = [&](int s) {
      return ownref::PalmLayout(palm, bad[s - 1], image_blocks, e2e::kBlocks - kMaxBad + 1 + 2);
    };
    out.ExpectSockets([&](int s) { return !ref(s).fails; });
    out.ExpectEverySocket([&](int s) { return DeviceOf(ref(s), bad[s - 1]); });
    EXPECT_TRUE(ref(3).fails);
  }
}

}  // namespace

