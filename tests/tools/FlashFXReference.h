// What a device must hold after a FlashFX Pro job, written out from the layout rules themselves
// (no scheme code): a reserve of 24 blocks at the top (1000 to 1023); image blocks in place, a bad
// one in the highest free reserved block left after the map pair; the pair in the first two
// adjacent free reserved blocks from the top (never the lowest), copy 0 the lower; and the two
// block-map pages with their header, entries and the spare bytes of the scheme.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LeBytes.h"
#include "MonahansOracle.h"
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
  bool marvell = false;       // the 6-byte Hamming code of each 512-byte piece from spare byte 40
};
inline MapSpare V3Spare() { return {}; }
inline MapSpare V41Spare(int status = 7, uint32_t ecc1 = 12, uint32_t ecc2 = 8, bool codes = true) {
  MapSpare s;
  s.status = status, s.ecc1 = ecc1, s.ecc2 = ecc2, s.codes = codes;
  return s;
}
inline MapSpare MarvellSpare() {
  MapSpare s;
  s.marvell = true;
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
                     uint32_t main_blocks = kLow, uint32_t reserve = kReserve, uint32_t size_code = 17) {
  Bytes p(kPage, 0xFF);
  const uint8_t sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
  for (int i = 0; i < 8; ++i) p[size_t(i)] = sig[i];
  const uint32_t blocks = OddParity(main_blocks, 31), code = OddParity(size_code, 15), rsv = OddParity(reserve, 15);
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
  if (spare.marvell) monoracle::Hamming6(p);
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

// ---------------------------------------------------------------- the top-run map rule
//
// The earlier rule of the 3.0 writers, by the socket's ascending bad blocks b: the pair at the top
// run (t from the last block down: a bad t is passed, a bad t - 1 takes the good t aside with it),
// copy 0 in t - 1; then each bad block of the main area (below the reserve), from the lowest,
// takes the block below the pair and the replacements before it, passing bad candidates. The
// layout fails the socket when it reaches below the top `limit` blocks.
struct TopRunRule {
  uint32_t reserve = kReserve;  // the placement's reserve: main area below blocks - reserve
  uint32_t limit = kReserve;    // top blocks the pair and replacements may take
  uint32_t fs_start = 0;        // bad blocks below it get no replacement; entries relative to it
  uint32_t main_blocks = kLow, header_reserve = kReserve, size_code = 17;  // the header's values
  MapSpare spare = MarvellSpare();
};

// The TI code areas (image blocks below the file-system start): runs of skipped bad blocks.
struct TiAreas {
  uint32_t img1_start = 0, img2_start = 53, fs_start = 165, img1_blks = 52, img2_blks = 56;
};

inline TopRunRule TiRule(const TiAreas& a = {}, uint32_t job_max = 20) {
  TopRunRule r;
  const uint32_t s = kBlocks - a.fs_start, r2 = s * 3 / 128;
  r.reserve = job_max, r.limit = std::min(job_max, r2), r.fs_start = a.fs_start;
  r.main_blocks = s - r2, r.header_reserve = r2, r.size_code = (1024 * 64) & 0xFFFF;
  r.spare = V3Spare();
  return r;
}

inline std::string DutLine(const char* head, size_t count, int dut_index) {
  return std::string(head) + std::to_string(count) + " blocks on DUT" + std::to_string(dut_index + 1) + " \n";
}

inline Layout TopRun(const Bytes& img, const std::set<uint32_t>& bad, int socket, const TopRunRule& rule,
                     const TiAreas* ti = nullptr) {
  Layout l;
  l.dev.bad = bad;
  const int dut = 4 - socket;
  const uint32_t n = kBlocks, main_end = n - rule.reserve, map_blk = n - rule.reserve;
  if (bad.count(0)) {
    l.ok = false, l.fail_line = "Block 0 is bad on Skt" + std::to_string(socket);
    return l;
  }
  if (ti) {
    size_t first = 0, second = 0;
    for (uint32_t b : bad) first += b < ti->img2_start, second += b >= ti->img2_start && b < ti->fs_start;
    const uint32_t pad1 = ti->img2_start - ti->img1_start - ti->img1_blks;
    const uint32_t pad2 = ti->fs_start - ti->img2_start - ti->img2_blks;
    const char* which = first > pad1 ? "1" : second > pad2 ? "2" : nullptr;
    if (which) {
      l.ok = false;
      l.fail_line = std::string("There are too many bad blocks in Image ") + which + " on the device need:" +
                    std::to_string(first > pad1 ? first : second) + " blocks of padding on DUT" +
                    std::to_string(socket) + " \n";
      return l;
    }
  }
  if (bad.size() > rule.reserve - 2) {
    l.ok = false, l.fail_line = DutLine("Reserved block array too small, need:", bad.size(), dut);
    return l;
  }
  std::map<uint32_t, uint32_t> e;
  auto entry = [&](uint32_t blk, uint32_t v) { e[n - 1 - blk] = v; };
  uint32_t t = n - 1;
  for (auto it = bad.rbegin(); it != bad.rend(); ++it)
    if (*it == t) {
      entry(t, 0x7FFFFFFE), t -= 1;
    } else if (*it == t - 1) {
      entry(t, 0x7FFFFFFE), entry(t - 1, 0x7FFFFFFE), t -= 2;
    } else {
      break;
    }
  entry(t, 0x7FFFFFFF), entry(t - 1, 0x7FFFFFFF);
  l.copy0 = t - 1;
  std::map<uint32_t, uint32_t> repl;
  int64_t next = int64_t(t) - 2, lowest = next + 1;  // the next candidate
  for (uint32_t b : bad) {
    if (b >= main_end || b < rule.fs_start) continue;
    while (bad.count(uint32_t(next))) entry(uint32_t(next), 0x7FFFFFFE), --next;
    repl[b] = uint32_t(next);
    entry(uint32_t(next), rule.fs_start ? OddParity(b - rule.fs_start, 31) : b | 0x80000000u);
    lowest = next--;
  }
  if (lowest < int64_t(n - rule.limit)) {
    l.ok = false, l.fail_line = DutLine("Reserved block array too small, need:", size_t(n - lowest), dut);
    return l;
  }
  l.entries = e;
  std::map<uint32_t, uint32_t> code;  // the TI runs: image block -> device block
  if (ti) {
    const std::pair<uint32_t, uint32_t> runs[] = {{0, ti->img1_start}, {ti->img1_start, ti->img1_blks},
                                                   {ti->img2_start, ti->img2_blks}};
    for (const auto& r : runs) {
      uint32_t d = r.first;
      for (uint32_t k = 0; k < r.second; ++k, ++d) {
        while (bad.count(d)) ++d;
        code[r.first + k] = d;
      }
    }
  }
  for (uint32_t ib : replref::UsedBlocks(img)) {
    if (ib >= map_blk) continue;
    if (ib < rule.fs_start) {
      if (code.count(ib)) l.dev.holds[code[ib]] = ib;  // the paddings are not programmed
      continue;
    }
    l.dev.holds[bad.count(ib) ? repl[ib] : ib] = ib;
  }
  for (int copy = 0; copy < 2; ++copy) {
    const uint32_t blk = map_blk + uint32_t(copy);
    l.dev.holds[l.copy0 + uint32_t(copy)] = blk;
    l.dev.pages[blk * kPages] =
        MapPage(e, copy, rule.spare, rule.main_blocks, rule.header_reserve, rule.size_code);
    for (uint32_t p = 1; p < kPages; ++p) l.dev.erased_pages.insert(blk * kPages + p);
  }
  return l;
}

// ---------------------------------------------------------------- FlashFX Pro 3.3

// The standard reflected CRC-32, bit by bit.
inline uint32_t Crc32(const uint8_t* d, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= d[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

struct V33Layout {
  bool ok = true;
  std::string fail_line;
  uint32_t lower = kBlocks - 2, upper = kBlocks - 1;
  std::map<uint32_t, uint32_t> repl;  // main-area bad block -> replacement
  Bytes header;                       // the L header bytes
  replref::Device dev;
};

// max: the maximum of bad blocks (24 unless "BB: max allowed"); the header page's spare is the
// image's, with `bcm` the BCM5892 bytes added (ecc_pos: "ECC store from").
inline V33Layout V33(const Bytes& img, const std::set<uint32_t>& bad, int socket, uint32_t max = 24,
                     uint32_t serial = 0, int bcm_ecc_pos = -1);

// The BCM5892 bytes of a 2048 + 64-byte header page (8-bit order): tag, the sector codes from
// ecc_pos, the tag code behind them over spare 0 to 31.
inline uint32_t SwEcc(const uint8_t* d) {
  const monref::Parities p = monref::Of(d, 512);
  return monref::Msb({p.lp[16], p.lp[14], p.lp[12], p.lp[10], p.lp[8], p.lp[6], p.lp[4], p.lp[2], p.lp[0], p.cp[4],
                      p.cp[2], p.cp[0], p.lp[17], p.lp[15], p.lp[13], p.lp[11], p.lp[9], p.lp[7], p.lp[5], p.lp[3],
                      p.lp[1], p.cp[5], p.cp[3], p.cp[1]});
}
inline void BcmSpare(Bytes& page, uint32_t main, uint32_t ecc_pos) {
  uint8_t* spare = page.data() + main;
  const bool small = main == 512;
  const uint8_t tag[4] = {0x42, 0x64, 0xD9, 0x12};
  for (int k = 0; k < 4; ++k) spare[(small ? 0 : 2) + k] = tag[k];
  spare[small ? 4 : 1] = 0x0F;
  for (uint32_t j = 0; j < main / 512; ++j) {
    const uint32_t c = SwEcc(page.data() + 512 * j);
    for (int k = 0; k < 3; ++k) spare[ecc_pos + 3 * j + uint32_t(k)] = uint8_t(~(c >> (8 * k)));
  }
  Bytes in(512, 0xFF);
  std::copy(spare, spare + (small ? 8 : 32), in.begin());
  const uint32_t t = SwEcc(in.data()), at = ecc_pos + 3 * (main / 512);
  spare[at] = uint8_t(~t);
  spare[at + 1] = uint8_t(~(t >> 12));
}

inline V33Layout V33(const Bytes& img, const std::set<uint32_t>& bad, int socket, uint32_t max, uint32_t serial,
                     int bcm_ecc_pos) {
  V33Layout l;
  l.dev.bad = bad;
  const uint32_t n = kBlocks, low = n - max, a = max + 2, len = 48 + 4 * a, header_img = n - 2;
  const int dut = 4 - socket;
  if (bad.size() > max) {
    l.ok = false;
    return l;
  }
  if (bad.count(0)) {
    l.ok = false, l.fail_line = "Block 0 is bad on Skt" + std::to_string(socket);
    return l;
  }
  std::vector<uint32_t> good;  // good blocks from the top down
  for (uint32_t b = n; b-- > 0 && good.size() < 2 + bad.size();)
    if (!bad.count(b)) good.push_back(b);
  l.upper = good[0], l.lower = good[1];
  if (l.upper != n - 1 && l.upper <= low) {
    l.ok = false, l.fail_line = "FAILED to found m_HeaderPhyBlockNext at dut" + std::to_string(dut);
    return l;
  }
  if (l.lower != l.upper - 1 && l.lower < low) {
    l.ok = false, l.fail_line = "FAILED to found m_HeaderPhyBlock at dut" + std::to_string(dut);
    return l;
  }
  size_t k = 2;
  for (uint32_t b : bad) {
    if (b >= low) continue;
    if (good[k] < low) {
      l.ok = false;
      l.fail_line = "No free reserved block left for bad block " + std::to_string(b) + " on DUT" +
                    std::to_string(socket) + " \n";
      return l;
    }
    l.repl[b] = good[k++];
  }
  Bytes& h = l.header;
  h.assign(len, 0xFF);
  const char sig[] = "dBBM5.00";
  for (int i = 0; i < 8; ++i) h[size_t(i)] = uint8_t(sig[i]);
  Put32(h, 8, serial), Put32(h, 12, 12), Put16(h, 16, 64), h[18] = 11, h[19] = 0, Put16(h, 20, a), Put16(h, 22, 0);
  Put32(h, 24, n - a), Put32(h, 28, a), Put32(h, 32, 1), Put32(h, 36, l.upper), Put32(h, 40, 0), Put32(h, 44, 0);
  auto entry = [&](uint32_t blk, uint32_t v) { Put32(h, 44 + 4 * size_t(n - blk), v); };
  for (uint32_t b : bad)
    if (b >= low) entry(b, b);
  for (const auto& r : l.repl) entry(r.second, r.first);
  entry(l.lower, l.lower | 0x10000000u), entry(l.upper, l.upper | 0x10000000u);
  Put32(h, 44, Crc32(h.data(), h.size()));

  for (uint32_t ib : replref::UsedBlocks(img))
    if (ib < low) l.dev.holds[l.repl.count(ib) ? l.repl[ib] : ib] = ib;
  l.dev.holds[l.lower] = header_img;
  Bytes page(kPage);
  e2e::PagesOf(img)(header_img, 0, page.data());  // past the file: erased
  std::fill(page.begin(), page.begin() + kMain, 0xFF);  // the header, then FF; the spare the image's
  std::copy(h.begin(), h.end(), page.begin());
  if (bcm_ecc_pos >= 0) BcmSpare(page, kMain, uint32_t(bcm_ecc_pos));
  l.dev.pages[header_img * kPages] = page;
  return l;
}

}  // namespace ffxref
