// What a device must hold after an MTK V310 job, written from the layout rules themselves (no
// scheme code): the sector layout of a page, the 4-bit BCH check bits by a bit-serial divider
// over the generator as a constant, and little-endian fields.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace v310ref {

using Bytes = std::vector<uint8_t>;

const uint64_t kGenerator = 0x14523043AB86ABull;  // bit k = coefficient of x^k, degree 52
const size_t kMain = 2048, kSpare = 64, kPage = kMain + kSpare, kSector = 528;

// r(x) = x^52 m(x) mod g(x); message bits byte 0 first, each byte from bit 0.
inline uint64_t Remainder(const uint8_t* msg, size_t n) {
  const uint64_t mask = (uint64_t(1) << 52) - 1;
  uint64_t reg = 0;
  for (size_t i = 0; i < n; ++i)
    for (int b = 0; b < 8; ++b) {
      const uint64_t f = ((msg[i] >> b) & 1u) ^ ((reg >> 51) & 1u);
      reg = (reg << 1) & mask;
      if (f) reg ^= kGenerator & mask;
    }
  return reg;
}

// Check bits of one sector into bytes 520-526: r51 first, each byte from bit 0; byte 526's
// high half and byte 527 stay.
inline void Encode(uint8_t* sector) {
  const uint64_t r = Remainder(sector, 520);
  for (unsigned s = 0; s < 52; ++s) {
    uint8_t& byte = sector[520 + s / 8];
    const unsigned bit = unsigned(r >> (51 - s)) & 1u;
    byte = uint8_t((byte & ~(1u << (s % 8))) | (bit << (s % 8)));
  }
}

// Image page (2,048 main bytes, 64 spare) to the device's four sectors of 512 + 16 bytes.
inline Bytes Sectors(const Bytes& image_page) {
  Bytes out;
  for (size_t i = 0; i < 4; ++i) {
    out.insert(out.end(), image_page.begin() + long(512 * i), image_page.begin() + long(512 * (i + 1)));
    out.insert(out.end(), image_page.begin() + long(kMain + 16 * i), image_page.begin() + long(kMain + 16 * (i + 1)));
  }
  return out;
}
// A rebuilt page: in sector layout, every sector coded.
inline Bytes Rebuilt(const Bytes& image_page) {
  Bytes out = Sectors(image_page);
  for (size_t i = 0; i < 4; ++i) Encode(out.data() + kSector * i);
  return out;
}

inline void Put32(Bytes& p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline void Put16(Bytes& p, size_t at, uint32_t v) {
  p[at] = uint8_t(v);
  p[at + 1] = uint8_t(v >> 8);
}
inline uint32_t Get32(const Bytes& p, size_t at) {
  return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}

}  // namespace v310ref
