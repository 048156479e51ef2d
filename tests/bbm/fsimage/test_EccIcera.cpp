// The ICERA header codes against their known answers, and the BCH run code against the
// target's own 52-bit shift register (the reference's oracle).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ecc/BchReference.h"
#include "ecc/CodeBytes.h"
#include "bbm/fsimage/EccIcera.h"
#include "ecc/EccBch.h"
#include "tools/IceraReference.h"

namespace {

using codebytes::Bytes;
using codebytes::Hex;
using codebytes::Random;

Bytes Parity(const Bytes& msg) {
  ULONG out[2] = {0xDEADBEEF, 0xDEADBEEF};
  CalculateParity(reinterpret_cast<const ULONG*>(msg.data()), int(msg.size()), out);
  Bytes b(8);
  for (int i = 0; i < 4; ++i) {
    b[i] = UCHAR(out[0] >> (8 * i));
    b[4 + i] = UCHAR(out[1] >> (8 * i));
  }
  return b;
}

}  // namespace

TEST(IceraChecksum, KnownAnswers) {
  struct Case {
    Bytes head;  // followed by zeros up to 56 bytes
    ULONG sum;
  } cases[] = {
      {{}, 0xFFFFFFFF},
      {{0x01, 0x02, 0x03, 0x04}, 0xFFFFFEFC},
      // b3 takes no part; b1 goes to bits 16-23, b0 to 8-15, b2 to 0-7.
      {{0x00, 0x00, 0x00, 0xAB}, 0xFFFFFFFF},
      {{0x12, 0x00, 0x34, 0x00}, ~ULONG(0x1234)},
      // Two halves folded by OR: 0x3FFFE -> 0xFFFE | 0x3 = 0xFFFF.
      {{0xFF, 0x01, 0xFF, 0x00, 0xFF, 0x01, 0xFF, 0x00}, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    Bytes d(56, 0);
    std::copy(c.head.begin(), c.head.end(), d.begin());
    EXPECT_EQ(CalculateChecksumI4(d.data(), 56), c.sum) << std::hex << c.sum;
  }
  // Only whole groups of four count.
  const Bytes tail = {0, 0, 0, 0, 0x01, 0x02, 0x03};
  EXPECT_EQ(CalculateChecksumI4(tail.data(), 7), 0xFFFFFFFFu);
}

TEST(IceraRunCode, KnownAnswers) {
  Bytes ff(528, 0xFF), zero(528, 0), one(528, 0);
  one[5] = 0x01;
  EXPECT_EQ(mphalnand_ECCCalculate(ff.data(), 528), 0u);
  EXPECT_EQ(mphalnand_ECCCalculate(zero.data(), 528), 0u);
  EXPECT_EQ(mphalnand_ECCCalculate(one.data(), 528), 0x5Du);
  // Index 527 (10 bits) with byte 0x80: P = 527, X bit 7 feeds c0 and c1.
  Bytes top(528, 0);
  top[527] = 0x80;
  EXPECT_EQ(mphalnand_ECCCalculate(top.data(), 528), (527u << 4) | 0x3u);
  // An even-parity byte leaves P alone: 0x03 gives c0 = 0, c1 = 1, c2 = 0, c3 = 1.
  Bytes even(528, 0);
  even[100] = 0x03;
  EXPECT_EQ(mphalnand_ECCCalculate(even.data(), 528), 0xAu);
}

TEST(IceraBch, ParameterSetGivesTheTargetsGenerator) {
  const EccBch<13, 4> code(kBchParamsIcera);
  ASSERT_TRUE(code.Valid());
  ASSERT_EQ(code.CheckBits(), 52u);
  EXPECT_EQ(bchref::GeneratorBits(code), 0x1000061B19E2E9ull);
  EXPECT_EQ(bchref::GeneratorBits(13, 0x25AF, 4), 0x1000061B19E2E9ull);
}

TEST(IceraBch, KnownAnswersOfErasedRuns) {
  EXPECT_EQ(Parity(Bytes(528, 0xFF)), Hex("F8 1F 48 9E F8 77 0C 00"));
  EXPECT_EQ(Parity(Bytes(520, 0xFF)), Hex("B5 1F 3D 12 0A 4C 05 00"));
  EXPECT_EQ(Parity(Bytes(528, 0x00)), Bytes(8, 0x00));
}

TEST(IceraBch, EqualsTheTargetsShiftRegister) {
  for (size_t n : {size_t(1), size_t(3), size_t(520), size_t(528)}) {
    const Bytes msg = Random(n, unsigned(n));
    const uint64_t reg = icref::Register52(msg.data(), n);
    Bytes want(8, 0);
    for (int i = 0; i < 8; ++i) want[i] = UCHAR(reg >> (8 * i));
    EXPECT_EQ(Parity(msg), want) << n;
  }
}

// Run j's code at 2056 + 16j; runs coded in order, so run 3 covers the codes of runs 0 to 2
// and its own bytes as zero (14-bit code) or stops before them (4-bit code).
TEST(IceraPageCodes, RunsAndTheirPlaces) {
  const Bytes page = Random(2112, 7);
  Bytes got = page;
  Calculate14bitECC(got.data());
  Bytes want = page;
  for (int j = 0; j < 4; ++j) {
    Bytes run(want.begin() + 528 * j, want.begin() + 528 * (j + 1));
    if (j == 3) run[2104 - 1584] = run[2105 - 1584] = 0;
    const ULONG code = mphalnand_ECCCalculate(run.data(), 528);
    ASSERT_LT(code, 0x4000u);
    want[2056 + 16 * j] = UCHAR(code);
    want[2057 + 16 * j] = UCHAR(code >> 8);
  }
  EXPECT_EQ(got, want);

  got = page;
  Calculate4bitECC(got.data());
  want = page;
  for (int j = 0; j < 4; ++j) {
    const uint64_t reg = icref::Register52(want.data() + 528 * j, j < 3 ? 528 : 520);
    for (int i = 0; i < 8; ++i) want[2056 + 16 * j + i] = UCHAR(reg >> (8 * i));
  }
  EXPECT_EQ(got, want);
}
