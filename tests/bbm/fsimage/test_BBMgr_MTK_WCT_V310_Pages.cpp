// The MTK V310 scheme's rebuilt pages (boot layout, code header, list, space, mapping tables,
// file-system data with replaced blocks, the dummy block) against the layout rules worked out
// here, each in sector layout with its check bytes; and the re-programming scan over made-up
// result words.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "V310Fixture.h"
#include "tools/MTKV310Reference.h"

namespace {

using imfile::Bytes;
using v310ref::Put32;
const ULONG kP = imfile::kPages;

class V310Pages : public V310Fixture {
 protected:
  void Placed(const std::vector<std::vector<ULONG>>& bad = {{}, {}, {}, {}}) {
    ASSERT_TRUE(Init()) << LastMessage();
    ASSERT_EQ(Feed(bad), 0);
  }
  // The page every socket gets, when all get the same rebuilt page.
  void ExpectRebuilt(ULONG blk, ULONG page, const Bytes& patched_image_page) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    for (int s = 0; s < 4; ++s) EXPECT_EQ(Served(blk, page, s, &mode), v310ref::Rebuilt(patched_image_page)) << s;
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  }
  void ExpectPlain(ULONG blk, ULONG page) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    EXPECT_EQ(Served(blk, page, 0, &mode), v310ref::Sectors(ImagePage(blk, page))) << blk << "/" << page;
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  }
};

// Without bad blocks (see WithoutBadBlocks for the placement): boot regions at list positions 0-1
// and 2 (end 4), code images from position 4: 4-6 (end 9 with its five), 9-10, 11-13, 14, 15.
TEST_F(V310Pages, BootLayoutPage) {
  Placed();
  Bytes want = ImagePage(1, 1);
  Put32(want, 12, 2 * kP);  // boot region 1's first page
  Put32(want, 16, 4 * kP);  // the boot end page
  Put32(want, 28, 2 * kP);
  Put32(want, 32, 4 * kP);
  ExpectRebuilt(1, 1, want);
  ExpectPlain(1, 0);
  ExpectPlain(1, 2);
  ExpectPlain(2, 1);
}

TEST_F(V310Pages, SingleBootRegionKeepsBytes12To15) {
  file.boot.pop_back();
  Placed();
  Bytes want = ImagePage(1, 1);
  Put32(want, 16, 2 * kP);
  ExpectRebuilt(1, 1, want);
}

TEST_F(V310Pages, CodeHeaderPages) {
  Placed();
  Bytes cbr = ImagePage(4, 0);
  Put32(cbr, 64, 4);
  ExpectRebuilt(4, 0, cbr);
  // List page: codeStart - 1, codeStart, codeEnd (4 + 5 - 1); images 1 and 2 (3 is the U-image,
  // 4 the B-image) with their first and end pages.
  Bytes list = ImagePage(4, 2);
  Put32(list, 20, 3);
  Put32(list, 24, 4);
  Put32(list, 28, 8);
  Put32(list, 36 + 16, 9 * kP);
  Put32(list, 40 + 16, 11 * kP - 1);
  Put32(list, 36 + 32, 11 * kP);
  Put32(list, 40 + 32, 14 * kP - 1);
  ExpectRebuilt(4, 2, list);
  ExpectPlain(4, 1);
  ExpectPlain(4, 4);
}

// Images 1 and 2 ordinary, 3 a U-image, 4 (the last) a B-image: records 0 and 1, bytes 128-143
// from images 3 and 4, records 2-19 as in the image, word 67 the sum of words 0-66.
TEST_F(V310Pages, SpacePageWithUAndBImages) {
  file.images[1].max = 3;
  Placed();
  Bytes want = ImagePage(4, 3);
  const ULONG rec[2][3] = {{9, 10, 9 + 3 - 1}, {12, 14, 14}};  // image 1 reserves 3 from 9
  for (int r = 0; r < 2; ++r)
    for (int w = 0; w < 3; ++w) Put32(want, 8 + 12 * r + 4 * w, rec[r][w]);
  Put32(want, 128, 15);
  Put32(want, 132, 15);
  Put32(want, 136, 16);
  Put32(want, 140, 16);
  uint32_t sum = 0;
  for (size_t w = 0; w < 67; ++w) sum += v310ref::Get32(want, 4 * w);
  Put32(want, 268, sum);
  ExpectRebuilt(4, 3, want);
}

