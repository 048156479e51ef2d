// The PocketMory layout worked out from its rules for one bank, independently of the scheme:
// where each image block goes on a socket with given bad blocks, the VFL context's bytes, its
// page with the spare code (long division by the stated generator), and the line a socket the
// scheme cannot serve fails with.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "ecc/BchReference.h"

namespace pmref {

using Bytes = std::vector<uint8_t>;
const uint64_t kGenerator = 0x3CF650C4FC8BFDull;  // (x + 1) g(x), bit k = x^k

// Partitions 1 to 7 (index N), in blocks of the bank.
struct Layout {
  uint32_t S[8], E[8], L[8];
  uint32_t P = 1;
  uint32_t bank_blocks = 1024;
};

// The seven check bytes of a 512-byte block: x^53 m(x) mod G, message bits from bit 7, r52
// first from bit 7 of byte 0.
inline Bytes Code(const uint8_t* msg) {
  bchref::Poly G(54);
  for (unsigned k = 0; k < 54; ++k) G[k] = uint8_t((kGenerator >> k) & 1);
  const bchref::Poly r = bchref::Mod(bchref::Shifted(msg, 512, 53, false), G);
  Bytes out(7, 0);
  for (unsigned s = 0; s < 53; ++s)
    if (r[52 - s]) out[s / 8] |= uint8_t(0x80 >> (s % 8));
  return out;
}

// The spare bytes of a generated page over its main area: 64 after 2,048 main bytes (sector
// codes from spare byte 16, the spare code at 48), 224 after 4,096 (from 24, at 88).
inline Bytes Spare(const uint8_t* main, bool context_page, size_t main_bytes = 2048) {
  const bool big = main_bytes == 4096;
  const size_t codes_at = big ? 24 : 16, spare_at = big ? 88 : 48;
  Bytes s(big ? 224 : 64, 0xFF);
  s[1] = 0x00;
  s[8] = context_page ? 0x00 : 0xFF;
  for (size_t i = 0; i < main_bytes / 512; ++i) {
    const Bytes c = Code(main + 512 * i);
    std::copy(c.begin(), c.end(), s.begin() + long(codes_at + 8 * i));
    s[codes_at + 8 * i + 7] = 0x00;
  }
  Bytes block(512, 0xFF);
  std::copy(s.begin() + 4, s.begin() + long(spare_at), block.begin());
  const Bytes c = Code(block.data());
  std::copy(c.begin(), c.end(), s.begin() + long(spare_at));
  s[spare_at + 7] = 0x00;
  std::copy(s.begin() + long(spare_at), s.begin() + long(spare_at + 8), s.begin() + long(spare_at + 8));
  return s;
}

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// One socket's bank after the scan.
struct Socket {
  std::string fail;                     // the line it fails with ("%d": its socket); empty: served
  std::map<uint32_t, uint32_t> dev;     // image block -> device block, where not the same
  Bytes context;                        // the 2,012 context bytes
  uint32_t context_block = 0;           // device block of the context
};

inline Socket Place(const Layout& l, const std::set<uint32_t>& bad, uint32_t bank = 0) {
  auto is_bad = [&](uint32_t b) { return bad.count(b) != 0; };
  Socket r;
  // The context, from a fill of 0xFF.
  Bytes c(2012, 0xFF);
  Put32(c, 0, bank);
  for (uint32_t i = 0; i < 10; ++i) Put16(c, 4 + 2 * i, l.S[7] / l.P + i);
  Put16(c, 134, 0);
  Put32(c, 136, 0xFFFFFFFFu);
  std::vector<uint32_t> list(800, 0xFFFF);
  uint32_t count = 0;
  for (uint32_t i = 0; l.S[6] + i < l.S[7]; ++i) {
    list[i] = is_bad(l.S[6] + i) ? 0xFFFF : 0;
    count += is_bad(l.S[6] + i);
  }
  Bytes bitmap(256, 0xFF);
  uint32_t n = 0;
  for (uint32_t b : bad)
    if ((b >= l.S[4] && b < l.S[5]) || b >= l.S[7]) {
      ++count;
      list[n++] = b;
      bitmap[b / 64] &= uint8_t(~(1u << (7 - (b / 8) % 8)));
    }
  uint8_t flags[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  for (uint32_t t = 0; t < 4 && l.S[5] + l.P * t < l.S[6]; ++t) {
    flags[t] = is_bad(l.S[5] + l.P * t) ? 1 : 0;
    count += flags[t];
  }
  Put16(c, 144, count);
  Put16(c, 146, 0);
  Put16(c, 148, 0);
  Put16(c, 150, l.P == 2 ? count - count / 2 : count);
  for (uint32_t i = 0; i < 800; ++i) Put16(c, 152 + 2 * i, list[i]);
  std::copy(bitmap.begin(), bitmap.end(), c.begin() + 1752);
  std::copy(flags, flags + 4, c.begin() + 2008);
  uint32_t slot = 3;

  auto count_in = [&](uint32_t first, uint32_t last) {
    return uint32_t(std::count_if(bad.begin(), bad.end(), [&](uint32_t b) { return b >= first && b <= last; }));
  };
  if (int64_t(count_in(l.S[2], l.E[2])) > int64_t(l.E[2]) - l.S[2] - l.L[2] + 1) {
    r.fail = "Not enough blocks in TOC on DUT%d \n";
  } else if (int64_t(count_in(l.S[4], l.E[4])) + count_in(l.S[7], l.E[7]) > int64_t(l.E[6]) - l.S[6]) {
    r.fail = "Not enough blocks in VFS reserved area on DUT%d \n";
  } else {
    uint32_t u = l.S[2];
    while (u < l.E[2] && is_bad(u)) ++u;
    r.dev[l.S[2]] = u;
    uint32_t k = l.S[3];
    for (uint32_t p = l.S[3]; k < l.S[3] + l.L[3] && p + 1 <= l.E[3]; p += 2)
      if (!is_bad(p) && !is_bad(p + 1)) {
        r.dev[k++] = p;
        if (k < l.S[3] + l.L[3]) r.dev[k++] = p + 1;
      }
    if (k < l.S[3] + l.L[3]) r.fail = "Not enough blocks in pair partition on DUT%d \n";
    auto data = [&](int part) {
      for (uint32_t d = l.S[part]; d < l.S[part] + l.L[part]; ++d) {
        if (!is_bad(d)) continue;
        const auto at = std::find(list.begin(), list.end(), d);
        if (at != list.end()) r.dev[d] = l.S[6] + uint32_t(at - list.begin());
      }
    };
    data(4);
    uint32_t t = 0;
    while (t < 4 && flags[t] != 0) ++t;
    if (t == 4 && r.fail.empty()) r.fail = "Not enough blocks for VFL context on DUT%d \n";
    if (t < 4) {
      slot = (t + 3) & 3;
      r.context_block = l.S[5] + l.P * t;
      r.dev[l.S[5]] = r.context_block;
    }
    data(7);
  }
  Put32(c, 140, slot);
  r.context = c;
  return r;
}

// The context page: the record, zeros to the end of the main area, the spare code.
inline Bytes ContextPage(const Bytes& context) {
  Bytes page(2048, 0x00);
  std::copy(context.begin(), context.end(), page.begin());
  const Bytes s = Spare(page.data(), true);
  page.insert(page.end(), s.begin(), s.end());
  return page;
}

// Image blocks the job writes: those holding data outside the gaps before, between and after
// the partitions, and always block 0 and the context block.
inline std::set<uint32_t> Written(const Layout& l, const std::set<uint32_t>& holding_data) {
  std::set<uint32_t> w;
  for (uint32_t b : holding_data) {
    bool gap = b < l.S[1] || (b >= l.S[7] + l.L[7] && b <= l.E[7]);
    for (int n = 2; n <= 7; ++n) gap = gap || (b >= l.S[n - 1] + l.L[n - 1] && b < l.S[n]);
    if (!gap) w.insert(b);
  }
  w.insert(0);
  w.insert(l.S[5]);
  return w;
}

// The device of a socket with these bad blocks, the image blocks in `holding_data` holding data:
// each written block where the placement put it, the context page in block S_5's place; a socket
// the scheme cannot serve is left as it came.
inline e2e::Device Expected(const Layout& l, const std::set<uint32_t>& bad, const std::set<uint32_t>& holding_data) {
  const Socket p = Place(l, bad);
  e2e::Device d;
  d.bad = bad;
  if (!p.fail.empty()) return d;
  for (uint32_t b : Written(l, holding_data)) {
    const auto at = p.dev.find(b);
    d.holds[at == p.dev.end() ? b : at->second] = b;
  }
  d.pages[l.S[5] * e2e::kPages] = ContextPage(p.context);
  return d;
}

}  // namespace pmref
