// The block-pair table scheme on its own geometry (4096 + 128-byte pages, 128 pages a block,
// 4096 blocks): the pair walk, the bad-pair counts, the table fields and their check bytes, and
// the refusals of this part and of settings that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "MpfFixture.h"
#include "ecc/BchReference.h"

namespace {
const ULONG kTable = 0xb7;
const sim::NandGeometry kGeometry = {8, 4096, 128, 128, 4096, 80};
const ULONG kPage = 4096 + 128, kPages = 128;

ULONG Field(const std::vector<UCHAR>& page, ULONG at) {
  EXPECT_EQ(page[at + 2], 0) << at;
  EXPECT_EQ(page[at + 3], 0) << at;
  return ULONG(page[at]) | ULONG(page[at + 1]) << 8;
}

// The check bytes of sector i by long division of the test's own.
std::vector<UCHAR> SectorCheck(const std::vector<UCHAR>& page, ULONG i) {
  std::vector<UCHAR> m(515);
  for (size_t k = 0; k < 512; ++k) m[k] = page[512 * i + (k ^ 1)];
  const UCHAR* spare = page.data() + 4096 + 16 * i;
  m[512] = spare[2], m[513] = spare[1], m[514] = spare[0];
  bchref::Poly g;
  EXPECT_TRUE(bchref::Generator(13, 0x201B, 8, g));
  const bchref::Poly rem = bchref::Mod(bchref::Shifted(m.data(), 515, 104, true), g);
  std::vector<UCHAR> out(13, 0);
  for (size_t k = 0; k < 104; ++k)
    if (rem[k]) out[k / 8] |= UCHAR(1u << (k % 8));
  return out;
}

class PairTableTest : public MpfFixture {
 protected:
  BadBlockMgr::BB_SCHEME_PARAMS Own(ULONG bad_max = 80) {
    BadBlockMgr::BB_SCHEME_PARAMS p = geometry::SchemeParams(kGeometry, &host());
    p.blk_bad_max = bad_max;
    return p;
  }
  bool Prepare(ULONG bad_max = 80) {
    AllBlocksUsed(4096);
    return MakeInitialized(kTable, Own(bad_max)) != nullptr && host().Exceptions().empty();
  }
  // Page `page` of image block blk per socket, over a window of that block alone.
  std::vector<std::vector<UCHAR>> Pages(ULONG blk, ULONG page) {
    std::vector<UCHAR> block(size_t(kPage) * kPages);
    for (size_t i = 0; i < block.size(); ++i) block[i] = UCHAR(i * 29 + blk);
    ImagePageInfo info{};
    info.BufStart = block.data();
    info.BufEnd = block.data() + block.size() - 1;
    info.ImageOffsetLo = blk * kPage * kPages;
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, info); }));
    std::vector<std::vector<UCHAR>> out;
    for (UCHAR* d : data) out.push_back(d ? std::vector<UCHAR>(d, d + kPage) : std::vector<UCHAR>());
    image = std::vector<UCHAR>(block.begin() + long(page) * kPage, block.begin() + long(page + 1) * kPage);
    return out;
  }
  std::vector<UCHAR> image;  // the image page the last Pages call served
};

TEST_F(PairTableTest, ThisPartIsRefusedBeforeAnythingIsFlagged) {
  ExpectInitialize(kTable, Params(20),
                   "The table pages need at least 4096 main bytes and 16 spare bytes per 512-byte sector: pages of "
                   "2048 + 64 bytes cannot hold them");
}

TEST_F(PairTableTest, DefaultsFlagPartitionZeroAndTheFreeArea) {
  ASSERT_TRUE(Prepare()) << host().Exceptions().back().message;
  EXPECT_EQ(UnusedBlocks(4096), Union({BlockSet(0, 63), BlockSet(3888, 4095)}));
  EXPECT_EQ(mgr->NumBlocksProgGet(), 3888u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 3888u);
  EXPECT_TRUE(Logged("Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = 0x70\n"));
  EXPECT_TRUE(
      Logged("Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70\n"));
}

