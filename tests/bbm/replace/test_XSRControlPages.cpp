#include <gtest/gtest.h>

#include <vector>

#include "bbm/EccHamming.h"
#include "bbm/replace/XSRControlPages.h"

namespace {
std::vector<UCHAR> FF(size_t n) { return std::vector<UCHAR>(n, 0xFF); }
std::vector<UCHAR> At(const std::vector<UCHAR>& v, size_t from, size_t n) {
  return std::vector<UCHAR>(v.begin() + from, v.begin() + from + n);
}
std::vector<BadBlockMgr::BadBlkTable> List(ULONG first, ULONG n, ULONG repl_first) {
  std::vector<BadBlockMgr::BadBlkTable> v;
  for (ULONG i = 0; i < n; ++i) v.push_back({first + i, repl_first + i});
  return v;
}
}  // namespace

TEST(XSRControlPages, PCBHeader) {
  std::vector<UCHAR> page = FF(528);
  XSRPCBHeaderBuild(page.data(), "LOCKPCHD", 0x12345);
  const std::vector<UCHAR> want = {'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 0x01, 0x00, 0x45, 0x23, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(At(page, 0, 20), want);
  EXPECT_EQ(At(page, 20, 508), FF(508));
}

TEST(XSRControlPages, PartitionInformation) {
  std::vector<UCHAR> page = FF(2112);
  const XSRPartEntry e[2] = {{0x11, 0x22, 0x33, 0x44}, {0x01020304, 0x0A0B0C0D, 7, 0x100}};
  XSRPartInfoBuild(page.data(), XSR_PART_INFO_VERSION, 2, e);
  const std::vector<UCHAR> want = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 2, 0, 0, 0,
                                   0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0, 0x44, 0, 0, 0,
                                   0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 7, 0, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(At(page, 0, 48), want);
  EXPECT_EQ(At(page, 48, 2064), FF(2064));
  // At most 31 entries: the content ends at byte 511.
  std::vector<XSRPartEntry> many(40, XSRPartEntry{0, 0, 0, 0});
  page = FF(2112);
  XSRPartInfoBuild(page.data(), 1, 40, many.data());
  EXPECT_EQ(page[511], 0x00);
  EXPECT_EQ(At(page, 512, 1600), FF(1600));
}

TEST(XSRControlPages, EPIAPage) {
  std::vector<UCHAR> page = FF(2112), info(XSR_EPIA_INFO_BYTES);
  for (size_t i = 0; i < info.size(); ++i) info[i] = UCHAR(i);
  XSREPIAPageBuild(page.data(), 0xA1B2C3D4, 0x200, info.data());
  EXPECT_EQ(At(page, 0, 8), (std::vector<UCHAR>{0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x02, 0x00, 0x00}));
  EXPECT_EQ(At(page, 8, 504), info);
  EXPECT_EQ(At(page, 512, 1600), FF(1600));
}

TEST(XSRControlPages, MapSelectsItsAreaInListOrder) {
  std::vector<UCHAR> page = FF(528);
  const std::vector<BadBlockMgr::BadBlkTable> list = {{30, 1006}, {3, 1022}, {1010, 1010}, {20, 1007}};
  EXPECT_EQ(XSRMapBuild(page.data(), 512, 1, list.data(), 4, 10, 1004, 1004), 2u);
  EXPECT_EQ(At(page, 0, 13), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00, 30, 0, 2, 0, 20, 0, 3, 0, 0xFF}));
  page = FF(528);
  EXPECT_EQ(XSRMapBuild(page.data(), 512, 1, list.data(), 4, 0, 10, 1004), 1u);
  EXPECT_EQ(At(page, 0, 9), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00, 3, 0, 18, 0, 0xFF}));
}

TEST(XSRControlPages, OneSectorMapLooksAtTheFirst127ListEntries) {
  std::vector<UCHAR> page = FF(2112);
  std::vector<BadBlockMgr::BadBlkTable> list = List(1, 126, 100);
  list.push_back({500, 100});  // entry 127 lies outside the area
  list.push_back({7, 101});    // entry 128 would be inside it
  EXPECT_EQ(XSRMapBuild(page.data(), 2048, 1, list.data(), ULONG(list.size()), 0, 200, 100), 126u);
  EXPECT_EQ(At(page, 4 + 4 * 126, 4), FF(4));
  EXPECT_EQ(At(page, 512, 1600), FF(1600));
}

TEST(XSRControlPages, FourSectorMapFillsSectorBySector) {
  std::vector<UCHAR> page = FF(2112);
  const std::vector<BadBlockMgr::BadBlkTable> list = List(1, 130, 1000);
  EXPECT_EQ(XSRMapBuild(page.data(), 2048, 4, list.data(), 130, 0, 900, 1000), 130u);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(At(page, 512 * j, 4), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00})) << j;
  EXPECT_EQ(At(page, 4 + 4 * 126, 4), (std::vector<UCHAR>{127, 0, 126, 0}));
  EXPECT_EQ(At(page, 516, 8), (std::vector<UCHAR>{128, 0, 127, 0, 129, 0, 128, 0}));
  EXPECT_EQ(At(page, 524, 4), (std::vector<UCHAR>{130, 0, 129, 0}));
  EXPECT_EQ(At(page, 528, 4), FF(4));
  EXPECT_EQ(At(page, 1028, 4), FF(4));
  EXPECT_EQ(At(page, 2048, 64), FF(64));
}

