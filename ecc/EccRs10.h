// EccRs10: systematic Reed-Solomon codes over GF(2^10) (x^10 + x^3 + 1, alpha = x), computed for
// pages a scheme builds and recomputed to check a page read back (never corrected). The member
// here has 8 check symbols, the roots alpha^1 to alpha^8, over 512 data bytes: each byte one
// symbol (its two top bits 0), byte 0 the highest power; the check symbols P0 (x^0) to P7 (x^7)
// packed 10 bits each, least significant bit first, into 10 bytes.
#pragma once
#include <cstddef>

#include "ecc/EccRs.h"
#include "include/AlgorithmTypes.h"

// GF(2^m) in polynomial basis, as the code sees its field: a thin face over the code's tables.
class BinaryGaloisField {
 public:
  BinaryGaloisField(ULONG polynomial, const EccRsCore& code) : m_polynomial(polynomial), m_code(code) {}
  ULONG Polynomial() const { return m_polynomial; }
  ULONG Size() const { return m_code.N() + 1; }
  // Carry-less product of the low 16 bits of a with b, reduced bit by bit (no tables).
  ULONG Multiply(ULONG a, ULONG b) const;
  // alpha^(i mod (size - 1)).
  ULONG AlphaFromIndex(ULONG i) const { return m_code.ExpTable()[i % m_code.N()]; }
  // Index of the highest set bit of x; 0 for 0 and 1.
  static unsigned Order(ULONG x);

 private:
  ULONG m_polynomial;
  const EccRsCore& m_code;
};

class EccRs10 {
 public:
  static const size_t kDataBytes = 512;
  static const size_t kParityBytes = 10;
  static const unsigned kParity = 8;
  static const EccRsParams kParams;  // GF(2^10), 0x409, roots alpha^1 to alpha^8

  static const EccRs10& Instance();

  const EccRsCore& Code() const { return m_code; }
  const BinaryGaloisField& Field() const { return m_field; }
  // The check symbols P0 to P7 of 512 bytes.
  void Parity(const UCHAR* data, USHORT p[kParity]) const;
  // P0 to P7 as one 80-bit stream, least significant bit first.
  static void Pack(const USHORT p[kParity], UCHAR out[kParityBytes]);
  void Encode(const UCHAR* data, UCHAR out[kParityBytes]) const;

 private:
  EccRs10();
  EccRs<10, 8> m_code;
  BinaryGaloisField m_field;
};
