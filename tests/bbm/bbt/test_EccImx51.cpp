// The i.MX51 BCH codes: the family's generators against the controller's tap strings, known
// answers, and the controller's bit-serial register on random and edge chunks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bbm/bbt/EccImx51.h"
#include "ecc/CodeBytes.h"

namespace {

using codebytes::Bytes;
using codebytes::Hex;
using codebytes::Random;

// Coefficients of x^r down to x^0 of the generator over x^13 + x^12 + x^10 + x^9 + 1.
const char* kTaps8 =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";
const char* kTaps4 = "11010101011000011101010111000010000011000100101000101";

// The controller's register, stage k tapped by character k of the string; then the stages from
// r - 1 down, complemented, ones to a whole word, words stored low byte first.
Bytes Serial(const char* taps, const Bytes& data) {
  const size_t r = std::string(taps).size() - 1;
  std::vector<int> R(r, 0);
  for (size_t w = 0; w < data.size() / 2; ++w) {
    const unsigned word = data[2 * w] | unsigned(data[2 * w + 1]) << 8;
    for (int b = 15; b >= 0; --b) {
      const int m = ((word >> b) & 1) ^ 1;
      const int f = m ^ R[r - 1];
      for (size_t k = r - 1; k > 0; --k) R[k] = R[k - 1];
      R[0] = 0;
      if (f)
        for (size_t k = 0; k < r; ++k) R[k] ^= taps[k] - '0';
    }
  }
  std::vector<int> stream;
  for (size_t k = r; k-- > 0;) stream.push_back(R[k] ^ 1);
  while (stream.size() % 16) stream.push_back(1);
  Bytes out(stream.size() / 8, 0);
  for (size_t s = 0; s < stream.size(); ++s) {
    const size_t word = s / 16, bit = 15 - s % 16;
    out[2 * word + bit / 8] |= UCHAR(stream[s] << (bit % 8));
  }
  return out;
}

Bytes Code8(const Bytes& d) {
  Bytes out(16, 0x77);
  ECC_Skip_MX51_14BYTE(d.data(), out.data());
  return out;
}

Bytes Code4(const Bytes& d) {
  Bytes out(8, 0x77);
  ECC_Skip_iMX51_8BYTE(d.data(), out.data());
  return out;
}

}  // namespace

TEST(EccImx51, GeneratorsAreTheControllerTaps) {
  struct Case {
    const EccBchCore* code;
    const char* taps;
  } cases[] = {{&Imx51Bch8(), kTaps8}, {&Imx51Bch4(), kTaps4}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.code->Valid());
    const std::string taps = c.taps;
    ASSERT_EQ(c.code->CheckBits() + 1, taps.size());
    for (size_t k = 0; k < taps.size(); ++k) ASSERT_EQ(c.code->Generator()[k], taps[k] - '0') << k;
  }
}

TEST(EccImx51, KnownAnswers) {
  EXPECT_EQ(Code8(Bytes(524, 0xFF)), Hex("FF FF FF FF FF FF FF FF FF FF FF FF FF FF 00 00"));
  EXPECT_EQ(Code8(Bytes(524, 0x00)), Hex("34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D 00 00"));
  EXPECT_EQ(Code4(Bytes(520, 0xFF)), Hex("FF FF FF FF FF FF FF FF"));
  EXPECT_EQ(Code4(Bytes(520, 0x00)), Hex("FB 9B 27 E6 89 1E FF CF"));
}

TEST(EccImx51, TableEncoderEqualsTheControllerRegister) {
  struct Case {
    size_t bytes;
    const char* taps;
    Bytes (*code)(const Bytes&);
  } cases[] = {{524, kTaps8, Code8}, {520, kTaps4, Code4}};
  for (const Case& c : cases) {
    std::vector<Bytes> chunks;
    for (unsigned seed = 1; seed <= 6; ++seed) chunks.push_back(Random(c.bytes, seed * 31 + unsigned(c.bytes)));
    for (size_t at : {size_t(0), size_t(1), c.bytes - 2, c.bytes - 1}) {  // word halves at both ends
      Bytes d(c.bytes, 0xFF);
      d[at] = 0x7F;
      chunks.push_back(d);
      d.assign(c.bytes, 0x00);
      d[at] = 0x01;
      chunks.push_back(d);
    }
    for (const Bytes& d : chunks) {
      const Bytes want = Serial(c.taps, d);
      const Bytes got = c.code(d);
      ASSERT_EQ(Bytes(got.begin(), got.begin() + long(want.size())), want) << c.bytes;
      const Bytes copy = d;
      c.code(d);
      ASSERT_EQ(d, copy);
    }
  }
}

// The padding: byte 12 of the 14 is all ones, the low four bits of byte 7 of the 8.
TEST(EccImx51, PaddingOnes) {
  for (unsigned seed = 0; seed < 8; ++seed) {
    const Bytes a = Code8(Random(524, seed));
    EXPECT_EQ(a[12], 0xFF);
    EXPECT_EQ(a[14], 0x00);
    EXPECT_EQ(a[15], 0x00);
    EXPECT_EQ(Code4(Random(520, seed))[7] & 0x0F, 0x0F);
  }
}
