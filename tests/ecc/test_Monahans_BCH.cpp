/*
 * Checks CalBootRomEcc and the BCH object behind it against bchref, a separate and slower
 * calculation of the same code. A page of 2080 bytes is read as a polynomial, bit 0 of byte 0
 * being the highest power, x^16879, and is divided by a generator of degree 240 to give 30 check
 * bytes. The tests go from field tables and roots through log-form arithmetic and polynomial
 * division to whole pages. Most page tests go through Ecc, which also watches for writes past the
 * end, and PackX0Msb, which puts a reference remainder into the same byte layout.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "BchReference.h"
#include "SimFixture.h"
#include "ecc/Monahans_BCH.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The same seed gives the same bytes on every platform, because the output of std::mt19937 is
// fixed by the standard.
Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& c : v) c = static_cast<unsigned char>(rng());
  return v;
}

// Every call checks the guard bytes and then cuts them off, so callers compare exactly 30 bytes.
Bytes Ecc(const Bytes& page) {
  Bytes ecc(BCH::kEccBytes + 2, 0xA5);  // two guard bytes
  CalBootRomEcc(page.data(), ecc.data());
  EXPECT_EQ(ecc[30], 0xA5);
  EXPECT_EQ(ecc[31], 0xA5);
  ecc.resize(BCH::kEccBytes);
  return ecc;
}

// Step 4's packing of remainder coefficients: ecc byte i bit 7 - b = coefficient 8i + b.
Bytes PackX0Msb(const bchref::Poly& rem) {
  Bytes out(30, 0);
  // Coefficient 9, for example, lands in byte 1 at bit 6. The polynomial must hold at least 240
  // entries, each 0 or 1.
  for (unsigned j = 0; j < 240; ++j) out[j / 8] |= static_cast<unsigned char>(rem[j] << (7 - j % 8));
  return out;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and do not compile in a
// function that returns one.
bchref::Poly ReferenceGenerator() {
  bchref::Poly g;
  EXPECT_TRUE(bchref::Generator(15, 0x8003, 16, g));
  return g;
}

// The codeword m(x) x^240 + rem(x) from a page and its check bytes.
bchref::Poly Codeword(const Bytes& page, const Bytes& ecc) {
  bchref::Poly c = bchref::Shifted(page.data(), page.size(), 240, true);
  // Undoes PackX0Msb. Shifted leaves the low 240 places zero, and the check bits fill them.
  for (unsigned j = 0; j < 240; ++j) c[j] = (ecc[j / 8] >> (7 - j % 8)) & 1;
  return c;
}

}  // namespace

class BootRomBchBuild : public SimFixture {};

// Degree 240 is 16 minimal polynomials of degree 15 each. Both end coefficients must be 1: the top
// one makes g monic, and the constant term is what findRemainderGF2 demands of a divisor.
TEST_F(BootRomBchBuild, GeneratorHasDegreeMTimesTAndEqualsLcmOfMinimalPolynomials) {
  // A separate object, so that the console of its construction can be read.
  std::unique_ptr<EccBch<15, 16>> code(new EccBch<15, 16>(BCH::kParams));
  EXPECT_EQ(platform().Console().find("BCH constructor error!"), std::string::npos);
  ASSERT_TRUE(code->Valid());
  EXPECT_EQ(code->CheckBits(), 15u * 16u);
  EXPECT_EQ(code->NumRoots(), 240u);
  const int* g = code->Generator();
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[240], 1);
  bchref::Poly ref = ReferenceGenerator();
  ASSERT_EQ(ref.size(), 241u);
  for (unsigned i = 0; i <= 240; ++i) ASSERT_EQ(g[i], ref[i]) << i;
}

// With x^15 + 1 as the field polynomial, x^15 = 1, so alpha runs through only 15 values instead of
// 32767. The object must then report itself invalid and also write the message to the console.
TEST_F(BootRomBchBuild, FieldPolynomialThatIsNotPrimitiveIsReported) {
  const EccBchParams bad = {15, 16, 0x8001, BCH_LSB_FIRST};  // x^15 + 1 = (x + 1)(...)
  std::unique_ptr<EccBch<15, 16>> code(new EccBch<15, 16>(bad));
  EXPECT_FALSE(code->Valid());
  EXPECT_NE(platform().Console().find("BCH constructor error!\n"), std::string::npos);
}

TEST(BootRomBch, FieldTablesAndFieldPolynomial) {
  const BCH& bch = BCH::Instance();
  const int* exp = BCH::exp2IntConversionTable();
  const int* log = bch.LogTable();
  EXPECT_EQ(exp[0], 1);
  EXPECT_EQ(exp[1], 2);
  EXPECT_EQ(exp[15], 0x0003);  // x^15 = x + 1
  // Entry 32767 stands for the zero element, which is no power of alpha. It pairs with log[0] =
  // 0x7FFF below, so that exp[log[v]] gives v back for zero as well.
  EXPECT_EQ(exp[32767], 0);
  std::vector<uint32_t> pw = bchref::Powers(15, 0x8003);
  for (int i = 0; i < 32767; ++i) ASSERT_EQ(uint32_t(exp[i]), pw[i]) << i;
  EXPECT_EQ(log[0], 0x7FFF);
  for (int v = 1; v < 32768; ++v) ASSERT_EQ(exp[log[v]], v) << v;
  // p(x) from pp, highest power first.
  ULONG poly = 0;
  // pp[0] is shifted left 15 times and ends as the coefficient of x^15.
  for (int i = 0; i < 16; ++i) poly = (poly << 1) | ULONG(BCH::pp[i]);
  EXPECT_EQ(poly, BCH::kParams.field_poly);
}

// The roots are stored as exponents of alpha. Squaring doubles an exponent modulo 32767, so the 16
// odd starts with 15 members each give 240 distinct roots. Even exponents come along for free: 6
// is in the coset of 3, and 32 in the coset of 1.
TEST(BootRomBch, RootsAreTheCosetsOfOddPowersUpTo31) {
  const int* root = BCH::root();
  std::vector<bool> seen(32767, false);
  for (int i = 0; i < 240; ++i) {
    ASSERT_FALSE(seen[root[i]]) << "duplicate " << root[i];
    seen[root[i]] = true;
  }
  for (int s = 1; s <= 32; ++s) EXPECT_TRUE(seen[s]) << s;  // alpha^1 .. alpha^32
  for (int s = 1; s < 32; s += 2) {
    long e = s;
    for (int k = 0; k < 15; ++k, e = (2 * e) % 32767) ASSERT_TRUE(seen[e]) << s << " " << e;
    // After 15 doublings the exponent is s * 2^15, and 2^15 is 1 modulo 32767, so it is back at s.
    EXPECT_EQ(e, s);  // each coset has 15 members
  }
}

// Operands and results are exponents of alpha, with 32767 standing for zero. Multiplying adds
// exponents modulo 32767, so 20000 + 20000 gives 7233, but a zero operand has to be caught first.
// Adding equal elements gives zero, as the field has characteristic 2.
TEST(BootRomBch, LogFormArithmetic) {
  const BCH& bch = BCH::Instance();
  const int Z = BCH::kN;
  EXPECT_EQ(bch.multiply(Z, 5), Z);
  EXPECT_EQ(bch.multiply(5, Z), Z);
  EXPECT_EQ(bch.multiply(32766, 1), 0);
  EXPECT_EQ(bch.multiply(20000, 20000), 40000 - 32767);
  EXPECT_EQ(bch.add(7, 7), Z);
  EXPECT_EQ(bch.add(7, Z), 7);
  EXPECT_EQ(bch.add(0, 1), 15);  // 1 + alpha = alpha^15
  std::mt19937 rng(5);
  std::vector<uint32_t> pw = bchref::Powers(15, 0x8003);
  for (int i = 0; i < 1000; ++i) {
    int a = int(rng() % 32767), b = int(rng() % 32767);
    uint32_t sum = pw[a] ^ pw[b];
    // Equal exponents sum to zero, a case already covered by add(7, 7).
    if (sum == 0) continue;
    EXPECT_EQ(uint32_t(BCH::exp2IntConversionTable()[bch.add(a, b)]), sum);
    EXPECT_EQ(uint32_t(BCH::exp2IntConversionTable()[bch.multiply(a, b)]),
              bchref::GfMul(pw[a], pw[b], 15, 0x8003));
  }
}

// Coefficients are logs too, so the 0 in a[1] means 1, not zero. The constant term is alpha^(100 +
// 200), the middle one the sum of both roots, and the leading one stays 1, written as log 0. The
// old contents of out must not enter the result.
TEST(BootRomBch, PolyMultOfTwoLinearFactors) {
  const BCH& bch = BCH::Instance();
  const int a[2] = {100, 0}, b[2] = {200, 0};  // x + alpha^100, x + alpha^200
  int out[3] = {1, 2, 3};
  bch.polyMult(a, 1, b, 1, out);
  EXPECT_EQ(out[0], 300);
  EXPECT_EQ(out[1], bch.add(100, 200));
  EXPECT_EQ(out[2], 0);
}

struct RemCase {
  std::vector<int> dividend;  // index = power
  std::vector<int> divisor;
  std::vector<int> rem;
};

TEST(BootRomBch, FindRemainderGF2KnownAnswers) {
  const RemCase cases[] = {
      {{0, 0, 0, 0, 0, 0, 1}, {1, 1, 0, 1}, {1, 0, 1}},        // x^6 mod x^3+x+1 = x^2+1
      {{1, 1, 0, 1, 0, 0, 0}, {1, 1, 0, 1}, {0, 0, 0}},        // the divisor itself
      {{1, 0, 1}, {1, 1, 0, 1}, {1, 0, 1}},                    // already below the divisor
      {{0, 0, 0, 0, 1, 1, 1, 1}, {1, 0, 0, 1, 1}, {0, 1, 0, 1}},  // x^7+x^6+x^5+x^4 mod x^4+x^3+1 = x^3+x
  };
  for (const RemCase& c : cases) {
    // The remainder has one place per power below the divisor's degree. The 9s show up any place
    // the division leaves unwritten, above all in the case where the dividend is already shorter
    // than the divisor.
    std::vector<int> rem(c.divisor.size() - 1, 9);
    BCH::findRemainderGF2(c.dividend.data(), int(c.dividend.size()) - 1, c.divisor.data(), int(c.divisor.size()) - 1,
                          rem.data());
    EXPECT_EQ(rem, c.rem);
  }
}

class BootRomBchAssert : public SimFixture {};

// The call runs inside host().Call so that the refusal is recorded as an exception the test can
// read, here exactly one with code 32.
TEST_F(BootRomBchAssert, DivisorWithoutConstantTermIsRefused) {
  Bind();
  const int dividend[5] = {1, 0, 0, 0, 1};
  const int divisor[3] = {0, 1, 1};  // x^2 + x
  int rem[2] = {0, 0};
  host().Call("rem", [&] {
    BCH::findRemainderGF2(dividend, 4, divisor, 2, rem);
    return 0;
  });
  ASSERT_EQ(host().Exceptions().size(), 1u);
  EXPECT_EQ(host().Exceptions()[0].code, 32u);
}

// ---------------------------------------------------------------- CalBootRomEcc

TEST(CalBootRomEcc, ZeroPageGivesZeroCheckBytes) { EXPECT_EQ(Ecc(Bytes(2080, 0)), Bytes(30, 0)); }

// Bit 7 of the last byte is the lowest message coefficient, which the shift by 240 turns into
// x^240. Since g is monic of degree 240, x^240 mod g is g without its top term, so this single
// page exposes every lower generator coefficient.
TEST(CalBootRomEcc, LowestMessageBitGivesGeneratorWithoutTopTerm) {
  Bytes page(2080, 0);
  page[2079] = 0x80;  // x^240
  bchref::Poly g = ReferenceGenerator();
  // Drops the coefficient of x^240.
  g.resize(240);
  EXPECT_EQ(Ecc(page), PackX0Msb(g));
  // x^0 of the remainder (always 1 in g) is the top bit of the first check byte.
  EXPECT_EQ(Ecc(page)[0] & 0x80, 0x80);
}

TEST(CalBootRomEcc, EqualsLongDivisionOnEdgePages) {
  const bchref::Poly g = ReferenceGenerator();
  std::vector<Bytes> pages = {Bytes(2080, 0xFF), Random(2080, 1), Random(2080, 2)};
  Bytes first(2080, 0);
  first[0] = 0x01;  // the highest power, x^16879
  pages.push_back(first);
  for (const Bytes& page : pages) {
    bchref::Poly rem = bchref::Mod(bchref::Shifted(page.data(), page.size(), 240, true), g);
    EXPECT_EQ(Ecc(page), PackX0Msb(rem));
  }
}

TEST(CalBootRomEcc, EqualsBitSerialEncode) {
  const BCH& bch = BCH::Instance();
  std::vector<Bytes> pages = {Bytes(2080, 0xFF), Random(2080, 3), Random(2080, 4)};
  // The single-bit pages cover both ends of the message, 0 and 16639, and both sides of the first
  // byte boundary, 7 and 8.
  for (unsigned bit : {0u, 1u, 7u, 8u, 8000u, 16639u}) {
    Bytes p(2080, 0);
    p[bit / 8] = static_cast<unsigned char>(1u << (bit % 8));
    pages.push_back(p);
  }
  for (const Bytes& page : pages) {
    // The 7s are junk: encode must clear the low 240 places of msg itself and overwrite all of
    // parity.
    std::vector<int> msg(BCH::kK + BCH::kR, 7), parity(BCH::kR, 7);
    for (int i = 0; i < 2080; ++i)
      for (int j = 0; j < 8; ++j) msg[16879 - 8 * i - j] = (page[i] >> j) & 1;
    // Bit j of byte i goes to power 16879 - 8i - j. The last bit, i = 2079 and j = 7, lands on
    // 240, just above the parity places.
    bch.encode(msg.data(), parity.data());
    for (int j = 0; j < 240; ++j) ASSERT_EQ(msg[j], 0);  // encode cleared the parity places
    bchref::Poly rem(parity.begin(), parity.end());
    ASSERT_EQ(Ecc(page), PackX0Msb(rem));
  }
}

TEST(CalBootRomEcc, CodewordHasZeroSyndromesAndIsDivisibleByGenerator) {
  const Bytes page = Random(2080, 8);
  const Bytes ecc = Ecc(page);
  bchref::Poly c = Codeword(page, ecc);
  for (uint32_t s : bchref::Syndromes(c, 15, 0x8003, 16)) ASSERT_EQ(s, 0u);
  bchref::Poly r = bchref::Mod(c, ReferenceGenerator());
  for (uint8_t b : r) ASSERT_EQ(b, 0);
  // Any single wrong bit, in the data or the check bytes, shows in every syndrome.
  for (size_t pos : {size_t(0), size_t(239), size_t(240), size_t(9000), c.size() - 1}) {
    bchref::Poly bad = c;
    bad[pos] ^= 1;
    // Syndromes are linear and vanish for the codeword, so a flipped bit at position p leaves
    // alpha^(j * p) in syndrome j, a power of alpha and therefore never zero.
    for (uint32_t s : bchref::Syndromes(bad, 15, 0x8003, 16)) EXPECT_NE(s, 0u) << pos;
  }
}

// Holds because the check bytes are a plain remainder. A nonzero starting value or an inverted
// output would break it.
TEST(CalBootRomEcc, Linear) {
  Bytes a = Random(2080, 21), b = Random(2080, 22), ab(2080);
  for (size_t i = 0; i < ab.size(); ++i) ab[i] = a[i] ^ b[i];
  Bytes ea = Ecc(a), eb = Ecc(b), eab = Ecc(ab);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(eab[i], ea[i] ^ eb[i]);
}

// Compares the count with 1 and not with a value read beforehand, so uses of the instance by
// earlier tests in the same process are covered too.
TEST(CalBootRomEcc, BuildsTheCodeOnce) {
  Bytes page = Random(2080, 30);
  Bytes first = Ecc(page);
  Bytes second = Ecc(page);
  EXPECT_EQ(first, second);
  EXPECT_EQ(BCH::BuildCount(), 1u);
  EXPECT_EQ(&BCH::Instance(), &BCH::Instance());
}
