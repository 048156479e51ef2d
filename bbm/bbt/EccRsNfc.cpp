#include "bbm/bbt/EccRsNfc.h"

#include <cstring>

namespace {

void Regroup(UCHAR* page, bool to_units) {
  UCHAR tmp[NFCSector::kPageBytes];
  const size_t spare0 = NFCSector::kPageUnits * NFCSector::kMainBytes;  // 2048
  for (unsigned u = 0; u < NFCSector::kPageUnits; ++u) {
    const size_t unit = size_t(u) * NFCSector::kBytes;
    const size_t main = size_t(u) * NFCSector::kMainBytes;
    const size_t spare = spare0 + size_t(u) * NFCSector::kSpareBytes;
    if (to_units) {
      std::memcpy(tmp + unit, page + main, NFCSector::kMainBytes);
      std::memcpy(tmp + unit + NFCSector::kMainBytes, page + spare, NFCSector::kSpareBytes);
    } else {
      std::memcpy(tmp + main, page + unit, NFCSector::kMainBytes);
      std::memcpy(tmp + spare, page + unit + NFCSector::kMainBytes, NFCSector::kSpareBytes);
    }
  }
  std::memcpy(page, tmp, sizeof tmp);
}

}  // namespace

void NFCLinearToUnits(UCHAR* page) { Regroup(page, true); }
void NFCUnitsToLinear(UCHAR* page) { Regroup(page, false); }

const EccRsParams EccRsNfc::kParams = {9, 0x211, 1, 8};

EccRsNfc::EccRsNfc() : m_code(kParams) {}

const EccRsNfc& EccRsNfc::Instance() {
  static const EccRsNfc code;
  return code;
}

void EccRsNfc::Symbols(const UCHAR* data, USHORT sym[kSymbols]) {
  uint32_t acc = 0;
  unsigned bits = 0;
  unsigned k = 0;
  for (unsigned i = 0; i < NFCSector::kCoveredBytes; ++i) {
    acc |= uint32_t(UCHAR(~data[i])) << bits;
    bits += 8;
    if (bits >= 9) {
      sym[k++] = static_cast<USHORT>(acc & 0x1FF);
      acc >>= 9;
      bits -= 9;
    }
  }
  sym[k] = static_cast<USHORT>(acc);  // the last three bits
}

void EccRsNfc::Registers(const UCHAR* data, ULONG q[kParity]) const {
  USHORT sym[kSymbols];
  USHORT rem[kParity];
  Symbols(data, sym);
  m_code.Remainder(sym, kSymbols, rem);
  for (unsigned i = 0; i < kParity; ++i) q[i] = rem[i];
}

void EccRsNfc::Pack(const ULONG q[kParity], UCHAR check[kCheckBytes]) {
  uint32_t acc = 0;
  unsigned bits = 0;
  unsigned j = 0;
  for (unsigned i = kParity; i-- > 0;) {  // q7 in the lowest bits
    acc |= (q[i] & 0x1FF) << bits;
    bits += 9;
    while (bits >= 8) {
      check[j++] = static_cast<UCHAR>(~acc);
      acc >>= 8;
      bits -= 8;
    }
  }
}

void EccRsNfc::Encode(const UCHAR* data, UCHAR check[kCheckBytes]) const {
  ULONG q[kParity];
  Registers(data, q);
  Pack(q, check);
}

int calc_ecc(const UCHAR* data, UCHAR* spare) {
  EccRsNfc::Instance().Encode(data, spare + 7);
  return 0;
}

void calc_spare(int /*parity_count*/, ULONG* parity, UCHAR* codeword) {
  EccRsNfc::Pack(parity, codeword + NFCSector::kCheckOffset);
}

void ComputeNFC_ECC(const UCHAR* page, UCHAR* out, int offset) {
  EccRsNfc::Instance().Encode(page + offset, out);
}
