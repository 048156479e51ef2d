// Whole multi-bad-block-scheme jobs through the runner on four sockets with different bad
// blocks: blocks in place, by pairs and skipped, a socket failing alone, every device compared
// byte for byte with the layout's rules.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/E2EKit.h"
#include "tools/MbbsReference.h"

namespace {
const ULONG kMbbs = 0xf3;
const uint32_t kImageBlocks = 60;

// In place 0-9 with 8 data blocks, pairs 10-19 with 8, skipping 20-59 with 30 (the image's blocks
// 50-59 lie past every partition's data and are left out).
const std::vector<mbbsref::Partition> kParts = {{0, 8, 10}, {10, 8, 10}, {20, 30, 40}};

// Skt2: a hole in place, a pair left out, a skip; Skt3: holes past the data and a run of skips;
// Skt4: every pair of partition 1 broken, so it fails alone.
const std::set<uint32_t> kBad[4] = {{}, {3, 11, 25}, {7, 9, 16, 21, 22}, {10, 13, 14, 17, 18}};

e2e::Case MbbsCase() {
  e2e::Case c{"mbbs", kMbbs, {}, e2e::Image(kImageBlocks), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  for (const auto& [name, value] : mbbsref::Params(kParts)) c.values[name] = value;
  return c;
}
}  // namespace

TEST(MbbsNandjob, InPlacePairsAndSkipsEachSocketByItsBadBlocksOneFailingAlone) {
  const e2e::Case c = MbbsCase();
  std::set<uint32_t> used;
  for (uint32_t b = 0; b < kImageBlocks; ++b) used.insert(b);
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(mbbsref::Expect(kParts, 0, 1, kBad[s - 1], used).fails, s == 4);
  const e2e::Outcome out = e2e::RunSchemeJob(c);
  out.ExpectOneSocketFailedAlone(4, "Not enough blocks in partition 1 on SKT 4 \n");
  out.ExpectEverySocket([&](int s) {
    return e2e::Placed(mbbsref::Expect(kParts, 0, 1, kBad[s - 1], used).image_of, kBad[s - 1]);
  });
}
