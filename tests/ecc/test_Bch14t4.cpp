// The 4-bit code over GF(2^14) (x^14 + x^12 + x^11 + x + 1): its generator and its check bytes
// over a sector with nine 0xFF bytes after it, against known answers and long division.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/BchReference.h"
#include "ecc/EccBch.h"

namespace {
using Bytes = std::vector<unsigned char>;

const EccBchCore& Code() {
  static const EccBch<14, 4> code(kBch14t4MsbFirst);
  return code;
}

Bytes Check(const Bytes& msg) {
  EccBchRemainder rem;
  Code().Remainder(msg.data(), msg.size(), rem);
  Bytes out(7, 0xAA);
  Code().PackRemainder(rem, out.data(), false, BCH_MSB_FIRST);
  return out;
}

Bytes Sector(unsigned char fill, bool ramp) {
  Bytes m(512, fill);
  if (ramp)
    for (size_t i = 0; i < m.size(); ++i) m[i] = (unsigned char)(i);
  m.insert(m.end(), 9, 0xFF);
  return m;
}
}  // namespace

TEST(Bch14t4, TheGeneratorIsTheProductOfTheMinimalPolynomialsOfAlpha1To8) {
  ASSERT_TRUE(Code().Valid());
  EXPECT_EQ(Code().CheckBits(), 56u);
  EXPECT_EQ(bchref::GeneratorBits(Code()), 0x1B98B3A06375B75ull);
  EXPECT_EQ(bchref::GeneratorBits(14, 0x5803, 4), 0x1B98B3A06375B75ull);
}

TEST(Bch14t4, CheckBytesAreTheKnownAnswersAndTheLongDivision) {
  struct Known {
    Bytes msg;
    Bytes check;
  };
  const Known known[] = {
      {Sector(0xFF, false), {0x5a, 0x5c, 0xa9, 0x0d, 0x3f, 0x49, 0xc0}},
      {Sector(0x00, false), {0xee, 0x94, 0x23, 0x4b, 0xa3, 0x78, 0x19}},
      {Sector(0x00, true), {0xa1, 0x41, 0xab, 0x99, 0x7a, 0xb0, 0xff}},
  };
  bchref::Poly g;
  ASSERT_TRUE(bchref::Generator(14, 0x5803, 4, g));
  for (const Known& k : known) {
    EXPECT_EQ(Check(k.msg), k.check);
    const bchref::Poly rem = bchref::Mod(bchref::Shifted(k.msg.data(), k.msg.size(), 56, false), g);
    Bytes want(7, 0);
    for (size_t j = 0; j < 56; ++j)
      if (rem[55 - j]) want[j / 8] |= (unsigned char)(0x80u >> (j % 8));
    EXPECT_EQ(Check(k.msg), want);
    // A codeword: the message followed by its check bits has every syndrome 0.
    Bytes word = k.msg;
    word.insert(word.end(), want.begin(), want.end());
    for (uint32_t s : bchref::Syndromes(bchref::Shifted(word.data(), word.size(), 0, false), 14, 0x5803, 4))
      EXPECT_EQ(s, 0u);
  }
}
