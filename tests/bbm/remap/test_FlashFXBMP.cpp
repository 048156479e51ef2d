// The FlashFX block-map page against its layout: header fields and their parity for both writer
// kinds, entry placement, the spare area, the 16-bit form, and the map-size limit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "bbm/remap/FlashFXBMP.h"

namespace {
using Bytes = std::vector<UCHAR>;

Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + long(at), b.begin() + long(at + n)); }

// A page of this part (2048 + 64 bytes) built from the header and entries.
Bytes Page(const FlashFXBMP::Header& h, const std::vector<ULONG>& entries, int copy, bool wide = false,
           ULONG main = 2048, ULONG spare = 64) {
  std::vector<ULONG> map(FlashFXBMP::EntryCount(main), FlashFXBMP::ENTRY_FREE);
  for (size_t k = 0; k < entries.size(); ++k) map[k] = entries[k];
  Bytes page(main + spare, 0x00);
  FlashFXBMP::Build(nullptr, h, map.data(), main, spare, copy, wide, page.data());
  return page;
}

const FlashFXBMP::Header kDatalight = {
    .main_blocks = 1000, .blk_size_code = 17, .rsv_blocks = 24};  // 24 of 1024 reserved
const FlashFXBMP::Header kTiXLoader = {
    .main_blocks = 839, .blk_size_code = 131072, .size_code_16 = true, .rsv_blocks = 20};  // FS start 165

class FlashFXBMPTest : public BbmFixture {};

// ---------------------------------------------------------------- parity

struct ParityCase {
  const char* what;
  ULONG value;
  bool wide;  // the ULONG form
  int mode, bit;
  ULONG want;
};
std::ostream& operator<<(std::ostream& os, const ParityCase& c) { return os << c.what; }

class ParityBit : public FlashFXBMPTest, public ::testing::WithParamInterface<ParityCase> {};

TEST_P(ParityBit, GivesEveryProtectedFieldAnOddNumberOfOnes) {
  const ParityCase& c = GetParam();
  ULONG got = 0;
  ASSERT_TRUE(Run([&] {
    if (c.wide) {
      ULONG v = c.value;
      FlashFXBMP::InsertParityBit(&host(), v, c.mode, c.bit);
      got = v;
    } else {
      USHORT v = USHORT(c.value);
      FlashFXBMP::InsertParityBit(&host(), v, c.mode, c.bit);
      got = v;
    }
  }));
  EXPECT_EQ(got, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParityBit,
    ::testing::Values(ParityCase{"seven_has_odd_ones", 7, false, 1, 15, 0x0007},
                      ParityCase{"twenty_four_gets_the_bit", 24, false, 1, 15, 0x8018},
                      ParityCase{"a_set_bit_is_cleared_first", 0x8007, false, 1, 15, 0x0007},
                      ParityCase{"zero_gets_the_bit", 0, false, 1, 15, 0x8000},
                      ParityCase{"even_mode", 24, false, 0, 15, 0x0018},
                      ParityCase{"even_mode_odd_value", 7, false, 2, 15, 0x8007},
                      ParityCase{"bit_zero_of_a_short", 6, false, 1, 0, 0x0007},
                      ParityCase{"block_count_1000", 1000, true, 1, 31, 0x800003E8},
                      ParityCase{"block_count_839", 839, true, 1, 31, 0x80000347},
                      ParityCase{"upper_bits_count_in_the_long_form", 0x00030011, true, 1, 15, 0x00038011},
                      ParityCase{"fs_entry_135", 135, true, 1, 31, 0x80000087},
                      ParityCase{"bit_zero_of_a_long", 0x10, true, 1, 0, 0x10}),
    [](const ::testing::TestParamInfo<ParityCase>& i) { return std::string(i.param.what); });

TEST_F(FlashFXBMPTest, ParityBitOutsideTheValueIsError553) {
  struct Case {
    bool wide;
    int bit;
  } cases[] = {{false, -1}, {false, 16}, {true, -1}, {true, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bit));
    USHORT s = 7;
    ULONG l = 7;
    EXPECT_FALSE(Run([&] {
      if (c.wide)
        FlashFXBMP::InsertParityBit(&host(), l, 1, c.bit);
      else
        FlashFXBMP::InsertParityBit(&host(), s, 1, c.bit);
    }));
    ExpectLastError(553, "parity bit location invalid");
    EXPECT_EQ(s, 7);
    EXPECT_EQ(l, 7u);
  }
}

// ---------------------------------------------------------------- header and entries

TEST_F(FlashFXBMPTest, BlockSizeCodeIsThePowerOfTwoOrTheByteCount) {
  const std::pair<ULONG, ULONG> cases[] = {{32768, 15},   {65536, 16},   {131072, 17},  {262144, 18},
                                           {524288, 19},  {1048576, 20}, {2097152, 21}, {16384, 16384},
                                           {196608, 196608}, {4194304, 4194304}};
  for (const auto& c : cases) EXPECT_EQ(FlashFXBMP::BlockSizeCode(c.first), c.second) << c.first;
}

