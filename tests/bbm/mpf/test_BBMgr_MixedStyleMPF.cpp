// The mixed-style partitions: the attribute word, the data starts of no-padding partitions, the
// four styles' placement, the map pages and their read-back as the scan's table.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "MpfFixture.h"
#include "tools/MixedStyleReference.h"

namespace {
const ULONG kMixed = 0x9c;
const ULONG kNone = 0xFFFFFFFFu;
const ULONG kPage = 2112, kPages = 64, kBlockBytes = kPage * kPages;

struct MixedPart {
  ULONG start, end, length;
  ULONG attribute = kNone;  // kNone: not given
  ULONG style = 0;          // given only as kNone
  ULONG max_bb = 0;         // given only as kNone
};

class MixedTest : public MpfFixture {
 protected:
  void SetParts(const std::vector<MixedPart>& parts) {
    for (size_t n = 0; n < parts.size(); ++n) {
      const std::string pre = "QMP Partition " + std::to_string(n + 1);
      host().SetValue(pre + " Start", parts[n].start);
      host().SetValue(pre + " End", parts[n].end);
      host().SetValue(pre + " Length", parts[n].length);
      if (parts[n].attribute != kNone) host().SetValue(pre + " Attribute", parts[n].attribute);
      if (parts[n].style == kNone) host().SetValue(pre + " Style", kNone);
      if (parts[n].max_bb == kNone) host().SetValue(pre + " maxBB", kNone);
    }
  }
  bool Prepare(const std::vector<MixedPart>& parts) {
    SetParts(parts);
    AllBlocksUsed();
    return MakeInitialized(kMixed, Params(20)) != nullptr && host().Exceptions().empty();
  }
  // One image block of pattern bytes as the host's window.
  struct Window {
    std::vector<UCHAR> bytes;
    ImagePageInfo info{};
  };
  Window BlockWindow(ULONG blk) {
    Window w;
    w.bytes.resize(kBlockBytes);
    for (size_t i = 0; i < w.bytes.size(); ++i) w.bytes[i] = UCHAR(blk * 7 + i * 13);
    w.info.BufStart = w.bytes.data();
    w.info.BufEnd = w.bytes.data() + w.bytes.size() - 1;
    w.info.ImageOffsetLo = blk * kBlockBytes;
    return w;
  }
  // The four sockets' pages of image block blk, page 0 (null: left out there).
  std::vector<std::vector<UCHAR>> Pages(ULONG blk, BadBlockMgr::DATA_MODE_E* mode_out = nullptr) {
    Window w = BlockWindow(blk);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, 0, mode, data, w.info); }));
    if (mode_out) *mode_out = mode;
    std::vector<std::vector<UCHAR>> out;
    for (UCHAR* d : data) out.push_back(d ? std::vector<UCHAR>(d, d + kPage) : std::vector<UCHAR>());
    return out;
  }
  std::string PartitionLine(int i) {
    for (const std::string& l : host().EventLog())
      if (l.rfind("Partition#" + std::to_string(i) + ":", 0) == 0) return l;
    return "";
  }
  // A page read back, as the scan hands it: one word per byte.
  static std::vector<USHORT> Words(const std::vector<UCHAR>& page) { return std::vector<USHORT>(page.begin(), page.end()); }
};

struct Attr {
  const char* what;
  MixedPart part;
  const char* line;
};
std::ostream& operator<<(std::ostream& os, const Attr& c) { return os << c.what; }
class MixedAttributes : public MixedTest, public ::testing::WithParamInterface<Attr> {};

