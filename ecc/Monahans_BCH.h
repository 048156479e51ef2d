// The boot-ROM page code: a binary BCH code over GF(2^15) (x^15 + x + 1) correcting 16 bit errors,
// 240 check bits (30 bytes) over a 2,080-byte page (a 2,048-byte page and 32 spare bytes).
#pragma once
#include "ecc/EccBch.h"

class BCH : public EccBch<15, 16> {
 public:
  static const int kM = 15;
  static const int kT = 16;
  static const int kR = 240;           // check bits
  static const int kK = 16640;         // message bits (2,080 bytes)
  static const int kN = 32767;         // code length of the unshortened code; also the log-form zero
  static const int kPageBytes = 2080;
  static const int kEccBytes = 30;

  static const EccBchParams kParams;
  // Coefficients of p(x) = x^15 + x + 1, highest power first.
  static const int pp[16];

  // The one object, built on first use; its tables are static storage, not heap.
  static BCH& Instance();
  static unsigned BuildCount();

  // alpha^i for i = 0..32766, entry 32767 = 0.
  static const int* exp2IntConversionTable() { return Instance().ExpTable(); }
  // The 240 exponents whose (x + alpha^r) make up g(x).
  static const int* root() { return Instance().Roots(); }

  using EccBchCore::encode;
  // msg holds kK + kR coefficients (degree 16,879); clears msg[0..239], parity[0..239] = msg mod g.
  void encode(int* msg, int* parity) const { encode(msg, kK + kR - 1, parity); }

 private:
  BCH();
};

// The 30 check bytes of a 2,080-byte page: byte i bit j of the page is the coefficient of
// x^(16879 - 8i - j); ecc byte i holds remainder coefficients 8i (bit 7) to 8i + 7 (bit 0).
void CalBootRomEcc(const unsigned char* page, unsigned char* ecc);
