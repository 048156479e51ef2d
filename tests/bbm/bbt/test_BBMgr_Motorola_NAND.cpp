// Motorola NAND at scheme level: replacements from the reserved area, the five table blocks on
// the socket's highest good blocks, the map and table pages with their markers and check bytes
// (8- and 16-bit parts), the mark table and every refusal with its code and message.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "bbm/BbmFixture.h"
#include "tools/BbtReference.h"

namespace {

const ULONG kId = 0xae, kD = 1024;
const ULONG kR = 999;  // D - M - 5: the first reserved block and the NFI image block
using Bytes = std::vector<uint8_t>;

class Motorola : public BbmFixture {
 protected:
  bool SetUpScheme(BadBlockMgr::BB_SCHEME_PARAMS p) {
    const size_t errors = host().Exceptions().size();
    return MakeInitialized(kId, p) && host().Exceptions().size() == errors;
  }
  bool SetUpScheme() { return SetUpScheme(Params()); }
  // Page `page` of image block blk as served, per DUT, over an image of the five table blocks.
  std::vector<Bytes> Served(ULONG blk, ULONG page, ULONG page_bytes = 2112,
                            BadBlockMgr::DATA_MODE_E* mode_out = nullptr) {
    image.assign(5 * 64 * page_bytes, 0x5A);
    ImagePageInfo info = WindowOver(image);
    info.ImageOffsetLo = kR * 64 * page_bytes;
    BadBlockMgr::DATA_MODE_E mode{};
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, info); }));
    if (mode_out) *mode_out = mode;
    std::vector<Bytes> out;
    for (UCHAR* p : data) out.emplace_back(p, p + page_bytes);
    return out;
  }
  std::vector<UCHAR> image;
};

struct TableCase {
  const char* name;
  std::vector<ULONG> bad;  // DUT index 0's; the others have none
  std::vector<std::pair<size_t, uint8_t>> bbt_bytes;  // literal bytes of BBT page 0
  std::vector<std::pair<size_t, uint8_t>> bbm_bytes;  // literal bytes of BBM page 0
};

class MotorolaTables : public Motorola, public ::testing::WithParamInterface<TableCase> {};