TEST_P(MixedAttributes, StyleNoPaddingAndLimitFromTheAttributeWord) {
  const Attr& c = GetParam();
  ASSERT_TRUE(Prepare({c.part})) << host().Exceptions().back().message;
  EXPECT_EQ(PartitionLine(0), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Mixed, MixedAttributes,
    ::testing::Values(
        Attr{"nothing_given", {0, 99, 90},
             "Partition#0: start = 0x0, end = 0x63, length = 0x5A, (datafile start = #0) style = 0x1, maxBB = #10 "
             "[IN BLOCK]\n"},
        Attr{"style3_no_padding_max5", {0, 99, 90, 0x00050083},
             "Partition#0: start = 0x0, end = 0x63, length = 0x5A, (datafile start = #0) NO PADDING style = 0x3, "
             "maxBB = #5 [IN BLOCK]\n"},
        Attr{"low_byte_ff", {0, 99, 90, 0x000700FF},
             "Partition#0: start = 0x0, end = 0x63, length = 0x5A, (datafile start = #0) style = 0x1, maxBB = #7 "
             "[IN BLOCK]\n"},
        Attr{"style0_by_style", {0, 99, 90, 0xFFFF0000},
             "Partition#0: start = 0x0, end = 0x63, length = 0x5A, (datafile start = #0) style = 0x0, maxBB = #99 "
             "[IN BLOCK]\n"},
        Attr{"style3_by_style", {0, 99, 90, 0xFFFF0003},
             "Partition#0: start = 0x0, end = 0x63, length = 0x5A, (datafile start = #0) style = 0x3, maxBB = #98 "
             "[IN BLOCK]\n"},
        Attr{"style_all_ones", {0, 99, 90, 0xFFFF0002, kNone},
             "Partition#0: start = 0x0, end = 0x63, length = 0x5A, (datafile start = #0) style = 0xFFFFFFFF, maxBB = "
             "#10 [IN BLOCK]\n"},
        Attr{"max_all_ones", {0, 99, 90, 0x00030001, 0, kNone},
             "Partition#0: start = 0x0, end = 0x63, length = 0x5A, (datafile start = #0) style = 0x1, maxBB = #-1 "
             "[IN BLOCK]\n"}));

// A no-padding partition 1 at blocks 0-9 with 8 data blocks: partition 2's data starts at image
// block 8, and image blocks 8 on are found in it by their image range.
TEST_F(MixedTest, NoPaddingMovesTheLaterDataStarts) {
  ASSERT_TRUE(Prepare({{0, 9, 8, 0xFFFF0081}, {10, 99, 50}}));
  EXPECT_NE(PartitionLine(1).find("(datafile start = #8)"), std::string::npos) << PartitionLine(1);
  EXPECT_EQ(UnusedBlocks(), BlockSet(58, 1023));
  ASSERT_EQ(Feed({{}, {12}, {}, {}}), 0);
  EXPECT_EQ(Translate(7), (std::vector<ULONG>{7, 7, 7, 7}));
  EXPECT_EQ(Translate(8), (std::vector<ULONG>{10, 10, 10, 10}));
  EXPECT_EQ(Translate(10), (std::vector<ULONG>{12, 13, 12, 12}));
  EXPECT_EQ(Translate(57), (std::vector<ULONG>{59, 60, 59, 59}));
  EXPECT_FALSE(Run([&] { Translate(58); }));
  ExpectLastError(40, "");
}

// Style 1 skips forward from its Start; style 2 packs backward from its End; styles 0 and 3 stay
// in place, the pages of their bad blocks left out on that socket alone.
TEST_F(MixedTest, TheFourPlacements) {
  host().SetCurrentOp(AlgorithmTypes::DEV_OP_VERIFY);  // no trade: each block as it is
  ASSERT_TRUE(Prepare({{0, 9, 8, 0xFFFF0000}, {10, 19, 8}, {20, 29, 8, 0xFFFF0003}, {30, 39, 4, 0xFFFF0002}}));
  EXPECT_TRUE(mgr->BBMDisturbBlankCheck());
  EXPECT_EQ(mgr->BB_QueryStyle(), int(BadBlockMgr::BBMARK_TABLE));
  ASSERT_EQ(Feed({{3}, {11}, {22}, {39, 37}}), 0);
  EXPECT_EQ(Translate(3), (std::vector<ULONG>{3, 3, 3, 3}));
  EXPECT_EQ(Translate(11), (std::vector<ULONG>{11, 12, 11, 11}));
  EXPECT_EQ(Translate(22), (std::vector<ULONG>{22, 22, 22, 22}));
  // Style 2's image blocks are its last four: 36 to 39.
  EXPECT_EQ(Translate(39), (std::vector<ULONG>{39, 39, 39, 38}));
  EXPECT_EQ(Translate(38), (std::vector<ULONG>{38, 38, 38, 36}));
  EXPECT_EQ(Translate(36), (std::vector<ULONG>{36, 36, 36, 34}));
  EXPECT_FALSE(Run([&] { Translate(34); }));
  EXPECT_TRUE(mgr->PlacementOnBadBlockIntended(3, 0, 3));
  EXPECT_TRUE(mgr->PlacementOnBadBlockIntended(22, 2, 22));
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(11, 1, 11));
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(39, 3, 39));
  BadBlockMgr::DATA_MODE_E mode;
  std::vector<std::vector<UCHAR>> p = Pages(3, &mode);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_TRUE(p[0].empty());
  EXPECT_FALSE(p[1].empty());
  p = Pages(22);
  EXPECT_TRUE(p[2].empty());
  EXPECT_FALSE(p[0].empty());
}

