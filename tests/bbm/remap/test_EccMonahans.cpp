/*
 * Checks the ECC routines in three ways: against literal bytes for simple patterns, against the
 * separate implementation in monref, and through properties such as distinct codes for distinct
 * single-bit inputs. Small wrappers turn each routine into a function from a data vector to a code
 * vector, so the tests compare whole codes at once. The pair swap works in place and is tested
 * directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "MonahansReference.h"
#include "bbm/remap/EccMonahans.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The output starts as 0x11 rather than zero, so a byte the routine fails to write shows up even
// where the expected code is 0x00 or 0xFF.
Bytes SixByte(const Bytes& d, int type) {
  Bytes out(6, 0x11);
  ECC_Monahans_6BYTE(d.data(), out.data(), UCHAR(type));
  return out;
}
Bytes Atmel(const Bytes& d) {
  Bytes out(6, 0x11);
  ECC_Monahans_2_3BByte(d.data(), out.data());
  return out;
}
// Needs at least 256 bytes in d; the length is not checked.
Bytes C256(const Bytes& d) {
  Bytes out(3, 0x11);
  Compute256(d.data(), out.data());
  return out;
}

// The mt19937 sequence is fixed by the C++ standard, so a seed printed by a failing test
// reproduces the same data.
Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& c : v) c = uint8_t(rng());
  return v;
}

// A name that matches no branch yields all zeros, which is how "zero" works; a misspelt name would
// do the same silently.
Bytes Data(const std::string& what) {
  Bytes d(512, 0);
  if (what == "ff") d.assign(512, 0xFF);
  if (what == "one") d[0] = 0x01;
  if (what == "ramp")
    for (unsigned i = 0; i < 512; ++i) d[i] = uint8_t(i);
  return d;
}

}  // namespace

// data is both the key for Data() and the test name suffix, so it must be unique and alphanumeric.
struct MonWorkedCase {
  const char* data;
  Bytes type1, type2, atmel;
};

class MonahansWorked : public ::testing::TestWithParam<MonWorkedCase> {};

TEST_P(MonahansWorked, GivesTheKnownBytes) {
  const MonWorkedCase& c = GetParam();
  const Bytes d = Data(c.data);
  EXPECT_EQ(SixByte(d, 1), c.type1);
  EXPECT_EQ(SixByte(d, 2), c.type2);
  EXPECT_EQ(Atmel(d), c.atmel);
  // Running the reference on the same inputs ties it to the literal bytes too, which the random
  // comparisons then rely on.
  EXPECT_EQ(SixByte(d, 1), monref::SixByte(d.data(), 1));
  EXPECT_EQ(SixByte(d, 2), monref::SixByte(d.data(), 2));
  EXPECT_EQ(Atmel(d), monref::Atmel(d.data()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonahansWorked,
    ::testing::Values(MonWorkedCase{"zero", Bytes(6, 0), Bytes(6, 0), Bytes(6, 0xFF)},
                      MonWorkedCase{"ff", Bytes(6, 0), Bytes(6, 0), Bytes(6, 0xFF)},
                      MonWorkedCase{"one", {0x55, 0x55, 0x15, 0, 0, 0}, {0x45, 0x55, 0x15, 0x04, 0, 0},
                                 {0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}},
                      MonWorkedCase{"ramp", Bytes(6, 0), Bytes(6, 0), Bytes(6, 0xFF)}),
    [](const ::testing::TestParamInfo<MonWorkedCase>& i) { return std::string(i.param.data); });

TEST(MonahansCompute256, KnownBytesAndTheTwoLowBitsAlwaysSet) {
  EXPECT_EQ(C256(Data("one")), (Bytes{0xAA, 0xAA, 0xAB}));
  EXPECT_EQ(C256(Bytes(256, 0)), (Bytes{0xFF, 0xFF, 0xFF}));
  for (unsigned seed = 1; seed <= 50; ++seed) {
    Bytes d = Random(256, seed);
    Bytes got = C256(d);
    ASSERT_EQ(got, monref::Compute256(d.data())) << "seed " << seed;
    EXPECT_EQ(got[2] & 3, 3);
  }
}

TEST(MonahansCodes, EqualTheBitByBitReferenceOnRandomData) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const Bytes d = Random(512, seed);
    const Bytes before = d;
    ASSERT_EQ(SixByte(d, 1), monref::SixByte(d.data(), 1)) << "seed " << seed;
    ASSERT_EQ(SixByte(d, 2), monref::SixByte(d.data(), 2)) << "seed " << seed;
    ASSERT_EQ(Atmel(d), monref::Atmel(d.data())) << "seed " << seed;
    // Catches a routine that reorders its input and does not restore it.
    ASSERT_EQ(d, before);
  }
}

// Every single-bit input names its own place: no two of the 4,096 positions give the same code
// (a one-bit error is always located); a spread of them against the reference.
TEST(MonahansCodes, EverySingleBitEqualsTheReferenceAndIsDistinct) {
  // Styles 0 and 1 are six-byte types 1 and 2; style 2 is the Atmel code.
  for (int style = 0; style < 3; ++style) {
    std::vector<Bytes> seen;
    for (unsigned bit = 0; bit < 4096; ++bit) {
      Bytes d(512, 0);
      d[bit / 8] = uint8_t(1u << (bit % 8));
      Bytes got = style == 2 ? Atmel(d) : SixByte(d, style + 1);
      // Since 5 and 8 share no factor, the sampled positions still cover all eight bits of a byte:
      // 0, 5, 2, 7 and so on.
      if (bit % 5 == 0) {
        Bytes ref = style == 2 ? monref::Atmel(d.data()) : monref::SixByte(d.data(), style + 1);
        ASSERT_EQ(got, ref) << "style " << style << " bit " << bit;
      }
      seen.push_back(got);
    }
    // Sorting puts equal codes side by side, so one adjacent pass finds any duplicate.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "style " << style;
  }
}

TEST(MonahansCodes, SixByteTypesDifferOnlyInWordOrder) {
  Bytes d = Random(512, 7), swapped = d;
  for (unsigned i = 0; i < 512; i += 2) std::swap(swapped[i], swapped[i + 1]);
  EXPECT_EQ(SixByte(d, 2), SixByte(swapped, 1));
  EXPECT_NE(SixByte(d, 1), SixByte(d, 2));
  EXPECT_EQ(SixByte(d, 1)[5] & 0xF0, 0);  // bits 44 to 47 are always 0
}

TEST(MonahansByte256Swap, ExchangesEachPairOfTheBlockOnly) {
  // Two bytes beyond the block act as guards: they hold 0 and 1, and a swap running one pair too
  // far would leave 1 and 0.
  Bytes d(258);
  for (unsigned i = 0; i < d.size(); ++i) d[i] = uint8_t(i);
  Byte256Swap(d.data());
  for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(d[i], uint8_t(i ^ 1)) << i;
  EXPECT_EQ(d[256], 0);
  EXPECT_EQ(d[257], 1);
}
