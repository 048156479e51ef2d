// A BCH code whose generator is (x + 1) times the BCH generator: one more check bit, the
// remainder by the product, and codewords of even weight that stay codewords of the BCH code.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "BchReference.h"
#include "ecc/EccBch.h"

namespace {

struct EvenSet {
  unsigned m, t;
  ULONG poly;
  BCH_BIT_ORDER_E order;
};

template <unsigned M, unsigned T>
void ExpectProductCode(const EvenSet& s) {
  EccBchParams p = {M, T, s.poly, s.order};
  p.times_x_plus_1 = true;
  std::unique_ptr<EccBch<M, T>> code(new EccBch<M, T>(p));
  ASSERT_TRUE(code->Valid());
  ASSERT_EQ(code->CheckBits(), M * T + 1);
  bchref::Poly g;
  ASSERT_TRUE(bchref::Generator(M, s.poly, T, g));
  const bchref::Poly G = bchref::MulGF2(bchref::Poly{1, 1}, g);
  for (size_t i = 0; i < G.size(); ++i) ASSERT_EQ(code->Generator()[i], G[i]) << i;

  std::mt19937 rng(M * 10 + T);
  for (size_t bytes : {size_t(1), size_t(33), size_t(512)}) {
    std::vector<unsigned char> msg(bytes);
    for (auto& c : msg) c = static_cast<unsigned char>(rng());
    EccBchRemainder rem;
    code->Remainder(msg.data(), bytes, rem);
    bchref::Poly c = bchref::Shifted(msg.data(), bytes, G.size() - 1, s.order == BCH_LSB_FIRST);
    const bchref::Poly ref = bchref::Mod(c, G);
    for (unsigned j = 0; j < code->CheckBits(); ++j) ASSERT_EQ(rem.Bit(j), ref[j]) << bytes << " " << j;
    for (unsigned j = code->CheckBits(); j < kBchMaxCheckBits; ++j) ASSERT_EQ(rem.Bit(j), 0u) << j;
    // The codeword: even weight, and all 2t syndromes of the BCH code vanish.
    for (unsigned j = 0; j < code->CheckBits(); ++j) c[j] = ref[j];
    unsigned weight = 0;
    for (uint8_t b : c) weight += b;
    EXPECT_EQ(weight % 2, 0u) << bytes;
    for (uint32_t v : bchref::Syndromes(c, M, s.poly, T)) ASSERT_EQ(v, 0u);
  }
}

}  // namespace

TEST(EccBchTimesXPlus1, GeneratorRemainderAndCodewords) {
  ExpectProductCode<13, 4>({13, 4, 0x201B, BCH_MSB_FIRST});
  ExpectProductCode<13, 8>({13, 8, 0x201B, BCH_LSB_FIRST});
  ExpectProductCode<14, 8>({14, 8, 0x4443, BCH_MSB_FIRST});
}

// The same parameters without the factor keep the plain generator.
TEST(EccBchTimesXPlus1, WithoutTheFactorTheGeneratorIsThePlainOne) {
  const EccBchParams p = {13, 4, 0x201B, BCH_MSB_FIRST};
  std::unique_ptr<EccBch<13, 4>> code(new EccBch<13, 4>(p));
  EXPECT_EQ(code->CheckBits(), 52u);
  EXPECT_EQ(bchref::GeneratorBits(*code), bchref::GeneratorBits(13, 0x201B, 4));
}