// A pair is taken only when both blocks are good: bad 65 moves image 64 and 65 to 66 and 67;
// with 66 and 67 bad too to 68 and 69; a later bad block is still skipped.
TEST_F(PairTableTest, ThePairWalk) {
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{65}, {65, 66, 67, 100}, {}, {}}), 0);
  EXPECT_EQ(Translate(64), (std::vector<ULONG>{66, 68, 64, 64}));
  EXPECT_EQ(Translate(65), (std::vector<ULONG>{67, 69, 65, 65}));
  EXPECT_EQ(Devs(1, 94, 4), (std::vector<ULONG>{98, 99, 102, 103}));
  EXPECT_EQ(Translate(3), (std::vector<ULONG>{3, 3, 3, 3}));
}

TEST_F(PairTableTest, BadPairCounts) {
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{70, 71}, {70, 73}, {5, 64}, {}}), 0);
  // Read back through the even fields of table page 0: counts at 3284 and 3288.
  const std::vector<std::vector<UCHAR>> p = Pages(64, 0);
  const ULONG want_bad[4] = {2, 4, 2, 0};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(Field(p[size_t(s)], 3288), want_bad[s]) << s;
    EXPECT_EQ(Field(p[size_t(s)], 3284), 4096 - 64 - want_bad[s]) << s;
  }
}

// Even and odd pages' fields, the own-pair field, the unmapped value, and the check bytes of the
// named sectors; every other byte is the image's.
TEST_F(PairTableTest, TableFieldsAndCheckBytes) {
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{}, {65}, {}, {}}), 0);
  // Block 66 page 4: page pair P = 1 x 64 + 2 = 66; data fields from image block 112 + 16 x 66.
  std::vector<std::vector<UCHAR>> p = Pages(66, 4);
  const std::vector<UCHAR>& even = p[1];
  for (ULONG j = 0; j < 24; ++j) EXPECT_EQ(Field(even, 12 + 4 * j), Dev(1, 64 + 2 * j)) << j;
  EXPECT_EQ(Field(even, 12), 66u);
  for (ULONG j = 0; j < 8; ++j) EXPECT_EQ(Field(even, 1208 + 4 * j), Dev(1, 112 + 16 * 66 + 2 * j) & 0xFFFF) << j;
  EXPECT_EQ(Field(even, 1804), Dev(1, 66));
  for (ULONG i : {0u, 2u, 3u, 6u})
    EXPECT_EQ(std::vector<UCHAR>(even.begin() + 4096 + 16 * i + 3, even.begin() + 4096 + 16 * i + 16),
              SectorCheck(even, i))
        << "sector " << i;
  // Sector 1 and the bytes between the fields stay the image's.
  EXPECT_TRUE(std::equal(even.begin() + 512, even.begin() + 1024, image.begin() + 512));
  EXPECT_TRUE(std::equal(even.begin() + 4096 + 16 + 3, even.begin() + 4096 + 32, image.begin() + 4096 + 16 + 3));
  EXPECT_EQ(even[11], image[11]);

  p = Pages(66, 5);
  const std::vector<UCHAR>& odd = p[0];
  for (ULONG j = 0; j < 8; ++j) EXPECT_EQ(Field(odd, 16 + 4 * j), Dev(0, 112 + 16 * 66 + 2 * j)) << j;
  EXPECT_EQ(std::vector<UCHAR>(odd.begin() + 4096 + 3, odd.begin() + 4096 + 16), SectorCheck(odd, 0));
  EXPECT_TRUE(std::equal(odd.begin() + 4096 + 32, odd.end(), image.begin() + 4096 + 32));

  // Block 70, page 86: the free list, all sectors checked; past it the image as it is.
  p = Pages(70, 86);
  const std::vector<UCHAR>& free_page = p[3];
  EXPECT_EQ(Field(free_page, 2256), 104u);
  for (ULONG j = 0; j < 104; ++j) EXPECT_EQ(Field(free_page, 2260 + 4 * j), 3888 + 2 * j) << j;
  // Page pair 235: the data fields of image blocks 3872 to 3886.
  for (ULONG j = 0; j < 8; ++j) EXPECT_EQ(Field(free_page, 1208 + 4 * j), 3872 + 2 * j) << j;
  for (ULONG i = 0; i < 8; ++i)
    EXPECT_EQ(std::vector<UCHAR>(free_page.begin() + 4096 + 16 * i + 3, free_page.begin() + 4096 + 16 * i + 16),
              SectorCheck(free_page, i))
        << "sector " << i;
  EXPECT_EQ(Pages(70, 88)[0], image);
  EXPECT_EQ(Pages(72, 0)[0], image);
  EXPECT_EQ(Pages(63, 0)[0], image);
}

