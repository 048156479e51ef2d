// The Voicemate2 layouts worked out from their tables, for one socket: where each image block
// goes, the management page, and the re-pointed address tables. Written from the layout's own
// description, not from the scheme's code; the check word is this file's own bit-by-bit Hamming.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

namespace vm2ref {

// The check word: CP5..CP0 in bits 21-16, LP in bits 13-0 (index bits of n bytes), bit by bit.
inline uint32_t CheckWord(const uint8_t* d, size_t n) {
  unsigned index_bits = 0;
  while ((size_t(1) << index_bits) < n) ++index_bits;
  uint32_t lp = 0, cp = 0;
  for (size_t i = 0; i < n; ++i)
    for (unsigned j = 0; j < 8; ++j)
      if ((d[i] >> j) & 1) {
        for (unsigned k = 0; k < index_bits; ++k) lp ^= 1u << (2 * k + ((i >> k) & 1));
        for (unsigned k = 0; k < 3; ++k) cp ^= 1u << (2 * k + ((j >> k) & 1));
      }
  return (cp << 16) | lp;
}
inline uint32_t GetBe(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline void PutBe(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

struct Socket {
  bool languages;  // false: 0x33 (three groups and a last region); true: 0x41 with G groups
  uint32_t D, G;
  uint32_t pages, main, page_bytes;  // pages per block, main bytes, main + spare bytes
  std::set<uint32_t> bad;            // the socket's bad blocks

  uint32_t Step() const { return pages * main; }
  uint32_t GroupStart(uint32_t g) const { return languages ? D - 398 * G + 398 * g : D - 1524 + 398 * g; }
  uint32_t Groups() const { return languages ? G : 3; }
  bool Good(uint32_t b) const { return !bad.count(b); }
  uint32_t Run(uint32_t x, uint32_t n) const {
    for (uint32_t y = x;; ++y) {
      bool ok = true;
      for (uint32_t k = 0; k < n; ++k) ok = ok && Good(y + k);
      if (ok) return y;
    }
  }
  // Skip translation of v with lower bound x, as the skip rule counts.
  uint32_t SkipLow(uint32_t v, uint32_t x) const {
    uint32_t y = v;
    for (;;) {
      uint32_t k = 0;
      for (uint32_t b : bad)
        if (b >= x && b <= y) ++k;
      if (!k) return y;
      x = y + 1, y += k;
    }
  }
  uint32_t SkipFrom(uint32_t a, uint32_t s, uint32_t e) const { return std::min(SkipLow(a, s), e); }
  // Starts of the dynamic regions, with their sizes.
  std::vector<uint32_t> Sizes() const {
    return languages ? std::vector<uint32_t>{1, 2, 2, 2, 2, 2, 2, 2, 4, 4} : std::vector<uint32_t>{2, 2, 2, 2, 2, 2, 2, 3};
  }
  std::vector<uint32_t> Regions() const {
    std::vector<uint32_t> r;
    uint32_t from = 65;
    for (uint32_t n : Sizes()) r.push_back(Run(from, n)), from = r.back() + n;
    return r;
  }
  uint32_t R1(uint32_t g) const { return Run(GroupStart(g), 2); }
  uint32_t R2(uint32_t g) const { return Run(R1(g) + 2, 2); }

  uint32_t Translate(uint32_t a) const {
    const std::vector<uint32_t> r = Regions(), sz = Sizes();
    uint32_t first = 65;
    for (size_t k = 0; k < r.size(); first += sz[k], ++k)
      if (a >= first && a < first + sz[k]) return r[k] + a - first;
    const uint32_t gs = GroupStart(0);
    if (a >= gs && a < gs + 398 * Groups()) {
      const uint32_t g = (a - gs) / 398, c = (a - gs) % 398, s = GroupStart(g);
      if (c < 2) return R1(g) + c;
      if (c < 4) return R2(g) + c - 2;
      if (c < 68) return std::min(SkipLow(R2(g) + c - 2, R2(g) + 2), s + 67);
      return std::min(SkipLow(a, s + 68), s + 397);
    }
    if (a == 0) return SkipLow(0, 0);
    if (a <= 64) return SkipFrom(a, 1, 64);
    if (!languages) {
      if (a <= 192) return 192;
      if (a <= 448) return SkipFrom(a, 193, 448);
      if (a <= 512) return SkipFrom(a, 449, 512);
      if (a < gs) return SkipFrom(a, 513, gs - 1);
      return SkipFrom(a, D - 330, D - 1);
    }
    if (a <= 128) return 128;
    if (a <= 384) return SkipFrom(a, 129, 384);
    if (a <= 448) return SkipFrom(a, 385, 448);
    return SkipFrom(a, 449, gs - 1);
  }

  // The management page: entry number to block, from the layout's lists.
  std::vector<std::pair<uint32_t, uint32_t>> LowEntries() const {
    const std::vector<uint32_t> r = Regions();
    std::vector<std::pair<uint32_t, uint32_t>> e;
    if (!languages) {
      e = {{0, Run(1, 1)}, {1, 65}, {19, 193}, {20, Run(193, 1)}, {21, 449}, {22, Run(449, 1)}, {23, 513},
           {24, D - 330}, {25, D}};
      for (uint32_t k = 0; k < 7; ++k) e.push_back({2 + 2 * k, r[k]}), e.push_back({3 + 2 * k, r[k] + 2});
      e.push_back({16, r[7]}), e.push_back({17, r[7] + 3}), e.push_back({18, r[7] + 3});
    } else {
      e = {{0, Run(1, 1)}, {1, 65}, {2, r[0]}, {22, 129}, {23, Run(129, 1)}, {24, 385}, {25, Run(385, 1)}, {26, 449}};
      for (uint32_t k = 1; k <= 7; ++k) e.push_back({1 + 2 * k, r[k]}), e.push_back({2 + 2 * k, r[k] + 2});
      e.push_back({17, r[8]}), e.push_back({18, r[8] + 4});
      e.push_back({19, r[9]}), e.push_back({20, r[9] + 4}), e.push_back({21, r[9] + 4});
    }
    return e;
  }
  std::vector<std::pair<uint32_t, uint32_t>> GroupEntries() const {
    std::vector<std::pair<uint32_t, uint32_t>> e;
    for (uint32_t g = 0; g < Groups(); ++g) {
      const uint32_t s = GroupStart(g), f = Run(s + 68, 1);
      const uint32_t v[6] = {R1(g), R2(g), s + 68, f, Run(f + 1, 1), s + 398};
      for (uint32_t k = 0; k < 6; ++k) e.push_back({100 + 6 * g + k, v[k]});
    }
    return e;
  }
  std::vector<uint8_t> ManagementPage() const {
    std::vector<uint8_t> p(page_bytes, 0xFF);
    const char sig[] = "Voicemate2";
    std::copy(sig, sig + 10, p.begin());
    for (const auto& e : LowEntries()) PutBe(&p[10 + 4 * e.first], e.second * Step());
    PutBe(&p[124], CheckWord(p.data(), 128));
    for (const auto& e : GroupEntries()) PutBe(&p[128 + 4 * (e.first - 100)], e.second * Step());
    PutBe(&p[252], CheckWord(p.data() + 128, 128));
    uint32_t n = 0;
    for (uint32_t b : bad) PutBe(&p[256 + 4 * n++], b * Step());
    return p;
  }

  // The socket's copies of a table block and its check block (whole blocks, main and spare
  // bytes of every page): each address moved to `to` (-1: by the translation).
  void Repoint(const std::vector<uint8_t>& table, std::vector<uint8_t>& copy, std::vector<uint8_t>& check,
               int64_t to) const {
    copy = table;
    for (size_t off = 0; off + 4 <= table.size(); off += 4) {
      const uint32_t w = GetBe(&table[off]);
      if (w == 0xFFFFFFFFu) continue;
      const uint32_t o = w / Step();
      if (to < 0 && o >= D) continue;
      const uint32_t n = to < 0 ? Translate(o) : uint32_t(to);
      if (n == o) continue;
      PutBe(&copy[off], w + (n - o) * Step());
      PutBe(&check[off], CheckWord(&copy[off], 4));
    }
  }
  // The re-pointed table blocks: (table, check, target) with target -1 for the translation.
  std::vector<std::tuple<uint32_t, uint32_t, int64_t>> Tables() const {
    std::vector<std::tuple<uint32_t, uint32_t, int64_t>> t;
    for (uint32_t g = 0; g < Groups(); ++g) {
      const uint32_t s = GroupStart(g);
      t.push_back({s, s + 2, -1}), t.push_back({s + 1, s + 3, -1}), t.push_back({s + 68, s + 69, -1});
    }
    const std::vector<uint32_t> r = Regions();
    if (!languages) t.push_back({79, 80, r[7] + 2});
    else t.push_back({80, 81, r[8] + 2}), t.push_back({84, 85, r[9] + 2});
    return t;
  }
};

}  // namespace vm2ref