// Each socket's map page against the layout: bitmap, sector 1's byte, the signature by the
// block's own number, the parity; the image's bytes elsewhere.
TEST_F(MixedTest, MapPagesAndTheTablePagesOfTheExample) {
  host().SetCurrentOp(AlgorithmTypes::DEV_OP_VERIFY);
  ASSERT_TRUE(Prepare({{0, 99, 90}, {1022, 1023, 2, 0xFFFF0002}}));
  ASSERT_EQ(Feed({{}, {5, 6, 1000}, {}, {}}), 0);
  EXPECT_EQ(mgr->BB_TableGetNumPages(), 2);
  int blk = -1, page = -1;
  EXPECT_EQ(mgr->BB_TableQueryPage(0, blk, page), 1);
  EXPECT_EQ(blk, 1022);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(mgr->BB_TableQueryPage(1, blk, page), 1);
  EXPECT_EQ(blk, 1023);
  EXPECT_EQ(mgr->BB_TableQueryPage(2, blk, page), 0);
  for (ULONG b : {1022u, 1023u}) {
    const Window w = BlockWindow(b);
    const std::vector<std::vector<UCHAR>> got = Pages(b);
    const std::set<uint32_t> bad[4] = {{}, {5, 6, 1000}, {}, {}};
    for (int s = 0; s < 4; ++s) {
      const std::vector<UCHAR> want =
          mixedref::MapPage(bad[s], b, std::vector<UCHAR>(w.bytes.begin(), w.bytes.begin() + kPage));
      EXPECT_EQ(got[s], want) << "block " << b << " DUT" << s;
    }
    EXPECT_EQ(std::string(got[0].begin() + 514, got[0].begin() + 518), b == 1023 ? "Bbt0" : "1tbB");
    EXPECT_EQ(got[1][1], 0xC3);  // blocks 5 and 6: byte 1, pairs 1 and 2 cleared
    EXPECT_EQ(got[1][250], 0xFC);  // block 1000
  }
  // Every sector without bad blocks has the known parity.
  const std::vector<UCHAR> empty = Pages(1023)[0];
  for (ULONG i = 0; i < 4; ++i)
    EXPECT_EQ(std::vector<UCHAR>(empty.begin() + 528 * i + 518, empty.begin() + 528 * i + 528),
              (std::vector<UCHAR>{0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}))
        << "sector " << i;
}

// The read-back: a valid map gives the socket's bad blocks (any pair not 11); a foreign signature
// or a wrong parity leaves the socket's table unread, and then the table is not taken.
TEST_F(MixedTest, ReadBackValidForeignAndDamaged) {
  host().SetCurrentOp(AlgorithmTypes::DEV_OP_VERIFY);
  ASSERT_TRUE(Prepare({{0, 99, 90}, {1022, 1023, 2, 0xFFFF0002}}));
  ASSERT_EQ(Feed({{7}, {5, 6, 1000}, {}, {}}), 0);
  const std::vector<std::vector<UCHAR>> maps = Pages(1023);
  std::vector<UCHAR> foreign = maps[2], damaged = maps[3], other_pair = maps[0];
  std::memcpy(foreign.data() + 514, "Bbt1", 4);
  damaged[100] = 0x00;  // blocks 400-403 bad, the parity left as it was
  // Block 9's pair reads 01, not good, under a parity that matches.
  other_pair[2] = 0xF7;
  const std::vector<uint8_t> parity = mixedref::Rs10Parity(other_pair.data());
  std::memcpy(other_pair.data() + 518, parity.data(), parity.size());

  std::vector<USHORT> w[4] = {Words(other_pair), Words(maps[1]), Words(foreign), Words(damaged)};
  USHORT* data[4] = {w[0].data(), w[1].data(), w[2].data(), w[3].data()};
  std::vector<UCHAR> table(1024, 0xEE);
  ASSERT_TRUE(mgr->BB_InitialHandleBBMark(0));
  EXPECT_TRUE(mgr->BB_TableAnalyzeResult(0, data));
  EXPECT_FALSE(mgr->BB_GetBadBlockInfo(table.data()));  // DUT2 and DUT3 read nothing

  // Sockets 2 and 3 with valid pages too: the table holds every socket's blocks.
  w[2] = Words(maps[2]);
  w[3] = Words(maps[3]);
  data[2] = w[2].data();
  data[3] = w[3].data();
  ASSERT_TRUE(mgr->BB_InitialHandleBBMark(0));
  EXPECT_TRUE(mgr->BB_TableAnalyzeResult(1, data));
  ASSERT_TRUE(mgr->BB_GetBadBlockInfo(table.data()));
  for (ULONG b = 0; b < 1024; ++b) {
    const UCHAR want = UCHAR((b == 7 || b == 9 ? 1 : 0) | (b == 5 || b == 6 || b == 1000 ? 2 : 0));
    ASSERT_EQ(table[b], want) << b;
  }
  EXPECT_FALSE(mgr->BB_GetBadBlockInfo(nullptr));
}

