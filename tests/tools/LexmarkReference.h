// What a Lexmark reserved-block device holds, worked out from the table's layout: the
// replacements by rank below the pool's top, the translation along chains, the 32-bit values in
// the three byte orders, the check slot (Hamming word and CRC-16/MCRF4XX byte, each piece read
// with its 4-byte groups reversed), and the two table pages of block 0.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "E2EKit.h"

namespace lexref {

using Bytes = std::vector<uint8_t>;

// The value's bytes (A the most significant) in the order of the mode: 2 D C B A, 1 B A D C,
// any other A B C D.
inline void Put32(uint8_t* at, uint32_t v, uint32_t mode) {
  const uint8_t a = uint8_t(v >> 24), b = uint8_t(v >> 16), c = uint8_t(v >> 8), d = uint8_t(v);
  const uint8_t m2[4] = {d, c, b, a}, m1[4] = {b, a, d, c}, m0[4] = {a, b, c, d};
  const uint8_t* src = mode == 2 ? m2 : mode == 1 ? m1 : m0;
  for (int k = 0; k < 4; ++k) at[k] = src[k];
}

inline uint16_t Mcrf4xx(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? uint16_t(crc >> 1 ^ 0x8408) : uint16_t(crc >> 1);
  }
  return crc;
}

// The 16-byte slot of a 512-byte piece.
inline Bytes Slot(const uint8_t* piece) {
  uint8_t in[512];
  for (int g = 0; g < 512; g += 4)
    for (int t = 0; t < 4; ++t) in[g + t] = piece[g + 3 - t];
  // Bit k of O: parity of the 1 bits whose address has bit k set; of E: of those with it clear.
  uint32_t o = 0, e = 0;
  for (uint32_t a = 0; a < 4096; ++a) {
    if (!(in[a / 8] >> (a % 8) & 1)) continue;
    for (int k = 0; k < 12; ++k) (a >> k & 1 ? o : e) ^= 1u << k;
  }
  const uint32_t ecc = e << 16 | o;
  const uint8_t crc = uint8_t(Mcrf4xx(in, 512));
  Bytes slot = {0x00, crc, crc, crc};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) slot.push_back(uint8_t(ecc >> (8 * k)));
  return slot;
}

// One socket's replacements: the rank-th bad block (rank 1 the lowest) takes top - rank.
inline std::map<uint32_t, uint32_t> Replacements(const std::set<uint32_t>& bad, uint32_t top) {
  std::map<uint32_t, uint32_t> r;
  uint32_t rank = 0;
  for (uint32_t b : bad) r[b] = top - ++rank;
  return r;
}
// Where an image block goes: along the chain of replacements to a block not bad.
inline uint32_t Place(const std::set<uint32_t>& bad, uint32_t top, uint32_t blk) {
  const auto repl = Replacements(bad, top);
  for (size_t steps = 0; steps <= bad.size() && repl.count(blk); ++steps) blk = repl.at(blk);
  return blk;
}

struct Geometry {
  uint32_t main = 2048, spare = 64, pages = 64, blocks = 1024, bad_max = 20;
  uint32_t ListPage() const { return main == 512 ? 30 : 63; }
  uint32_t ListMain() const { return main == 512 ? 0 : 1024; }
  uint32_t ListSlot() const { return main == 512 ? 0 : 32; }
};

struct Settings {
  uint32_t man_id = 0x20, dev_id = 0xF1, mode = 2, top = 1024;
};

// Page 0 of block 0: the image's page with the six fields and the slot over main bytes 0-511.
inline Bytes Page0(const Geometry& g, const Settings& s, Bytes page) {
  const uint32_t block_words = g.pages * g.main;  // main words = main bytes on an 8-bit part
  Put32(&page[68], (s.dev_id & 0xFF) << 8 | (s.man_id & 0xFF), s.mode);
  Put32(&page[72], block_words, s.mode);
  Put32(&page[76], g.blocks * block_words, s.mode);
  Put32(&page[104], g.bad_max, s.mode);
  Put32(&page[108], (g.ListPage() * g.main + g.ListMain()) & 0xFFFFFF, s.mode);
  Put32(&page[132], g.main, s.mode);
  const Bytes slot = Slot(page.data());
  std::copy(slot.begin(), slot.end(), page.begin() + g.main);
  return page;
}

// The list page: the image's page with the entries and the slot of their piece.
inline Bytes ListPage(const Geometry& g, const Settings& s, const std::set<uint32_t>& bad, Bytes page) {
  uint32_t j = 0;
  for (const auto& [b, r] : Replacements(bad, s.top))
    Put32(&page[g.ListMain() + 4 * j++], (b & 0xFFFF) << 16 | (r & 0xFFFF), s.mode);
  const Bytes slot = Slot(&page[g.ListMain()]);
  std::copy(slot.begin(), slot.end(), page.begin() + g.main + g.ListSlot());
  return page;
}

// The device a served socket holds: each used image block along its chain, block 0 always (it
// carries the table), the two table pages built; nothing else, the pool included, programmed.
inline e2e::Device Device(const e2e::Bytes& img, const std::set<uint32_t>& bad, const Settings& s = {}) {
  e2e::Device d;
  d.bad = bad;
  std::set<uint32_t> used = e2e::UsedBlocks(img);
  used.insert(0);
  for (uint32_t b : used) d.holds[Place(bad, s.top, b)] = b;
  const Geometry g;
  d.pages[0] = Page0(g, s, e2e::ImagePage(img, 0, 0));
  d.pages[g.ListPage()] = ListPage(g, s, bad, e2e::ImagePage(img, 0, g.ListPage()));
  return d;
}

}  // namespace lexref