// Table pages come from the host's window like any page: one outside it is error 40.
TEST_F(PairTableTest, ATablePageOutsideTheWindowIs40) {
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  std::vector<UCHAR> block(size_t(kPage) * kPages, 0xFF);
  ImagePageInfo info{};
  info.BufStart = block.data();
  info.BufEnd = block.data() + block.size() - 1;
  info.ImageOffsetLo = 65 * kPage * kPages;  // block 65's bytes, not 64's
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4] = {};
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(64, 0, mode, data, info); }));
  ExpectLastError(40, "");
}

// A field of an image block past the map holds the unmapped value.
TEST_F(PairTableTest, FieldsPastTheMapAreUnmapped) {
  host().SetValue("SPWT:Data Partition Start Block", 4090);
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  const std::vector<UCHAR> page = Pages(64, 0)[0];
  EXPECT_EQ(Field(page, 1208), 4090u);
  EXPECT_EQ(Field(page, 1208 + 8), 4094u);
  for (ULONG j = 3; j < 8; ++j) EXPECT_EQ(Field(page, 1208 + 4 * j), 0xFFFFu) << j;
}

// A socket whose table partition cannot hold its data in good pairs fails alone.
TEST_F(PairTableTest, ASocketShortOfGoodPairsFailsAlone) {
  host().SetValue("SPWT:Free Block Numer", 2);
  host().SetValue("SPWT:Table Partition Block Number", 4030);
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{100}, {100, 200}, {}, {}}), 0);
  EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{"Not enough blocks in partition 1 on DUT3 \n"});
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(Dev(0, 4093), 4095u);
  EXPECT_EQ(Field(Pages(70, 86)[0], 2256), 0u);  // the free pair went to data
  EXPECT_EQ(Field(Pages(70, 86)[3], 2256), 1u);
}

struct Refuse {
  const char* what;
  std::vector<std::pair<const char*, ULONG>> values;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const Refuse& c) { return os << c.what; }
class PairTableRefused : public PairTableTest, public ::testing::WithParamInterface<Refuse> {};

TEST_P(PairTableRefused, SettingsThatDoNotFitAre553) {
  for (const auto& v : GetParam().values) host().SetValue(v.first, v.second);
  AllBlocksUsed(4096);
  ASSERT_NE(Make(kTable, Own()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, GetParam().message);
  EXPECT_TRUE(UnusedBlocks(4096).empty());
}

INSTANTIATE_TEST_SUITE_P(
    PairTable, PairTableRefused,
    ::testing::Values(
        Refuse{"no_free_area", {{"SPWT:Free Block Numer", 0}},
               "SPWT:Free Block Numer: 0 blocks leave no free area or no table partition"},
        Refuse{"free_area_too_large", {{"SPWT:Free Block Numer", 1100}},
               "SPWT:Free Block Numer: 1100 blocks leave no free area or no table partition"},
        Refuse{"table_past_the_free_area", {{"SPWT:Table Partition Start Block", 3884}},
               "SPWT:Table Partition Start Block: block 3884 leaves fewer than 8 blocks for the table partition "
               "before the free area"},
        Refuse{"data_too_long", {{"SPWT:Table Partition Block Number", 3825}},
               "SPWT:Table Partition Block Number: 3825 blocks do not fit the table partition's 3824 blocks"},
        Refuse{"shorter_than_the_table", {{"SPWT:Table Partition Block Number", 7}},
               "SPWT:Table Partition Block Number: 7 blocks do not fit the table partition's 3824 blocks"}));
}  // namespace