TEST_F(V310Pages, SpacePageWithoutUOrBImage) {
  file.images[3].flags = 0;
  file.images[4].flags = 0;
  Placed();
  Bytes want = ImagePage(4, 3);
  const ULONG rec[4][3] = {{9, 10, 10}, {11, 13, 13}, {14, 14, 14}, {15, 15, 15}};
  for (int r = 0; r < 4; ++r)
    for (int w = 0; w < 3; ++w) Put32(want, 8 + 12 * r + 4 * w, rec[r][w]);
  std::memset(want.data() + 128, 0xFF, 16);
  uint32_t sum = 0;
  for (size_t w = 0; w < 67; ++w) sum += v310ref::Get32(want, 4 * w);
  Put32(want, 268, sum);
  ExpectRebuilt(4, 3, want);
}

TEST_F(V310Pages, MappingTablePages) {
  Placed();
  // Image 1 (blocks 7-8): the list positions of image blocks 8 and 9 (9 rotated to position 13).
  Bytes t1 = ImagePage(7, 0);
  Put32(t1, 0, 10);
  Put32(t1, 4, 13);
  ExpectRebuilt(7, 0, t1);
  ExpectPlain(7, 1);  // 512 is past the image's count
  // Image 2 (blocks 9-11, rotated): blocks 10, 11 and 12.
  Bytes t2 = ImagePage(9, 0);
  Put32(t2, 0, 11);
  Put32(t2, 4, 12);
  Put32(t2, 8, 14);
  ExpectRebuilt(9, 0, t2);
}

TEST_F(V310Pages, MappingTableFromPage1) {
  file.images[1].flags = 0x21;
  Placed();
  ExpectPlain(7, 0);
  Bytes t = ImagePage(7, 1);
  Put32(t, 0, 10);
  Put32(t, 4, 13);
  ExpectRebuilt(7, 1, t);
  ExpectPlain(7, 2);
}

// Sockets 0 and 1 replace a mapped block of region A, sockets 2 and 3 do not: 66 pages of its
// data (block 17, block 18 pages 0-1) come from the sockets' own patched copies.
TEST_F(V310Pages, FileSystemDataWithReplacedBlocks) {
  Placed({{500}, {501}, {}, {}});
  auto data_page = [&](ULONG q) { return ImagePage(17 + q / kP, q % kP); };
  struct Case {
    ULONG blk, page;
  } cases[] = {{17, 0}, {17, 63}, {18, 1}};
  for (const Case& c : cases) {
    const ULONG q = (c.blk - 17) * kP + c.page;
    Bytes want[2] = {data_page(q), data_page(q)};
    // Slot 20 of group 0 (row 10) for DUT 0's data block 0, slot 21 of group 1 for DUT 1's
    // block 1; the next free rows (11) in the data's last 16 bytes (page 65, from byte 2032).
    if (q == 0) {
      v310ref::Put16(want[0], 0, 10);
      v310ref::Put16(want[1], 2, 10);
    }
    if (q == 65) {
      v310ref::Put16(want[0], 2032, 11);
      v310ref::Put16(want[1], 2034, 11);
    }
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    EXPECT_EQ(Served(c.blk, c.page, 0, &mode), v310ref::Rebuilt(want[0])) << q;
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Served(c.blk, c.page, 1), v310ref::Rebuilt(want[1])) << q;
    for (int s = 2; s < 4; ++s) EXPECT_EQ(Served(c.blk, c.page, s), v310ref::Sectors(data_page(q))) << q;
  }
  ExpectPlain(18, 2);  // past the region's data
  ExpectPlain(23, 0);  // region B replaced nothing
  ExpectPlain(19, 0);  // a mapped block is the image's
}

TEST_F(V310Pages, DummyBlock) {
  Placed();
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  const Bytes p0 = Served(0, 0, 0, &mode);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  Bytes want(2112, 0xFF);
  std::memcpy(want.data(), "REMARKED BLOCK", 14);
  want[512] = 0x34;
  want[513] = 0x12;
  EXPECT_EQ(p0, want);
  EXPECT_EQ(Served(0, 1, 3), Bytes(2112, 0xFF));
  EXPECT_EQ(Served(0, 63, 2), Bytes(2112, 0xFF));
}

// ---------------------------------------------------------------- 16-bit devices

