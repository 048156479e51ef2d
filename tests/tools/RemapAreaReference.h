// Devices of the boot-area schemes without a map, the HIFFS map-area scheme and the Hyundai
// reserved-block-area scheme, worked out from their layouts and placement rules alone: the
// walks as the rules state them, the map sector and the map page byte by byte, and the Hamming
// code bit by bit from the parity notation.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <set>
#include <vector>

#include "E2EKit.h"

namespace arearef {

using e2e::Bytes;
const uint32_t kBlocks = e2e::kBlocks, kPages = e2e::kPages, kMain = e2e::kMain, kPage = e2e::kPage;

// What a scheme does with one socket: its device, whether it passes, and the line that fails it.
struct Layout {
  e2e::Device dev;
  bool ok = true;
  std::string fail_line;
};

inline std::vector<long> Erased() { return std::vector<long>(kBlocks, -1); }

// A failed socket is never programmed.
inline Layout Failed(const std::set<uint32_t>& bad, const std::string& line) {
  return {e2e::Placed(Erased(), bad), false, line};
}

// ---------------------------------------------------------------- boot area without a map

// Boot area of B blocks, its top S spare. Image block j of the image part goes to j, or, when
// bad at list index k, to f = B - 1 - k lowered by one for each bad block below B at or above f,
// walking the bad blocks from the last to the first; below B - S the area has run out.
// The failure lines name the socket users see. `limit`/`area_only`: the scheme's limit rule (0x7f: every bad block against S; 0xa9: the bad
// blocks below B against the allowed count).
inline Layout PanDevice(const Bytes& img, const std::set<uint32_t>& bad, int socket, uint32_t limit, bool area_only,
                        uint32_t B = 512, uint32_t S = 32) {
  const std::vector<uint32_t> list(bad.begin(), bad.end());
  uint32_t n = 0;
  for (uint32_t b : list) n += !area_only || b < B;
  if (n > limit)
    return Failed(bad, area_only ? "Too many bad blocks in Boot Storage Area of SKT" + std::to_string(socket) + " (" +
                                       std::to_string(n) + " bad blks)"
                                 : "Too many bad blocks in SKT" + std::to_string(socket) + " (" + std::to_string(n) +
                                       " bad blks)");
  std::vector<long> image_of = Erased();
  const std::set<uint32_t> used = e2e::UsedBlocks(img);
  for (uint32_t j = 0; j < B - S; ++j) {
    uint32_t dev = j;
    if (bad.count(j)) {
      const uint32_t k = uint32_t(std::distance(list.begin(), std::find(list.begin(), list.end(), j)));
      long f = long(B) - 1 - long(k);
      for (size_t i = list.size(); i-- > 0;)
        if (list[i] < B && long(list[i]) >= f) --f;
      if (f < long(B - S)) return Failed(bad, "Too many bad blocks in Device SKT" + std::to_string(socket));
      dev = uint32_t(f);
    }
    if (used.count(j)) image_of[dev] = long(j);
  }
  return {e2e::Placed(image_of, bad), true, ""};
}

// ---------------------------------------------------------------- HIFFS map area

inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint32_t LE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct HiffsMap {
  uint32_t R = 0, lower = 0, upper = 0;    // map area start, the two map blocks
  std::vector<long> repl;                  // per device block: its replacement (-1: none)
  Bytes lower_page, upper_page;            // page 0 of each map block, spare included
};

// The map area of M + 2 blocks at the top; the replacement of a bad block b below it: the
// device's last block for the first bad block of the list, else the previous replacement less
// one, lowered by one for each bad block equal to it walking the list from the last to the first.
inline HiffsMap Hiffs(const std::set<uint32_t>& bad, uint32_t M) {
  HiffsMap m;
  m.R = kBlocks - M - 2;
  m.repl.assign(kBlocks, -1);
  std::vector<uint32_t> good;
  for (uint32_t b = m.R; b < kBlocks && good.size() < 2; ++b)
    if (!bad.count(b)) good.push_back(b);
  m.lower = good.at(0), m.upper = good.at(1);
  Bytes sector(kPage, 0xFF);
  const uint8_t head[12] = {0x0E, 0xC7, 0xB3, 0x5D, 0x01, 0, 0, 0, 0, 0, 0, 0};
  std::copy(head, head + 12, sector.begin());
  for (uint32_t k = 0; k < M + 2; ++k) sector[12 + 4 * k + 3] = 0x00;
  auto entry = [&](uint32_t blk, uint32_t v) { PutLE32(&sector[12 + 4 * (blk - m.R)], v); };
  entry(m.lower, 0x00FFFFFC);
  entry(m.upper, 0x00FFFFFC);
  const std::vector<uint32_t> list(bad.begin(), bad.end());
  long prev = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    const uint32_t b = list[i];
    if (b >= m.R) {
      entry(b, 0x00FFFFF9);
      continue;
    }
    long f = i == 0 ? long(kBlocks) - 1 : prev - 1;
    for (size_t j = list.size(); j-- > 0;)
      if (long(list[j]) == f) --f;
    m.repl[b] = f;
    prev = f;
    entry(uint32_t(f), b);
  }
  std::fill(sector.begin() + 492, sector.begin() + 508, 0x00);
  auto sum = [](const Bytes& s) {
    uint32_t v = 0;
    for (uint32_t at = 0; at < 508; at += 4) v += LE32(&s[at]);
    return v;
  };
  PutLE32(&sector[508], sum(sector));
  m.lower_page = sector;
  sector[4] = 0x00;
  PutLE32(&sector[508], sum(sector));
  m.upper_page = sector;
  return m;
}

