// What a device must hold after a job of the Motorola map-and-table scheme or of the SG table
// schemes, worked out from their layouts alone: the image in place with each data-area bad block
// replaced from the reserved area upward, or skipped (by the skip rule or inside partitions); the
// table blocks on the socket's highest good blocks with their pages written out byte by byte.
// Check bytes come from a bit-by-bit Hamming code here, never from the system's encoders.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/SimNand.h"
#include "tools/E2EKit.h"

namespace bbtref {

using Bytes = std::vector<uint8_t>;
const uint32_t kPage = sim::SimNand::kPageBytes, kMain = sim::SimNand::kPageData;
const uint32_t kPages = sim::SimNand::kPagesPerBlock, kBlocks = sim::SimNand::kBlocks;

// Line and column parities of units of unit_bytes bytes (2: a word's first byte is its most
// significant), bit by bit: bit n of lp is LP(n), of cp CP(n).
struct Parities {
  uint32_t lp = 0, cp = 0;
  unsigned LP(unsigned n) const { return (lp >> n) & 1u; }
  unsigned CP(unsigned n) const { return (cp >> n) & 1u; }
};
inline Parities ParitiesOf(const uint8_t* d, size_t units, unsigned unit_bytes) {
  Parities p;
  unsigned index_bits = 0;
  while ((size_t(1) << index_bits) < units) ++index_bits;
  const unsigned width = 8 * unit_bytes;
  for (size_t i = 0; i < units; ++i) {
    const unsigned v = unit_bytes == 2 ? (unsigned(d[2 * i]) << 8) | d[2 * i + 1] : d[i];
    for (unsigned b = 0; b < width; ++b) {
      if (!((v >> b) & 1u)) continue;
      for (unsigned k = 0; k < index_bits; ++k) p.lp ^= 1u << (2 * k + ((i >> k) & 1u));
      for (unsigned k = 0; (1u << k) < width; ++k) p.cp ^= 1u << (2 * k + ((b >> k) & 1u));
    }
  }
  return p;
}
// Bits from the most significant of the first byte: "L8" LP08, "C4" CP4.
inline Bytes PackBits(const Parities& p, const std::vector<std::string>& bits) {
  Bytes out(bits.size() / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    const unsigned n = unsigned(std::stoul(bits[i].substr(1)));
    const unsigned v = bits[i][0] == 'L' ? p.LP(n) : p.CP(n);
    out[i / 8] = uint8_t(out[i / 8] | (v << (7 - i % 8)));
  }
  return out;
}

// The map-and-table scheme's 3 bytes over 512 bytes, or 256 words most significant byte first.
inline Bytes Hamming3(const uint8_t* d, bool words) {
  if (!words)
    return PackBits(ParitiesOf(d, 512, 1), {"L8", "L6", "L4", "L2", "L0", "C4", "C2", "C0", "L9", "L7", "L5", "L3",
                                            "L1", "C5", "C3", "C1", "L17", "L15", "L13", "L11", "L16", "L14", "L12",
                                            "L10"});
  return PackBits(ParitiesOf(d, 256, 2), {"L6", "L4", "L2", "L0", "C6", "C4", "C2", "C0", "L7", "L5", "L3", "L1",
                                          "C7", "C5", "C3", "C1", "L15", "L13", "L11", "L9", "L14", "L12", "L10",
                                          "L8"});
}
// The SG pages' 16-bit code of 256 bytes.
inline uint16_t Ecc1(const uint8_t* d) {
  const Parities p = ParitiesOf(d, 256, 1);
  unsigned v = (p.CP(2) << 13) | (p.CP(0) << 12) | (p.CP(5) << 2) | (p.CP(3) << 1) | p.CP(1);
  for (unsigned k = 0; k < 8; ++k) v |= p.LP(2 * k + 1) << (3 + k);
  unsigned par = 0;
  for (unsigned bit : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 13u}) par ^= (v >> bit) & 1u;
  return uint16_t(v | (par << 15));
}

// Two bits per block, block b in byte b / 4: the AND mask that marks it bad, by b mod 4.
inline void MarkBad(uint8_t* table, uint32_t b) {
  static const uint8_t kMask[4] = {0xFC, 0xF3, 0xCF, 0x3F};
  table[b / 4] &= kMask[b % 4];
}

inline long HighestGood(const std::set<uint32_t>& bad, uint32_t k, uint32_t blocks = kBlocks) {
  for (long b = long(blocks) - 1; b >= 0; --b)
    if (!bad.count(uint32_t(b)) && --k == 0) return b;
  return -1;
}

// ---------------------------------------------------------------- Motorola NAND

