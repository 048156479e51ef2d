// The UBI-style image and pages as the layout gives them, written here from the layout alone:
// the partition table of image block 0 and the erase-counter header page with its CRC and
// spare-area BCH code, computed by this file's own slow code.
#pragma once
#include <cstdint>
#include <vector>

#include "ecc/BchReference.h"

namespace humaxref {

using Bytes = std::vector<uint8_t>;

const uint32_t kPage = 2048 + 64, kMain = 2048, kPages = 64;
const size_t kBlockBytes = size_t(kPage) * kPages;

struct Entry {
  uint32_t lstart, lsize, pstart, psize;
  bool ubi;
};

inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

// Image block 0: the count at bytes 4 to 7, 16-byte entries from byte 512, flags from byte 752,
// every other byte 0xFF.
inline Bytes HeaderBlock(const std::vector<Entry>& entries, uint32_t count) {
  Bytes b(kBlockBytes, 0xFF);
  PutLe32(&b[4], count);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    PutLe32(&b[512 + 16 * i], e.lstart);
    PutLe32(&b[516 + 16 * i], e.lsize);
    PutLe32(&b[520 + 16 * i], e.pstart);
    PutLe32(&b[524 + 16 * i], e.psize);
    b[752 + i] = e.ubi ? 1 : 0;
  }
  return b;
}
inline Bytes HeaderBlock(const std::vector<Entry>& entries) { return HeaderBlock(entries, uint32_t(entries.size())); }

// Reflected CRC-32 (0xEDB88320), register ~0 at the start and no final inversion, bit by bit.
inline uint32_t Crc32NoInversion(const uint8_t* p, size_t n) {
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    r ^= p[i];
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  }
  return r;
}

// The 7 check bytes of a 512-byte sector followed by nine 0xFF bytes: the remainder of
// m(x) x^56 by the generator of GF(2^14) (0x5803), t = 4, highest power first.
inline Bytes SectorCheck(const uint8_t* sector) {
  Bytes msg(sector, sector + 512);
  msg.insert(msg.end(), 9, 0xFF);
  bchref::Poly g;
  bchref::Generator(14, 0x5803, 4, g);
  const bchref::Poly rem = bchref::Mod(bchref::Shifted(msg.data(), msg.size(), 56, false), g);
  Bytes out(7, 0);
  for (size_t k = 0; k < 56; ++k)
    if (rem[55 - k]) out[k / 8] |= uint8_t(0x80u >> (k % 8));
  return out;
}

// The erase-counter header page of a partition whose first data page holds seq at byte 24.
inline Bytes EcPage(const uint8_t seq[4]) {
  Bytes p(kPage, 0xFF);
  const uint8_t fields[24] = {0x23, 0x49, 0x42, 0x55, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0x10, 0, 0};
  std::copy(fields, fields + 24, p.begin());
  std::copy(seq, seq + 4, p.begin() + 24);
  std::fill(p.begin() + 28, p.begin() + 60, 0);
  uint8_t words[60];
  for (int i = 0; i < 60; ++i) words[i] = p[size_t(i / 4 * 4 + 3 - i % 4)];
  PutLe32(&p[60], Crc32NoInversion(words, 60));
  for (size_t i = 0; i < 4; ++i) {
    const Bytes c = SectorCheck(&p[512 * i]);
    std::copy(c.begin(), c.end(), p.begin() + kMain + 16 * i + 9);
  }
  return p;
}

}  // namespace humaxref
