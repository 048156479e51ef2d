// A whole UBI-style job through the runner on four sockets with different bad blocks: an image with
// its partition table (two UBI partitions around a plain one, a UBI data block whose first page is
// blank), every device compared byte for byte with the layout worked out in HumaxUbiImage.h: data
// skipped over bad blocks from each partition's first block, the empty blocks' erase-counter header
// pages, the blocks a socket leaves out, and a socket short of blocks failing alone.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "HumaxUbiImage.h"
#include "tools/E2EKit.h"

namespace {
const ULONG kUbi = 0xfa;
using humaxref::Entry;

// Image blocks 1-4 on 2-9 (UBI), 5-7 on 12-16 (plain), 8-10 on 20-25 (UBI); the empty areas
// are image blocks 11-14 and 15-17, past the file's 11 blocks.
const std::vector<Entry> kTable = {{0, 4, 2, 8, true}, {4, 3, 12, 5, false}, {7, 3, 20, 6, true}};
const uint32_t kFileBlocks = 11;
const uint32_t kBlankFirst = 9;  // a UBI data block whose first page is blank
const uint8_t kSeq[3][4] = {{0x11, 0x22, 0x33, 0x44}, {}, {0xA1, 0xB2, 0xC3, 0xD4}};

// Skt2: one bad block in the first partition; Skt3: in the plain one and two in the second UBI
// partition, past its data; Skt4: five in the first, one more than it can spare.
const std::set<uint32_t> kBad[4] = {{40}, {3}, {13, 21, 24}, {2, 3, 4, 5, 6}};

e2e::Bytes TheImage() {
  e2e::Bytes img = humaxref::HeaderBlock(kTable);
  img.resize(kFileBlocks * e2e::kBlockBytes, 0xFF);
  for (uint32_t b = 1; b < kFileBlocks; ++b)
    for (uint32_t p = 0; p < e2e::kPages; ++p) {
      if (b == kBlankFirst && p == 0) continue;
      uint8_t* page = &img[b * e2e::kBlockBytes + size_t(p) * e2e::kPage];
      for (uint32_t i = 0; i < e2e::kMain; ++i) page[i] = uint8_t(b * 29 + p * 5 + i * 3);
    }
  for (size_t n : {0u, 2u}) std::memcpy(&img[(kTable[n].lstart + 1) * e2e::kBlockBytes + 24], kSeq[n], 4);
  return img;
}

// A socket's device by the layout (the table and the sequence bytes read from the image).
e2e::Device Expected(const std::set<uint32_t>& bad) {
  const e2e::Bytes img = TheImage();
  const std::vector<Entry> table = humaxref::Table(img.data());
  EXPECT_EQ(table.size(), kTable.size());
  for (size_t n = 0; n < table.size() && n < kTable.size(); ++n) {
    const Entry &got = table[n], &want = kTable[n];
    EXPECT_TRUE(got.lstart == want.lstart && got.lsize == want.lsize && got.pstart == want.pstart &&
                got.psize == want.psize && got.ubi == want.ubi)
        << "entry " << n;
  }
  return humaxref::Expected(table, bad, e2e::PagesOf(img));
}
}  // namespace

TEST(HumaxUbiNandjob, DataEmptyBlocksAndHeaderPagesOnEverySocketOneFailingAlone) {
  const e2e::Case c{"humax_ubi", kUbi, {}, TheImage(), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  const e2e::Outcome out = e2e::RunSchemeJob(c);
  out.ExpectOneSocketFailedAlone(4, "Not enough blocks in partition 0 on SKT 4 \n");
  // The layout's own mapping on Skt2 and Skt3, spelled out: what the reference must agree with.
  EXPECT_EQ(Expected(kBad[1]).holds, (std::map<uint32_t, uint32_t>{{2, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 11},
                                                                    {8, 12},  {9, 13},  {12, 5},  {13, 6},  {14, 7},
                                                                    {20, 8},  {21, 9},  {22, 10}, {23, 15}, {24, 16},
                                                                    {25, 17}}));
  EXPECT_EQ(Expected(kBad[2]).holds, (std::map<uint32_t, uint32_t>{{2, 1},   {3, 2},   {4, 3},   {5, 4},  {6, 11},
                                                                    {7, 12},  {8, 13},  {9, 14},  {12, 5}, {14, 6},
                                                                    {15, 7},  {20, 8},  {22, 9},  {23, 10}, {25, 15}}));
  out.ExpectEverySocket([&](int s) {
    if (s == 4) {
      e2e::Device failed;  // out of the job from the scan on: nothing written
      failed.bad = kBad[3];
      return failed;
    }
    return Expected(kBad[s - 1]);
  });
}
