// The 13-byte BCH code of the block-pair table pages: the known answers and the prepared message.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/BchReference.h"
#include "ecc/Ecc13BBch.h"

namespace {
using Bytes = std::vector<UCHAR>;

Bytes Check(const Bytes& msg) {
  Bytes out(kEcc13BCheckBytes);
  Ecc_13B_BCH(msg.data(), msg.data() + 512, out.data());
  return out;
}

Bytes Counting() {
  Bytes m;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 256; ++i) m.push_back(UCHAR(i));
  m.insert(m.end(), {1, 2, 3});
  return m;
}

TEST(Ecc13BBch, KnownAnswers) {
  EXPECT_EQ(Check(Bytes(515, 0xFF)),
            (Bytes{0xC5, 0x27, 0xB4, 0xB1, 0xFF, 0xF9, 0xD5, 0xAA, 0x7B, 0xF6, 0xF9, 0x83, 0x43}));
  EXPECT_EQ(Check(Counting()), (Bytes{0xF7, 0xD1, 0xC5, 0x32, 0x5C, 0xBE, 0xBA, 0x17, 0x3B, 0xED, 0x49, 0x6F, 0x77}));
  EXPECT_EQ(Check(Bytes(515, 0x00)), Bytes(13, 0x00));
}

// Against long division of the test's own: the sector's pairs exchanged, spare bytes 2, 1, 0,
// bit 0 first, by the degree-104 generator of t = 8; x^k in bit k mod 8 of byte k / 8.
TEST(Ecc13BBch, MatchesLongDivisionOfThePreparedMessage) {
  bchref::Poly g;
  ASSERT_TRUE(bchref::Generator(13, 0x201B, 8, g));
  ASSERT_EQ(g.size(), 105u);
  Bytes m(515);
  for (size_t i = 0; i < m.size(); ++i) m[i] = UCHAR(i * 151 + 7);
  Bytes prepared(515);
  for (size_t i = 0; i < 512; ++i) prepared[i] = m[i ^ 1];
  prepared[512] = m[514], prepared[513] = m[513], prepared[514] = m[512];
  const bchref::Poly rem = bchref::Mod(bchref::Shifted(prepared.data(), 515, 104, true), g);
  Bytes want(13, 0);
  for (size_t k = 0; k < 104; ++k)
    if (rem[k]) want[k / 8] |= UCHAR(1u << (k % 8));
  EXPECT_EQ(Check(m), want);
}
}  // namespace
