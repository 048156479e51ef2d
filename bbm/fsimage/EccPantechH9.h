// The Reed-Solomon sector code of the Pantech H9 system pages: GF(2^10) with x^10 + x^3 + 1, six
// check symbols, the generator's roots alpha^0 to alpha^5. A 528-byte device sector is the
// 520-byte input with each aligned 4-byte group reversed, then the eight packed check bytes.
#pragma once
#include "ecc/EccRs.h"
#include "include/AlgorithmTypes.h"

class EccRsPantechH9 {
 public:
  static const unsigned kInputBytes = 520;  // 512 data bytes and 8 spare bytes
  static const unsigned kSectorBytes = 528;
  static const unsigned kCheckBytes = kSectorBytes - kInputBytes;
  static const unsigned kParity = 6;
  static const EccRsParams kParams;  // GF(2^10), 0x409, roots alpha^0 to alpha^5

  static const EccRsPantechH9& Instance();
  const EccRsCore& Code() const { return m_code; }

  // Device bytes 0 to 519 as symbols, one a byte: byte bit 0 becomes symbol bit 9, byte bit 7
  // symbol bit 2, symbol bits 1 and 0 stay 0.
  static void Symbols(const UCHAR* sector, USHORT sym[kInputBytes]);
  // The registers r0 (highest, x^5) to r5 (x^0) of the division of those symbols.
  void Registers(const UCHAR* sector, USHORT r[kParity]) const;
  // Four zero bits, then r0 bit 0 to bit 9, r1 bit 0 to bit 9, ..., r5 bit 9, most significant
  // bit of each byte first.
  static void Pack(const USHORT r[kParity], UCHAR check[kCheckBytes]);

 private:
  EccRsPantechH9();
  EccRs<10, 6> m_code;
};

// One device sector from its 520-byte input: the bytes of each aligned 4-byte group reversed,
// then the check bytes of those 520 device bytes.
void shm_gen_ecc520(const UCHAR* input, UCHAR* out);
