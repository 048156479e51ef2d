// Whole jobs through the runner of the MTK MTD partition scheme and the XOR-remapped partition
// scheme, on four sockets with different bad blocks: every device compared byte for byte with
// what MtdXorReference.h works out, and the socket the scheme fails after the scan left as it
// came; the block-pair table scheme's refusal of this part.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tools/E2EKit.h"
#include "tools/MtdXorReference.h"

namespace {

const ULONG kMtd = 0xd5, kXor = 0x56;
const uint32_t kB = mtdxorref::kBlockBytes;

e2e::Case CaseOf(const std::string& name, ULONG scheme, const std::map<std::string, uint32_t>& values,
                 const std::set<uint32_t> (&bad)[4], uint32_t image_blocks) {
  e2e::Case c{name, scheme, {}, e2e::Image(image_blocks), {bad[0], bad[1], bad[2], bad[3]}, {}};
  for (const auto& v : values) c.values[v.first] = v.second;
  return c;
}

bool Logged(const e2e::Outcome& out, const std::string& line) {
  for (const auto& l : out.report["event_log"])
    if (l.get<std::string>() == line) return true;
  ADD_FAILURE() << out.report["event_log"].dump();
  return false;
}

e2e::Outcome Play(const e2e::Case& c, const std::function<mtdxorref::Device(int)>& ref) {
  const e2e::Outcome out = e2e::RunSchemeJob(c);
  EXPECT_EQ(out.run->exit_code, 1) << c.name << ": " << out.run->outcome.err;  // one socket fails in each case
  EXPECT_TRUE(out.report.is_object()) << c.name;
  for (const auto& op : out.report["operations"]) EXPECT_TRUE(op["error"].is_null()) << c.name << ": " << op.dump();
  out.ExpectSockets([&](int s) { return !ref(s).fails; });
  out.ExpectEverySocket([&](int s) { return e2e::Placed(ref(s).image_of, c.bad[s - 1]); });
  return out;
}

// Partition 1's last block is partial (six blocks of data); partition 2 has a size and no start
// (its three image blocks are programmed nowhere); image blocks 35 and 36 lie past every
// partition. Socket 4's seven bad blocks push partition 4's last block past the device.
TEST(MtdNandjob, PartitionsSkipFromBlockZeroAndASocketPushedPastTheDeviceFails) {
  const std::vector<mtdxorref::MtdPart> parts = {{0, 10 * kB},
                                                 {20 * kB, 5 * kB + 100},
                                                 {mtdxorref::kNone, 3 * kB},
                                                 {100 * kB, 8 * kB},
                                                 {1010 * kB, 8 * kB}};
  const std::set<uint32_t> bad[4] = {{}, {3, 15, 17, 101}, {5, 21}, {1000, 1001, 1002, 1003, 1004, 1005, 1006}};
  const e2e::Case c = CaseOf("mtd", kMtd, mtdxorref::MtdParams(parts), bad, 37);
  auto ref = [&](int s) { return mtdxorref::Mtd(parts, bad[s - 1], 37); };
  ASSERT_TRUE(ref(4).fails);
  ASSERT_FALSE(ref(2).fails);
  const mtdxorref::Device two = ref(2);
  EXPECT_EQ(std::find(two.image_of.begin(), two.image_of.end(), 10) - two.image_of.begin(), 23);
  const e2e::Outcome out = Play(c, ref);
  EXPECT_TRUE(Logged(out, "Not enough blocks in partition 4 on SKT 4 \n"));
}

// Partitions in logical blocks; socket 2's bad blocks 992, 1000 and 1001 are logical 0, 8 and 9,
// socket 3's 30 and 960 logical 1022 and 32; socket 4's eleven in logical 0 to 10 are more than
// partition 0's ten spare blocks.
TEST(XorNandjob, LogicalPartitionsOnRemappedBlocks) {
  const std::vector<mtdxorref::QmpPart> parts = {{0, 39, 30}, {40, 99, 50}, {100, 1023, 20}};
  const std::set<uint32_t> bad[4] = {
      {}, {992, 1000, 1001}, {30, 960}, {992, 993, 994, 995, 996, 997, 998, 999, 1000, 1001, 1002}};
  const e2e::Case c = CaseOf("xor", kXor, mtdxorref::QmpParams(parts), bad, 120);
  auto ref = [&](int s) { return mtdxorref::Xor(parts, bad[s - 1], 120); };
  ASSERT_TRUE(ref(4).fails);
  EXPECT_EQ(ref(1).image_of[992], 0);
  EXPECT_EQ(ref(2).image_of[993], 0);
  const e2e::Outcome out = Play(c, ref);
  EXPECT_TRUE(Logged(out, "Not enough blocks in partition 0 on DUT4 \n"));
}

// The block-pair table scheme's pages need 4096-byte pages: on this part the job is refused at
// set-up (exit 2), naming the page size, and no device is touched.
TEST(PairTableNandjob, RefusedOnThisPart) {
  const std::set<uint32_t> bad[4] = {};
  const e2e::Case c = CaseOf("pair_table", 0xb7, {}, bad, 2);
  const e2e::Outcome out = e2e::RunSchemeJob(c);
  EXPECT_EQ(out.run->exit_code, 2) << out.run->outcome.err;
  ASSERT_TRUE(out.report.is_object());
  const auto& init = out.report["operations"][0];
  EXPECT_EQ(init["error"]["code"], 553);
  EXPECT_NE(init["error"]["message"].get<std::string>().find("pages of 2048 + 64 bytes cannot hold them"),
            std::string::npos)
      << init.dump();
}

}  // namespace
