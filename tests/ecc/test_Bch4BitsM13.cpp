// The 4-bit BCH code of the bad-block table sectors: its generator, and the check bytes against
// long division.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/Bch4BitsM13.h"
#include "ecc/BchReference.h"

namespace {
using Bytes = std::vector<UCHAR>;

Bytes Check(const Bytes& msg) {
  Bytes out(kBch4BitsM13CheckBytes, 0xAA);
  BCH_4bits_m13(msg.data(), out.data(), ULONG(msg.size()), ULONG(out.size()));
  return out;
}

TEST(Bch4BitsM13, TheGeneratorIsTheProductOfTheMinimalPolynomialsOfAlpha1To8) {
  EXPECT_EQ(Bch4BitsM13Generator(), 0x1381A10BDA2D8Full);
  EXPECT_EQ(bchref::GeneratorBits(13, 0x2E91, 4), 0x1381A10BDA2D8Full);
}

// Long division of the test's own: bit 7 of byte 0 the highest power, 52 check bits from bit 7 of
// byte 0, the highest power first; the low half of byte 6 and byte 7 are 0.
TEST(Bch4BitsM13, MatchesLongDivision) {
  bchref::Poly g;
  ASSERT_TRUE(bchref::Generator(13, 0x2E91, 4, g));
  ASSERT_EQ(g.size(), 53u);
  for (const Bytes& m : {Bytes(512, 0xFF), Bytes(512, 0x5A), [] {
                           Bytes c(512);
                           for (size_t i = 0; i < c.size(); ++i) c[i] = UCHAR(i * 151 + 7);
                           return c;
                         }()}) {
    const bchref::Poly rem = bchref::Mod(bchref::Shifted(m.data(), m.size(), 52, false), g);
    Bytes want(8, 0);
    for (size_t k = 0; k < 52; ++k)
      if (rem[51 - k]) want[k / 8] |= UCHAR(0x80u >> (k % 8));
    EXPECT_EQ(Check(m), want);
    EXPECT_EQ(Check(m)[6] & 0x0F, 0);
    EXPECT_EQ(Check(m)[7], 0);
  }
  EXPECT_EQ(Check(Bytes(512, 0x00)), Bytes(8, 0x00));
}
}  // namespace
