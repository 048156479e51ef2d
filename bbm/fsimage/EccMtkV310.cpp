#include "bbm/fsimage/EccMtkV310.h"

using namespace MtkV310Codes;

const EccBchParams kBchParamsMtkV310 = {13, 4, 0x201B, BCH_LSB_FIRST};
const EccBchPacking kBchPackingMtkV310 = {false, BCH_LSB_FIRST, false};

namespace {

const EccBch<13, 4>& MtkV310Bch() {
  // About 100 KiB of tables: static storage, built on first use.
  static const EccBch<13, 4> code(kBchParamsMtkV310);
  return code;
}

}  // namespace

void make_ecc_512_4bit_v31(UCHAR* sector) {
  const EccBch<13, 4>& code = MtkV310Bch();
  EccBchRemainder rem;
  code.Remainder(sector, kMessageBytes, rem);
  UCHAR packed[kCheckBytes] = {0};
  code.PackRemainder(rem, packed, kBchPackingMtkV310);
  UCHAR* check = sector + kCheckFirst;
  for (ULONG i = 0; i + 1 < kCheckBytes; ++i) check[i] = packed[i];
  // 52 bits: the last byte takes four of them, in its low half.
  check[kCheckBytes - 1] = UCHAR((check[kCheckBytes - 1] & 0xF0) | (packed[kCheckBytes - 1] & 0x0F));
}
