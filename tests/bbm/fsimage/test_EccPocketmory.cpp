// The PocketMory spare code: its generator and known answers, every remainder against long
// division by the stated generator, and the spare areas of both main-area sizes byte by byte.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/fsimage/EccPocketmory.h"
#include "ecc/BchReference.h"

namespace {

using Bytes = std::vector<uint8_t>;
const uint64_t kG = 0x3CF650C4FC8BFDull;  // (x + 1) g(x), bit k = x^k

// The seven bytes of x^53 m(x) mod G: message bits from bit 7, r52 first from bit 7 of byte 0.
Bytes Reference(const uint8_t* msg, size_t bytes) {
  bchref::Poly G(54);
  for (unsigned k = 0; k < 54; ++k) G[k] = uint8_t((kG >> k) & 1);
  const bchref::Poly r = bchref::Mod(bchref::Shifted(msg, bytes, 53, false), G);
  Bytes out(7, 0);
  for (unsigned s = 0; s < 53; ++s)
    if (r[52 - s]) out[s / 8] |= uint8_t(0x80 >> (s % 8));
  return out;
}

Bytes Enc(const Bytes& msg) {
  Bytes out(7, 0xAA);
  enc_reg(ULONG(msg.size()), msg.data(), out.data());
  return out;
}

Bytes Pattern(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

}  // namespace

TEST(EccPocketmory, GeneratorIsXPlus1TimesTheBchGenerator) {
  bchref::Poly g;
  ASSERT_TRUE(bchref::Generator(13, 0x201B, 4, g));
  EXPECT_EQ(bchref::Bits(bchref::MulGF2(bchref::Poly{1, 1}, g)), kG);
}

TEST(EccPocketmory, KnownAnswers) {
  EXPECT_EQ(Enc(Bytes(512, 0xFF)), (Bytes{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
  EXPECT_EQ(Enc(Bytes(512, 0x00)), Bytes(7, 0x00));
}

TEST(EccPocketmory, RemainderIsLongDivisionByTheGenerator) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const Bytes msg = Pattern(512, seed);
    const Bytes got = Enc(msg);
    EXPECT_EQ(got, Reference(msg.data(), msg.size())) << seed;
    EXPECT_EQ(got[6] & 0x07, 0) << seed;
  }
  // One flipped message bit changes the code.
  Bytes msg = Pattern(512, 9);
  const Bytes before = Enc(msg);
  msg[100] ^= 0x10;
  EXPECT_NE(Enc(msg), before);
}

struct PmSpareCase {
  const char* name;
  ULONG main, spare;
  ULONG sectors_at, spare_code_at;
};

class PocketmorySpare : public ::testing::TestWithParam<PmSpareCase> {};

// Every byte of the spare area, from the layout tables.
TEST_P(PocketmorySpare, EveryByteFromTheLayout) {
  const PmSpareCase& c = GetParam();
  const Bytes main = Pattern(c.main, c.main);
  for (auto type : {PocketmoryCodes::PAGE_FLAG, PocketmoryCodes::PAGE_CONTEXT}) {
    Bytes spare(c.spare, 0x5A);
    MakeSpareData(main.data(), c.main, spare.data(), c.spare, type);
    Bytes want(c.spare, 0xFF);
    want[1] = 0x00;
    want[8] = type == PocketmoryCodes::PAGE_CONTEXT ? 0x00 : 0xFF;
    for (ULONG i = 0; i < c.main / 512; ++i) {
      const Bytes code = Reference(main.data() + 512 * i, 512);
      std::copy(code.begin(), code.end(), want.begin() + long(c.sectors_at + 8 * i));
      want[c.sectors_at + 8 * i + 7] = 0x00;
    }
    Bytes block(512, 0xFF);
    std::copy(want.begin() + 4, want.begin() + long(c.spare_code_at), block.begin());
    const Bytes code = Reference(block.data(), 512);
    std::copy(code.begin(), code.end(), want.begin() + long(c.spare_code_at));
    want[c.spare_code_at + 7] = 0x00;
    std::copy(want.begin() + long(c.spare_code_at), want.begin() + long(c.spare_code_at + 8),
              want.begin() + long(c.spare_code_at + 8));
    EXPECT_EQ(spare, want) << c.name << " type " << int(type);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PocketmorySpare,
                         ::testing::Values(PmSpareCase{"main2048", 2048, 64, 16, 48}, PmSpareCase{"main4096", 4096, 224, 24, 88}),
                         [](const ::testing::TestParamInfo<PmSpareCase>& i) { return std::string(i.param.name); });

// The 2,048-byte layout stated position by position: codes at 16, 24, 32, 40, the spare code at
// 48 and its copy at 56; the 4,096-byte one leaves 16-23 erased.
TEST(EccPocketmory, FixedPositions) {
  const Bytes main(2048, 0xFF);
  Bytes spare(64, 0);
  MakeSpareData(main.data(), 2048, spare.data(), 64, PocketmoryCodes::PAGE_CONTEXT);
  const Bytes ff{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80, 0x00};
  for (ULONG at : {16u, 24u, 32u, 40u}) EXPECT_EQ(Bytes(spare.begin() + at, spare.begin() + at + 8), ff) << at;
  EXPECT_EQ(Bytes(spare.begin() + 48, spare.begin() + 56), Bytes(spare.begin() + 56, spare.end()));
  EXPECT_EQ(Bytes(spare.begin() + 9, spare.begin() + 16), Bytes(7, 0xFF));

  const Bytes big(4096, 0xFF);
  Bytes spare4(224, 0);
  MakeSpareData(big.data(), 4096, spare4.data(), 224, PocketmoryCodes::PAGE_FLAG);
  EXPECT_EQ(Bytes(spare4.begin() + 16, spare4.begin() + 24), Bytes(8, 0xFF));
  for (ULONG at = 24; at < 88; at += 8) EXPECT_EQ(Bytes(spare4.begin() + at, spare4.begin() + at + 8), ff) << at;
  EXPECT_EQ(Bytes(spare4.begin() + 104, spare4.end()), Bytes(120, 0xFF));
}
