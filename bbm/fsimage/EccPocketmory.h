// The spare area of the pages the PocketMory scheme builds: a 53-bit code over each 512-byte
// sector of the main area and one over the spare bytes before it, each stored as seven bytes and
// a zero byte, the spare code twice.
#pragma once
#include "ecc/EccBch.h"
#include "include/AlgorithmTypes.h"

namespace PocketmoryCodes {
const ULONG kSectorBytes = 512;
const ULONG kCodeBytes = 7;   // 53 check bits, the last three bits of byte 6 zero
const ULONG kSlotBytes = 8;   // a code and its zero byte
const ULONG kMarkByte = 1;    // 0x00 on every generated page
const ULONG kTypeByte = 8;    // 0x00 on a context page, 0xFF on a flag page
const ULONG kSpareFirst = 4;  // the spare code covers the spare bytes from here to the sector codes' end

// Where the codes go for one main-area size.
struct SpareLayout {
  ULONG main_bytes;
  ULONG sector_codes_at;  // the first sector's slot; slot i follows at 8 i
  ULONG spare_code_at;    // its slot, copied right after it
};
const SpareLayout kLayout2K = {2048, 16, 48};
const SpareLayout kLayout4K = {4096, 24, 88};
// The layout of a main area; null for a size it has none for.
const SpareLayout* LayoutOf(ULONG main_bytes);
// Spare bytes a layout fills up to: the end of the spare code's copy.
inline ULONG SpareUsed(const SpareLayout& l) { return l.spare_code_at + 2 * kSlotBytes; }

enum PAGE_TYPE_E { PAGE_FLAG = 0, PAGE_CONTEXT = 1 };
}  // namespace PocketmoryCodes

// (x + 1) times the t = 4 generator over GF(2^13) with x^13 + x^4 + x^3 + x + 1, message bytes
// from bit 7; the check bits from r52 down, each byte filled from bit 7.
extern const EccBchParams kBchParamsPocketmory;
extern const EccBchPacking kBchPackingPocketmory;

// The seven check bytes of length message bytes.
void enc_reg(ULONG length, const UCHAR* data, UCHAR out[7]);

// Fills the whole spare area of a generated page over its main area; a main area without a
// layout gets a spare area of 0xFF but for the mark and type bytes. Bytes past spare_bytes are
// never written.
void MakeSpareData(const UCHAR* main, ULONG main_bytes, UCHAR* spare, ULONG spare_bytes,
                   PocketmoryCodes::PAGE_TYPE_E type);
