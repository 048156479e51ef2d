// The UBI-style image and pages as the layout gives them, written here from the layout alone:
// the partition table of image block 0 and the erase-counter header page with its CRC and
// spare-area BCH code, computed by this file's own slow code; and the device a job leaves.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "ecc/BchReference.h"
#include "tools/E2EKit.h"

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

inline uint32_t GetLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The partition table of image block 0 (its first page holds it).
inline std::vector<Entry> Table(const uint8_t* page0) {
  std::vector<Entry> t(std::min<uint32_t>(GetLe32(&page0[4]), 15));
  for (size_t i = 0; i < t.size(); ++i) {
    const uint8_t* e = &page0[512 + 16 * i];
    t[i] = {GetLe32(e), GetLe32(e + 4), GetLe32(e + 8), GetLe32(e + 12), page0[752 + i] == 1};
  }
  return t;
}

// A socket's device by the layout: each partition's good blocks in order take its data (image
// blocks lstart + 1 on), then (UBI) its empty blocks (image blocks from 1 + the data's, past
// the data), which hold the header page in page 0 and nothing else; an empty block with no good
// block left goes nowhere, and so does a UBI data block whose first page is blank but for its
// header page. The header page carries the bytes 24 to 27 of the partition's first data block.
// A socket short of good blocks for a partition's data is left as it came.
inline e2e::Device Expected(const std::vector<Entry>& table, const std::set<uint32_t>& bad, const e2e::PageSource& img) {
  e2e::Device d;
  d.bad = bad;
  uint32_t empty = 1;
  for (const Entry& e : table) empty += e.lsize;
  Bytes page(kPage);
  auto header_only = [&](uint32_t blk, const uint8_t* seq) {
    d.pages[blk * kPages] = EcPage(seq);
    for (uint32_t p = 1; p < kPages; ++p) d.erased_pages.insert(blk * kPages + p);
  };
  for (const Entry& e : table) {
    std::vector<uint32_t> good;
    for (uint32_t b = e.pstart; b < e.pstart + e.psize; ++b)
      if (!bad.count(b)) good.push_back(b);
    if (good.size() < e.lsize) {
      e2e::Device untouched;
      untouched.bad = bad;
      return untouched;
    }
    for (uint32_t i = 0; i < e.lsize; ++i) d.holds[good[i]] = e.lstart + 1 + i;
    if (!e.ubi) continue;
    img(e.lstart + 1, 0, page.data());
    uint8_t seq[4];
    std::copy(page.begin() + 24, page.begin() + 28, seq);
    for (uint32_t i = e.lsize; i < e.psize; ++i, ++empty) {
      header_only(empty, seq);
      if (i < good.size()) d.holds[good[i]] = empty;
    }
    for (uint32_t b = e.lstart + 1; b <= e.lstart + e.lsize; ++b) {
      img(b, 0, page.data());
      if (std::all_of(page.begin(), page.end(), [](uint8_t v) { return v == 0xFF; })) header_only(b, seq);
    }
  }
  return d;
}

}  // namespace humaxref
