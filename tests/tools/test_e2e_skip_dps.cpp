// Whole "Skip with DPS" jobs through the runner on devices whose marks sit in spare bytes 0 and
// 53: every device byte for byte against the placement and the boot-table patch worked out in
// tests/tools/SkipReference.h, never from the scheme.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "SkipReference.h"

using e2e::Bytes;
using e2e::kBlockBytes;
using e2e::kPage;
using e2e::kPages;

namespace {

const uint32_t kCount = 1004;  // the part's 1,024 image blocks less the bad-block maximum of 20
const std::vector<uint32_t> kDpsMark = {0, 53};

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

// The runner's arguments that write a mark's bytes into a new device, and the same in `before`.
void AddMarkArgs(std::vector<std::string>& args, skipref::Contents& before, int socket, const skipref::Mark& m) {
  skipref::AddMark(before, m);
  for (uint32_t p : m.pages)
    for (uint32_t s : m.spare)
      args.insert(args.end(), {"--mark", std::to_string(socket) + ":" + std::to_string(m.block) + ":" +
                                             std::to_string(p) + ":" + std::to_string(skipref::kData + s) + ":00"});
}

TEST(SkipDpsNandjob, BootBlocksOnTheTopGoodBlocksWithEachSocketsTable) {
  const std::set<uint32_t> data = {0, 1, 2, 3, 4, 9, 10, 11, 17, 640, 998, 999, 1000, 1001, 1002, 1003};
  std::set<uint32_t> empty;
  for (uint32_t b = 0; b < kCount; ++b)
    if (!data.count(b)) empty.insert(b);
  e2e::Case job{"dps", 0x54, {}, e2e::Image(kCount, empty), {}, {}};
  for (uint32_t b = kCount - 4; b < kCount; ++b) PutTable(job.image, b);

  // Marks in both bytes make a bad block; a mark in one of them alone does not (socket 1).
  const std::set<uint32_t> bad[4] = {{}, {3, 10}, {1021, 1022}, {600, 1023}};
  skipref::Contents before[4];
  for (int s = 1; s <= 4; ++s)
    for (uint32_t b : bad[s - 1]) AddMarkArgs(job.args, before[s - 1], s, {b, kDpsMark});
  AddMarkArgs(job.args, before[0], 1, {1010, {0}});
  AddMarkArgs(job.args, before[0], 1, {1012, {53}, {0}});

  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  for (int s = 1; s <= 4; ++s) {
    const nlohmann::json& j = r.report["sockets"][size_t(s - 1)];
    EXPECT_EQ(j["passed"], true) << j.dump();
    EXPECT_EQ(j["bad_blocks"], nlohmann::json(std::vector<uint32_t>(bad[s - 1].begin(), bad[s - 1].end())));
  }
  std::vector<bool> program(kCount, false);
  for (uint32_t b : data) program[b] = true;
  r.ExpectEverySocket([&](int s) {
    EXPECT_EQ(skipref::BadBlocks(before[s - 1], kDpsMark), bad[s - 1]) << "Skt" << s;
    e2e::Device want = skipref::Expected(before[s - 1], bad[s - 1], skipref::DpsPlacement(bad[s - 1], kCount, program));
    // A lone mark is not a bad block, but the device keeps it: the block holds no data.
    skipref::KeepLoneMarks(want, before[s - 1], bad[s - 1]);
    for (uint32_t b = kCount - 4; b < kCount; ++b)
      want.pages[b * kPages] = skipref::DpsPatchedPage(e2e::ImagePage(job.image, b, 0), bad[s - 1]);
    return want;
  });
  // On socket 3 the boot blocks sit on 1018, 1019, 1020 and 1023.
  EXPECT_EQ(e2e::ReadPage(r.Device(3), 1018 * kPages + 1), e2e::ImagePage(job.image, 1000, 1));
  EXPECT_EQ(e2e::ReadPage(r.Device(3), 1023 * kPages + 1), e2e::ImagePage(job.image, 1003, 1));
}

// The count stays the part's 1,004 blocks whatever the file holds: a file that ends before the
// boot blocks leaves them unused and unwritten, and its blocks go by the skip rule.
TEST(SkipDpsNandjob, FileEndingBeforeTheBootBlocksLeavesThemUnwritten) {
  e2e::Case job{"dps_short_file", 0x54, {}, e2e::Image(12, {5}), {}, {}};
  skipref::Contents before[4];
  AddMarkArgs(job.args, before[1], 2, {3, kDpsMark});
  const std::set<uint32_t> bad[4] = {{}, {3}, {}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  std::vector<bool> program(12, true);
  program[5] = false;
  r.ExpectEverySocket([&](int s) {
    return skipref::Expected(before[s - 1], bad[s - 1], skipref::DpsPlacement(bad[s - 1], kCount, program));
  });
}

}  // namespace
