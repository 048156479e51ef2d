// The i.MX31 Hamming codes: known answers, a byte-by-byte reference with registers that start
// at 1 (as the controller computes them), and their place in a controller unit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/bbt/EccImx31.h"
#include "ecc/CodeBytes.h"

namespace {

using codebytes::Bytes;
using codebytes::Random;

// lp[k] / cp[k]: LP(k) / CP(k), each starting at 1; a byte's parity goes to the line parities its
// index selects, its bits to the column parities their positions select.
struct Regs {
  unsigned lp[18], cp[6];
};
Regs Reference(const UCHAR* data, unsigned n, unsigned index_bits) {
  Regs r;
  for (unsigned& x : r.lp) x = 1;
  for (unsigned& x : r.cp) x = 1;
  for (unsigned i = 0; i < n; ++i) {
    ULONG bits[9];
    parity_code(data[i], bits);
    for (unsigned k = 0; k < index_bits; ++k) r.lp[2 * k + ((i >> k) & 1)] ^= bits[8];
    for (unsigned b = 0; b < 8; ++b)
      for (unsigned k = 0; k < 3; ++k) r.cp[2 * k + ((b >> k) & 1)] ^= bits[b];
  }
  return r;
}

ULONG Reference512(const UCHAR* d) {
  const Regs r = Reference(d, 512, 9);
  // Bits 23 down to 0.
  const unsigned order[24] = {r.lp[1],  r.lp[0],  r.cp[5],  r.cp[4],  r.cp[3],  r.cp[2],  r.cp[1], r.cp[0],
                              r.lp[17], r.lp[16], r.lp[15], r.lp[14], r.lp[13], r.lp[12], r.lp[11], r.lp[10],
                              r.lp[9],  r.lp[8],  r.lp[7],  r.lp[6],  r.lp[5],  r.lp[4],  r.lp[3], r.lp[2]};
  ULONG v = 0;
  for (unsigned b : order) v = v << 1 | b;
  return v;
}

ULONG Reference3(const UCHAR* d) {
  const Regs r = Reference(d, 3, 2);
  const unsigned order[10] = {r.lp[1], r.lp[0], r.cp[5], r.cp[4], r.cp[3], r.cp[2], r.cp[1], r.cp[0], r.lp[3], r.lp[2]};
  ULONG v = 0;
  for (unsigned b : order) v = v << 1 | b;
  return v;
}

}  // namespace

TEST(EccImx31, ParityCode) {
  struct Case {
    UCHAR byte;
    ULONG bits[9];
  } cases[] = {
      {0x00, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0x01, {1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {0xA5, {1, 0, 1, 0, 0, 1, 0, 1, 0}},
      {0x80, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
      {0xFE, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    ULONG bits[9];
    parity_code(c.byte, bits);
    EXPECT_EQ(std::vector<ULONG>(bits, bits + 9), std::vector<ULONG>(c.bits, c.bits + 9)) << int(c.byte);
  }
}

// Known answers as spare bytes 6 to 10 of a unit.
TEST(EccImx31, KnownAnswersInPlace) {
  struct Case {
    const char* what;
    unsigned at;  // one byte set in the unit, or none
    UCHAR value;
    UCHAR fill;   // main bytes
    UCHAR s0, s1, s2;
    UCHAR want[5];
  } cases[] = {
      {"main FF", 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
      {"main 00", 0, 0x00, 0x00, 0x00, 0x00, 0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
      {"byte 0 = 01", 0, 0x01, 0x00, 0x01, 0x00, 0x00, {0xAA, 0xAA, 0xAA, 0xAA, 0x02}},
      {"byte 511 = 80", 511, 0x80, 0x00, 0x00, 0x00, 0x80, {0x55, 0x55, 0x55, 0x55, 0x02}},
      {"abc", 0, 0x00, 0x00, 'a', 'b', 'c', {0xFF, 0xFF, 0xFF, 0xC3, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes unit(528, 0x5A);
    for (unsigned i = 0; i < 512; ++i) unit[i] = c.fill;
    unit[c.at] = c.value;
    unit[512] = c.s0;
    unit[513] = c.s1;
    unit[514] = c.s2;
    const Bytes before = unit;
    PlaceImx31Ecc(unit.data(), 512);
    EXPECT_EQ(Bytes(unit.begin() + 518, unit.begin() + 523), Bytes(c.want, c.want + 5)) << c.what;
    for (unsigned i = 0; i < 528; ++i) {
      if (i < 518 || i > 522) {
        ASSERT_EQ(unit[i], before[i]) << c.what << " " << i;
      }
    }
  }
  const UCHAR abc[3] = {'a', 'b', 'c'};
  EXPECT_EQ(make_ecc_3byte(abc), 0x0C3u);
  const UCHAR ones[3] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(make_ecc_3byte(ones), 0x3FFu);
  Bytes z(512, 0);
  z[511] = 0x80;
  EXPECT_EQ(make_ecc_512byte(z.data()), 0x555555u);
}

TEST(EccImx31, CodesEqualTheByteByByteRegisters) {
  std::vector<Bytes> blocks;
  for (unsigned seed = 1; seed <= 16; ++seed) blocks.push_back(Random(512, seed));
  for (unsigned bit : {0u, 7u, 8u, 2047u, 2048u, 4095u}) {
    Bytes d(512, 0);
    d[bit / 8] = UCHAR(1u << (bit % 8));
    blocks.push_back(d);
  }
  for (const Bytes& d : blocks) {
    ASSERT_EQ(make_ecc_512byte(d.data()), Reference512(d.data()));
    ASSERT_EQ(make_ecc_3byte(d.data()), Reference3(d.data()));
    ASSERT_EQ(make_ecc_512byte(d.data()) >> 24, 0u);
    ASSERT_EQ(make_ecc_3byte(d.data()) >> 10, 0u);
  }
}

// Only spare bytes 0 to 2 enter the 10-bit code: spare bytes 3 to 15 change neither code.
TEST(EccImx31, SpareBytes3To15DoNotEnter) {
  Bytes unit = Random(528, 3);
  PlaceImx31Ecc(unit.data(), 512);
  const Bytes codes(unit.begin() + 518, unit.begin() + 523);
  for (unsigned s : {3u, 4u, 5u, 11u, 15u}) {
    Bytes u = unit;
    u[512 + s] ^= 0xFF;
    PlaceImx31Ecc(u.data(), 512);
    EXPECT_EQ(Bytes(u.begin() + 518, u.begin() + 523), codes) << s;
  }
}