TEST(XSRControlPages, FourSectorMapBuildsOnlySectorsInsideTheMainArea) {
  // 512-byte pages of an 8-bit part: sector 0 alone; the spare is never written.
  std::vector<UCHAR> page = FF(528);
  const std::vector<BadBlockMgr::BadBlkTable> list = List(1, 200, 1000);
  EXPECT_EQ(XSRMapBuild(page.data(), 512, 4, list.data(), 200, 0, 900, 1000), 127u);
  EXPECT_EQ(At(page, 512, 16), FF(16));
  // 512-word pages of a 16-bit part: sectors 0 and 1.
  page = FF(1056);
  EXPECT_EQ(XSRMapBuild(page.data(), 1024, 4, list.data(), 200, 0, 900, 1000), 200u);
  EXPECT_EQ(At(page, 512, 8), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00, 128, 0, 127, 0}));
  EXPECT_EQ(At(page, 1024, 32), FF(32));
}

TEST(XSRControlPages, SmallPageSpare) {
  const UCHAR ecc[3] = {0x0C, 0x00, 0x0C};
  std::vector<UCHAR> spare = FF(16);
  XSRSpareSmallPage(spare.data(), 16, XSR_UMAP, 0x007D82, ecc);
  EXPECT_EQ(spare, (std::vector<UCHAR>{0x82, 0x7D, 0x00, 0xFE, 0xFF, 0xFF, 0x0C, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF}));
  for (int kind : {XSR_LMAP, XSR_UPCB2_HDR, XSR_EPIA}) {
    spare = FF(16);
    XSRSpareSmallPage(spare.data(), 16, kind, 0x123456, ecc);
    EXPECT_EQ(spare, (std::vector<UCHAR>{0xFE, 0xFF, 0xFF, 0x0C, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF}))
        << kind;
  }
  spare = FF(16);
  XSRSpareSmallPage(spare.data(), 16, XSR_PARTINFO, 0x123456, ecc);
  EXPECT_EQ(spare, FF(16));
  // A shorter spare is never overrun.
  std::vector<UCHAR> small = FF(10);
  XSRSpareSmallPage(small.data(), 8, XSR_UPCB_HDR, 0x010203, ecc);
  EXPECT_EQ(small, (std::vector<UCHAR>{0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0x0C, 0x00, 0xFF, 0xFF}));
}

TEST(XSRControlPages, SixteenBitAndLargePageSpare) {
  std::vector<UCHAR> spare(32, 0);
  XSRSpare16BitSmallPage(spare.data(), 32, true);
  std::vector<UCHAR> want = FF(32);
  want[5] = want[21] = 0xFE;
  EXPECT_EQ(spare, want);
  XSRSpare16BitSmallPage(spare.data(), 32, false);
  EXPECT_EQ(spare, FF(32));
  spare = FF(64);
  XSRSpareLargePage(spare.data(), 64);
  EXPECT_EQ(At(spare, 0, 8), (std::vector<UCHAR>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
  EXPECT_EQ(At(spare, 8, 56), FF(56));
}

TEST(XSRControlPages, PackingPutsInvertedSectorCheckBytesIntoEachPiece) {
  std::vector<UCHAR> compose = FF(2112), map = FF(2112), blank = FF(2112);
  map[0] = 0xFE, map[1] = 0xFC, map[2] = 0x01, map[3] = 0x00;  // an empty map sector
  for (int i = 0; i < 16; ++i) map[2048 + i] = UCHAR(0x10 + i);
  XSRComposeSector(compose.data(), 0, map.data());
  XSRComposeSector(compose.data(), 1, blank.data());
  XSRComposeSector(compose.data(), 2, map.data());
  XSRComposeSparePiece(compose.data(), 0, map.data());
  XSRComposeSparePiece(compose.data(), 1, blank.data());
  XSRComposeSectorEcc(compose.data());
  EXPECT_EQ(At(compose, 0, 512), At(map, 0, 512));
  EXPECT_EQ(At(compose, 1024, 512), At(map, 0, 512));
  // Empty map sector: code 0C 00 0C, inverted F3 FF F3; an FF sector: FF FF FF.
  EXPECT_EQ(At(compose, 2048, 16), (std::vector<UCHAR>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0xF3, 0xFF,
                                                        0xF3, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F}));
  EXPECT_EQ(At(compose, 2064, 16), FF(16));
  EXPECT_EQ(At(compose, 2080 + 8, 3), (std::vector<UCHAR>{0xF3, 0xFF, 0xF3}));
  EccGen3(map.data(), false);
  EXPECT_EQ(std::vector<UCHAR>(ecc_gen, ecc_gen + 3), (std::vector<UCHAR>{0x0C, 0x00, 0x0C}));
}