// On a 16-bit bus the image holds each 16-bit pair exchanged: the scheme reads and patches in
// the target's bytes and gives the page back exchanged; the check bytes are over the target's
// bytes.
TEST_F(V310Pages, SixteenBitDevice) {
  ASSERT_TRUE(InitX16()) << LastMessage();
  ASSERT_EQ(Feed({{}, {205}, {}, {}}), 0);
  EXPECT_EQ(Devs(1, 4, 3), (std::vector<ULONG>{204, 207, 206}));
  auto swapped = [](Bytes b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
  };
  Bytes cbr = swapped(ImagePage(4, 0));
  Put32(cbr, 64, 4);
  EXPECT_EQ(Served(4, 0, 0), swapped(v310ref::Rebuilt(cbr)));
  EXPECT_EQ(Served(5, 0, 0), v310ref::Sectors(ImagePage(5, 0)));
  // The dummy: the pattern's bytes exchanged in pairs, the indicator one bus word.
  const Bytes d = Served(0, 0, 1);
  EXPECT_EQ(std::string(d.begin(), d.begin() + 14), "ERAMKRDEB OLKC");
  USHORT bi;
  std::memcpy(&bi, d.data() + 512, 2);
  EXPECT_EQ(bi, 0x1234);
}

// A replaced mapped block on a 16-bit device: the region copy is patched in the target's bytes
// and handed out exchanged back, coded over the target's bytes.
TEST_F(V310Pages, SixteenBitFileSystemPatch) {
  ASSERT_TRUE(InitX16()) << LastMessage();
  ASSERT_EQ(Feed({{501}, {}, {}, {}}), 0);
  EXPECT_EQ(Dev(0, 20), 521u);
  auto swapped = [](Bytes b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
  };
  Bytes first = swapped(ImagePage(17, 0));
  v310ref::Put16(first, 2, 10);
  EXPECT_EQ(Served(17, 0, 0), swapped(v310ref::Rebuilt(first)));
  Bytes last = swapped(ImagePage(18, 1));
  v310ref::Put16(last, 2034, 11);
  EXPECT_EQ(Served(18, 1, 0), swapped(v310ref::Rebuilt(last)));
  EXPECT_EQ(Served(17, 0, 1), v310ref::Sectors(ImagePage(17, 0)));
}

// ---------------------------------------------------------------- re-programming scan

class V310Scan : public V310Fixture {
 protected:
  void SetUp() override {
    V310Fixture::SetUp();
    ASSERT_TRUE(Init());
    first.assign(1024, 0);
    second.assign(1024, 0x0F);  // no block holds the remark indicator
  }
  // Per block, the DUT bits whose indicator differed from 0xFFFF (first) and from the remark
  // indicator (second), handed over as the engine's result words.
  bool Scan(std::vector<UCHAR>* table) {
    std::vector<USHORT> expected(2112), mask(2112), result(2112, 0);
    for (int blk = 0; blk < 1024; ++blk)
      for (int k = 0; k < 2; ++k) {
        int page = -1;
        mgr->BB_MarkQueryPage(k, blk, page, expected.data(), mask.data());
        EXPECT_EQ(page, 0);
        const UCHAR bits = k == 0 ? first[size_t(blk)] : second[size_t(blk)];
        result[512] = bits & 0x3;  // the two bytes' differences, split between them
        result[513] = bits & 0xC;
        EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(k, blk, result.data()), bits);
      }
    table->assign(1024, 0xEE);
    return mgr->BB_GetBadBlockInfo(table->data());
  }
  std::vector<UCHAR> first, second;
};

TEST_F(V310Scan, AsksForTheIndicatorsAtByte512) {
  EXPECT_EQ(mgr->BB_QueryStyle(), 1);
  EXPECT_EQ(mgr->BB_MarkGetNumPages(5), 2);
  std::vector<USHORT> expected(2112, 0), mask(2112, 0);
  int page = -1;
  mgr->BB_MarkQueryPage(1, 7, page, expected.data(), mask.data());
  EXPECT_EQ(page, 0);
  EXPECT_EQ(expected[512], 0x34);
  EXPECT_EQ(expected[513], 0x12);
  EXPECT_EQ(mask[512], 0xFF00);
  EXPECT_EQ(mask[513], 0xFF00);
  EXPECT_EQ(mask[511], 0xFFFF);
  EXPECT_EQ(mask[514], 0xFFFF);
  mgr->BB_MarkQueryPage(0, 7, page, expected.data(), mask.data());
  EXPECT_EQ(expected[512], 0xFF);
  EXPECT_EQ(expected[513], 0xFF);
}

