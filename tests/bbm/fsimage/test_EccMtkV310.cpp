// The MTK V310 sector code: its generator, its known answers, and every sector against a
// bit-serial divider over the generator constant.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bbm/fsimage/EccMtkV310.h"
#include "ecc/BchReference.h"
#include "ecc/CodeBytes.h"
#include "tools/MTKV310Reference.h"

namespace {

using codebytes::Bytes;
using codebytes::Hex;
using codebytes::Random;

Bytes Coded(Bytes sector) {
  make_ecc_512_4bit_v31(sector.data());
  return sector;
}
Bytes CheckBytes(const Bytes& sector) { return Bytes(sector.begin() + 520, sector.begin() + 527); }

}  // namespace

TEST(MtkV310Bch, ParameterSetGivesTheGenerator) {
  const EccBch<13, 4> code(kBchParamsMtkV310);
  ASSERT_TRUE(code.Valid());
  ASSERT_EQ(code.CheckBits(), 52u);
  EXPECT_EQ(bchref::GeneratorBits(code), v310ref::kGenerator);
  EXPECT_EQ(bchref::GeneratorBits(13, 0x201B, 4), v310ref::kGenerator);
}

TEST(MtkV310Bch, KnownAnswers) {
  // Erased: parity bits 0-3 (0xC) under the kept high half of byte 526.
  const Bytes ff = Coded(Bytes(528, 0xFF));
  EXPECT_EQ(CheckBytes(ff), Hex("26 20 98 1B 87 6E FC"));
  EXPECT_EQ(ff[527], 0xFF);
  EXPECT_EQ(Bytes(ff.begin(), ff.begin() + 520), Bytes(520, 0xFF));
  // Linear, without an inversion step.
  EXPECT_EQ(Coded(Bytes(528, 0x00)), Bytes(528, 0x00));
  // The high half of byte 526 and byte 527 are the sector's own.
  Bytes mixed(528, 0xFF);
  mixed[526] = 0x5A;
  mixed[527] = 0x3C;
  const Bytes m = Coded(mixed);
  EXPECT_EQ(m[526], 0x5C);
  EXPECT_EQ(m[527], 0x3C);
}

// One message bit changed: only bytes 520-526 (low half of 526) change, as the divider says.
TEST(MtkV310Bch, OneBitChanges) {
  const Bytes base = Random(528, 11);
  const Bytes coded = Coded(base);
  struct Case {
    size_t byte;
    int bit;
  } cases[] = {{0, 0}, {0, 7}, {255, 3}, {511, 7}, {512, 0}, {519, 7}};
  for (const Case& c : cases) {
    Bytes flipped = base;
    flipped[c.byte] ^= uint8_t(1u << c.bit);
    const Bytes got = Coded(flipped);
    Bytes want = flipped;
    v310ref::Encode(want.data());
    EXPECT_EQ(got, want) << c.byte << "." << c.bit;
    for (size_t i = 0; i < 528; ++i) {
      const bool check = i >= 520 && i < 526;
      const uint8_t diff = uint8_t(got[i] ^ coded[i]);
      if (i == c.byte) {
        EXPECT_EQ(diff, uint8_t(1u << c.bit));
      } else if (i == 526) {
        EXPECT_EQ(diff & 0xF0, 0) << c.byte;
      } else if (!check) {
        EXPECT_EQ(diff, 0) << i;
      }
    }
    EXPECT_NE(CheckBytes(got), CheckBytes(coded));
  }
  // Bytes 520-527 are not part of the message: the check bits come out the same.
  Bytes other = base;
  for (size_t i = 520; i < 528; ++i) other[i] ^= 0xFF;
  Bytes got = CheckBytes(Coded(other)), want = CheckBytes(coded);
  got[6] &= 0x0F;
  want[6] &= 0x0F;
  EXPECT_EQ(got, want);
}

TEST(MtkV310Bch, EqualsTheBitSerialDivider) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    const Bytes s = Random(528, seed);
    Bytes want = s;
    v310ref::Encode(want.data());
    EXPECT_EQ(Coded(s), want) << seed;
  }
}
