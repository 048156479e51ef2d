// The UBI-style scheme on the simulated host: the image's partition table (taken and refused),
// the erase-counter header page against its layout and known answers, the maps with the empty
// blocks and the ones a socket leaves out, and the page data (the blank-first-page rule).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "HumaxUbiImage.h"
#include "MpfFixture.h"
#include "bbm/mpf/BBMgr_HUMAX_UBI.h"

namespace {
const ULONG kUbi = 0xfa;
const ULONG N = 0xFFFFFFFFu;
using humaxref::Bytes;
using humaxref::Entry;

Bytes Hex(const char* s) {
  Bytes out;
  for (; s[0] && s[1]; s += 2) out.push_back(uint8_t(std::stoul(std::string(s, 2), nullptr, 16)));
  return out;
}

// An image of `blocks` blocks: the header, then data pages whose main bytes follow the block and
// page (spare 0xFF) up to block data_end, the first page of each block in blank_first left blank.
Bytes ImageOf(const Bytes& header, ULONG blocks, const std::set<ULONG>& blank_first = {}, ULONG data_end = 1024) {
  Bytes img(header);
  img.resize(blocks * humaxref::kBlockBytes, 0xFF);
  for (ULONG b = 1; b < blocks && b < data_end; ++b)
    for (ULONG p = 0; p < humaxref::kPages; ++p) {
      if (p == 0 && blank_first.count(b)) continue;
      uint8_t* page = &img[b * humaxref::kBlockBytes + p * humaxref::kPage];
      for (ULONG i = 0; i < humaxref::kMain; ++i) page[i] = uint8_t(b * 31 + p * 7 + i);
    }
  return img;
}

class HumaxTest : public MpfFixture {
 protected:
  BBMgr_HUMAXUBI* Ubi() { return static_cast<BBMgr_HUMAXUBI*>(mgr); }
  // The scheme over this image, every block used in the host's map; true when it took the job.
  bool Start(const Bytes& img) {
    image = img;
    host().SetImage(image, humaxref::kPage, humaxref::kPages);
    AllBlocksUsed();
    if (!Make(kUbi, Params())) return false;
    return Run([&] { mgr->Initialize(); });
  }
  Bytes image;
};

// ---------------------------------------------------------------- the partition table

struct HeaderCase {
  const char* what;
  std::vector<Entry> entries;
  ULONG real_blocks, all_blocks;            // m_tot_real_img_blks, m_tot_img_blks
  std::vector<std::vector<ULONG>> areas;    // per UBI partition with data: empty area start, end
  std::set<ULONG> unused;                   // image blocks flagged unused below 40
};
std::ostream& operator<<(std::ostream& os, const HeaderCase& c) { return os << c.what; }

const HeaderCase kHeaders[] = {
    // The layout's own case: 1-10 data on 100-119, 11-20 the empty area.
    {"one_ubi_partition", {{0, 10, 100, 20, true}}, 11, 21, {{11, 21}}, Union({{0}, BlockSet(21, 39)})},
    // A plain partition keeps its data only; the UBI ones' areas follow all the data in order.
    {"ubi_plain_ubi",
     {{0, 2, 10, 4, true}, {2, 3, 20, 8, false}, {5, 1, 30, 3, true}},
     7,
     11,
     {{7, 9}, {}, {9, 11}},
     Union({{0}, BlockSet(11, 39)})},
    // A UBI partition without spare blocks has an empty area of none.
    {"no_empty_area", {{0, 3, 0, 3, true}, {3, 2, 5, 4, true}}, 6, 8, {{6, 6}, {6, 8}}, Union({{0}, BlockSet(8, 39)})},
    // Entries after the first without data are not partitions, whatever else they hold.
    {"entry_without_data_ends_the_table",
     {{0, 2, 10, 4, true}, {2, 0, 20, 8, true}, {0, 0, 0, 0, true}},
     3,
     5,
     {{3, 5}},
     Union({{0}, BlockSet(5, 39)})},
};

class HumaxHeaders : public HumaxTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HumaxHeaders, TheTableGivesTheDataTheEmptyAreasAndTheUnusedBlocks) {
  const HeaderCase& c = GetParam();
  ASSERT_TRUE(Start(ImageOf(humaxref::HeaderBlock(c.entries), 12))) << host().Exceptions().back().message;
  EXPECT_EQ(Ubi()->m_num_partitions, c.entries.size());
  EXPECT_EQ(Ubi()->m_tot_real_img_blks, c.real_blocks);
  EXPECT_EQ(Ubi()->m_tot_img_blks, c.all_blocks);
  for (size_t p = 0; p < c.areas.size(); ++p) {
    if (c.areas[p].empty()) continue;
    EXPECT_EQ(Ubi()->m_Blank_info[p][0], c.areas[p][0]) << p;
    EXPECT_EQ(Ubi()->m_Blank_info[p][1], c.areas[p][1]) << p;
  }
  std::set<ULONG> unused;
  for (ULONG b : UnusedBlocks())
    if (b < 40) unused.insert(b);
  EXPECT_EQ(unused, c.unused);
  EXPECT_TRUE(mgr->BBMDisturbBlankCheck());
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
}

