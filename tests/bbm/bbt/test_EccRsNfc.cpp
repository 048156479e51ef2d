// The controller unit, its page order and its Reed-Solomon check bytes: known answers, a
// reference written from the definition in polynomial-basis arithmetic, and libfec as an oracle
// for the parity symbols.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LibFec.h"
#include "bbm/bbt/EccRsNfc.h"
#include "ecc/BchReference.h"
#include "ecc/CodeBytes.h"

namespace {

using codebytes::Bytes;
using codebytes::Hex;
using codebytes::Random;

// 512 main bytes FF, then the seven spare bytes given.
Bytes TableUnit(const char* sig) {
  Bytes d(NFCSector::kCoveredBytes, 0xFF);
  // Four characters go in without the terminator and bytes 517 and 518 keep FF, so "Bbt0" gives
  // the spare bytes 42 62 74 30 01 FF FF.
  std::memcpy(&d[512], sig, 4);
  d[516] = 0x01;
  return d;
}

// x^9 + x^4 + 1, so a product that reaches x^9 folds back as 011.
const uint32_t kPoly = 0x211;

// Steps 1 to 6 from the definition: stream bits, symbols, the register with the coefficients
// alpha^(36, 427, 227, 130, 112, 121, 209, 400) multiplied bit by bit, and the 72-bit packing.
Bytes ReferenceCheck(const UCHAR* d) {
  // Entry i is the logarithm of the coefficient of x^i; the leading coefficient, of x^8, is 1 and
  // is not listed.
  static const unsigned kLogs[8] = {36, 427, 227, 130, 112, 121, 209, 400};
  const std::vector<uint32_t> pw = bchref::Powers(9, kPoly);
  uint32_t g[8];
  for (int i = 0; i < 8; ++i) g[i] = pw[kLogs[i]];
  uint32_t q[8] = {0};
  for (unsigned k = 0; k < 462; ++k) {
    uint32_t s = 0;
    for (unsigned b = 0; b < 9; ++b) {
      const unsigned bit = 9 * k + b;
      // 462 symbols of 9 bits are 4158 bits but the covered bytes hold 4152, so the last six stay
      // 0; without the bound the loop would read past byte 518.
      if (bit < 8 * 519) s |= ((~d[bit / 8] >> (bit % 8)) & 1u) << b;
    }
    const uint32_t f = s ^ q[7];
    // Runs from the top down because each stage needs the old value of the one below it.
    for (int i = 7; i > 0; --i) q[i] = q[i - 1] ^ bchref::GfMul(f, g[i], 9, kPoly);
    q[0] = bchref::GfMul(f, g[0], 9, kPoly);
  }
  Bytes out(9, 0);
  for (unsigned bit = 0; bit < 72; ++bit) {
    const unsigned i = 7 - bit / 9;  // q7 in bits 0 to 8
    const unsigned v = (q[i] >> (bit % 9)) & 1u;
    // The complement here matches the one on the input: an all-FF unit feeds in zeros, leaves the
    // registers at 0 and so packs to nine FF bytes.
    out[bit / 8] |= UCHAR((v ^ 1u) << (bit % 8));
  }
  return out;
}

Bytes Encode(const Bytes& d) {
  Bytes out(9);
  EccRsNfc::Instance().Encode(d.data(), out.data());
  return out;
}

}  // namespace

TEST(EccRsNfc, KnownAnswers) {
  struct Case {
    const char* what;
    Bytes data;
    const char* check;
  } cases[] = {
      {"main table signature", TableUnit("Bbt0"), "C8 7C A1 AC F5 D9 62 B7 EB"},
      {"mirror signature", TableUnit("1tbB"), "C8 2B 8B C6 30 9A EB 9B 35"},
      {"erased", Bytes(519, 0xFF), "FF FF FF FF FF FF FF FF FF"},
      {"zeros", Bytes(519, 0x00), "0F BD B0 78 C0 40 41 B5 28"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.data), Hex(c.check)) << c.what;
    EXPECT_EQ(ReferenceCheck(c.data.data()), Hex(c.check)) << c.what;
  }
}

