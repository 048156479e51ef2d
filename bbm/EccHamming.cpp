#include "bbm/EccHamming.h"

unsigned char ecc_gen[3];

namespace {

inline unsigned Parity64(uint64_t x) {
  x ^= x >> 32;
  x ^= x >> 16;
  x ^= x >> 8;
  x ^= x >> 4;
  return (0x6996u >> (x & 0xF)) & 1u;
}

// Little-endian assembly keeps unit order independent of the host's byte order.
inline uint64_t LoadLE64(const unsigned char* p) {
  return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24 |
         uint64_t(p[4]) << 32 | uint64_t(p[5]) << 40 | uint64_t(p[6]) << 48 | uint64_t(p[7]) << 56;
}

// Index bits with line parities; m_lp has room for 16 (blocks up to 65,536 units).
unsigned IndexBits(size_t units) {
  unsigned bits = 0;
  while (bits < 16 && (size_t(1) << bits) < units) ++bits;
  return bits;
}

const unsigned kRunBits = 7;  // chunks of 8 bytes per run: 128, 1 KiB
const size_t kRunChunks = size_t(1) << kRunBits;

}  // namespace

// Eight bytes at a time. Parity is linear, so the XOR of all chunks gives the column parities,
// and the XOR of the chunks whose index has bit k set gives the line parity of that index bit:
// a butterfly over the chunks of a run halves the array per index bit (the odd half summed,
// then neighbours folded). The unit index bits inside a chunk are picked out by lane masks.
EccHammingParity EccHammingCompute(const unsigned char* data, size_t units, unsigned unit_bytes) {
  const size_t bytes = units * unit_bytes;
  const unsigned lane_bits = unit_bytes == 2 ? 2 : 3;  // unit index bits inside a chunk
  const unsigned index_bits = IndexBits(units);

  const unsigned chunk_bits = index_bits > lane_bits ? index_bits - lane_bits : 0;

  uint64_t all = 0;
  uint64_t by_bit[16] = {0};  // XOR of the chunks whose index has bit k set
  uint64_t w[kRunChunks];
  for (size_t run = 0, off = 0; off < bytes; ++run) {
    size_t n = 0;
    for (; n < kRunChunks && off + 8 <= bytes; ++n, off += 8) w[n] = LoadLE64(data + off);
    if (n < kRunChunks && off < bytes) {
      unsigned char tail[8] = {0};
      for (size_t i = off; i < bytes; ++i) tail[i - off] = data[i];
      w[n++] = LoadLE64(tail);
      off = bytes;
    }
    // Only the last run can be short; its chunks have the higher local index bits clear.
    unsigned levels = 0;
    while ((size_t(1) << levels) < n) ++levels;
    for (size_t i = n; i < (size_t(1) << levels); ++i) w[i] = 0;
    for (unsigned k = 0, len = 1u << levels; k < levels; ++k, len /= 2) {
      uint64_t odd = 0;
      for (unsigned i = 0; i < len; i += 2) {
        odd ^= w[i + 1];
        w[i / 2] = w[i] ^ w[i + 1];
      }
      by_bit[k] ^= odd;
    }
    all ^= w[0];
    for (unsigned k = kRunBits; k < chunk_bits; ++k)
      if ((run >> (k - kRunBits)) & 1) by_bit[k] ^= w[0];
  }

  static const uint64_t kByteLanes[3] = {0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
  static const uint64_t kWordLanes[2] = {0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
  const uint64_t* lanes = unit_bytes == 2 ? kWordLanes : kByteLanes;

  const unsigned total = Parity64(all);
  EccHammingParity p = {0, 0};
  for (unsigned k = 0; k < index_bits; ++k) {
    unsigned odd = k < lane_bits ? Parity64(all & lanes[k]) : Parity64(by_bit[k - lane_bits]);
    p.m_lp |= ULONG(odd) << (2 * k + 1);
    p.m_lp |= ULONG(odd ^ total) << (2 * k);
  }

  // Column parities from the XOR of all units.
  uint64_t col = all;
  col ^= col >> 32;
  if (unit_bytes != 2) {
    col ^= col >> 16;
    col ^= col >> 8;
    col &= 0xFF;
  } else {
    col ^= col >> 16;
    col &= 0xFFFF;
  }
  static const uint64_t kPosHigh[4] = {0xAAAA, 0xCCCC, 0xF0F0, 0xFF00};
  const unsigned pos_bits = unit_bytes == 2 ? 4 : 3;
  for (unsigned k = 0; k < pos_bits; ++k) {
    unsigned odd = Parity64(col & kPosHigh[k]);
    p.m_cp |= ULONG(odd) << (2 * k + 1);
    p.m_cp |= ULONG(odd ^ total) << (2 * k);
  }
  return p;
}

namespace {

void Pack512(const unsigned char* data, bool invert, unsigned char* out) {
  const EccHammingParity p = EccHammingCompute(data, 512, 1);
  unsigned char b0 = static_cast<unsigned char>(p.m_lp);
  unsigned char b1 = static_cast<unsigned char>(p.m_lp >> 8);
  unsigned char b2 = static_cast<unsigned char>(((p.m_cp & 0x3F) << 2) | ((p.m_lp >> 16) & 3));
  const unsigned char x = invert ? 0xFF : 0x00;
  out[0] = b0 ^ x;
  out[1] = b1 ^ x;
  out[2] = b2 ^ x;
}

}  // namespace

void EccGen3(const unsigned char* data, bool invert) { Pack512(data, invert, ecc_gen); }

void EccGen_S(unsigned char* data, unsigned char* out) { Pack512(data, true, out); }

void make_ecc_512(unsigned char* data) {
  Pack512(data, false, ecc_gen);
  const unsigned char b = ecc_gen[0];
  ecc_gen[0] = static_cast<unsigned char>((b & 0xF0) | ((b & 0x0A) >> 1) | ((b & 0x05) << 1));
}

namespace {

// The eight even bits of a 16-bit value packed into a byte, bit 2k to bit k.
inline unsigned char EvenBits(unsigned x) {
  x &= 0x5555;
  x = (x | (x >> 1)) & 0x3333;
  x = (x | (x >> 2)) & 0x0F0F;
  x = (x | (x >> 4)) & 0x00FF;
  return static_cast<unsigned char>(x);
}

}  // namespace

void stream_split(unsigned short* words, unsigned char* odd, unsigned char* even) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(words);
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned w = bytes[2 * i] | (unsigned(bytes[2 * i + 1]) << 8);
    odd[i] = EvenBits(w >> 1);
    even[i] = EvenBits(w);
  }
}

