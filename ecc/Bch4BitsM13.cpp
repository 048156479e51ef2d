/*
 * Divides the message by the code's generator in a core built on first use and shared by both
 * functions, then packs the remainder into check bytes.
 */
#include "ecc/Bch4BitsM13.h"

#include <cstring>

#include "ecc/EccBch.h"

namespace {
const EccBchParams kParams = {13, 4, 0x2E91, BCH_MSB_FIRST};

const EccBchCore& Code() {
  static const EccBch<13, 4> code(kParams);
  return code;
}
}  // namespace

uint64_t Bch4BitsM13Generator() {
  uint64_t g = 0;
  // The bound is inclusive: 52 check bits mean 53 coefficients, x^0 to x^52.
  for (unsigned i = 0; i <= Code().CheckBits(); ++i) g |= uint64_t(Code().Generator()[i] & 1) << i;
  return g;
}

void BCH_4bits_m13(const UCHAR* data, UCHAR* parity, ULONG data_bytes, ULONG parity_bytes) {
  EccBchRemainder rem;
  Code().Remainder(data, data_bytes, rem);
  UCHAR packed[kBch4BitsM13CheckBytes] = {};
  Code().PackRemainder(rem, packed, false, BCH_MSB_FIRST);
  // Zeroing first covers a parity_bytes above 8: for 16, the last 8 bytes stay 0. A smaller value
  // truncates the check bytes.
  std::memset(parity, 0, parity_bytes);
  std::memcpy(parity, packed, parity_bytes < sizeof packed ? parity_bytes : sizeof packed);
}
