// The PocketMory spare code: its generator and known answers, every remainder against long
// division by the stated generator, and the spare areas of both main-area sizes byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/fsimage/EccPocketmory.h"
#include "ecc/BchReference.h"
#include "ecc/CodeBytes.h"
#include "tools/PocketmoryReference.h"

namespace {

using codebytes::Bytes;
Bytes Enc(const Bytes& msg) {
  Bytes out(7, 0xAA);
  enc_reg(ULONG(msg.size()), msg.data(), out.data());
  return out;
}

}  // namespace

TEST(EccPocketmory, GeneratorIsXPlus1TimesTheBchGenerator) {
  bchref::Poly g;
  ASSERT_TRUE(bchref::Generator(13, 0x201B, 4, g));
  EXPECT_EQ(bchref::Bits(bchref::MulGF2(bchref::Poly{1, 1}, g)), pmref::kGenerator);
}

TEST(EccPocketmory, KnownAnswers) {
  EXPECT_EQ(Enc(Bytes(512, 0xFF)), (Bytes{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
  EXPECT_EQ(Enc(Bytes(512, 0x00)), Bytes(7, 0x00));
}

TEST(EccPocketmory, RemainderIsLongDivisionByTheGenerator) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const Bytes msg = codebytes::Random(512, seed);
    const Bytes got = Enc(msg);
    EXPECT_EQ(got, pmref::Code(msg.data())) << seed;
    EXPECT_EQ(got[6] & 0x07, 0) << seed;
  }
  // One flipped message bit changes the code.
  Bytes msg = codebytes::Random(512, 9);
  const Bytes before = Enc(msg);
  msg[100] ^= 0x10;
  EXPECT_NE(Enc(msg), before);
}

class PocketmorySpare : public ::testing::TestWithParam<ULONG> {};

// Every byte of the spare area, from the layout tables.
TEST_P(PocketmorySpare, EveryByteFromTheLayout) {
  const ULONG main_bytes = GetParam(), spare_bytes = main_bytes == 4096 ? 224 : 64;
  const Bytes main = codebytes::Random(main_bytes, main_bytes);
  for (auto type : {PocketmoryCodes::PAGE_FLAG, PocketmoryCodes::PAGE_CONTEXT}) {
    Bytes spare(spare_bytes, 0x5A);
    MakeSpareData(main.data(), main_bytes, spare.data(), spare_bytes, type);
    EXPECT_EQ(spare, pmref::Spare(main.data(), type == PocketmoryCodes::PAGE_CONTEXT, main_bytes))
        << main_bytes << " type " << int(type);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PocketmorySpare, ::testing::Values(2048u, 4096u));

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