INSTANTIATE_TEST_SUITE_P(Tables, HumaxHeaders, ::testing::ValuesIn(kHeaders),
                         [](const auto& info) { return std::string(info.param.what); });

struct RefusedCase {
  const char* what;
  std::vector<Entry> entries;
  uint32_t count;
  ULONG code;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.what; }

const RefusedCase kRefused[] = {
    {"no_partition", {{0, 2, 0, 4, true}}, 0, 553, "Image Error: Number of Partitions set to 0."},
    {"sixteen_partitions", {{0, 2, 0, 4, true}}, 16, 553, "Image Error: Number of Partitions 16 is more than 15."},
    {"data_after_an_empty_entry",
     {{0, 2, 0, 4, true}, {2, 0, 4, 4, false}, {2, 1, 8, 4, true}},
     3,
     553,
     "Image Error: Partition 2 holds data after partition 1, which holds none."},
    {"first_data_not_at_block_1", {{1, 2, 0, 4, true}}, 1, 553,
     "Image Error: Partition 0 starts at LStart 1, not at 0 after the data before it."},
    {"gap_in_the_image",
     {{0, 2, 0, 4, true}, {3, 2, 4, 4, true}},
     2,
     553,
     "Image Error: Partition 1 starts at LStart 3, not at 2 after the data before it."},
    {"data_larger_than_partition", {{0, 5, 0, 4, true}}, 1, 553, "Image Error: Partition 0: LSize 5 is more than PSize 4."},
    {"past_the_device", {{0, 2, 1020, 8, false}}, 1, 553,
     "Image Error: Partition 0: device blocks 1020 to 1027 lie beyond the device's 1024 blocks."},
    {"sum_wraps_past_the_device", {{0, 2, 0xFFFFFFF0u, 0x20, false}}, 1, 553,
     "Image Error: Partition 0: device blocks 4294967280 to 4294967311 lie beyond the device's 1024 blocks."},
    {"ranges_overlap",
     {{0, 2, 10, 4, true}, {2, 2, 20, 4, true}, {4, 1, 12, 2, false}},
     3,
     553,
     "Image Error: Partitions 0 and 2 overlap on the device."},
    // The data and the empty areas must lie inside the image.
    {"data_reach_the_device_size", {{0, 1023, 1, 1023, false}}, 1, 32, "assert failed: endPart<m_dev_blocks"},
    {"empty_area_past_the_image", {{0, 1, 0, 1024, true}}, 1, 32, "assert failed: dwEnd < m_img_blocks"},
};

