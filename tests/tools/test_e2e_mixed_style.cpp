// Whole jobs of the mixed-style partition scheme on four sockets with different bad blocks: a
// skip partition and a map partition packed from the device's end, every device compared byte for
// byte with what MixedStyleReference.h works out (placement, the map pages' bitmap, sector 1's
// byte, signatures and parity); a socket over its partition's limit failing alone with operation
// 7; then a re-programming job whose bad blocks come from the maps on the devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tools/E2EKit.h"
#include "tools/MixedStyleReference.h"

namespace {

const ULONG kMixed = 0x9c;
const uint32_t kImageBlocks = 40;

// Partition 1: blocks 0-99, 90 data blocks, skipping forward (no attribute: style 1, 10 bad
// blocks allowed). Partition 2: blocks 1014-1023, its last 2 image blocks packed backward with a
// map page each (style 2, maxBB by its style).
const std::vector<mixedref::Part> kParts = {{0, 99, 90, 1}, {1014, 1023, 2, 2}};

std::map<std::string, ULONG> Values() {
  return {{"QMP Partition 1 Start", 0},       {"QMP Partition 1 End", 99},      {"QMP Partition 1 Length", 90},
          {"QMP Partition 2 Start", 1014},    {"QMP Partition 2 End", 1023},    {"QMP Partition 2 Length", 2},
          {"QMP Partition 2 Attribute", 0xFFFF0002u}};
}

// Skt2: bad blocks in partition 1 and its map block 1023 (the maps go to 1022 and 1021); Skt3:
// three at partition 1's start and 1020, 1022; Skt4: eleven in partition 1, one over its limit.
const std::set<uint32_t> kBad[4] = {
    {}, {5, 50, 1023}, {1, 2, 3, 1020, 1022}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}};

e2e::Device DeviceOf(const std::set<uint32_t>& bad, const e2e::Bytes& image) {
  const mixedref::Device want = mixedref::Expect(kParts, bad, kImageBlocks);
  e2e::Device d = e2e::Placed(want.image_of, bad);
  for (uint32_t b : want.map_blocks)
    d.pages[b * e2e::kPages] = mixedref::MapPage(
        bad, b, b < kImageBlocks ? e2e::ImagePage(image, b, 0) : e2e::Bytes(e2e::kPage, 0xFF));
  return d;
}

std::vector<std::string> EventLog(const nlohmann::json& report) {
  std::vector<std::string> lines;
  for (const auto& l : report["event_log"]) lines.push_back(l.get<std::string>());
  return lines;
}

TEST(MixedStyleNandjob, SkipAndMapPartitionsThenARe_programmingJobReadsTheMaps) {
  const e2e::Case c{"mixed", kMixed, Values(), e2e::Image(kImageBlocks), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(mixedref::Expect(kParts, kBad[s - 1], kImageBlocks).fails, s == 4);
  const e2e::Outcome out = e2e::RunSchemeJob(c);
  EXPECT_EQ(out.run->exit_code, 1) << out.run->outcome.err;  // socket 4 fails
  ASSERT_TRUE(out.report.is_object());
  for (const auto& op : out.report["operations"]) EXPECT_TRUE(op["error"].is_null()) << op.dump();
  out.ExpectSockets([](int s) { return s != 4; });
  EXPECT_EQ(out.report["sockets"][3]["failed_op"], int(AlgorithmTypes::DEV_OP_BBSCAN_INCOMPLETE));
  // User socket 4 is DUT index 0.
  const std::vector<std::string> log = EventLog(out.report);
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "There are too many bad blocks(11) in partition#0 on DUT0, only #10 BB allowed\n"),
            1);
  out.ExpectEverySocket([&](int s) { return DeviceOf(kBad[s - 1], c.image); });
  // The known sector answer: a sector without bad blocks.
  const e2e::Bytes page = e2e::ReadPage(out.Device(1), 1023 * e2e::kPages);
  EXPECT_EQ(e2e::Bytes(page.begin() + 528 + 518, page.begin() + 528 + 528),
            (e2e::Bytes{0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
  EXPECT_EQ(page[528 + 512], 0x01);

  // Re-programming the three programmed devices in place: the scan reads the maps (table style),
  // and the job leaves the same bytes.
  const std::string report = out.run->dir + "/again.json";
  std::vector<std::string> args = {"--quiet",   "--scheme",  "0x9c", "--sockets", "1,2,3", "--devices",
                                   out.run->devices, "--image", out.run->dir + "/image.raw", "--report", report,
                                   "--param",   "bad block detection=1"};
  for (const auto& v : c.values) args.insert(args.end(), {"--param", v.first + "=" + std::to_string(v.second)});
  const nandjob::Outcome again = nandjob::Run(args);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  std::ifstream in(report);
  const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(r.is_object());
  const std::vector<std::string> log2 = EventLog(r);
  EXPECT_NE(std::find(log2.begin(), log2.end(), "BBM Use BBMARK_TABLE BB mark style\n"), log2.end());
  for (int s = 1; s <= 3; ++s) {
    const auto& js = r["sockets"][size_t(s - 1)];
    EXPECT_TRUE(js["passed"].get<bool>()) << "Skt" << s;
    std::set<uint32_t> found;
    for (const auto& b : js["bad_blocks"]) found.insert(b.get<uint32_t>());
    EXPECT_EQ(found, kBad[s - 1]) << "Skt" << s;
    sim::SimNand dev;
    ASSERT_TRUE(dev.LoadRaw(out.run->Device(s)));
    e2e::ExpectDevice(dev, DeviceOf(kBad[s - 1], c.image), c.image, "again Skt" + std::to_string(s));
  }
}

}  // namespace
