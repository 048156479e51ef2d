#include "bbm/remap/FlashFXBMP.h"

#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/BadBlockMgr.h"
#include "ecc/Crc.h"

namespace {
const char kSrc[] = "bbm\\remap\\FlashFXBMP";

const UCHAR kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

unsigned Ones(ULONG v) {
  unsigned n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// A bit position outside the value is reported; false then.
bool BitInside(FlashProgAPI* api, int bit, int width) {
  if (bit >= 0 && bit < width) return true;
  BadBlockMgr::ReportError(api, ERR_PARAM, __LINE__, kSrc, "parity bit location invalid");
  return false;
}

// The value with the bit cleared, then set so that the ones fit the mode.
ULONG WithParity(ULONG value, int mode, int bit) {
  value &= ~(ULONG(1) << bit);
  const bool even = Ones(value) % 2 == 0;
  return (mode == FlashFXBMP::PARITY_ODD ? even : !even) ? value | ULONG(1) << bit : value;
}

}  // namespace

bool FlashFXBMP::MapFits(ULONG main_bytes, ULONG bad_count) {
  if (main_bytes != 512 && main_bytes != 2048 && main_bytes != 4096) return true;
  return bad_count <= EntryCount(main_bytes) - 2;
}

ULONG FlashFXBMP::BlockSizeCode(ULONG block_main_bytes) {
  for (ULONG code = 15; code <= 21; ++code)
    if (block_main_bytes == ULONG(1) << code) return code;
  return block_main_bytes;
}

void FlashFXBMP::InsertParityBit(FlashProgAPI* api, USHORT& value, int mode, int bit) {
  if (BitInside(api, bit, 16)) value = USHORT(WithParity(value, mode, bit));
}

void FlashFXBMP::InsertParityBit(FlashProgAPI* api, ULONG& value, int mode, int bit) {
  if (BitInside(api, bit, 32)) value = WithParity(value, mode, bit);
}

void FlashFXBMP::Build(FlashProgAPI* api, const Header& header, const FlashFXBlockMap* entries, ULONG main_bytes,
                       ULONG spare_bytes, int copy, bool wide, UCHAR* page) {
  const ULONG page_bytes = main_bytes + spare_bytes;
  std::memset(page, 0xFF, page_bytes);
  if (main_bytes < HEADER_BYTES) return;

  ULONG main_blocks = header.main_blocks;
  InsertParityBit(api, main_blocks, PARITY_ODD, 31);
  USHORT size_code;
  if (header.size_code_16) {
    size_code = USHORT(header.blk_size_code);
    InsertParityBit(api, size_code, PARITY_ODD, 15);
  } else {
    ULONG code = header.blk_size_code;
    InsertParityBit(api, code, PARITY_ODD, 15);
    size_code = USHORT(code);
  }
  USHORT rsv = header.rsv_blocks;
  InsertParityBit(api, rsv, PARITY_ODD, 15);

  std::memcpy(page, kSignature, sizeof kSignature);
  PutLE32(page + 8, main_blocks);
  PutLE16(page + 12, size_code);
  PutLE16(page + 14, copy == 0 ? 0x0000 : 0xFFFF);
  PutLE32(page + 16, main_blocks);
  PutLE16(page + 20, size_code);
  PutLE16(page + 22, main_bytes <= 512 ? 512 : 2048);
  PutLE16(page + 26, rsv);
  PutLE16(page + 28, rsv);
  const ULONG n = EntryCount(main_bytes);
  for (ULONG k = 0; k < n; ++k) PutLE32(page + HEADER_BYTES + 4 * k, entries[k]);

  if (wide)
    for (ULONG i = 0; i + 1 < page_bytes; i += 2) {
      const UCHAR t = page[i];
      page[i] = page[i + 1];
      page[i + 1] = t;
    }
}

// ---------------------------------------------------------------- FlashFX 3.3 header

void FlashFXBBMHeader::Begin(const Fields& f, UCHAR* h) {
  std::memset(h, 0xFF, Length(f.reserved));
  std::memset(h, 0, FIELD_BYTES);
  std::memcpy(h, "dBBM5.00", 8);
  PutLE32(h + 8, f.serial);
  PutLE32(h + 12, 12);
  PutLE16(h + 16, USHORT(f.pages_per_block));
  UCHAR log2 = 1;
  while (log2 < 32 && (ULONG(1) << log2) < f.main_bytes) ++log2;
  h[18] = log2;
  PutLE16(h + 20, USHORT(f.reserved));
  PutLE32(h + 24, f.dev_blocks - f.reserved);
  PutLE32(h + 28, f.reserved);
  PutLE32(h + 32, 1);
  PutLE32(h + 36, f.upper_header & 0x00FFFFFFu);
}

void FlashFXBBMHeader::SetEntry(const Fields& f, UCHAR* h, ULONG blk, ULONG value) {
  const ULONG k = f.dev_blocks - blk;
  if (k >= 1 && k <= f.reserved) PutLE32(h + CRC_AT + 4 * k, value);
}

void FlashFXBBMHeader::Seal(const Fields& f, UCHAR* h) {
  static const Crc kCrc(kCrc32Ieee);
  PutLE32(h + CRC_AT, 0);
  PutLE32(h + CRC_AT, kCrc.Compute(h, Length(f.reserved)));
}