class HumaxRefused : public HumaxTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HumaxRefused, AWrongTableIsRefusedNamingTheEntry) {
  const RefusedCase& c = GetParam();
  EXPECT_FALSE(Start(ImageOf(humaxref::HeaderBlock(c.entries, c.count), 4)));
  ExpectLastError(c.code, c.message);
  if (c.code == 553) {
    EXPECT_TRUE(UnusedBlocks().empty());  // refused before any block is flagged
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, HumaxRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- the header page

struct EcCase {
  uint8_t seq[4];
  uint32_t crc;          // bytes 60 to 63, least significant first
  const char* check0;    // the check bytes of sector 0 (spare bytes 9 to 15)
};
// The checks of sectors 1 to 3 (all 0xFF) are those of an erased sector.
const char kErasedSectorCheck[] = "5a5ca90d3f49c0";
const EcCase kEcCases[] = {{{0, 0, 0, 0}, 0xDCCE7B55u, "26e3b2d606566b"},
                           {{0x78, 0x56, 0x34, 0x12}, 0xF0EF3182u, "9389bc97f3f99d"}};

TEST(HumaxEcPage, FieldsCrcAndSpareCodeAreTheKnownBytes) {
  for (const EcCase& c : kEcCases) {
    Bytes page(humaxref::kPage, 0x00);
    BBMgr_HUMAXUBI::BuildEcPage(c.seq, page.data(), humaxref::kMain, ULONG(page.size()));
    const Bytes head = Hex("23494255" "00000001" "0000000000000000" "00080000" "00100000");
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 24), head);
    EXPECT_EQ(Bytes(page.begin() + 24, page.begin() + 28), Bytes(c.seq, c.seq + 4));  // in image order
    EXPECT_EQ(Bytes(page.begin() + 28, page.begin() + 60), Bytes(32, 0));
    const uint32_t crc = uint32_t(page[60]) | uint32_t(page[61]) << 8 | uint32_t(page[62]) << 16 | uint32_t(page[63]) << 24;
    EXPECT_EQ(crc, c.crc);
    EXPECT_EQ(Bytes(page.begin() + 64, page.begin() + 2048), Bytes(2048 - 64, 0xFF));
    for (int i = 0; i < 4; ++i) {
      const auto at = page.begin() + 2048 + 16 * i;
      EXPECT_EQ(Bytes(at, at + 9), Bytes(9, 0xFF)) << i;
      EXPECT_EQ(Bytes(at + 9, at + 16), Hex(i == 0 ? c.check0 : kErasedSectorCheck)) << i;
    }
    // Every word reversed, the page is a UBI erase-counter header: magic, VID and data offsets
    // and the CRC big-endian.
    Bytes ubi(page.begin(), page.begin() + 64);
    for (size_t w = 0; w < ubi.size(); w += 4) std::reverse(ubi.begin() + long(w), ubi.begin() + long(w) + 4);
    EXPECT_EQ(Bytes(ubi.begin(), ubi.begin() + 24), Hex("55424923" "01000000" "0000000000000000" "00000800" "00001000"));
    EXPECT_EQ(Bytes(ubi.begin() + 24, ubi.begin() + 28), (Bytes{c.seq[3], c.seq[2], c.seq[1], c.seq[0]}));
    const uint32_t be = uint32_t(ubi[60]) << 24 | uint32_t(ubi[61]) << 16 | uint32_t(ubi[62]) << 8 | ubi[63];
    EXPECT_EQ(be, humaxref::Crc32NoInversion(ubi.data(), 60));
    EXPECT_EQ(page, humaxref::EcPage(c.seq));
  }
}

TEST(HumaxEcPage, SectorCodeMatchesLongDivision) {
  Bytes ramp(512), zeros(512, 0), erased(512, 0xFF);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i);
  const std::pair<const Bytes*, const char*> known[] = {
      {&erased, kErasedSectorCheck}, {&zeros, "ee94234ba37819"}, {&ramp, "a141ab997ab0ff"}};
  for (const auto& [sector, hex] : known) {
    UCHAR parity[7];
    BBMgr_HUMAXUBI::CalculateECC(sector->data(), parity);
    EXPECT_EQ(Bytes(parity, parity + 7), Hex(hex));
    EXPECT_EQ(Bytes(parity, parity + 7), humaxref::SectorCheck(sector->data()));
  }
}

