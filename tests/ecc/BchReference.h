// Slow, independent BCH arithmetic for the tests: polynomial-basis GF(2^m) multiplication,
// minimal polynomials, long division and syndromes, written from the definitions.
#pragma once
#include <cstdint>
#include <vector>

namespace bchref {

using Poly = std::vector<uint8_t>;  // binary polynomial, index = power of x

inline uint32_t GfMul(uint32_t a, uint32_t b, unsigned m, uint32_t poly) {
  uint32_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    b >>= 1;
    a <<= 1;
    if (a & (1u << m)) a ^= poly;
  }
  return r;
}

inline std::vector<uint32_t> Powers(unsigned m, uint32_t poly) {
  const uint32_t n = (1u << m) - 1;
  std::vector<uint32_t> p(n);
  p[0] = 1;
  for (uint32_t i = 1; i < n; ++i) p[i] = GfMul(p[i - 1], 2, m, poly);
  return p;
}

inline Poly MulGF2(const Poly& a, const Poly& b) {
  Poly r(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i])
      for (size_t j = 0; j < b.size(); ++j) r[i + j] ^= b[j];
  return r;
}

// lcm of the minimal polynomials of alpha^1 .. alpha^2t; false when a minimal polynomial
// comes out with a coefficient outside GF(2).
inline bool Generator(unsigned m, uint32_t poly, unsigned t, Poly& g) {
  const uint32_t n = (1u << m) - 1;
  const std::vector<uint32_t> pw = Powers(m, poly);
  std::vector<bool> used(n, false);
  g = Poly{1};
  for (uint32_t s = 1; s <= 2 * t; ++s) {
    if (used[s]) continue;
    std::vector<uint32_t> mp{1};  // coefficients in GF(2^m), index = power of x
    uint32_t e = s;
    do {
      used[e] = true;
      std::vector<uint32_t> next(mp.size() + 1, 0);  // mp * (x + alpha^e)
      for (size_t i = 0; i < mp.size(); ++i) {
        next[i + 1] ^= mp[i];
        next[i] ^= GfMul(mp[i], pw[e], m, poly);
      }
      mp = next;
      e = uint32_t((2ull * e) % n);
    } while (e != s);
    Poly bin(mp.size());
    for (size_t i = 0; i < mp.size(); ++i) {
      if (mp[i] > 1) return false;
      bin[i] = uint8_t(mp[i]);
    }
    g = MulGF2(g, bin);
  }
  return true;
}

// A generator of degree at most 63 as bits, bit k = the coefficient of x^k.
inline uint64_t Bits(const Poly& g) {
  uint64_t v = 0;
  for (size_t i = 0; i < g.size() && i < 64; ++i) v |= uint64_t(g[i] & 1u) << i;
  return v;
}
template <class Code>
inline uint64_t GeneratorBits(const Code& code) {
  return Bits(Poly(code.Generator(), code.Generator() + code.CheckBits() + 1));
}
// The reference's generator as bits; 0 when it cannot be built.
inline uint64_t GeneratorBits(unsigned m, uint32_t poly, unsigned t) {
  Poly g;
  return Generator(m, poly, t, g) ? Bits(g) : 0;
}

// c mod g by long division.
inline Poly Mod(Poly c, const Poly& g) {
  const size_t r = g.size() - 1;
  for (size_t d = c.size(); d-- > r;)
    if (c[d])
      for (size_t j = 0; j <= r; ++j) c[d - r + j] ^= g[j];
  c.resize(r);
  return c;
}

// Message bytes as coefficients from the highest power down, then shifted up by r: the
// coefficient vector of m(x) x^r, lsb_first saying which bit of a byte comes first.
inline Poly Shifted(const uint8_t* msg, size_t bytes, size_t r, bool lsb_first) {
  const size_t k = 8 * bytes;
  Poly c(k + r, 0);
  for (size_t i = 0; i < bytes; ++i)
    for (unsigned j = 0; j < 8; ++j) {
      unsigned bit = lsb_first ? (msg[i] >> j) & 1 : (msg[i] >> (7 - j)) & 1;
      c[k + r - 1 - (8 * i + j)] = uint8_t(bit);
    }
  return c;
}

// c(alpha^i) for i = 1 .. 2t.
inline std::vector<uint32_t> Syndromes(const Poly& c, unsigned m, uint32_t poly, unsigned t) {
  const uint32_t n = (1u << m) - 1;
  const std::vector<uint32_t> pw = Powers(m, poly);
  std::vector<uint32_t> s(2 * t, 0);
  for (size_t j = 0; j < c.size(); ++j)
    if (c[j])
      for (unsigned i = 1; i <= 2 * t; ++i) s[i - 1] ^= pw[(uint64_t(i) * j) % n];
  return s;
}

}  // namespace bchref
