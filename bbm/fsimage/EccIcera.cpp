#include "bbm/fsimage/EccIcera.h"

using namespace IceraCodes;

const EccBchParams kBchParamsIcera = {13, 4, 0x25AF, BCH_LSB_FIRST};
const EccBchPacking kBchPackingIcera = {false, BCH_LSB_FIRST, false};

namespace {

const EccBch<13, 4>& IceraBch() {
  // About 100 KiB of tables: static storage, built on first use.
  static const EccBch<13, 4> code(kBchParamsIcera);
  return code;
}

}  // namespace

ULONG CalculateChecksumI4(const UCHAR* data, int length) {
  ULONG s = 0;
  for (int i = 0; i + 4 <= length; i += 4) s += ULONG(data[i + 1]) << 16 | ULONG(data[i]) << 8 | data[i + 2];
  // The target folds with an OR, not an end-around carry.
  if (s >= 0x10000) s = (s & 0xFFFF) | (s >> 16);
  return ~s;
}

ULONG mphalnand_ECCCalculate(const UCHAR* run, ULONG length) {
  ULONG p = 0;
  UCHAR x = 0;
  for (ULONG i = 0; i < length; ++i) {
    if (__builtin_parity(run[i])) p ^= i;
    x ^= run[i];
  }
  auto bit = [x](int k) { return ULONG(x >> k) & 1u; };
  const ULONG c0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7);
  const ULONG c1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7);
  const ULONG c2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6);
  const ULONG c3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
  return p << 4 | c3 << 3 | c2 << 2 | c1 << 1 | c0;
}

void CalculateParity(const ULONG* words, int length, ULONG out[2]) {
  const EccBch<13, 4>& code = IceraBch();
  EccBchRemainder rem;
  code.Remainder(reinterpret_cast<const UCHAR*>(words), length > 0 ? size_t(length) : 0, rem);
  UCHAR packed[8] = {0};
  code.PackRemainder(rem, packed, kBchPackingIcera);
  out[0] = out[1] = 0;
  for (int i = 0; i < 4; ++i) {
    out[0] |= ULONG(packed[i]) << (8 * i);
    out[1] |= ULONG(packed[4 + i]) << (8 * i);
  }
}

void Calculate14bitECC(UCHAR* page) {
  for (ULONG j = 0; j < kRuns; ++j) {
    UCHAR* check = page + kCheckFirst + kCheckStride * j;
    check[0] = check[1] = 0;
    const ULONG code = mphalnand_ECCCalculate(page + kRunBytes * j, kRunBytes);
    PutLE16(check, code);
  }
}

void Calculate4bitECC(UCHAR* page) {
  for (ULONG j = 0; j < kRuns; ++j) {
    ULONG parity[2];
    CalculateParity(reinterpret_cast<const ULONG*>(page + kRunBytes * j), int(j + 1 < kRuns ? kRunBytes : kBchLastRunBytes),
                    parity);
    UCHAR* check = page + kCheckFirst + kCheckStride * j;
    PutLE32(check, parity[0]);
    PutLE32(check + 4, parity[1]);
  }
}
