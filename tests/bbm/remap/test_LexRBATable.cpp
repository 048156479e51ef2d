// The Lexmark table's byte orders, layout by page size and its check slot, against the known
// values of the table's definition and an independent bitwise CRC-16/MCRF4XX.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bbm/remap/LexRBATable.h"

namespace {

using Bytes = std::vector<uint8_t>;

// CRC-16/MCRF4XX bit by bit: reflected 0x1021 (0x8408), register FFFF, no final XOR.
uint16_t Mcrf4xx(const Bytes& data) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? uint16_t(crc >> 1 ^ 0x8408) : uint16_t(crc >> 1);
  }
  return crc;
}

struct CodeCase {
  const char* what;
  size_t at;         // input byte set to value (512: none)
  uint8_t value;
  ULONG ecc;
  uint16_t crc16;    // 0: only the bitwise CRC's low byte is checked
};

const CodeCase kCodes[] = {
    {"zeros", 512, 0, 0x00000000, 0x2C68},
    {"byte0_bit0", 0, 0x01, 0x0FFF0000, 0xAA7A},
    {"byte1_bit0", 1, 0x01, 0x0FF70008, 0},
    // Two 1 bits (addresses 8x511+7 and 0): an even count leaves E = O.
    {"last_bit_and_first", 511, 0x80, 0x0FFF0FFF, 0},  // and input byte 0 = 01
};

class LexCode : public ::testing::TestWithParam<CodeCase> {};

}  // namespace

TEST_P(LexCode, HammingWordAndCrcByte) {
  const CodeCase& c = GetParam();
  Bytes in(512, 0);
  if (c.at < 512) in[c.at] = c.value;
  if (c.at == 511) in[0] |= 0x01;
  ULONG ecc = 0xDEADBEEF;
  UCHAR crc = 0;
  lexrba::GenerateECCandCRC_512(in.data(), &ecc, &crc);
  EXPECT_EQ(ecc, c.ecc);
  if (c.crc16) {
    EXPECT_EQ(Mcrf4xx(in), c.crc16);
  }
  EXPECT_EQ(crc, uint8_t(Mcrf4xx(in)));
}

INSTANTIATE_TEST_SUITE_P(Cases, LexCode, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<CodeCase>& i) { return std::string(i.param.what); });

TEST(LexSlot, ReadsThePieceWithEachFourByteGroupReversed) {
  Bytes piece(512, 0);
  Bytes slot(16, 0xAA);
  lexrba::WriteSlot(piece.data(), slot.data());
  EXPECT_EQ(slot, (Bytes{0x00, 0x68, 0x68, 0x68, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Piece byte 3 is input byte 0.
  piece[3] = 0x01;
  lexrba::WriteSlot(piece.data(), slot.data());
  EXPECT_EQ(slot, (Bytes{0x00, 0x7A, 0x7A, 0x7A, 0x00, 0x00, 0xFF, 0x0F, 0x00, 0x00, 0xFF, 0x0F, 0x00, 0x00, 0xFF,
                         0x0F}));
}

namespace {
struct OrderCase {
  ULONG mode;
  ULONG value;
  Bytes stored;
};

}  // namespace

TEST(LexByteOrder, ThreeModesAsStored) {
  const OrderCase cases[] = {
      {2, 0x000503FF, {0xFF, 0x03, 0x05, 0x00}},
      {1, 0x000503FF, {0x05, 0x00, 0xFF, 0x03}},
      {0, 0x000503FF, {0x00, 0x05, 0x03, 0xFF}},
      {7, 0x000503FF, {0x00, 0x05, 0x03, 0xFF}},  // any other value: most significant first
      {2, 130048, {0x00, 0xFC, 0x01, 0x00}},
  };
  for (const OrderCase& c : cases) {
    Bytes out(4, 0xEE);
    lexrba::Put32(out.data(), c.value, c.mode);
    EXPECT_EQ(out, c.stored) << "mode " << c.mode;
    EXPECT_EQ(lexrba::Get32(c.stored.data(), c.mode), c.value) << "mode " << c.mode;
  }
}

TEST(LexLayout, ByMainBytesPerPage) {
  struct {
    ULONG main;
    lexrba::Layout want;
  } cases[] = {
      {512, {.m_has_table = true, .m_list_page = 30, .m_list_main = 0, .m_list_slot = 0, .m_list_addr = 15360,
             .m_list_room = 128}},
      {2048, {.m_has_table = true, .m_list_page = 63, .m_list_main = 1024, .m_list_slot = 32, .m_list_addr = 130048,
              .m_list_room = 256}},
  };
  for (const auto& c : cases) {
    const lexrba::Layout got = lexrba::LayoutFor(c.main);
    EXPECT_TRUE(got.m_has_table) << c.main;
    EXPECT_EQ(got.m_list_page, c.want.m_list_page) << c.main;
    EXPECT_EQ(got.m_list_main, c.want.m_list_main) << c.main;
    EXPECT_EQ(got.m_list_slot, c.want.m_list_slot) << c.main;
    EXPECT_EQ(got.m_list_addr, c.want.m_list_addr) << c.main;
    EXPECT_EQ(got.m_list_room, c.want.m_list_room) << c.main;
  }
  EXPECT_FALSE(lexrba::LayoutFor(4096).m_has_table);
}