// A partition over its limit fails its socket with operation 7 and the DUT index; styles 1 and 2
// are held to their spare blocks whatever a larger maxBB allows.
TEST_F(MixedTest, TooManyBadBlocksFailWithTheScanIncomplete) {
  ASSERT_TRUE(Prepare({{0, 9, 8, 0x00050001}, {10, 19, 8, 0x00010000}, {20, 99, 70}}));
  ASSERT_EQ(Feed({{1, 2, 3}, {11, 12}, {2}, {}}), 0);
  EXPECT_EQ(LogAfterPostedLists(),
            (std::vector<std::string>{"There are too many bad blocks(3) in partition#0 on DUT0, only #2 BB allowed\n",
                                      "There are too many bad blocks(2) in partition#1 on DUT1, only #1 BB allowed\n"}));
  ASSERT_EQ(host().Failures().size(), 2u);
  EXPECT_EQ(host().Failures()[0].op, AlgorithmTypes::DEV_OP_BBSCAN_INCOMPLETE);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x1);
  EXPECT_EQ(host().Failures()[1].dut_mask, 0x2);
}

// While programming, image block 0 and the highest map block trade places: block 0's
// translation and pages are the map block's.
TEST_F(MixedTest, TheMapBlockIsProgrammedFirst) {
  std::vector<uint8_t> image(size_t(kBlockBytes) * 2);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 5);
  host().SetImage(image, kPage, kPages);
  host().SetImageSize(uint64_t(1024) * kBlockBytes);
  ASSERT_TRUE(Prepare({{0, 99, 90}, {1020, 1023, 2, 0xFFFF0002}}));
  EXPECT_FALSE(UnusedBlocks().count(1023));
  ASSERT_EQ(Feed({{}, {1023}, {}, {}}), 0);
  EXPECT_EQ(Translate(0), (std::vector<ULONG>{1023, 1022, 1023, 1023}));
  EXPECT_EQ(Translate(1023), (std::vector<ULONG>{0, 0, 0, 0}));
  const std::vector<std::vector<UCHAR>> p = Pages(0);
  EXPECT_EQ(std::string(p[1].begin() + 514, p[1].begin() + 518), "Bbt0");
  EXPECT_EQ(p[1], mixedref::MapPage({1023}, 1023, std::vector<UCHAR>(kPage, 0xFF)));
  // Block 1023's slot gets image block 0's page as it is.
  std::vector<UCHAR> zero(image.begin(), image.begin() + kPage);
  EXPECT_EQ(Pages(1023)[2], zero);
  host().SetCurrentOp(AlgorithmTypes::DEV_OP_VERIFY);
  EXPECT_EQ(Translate(0), (std::vector<ULONG>{0, 0, 0, 0}));
}

// The trade takes the other block's page from the host: a short answer is an error, never a
// stale page.
TEST_F(MixedTest, AShortImageAnswerStopsTheTrade) {
  host().SetImage(std::vector<uint8_t>(size_t(kBlockBytes), 0x5A), kPage, kPages);
  ASSERT_TRUE(Prepare({{0, 99, 90}, {1020, 1023, 2, 0xFFFF0002}}));
  EXPECT_FALSE(mgr->BBMDisturbBlankCheck());  // no partition of style 0 or 3
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  Window w = BlockWindow(0);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4] = {};
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(0, 0, mode, data, w.info); }));
  ExpectLastError(552, "ImageBufGet Failed");
}

TEST_F(MixedTest, RefusedLayouts) {
  SetParts({{0, 1024, 90}});
  ExpectInitialize(kMixed, Params(20), "Partition End Address exceeds device size.");
  Release();
  SetParts({{10, 99, 90}, {1020, 1023, 2, 0xFFFF0002}});
  ExpectInitialize(kMixed, Params(20), "A partition with a bad-block map needs image block 0 inside a partition.");
}
}  // namespace
