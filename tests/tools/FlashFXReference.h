// What a device must hold after a FlashFX Pro job, written out from the layout rules themselves
// (no scheme code): a reserve of 24 blocks at the top (1000 to 1023); image blocks in place, a bad
// one in the highest free reserved block left after the map pair; the pair in the first two
// adjacent free reserved blocks from the top (never the lowest), copy 0 the lower; and the two
// block-map pages with their header, entries and the spare bytes of the scheme.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LeBytes.h"
#include "ReplaceReference.h"

namespace ffxref {

using replref::Bytes;
using replref::kBlocks;
using replref::kMain;
using replref::kPage;
using replref::kPages;

const uint32_t kReserve = 24;
const uint32_t kLow = kBlocks - kReserve;  // first reserved block; also image block of copy 0

// Bit-by-bit from the parity notation: bits 0-5 NOT CP0..CP5, bit 6 + m NOT LP(m) over index
// bits 0 to 12.
inline uint32_t DclReference(const uint8_t* data, size_t n) {
  unsigned lp[26] = {}, cp[6] = {};
  for (size_t i = 0; i < n; ++i)
    for (unsigned j = 0; j < 8; ++j) {
      if (!((data[i] >> j) & 1u)) continue;
      for (unsigned k = 0; k < 13; ++k) lp[2 * k + ((i >> k) & 1u)] ^= 1;
      for (unsigned k = 0; k < 3; ++k) cp[2 * k + ((j >> k) & 1u)] ^= 1;
    }
  uint32_t code = 0;
  for (unsigned c = 0; c < 6; ++c) code |= uint32_t(!cp[c]) << c;
  for (unsigned m = 0; m < 26; ++m) code |= uint32_t(!lp[m]) << (6 + m);
  return code;
}

// The spare bytes a scheme adds to both map pages (8-bit device).
struct MapSpare {
  int status = -1;            // spare byte of 0x0F, -1 none
  uint32_t ecc1 = 0, ecc2 = 0;
  bool codes = false;         // the DclEccGenerate copies, while they do not overlap
  int zero_byte = -1;         // a spare byte set to 00, -1 none
};
inline MapSpare V3Spare() { return {}; }
inline MapSpare V41Spare(int status = 7, uint32_t ecc1 = 12, uint32_t ecc2 = 8, bool codes = true) {
  MapSpare s;
  s.status = status, s.ecc1 = ecc1, s.ecc2 = ecc2, s.codes = codes;
  return s;
}
inline MapSpare OmapSpare() {
  MapSpare s;
  s.zero_byte = 3;
  return s;
}

struct Layout {
  bool ok = true;
  std::string fail_line;                 // the event-log line that names the failed socket
  std::vector<std::string> rba_lines;    // "RBA area bad blocks" lines of the socket, in order
  uint32_t copy0 = kBlocks - 2;          // device block of copy 0; copy 1 is the next
  std::map<uint32_t, uint32_t> entries;  // entry index -> value where not FFFFFFFF
  replref::Device dev;
};

using lebytes::Put16;
using lebytes::Put32;
// v with bit set when the other bits hold an even number of ones.
inline uint32_t OddParity(uint32_t v, unsigned bit) {
  unsigned ones = 0;
  for (unsigned b = 0; b < 32; ++b) ones += b != bit && ((v >> b) & 1u);
  return ones % 2 ? v : v | 1u << bit;
}

// main_blocks and reserve: the header's counts (those of this part's whole device unless given).
inline Bytes MapPage(const std::map<uint32_t, uint32_t>& entries, int copy, const MapSpare& spare,
                     uint32_t main_blocks = kLow, uint32_t reserve = kReserve) {
  Bytes p(kPage, 0xFF);
  const uint8_t sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
  for (int i = 0; i < 8; ++i) p[size_t(i)] = sig[i];
  const uint32_t blocks = OddParity(main_blocks, 31), code = OddParity(17, 15), rsv = OddParity(reserve, 15);
  Put32(p, 8, blocks);
  Put16(p, 12, code);
  Put16(p, 14, copy ? 0xFFFF : 0x0000);
  Put32(p, 16, blocks);
  Put16(p, 20, code);
  Put16(p, 22, 2048);
  Put16(p, 26, rsv);
  Put16(p, 28, rsv);
  for (const auto& e : entries) Put32(p, 32 + 4 * size_t(e.first), e.second);
  if (spare.status >= 0) p[kMain + size_t(spare.status)] = 0x0F;
  if (spare.codes) {
    const uint32_t distance = spare.ecc1 > spare.ecc2 ? spare.ecc1 - spare.ecc2 : spare.ecc2 - spare.ecc1;
    for (uint32_t j = 0; j < 4 && 3 * j + 3 <= distance; ++j) {
      const uint32_t e = DclReference(p.data() + 512 * j, 512);
      const uint8_t bytes[3] = {uint8_t(e >> 14), uint8_t(e >> 6), uint8_t(e << 2 | 3)};
      for (uint32_t at : {spare.ecc1 + 3 * j, spare.ecc2 + 3 * j})
        if (at + 3 <= kPage - kMain)
          for (int k = 0; k < 3; ++k) p[kMain + at + size_t(k)] = bytes[k];
    }
  }
  if (spare.zero_byte >= 0) p[kMain + size_t(spare.zero_byte)] = 0x00;
  return p;
}

// Where the scheme works: device blocks first to first + blocks - 1 as its blocks 0 on, and the
// image blocks from first on as its image blocks 0 on (the whole device by default).
struct Area {
  uint32_t first = 0;
  uint32_t blocks = kBlocks;
};

// The device of user socket `socket` with factory bad blocks `dev_bad`, for an image of any
// length (the map positions are image blocks 1000 and 1001 of the whole device whatever it
// holds); over an area, every number below is the area's and goes to the device shifted by its
// first block, and block 0's rule is its owner's.
inline Layout FlashFX(const Bytes& img, const std::set<uint32_t>& dev_bad, int socket, const MapSpare& spare,
                      Area area = {}) {
  Layout l;
  l.dev.bad = dev_bad;
  const uint32_t n = area.blocks, reserve = n * 24 / 1024, low = n - reserve, first = area.first;
  std::set<uint32_t> bad;
  for (uint32_t b : dev_bad)
    if (b >= first && b - first < n) bad.insert(b - first);
  const int dut_index = 4 - socket;
  std::map<uint32_t, uint32_t> e;  // entry index (n - 1 - block) -> value
  for (auto it = bad.rbegin(); it != bad.rend() && *it >= low; ++it) {
    e[n - 1 - *it] = 0x7FFFFFFE;
    char line[64];
    std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", unsigned(dut_index),
                  unsigned(n - 1 - *it));
    l.rba_lines.push_back(line);
  }
  if (bad.size() > reserve - 2) {
    l.ok = false;
    l.fail_line = "Reserved block array too small, need:" + std::to_string(bad.size()) + " blocks on DUT" +
                  std::to_string(dut_index + 1) + " \n";
    return l;
  }
  if (first == 0 && bad.count(0)) {
    l.ok = false;
    l.fail_line = "Block 0 is bad on Skt" + std::to_string(socket);
    return l;
  }
  bool paired = false;
  l.copy0 = n - 2;
  for (uint32_t i = 0; i + 2 < reserve && !paired; ++i)
    if (!e.count(i) && !e.count(i + 1)) {
      e[i] = e[i + 1] = 0x7FFFFFFF;
      l.copy0 = n - 2 - i;
      paired = true;
    }
  if (!paired) {
    l.ok = false;
    l.fail_line = "No two adjacent free reserved blocks for the block map on Skt" + std::to_string(socket);
    return l;
  }
  std::map<uint32_t, uint32_t> repl;
  uint32_t c = n - 1;
  for (uint32_t b : bad) {
    if (b >= low) continue;
    while (e.count(n - 1 - c)) --c;
    repl[b] = c;
    e[n - 1 - c] = b | 0x80000000u;
  }
  l.entries = e;
  l.copy0 += first;
  for (uint32_t ib : replref::UsedBlocks(img))
    if (ib >= first && ib - first < low) {
      const uint32_t b = ib - first;
      l.dev.holds[first + (bad.count(b) ? repl[b] : b)] = ib;
    }
  for (int copy = 0; copy < 2; ++copy) {
    const uint32_t blk = first + low + uint32_t(copy);
    l.dev.holds[l.copy0 + uint32_t(copy)] = blk;
    l.dev.pages[blk * kPages] = MapPage(e, copy, spare, low, reserve);
    for (uint32_t p = 1; p < kPages; ++p) l.dev.erased_pages.insert(blk * kPages + p);
  }
  return l;
}

}  // namespace ffxref
