// The BCH family's message and output forms: byte pairs exchanged, complemented messages, and
// remainders packed into little-endian 16-bit words.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "ecc/EccBch.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::unique_ptr<EccBch<13, 4>> Make(BCH_BIT_ORDER_E order, BCH_MSG_UNIT_E unit, bool complement) {
  EccBchParams p = {13, 4, 0x201B, order};
  p.msg_unit = unit;
  p.msg_complement = complement;
  return std::unique_ptr<EccBch<13, 4>>(new EccBch<13, 4>(p));
}

EccBchRemainder Rem(const EccBchCore& code, const Bytes& msg) {
  EccBchRemainder r;
  code.Remainder(msg.data(), msg.size(), r);
  return r;
}

bool Same(const EccBchRemainder& a, const EccBchRemainder& b) {
  for (unsigned k = 0; k < kBchMaxWords; ++k)
    if (a.m_w[k] != b.m_w[k]) return false;
  return true;
}

}  // namespace

// Each form equals the plain code on the message transformed by hand, for even and odd lengths
// (a lone last byte is taken as it is) and for lengths that use the four-byte steps or not.
TEST(EccBchForms, SwappedAndComplementedMessages) {
  std::mt19937 rng(7);
  for (BCH_BIT_ORDER_E order : {BCH_MSB_FIRST, BCH_LSB_FIRST}) {
    auto plain = Make(order, BCH_MSG_BYTES, false);
    auto swapped = Make(order, BCH_MSG_SWAP16, false);
    auto inverted = Make(order, BCH_MSG_BYTES, true);
    auto both = Make(order, BCH_MSG_SWAP16, true);
    for (size_t n : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(8), size_t(9), size_t(520)}) {
      Bytes msg(n);
      for (auto& c : msg) c = static_cast<unsigned char>(rng());
      Bytes sw = msg, inv = msg;
      for (size_t i = 0; i + 1 < n; i += 2) std::swap(sw[i], sw[i + 1]);
      for (auto& c : inv) c = static_cast<unsigned char>(~c);
      Bytes sw_inv = sw;
      for (auto& c : sw_inv) c = static_cast<unsigned char>(~c);
      EXPECT_TRUE(Same(Rem(*swapped, msg), Rem(*plain, sw))) << n;
      EXPECT_TRUE(Same(Rem(*inverted, msg), Rem(*plain, inv))) << n;
      EXPECT_TRUE(Same(Rem(*both, msg), Rem(*plain, sw_inv))) << n;
    }
  }
}

TEST(EccBchForms, PackingIntoWords) {
  auto code = Make(BCH_MSB_FIRST, BCH_MSG_BYTES, false);  // r = 52
  EccBchRemainder rem = {{0, 0, 0, 0}};
  rem.m_w[0] = uint64_t(1) << 51 | uint64_t(1) << 36 | 1;  // x^51, x^36, x^0
  struct Case {
    EccBchPacking p;
    unsigned bytes;
    unsigned char out[8];
  } cases[] = {
      // From x^51 down: stream bits 0, 15 and 51; bit 15 of the first word first, low byte first.
      {{false, BCH_MSB_FIRST, false, 2}, 8, {0x01, 0x80, 0, 0, 0, 0, 0, 0x10}},
      {{false, BCH_MSB_FIRST, true, 2}, 8, {0xFE, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF}},
      // Bytes as before, complemented including the four spare bits.
      {{false, BCH_MSB_FIRST, true, 1}, 7, {0x7F, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x77}},
      {{true, BCH_LSB_FIRST, false, 2}, 8, {0x01, 0, 0, 0, 0x10, 0, 0x08, 0}},
  };
  for (const Case& c : cases) {
    unsigned char out[8];
    out[7] = 0x77;
    EXPECT_EQ(code->PackRemainder(rem, out, c.p), c.bytes);
    EXPECT_EQ(Bytes(out, out + 8), Bytes(c.out, c.out + 8)) << c.p.word_bytes << c.p.complement << c.p.x0_first;
  }
}