TEST(EccRsNfc, FieldTablesAndGenerator) {
  const EccRsNfc& code = EccRsNfc::Instance();
  const ULONG* dec2gf = code.dec2gf();
  const ULONG* gf2dec = code.gf2dec();
  const std::vector<uint32_t> pw = bchref::Powers(9, kPoly);
  for (unsigned k = 0; k < 511; ++k) ASSERT_EQ(dec2gf[k], pw[k]) << k;
  EXPECT_EQ(dec2gf[1], 0x002u);
  EXPECT_EQ(dec2gf[9], 0x011u);  // x^9 = x^4 + 1
  // The powers repeat after 511 steps, so entry 511 is alpha^0 = 1 again. The inverse table gives
  // the element 1 the logarithm 511 instead of 0 and returns 0 for the element 0, which has no
  // logarithm; that is why the gf2dec loop starts at k = 1.
  EXPECT_EQ(dec2gf[511], 1u);
  EXPECT_EQ(gf2dec[0], 0u);
  EXPECT_EQ(gf2dec[1], 511u);
  for (unsigned k = 1; k < 511; ++k) ASSERT_EQ(gf2dec[pw[k]], k) << k;

  static const ULONG kLogs[8] = {36, 427, 227, 130, 112, 121, 209, 400};
  const ULONG* g = code.Code().Generator();
  for (unsigned j = 0; j < 8; ++j) EXPECT_EQ(gf2dec[g[j]], kLogs[j]) << "g" << j;
  EXPECT_EQ(g[8], 1u);
}

TEST(EccRsNfc, TableEncoderEqualsTheDefinitionOnRandomAndEdgeUnits) {
  std::vector<Bytes> units;
  for (unsigned seed = 1; seed <= 24; ++seed) units.push_back(Random(519, seed));
  // Bits 4148 and 4149 are the last of symbol 460 and the first of symbol 461 (461 * 9 = 4149);
  // 4143 and 4144 lie on either side of the border between bytes 517 and 518, and 4151 is the last
  // covered bit.
  for (unsigned bit : {0u, 7u, 8u, 2047u, 4143u, 4144u, 4148u, 4149u, 4151u}) {  // symbol edges
    Bytes d(519, 0xFF);
    d[bit / 8] ^= UCHAR(1u << (bit % 8));
    units.push_back(d);
    for (auto& c : d) c ^= 0xFF;
    units.push_back(d);
  }
  for (const Bytes& d : units) ASSERT_EQ(Encode(d), ReferenceCheck(d.data()));
}

TEST(EccRsNfc, SymbolsTakeTheComplementLeastSignificantBitFirst) {
  Bytes d(519, 0xFF);
  d[0] = 0xFE;  // complement 01: symbol 0 bit 0
  d[1] = 0x7F;  // complement 80: stream bit 15 = symbol 1 bit 6
  d[518] = 0x1F;  // complement E0: bits 5 to 7 = symbol 461 bits 0 to 2
  USHORT sym[EccRsNfc::kSymbols];
  EccRsNfc::Symbols(d.data(), sym);
  EXPECT_EQ(sym[0], 0x001);
  EXPECT_EQ(sym[1], 0x040);
  // Symbol 460 takes bits 4 to 7 of byte 517 and bits 0 to 4 of byte 518, all ones in the data, so
  // it must be 0 although its neighbour is not.
  EXPECT_EQ(sym[460], 0x000);
  EXPECT_EQ(sym[461], 0x007);
}

// Every bit of spare byte 6 enters the code; nothing beyond it does.
TEST(EccRsNfc, CoversExactlyBytes0To518) {
  Bytes unit(NFCSector::kBytes, 0xFF);
  std::memcpy(&unit[512], "Bbt0\x01", 5);
  const Bytes base = Encode(Bytes(unit.begin(), unit.begin() + 519));
  for (unsigned b = 0; b < 8; ++b) {
    Bytes u = unit;
    u[518] ^= UCHAR(1u << b);
    EXPECT_NE(Encode(Bytes(u.begin(), u.begin() + 519)), base) << b;
  }
  for (UCHAR pre : {UCHAR(0x00), UCHAR(0x5A), UCHAR(0xFF)}) {
    Bytes u = unit;
    // Old check bytes must not leak into the new ones, since calc_ecc here reads and writes the
    // same unit.
    for (unsigned i = 519; i < 528; ++i) u[i] = pre;
    calc_ecc(u.data(), u.data() + 512);
    EXPECT_EQ(Bytes(u.begin() + 519, u.end()), base) << int(pre);
  }
}

TEST(EccRsNfc, CalcEccWritesOnlySpareBytes7To15) {
  const Bytes data = Random(519, 77);
  Bytes spare = Random(16, 78);
  const Bytes before = spare;
  EXPECT_EQ(calc_ecc(data.data(), spare.data()), 0);
  EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 7), Bytes(before.begin(), before.begin() + 7));
  EXPECT_EQ(Bytes(spare.begin() + 7, spare.end()), Encode(data));
}

