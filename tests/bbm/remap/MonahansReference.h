// Bit-by-bit references of the Monahans spare-area codes, written straight from the parity
// definitions and the listed layouts (one bit at a time, no shared code with the system).
#pragma once
#include <cstdint>
#include <vector>

namespace monref {

// LP(n) and CP(n) of n bytes, from the definitions: LP(2k) the parity of all bits of the bytes
// whose index has bit k clear, LP(2k+1) set; CP(2k) the parity over all bytes of the bits whose
// position has bit k clear, CP(2k+1) set.
struct Parities {
  int lp[32] = {};
  int cp[6] = {};
};

inline Parities Of(const uint8_t* d, unsigned n) {
  Parities p;
  unsigned index_bits = 0;
  while ((1u << index_bits) < n) ++index_bits;
  for (unsigned k = 0; k < index_bits; ++k)
    for (unsigned half = 0; half < 2; ++half)
      for (unsigned i = 0; i < n; ++i)
        if (((i >> k) & 1) == half)
          for (unsigned b = 0; b < 8; ++b) p.lp[2 * k + half] ^= (d[i] >> b) & 1;
  for (unsigned k = 0; k < 3; ++k)
    for (unsigned half = 0; half < 2; ++half)
      for (unsigned i = 0; i < n; ++i)
        for (unsigned b = 0; b < 8; ++b)
          if (((b >> k) & 1) == half) p.cp[2 * k + half] ^= (d[i] >> b) & 1;
  return p;
}

// Bits given from the most significant down into a value.
inline uint32_t Msb(const std::vector<int>& bits) {
  uint32_t v = 0;
  for (int b : bits) v = (v << 1) | uint32_t(b & 1);
  return v;
}

inline std::vector<uint8_t> Compute256(const uint8_t* d) {
  Parities p = Of(d, 256);
  uint32_t b0 = Msb({p.lp[15], p.lp[14], p.lp[13], p.lp[12], p.lp[11], p.lp[10], p.lp[9], p.lp[8]});
  uint32_t b1 = Msb({p.lp[7], p.lp[6], p.lp[5], p.lp[4], p.lp[3], p.lp[2], p.lp[1], p.lp[0]});
  uint32_t b2 = Msb({p.cp[5], p.cp[4], p.cp[3], p.cp[2], p.cp[1], p.cp[0], 0, 0});
  return {uint8_t(~b0), uint8_t(~b1), uint8_t(~b2)};
}

inline std::vector<uint8_t> Atmel(const uint8_t* d) {
  std::vector<uint8_t> out;
  for (unsigned h = 0; h < 2; ++h) {
    uint8_t half[256];
    for (unsigned i = 0; i < 256; ++i) half[i] = d[256 * h + (i ^ 1)];
    std::vector<uint8_t> c = Compute256(half);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

inline std::vector<uint8_t> SixByte(const uint8_t* d, int type) {
  uint8_t even[256], odd[256];
  for (unsigned i = 0; i < 256; ++i) {
    unsigned w = type == 1 ? d[2 * i] + 256u * d[2 * i + 1] : 256u * d[2 * i] + d[2 * i + 1];
    even[i] = odd[i] = 0;
    for (unsigned t = 0; t < 8; ++t) {
      even[i] |= uint8_t(((w >> (2 * t)) & 1) << t);
      odd[i] |= uint8_t(((w >> (2 * t + 1)) & 1) << t);
    }
  }
  uint32_t v[2];
  const uint8_t* streams[2] = {even, odd};
  for (int s = 0; s < 2; ++s) {
    Parities p = Of(streams[s], 256);
    uint32_t e = Msb({p.lp[14], p.lp[12], p.lp[10], p.lp[8], p.lp[6], p.lp[4], p.lp[2], p.lp[0], p.cp[4], p.cp[2], p.cp[0]});
    uint32_t o = Msb({p.lp[15], p.lp[13], p.lp[11], p.lp[9], p.lp[7], p.lp[5], p.lp[3], p.lp[1], p.cp[5], p.cp[3], p.cp[1]});
    v[s] = o * 2048 + e;
  }
  uint64_t r = 0;
  for (unsigned s = 0; s < 22; ++s) {
    r |= uint64_t((v[0] >> s) & 1) << (2 * s);
    r |= uint64_t((v[1] >> s) & 1) << (2 * s + 1);
  }
  std::vector<uint8_t> out(6);
  for (unsigned k = 0; k < 6; ++k) out[k] = uint8_t(r >> (8 * k));
  return out;
}

// The rank-th block (rank 1: the first) that is not in `bad`, walking from `first` one block a
// step (-1 down, 1 up); negative when the walk runs below block 0.
inline int64_t RankthGood(const std::vector<uint32_t>& bad, int64_t first, int step, unsigned rank) {
  unsigned found = 0;
  for (int64_t c = first; c >= 0; c += step) {
    bool is_bad = false;
    for (uint32_t b : bad) is_bad = is_bad || int64_t(b) == c;
    if (!is_bad && ++found == rank) return c;
  }
  return -1;
}

}  // namespace monref