// ---------------------------------------------------------------- the maps

struct MapCase {
  const char* what;
  std::vector<ULONG> bad;          // on DUT index 0
  std::vector<ULONG> devs;         // image blocks 1 to 20 on DUT index 0
  std::vector<ULONG> left_out;     // image blocks DUT index 0 leaves out (on bad blocks)
  const char* fail_line;
};
std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.what; }

std::vector<ULONG> Seq(ULONG first, ULONG n) {
  std::vector<ULONG> out;
  for (ULONG k = 0; k < n; ++k) out.push_back(first + k);
  return out;
}
std::vector<ULONG> Cat(std::vector<ULONG> a, const std::vector<ULONG>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const MapCase kMaps[] = {
    {"no_bad_block", {}, Seq(100, 20), {}, nullptr},
    // Block 105 bad: image 6 goes to 106, 10 to 110, the area from 111; block 20 would need 120.
    {"bad_105", {105}, Cat(Cat(Seq(100, 5), Seq(106, 14)), {105}), {20}, nullptr},
    // Bad blocks outside the partition change nothing.
    {"bad_outside", {99, 120}, Seq(100, 20), {}, nullptr},
    // Three in the area: its last three blocks take them, in order.
    {"three_in_the_area", {111, 115, 119},
     Cat(Cat(Cat(Seq(100, 11), Seq(112, 3)), Seq(116, 3)), {111, 115, 119}),
     {18, 19, 20},
     nullptr},
    {"eleven_bad", Seq(100, 11), {}, {}, "Not enough blocks in partition 0 on SKT 4 \n"},
};

class HumaxMaps : public HumaxTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(HumaxMaps, DataAndEmptyBlocksSkipBadBlocksAndLeftOutOnesTakeThem) {
  const MapCase& c = GetParam();
  ASSERT_TRUE(Start(ImageOf(humaxref::HeaderBlock({{0, 10, 100, 20, true}}), 22)));
  ASSERT_EQ(Feed({c.bad}), 0);
  if (c.fail_line) {
    EXPECT_TRUE(Logged(c.fail_line));
    EXPECT_TRUE(host().SocketFailed(1));
    return;
  }
  EXPECT_FALSE(host().SocketFailed(1));
  EXPECT_EQ(Devs(0, 1, 20), c.devs);
  EXPECT_EQ(Devs(1, 1, 20), Seq(100, 20));  // the other sockets have no bad block
  for (ULONG b = 1; b <= 20; ++b) {
    const bool out = std::count(c.left_out.begin(), c.left_out.end(), b) != 0;
    EXPECT_EQ(Ubi()->m_dwBlockMap[0][b] == PARTITION_MAP_NONE, out) << b;
    EXPECT_EQ(mgr->PlacementOnBadBlockIntended(b, 0, Dev(0, b)), out) << b;
    EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(b, 1, Dev(1, b))) << b;
  }
  EXPECT_EQ(Dev(0, 0), N);   // the header block goes nowhere
  EXPECT_EQ(Dev(0, 21), N);  // nor the blocks after the areas
}

INSTANTIATE_TEST_SUITE_P(Tables, HumaxMaps, ::testing::ValuesIn(kMaps),
                         [](const auto& info) { return std::string(info.param.what); });

// The scan's check ends the job when its failure leaves no socket.
TEST_F(HumaxTest, TheHandOverEndsWhenEverySocketFailed) {
  ASSERT_TRUE(Start(ImageOf(humaxref::HeaderBlock({{0, 10, 100, 20, true}}), 22)));
  const std::vector<ULONG> broken = Seq(100, 11);
  EXPECT_NE(Feed({broken, broken, broken, broken}), 0);
  for (int dut = 1; dut <= 4; ++dut) EXPECT_TRUE(host().SocketFailed(dut));
  EXPECT_FALSE(host().AnySocketLeft());
}

// ---------------------------------------------------------------- page data

