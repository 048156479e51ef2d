#include "bbm/fsimage/EccPocketmory.h"

#include <cstring>

using namespace PocketmoryCodes;

const EccBchParams kBchParamsPocketmory = {
    .m = 13, .t = 4, .field_poly = 0x201B, .msg_order = BCH_MSB_FIRST, .times_x_plus_1 = true};
const EccBchPacking kBchPackingPocketmory = {false, BCH_MSB_FIRST, false};

namespace {

const EccBch<13, 4>& PocketmoryBch() {
  // About 100 KiB of tables: static storage, built on first use.
  static const EccBch<13, 4> code(kBchParamsPocketmory);
  return code;
}

}  // namespace

const SpareLayout* PocketmoryCodes::LayoutOf(ULONG main_bytes) {
  if (main_bytes == kLayout2K.main_bytes) return &kLayout2K;
  if (main_bytes == kLayout4K.main_bytes) return &kLayout4K;
  return nullptr;
}

void enc_reg(ULONG length, const UCHAR* data, UCHAR out[7]) {
  const EccBch<13, 4>& code = PocketmoryBch();
  EccBchRemainder rem;
  code.Remainder(data, length, rem);
  code.PackRemainder(rem, out, kBchPackingPocketmory);
}

void MakeSpareData(const UCHAR* main, ULONG main_bytes, UCHAR* spare, ULONG spare_bytes, PAGE_TYPE_E type) {
  std::memset(spare, 0xFF, spare_bytes);
  if (spare_bytes > kMarkByte) spare[kMarkByte] = 0x00;
  if (spare_bytes > kTypeByte) spare[kTypeByte] = type == PAGE_CONTEXT ? 0x00 : 0xFF;
  const SpareLayout* l = LayoutOf(main_bytes);
  if (!l || spare_bytes < SpareUsed(*l)) return;
  for (ULONG i = 0; i < main_bytes / kSectorBytes; ++i) {
    UCHAR* slot = spare + l->sector_codes_at + kSlotBytes * i;
    enc_reg(kSectorBytes, main + kSectorBytes * i, slot);
    slot[kCodeBytes] = 0x00;
  }
  // The spare code covers bytes 4 up to its slot, padded with 0xFF to a whole sector.
  UCHAR block[kSectorBytes];
  std::memset(block, 0xFF, sizeof block);
  std::memcpy(block, spare + kSpareFirst, l->spare_code_at - kSpareFirst);
  UCHAR* slot = spare + l->spare_code_at;
  enc_reg(kSectorBytes, block, slot);
  slot[kCodeBytes] = 0x00;
  std::memcpy(slot + kSlotBytes, slot, kSlotBytes);
}
