// The Reed-Solomon code over GF(2^10) of the bad-block map pages: its generator, the known
// parity answers and the codeword property, checked with field arithmetic of the test's own.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/EccRs10.h"

namespace {
using Bytes = std::vector<UCHAR>;

// GF(2^10) with x^10 + x^3 + 1, bit by bit.
unsigned Mul(unsigned a, unsigned b) {
  unsigned r = 0;
  for (; b; b >>= 1, a <<= 1) {
    if (a & 0x400) a ^= 0x409;
    if (b & 1) r ^= a;
  }
  return r;
}
unsigned Pow(unsigned i) {
  unsigned r = 1;
  while (i--) r = Mul(r, 2);
  return r;
}

Bytes Encode(const Bytes& data) {
  Bytes out(EccRs10::kParityBytes);
  EccRs10::Instance().Encode(data.data(), out.data());
  return out;
}

struct Known {
  const char* what;
  Bytes data;
  Bytes parity;
};

Bytes Filled(UCHAR v, UCHAR first) {
  Bytes d(512, v);
  d[0] = first;
  return d;
}

TEST(EccRs10, KnownAnswers) {
  const Known cases[] = {
      {"all_ff", Filled(0xFF, 0xFF), {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}},
      {"zeros", Filled(0x00, 0x00), Bytes(10, 0x00)},
      {"fc_then_ff", Filled(0xFF, 0xFC), {0xDB, 0xE7, 0xBD, 0x62, 0x62, 0x64, 0x6D, 0xAA, 0x1B, 0x80}},
  };
  for (const Known& c : cases) EXPECT_EQ(Encode(c.data), c.parity) << c.what;
}

TEST(EccRs10, GeneratorCoefficients) {
  const ULONG want[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
  const ULONG* g = EccRs10::Instance().Code().Generator();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g[i], want[i]) << "g" << i;
}

// Parity at positions 0-7 and data at 8-519 (byte 0 at 519): zero at alpha^1 to alpha^8.
TEST(EccRs10, CodewordsVanishAtTheRoots) {
  Bytes data(512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = UCHAR(i * 37 + 11);
  USHORT p[EccRs10::kParity];
  EccRs10::Instance().Parity(data.data(), p);
  for (unsigned r = 1; r <= 8; ++r) {
    const unsigned a = Pow(r);
    unsigned acc = 0;  // Horner from x^519 down to x^0
    for (UCHAR d : data) acc = Mul(acc, a) ^ d;
    for (int k = 7; k >= 0; --k) acc = Mul(acc, a) ^ p[k];
    EXPECT_EQ(acc, 0u) << "alpha^" << r;
  }
}

// Ten bytes hold P0 to P7 ten bits each, least significant bit first.
TEST(EccRs10, PackingRunsLeastSignificantBitFirst) {
  const USHORT p[8] = {0x3FF, 0, 0x001, 0, 0, 0, 0, 0x200};
  UCHAR out[10];
  EccRs10::Pack(p, out);
  EXPECT_EQ(Bytes(out, out + 10), (Bytes{0xFF, 0x03, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}));
}

TEST(EccRs10, FieldFace) {
  const BinaryGaloisField& f = EccRs10::Instance().Field();
  EXPECT_EQ(f.Polynomial(), 0x409u);
  EXPECT_EQ(f.Size(), 1024u);
  for (ULONG x : {0u, 1u, 2u, 0x3FFu, 0x155u}) EXPECT_EQ(f.Multiply(x, 1), x);
  EXPECT_EQ(f.Multiply(0x200, 2), 0x009u);  // x^10 = x^3 + 1
  for (ULONG a : {3u, 0x2A7u}) EXPECT_EQ(f.Multiply(a, 0x1F3), Mul(a, 0x1F3));
  EXPECT_EQ(f.AlphaFromIndex(1023), f.AlphaFromIndex(0));
  EXPECT_EQ(f.AlphaFromIndex(10), 0x009u);
  EXPECT_EQ(BinaryGaloisField::Order(0), 0u);
  EXPECT_EQ(BinaryGaloisField::Order(1), 0u);
  EXPECT_EQ(BinaryGaloisField::Order(0x409), 10u);
}
}  // namespace