// The whole image is the host's (1024 blocks): the map image blocks are 1023 - M (upper) and
// 1022 - M (lower); the other image blocks of the map area are not programmed.
inline Layout HiffsDevice(const Bytes& img, const std::set<uint32_t>& bad, uint32_t M) {
  const HiffsMap m = Hiffs(bad, M);
  const uint32_t upper_img = kBlocks - M - 1, lower_img = kBlocks - M - 2;
  std::vector<long> image_of = Erased();
  for (uint32_t b : e2e::UsedBlocks(img))
    if (b < m.R) image_of[m.repl[b] >= 0 ? uint32_t(m.repl[b]) : b] = long(b);
  image_of[m.upper] = long(upper_img);
  image_of[m.lower] = long(lower_img);
  Layout l{e2e::Placed(image_of, bad), true, ""};
  l.dev.pages[upper_img * kPages] = m.upper_page;
  l.dev.pages[lower_img * kPages] = m.lower_page;
  return l;
}

// ---------------------------------------------------------------- Hyundai reserved block area

// NOT of the 24-bit one-bit-correcting code of 512 bytes, from the most significant bit:
// LP07..LP00, LP15..LP08, CP5..CP0 LP17 LP16.
inline void InvertedHamming512(const uint8_t* data, uint8_t out[3]) {
  unsigned lp[18] = {}, cp[6] = {};
  for (unsigned i = 0; i < 512; ++i)
    for (unsigned j = 0; j < 8; ++j) {
      if (!((data[i] >> j) & 1u)) continue;
      for (unsigned k = 0; k < 9; ++k) lp[2 * k + ((i >> k) & 1u)] ^= 1;
      for (unsigned k = 0; k < 3; ++k) cp[2 * k + ((j >> k) & 1u)] ^= 1;
    }
  unsigned bits[24];
  for (unsigned b = 0; b < 8; ++b) bits[b] = lp[7 - b];
  for (unsigned b = 0; b < 8; ++b) bits[8 + b] = lp[15 - b];
  for (unsigned b = 0; b < 6; ++b) bits[16 + b] = cp[5 - b];
  bits[22] = lp[17], bits[23] = lp[16];
  for (unsigned n = 0; n < 3; ++n) {
    out[n] = 0;
    for (unsigned b = 0; b < 8; ++b) out[n] = uint8_t(out[n] << 1 | !bits[8 * n + b]);
  }
}

struct HyundaiMap {
  std::vector<long> repl;  // per device block: its replacement (-1: none)
  uint32_t count = 0;      // RBA blocks used or passed
  Bytes page;              // page 0 of both map blocks
  bool ok = true;
  std::string fail_line;
};

// RBA 1002 to 1021, map blocks 1022 and 1023. Bad user blocks in ascending order: candidate f
// from 1021 down, lowered past every bad block (each counted), is the replacement while it
// stays in the RBA.
inline HyundaiMap Hyundai(const std::set<uint32_t>& bad, int dut) {
  const uint32_t rba = 1002;
  HyundaiMap m;
  m.repl.assign(kBlocks, -1);
  long f = 1021;
  for (uint32_t b : bad) {
    if (b >= rba) break;
    while (f >= long(rba) && bad.count(uint32_t(f))) --f, ++m.count;
    if (f < long(rba)) {
      m.ok = false;
      m.fail_line = "Not enough blocks for reserved " + std::to_string(bad.size()) + " on DUT" + std::to_string(dut) + " \n";
      break;
    }
    m.repl[b] = f--;
    ++m.count;
  }
  for (uint32_t b : {1022u, 1023u})
    if (m.ok && bad.count(b)) {
      m.ok = false;
      m.fail_line = "Not enough blocks for bad block table area " + std::to_string(b) + " on DUT" + std::to_string(dut) + " \n";
    }
  m.page.assign(kPage, 0xFF);
  m.page[0] = 0x81, m.page[1] = 0x7E, m.page[2] = uint8_t(m.count), m.page[3] = uint8_t(m.count >> 8);
  uint32_t at = 4;
  for (uint32_t b : bad) {
    if (b >= 1022) break;
    const uint32_t r = m.repl[b] < 0 ? 0 : uint32_t(m.repl[b]);
    m.page[at] = uint8_t(b), m.page[at + 1] = uint8_t(b >> 8), m.page[at + 2] = uint8_t(r), m.page[at + 3] = uint8_t(r >> 8);
    at += 4;
  }
  InvertedHamming512(m.page.data(), &m.page[kMain + 6]);
  return m;
}

// User blocks in place or on their replacements, the RBA not programmed from the image, image
// blocks 1022 and 1023 on the map blocks with the map page in page 0.
inline Layout HyundaiDevice(const Bytes& img, const std::set<uint32_t>& bad, int socket) {
  const HyundaiMap m = Hyundai(bad, 5 - socket);
  if (!m.ok) return Failed(bad, m.fail_line);
  std::vector<long> image_of = Erased();
  for (uint32_t b : e2e::UsedBlocks(img))
    if (b < 1002) image_of[m.repl[b] >= 0 ? uint32_t(m.repl[b]) : b] = long(b);
  image_of[1022] = 1022, image_of[1023] = 1023;
  Layout l{e2e::Placed(image_of, bad), true, ""};
  l.dev.pages[1022 * kPages] = m.page;
  l.dev.pages[1023 * kPages] = m.page;
  return l;
}

}  // namespace arearef
