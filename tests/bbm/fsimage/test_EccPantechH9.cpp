// The Pantech H9 sector code: its known check bytes, the group reversal of the device sector,
// the field and generator it is built on, and random sectors against the reference's plain
// division (tests/tools/PantechH9Reference.h).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/fsimage/EccPantechH9.h"
#include "ecc/CodeBytes.h"
#include "tools/PantechH9Reference.h"

namespace {

using codebytes::Bytes;
using codebytes::Hex;

Bytes Encoded(const Bytes& input) {
  Bytes out(528, 0xEE);
  shm_gen_ecc520(input.data(), out.data());
  return out;
}

Bytes CheckOf(const Bytes& input) {
  const Bytes out = Encoded(input);
  return Bytes(out.begin() + 520, out.end());
}

}  // namespace

TEST(EccPantechH9, KnownCheckBytes) {
  for (const h9ref::KnownCheck& c : h9ref::KnownChecks()) {
    EXPECT_EQ(CheckOf(c.input), Hex(c.check)) << c.check;
    EXPECT_EQ(h9ref::Sector(c.input), Encoded(c.input)) << c.check;
  }
}

TEST(EccPantechH9, DeviceSectorReversesEachGroupOfFour) {
  Bytes in(520, 0xFF);
  in[0] = 0x11, in[1] = 0x22, in[2] = 0x33, in[3] = 0x44;
  in[516] = 0xA1, in[517] = 0xB2, in[518] = 0xC3, in[519] = 0xD4;
  const Bytes out = Encoded(in);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Hex("44 33 22 11"));
  EXPECT_EQ(Bytes(out.begin() + 516, out.begin() + 520), Hex("D4 C3 B2 A1"));
  EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 516), Bytes(512, 0xFF));
}

TEST(EccPantechH9, FieldAndGenerator) {
  const EccRsCore& code = EccRsPantechH9::Instance().Code();
  ASSERT_TRUE(code.Valid());
  EXPECT_EQ(code.Params().m, 10u);
  EXPECT_EQ(code.Params().field_poly, 0x409u);
  EXPECT_EQ(code.N(), 1023u);
  // g5 to g0 by value, and the antilog table against the reference's powers.
  const ULONG g[6] = {0x120, 0x1C7, 0x11, 0x3EE, 0x326, 0x3F};  // g0 to g5
  for (unsigned j = 0; j < 6; ++j) EXPECT_EQ(code.Generator()[j], g[j]) << j;
  EXPECT_EQ(code.Generator()[6], 1u);
  for (uint32_t k : {0u, 1u, 9u, 10u, 500u, 1022u}) EXPECT_EQ(code.ExpTable()[k], h9ref::AlphaPow(k)) << k;
  EXPECT_EQ(&EccRsPantechH9::Instance(), &EccRsPantechH9::Instance());
}

TEST(EccPantechH9, RegistersArePackedAfterFourZeroBits) {
  // r0 bit 0 is the fifth bit of byte 0; r5 bit 9 the last bit of byte 7.
  USHORT r[6] = {1, 0, 0, 0, 0, 0};
  UCHAR c[8];
  EccRsPantechH9::Pack(r, c);
  EXPECT_EQ(Bytes(c, c + 8), Hex("08 00 00 00 00 00 00 00"));
  USHORT r5[6] = {0, 0, 0, 0, 0, 0x200};
  EccRsPantechH9::Pack(r5, c);
  EXPECT_EQ(Bytes(c, c + 8), Hex("00 00 00 00 00 00 00 01"));
  // A symbol's bits 9 to 2 are the byte's bits 0 to 7.
  UCHAR one[520] = {0x01, 0x80};
  USHORT sym[520];
  EccRsPantechH9::Symbols(one, sym);
  EXPECT_EQ(sym[0], 0x200);
  EXPECT_EQ(sym[1], 0x004);
  EXPECT_EQ(sym[2], 0);
}

TEST(EccPantechH9, RandomSectorsMatchThePlainDivision) {
  std::mt19937 rng(7);
  for (int n = 0; n < 20; ++n) {
    Bytes in(520);
    for (auto& b : in) b = UCHAR(rng());
    EXPECT_EQ(Encoded(in), h9ref::Sector(in)) << n;
  }
}
