#include "bbm/bbt/EccImx51.h"

const EccBchParams kImx51Bch8Params = {13, 8, 0x201B, BCH_MSB_FIRST, BCH_MSG_SWAP16, true};
const EccBchParams kImx51Bch4Params = {13, 4, 0x201B, BCH_MSB_FIRST, BCH_MSG_SWAP16, true};
const EccBchPacking kImx51BchPacking = {false, BCH_MSB_FIRST, true, 2};

const EccBchCore& Imx51Bch8() {
  static const EccBch<13, 8> code(kImx51Bch8Params);
  return code;
}

const EccBchCore& Imx51Bch4() {
  static const EccBch<13, 4> code(kImx51Bch4Params);
  return code;
}

namespace {

void Encode(const EccBchCore& code, const UCHAR* data, size_t bytes, UCHAR* out) {
  EccBchRemainder rem;
  code.Remainder(data, bytes, rem);
  code.PackRemainder(rem, out, kImx51BchPacking);
}

}  // namespace

void ECC_Skip_MX51_14BYTE(const UCHAR* data, UCHAR* out) {
  Encode(Imx51Bch8(), data, 524, out);
  out[14] = 0;
  out[15] = 0;
}

void ECC_Skip_iMX51_8BYTE(const UCHAR* data, UCHAR* out) { Encode(Imx51Bch4(), data, 520, out); }