// Partition 0 (UBI): data 1-3 on 10-14, block 2 with a blank first page, area 6-7; partition 1
// (plain): data 4-5 on 20-22, block 5 with a blank first page too.
class HumaxPages : public HumaxTest {
 protected:
  void SetUp() override {
    HumaxTest::SetUp();
    ASSERT_TRUE(Start(ImageOf(humaxref::HeaderBlock({{0, 3, 10, 5, true}, {3, 2, 20, 3, false}}), 10, {2, 5}, 6)));
    // DUT index 1: block 11 bad, so its data go to 10, 12 and 13 and area block 7 is left out.
    ASSERT_EQ(Feed({{}, {11}}), 0);
    window = host().ImageWindow();
  }
  // The page data of every DUT, and whether the mode was per DUT.
  std::vector<const UCHAR*> Get(ULONG blk, ULONG page, bool& per_dut) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, window); }));
    per_dut = mode == BadBlockMgr::DATA_MODE_PER_DUT;
    return {data[0], data[1], data[2], data[3]};
  }
  const UCHAR* ImagePage(ULONG blk, ULONG page) { return window.BufStart + (blk * 64 + page) * humaxref::kPage; }
  ImagePageInfo window;
};

TEST_F(HumaxPages, ABlankFirstPageOfUbiDataGetsTheHeaderPageAndTheRestOfItsBlockNothing) {
  bool per_dut = false;
  const UCHAR* ec = Ubi()->m_ec_page[0];
  ASSERT_NE(ec, nullptr);
  // Block 1: data in page 0, programmed as in the image.
  for (ULONG page : {0u, 1u, 63u}) {
    const auto d = Get(1, page, per_dut);
    EXPECT_FALSE(per_dut);
    EXPECT_EQ(d[0], ImagePage(1, page));
  }
  // Block 2: page 0 is the header page, pages 1 on are programmed nowhere.
  EXPECT_EQ(Get(2, 0, per_dut), std::vector<const UCHAR*>(4, ec));
  for (ULONG page : {1u, 2u, 63u}) EXPECT_EQ(Get(2, page, per_dut), std::vector<const UCHAR*>(4, nullptr)) << page;
  // Block 3 decides afresh.
  EXPECT_EQ(Get(3, 0, per_dut)[0], ImagePage(3, 0));
  EXPECT_EQ(Get(3, 1, per_dut)[0], ImagePage(3, 1));
  // A decision is never carried into another block, even the same one met again at page 0.
  EXPECT_EQ(Get(2, 0, per_dut)[0], ec);
  EXPECT_EQ(Get(1, 5, per_dut)[0], ImagePage(1, 5));
  // A plain partition's blank first page is an image page like any other.
  EXPECT_EQ(Get(5, 0, per_dut)[0], ImagePage(5, 0));
  EXPECT_EQ(Get(5, 1, per_dut)[0], ImagePage(5, 1));
}

TEST_F(HumaxPages, EmptyBlocksGetTheHeaderPageOnTheSocketsThatMapThem) {
  bool per_dut = false;
  const UCHAR* ec = Ubi()->m_ec_page[0];
  // Area block 6 is on a good block everywhere; block 7 is left out on DUT index 1.
  EXPECT_EQ(Get(6, 0, per_dut), std::vector<const UCHAR*>(4, ec));
  EXPECT_EQ(Get(7, 0, per_dut), (std::vector<const UCHAR*>{ec, nullptr, ec, ec}));
  EXPECT_TRUE(per_dut);
  EXPECT_EQ(Dev(1, 7), 11u);  // kept on the partition's bad block
  EXPECT_TRUE(mgr->PlacementOnBadBlockIntended(7, 1, 11));
  for (ULONG page : {1u, 63u}) EXPECT_EQ(Get(6, page, per_dut), std::vector<const UCHAR*>(4, nullptr));
  EXPECT_EQ(Ubi()->m_ec_page[1], nullptr);  // a plain partition has none
}

