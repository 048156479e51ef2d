// The i.MX NAND flash controller's page unit and its Reed-Solomon code.
//
// The controller cuts a 2048+64-byte page into four units of 528 bytes, 512 main bytes and then
// 16 spare bytes each; spare bytes 0 to 6 are free for the user, spare bytes 7 to 15 hold the nine
// check bytes of unit bytes 0 to 518. The code is Reed-Solomon over GF(2^9) (x^9 + x^4 + 1) with
// the roots alpha^1 to alpha^8; data and check bytes are both complemented, so an erased unit is a
// codeword.
#pragma once
#include <cstddef>

#include "ecc/EccRs.h"
#include "include/AlgorithmTypes.h"

struct NFCSector {
  static const unsigned kMainBytes = 512;
  static const unsigned kSpareBytes = 16;
  static const unsigned kBytes = kMainBytes + kSpareBytes;  // 528
  static const unsigned kCoveredBytes = 519;                // main bytes and spare bytes 0 to 6
  static const unsigned kCheckOffset = kCoveredBytes;       // spare byte 7
  static const unsigned kPageUnits = 4;
  static const unsigned kPageBytes = kPageUnits * kBytes;  // 2112

  UCHAR m_main[kMainBytes];
  UCHAR m_spare[kSpareBytes];
};
static_assert(sizeof(NFCSector) == NFCSector::kBytes, "one unit is 528 bytes");

// A 2112-byte page from linear order (2048 main bytes, then 64 spare bytes) into unit order
// (unit u = main bytes 512u to 512u + 511, then spare bytes 16u to 16u + 15), in place.
void NFCLinearToUnits(UCHAR* page);
// The inverse, in place.
void NFCUnitsToLinear(UCHAR* page);

class EccRsNfc {
 public:
  static const unsigned kSymbols = 462;  // 4152 input bits in 9-bit symbols, the last one of 3 bits
  static const unsigned kParity = 8;
  static const unsigned kCheckBytes = 9;
  static const EccRsParams kParams;  // GF(2^9), 0x211, roots alpha^1 to alpha^8

  static const EccRsNfc& Instance();

  // dec2gf[k] = alpha^k (entry 511 = 1); gf2dec[x] = log_alpha(x), gf2dec[1] = 511, gf2dec[0] = 0.
  const ULONG* dec2gf() const { return m_code.ExpTable(); }
  const ULONG* gf2dec() const { return m_code.LogTable(); }
  const EccRsCore& Code() const { return m_code; }

  // The 519 bytes complemented and read least significant bit first as 9-bit symbols; symbol 461
  // holds bits 5 to 7 of byte 518 in its bits 0 to 2.
  static void Symbols(const UCHAR* data, USHORT sym[kSymbols]);
  // The registers q0 to q7: q_i is the coefficient of x^i of the remainder.
  void Registers(const UCHAR* data, ULONG q[kParity]) const;
  // Check byte j = NOT bits 8j to 8j + 7 of the 72-bit value with q7 in bits 0 to 8, q6 in bits
  // 9 to 17, ..., q0 in bits 63 to 71.
  static void Pack(const ULONG q[kParity], UCHAR check[kCheckBytes]);
  // The nine check bytes of 519 bytes.
  void Encode(const UCHAR* data, UCHAR check[kCheckBytes]) const;

 private:
  EccRsNfc();
  EccRs<9, 8> m_code;
};

// Encodes the 519 bytes at data into spare[7] to spare[15]; spare[0] to spare[6] are left as
// they are. Always 0.
int calc_ecc(const UCHAR* data, UCHAR* spare);
// Packs parity[0] to parity[7] (the registers q0 to q7) into codeword[519] to codeword[527].
// The parity count is not used: the code always has eight symbols.
void calc_spare(int parity_count, ULONG* parity, UCHAR* codeword);
// The check bytes of the 519 bytes at page + offset into out[0] to out[8].
void ComputeNFC_ECC(const UCHAR* page, UCHAR* out, int offset);
