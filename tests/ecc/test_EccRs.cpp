// The Reed-Solomon engine under the parameter sets of its members: the GF(2^10) codes take their
// symbols and packing in the test, so the engine's generator and remainder meet their known
// answers; every set's codewords vanish at the generator's roots.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ecc/BchReference.h"
#include "ecc/EccRs.h"
#include "ecc/CodeBytes.h"
#include "tools/PantechH9Reference.h"

namespace {

using codebytes::Bytes;
using codebytes::Hex;

const EccRsParams kRs10 = {10, 0x409, 1, 8};     // 8 check symbols over 512 byte symbols
const EccRsParams kPantech = {10, 0x409, 0, 6};  // 6 check symbols, roots alpha^0 to alpha^5

// 512 bytes, one symbol each; P0 to P7 packed as one 80-bit stream, least significant bit first.
Bytes Rs10Parity(const EccRsCore& code, const Bytes& in) {
  std::vector<USHORT> sym(in.begin(), in.end());
  USHORT q[8];
  code.Remainder(sym.data(), sym.size(), q);
  Bytes out(10, 0);
  for (unsigned bit = 0; bit < 80; ++bit) out[bit / 8] |= UCHAR(((q[bit / 10] >> (bit % 10)) & 1u) << (bit % 8));
  return out;
}

// Aligned 4-byte groups reversed, each byte's bits 0 to 7 as symbol bits 9 to 2; r0 (x^5) to r5
// (x^0), each from bit 0 up, most significant bit first after four zero bits.
Bytes PantechCheck(const EccRsCore& code, const Bytes& in) {
  std::vector<USHORT> sym(520);
  for (unsigned i = 0; i < 520; ++i) {
    const UCHAR b = in[(i & ~3u) + 3 - (i & 3u)];
    unsigned s = 0;
    for (unsigned j = 0; j < 8; ++j) s |= ((b >> j) & 1u) << (9 - j);
    sym[i] = USHORT(s);
  }
  USHORT q[6];
  code.Remainder(sym.data(), sym.size(), q);
  Bytes out(8, 0);
  for (unsigned k = 0; k < 60; ++k) {
    const unsigned v = (q[5 - k / 10] >> (k % 10)) & 1u;
    const unsigned pos = 4 + k;
    out[pos / 8] |= UCHAR(v << (7 - pos % 8));
  }
  return out;
}

template <unsigned M, unsigned R>
std::unique_ptr<EccRs<M, R>> Make(const EccRsParams& p) {
  return std::unique_ptr<EccRs<M, R>>(new EccRs<M, R>(p));
}

}  // namespace

TEST(EccRs, Rs10GeneratorAndParity) {
  auto code = Make<10, 8>(kRs10);
  ASSERT_TRUE(code->Valid());
  const ULONG g[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
  for (unsigned j = 0; j <= 8; ++j) EXPECT_EQ(code->Generator()[j], g[j]) << j;
  EXPECT_EQ(code->ExpTable()[1023], code->ExpTable()[0]);

  Bytes fc(512, 0xFF);
  fc[0] = 0xFC;
  struct Case {
    Bytes in;
    const char* parity;
  } cases[] = {
      {Bytes(512, 0xFF), "3F 27 56 F5 29 D8 61 D9 9D 14"},
      {Bytes(512, 0x00), "00 00 00 00 00 00 00 00 00 00"},
      {fc, "DB E7 BD 62 62 64 6D AA 1B 80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Rs10Parity(*code, c.in), Hex(c.parity)) << c.parity;
}

TEST(EccRs, PantechGeneratorAndCheckBytes) {
  auto code = Make<10, 6>(kPantech);
  ASSERT_TRUE(code->Valid());
  const ULONG logs[6] = {15, 976, 308, 603, 303, 966};  // g0 to g5
  for (unsigned j = 0; j < 6; ++j) EXPECT_EQ(code->LogTable()[code->Generator()[j]], logs[j]) << j;

  for (const h9ref::KnownCheck& c : h9ref::KnownChecks()) EXPECT_EQ(PantechCheck(*code, c.input), Hex(c.check)) << c.check;
}

// Message and remainder form a codeword: it evaluates to 0 at alpha^f to alpha^(f + r - 1),
// also for check-symbol counts that leave lanes of the register unused.
TEST(EccRs, CodewordsVanishAtTheRoots) {
  struct Set {
    EccRsParams p;
    const EccRsCore* code;
  };
  auto a = Make<9, 8>({9, 0x211, 1, 8});
  auto b = Make<10, 6>(kPantech);
  auto c = Make<4, 3>({4, 0x13, 2, 3});
  auto d = Make<8, 16>({8, 0x11D, 0, 16});
  auto e = Make<12, 5>({12, 0x1053, 7, 5});
  const Set sets[] = {{a->Params(), a.get()}, {b->Params(), b.get()}, {c->Params(), c.get()},
                      {d->Params(), d.get()}, {e->Params(), e.get()}};
  std::mt19937 rng(42);
  for (const Set& s : sets) {
    ASSERT_TRUE(s.code->Valid()) << s.p.m;
    const unsigned n = (1u << s.p.m) - 1, r = s.p.parity;
    const std::vector<uint32_t> pw = bchref::Powers(s.p.m, s.p.field_poly);
    for (size_t len : {size_t(1), size_t(5), size_t(n - r)}) {
      std::vector<USHORT> msg(len);
      for (auto& x : msg) x = USHORT(rng() & n);
      std::vector<USHORT> q(r);
      s.code->Remainder(msg.data(), len, q.data());
      for (unsigned i = 0; i < r; ++i) {
        const uint32_t root = pw[(s.p.first_root + i) % n];
        uint32_t v = 0;  // Horner from the highest power: msg[0], ..., then q[r-1] .. q[0]
        for (USHORT x : msg) v = bchref::GfMul(v, root, s.p.m, s.p.field_poly) ^ x;
        for (unsigned j = r; j-- > 0;) v = bchref::GfMul(v, root, s.p.m, s.p.field_poly) ^ q[j];
        ASSERT_EQ(v, 0u) << "m " << s.p.m << " r " << r << " len " << len << " root " << i;
      }
    }
  }
}

TEST(EccRs, NonPrimitivePolynomialIsRefused) {
  auto code = Make<4, 2>({4, 0x1F, 1, 2});  // x^4 + x^3 + x^2 + x + 1: alpha has order 5
  EXPECT_FALSE(code->Valid());
  const USHORT msg[3] = {1, 2, 3};
  USHORT q[2] = {7, 7};
  code->Remainder(msg, 3, q);
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[1], 0);
}
