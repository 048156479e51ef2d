// The BCH engine with parameter sets other than the boot-ROM code: smaller fields, check-bit
// counts that are not a multiple of 64, and both message bit orders.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "BchReference.h"
#include "ecc/EccBch.h"

namespace {

template <class C>
class BchParameterSet : public ::testing::Test {};

// Each parameter set as later codes use them: GF(2^13) with t = 4 and t = 8, GF(2^14) with t = 8.
struct Set13t4 {
  static const unsigned M = 13, T = 4;
  static constexpr ULONG kPoly = 0x201B;  // x^13 + x^4 + x^3 + x + 1
  static constexpr BCH_BIT_ORDER_E kOrder = BCH_MSB_FIRST;
};
struct Set13t8 {
  static const unsigned M = 13, T = 8;
  static constexpr ULONG kPoly = 0x201B;
  static constexpr BCH_BIT_ORDER_E kOrder = BCH_LSB_FIRST;
};
struct Set14t8 {
  static const unsigned M = 14, T = 8;
  static constexpr ULONG kPoly = 0x4443;  // x^14 + x^10 + x^6 + x + 1
  static constexpr BCH_BIT_ORDER_E kOrder = BCH_MSB_FIRST;
};

using Sets = ::testing::Types<Set13t4, Set13t8, Set14t8>;
TYPED_TEST_SUITE(BchParameterSet, Sets);

// Builds the code on the heap from the set's constants. M and T appear both as template arguments
// and in the parameters, and taking both from S keeps them equal.
template <class S>
std::unique_ptr<EccBch<S::M, S::T>> Make() {
  const EccBchParams p = {S::M, S::T, S::kPoly, S::kOrder};
  return std::unique_ptr<EccBch<S::M, S::T>>(new EccBch<S::M, S::T>(p));
}

}  // namespace

// Compares the engine's generator with one computed independently by bchref. The degree must be M
// * T, so 52, 104 and 112 for the three sets. The size check comes before the loop because the
// loop indexes both arrays up to that degree.
TYPED_TEST(BchParameterSet, GeneratorIsTheLcmOfMinimalPolynomials) {
  using S = TypeParam;
  auto code = Make<S>();
  ASSERT_TRUE(code->Valid());
  EXPECT_EQ(code->CheckBits(), S::M * S::T);
  bchref::Poly g;
  ASSERT_TRUE(bchref::Generator(S::M, S::kPoly, S::T, g));
  ASSERT_EQ(g.size(), code->CheckBits() + 1);
  for (size_t i = 0; i < g.size(); ++i) ASSERT_EQ(code->Generator()[i], g[i]) << i;
}

// Takes the remainder by three routes, Remainder on bytes, encode on single coefficients and
// bchref::Mod, and requires them to agree bit for bit.
TYPED_TEST(BchParameterSet, TableRemainderEqualsBitSerialAndLongDivision) {
  using S = TypeParam;
  auto code = Make<S>();
  const unsigned r = code->CheckBits();
  bchref::Poly g(code->Generator(), code->Generator() + r + 1);
  // The seed is fixed per set, 1304 for M = 13 and T = 4, so a failing message comes back on the
  // next run.
  std::mt19937 rng(S::M * 100 + S::T);
  // One byte is shorter than the check bits of every set. The longest codeword, 519 * 8 + 112 =
  // 4264 bits, stays below the 8191 positions of the smaller field.
  for (size_t bytes : {size_t(1), size_t(7), size_t(64), size_t(519)}) {
    std::vector<unsigned char> msg(bytes);
    for (auto& c : msg) c = static_cast<unsigned char>(rng());
    EccBchRemainder rem;
    code->Remainder(msg.data(), bytes, rem);

    bchref::Poly c = bchref::Shifted(msg.data(), bytes, r, S::kOrder == BCH_LSB_FIRST);
    bchref::Poly ref = bchref::Mod(c, g);
    // Index equals power here, so encode gets the highest index as the degree. The low r places
    // are still zero at this point, and the remainder goes into c only after the division.
    std::vector<int> dividend(c.begin(), c.end()), serial(r);
    code->encode(dividend.data(), int(dividend.size()) - 1, serial.data());
    for (unsigned j = 0; j < r; ++j) {
      ASSERT_EQ(rem.Bit(j), ref[j]) << bytes << " " << j;
      ASSERT_EQ(serial[j], ref[j]) << bytes << " " << j;
    }
    // Words beyond the check bits must be cleared, not left over: rem is not initialised before
    // the call.
    for (unsigned j = r; j < kBchMaxCheckBits; ++j) ASSERT_EQ(rem.Bit(j), 0u) << j;

    // The codeword is a multiple of g(x): all 2t syndromes vanish.
    for (unsigned j = 0; j < r; ++j) c[j] = ref[j];
    for (uint32_t s : bchref::Syndromes(c, S::M, S::kPoly, S::T)) ASSERT_EQ(s, 0u);
  }
}

// Places three set coefficients by hand. With x^0 first, x^9 is stream bit 9, in byte 1: 0x40
// counted from bit 7, 0x02 counted from bit 0. With x^51 first it is stream bit 51 - 9 = 42, in
// byte 5: 0x20 or 0x04. The four spare bits at the end stay 0.
TEST(BchPack, OrdersOfTheRemainderBits) {
  const EccBchParams p = {13, 4, 0x201B, BCH_MSB_FIRST};  // r = 52: 7 bytes, 4 spare bits
  std::unique_ptr<EccBch<13, 4>> code(new EccBch<13, 4>(p));
  EccBchRemainder rem = {{0, 0, 0, 0}};
  rem.m_w[0] = 1 | (uint64_t(1) << 9) | (uint64_t(1) << 51);  // x^0, x^9, x^51
  struct Case {
    bool x0_first;
    BCH_BIT_ORDER_E order;
    unsigned char out[7];
  } cases[] = {
      {true, BCH_MSB_FIRST, {0x80, 0x40, 0, 0, 0, 0, 0x10}},
      {true, BCH_LSB_FIRST, {0x01, 0x02, 0, 0, 0, 0, 0x08}},
      {false, BCH_MSB_FIRST, {0x80, 0, 0, 0, 0, 0x20, 0x10}},
      {false, BCH_LSB_FIRST, {0x01, 0, 0, 0, 0, 0x04, 0x08}},
  };
  for (const Case& c : cases) {
    unsigned char out[8];
    // Guard byte: 52 bits fill 7 bytes, so the eighth must keep its value.
    out[7] = 0x77;
    code->PackRemainder(rem, out, c.x0_first, c.order);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 7), std::vector<unsigned char>(c.out, c.out + 7))
        << c.x0_first << " " << c.order;
    EXPECT_EQ(out[7], 0x77);
  }
}