TEST_F(V310Scan, OneIndicatorByteChangedMakesTheBlockBad) {
  std::vector<USHORT> result(2112, 0);
  result[513] = 0x4;  // DUT 2: only the high byte differed
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 9, result.data()), 0x4);
  result[512] = 0x1;
  result[513] = 0x0;
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 9, result.data()), 0x1);
}

TEST_F(V310Scan, BlockPastTheDeviceIsAParameterError) {
  std::vector<USHORT> result(2112, 0);
  Run([&] { mgr->BB_MarkAnalyzePageResult(0, 1024, result.data()); });
  EXPECT_EQ(LastMessage(), "Parament Error");
}

TEST_F(V310Scan, RemarkOnTheTopBlock) {
  // Every DUT's top block carries the remark; blocks 5 (DUTs 0 and 2) and 300 (DUT 3) hold
  // another indicator; DUT 1's block 700 has the remark indicator below its top.
  for (ULONG b : {1023u}) first[b] = 0x0F, second[b] = 0;
  first[5] = 0x05;
  first[300] = 0x08;
  first[700] = 0x02;
  second[700] = 0x0D;
  std::vector<UCHAR> table;
  ASSERT_TRUE(Scan(&table));
  std::vector<UCHAR> want(1024, 0);
  want[5] = 0x05;
  want[300] = 0x08;
  want[700] = 0x02;
  EXPECT_EQ(table, want);
  EXPECT_TRUE(V310()->m_scan_ok);
}

TEST_F(V310Scan, MarkedTopBlocksArePassedOver) {
  first[1023] = 0x0F;  // neither indicator on any DUT
  first[1022] = 0x0F;
  second[1022] = 0x0C;  // DUTs 0 and 1: the remark; 2 and 3 marked too
  first[1021] = 0x0C;
  second[1021] = 0x00;
  std::vector<UCHAR> table;
  ASSERT_TRUE(Scan(&table));
  EXPECT_EQ(table[1023], 0x0F);
  EXPECT_EQ(table[1022], 0x0C);
  EXPECT_EQ(table[1021], 0x00);
}

TEST_F(V310Scan, BlankTopBlockFails) {
  first[1023] = 0x0D;  // DUT 1's top block reads 0xFFFF
  second[1023] = 0x00;
  std::vector<UCHAR> table;
  EXPECT_FALSE(Scan(&table));
  EXPECT_FALSE(V310()->m_scan_ok);
}

TEST_F(V310Scan, NoRemarkOnASocketFails) {
  for (ULONG b = 0; b < 1024; ++b) first[b] = 0x0F;
  for (ULONG b = 0; b < 1024; ++b) second[b] = 0x08;  // DUT 3 never reads the remark
  std::vector<UCHAR> table;
  EXPECT_FALSE(Scan(&table));
  EXPECT_TRUE(Logged("BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 1\n"));
}

// On a 16-bit device the indicator is one bus word at word 256, compared whole.
TEST_F(V310Scan, SixteenBitDeviceComparesWord256) {
  ASSERT_TRUE(InitX16()) << LastMessage();
  std::vector<USHORT> expected(1056, 0), mask(1056, 0), result(1056, 0);
  int page = -1;
  mgr->BB_MarkQueryPage(1, 3, page, expected.data(), mask.data());
  EXPECT_EQ(page, 0);
  EXPECT_EQ(expected[256], 0x1234);
  EXPECT_EQ(mask[256], 0);
  EXPECT_EQ(mask[255], 0xFFFF);
  EXPECT_EQ(mask[257], 0xFFFF);
  result[256] = 0x6;
  result[512] = 0x1;  // not the indicator on this bus
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 3, result.data()), 0x6);
}

TEST_F(V310Scan, InactiveSocketIsPassedOver) {
  first[1023] = 0x07;  // DUT 3 (socket 1) reads its top block blank
  second[1023] = 0x08;
  host().SetSocketEnabled(1, false);
  std::vector<UCHAR> table;
  ASSERT_TRUE(Scan(&table));
  EXPECT_EQ(table[1023], 0x00);
}

}  // namespace
