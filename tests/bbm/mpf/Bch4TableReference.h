// The bad-block table page of the multi-bad-block table scheme as the tests work it out from
// its layout: two bits a device block, the check bytes of each 512-byte sector by long division
// by the code's generator, the signature and version, and the device's order of those bytes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "ecc/BchReference.h"

namespace bch4ref {

const size_t kPageBytes = 2112;
using Bytes = std::vector<uint8_t>;

// The check bytes of one 512-byte sector by long division by the code's generator
// 0x1381A10BDA2D8F: the highest power first from bit 7 of byte 0.
inline Bytes SectorCheck(const uint8_t* sector) {
  bchref::Poly g(53, 0);
  for (unsigned i = 0; i < 53; ++i) g[i] = uint8_t((0x1381A10BDA2D8Full >> i) & 1);
  const bchref::Poly rem = bchref::Mod(bchref::Shifted(sector, 512, 52, false), g);
  Bytes out(8, 0);
  for (size_t k = 0; k < 52; ++k)
    if (rem[51 - k]) out[k / 8] |= uint8_t(0x80u >> (k % 8));
  return out;
}

// A table page in logical layout: block b's two bits at bits 2 (b mod 4) of main byte b / 4,
// the check bytes of sector k at spare 8k, the signature at spare 56, the version at spare 60.
inline Bytes LogicalTable(const std::set<uint32_t>& bad, const char* sig, uint8_t version) {
  Bytes page(kPageBytes, 0xFF);
  for (uint32_t b : bad) page[b / 4] &= uint8_t(~(3u << (2 * (b % 4))));
  std::memcpy(&page[2048 + 56], sig, 4);
  page[2048 + 60] = version;
  for (size_t k = 0; k < 4; ++k) {
    const Bytes check = SectorCheck(&page[512 * k]);
    std::copy(check.begin(), check.end(), page.begin() + long(2048 + 8 * k));
  }
  return page;
}

// The same page as the device holds it: sector k and its check bytes at 520k, then logical
// spare 32 to 63 at 2080.
inline Bytes DeviceLayout(const Bytes& logic) {
  Bytes dev(kPageBytes, 0xEE);
  for (size_t k = 0; k < 4; ++k) {
    std::copy_n(logic.begin() + long(512 * k), 512, dev.begin() + long(520 * k));
    std::copy_n(logic.begin() + long(2048 + 8 * k), 8, dev.begin() + long(520 * k + 512));
  }
  std::copy_n(logic.begin() + 2080, 32, dev.begin() + 2080);
  return dev;
}

}  // namespace bch4ref
