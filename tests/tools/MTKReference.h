// What a device must hold after an MTK WCT job, worked out from the layout rules themselves (no
// scheme code): the Hamming check bytes read bit by bit from the parity notation, the spare
// layouts, skip placement, and the control pages of the jobs the end-to-end tests run.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LeBytes.h"

namespace mtkref {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- check bytes

// One named bit straight from the notation: LPnn over byte indices (bit n/2 of the index equal
// to n mod 2), CPn over bit positions, P over all bits.
inline unsigned NamedBit(const uint8_t* d, size_t n, const std::string& name) {
  unsigned v = 0;
  const bool line = name.compare(0, 2, "LP") == 0;
  const unsigned k = name == "P" ? 0 : unsigned(std::stoi(name.substr(2)));
  for (size_t i = 0; i < n; ++i)
    for (unsigned b = 0; b < 8; ++b) {
      if (!((d[i] >> b) & 1)) continue;
      if (name == "P")
        v ^= 1;
      else if (line)
        v ^= ((i >> (k / 2)) & 1) == (k % 2);
      else
        v ^= ((b >> (k / 2)) & 1) == (k % 2);
    }
  return v;
}
inline unsigned NamedBit(const Bytes& d, const std::string& name) { return NamedBit(d.data(), d.size(), name); }

// Bytes from a layout listed from the most significant bit of byte 0: "~" complements, "0" and
// "1" are constants, "|" only separates bytes.
inline Bytes FromLayout(const uint8_t* d, size_t n, const std::string& layout) {
  Bytes out;
  std::istringstream in(layout);
  std::string tok;
  unsigned v = 0, bits = 0;
  while (in >> tok) {
    if (tok == "|") continue;
    unsigned bit;
    if (tok == "0" || tok == "1")
      bit = tok == "1";
    else if (tok[0] == '~')
      bit = NamedBit(d, n, tok.substr(1)) ^ 1;
    else
      bit = NamedBit(d, n, tok);
    v = (v << 1) | bit;
    if (++bits == 8) out.push_back(uint8_t(v)), v = 0, bits = 0;
  }
  return out;
}
inline Bytes FromLayout(const Bytes& d, const std::string& layout) { return FromLayout(d.data(), d.size(), layout); }

const char kLayout512[] =
    "LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0 | 0 0 0 0 LP16 LP14 LP12 LP10 | "
    "LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1 | 0 0 0 0 LP17 LP15 LP13 LP11";
const char kLayout256[] =
    "0 ~LP14 ~LP12 ~LP10 ~LP08 ~LP06 ~LP04 ~LP02 | ~LP00 ~CP4 ~CP2 ~CP0 0 ~LP15 ~LP13 ~LP11 | "
    "~LP09 ~LP07 ~LP05 ~LP03 ~LP01 ~CP5 ~CP3 ~CP1";
const char kLayout8[] = "0 ~P ~LP04 ~LP02 ~LP00 ~CP4 ~CP2 ~CP0 | 0 1 ~LP05 ~LP03 ~LP01 ~CP5 ~CP3 ~CP1";

// ---------------------------------------------------------------- spare layouts (2048 + 64)

const size_t kMain = 2048;

using lebytes::Get32;
using lebytes::Put16;
using lebytes::Put32;
inline void PutBytes(Bytes& p, size_t at, const Bytes& v) { std::copy(v.begin(), v.end(), p.begin() + long(at)); }

// "ECC Version" other than 2: without flag the sector codes at 44-59 and the sum of the first 31
// spare words at 62; with flag the value at 4 (not under FMD version 5) and codes at 8, 24, 40, 56.
// The FDM 4.5 and File Trans schemes code only sectors 0 and 1 with flag (flag_sectors 2).
inline void SpareV1(Bytes& page, bool flag, uint32_t value, bool fmd5, size_t flag_sectors = 4) {
  for (size_t k = 0; k < (flag ? flag_sectors : 4); ++k)
    PutBytes(page, kMain + (flag ? 16 * k + 8 : 44 + 4 * k), FromLayout(page.data() + 512 * k, 512, kLayout512));
  if (!flag) {
    uint32_t sum = 0;
    for (size_t o = 0; o < 62; o += 2) sum += page[kMain + o] | page[kMain + o + 1] << 8;
    Put16(page, kMain + 62, sum & 0xFFFF);
  } else if (!fmd5) {
    Put32(page, kMain + 4, value);
  }
}

// "ECC Version" 2: two 256-byte codes per sector at 16k + 8, with flag the code of the quarter's
// first eight spare bytes after them.
inline void SpareV2(Bytes& page, bool flag) {
  for (size_t k = 0; k < 4; ++k) {
    const size_t q = kMain + 16 * k + 8;
    PutBytes(page, q, FromLayout(page.data() + 512 * k, 256, kLayout256));
    PutBytes(page, q + 3, FromLayout(page.data() + 512 * k + 256, 256, kLayout256));
    if (flag) PutBytes(page, q + 6, FromLayout(page.data() + q - 8, 8, kLayout8));
  }
}

// ---------------------------------------------------------------- pages

// A SpacePage: bytes 0-3 the image's, the count at 4, twelve-byte records from 8 (the 16-byte
// slot after the tenth, at 128), zeros up to 267, at 268 the sum of the 67 words before it.
inline void SpacePage(Bytes& page, uint32_t count, const std::vector<std::vector<uint32_t>>& records,
                      const Bytes& slot) {
  Put32(page, 4, count);
  std::fill(page.begin() + 8, page.begin() + 268, 0);
  std::copy(slot.begin(), slot.end(), page.begin() + 128);
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t w = 0; w < 3; ++w) Put32(page, 8 + 12 * i + (i >= 10 ? 16 : 0) + 4 * w, records[i][w]);
  uint32_t sum = 0;
  for (size_t o = 0; o < 268; o += 4) sum += Get32(page, o);
  Put32(page, 268, sum);
}

// The boot header's eight 64-byte copies: at offsets 50 to 61 of each, six LE16 block numbers
// (the low 16 bits), those of image blocks 1 to 6 after the header's block.
inline void BootHeader(Bytes& page, const uint32_t (&blocks)[6]) {
  for (uint32_t c = 0; c < 8; ++c)
    for (uint32_t k = 0; k < 6; ++k) Put16(page, 64 * c + 50 + 2 * k, blocks[k] & 0xFFFF);
}

// A ListPage: ten 16-byte entries, the block at 8 of each and its tag ("ENFB", "RESB"; empty:
// the image's bytes) at 12; the count at 160.
inline void ListPage(Bytes& page, const uint32_t (&blocks)[10], const std::string (&tags)[10], uint32_t count) {
  for (uint32_t k = 0; k < 10; ++k) {
    Put32(page, 16 * k + 8, blocks[k]);
    if (!tags[k].empty()) std::copy_n(tags[k].begin(), 4, page.begin() + 16 * k + 12);
  }
  Put32(page, 160, count);
}

// ---------------------------------------------------------------- placement

// The (v + 1)-th good block from start.
inline uint32_t Skip(const std::set<uint32_t>& bad, uint32_t start, uint32_t v) {
  uint32_t b = start;
  for (;; ++b)
    if (!bad.count(b)) {
      if (v == 0) return b;
      --v;
    }
}

}  // namespace mtkref
