// The end-to-end tests' Monahans check bytes (MonahansOracle.h): the codes' known answers, and
// the same bytes as the system's own functions give on whole table pages.
#include <gtest/gtest.h>

#include <random>

#include "MonahansOracle.h"
#include "bbm/remap/EccMonahans.h"
#include "ecc/Monahans_BCH.h"

namespace {

using monoracle::Bytes;
const uint32_t kPage = sim::SimNand::kPageBytes;

Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& c : v) c = uint8_t(rng());
  return v;
}

TEST(MonahansOracle, SixByteKnownAnswers) {
  for (int type : {1, 2}) {
    EXPECT_EQ(monref::SixByte(Bytes(512, 0x00).data(), type), Bytes(6, 0)) << type;
    EXPECT_EQ(monref::SixByte(Bytes(512, 0xFF).data(), type), Bytes(6, 0)) << type;
    Bytes ramp(512);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i);
    EXPECT_EQ(monref::SixByte(ramp.data(), type), Bytes(6, 0)) << type;
  }
  Bytes one(512, 0);
  one[0] = 0x01;
  EXPECT_EQ(monref::SixByte(one.data(), 1), (Bytes{0x55, 0x55, 0x15, 0x00, 0x00, 0x00}));
  EXPECT_EQ(monref::SixByte(one.data(), 2), (Bytes{0x45, 0x55, 0x15, 0x04, 0x00, 0x00}));
  EXPECT_EQ(monref::Atmel(one.data()), (Bytes{0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(monref::Atmel(Bytes(512, 0x00).data()), Bytes(6, 0xFF));
}

TEST(MonahansOracle, BootRomBchKnownAnswers) {
  EXPECT_EQ(monoracle::BootRomBchBytes(Bytes(2080, 0).data()), Bytes(30, 0));
  // x^240 alone leaves the generator without its top term; its x^0 (always 1) is the top bit
  // of the first check byte.
  const bchref::Poly& g = monoracle::BootRomGenerator();
  ASSERT_EQ(g.size(), 241u);
  EXPECT_EQ(g.front(), 1);
  EXPECT_EQ(g.back(), 1);
  Bytes top(2080, 0);
  top[2079] = 0x80;
  const Bytes got = monoracle::BootRomBchBytes(top.data());
  for (unsigned j = 0; j < 240; ++j) ASSERT_EQ((got[j / 8] >> (7 - j % 8)) & 1, g[j]) << j;
  // Linear: the bytes of a sum are the sums of the bytes.
  const Bytes a = Random(2080, 5), b = Random(2080, 6);
  Bytes ab(2080);
  for (size_t i = 0; i < ab.size(); ++i) ab[i] = a[i] ^ b[i];
  const Bytes ea = monoracle::BootRomBchBytes(a.data()), eb = monoracle::BootRomBchBytes(b.data());
  const Bytes eab = monoracle::BootRomBchBytes(ab.data());
  for (size_t i = 0; i < 30; ++i) EXPECT_EQ(eab[i], ea[i] ^ eb[i]) << i;
}

// The table-page checks against the system's functions, spare placement included.
TEST(MonahansOracle, TablePagesEqualTheSystemsCodes) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Bytes page = Random(kPage, seed);
    Bytes want = page;
    for (unsigned j = 0; j < 4; ++j) {
      UCHAR out[6];
      ECC_Monahans_6BYTE(page.data() + 512 * j, out, 1);
      std::copy(out, out + 6, want.begin() + monoracle::kMain + 40 + 6 * j);
    }
    Bytes got = page;
    monoracle::Hamming6(got);
    EXPECT_EQ(got, want) << "six bytes, seed " << seed;

    want = page;
    for (unsigned j = 0; j < 4; ++j) {
      UCHAR out[6];
      ECC_Monahans_2_3BByte(page.data() + 512 * j, out);
      std::copy(out, out + 6, want.begin() + monoracle::kMain + 40 + 6 * j);
    }
    got = page;
    monoracle::Atmel(got);
    EXPECT_EQ(got, want) << "Atmel, seed " << seed;

    want = page;
    UCHAR bch[30];
    CalBootRomEcc(page.data(), bch);
    for (unsigned k = 0; k < 30; ++k) want[monoracle::kMain + 32 + k] = bch[29 - k];
    got = page;
    monoracle::BootRomBch(got);
    EXPECT_EQ(got, want) << "boot-ROM BCH, seed " << seed;
  }
}

}  // namespace
