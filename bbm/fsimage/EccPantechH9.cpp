#include "bbm/fsimage/EccPantechH9.h"

const EccRsParams EccRsPantechH9::kParams = {10, 0x409, 0, 6};

EccRsPantechH9::EccRsPantechH9() : m_code(kParams) {}

const EccRsPantechH9& EccRsPantechH9::Instance() {
  // The field tables are built once, on first use.
  static const EccRsPantechH9 code;
  return code;
}

void EccRsPantechH9::Symbols(const UCHAR* sector, USHORT sym[kInputBytes]) {
  for (unsigned i = 0; i < kInputBytes; ++i) {
    unsigned s = 0;
    for (unsigned j = 0; j < 8; ++j) s |= ((unsigned(sector[i]) >> j) & 1u) << (9 - j);
    sym[i] = static_cast<USHORT>(s);
  }
}

void EccRsPantechH9::Registers(const UCHAR* sector, USHORT r[kParity]) const {
  USHORT sym[kInputBytes];
  USHORT q[kParity];
  Symbols(sector, sym);
  m_code.Remainder(sym, kInputBytes, q);
  for (unsigned k = 0; k < kParity; ++k) r[k] = q[kParity - 1 - k];  // q[i]: the coefficient of x^i
}

void EccRsPantechH9::Pack(const USHORT r[kParity], UCHAR check[kCheckBytes]) {
  for (unsigned j = 0; j < kCheckBytes; ++j) check[j] = 0;
  for (unsigned k = 0; k < 10 * kParity; ++k) {
    const unsigned bit = (r[k / 10] >> (k % 10)) & 1u;
    const unsigned pos = 4 + k;
    check[pos / 8] = static_cast<UCHAR>(check[pos / 8] | (bit << (7 - pos % 8)));
  }
}

void shm_gen_ecc520(const UCHAR* input, UCHAR* out) {
  typedef EccRsPantechH9 C;
  for (unsigned i = 0; i < C::kInputBytes; ++i) out[i] = input[(i & ~3u) + 3 - (i & 3u)];
  USHORT r[C::kParity];
  C::Instance().Registers(out, r);
  C::Pack(r, out + C::kInputBytes);
}