// The sequence bytes come from byte 24 of the partition's first data page, as they stand.
TEST_F(HumaxTest, TheHeaderPageCarriesEachPartitionsSequenceBytes) {
  Bytes img = ImageOf(humaxref::HeaderBlock({{0, 2, 0, 4, true}, {2, 1, 4, 1, false}, {3, 2, 8, 3, true}}), 6);
  const uint8_t seq0[4] = {0x11, 0x22, 0x33, 0x44}, seq2[4] = {0xA1, 0xB2, 0xC3, 0xD4};
  std::memcpy(&img[1 * humaxref::kBlockBytes + 24], seq0, 4);
  std::memcpy(&img[4 * humaxref::kBlockBytes + 24], seq2, 4);
  ASSERT_TRUE(Start(img));
  ASSERT_NE(Ubi()->m_ec_page[0], nullptr);
  ASSERT_NE(Ubi()->m_ec_page[2], nullptr);
  EXPECT_EQ(Bytes(Ubi()->m_ec_page[0], Ubi()->m_ec_page[0] + humaxref::kPage), humaxref::EcPage(seq0));
  EXPECT_EQ(Bytes(Ubi()->m_ec_page[2], Ubi()->m_ec_page[2] + humaxref::kPage), humaxref::EcPage(seq2));
}

// A page too small for the header page's four sectors and their check bytes is refused before
// any page is built.
TEST_F(HumaxTest, PagesTooSmallForTheHeaderPageAreRefused) {
  host().SetImage(ImageOf(humaxref::HeaderBlock({{0, 2, 0, 4, true}}), 3), humaxref::kPage, humaxref::kPages);
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kUbi, geometry::SchemeParams({8, 512, 16, 32, 1024, 20}, &host())), nullptr);
  ExpectLastError(553, "Pages of 512 + 16 bytes cannot hold the UBI header page (at least 2048 + 64 bytes).");
  EXPECT_EQ(Ubi()->m_ec_page[0], nullptr);
}

// On a 16-bit bus the table's values read b2 b3 b0 b1 from their bytes b0 b1 b2 b3, the count
// stays little-endian and the header page is stored with its byte pairs exchanged.
TEST_F(HumaxTest, ASixteenBitBusReadsTheTableInPairsAndExchangesTheHeaderPage) {
  const Entry entries[2] = {{0, 3, 0x10, 0x0105, true}, {3, 2, 0x0200, 4, false}};
  Bytes img = humaxref::HeaderBlock({}, 2);
  auto put = [&](size_t at, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24), uint8_t(v >> 16)};
    std::memcpy(&img[at], b, 4);
  };
  for (size_t i = 0; i < 2; ++i) {
    put(512 + 16 * i, entries[i].lstart);
    put(516 + 16 * i, entries[i].lsize);
    put(520 + 16 * i, entries[i].pstart);
    put(524 + 16 * i, entries[i].psize);
    img[752 + i] = entries[i].ubi;
  }
  img = ImageOf(img, 6);
  const uint8_t seq[4] = {0x01, 0x02, 0x03, 0x04};
  std::memcpy(&img[humaxref::kBlockBytes + 24], seq, 4);
  host().SetImage(img, humaxref::kPage, humaxref::kPages);
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kUbi, geometry::SchemeParams(geometry::X16(), &host())), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Ubi()->m_ubi_part[i].LStart, entries[i].lstart) << i;
    EXPECT_EQ(Ubi()->m_ubi_part[i].LSize, entries[i].lsize) << i;
    EXPECT_EQ(Ubi()->m_ubi_part[i].PStart, entries[i].pstart) << i;
    EXPECT_EQ(Ubi()->m_ubi_part[i].PSize, entries[i].psize) << i;
  }
  Bytes want = humaxref::EcPage(seq);
  for (size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
  ASSERT_NE(Ubi()->m_ec_page[0], nullptr);
  EXPECT_EQ(Bytes(Ubi()->m_ec_page[0], Ubi()->m_ec_page[0] + humaxref::kPage), want);
}

}  // namespace
