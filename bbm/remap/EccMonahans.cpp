#include "bbm/remap/EccMonahans.h"

#include <cstring>

#include "bbm/EccHamming.h"

namespace {

// A parity named the way the target lists it: line parity LP(n), or with kCol column parity CP(n).
const UCHAR kCol = 0x80;
const UCHAR kZero = 0xFF;  // a constant 0 bit

unsigned Select(const EccHammingParity& p, UCHAR sel) {
  if (sel == kZero) return 0;
  return (sel & kCol) ? p.CP(sel & 0x7F) : p.LP(sel);
}

// Compute256, most significant bit of byte 0 first (complemented afterwards).
const UCHAR kCompute256Layout[24] = {
    15, 14, 13, 12, 11, 10, 9, 8,                                      //
    7, 6, 5, 4, 3, 2, 1, 0,                                            //
    kCol | 5, kCol | 4, kCol | 3, kCol | 2, kCol | 1, kCol | 0, kZero, kZero};

// The 22-bit value V of one bit stream, from bit 0 up: the even word
// LP14 LP12 .. LP00 CP4 CP2 CP0 in bits 10..0, the odd word LP15 .. LP01 CP5 CP3 CP1 in bits 21..11.
const UCHAR kStreamValue[22] = {
    kCol | 0, kCol | 2, kCol | 4, 0, 2, 4, 6, 8, 10, 12, 14,  //
    kCol | 1, kCol | 3, kCol | 5, 1, 3, 5, 7, 9, 11, 13, 15};

}  // namespace

void Byte256Swap(UCHAR* block) {
  for (unsigned i = 0; i < 256; i += 2) {
    const UCHAR t = block[i];
    block[i] = block[i + 1];
    block[i + 1] = t;
  }
}

void Compute256(const UCHAR* data, UCHAR* out) {
  const EccHammingParity p = EccHammingCompute(data, 256, 1);
  for (unsigned k = 0; k < 3; ++k) {
    unsigned v = 0;
    for (unsigned b = 0; b < 8; ++b) v = (v << 1) | Select(p, kCompute256Layout[8 * k + b]);
    out[k] = UCHAR(~v);
  }
}

void ECC_Monahans_2_3BByte(const UCHAR* data, UCHAR* out) {
  UCHAR half[256];
  for (unsigned h = 0; h < 2; ++h) {
    std::memcpy(half, data + 256 * h, sizeof half);
    Byte256Swap(half);
    Compute256(half, out + 3 * h);
  }
}

void ECC_Monahans_6BYTE(const UCHAR* data, UCHAR* out, UCHAR type) {
  // stream_split reads its words low byte first.
  unsigned short words[256];
  UCHAR* w = reinterpret_cast<UCHAR*>(words);
  std::memcpy(w, data, 512);
  if (type == 2)
    for (unsigned i = 0; i < 512; i += 2) w[i] = data[i + 1], w[i + 1] = data[i];
  UCHAR odd[256], even[256];
  stream_split(words, odd, even);
  const EccHammingParity pe = EccHammingCompute(even, 256, 1);
  const EccHammingParity po = EccHammingCompute(odd, 256, 1);
  uint64_t r = 0;
  for (unsigned s = 0; s < 22; ++s) {
    r |= uint64_t(Select(pe, kStreamValue[s])) << (2 * s);
    r |= uint64_t(Select(po, kStreamValue[s])) << (2 * s + 1);
  }
  for (unsigned k = 0; k < 6; ++k) out[k] = UCHAR(r >> (8 * k));
}
