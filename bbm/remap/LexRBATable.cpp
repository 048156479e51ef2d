#include "bbm/remap/LexRBATable.h"

#include "ecc/Crc.h"

namespace lexrba {

namespace {
// CRC-16/MCRF4XX: reflected 0x1021, register FFFF, no final XOR.
const CrcParams kCrc16Mcrf4xx = {
    .m_width = 16, .m_poly = 0x1021, .m_init = 0xFFFF, .m_reflect_in = true, .m_reflect_out = true};

// The byte of value (A B C D, A the most significant) stored at position k in each mode.
unsigned ByteShift(ULONG mode, unsigned k) {
  static const unsigned kOrder[3][4] = {{3, 2, 1, 0},   // A B C D
                                        {2, 3, 0, 1},   // B A D C
                                        {0, 1, 2, 3}};  // D C B A
  const unsigned row = mode == 2 ? 2 : mode == 1 ? 1 : 0;
  return 8 * kOrder[row][k];
}
}  // namespace

Layout LayoutFor(ULONG main_bytes) {
  Layout l;
  if (main_bytes == 512) {
    l = {.m_has_table = true, .m_list_page = 30, .m_list_main = 0, .m_list_slot = 0};
  } else if (main_bytes == 2048) {
    // The list takes the third 512-byte piece, whose slot is the spare's third 16 bytes.
    l = {.m_has_table = true, .m_list_page = 63, .m_list_main = 1024, .m_list_slot = 32};
  } else {
    return l;
  }
  l.m_list_addr = l.m_list_page * main_bytes + l.m_list_main;
  l.m_list_room = (main_bytes - l.m_list_main) / 4;
  return l;
}

void Put32(UCHAR* dst, ULONG value, ULONG mode) {
  for (unsigned k = 0; k < 4; ++k) dst[k] = UCHAR(value >> ByteShift(mode, k));
}

ULONG Get32(const UCHAR* src, ULONG mode) {
  ULONG v = 0;
  for (unsigned k = 0; k < 4; ++k) v |= ULONG(src[k]) << ByteShift(mode, k);
  return v;
}

void GenerateECCandCRC_512(const UCHAR* data, ULONG* ecc, UCHAR* crc) {
  ULONG odd = 0, ones = 0;
  for (ULONG i = 0; i < kPieceBytes; ++i)
    for (ULONG b = 0; b < 8; ++b)
      if (data[i] >> b & 1) {
        odd ^= 8 * i + b;
        ++ones;
      }
  const ULONG even = ones & 1 ? odd ^ 0xFFF : odd;
  *ecc = even << 16 | odd;
  static const Crc kCrc(kCrc16Mcrf4xx);
  *crc = UCHAR(kCrc.Compute(data, kPieceBytes));
}

void WriteSlot(const UCHAR* piece, UCHAR* slot) {
  UCHAR in[kPieceBytes];
  for (ULONG g = 0; g < kPieceBytes; g += 4)
    for (ULONG t = 0; t < 4; ++t) in[g + t] = piece[g + 3 - t];
  ULONG ecc = 0;
  UCHAR crc = 0;
  GenerateECCandCRC_512(in, &ecc, &crc);
  slot[0] = 0x00;
  for (ULONG k = 1; k < 4; ++k) slot[k] = crc;
  for (ULONG c = 0; c < 3; ++c) Put32(slot + 4 + 4 * c, ecc, 2);
}

}  // namespace lexrba