TEST_F(FlashFXBMPTest, DatalightHeaderOfThisPartByteForByte) {
  const Bytes want = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C,  // signature
                      0xE8, 0x03, 0x00, 0x80,                          // 1000 blocks, parity
                      0x11, 0x80,                                      // code 17, parity
                      0x00, 0x00,                                      // copy 0
                      0xE8, 0x03, 0x00, 0x80, 0x11, 0x80,              // again
                      0x00, 0x08,                                      // 2048
                      0xFF, 0xFF, 0x18, 0x80, 0x18, 0x80, 0xFF, 0xFF};  // 24 reserved
  const Bytes copy0 = Page(kDatalight, {}, 0);
  EXPECT_EQ(Slice(copy0, 0, 32), want);
  Bytes want1 = want;
  want1[14] = want1[15] = 0xFF;
  const Bytes copy1 = Page(kDatalight, {}, 1);
  EXPECT_EQ(Slice(copy1, 0, 32), want1);
  EXPECT_EQ(Slice(copy1, 32, 2112 - 32), Slice(copy0, 32, 2112 - 32));
}

TEST_F(FlashFXBMPTest, TiXLoaderHeaderTakesTheSizeCodeAsSixteenBits) {
  const Bytes page = Page(kTiXLoader, {}, 0);
  EXPECT_EQ(Slice(page, 8, 4), (Bytes{0x47, 0x03, 0x00, 0x80}));
  EXPECT_EQ(Slice(page, 12, 2), (Bytes{0x00, 0x80}));  // low 16 bits of 131072 are 0
  EXPECT_EQ(Slice(page, 26, 4), (Bytes{0x14, 0x80, 0x14, 0x80}));
  // The same code taken over 32 bits counts bit 17: no parity bit.
  FlashFXBMP::Header h = kTiXLoader;
  h.size_code_16 = false;
  EXPECT_EQ(Slice(Page(h, {}, 0), 12, 2), (Bytes{0x00, 0x00}));
}

TEST_F(FlashFXBMPTest, EntriesFollowTheHeaderLittleEndianAndTheSpareIsErased) {
  const Bytes page = Page(kDatalight, {0x7FFFFFFE, 0x7FFFFFFF, 0x7FFFFFFF, 0x80000005}, 0);
  EXPECT_EQ(Slice(page, 32, 16), (Bytes{0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0x05,
                                        0x00, 0x00, 0x80}));
  EXPECT_EQ(Slice(page, 48, 2112 - 48), Bytes(2112 - 48, 0xFF));
}

TEST_F(FlashFXBMPTest, EntryCountAndPageSizeFieldFollowTheMainArea) {
  struct Case {
    ULONG main, spare, entries;
    Bytes size_field;
  } cases[] = {{512, 16, 120, {0x00, 0x02}}, {2048, 64, 504, {0x00, 0x08}}, {4096, 224, 1016, {0x00, 0x08}},
               {256, 8, 56, {0x00, 0x02}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    EXPECT_EQ(FlashFXBMP::EntryCount(c.main), c.entries);
    std::vector<ULONG> map(c.entries);
    for (ULONG k = 0; k < c.entries; ++k) map[k] = 0x80000000u | k;
    Bytes page(c.main + c.spare, 0);
    FlashFXBMP::Build(nullptr, kDatalight, map.data(), c.main, c.spare, 0, false, page.data());
    EXPECT_EQ(Slice(page, 22, 2), c.size_field);
    const size_t last = 32 + 4 * size_t(c.entries - 1);
    EXPECT_EQ(Slice(page, last, 4), (Bytes{UCHAR(c.entries - 1), UCHAR((c.entries - 1) >> 8), 0x00, 0x80}));
    EXPECT_EQ(Slice(page, last + 4, c.main + c.spare - last - 4), Bytes(c.main + c.spare - last - 4, 0xFF));
  }
}

TEST_F(FlashFXBMPTest, SixteenBitFormExchangesTheBytesOfEveryWord) {
  const Bytes page = Page(kDatalight, {0x80000005}, 1, true);
  EXPECT_EQ(Slice(page, 0, 8), (Bytes{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));
  // A 32-bit field v as v bits 8-15, 0-7, 24-31, 16-23.
  EXPECT_EQ(Slice(page, 8, 4), (Bytes{0x03, 0xE8, 0x80, 0x00}));
  EXPECT_EQ(Slice(page, 14, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(Slice(page, 32, 4), (Bytes{0x00, 0x05, 0x80, 0x00}));
  const Bytes narrow = Page(kDatalight, {0x80000005}, 1);
  for (size_t i = 0; i < page.size(); ++i) ASSERT_EQ(page[i], narrow[i ^ 1]) << i;
}

TEST_F(FlashFXBMPTest, MapFitsTwoMapBlocksBesideTheBadBlocks) {
  struct Case {
    ULONG main, count;
    bool fits;
  } cases[] = {{512, 118, true},   {512, 119, false},  {2048, 502, true},  {2048, 503, false},
               {4096, 1014, true}, {4096, 1015, false}, {1024, 5000, true}, {256, 5000, true}};
  for (const Case& c : cases) EXPECT_EQ(FlashFXBMP::MapFits(c.main, c.count), c.fits) << c.main << " " << c.count;
}

}  // namespace