TEST(EccRsNfc, CalcSparePacksTheRegistersAndIgnoresTheCount) {
  const Bytes data = Random(519, 5);
  ULONG q[8];
  EccRsNfc::Instance().Registers(data.data(), q);
  for (int count : {4, 8, 0}) {
    Bytes cw(528, 0x11);
    // calc_spare takes the start of the unit and writes at byte 519, while calc_ecc takes the
    // start of the spare area and writes at its byte 7.
    calc_spare(count, q, cw.data());
    EXPECT_EQ(Bytes(cw.begin() + 519, cw.end()), Encode(data)) << count;
    EXPECT_EQ(Bytes(cw.begin(), cw.begin() + 519), Bytes(519, 0x11));
  }
  // The packing alone: q7 = 1FF gives byte 0 = NOT FF, byte 1 bit 0 = NOT 1; q0 = 1FF byte 8 = 00.
  const ULONG only7[8] = {0, 0, 0, 0, 0, 0, 0, 0x1FF};
  // q0 fills stream bits 63 to 71, which are bit 7 of byte 7 and all of byte 8, hence 7F 00 at the
  // end.
  const ULONG only0[8] = {0x1FF, 0, 0, 0, 0, 0, 0, 0};
  UCHAR out[9];
  EccRsNfc::Pack(only7, out);
  EXPECT_EQ(Bytes(out, out + 9), Hex("00 FE FF FF FF FF FF FF FF"));
  EccRsNfc::Pack(only0, out);
  EXPECT_EQ(Bytes(out, out + 9), Hex("FF FF FF FF FF FF FF 7F 00"));
}

TEST(EccRsNfc, OffsetFormEncodesTheUnitAtTheOffset) {
  Bytes page = Random(NFCSector::kPageBytes, 9);
  UCHAR out0[9], out1[9];
  ComputeNFC_ECC(page.data(), out0, 0);
  ComputeNFC_ECC(page.data(), out1, 528);
  EXPECT_EQ(Bytes(out0, out0 + 9), Encode(Bytes(page.begin(), page.begin() + 519)));
  EXPECT_EQ(Bytes(out1, out1 + 9), Encode(Bytes(page.begin() + 528, page.begin() + 1047)));
}

TEST(NFCSector, LinearAndUnitOrder) {
  Bytes linear(NFCSector::kPageBytes);
  // i * 7 alone repeats every 256 bytes; adding i / 256 tells apart positions such as 512 and
  // 2048, which become 2 and 8 instead of both being 0.
  for (size_t i = 0; i < linear.size(); ++i) linear[i] = UCHAR(i * 7 + i / 256);
  Bytes units = linear;
  NFCLinearToUnits(units.data());
  // Unit order puts each 16-byte spare behind its 512 main bytes, linear order puts the spares
  // after byte 2047; the last spare, 2096 to 2111, sits at the same place in both.
  struct Pos {
    size_t unit_byte, linear_byte;
  } cases[] = {
      {0, 0},       {511, 511},   {512, 2048},  {527, 2063},  {528, 512},   {1039, 1023},
      {1040, 2064}, {1055, 2079}, {1056, 1024}, {1584, 1536}, {2095, 2047}, {2096, 2096},
      {2111, 2111},
  };
  for (const Pos& p : cases) EXPECT_EQ(units[p.unit_byte], linear[p.linear_byte]) << p.unit_byte;
  NFCUnitsToLinear(units.data());
  EXPECT_EQ(units, linear);
}

#ifdef HAVE_LIBFEC
// libfec's parity[j] is the coefficient of x^(7 - j): the register q(7 - j).
TEST(EccRsNfc, ParitySymbolsEqualLibfec) {
  // The padding of 41 shortens the code: 511 - 8 parity - 41 = 462 data symbols. The roots are
  // alpha^1 to alpha^8.
  void* rs = init_rs_int(9, 0x211, 1, 1, 8, 41);
  ASSERT_NE(rs, nullptr);
  std::vector<Bytes> units = {Bytes(519, 0x00), Bytes(519, 0xFF), TableUnit("Bbt0")};
  for (unsigned seed = 100; seed < 132; ++seed) units.push_back(Random(519, seed));
  for (const Bytes& d : units) {
    USHORT sym[EccRsNfc::kSymbols];
    EccRsNfc::Symbols(d.data(), sym);
    unsigned data[EccRsNfc::kSymbols], parity[8];
    for (unsigned k = 0; k < EccRsNfc::kSymbols; ++k) data[k] = sym[k];
    encode_rs_int(rs, data, parity);
    ULONG q[8];
    EccRsNfc::Instance().Registers(d.data(), q);
    for (unsigned j = 0; j < 8; ++j) ASSERT_EQ(parity[j], q[7 - j]) << j;
  }
  free_rs_int(rs);
}
#endif
