// Whole "Skip with DPS" jobs through the runner on device files whose marks sit in spare bytes 0
// and 53: every device byte for byte against the placement and the boot-table patch worked out
// in tests/tools/SkipReference.h, never from the scheme.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "SkipReference.h"

namespace fs = std::filesystem;
using e2e::Bytes;
using e2e::kBlockBytes;
using e2e::kPage;
using e2e::kPages;

namespace {

const uint32_t kCount = 1004;  // the part's 1,024 image blocks less the bad-block maximum of 20
const std::vector<uint32_t> kDpsMark = {0, 53};

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/nandjob-dps-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) fs::remove_all(path);
  }
};

// Boot-table fields of each boot block's page 0: the word at 52, an increasing run broken at
// entry 12, and entry 15 at the top.
void PutTable(Bytes& img, uint32_t blk) {
  Bytes page(img.begin() + long(blk * kBlockBytes), img.begin() + long(blk * kBlockBytes + kPage));
  skipref::DpsPutWord(page, 52, 998);
  skipref::DpsPutWord(page, 68, 0x11111111);
  const uint32_t entries[16] = {0, 2, 5, 9, 17, 640, 998, 999, 1000, 1001, 1002, 1003, 3, 700, 4, 1023};
  for (uint32_t k = 0; k < 16; ++k) skipref::DpsPutWord(page, skipref::DpsEntryBlockAt(k), entries[k]);
  std::copy(page.begin(), page.end(), img.begin() + long(blk * kBlockBytes));
}

TEST(SkipDpsNandjob, BootBlocksOnTheTopGoodBlocksWithEachSocketsTable) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string devices = dir.path + "/devices";
  fs::create_directories(devices);

  const std::set<uint32_t> data = {0, 1, 2, 3, 4, 9, 10, 11, 17, 640, 998, 999, 1000, 1001, 1002, 1003};
  std::set<uint32_t> empty;
  for (uint32_t b = 0; b < kCount; ++b)
    if (!data.count(b)) empty.insert(b);
  Bytes img = e2e::Image(kCount, empty);
  for (uint32_t b = kCount - 4; b < kCount; ++b) PutTable(img, b);
  ASSERT_TRUE(jobimage::WriteFile(dir.path + "/image.raw", img));

  // Marks in both bytes make a bad block; a mark in one of them alone does not (socket 1).
  const std::set<uint32_t> bad[4] = {{}, {3, 10}, {1021, 1022}, {600, 1023}};
  const skipref::Mark decoys[] = {{1010, {0}}, {1012, {53}}};
  skipref::Contents before[4];
  for (int s = 1; s <= 4; ++s) {
    sim::SimNand dev;
    for (uint32_t b : bad[s - 1]) skipref::Seed(dev, before[s - 1], {b, kDpsMark});
    if (s == 1)
      for (const skipref::Mark& m : decoys) skipref::Seed(dev, before[0], m);
    ASSERT_TRUE(dev.SaveRaw(devices + "/socket" + std::to_string(s) + ".nand"));
  }

  const nandjob::Outcome o = nandjob::Run({"--quiet", "--scheme", "0x54", "--image", dir.path + "/image.raw",
                                           "--devices", devices, "--report", dir.path + "/report.json"});
  ASSERT_EQ(o.exit_code, 0) << o.err;

  std::ifstream in(dir.path + "/report.json");
  const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(report.is_object());
  for (int s = 1; s <= 4; ++s) {
    const nlohmann::json& j = report["sockets"][size_t(s - 1)];
    EXPECT_EQ(j["passed"], true) << j.dump();
    EXPECT_EQ(j["bad_blocks"], nlohmann::json(std::vector<uint32_t>(bad[s - 1].begin(), bad[s - 1].end())));
  }

  std::vector<bool> program(kCount, false);
  for (uint32_t b : data) program[b] = true;
  for (int s = 1; s <= 4; ++s) {
    const std::string who = "Skt" + std::to_string(s);
    sim::SimNand dev;
    ASSERT_TRUE(dev.LoadRaw(devices + "/socket" + std::to_string(s) + ".nand")) << who;
    EXPECT_EQ(skipref::BadBlocks(before[s - 1], kDpsMark), bad[s - 1]) << who;
    const std::vector<int> image_of = skipref::DpsPlacement(bad[s - 1], kCount, program);
    e2e::Device want = skipref::Expected(before[s - 1], bad[s - 1], image_of);
    // The decoys' blocks are good: erased with the device like every block without data.
    for (uint32_t b = kCount - 4; b < kCount; ++b)
      want.pages[b * kPages] = skipref::DpsPatchedPage(e2e::ImagePage(img, b, 0), bad[s - 1]);
    e2e::ExpectDevice(dev, want, img, who);
  }
  // The top blocks of socket 3 and 4 as the placement gives them, read from the devices.
  sim::SimNand skt3;
  ASSERT_TRUE(skt3.LoadRaw(devices + "/socket3.nand"));
  EXPECT_EQ(e2e::ReadPage(skt3, 1018 * kPages + 1), e2e::ImagePage(img, 1000, 1));
  EXPECT_EQ(e2e::ReadPage(skt3, 1023 * kPages + 1), e2e::ImagePage(img, 1003, 1));
}

}  // namespace