struct Motorola {
  uint32_t blocks = kBlocks, max_bad = 20, main = kMain, page = kPage;
  bool wide = false;
  uint32_t Reserved() const { return blocks - max_bad - 5; }  // first reserved block, first table image block
  uint32_t BbtPages() const { return (blocks + 4 * main - 1) / (4 * main); }
  uint32_t BbmPages() const {
    const uint32_t n = 2 * blocks / main;
    return n < 1024 && main / (wide ? 2 : 1) > 512 ? n + 1 : n;
  }
  // Each data-area bad block's replacement: the reserved area's good blocks upward, in order.
  std::map<uint32_t, uint32_t> Replacements(const std::set<uint32_t>& bad) const {
    std::map<uint32_t, uint32_t> r;
    uint32_t next = Reserved();
    for (uint32_t b : bad) {
      if (b >= Reserved()) continue;
      while (bad.count(next)) ++next;
      r[b] = next++;
    }
    return r;
  }
  // Table page n of image block T - 5 + k (k 0 NFI, 1 and 2 BBT, 3 and 4 BBM) as served.
  Bytes TablePage(const std::set<uint32_t>& bad, uint32_t k, uint32_t n) const {
    Bytes p(page, 0xFF);
    const bool map = k >= 3;
    if (n >= (map ? BbmPages() : BbtPages())) return p;
    if (map) {
      for (const auto& [b, r] : Replacements(bad))
        if (b / (main / 2) == n) {
          const uint32_t e = r - Reserved();
          p[(2 * b) % main] = uint8_t(e);
          p[(2 * b) % main + 1] = uint8_t(e >> 8);
        }
    } else {
      for (uint32_t b : bad)
        if (b / (4 * main) == n) MarkBad(p.data() + 0, b % (4 * main));
    }
    // Check bytes of each 512-byte chunk from spare byte 40.
    uint8_t* spare = p.data() + main + 40;
    const uint32_t chunks = main / 512;
    for (uint32_t c = 0; c < chunks; ++c) {
      const Bytes code = Hamming3(p.data() + 512 * c, wide);
      if (!wide) {
        std::memcpy(spare + 3 * c, code.data(), 3);
      } else if (c % 2 == 1) {
        const Bytes c0 = Hamming3(p.data() + 512 * (c - 1), true);
        const uint8_t six[6] = {c0[1], c0[0], code[0], c0[2], code[2], code[1]};
        std::memcpy(spare + 6 * (c / 2), six, 6);
      }
    }
    if (n == 0) {
      static const char* const kMarkers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
      p[main + 1] = 0x00;
      std::memcpy(p.data() + page - 4, kMarkers[k], 4);
    }
    return p;
  }
  // The device after a job of an image whose used blocks are `used` (all below the reserved area).
  e2e::Device Expect(const std::set<uint32_t>& used, const std::set<uint32_t>& bad) const {
    e2e::Device d;
    d.bad = bad;
    const auto repl = Replacements(bad);
    for (uint32_t a : used) d.holds[bad.count(a) ? repl.at(a) : a] = a;
    for (uint32_t k = 0; k < 5; ++k) {
      const uint32_t img = Reserved() + k;
      d.holds[uint32_t(HighestGood(bad, k + 1, blocks))] = img;
      for (uint32_t n = 0; n < kPages; ++n) d.pages[img * kPages + n] = TablePage(bad, k, n);
    }
    return d;
  }
};

// ---------------------------------------------------------------- SG tables

// Page n (0 to 3: BBT0 header and table, BBT1 header and table) of a socket's tables.
inline Bytes SgPage(const std::set<uint32_t>& bad, uint32_t n) {
  Bytes p(kPage, 0xFF);
  if (n % 2 == 0) {
    std::memset(p.data(), 0x00, 31);
    p[0] = 'B', p[1] = 'B', p[2] = 'T';
    p[8] = uint8_t(n / 2);
    p[13] = 2;
    const uint32_t count = uint32_t(bad.size());
    for (unsigned i = 0; i < 4; ++i) p[16 + i] = uint8_t(count >> (8 * i));
  } else {
    for (uint32_t b : bad) MarkBad(p.data(), b);
  }
  for (uint32_t m = 0; m < 8; ++m) {
    const uint16_t c = Ecc1(p.data() + 256 * m);
    p[kMain + 2 * m] = uint8_t(c);
    p[kMain + 2 * m + 1] = uint8_t(c >> 8);
  }
  return p;
}

// A bad block as the SG devices carry it: its factory mark at spare byte 48 of pages 0 and 1.
inline std::vector<Bytes> MarkedAt48() {
  std::vector<Bytes> pages(kPages, Bytes(kPage, 0xFF));
  pages[0][kMain + 48] = pages[1][kMain + 48] = 0x00;
  return pages;
}

// The tables of a passing socket on its two highest good blocks, the image blocks of `holds`
// where they lie, its bad blocks kept with their marks.
inline e2e::Device SgExpect(const std::map<uint32_t, uint32_t>& holds, const std::set<uint32_t>& bad) {
  e2e::Device d;
  d.holds = holds;
  for (uint32_t b : bad) d.kept[b] = MarkedAt48();
  for (uint32_t k = 1; k <= 2; ++k) {
    const uint32_t img = kBlocks - k;
    d.holds[uint32_t(HighestGood(bad, k))] = img;
    d.pages[img * kPages + 0] = SgPage(bad, 2 * (k - 1));
    d.pages[img * kPages + 1] = SgPage(bad, 2 * (k - 1) + 1);
  }
  return d;
}

// Skip placement from block 0 of the used image blocks.
inline std::map<uint32_t, uint32_t> Skipped(const std::set<uint32_t>& used, const std::set<uint32_t>& bad,
                                            uint32_t first = 0, uint32_t dev_first = 0) {
  std::map<uint32_t, uint32_t> h;
  uint32_t dev = dev_first;
  for (uint32_t a = first; !used.empty() && a <= *used.rbegin(); ++a) {
    while (bad.count(dev)) ++dev;
    if (used.count(a)) h[dev] = a;
    ++dev;
  }
  return h;
}

}  // namespace bbtref
