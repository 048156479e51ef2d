/*
 * Lays a sector and three spare bytes out as one message, divides it by a shared BCH code whose
 * tables are built on first use, and packs the remainder as check bytes.
 */
#include "ecc/Ecc13BBch.h"

#include "ecc/EccBch.h"

namespace {
const EccBchParams kParams = {13, 8, 0x201B, BCH_LSB_FIRST};

const EccBchCore& Code() {
  static const EccBch<13, 8> code(kParams);
  return code;
}
}  // namespace

void Ecc_13B_BCH(const UCHAR* data, const UCHAR* spare, UCHAR parity[kEcc13BCheckBytes]) {
  UCHAR msg[kEcc13BMessageBytes];
  for (size_t i = 0; i < 512; i += 2) {
    msg[i] = data[i + 1];
    msg[i + 1] = data[i];
  }
  msg[512] = spare[2];
  msg[513] = spare[1];
  msg[514] = spare[0];
  EccBchRemainder rem;
  Code().Remainder(msg, sizeof msg, rem);
  Code().PackRemainder(rem, parity, true, BCH_LSB_FIRST);
}
