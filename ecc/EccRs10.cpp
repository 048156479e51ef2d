/*
 * Widens data bytes to symbols, lets the shared Reed-Solomon code derive the check symbols and
 * packs those into a dense bit stream.
 */
#include "ecc/EccRs10.h"

const EccRsParams EccRs10::kParams = {10, 0x409, 1, 8};

ULONG BinaryGaloisField::Multiply(ULONG a, ULONG b) const {
  ULONG product = 0;
  for (unsigned i = 0; i < 16; ++i)
    if ((a >> i) & 1u) product ^= b << i;
  // Each pass XORs the polynomial under the highest set bit, clearing it, until the degree is
  // below the field's.
  const unsigned degree = Order(m_polynomial);
  while (product >> degree) product ^= m_polynomial << (Order(product) - degree);
  return product;
}

unsigned BinaryGaloisField::Order(ULONG x) {
  unsigned k = 0;
  while (x >>= 1) ++k;
  return k;
}

EccRs10::EccRs10() : m_code(kParams), m_field(kParams.field_poly, m_code) {}

const EccRs10& EccRs10::Instance() {
  static const EccRs10 code;
  return code;
}

void EccRs10::Parity(const UCHAR* data, USHORT p[kParity]) const {
  USHORT sym[kDataBytes];
  for (size_t i = 0; i < kDataBytes; ++i) sym[i] = data[i];
  m_code.Remainder(sym, kDataBytes, p);
}

void EccRs10::Pack(const USHORT p[kParity], UCHAR out[kParityBytes]) {
  for (size_t j = 0; j < kParityBytes; ++j) out[j] = 0;
  // Symbols straddle bytes: P0 fills byte 0 and bits 0 and 1 of byte 1, and P1 starts at bit 2
  // there.
  for (unsigned bit = 0; bit < 10 * kParity; ++bit)
    if ((p[bit / 10] >> (bit % 10)) & 1u) out[bit / 8] |= UCHAR(1u << (bit % 8));
}

void EccRs10::Encode(const UCHAR* data, UCHAR out[kParityBytes]) const {
  USHORT p[kParity];
  Parity(data, p);
  Pack(p, out);
}