TEST_P(MotorolaTables, EveryTablePageAsTheLayoutSays) {
  const TableCase& c = GetParam();
  ASSERT_TRUE(SetUpScheme());
  ASSERT_EQ(Feed({c.bad, {}, {}, {}}), 0);
  const std::set<uint32_t> bad(c.bad.begin(), c.bad.end());
  const bbtref::Motorola ref;
  for (ULONG k = 0; k < 5; ++k)
    for (ULONG p : {0u, 1u, 2u, 63u}) {
      BadBlockMgr::DATA_MODE_E mode{};
      const auto got = Served(kR + k, p, 2112, &mode);
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
      EXPECT_EQ(got[0], ref.TablePage(bad, uint32_t(k), uint32_t(p))) << "block " << kR + k << " page " << p;
      EXPECT_EQ(got[1], ref.TablePage({}, uint32_t(k), uint32_t(p))) << "block " << kR + k << " page " << p;
    }
  const auto bbt = Served(kR + 1, 0), bbm = Served(kR + 3, 0);
  for (const auto& [at, v] : c.bbt_bytes) EXPECT_EQ(bbt[0][at], v) << at;
  for (const auto& [at, v] : c.bbm_bytes) EXPECT_EQ(bbm[0][at], v) << at;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotorolaTables,
    ::testing::Values(
        // No bad blocks: tables of FF, the check bytes of FF 00 00 00, the markers.
        TableCase{"none", {}, {{0, 0xFF}, {2048 + 1, 0x00}, {2088, 0x00}, {2099, 0x00}, {2108, 'b'}, {2111, 't'}},
                  {{0, 0xFF}, {2108, 'b'}, {2109, 'B'}, {2110, '0'}, {2111, 'm'}}},
        // Block 0 fails its socket after the scan, but the tables are built all the same.
        TableCase{"blocks_0_and_3", {0, 3}, {{0, 0x3C}}, {{0, 0x00}, {1, 0x00}, {6, 0x01}, {7, 0x00}, {8, 0xFF}}},
        TableCase{"blocks_5_6_7", {5, 6, 7}, {{1, 0x03}}, {{10, 0x00}, {11, 0x00}, {12, 0x01}, {14, 0x02}, {15, 0}}},
        TableCase{"each_mod_4", {8, 13, 18, 23}, {{2, 0xFC}, {3, 0xF3}, {4, 0xCF}, {5, 0x3F}}, {{16, 0}, {46, 3}}},
        // Reserved-area blocks: table bits cleared, no map entry; the data block's replacement
        // passes over them.
        TableCase{"reserved_area", {9, 999, 1000, 1023}, {{2, 0xF3}, {249, 0x3F}, {250, 0xFC}, {255, 0x3F}},
                  {{18, 0x02}, {19, 0x00}, {1998, 0xFF}, {2046, 0xFF}}}),
    [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

TEST_F(Motorola, TablePageCountsOnThisPart) {
  ASSERT_TRUE(SetUpScheme());
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  // One table page, two map pages: the map's page 1 is FF but for its check bytes (00: of FF).
  const auto bbm1 = Served(kR + 4, 1), bbt1 = Served(kR + 2, 1);
  Bytes want(2112, 0xFF);
  for (size_t i = 2088; i < 2100; ++i) want[i] = 0x00;
  EXPECT_EQ(bbm1[2], want);
  EXPECT_EQ(bbt1[2], Bytes(2112, 0xFF));
  EXPECT_EQ(Served(kR + 4, 2)[0], Bytes(2112, 0xFF));
}

struct ReplacementCase {
  const char* name;
  std::vector<ULONG> bad;
  std::vector<std::pair<ULONG, ULONG>> placed;  // image block -> device block on that DUT
};

class MotorolaReplacements : public Motorola, public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(MotorolaReplacements, DataBlocksReplacedUpwardTablesFromTheTop) {
  const ReplacementCase& c = GetParam();
  ASSERT_TRUE(SetUpScheme());
  ASSERT_EQ(Feed({{}, c.bad, {}, {}}), 0);
  for (const auto& [img, dev] : c.placed) {
    EXPECT_EQ(Dev(1, img), dev) << img;
    EXPECT_EQ(Dev(0, img), img < kR ? img : img < kR + 5 ? kD - 1 - (img - kR) : img) << img;
  }
  const std::set<uint32_t> bad(c.bad.begin(), c.bad.end());
  EXPECT_EQ(Served(kR + 3, 0)[1], bbtref::Motorola().TablePage(bad, 3, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotorolaReplacements,
    ::testing::Values(
        ReplacementCase{"one", {5}, {{5, 999}, {4, 4}, {6, 6}, {999, 1023}, {1003, 1019}}},
        ReplacementCase{"first_reserved_bad", {5, 999}, {{5, 1000}, {1000, 1022}}},
        ReplacementCase{"reserved_holes", {5, 7, 999, 1000, 1002}, {{5, 1001}, {7, 1003}}},
        ReplacementCase{"top_bad", {998, 1021, 1023}, {{998, 999}, {999, 1022}, {1000, 1020}, {1003, 1017}}},
        // Image blocks at or above T (1004) translate to themselves.
        ReplacementCase{"above_the_tables", {1004, 1010}, {{1004, 1004}, {1010, 1010}, {1023, 1023}, {1003, 1019}}}),
    [](const ::testing::TestParamInfo<ReplacementCase>& i) { return std::string(i.param.name); });

TEST_F(Motorola, AfterTheScanTheTableBlocksAreUsedAndTheReserveIsReadOnly) {
  for (ULONG b = 0; b < kD; ++b) host().ImageBlockUsedSet(1, b, true), host().ImageBlockUsedSet(0, b, false);
  ASSERT_TRUE(SetUpScheme());
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1004u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1004u);
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  for (ULONG b = 990; b < kD; ++b) {
    EXPECT_EQ(host().ImageBlockUsedGet(1, b), b < 1004) << b;
    EXPECT_EQ(host().ImageBlockUsedGet(0, b), b >= 1004) << b;
  }
  EXPECT_TRUE(mgr->HasSpecialBBmark());
}

// A 16-bit part: the same table bytes, the check bytes of 256-word chunks taken in pairs with
// the two bytes of each word exchanged.
TEST_F(Motorola, SixteenBitPagesThroughTheirOwnGeometry) {
  ASSERT_TRUE(SetUpScheme(geometry::SchemeParams(geometry::X16(), &host())));
  ASSERT_EQ(Feed({{3, 6, 700}, {}, {1000}, {}}), 0);
  bbtref::Motorola ref;
  ref.wide = true;
  EXPECT_EQ(ref.BbmPages(), 2u);
  const std::set<uint32_t> bad[4] = {{3, 6, 700}, {}, {1000}, {}};
  for (ULONG k = 0; k < 5; ++k)
    for (ULONG p : {0u, 1u, 2u}) {
      const auto got = Served(kR + k, p);
      for (int s = 0; s < 4; ++s) EXPECT_EQ(got[size_t(s)], ref.TablePage(bad[s], uint32_t(k), uint32_t(p))) << k << p;
    }
  const SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 1);
}

struct MarkCase {
  const char* name;
  sim::NandGeometry geometry;
  std::vector<std::pair<std::string, ULONG>> params;
  std::vector<std::pair<size_t, USHORT>> marks;  // the entries not 0 below the end code
};

class MotorolaMarks : public Motorola, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MotorolaMarks, SixtyFourCodesWithTheMarksTheSettingsTurnOn) {
  const MarkCase& c = GetParam();
  for (const auto& [n, v] : c.params) host().SetValue(n, v);
  ASSERT_TRUE(SetUpScheme(geometry::SchemeParams(c.geometry, &host())));
  const SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  std::vector<USHORT> want(64, 0);
  want[63] = 15;
  for (const auto& [at, code] : c.marks) want[at] = code;
  EXPECT_EQ(std::vector<USHORT>(t, t + 64), want);
}

const sim::NandGeometry kSmall8 = {8, 512, 16, 32, 1024, 20}, kSmall16 = {16, 512, 16, 32, 1024, 20};

INSTANTIATE_TEST_SUITE_P(
    Cases, MotorolaMarks,
    ::testing::Values(MarkCase{"x8", sim::ProductGeometry(), {}, {{0, 3}}},
                      MarkCase{"x8_offset_off", sim::ProductGeometry(), {{"Bad Block Marker Offset", 9}}, {{0, 3}}},
                      MarkCase{"x8_offset", sim::ProductGeometry(),
                               {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}}, {{0, 3}, {9, 3}}},
                      MarkCase{"x8_small_page", kSmall8, {}, {{0, 3}, {5, 3}}},
                      MarkCase{"x16", geometry::X16(), {}, {{0, 1}}},
                      MarkCase{"x16_small_page", kSmall16, {}, {{0, 1}, {5, 1}}},
                      MarkCase{"x16_masks_1", geometry::X16(),
                               {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 1}},
                               {{0, 3}, {7, 3}}},
                      MarkCase{"x16_masks_2", geometry::X16(),
                               {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 2}},
                               {{0, 5}, {7, 5}}}),
    [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

// The host's memory running out at each buffer in turn: the blank page, then socket 1's map and
// table pages (a map of two pages, a table page and the page handed out).
TEST_F(Motorola, EachBufferTheHostCannotGiveIsRefusedByName) {
  const size_t P = 2112;
  ASSERT_NE(Make(kId), nullptr);
  const size_t before = host().MemLiveBytes();
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  // The scheme's 17 pages from the host, and then its mark table.
  EXPECT_GE(host().MemLiveBytes() - before, 17 * P);
  const std::pair<size_t, const char*> cases[] = {{P - 1, "Unable to allocate Blank Page memory"},
                                                  {3 * P - 1, "Unable to allocate BBM table memory"},
                                                  {4 * P - 1, "Unable to allocate BBT table memory"},
                                                  {5 * P - 1, "Unable to allocate BBT table memory"}};
  for (const auto& [room, message] : cases) {
    ASSERT_NE(Make(kId), nullptr);
    host().SetMemAllocLimit(host().MemLiveBytes() + room);
    Run([&] { mgr->Initialize(); });
    ExpectLastError(ERR_PARAM, message);
    host().SetMemAllocLimit(size_t(1) << 40);
  }
}

struct RefusalCase {
  const char* name;
  ULONG dev_blocks, img_blocks;
  UCHAR width;
  bool at_scan;  // refused after the scan rather than at set-up
  const char* message;
};

class MotorolaRefusals : public Motorola, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MotorolaRefusals, RefusedWithError553AndItsText) {
  const RefusalCase& c = GetParam();
  sim::NandGeometry g = sim::ProductGeometry();
  g.blocks = c.dev_blocks;
  BadBlockMgr::BB_SCHEME_PARAMS p = geometry::SchemeParams(g, &host());
  p.img_blocks = c.img_blocks;
  if (c.width) p.data_width = c.width;
  const size_t errors = host().Exceptions().size();
  ASSERT_NE(MakeInitialized(kId, p), nullptr);
  if (c.at_scan) {
    ASSERT_EQ(host().Exceptions().size(), errors);
    Feed({{}, {}, {}, {}});
  }
  ExpectLastError(ERR_PARAM, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotorolaRefusals,
    ::testing::Values(RefusalCase{"image_beyond_device", 1024, 1025, 0, false, "Image blks exceed device blks"},
                      RefusalCase{"no_room_for_tables", 1024, 24, 0, false,
                                  "Image of 24 blocks leaves no room for the 5 table blocks"},
                      RefusalCase{"width_32", 1024, 1024, 32, false, "device data width specified niether 16 nor 8!?"},
                      RefusalCase{"map_beyond_a_block", 8193, 8193, 0, true, "BBM table is larger than one block"}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

}  // namespace