namespace {

// One parity of a 256-byte stream: a line parity LP(n) or, with kCol, a column parity CP(n).
const unsigned kCol = 0x80;
const unsigned kNone = 0xFF;  // constant 0

// Spare bytes 8 to 13: each byte is four parities, each given as the a-stream bit followed by the
// b-stream bit (bit 7 = a of the first, bit 6 = b of the first, ...).
const unsigned char kYaffsLayout[6][4] = {
    {8, 6, 4, 2},
    {0, kCol | 4, kCol | 2, kCol | 0},
    {3, 1, kCol | 5, kCol | 3},
    {kCol | 1, 14, 12, 10},
    {kNone, kNone, 15, 13},
    {11, 9, 7, 5},
};

unsigned Select(const EccHammingParity& p, unsigned sel) {
  if (sel == kNone) return 0;
  return (sel & kCol) ? p.CP(sel & 0x7F) : p.LP(sel);
}

}  // namespace

void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* spare) {
  const EccHammingParity pa = EccHammingCompute(a, 256, 1);
  const EccHammingParity pb = EccHammingCompute(b, 256, 1);
  for (unsigned i = 0; i < 16; ++i) spare[i] = 0xFF;
  for (unsigned i = 0; i < 6; ++i) {
    unsigned v = 0;
    for (unsigned q = 0; q < 4; ++q) v = (v << 2) | (Select(pa, kYaffsLayout[i][q]) << 1) | Select(pb, kYaffsLayout[i][q]);
    spare[8 + i] = static_cast<unsigned char>(v);
  }
}

void EccGen_IMI6B(unsigned short* words, unsigned char* spare) {
  unsigned char odd[256], even[256];
  stream_split(words, odd, even);
  yaffs_ECCCalculate(odd, even, spare);
}

ULONG NANDCalcSwEcc(const UCHAR* data, ULONG n) {
  const EccHammingParity p = EccHammingCompute(data, n, 1);
  // Per half, from its bit 0 up: three column parities, then nine line parities; the even
  // parities (low bit of the index or position clear) in the upper half.
  ULONG code = 0;
  for (unsigned odd = 0; odd < 2; ++odd) {
    const unsigned shift = odd ? 0 : 12;
    for (unsigned k = 0; k < 3; ++k) code |= ULONG(p.CP(2 * k + odd)) << (shift + k);
    for (unsigned k = 0; k < 9; ++k) code |= ULONG(p.LP(2 * k + odd)) << (shift + 3 + k);
  }
  return code;
}

// ---------------------------------------------------------------- XSR six-position codes

void GetECC4(const unsigned char* data, unsigned char out[4]) {
  const EccHammingParity p = EccHammingCompute(data, 512, 1);
  Pack512(data, true, out);
  const unsigned not_p = (p.LP(0) ^ p.LP(1)) ^ 1u;  // every bit lies in exactly one of LP00, LP01
  out[3] = static_cast<unsigned char>(0xA0 | (not_p << 6) | (not_p << 4));
}

