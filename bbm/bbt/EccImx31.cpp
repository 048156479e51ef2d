#include "bbm/bbt/EccImx31.h"

#include "bbm/EccHamming.h"

void parity_code(UCHAR byte, ULONG* bits) {
  ULONG all = 0;
  for (unsigned i = 0; i < 8; ++i) {
    bits[i] = (byte >> i) & 1u;
    all ^= bits[i];
  }
  bits[8] = all;
}

ULONG make_ecc_512byte(const UCHAR* data) {
  const EccHammingParity p = EccHammingCompute(data, 512, 1);
  const ULONG code = (p.m_lp & 0x3u) << 22 | (p.m_cp & 0x3Fu) << 16 | ((p.m_lp >> 10) & 0xFFu) << 8 |
                     ((p.m_lp >> 2) & 0xFFu);
  return code ^ 0xFFFFFFu;
}

ULONG make_ecc_3byte(const UCHAR* data) {
  const EccHammingParity p = EccHammingCompute(data, 3, 1);
  const ULONG code = (p.m_lp & 0x3u) << 8 | (p.m_cp & 0x3Fu) << 2 | ((p.m_lp >> 2) & 0x3u);
  return code ^ 0x3FFu;
}

void PlaceImx31Ecc(UCHAR* block, unsigned spare) {
  UCHAR* s = block + spare;
  const ULONG main = make_ecc_512byte(block);
  const ULONG head = make_ecc_3byte(s);
  s[6] = static_cast<UCHAR>(main);
  s[7] = static_cast<UCHAR>(main >> 8);
  s[8] = static_cast<UCHAR>(main >> 16);
  s[9] = static_cast<UCHAR>(head);
  s[10] = static_cast<UCHAR>(head >> 8);
}