void GetECC3(const unsigned char* data, unsigned unit_bytes, unsigned char out[3]) {
  const bool words = unit_bytes == 2;
  const EccHammingParity p = EccHammingCompute(data, words ? 256 : 512, words ? 2 : 1);
  const unsigned lp = p.m_lp, cp = p.m_cp;
  const unsigned high_lp = words ? 4 : 6;  // line parities above LP11: LP12..LP15 or LP12..LP17
  const unsigned low_cp = words ? 4 : 2;   // column parities in byte 1: CP0..CP3 or CP0..CP1
  const unsigned b0 = (lp >> 4) & 0xFF;
  const unsigned b1 = ((cp & ((1u << low_cp) - 1)) << high_lp) | ((lp >> 12) & ((1u << high_lp) - 1));
  const unsigned b2 = ((lp & 0xF) << 4) | ((cp >> low_cp) & 0xF);
  out[0] = static_cast<unsigned char>(~b0);
  out[1] = static_cast<unsigned char>(~b1);
  out[2] = static_cast<unsigned char>(~b2);
}

// ---------------------------------------------------------------- table-page codes

void ECC_Hamming_3BYTE(const UCHAR* data, UCHAR out[3], UCHAR word_size) {
  const bool words = word_size == 2;
  EccHammingParity p;
  if (words) {
    // Most significant byte first: the parity's units are taken first byte low.
    UCHAR swapped[512];
    for (unsigned i = 0; i < 512; i += 2) {
      swapped[i] = data[i + 1];
      swapped[i + 1] = data[i];
    }
    p = EccHammingCompute(swapped, 256, 2);
  } else {
    p = EccHammingCompute(data, 512, 1);
  }
  // Bytes 0 and 1: the even and the odd parities, line parities from the highest the byte takes
  // down, then column parities from the highest down; byte 2: the high line parities, odd first.
  const unsigned low_lp = words ? 4 : 5, cp = words ? 4 : 3;
  for (unsigned odd = 0; odd < 2; ++odd) {
    unsigned v = 0;
    for (unsigned k = low_lp; k-- > 0;) v = (v << 1) | p.LP(2 * k + odd);
    for (unsigned k = cp; k-- > 0;) v = (v << 1) | p.CP(2 * k + odd);
    out[odd] = UCHAR(v);
  }
  unsigned v = 0;
  for (unsigned odd = 2; odd-- > 0;)
    for (unsigned k = low_lp + 4; k-- > low_lp;) v = (v << 1) | p.LP(2 * k + odd);
  out[2] = UCHAR(v);
}

void NAND_m_Ecc1Calculate(const ULONG* data, USHORT* code, ULONG length) {
  const EccHammingParity p = EccHammingCompute(reinterpret_cast<const UCHAR*>(data), length, 1);
  unsigned v = (p.CP(2) << 13) | (p.CP(0) << 12);
  for (unsigned k = 0; k < 8; ++k) v |= p.LP(2 * k + 1) << (3 + k);
  v |= (p.CP(5) << 2) | (p.CP(3) << 1) | p.CP(1);
  unsigned parity = 0;
  for (unsigned bit = 1; bit <= 10; ++bit) parity ^= (v >> bit) & 1u;
  parity ^= (v >> 13) & 1u;
  *code = USHORT(v | (parity << 15));
}

// ---------------------------------------------------------------- Voicemate2 check word

ULONG tools_calculate_ecc(UCHAR* data, UCHAR length) {
  const EccHammingParity p = EccHammingCompute(data, length, 1);
  return ((p.m_cp & 0x3Fu) << 16) | (p.m_lp & 0x3FFFu);
}

// ---------------------------------------------------------------- WSP check words

namespace {

// Bit k of a chunk's odd (set) or even (clear) word: index bits 0-2 are the bit position
// (column parities), bits 3-10 the byte index (line parities).
unsigned WspBit(const EccHammingParity& p, unsigned k, unsigned set) {
  return k < 3 ? p.CP(2 * k + set) : p.LP(2 * (k - 3) + set);
}

unsigned WspStepBit(const UCHAR* chunk, unsigned step, unsigned set) {
  unsigned k = 0;
  while (k < 10 && (1u << k) < step) ++k;
  return WspBit(EccHammingCompute(chunk, 256, 1), k, set);
}

}  // namespace

unsigned calculate_ecc1(const UCHAR* chunk, unsigned step) { return WspStepBit(chunk, step, 1); }
unsigned calculate_ecc2(const UCHAR* chunk, unsigned step) { return WspStepBit(chunk, step, 0); }

void WspCheckWords(const UCHAR* chunk, unsigned* odd, unsigned* even) {
  const EccHammingParity p = EccHammingCompute(chunk, 256, 1);
  *odd = *even = 0;
  for (unsigned k = 0; k < 11; ++k) {
    *odd |= WspBit(p, k, 1) << k;
    *even |= WspBit(p, k, 0) << k;
  }
}

void UpdateECCLargeBlk(const UCHAR* page, UCHAR* spare) {
  for (unsigned j = 0; j < 8; ++j) {
    unsigned odd = 0, even = 0;
    WspCheckWords(page + 256 * j, &odd, &even);
    UCHAR* at = spare + 8 + 16 * (j / 2) + 4 * (j % 2);
    at[0] = UCHAR(odd), at[1] = UCHAR(odd >> 8);
    at[2] = UCHAR(even), at[3] = UCHAR(even >> 8);
  }
}
