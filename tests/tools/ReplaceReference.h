// What a device must hold after a replacement-style job, written out from the placement rules
// themselves (no scheme code): which image block each device block carries, and the exact bytes
// of the pages a scheme builds itself. The end-to-end tests compare every device with it.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/remap/MonahansReference.h"
#include "tools/E2EKit.h"

namespace replref {

using e2e::Bytes;
using e2e::Device;
using e2e::ImagePage;
using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kMain;
using e2e::kPage;
using e2e::kPages;
using e2e::UsedBlocks;

// ---------------------------------------------------------------- "File System style"

// Entry i of the socket's (ascending) bad-block list takes the (i + 1)-th good block of the
// reserved area [kBlocks - rba, kBlocks); image blocks stay in place, a bad one goes to its
// replacement; page 0 of block 0 is the image's first 8 bytes, then {bad, replacement} pairs of
// 16-bit little-endian values, then FF to the end of the spare area. `ok` is false when the
// socket cannot be served (bad block 0, or fewer good reserved blocks than bad blocks).
struct FsLayout {
  bool ok = true;
  std::vector<std::pair<uint32_t, uint32_t>> map;  // bad block, replacement
  Device dev;
};

inline FsLayout Fs(const Bytes& img, const std::set<uint32_t>& bad, uint32_t rba) {
  FsLayout l;
  l.dev.bad = bad;
  const uint32_t rba_start = kBlocks - rba;
  std::vector<uint32_t> good;
  for (uint32_t b = rba_start; b < kBlocks; ++b)
    if (!bad.count(b)) good.push_back(b);
  if (bad.count(0) || bad.size() > good.size() || bad.size() > rba) {
    l.ok = false;
    return l;
  }
  std::map<uint32_t, uint32_t> repl;
  size_t i = 0;
  for (uint32_t b : bad) {
    repl[b] = good[i++];
    l.map.push_back({b, repl[b]});
  }
  const uint32_t blocks = uint32_t(img.size() / kBlockBytes);
  const uint32_t walk = std::min(blocks, rba_start);
  for (uint32_t b : UsedBlocks(img))
    if (b < walk) l.dev.holds[bad.count(b) ? repl[b] : b] = b;
  Bytes map_page(kPage, 0xFF);
  std::copy(img.begin(), img.begin() + 8, map_page.begin());
  size_t at = 8;
  for (const auto& e : l.map) {
    map_page[at++] = uint8_t(e.first);
    map_page[at++] = uint8_t(e.first >> 8);
    map_page[at++] = uint8_t(e.second);
    map_page[at++] = uint8_t(e.second >> 8);
  }
  l.dev.pages[0] = map_page;
  return l;
}

// ---------------------------------------------------------------- Monahans relocation table

enum class MonCheck { Hamming6, Atmel, OnChip, BootRomBch };

// Check bytes of the table page, as the style puts them into the spare area of an 8-bit device.
using CheckFn = void (*)(Bytes& page);

// Bad block j of the socket's (ascending) list takes the (j + 1)-th good block counted down
// from top - 1 (or, with `up_from`, up from that block); the pool is [top - n, top) and takes no
// image data, and a block the walk programs whose replacement falls outside it (or a socket with
// more than n bad blocks, or block 0 bad) leaves the socket unserved; the last page of block 0
// starts with 'N' 'R', the count and {bad, replacement} pairs (16-bit, low byte first;
// replacement FFFF for a bad block inside the pool), FF up to byte 4n + 4, then the image's own
// page, with the check bytes of the style in its spare when `check` is given. With `fill_ff`,
// pages 40 to 62 of block 0 stay erased.
struct MonLayout {
  bool ok = true;
  std::vector<std::pair<uint32_t, uint32_t>> table;  // bad block, replacement in the table
  Device dev;
};

inline MonLayout Monahans(const Bytes& img, const std::set<uint32_t>& bad, uint32_t n, uint32_t top, CheckFn check,
                          bool fill_ff, int64_t up_from = -1) {
  MonLayout l;
  l.dev.bad = bad;
  if (bad.size() > n || bad.count(0)) {
    l.ok = false;
    return l;
  }
  const uint32_t pool = top - n;
  const uint32_t blocks = uint32_t(img.size() / kBlockBytes);
  const std::vector<uint32_t> list(bad.begin(), bad.end());
  std::map<uint32_t, uint32_t> repl;
  unsigned rank = 0;
  for (uint32_t b : bad) {
    ++rank;
    const int64_t c = up_from < 0 ? monref::RankthGood(list, int64_t(top) - 1, -1, rank)
                                  : monref::RankthGood(list, up_from, 1, rank);
    const bool in_pool = b >= pool && b < top;
    // The walk programs every block of the device outside the pool up to a pool at the top.
    const uint32_t walk_end = top >= kBlocks ? pool : kBlocks;
    if (!in_pool && b < walk_end && (c < int64_t(pool) || c >= int64_t(std::min(top, kBlocks)))) {
      l.ok = false;
      return l;
    }
    repl[b] = uint32_t(c);
    l.table.push_back({b, in_pool ? 0xFFFFu : uint32_t(c)});
  }
  for (uint32_t b : UsedBlocks(img))
    if (b < blocks && !(b >= pool && b < top)) l.dev.holds[bad.count(b) ? repl[b] : b] = b;

  Bytes page = ImagePage(img, 0, kPages - 1);
  std::fill(page.begin(), page.begin() + 4 * n + 4, 0xFF);
  auto put = [&](size_t value_index, uint32_t v) {
    page[2 * value_index] = uint8_t(v);
    page[2 * value_index + 1] = uint8_t(v >> 8);
  };
  put(0, 'N' | ('R' << 8));
  put(1, uint32_t(bad.size()));
  for (size_t j = 0; j < l.table.size(); ++j) {
    put(2 + 2 * j, l.table[j].first);
    put(3 + 2 * j, l.table[j].second);
  }
  if (check) check(page);
  l.dev.pages[kPages - 1] = page;
  if (fill_ff)
    for (uint32_t p = kPages - 24; p < kPages - 1; ++p) l.dev.erased_pages.insert(p);
  return l;
}

// ---------------------------------------------------------------- XSR control blocks

namespace xsr {

inline constexpr uint32_t kSector = 512;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

inline Bytes Blank(size_t n = kSector) { return Bytes(n, 0xFF); }

// A control block header sector: the 8-character signature, 16-bit 1, the 16-bit partner
// block, eight 00, then FF.
inline Bytes Header(const std::string& signature, uint32_t partner) {
  Bytes s = Blank();
  std::copy(signature.begin(), signature.end(), s.begin());
  Put16(s, 8, 1);
  Put16(s, 10, partner);
  std::fill(s.begin() + 12, s.begin() + 20, 0x00);
  return s;
}

// A map sector: FE FC 01 00, then 16-bit bad block and 16-bit (replacement - RBA start).
inline Bytes MapSector(const std::vector<std::pair<uint32_t, uint32_t>>& entries, uint32_t rba_start) {
  Bytes s = Blank();
  const uint8_t sig[4] = {0xFE, 0xFC, 0x01, 0x00};
  std::copy(sig, sig + 4, s.begin());
  for (size_t i = 0; i < entries.size() && i < 127; ++i) {
    Put16(s, 4 + 4 * i, entries[i].first);
    Put16(s, 6 + 4 * i, entries[i].second - rba_start);
  }
  return s;
}

// The partition-information sector: "XSRPARTI", the version, the count, 16-byte entries
// {ID, attribute, start, length}.
inline Bytes PartInfo(uint32_t version, const std::vector<std::array<uint32_t, 4>>& entries) {
  Bytes s = Blank();
  const std::string sig = "XSRPARTI";
  std::copy(sig.begin(), sig.end(), s.begin());
  Put32(s, 8, version);
  Put32(s, 12, uint32_t(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i)
    for (size_t f = 0; f < 4; ++f) Put32(s, 16 + 16 * i + 4 * f, entries[i][f]);
  return s;
}

// The EPIA sector: 32-bit ID and size, then two 252-byte text fields (the text, its 00, FF).
inline Bytes Epia(uint32_t id, uint32_t size, const std::string& one, const std::string& two) {
  Bytes s = Blank();
  Put32(s, 0, id);
  Put32(s, 4, size);
  auto field = [&](size_t at, const std::string& t) {
    const size_t n = std::min<size_t>(t.size() + 1, 252);
    for (size_t i = 0; i < n; ++i) s[at + i] = i < t.size() ? uint8_t(t[i]) : 0x00;
  };
  field(8, one);
  field(260, two);
  return s;
}

// The spare piece of a large control page: FF FF FF FF FF FE FF FF, then FF.
inline Bytes Piece() {
  Bytes p(16, 0xFF);
  p[5] = 0xFE;
  return p;
}

// The line and column parities of 512 bytes (unit 1) or 256 16-bit words, first byte low
// (unit 2), bit by bit from the parity notation: bit n of lp is LP(n), of cp CP(n).
struct Parities {
  uint32_t lp = 0, cp = 0;
};
inline Parities ParitiesOf(const uint8_t* d, unsigned unit = 1) {
  Parities p;
  const unsigned units = kSector / unit, index_bits = unit == 1 ? 9 : 8, bits = 8 * unit, pos_bits = unit == 1 ? 3 : 4;
  for (unsigned i = 0; i < units; ++i) {
    const unsigned v = unit == 1 ? d[i] : d[2 * i] | (d[2 * i + 1] << 8);
    for (unsigned j = 0; j < bits; ++j)
      if ((v >> j) & 1) {
        for (unsigned k = 0; k < index_bits; ++k) p.lp ^= 1u << (2 * k + ((i >> k) & 1));
        for (unsigned k = 0; k < pos_bits; ++k) p.cp ^= 1u << (2 * k + ((j >> k) & 1));
      }
  }
  return p;
}
// [~LP07..~LP00] [~LP15..~LP08] [~CP5..~CP0 ~LP17 ~LP16].
inline std::array<uint8_t, 3> InvertedCode(const uint8_t* d) {
  const Parities p = ParitiesOf(d);
  return {uint8_t(~p.lp), uint8_t(~(p.lp >> 8)), uint8_t(~(((p.cp & 0x3F) << 2) | ((p.lp >> 16) & 3)))};
}
// The four-byte code: InvertedCode, then [1 ~P 1 ~P 0 0 0 0], P the parity of every bit.
inline std::array<uint8_t, 4> Code4(const uint8_t* d) {
  const auto c = InvertedCode(d);
  unsigned ones = 0;
  for (unsigned i = 0; i < kSector; ++i) ones += unsigned(__builtin_popcount(d[i]));
  const unsigned np = (ones & 1) ^ 1;
  return {c[0], c[1], c[2], uint8_t(0xA0 | np << 6 | np << 4)};
}
// The three-byte code, all bits inverted: bytes [LP11..LP04] [CP1 CP0 LP17..LP12]
// [LP03..LP00 CP5..CP2]; words [LP11..LP04] [CP3..CP0 LP15..LP12] [LP03..LP00 CP7..CP4].
inline std::array<uint8_t, 3> Code3(const uint8_t* d, unsigned unit = 1) {
  const Parities p = ParitiesOf(d, unit);
  auto bit = [](uint32_t v, unsigned n) { return (v >> n) & 1u; };
  std::vector<std::pair<char, unsigned>> order;  // 'L' or 'C' and the parity number, bit 7 of byte 0 first
  for (unsigned n = 11; n >= 4; --n) order.push_back({'L', n});
  for (int n = unit == 1 ? 1 : 3; n >= 0; --n) order.push_back({'C', unsigned(n)});
  for (unsigned n = unit == 1 ? 17 : 15; n >= 12; --n) order.push_back({'L', n});
  for (int n = 3; n >= 0; --n) order.push_back({'L', unsigned(n)});
  for (unsigned n = unit == 1 ? 5 : 7; n >= (unit == 1 ? 2u : 4u); --n) order.push_back({'C', n});
  std::array<uint8_t, 3> out = {0, 0, 0};
  for (size_t i = 0; i < 24; ++i) {
    const unsigned v = bit(order[i].first == 'L' ? p.lp : p.cp, order[i].second) ^ 1u;
    out[i / 8] = uint8_t(out[i / 8] | v << (7 - i % 8));
  }
  return out;
}

// The spare piece of a large control page with check bytes from byte 8.
template <size_t N>
inline Bytes PieceWith(const std::array<uint8_t, N>& code) {
  Bytes p = Piece();
  std::copy(code.begin(), code.end(), p.begin() + 8);
  return p;
}

// A packed large page: four 512-byte sectors, then four 16-byte spare pieces; with ecc every
// piece carries the inverted code of its sector at bytes 8 to 10.
inline Bytes Packed(const std::array<Bytes, 4>& sectors, const std::array<Bytes, 4>& pieces, bool ecc) {
  Bytes page;
  for (const Bytes& s : sectors) page.insert(page.end(), s.begin(), s.begin() + kSector);
  for (size_t j = 0; j < 4; ++j) {
    Bytes p(pieces[j].begin(), pieces[j].begin() + 16);
    if (ecc) {
      const auto code = InvertedCode(sectors[j].data());
      std::copy(code.begin(), code.end(), p.begin() + 8);
    }
    page.insert(page.end(), p.begin(), p.end());
  }
  return page;
}
inline Bytes SectorOf(const Bytes& page, size_t j) {
  return Bytes(page.begin() + long(kSector * j), page.begin() + long(kSector * (j + 1)));
}
inline Bytes PieceOf(const Bytes& page, size_t j) {
  return Bytes(page.begin() + long(4 * kSector + 16 * j), page.begin() + long(4 * kSector + 16 * (j + 1)));
}

}  // namespace xsr

// The XSR placement on one socket, from the areas: image block L on device block UBA start +
// L, a bad one replaced from the RBA; the control blocks (positions: three, UPCB, partner,
// LPCB; or six, two blank ones, UPCB, partner, LPCB, partner) the lowest good blocks from the
// RBA start and the highest good ones of the device; then, in ascending order, a bad block of
// the locked area (below `unlocked`) takes the next good block down from below the LPCBs, one
// of the unlocked area the next good block up after the UPCBs, one of the RBA itself. `ok` is
// false for a socket with more bad blocks than the RBA leaves after the control blocks.
struct XsrLayout {
  bool ok = true;
  uint32_t rba_start = 0, unlocked = 0, data_blks = 0;
  std::vector<uint32_t> control;                    // device block of each position
  std::vector<std::pair<uint32_t, uint32_t>> list;  // bad block, replacement
  Device dev;
  std::vector<std::pair<uint32_t, uint32_t>> Locked() const {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (const auto& e : list)
      if (e.first < unlocked) v.push_back(e);
    return v;
  }
  std::vector<std::pair<uint32_t, uint32_t>> Unlocked() const {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (const auto& e : list)
      if (e.first >= unlocked && e.first < rba_start) v.push_back(e);
    return v;
  }
  // Sets all pages of control position k (their bytes by page).
  void ControlPages(size_t k, const std::function<Bytes(uint32_t page)>& page_of) {
    const uint32_t img = data_blks + uint32_t(k);
    dev.holds[control[k]] = img;
    for (uint32_t p = 0; p < kPages; ++p) dev.pages[img * kPages + p] = page_of(p);
  }
};

inline XsrLayout Xsr(const std::set<uint32_t>& used, const std::set<uint32_t>& bad, uint32_t rba_start, uint32_t uba,
                     uint32_t unlocked, size_t positions) {
  XsrLayout l;
  l.dev.bad = bad;
  l.rba_start = rba_start, l.unlocked = unlocked;
  l.data_blks = kBlocks - uba - (kBlocks - rba_start);
  if (bad.size() > kBlocks - rba_start - positions) {
    l.ok = false;
    return l;
  }
  auto good = [&](uint32_t b) { return !bad.count(b); };
  std::vector<uint32_t> lower;
  uint32_t down = kBlocks - 1;
  for (size_t n = 0; n < (positions == 6 ? 2u : 1u); --down) {
    if (good(down)) lower.push_back(down), ++n;
  }
  uint32_t up = rba_start;
  for (size_t n = 0; n < (positions == 6 ? 4u : 2u); ++up)
    if (good(up)) l.control.push_back(up), ++n;
  l.control.insert(l.control.end(), lower.begin(), lower.end());
  std::map<uint32_t, uint32_t> repl;
  for (uint32_t b : bad) {
    uint32_t r = b;
    if (b < unlocked) {
      while (!good(down)) --down;
      r = down--;
    } else if (b < rba_start) {
      while (!good(up)) ++up;
      r = up++;
    }
    repl[b] = r;
    l.list.push_back({b, r});
  }
  for (uint32_t b : used)
    if (b < l.data_blks) l.dev.holds[bad.count(uba + b) ? repl[uba + b] : uba + b] = b;
  return l;
}

// The ADI placement on one socket: image block L of the boot area (L below `boot`) on the
// (L + 1)-th good device block, other image blocks on their own device block or, bad, on their
// replacement (as Xsr, bad blocks of the boot area neither replaced nor mapped); the six
// control positions are image blocks `rba_start` to + 5; image blocks from `boot` to 7 and
// beyond the six positions are not written. `ok` is false for a socket with more bad blocks
// than the RBA leaves, or more in the boot area than 8 - boot.
inline XsrLayout XsrAdi(const std::set<uint32_t>& used, const std::set<uint32_t>& bad, uint32_t rba_start,
                        uint32_t unlocked, uint32_t boot) {
  std::set<uint32_t> mapped;
  uint32_t in_boot = 0;
  for (uint32_t b : bad) {
    if (b < 8)
      ++in_boot;
    else
      mapped.insert(b);
  }
  XsrLayout l = Xsr({}, mapped, rba_start, 0, unlocked, 6);
  l.dev.bad = bad;
  if (!l.ok || bad.size() > kBlocks - rba_start - 6 || in_boot > 8 - boot) {
    l.ok = false;
    l.dev.holds.clear();
    return l;
  }
  std::map<uint32_t, uint32_t> repl(l.list.begin(), l.list.end());
  for (uint32_t b : used) {
    if (b < boot) {
      uint32_t d = 0;
      for (uint32_t n = 0;; ++d)
        if (!bad.count(d) && n++ == b) break;
      l.dev.holds[d] = b;
    } else if (b >= 8 && b < rba_start) {
      l.dev.holds[repl.count(b) ? repl[b] : b] = b;
    }
  }
  return l;
}


// ---------------------------------------------------------------- "WSP NAND Training"

// The two check words of a 256-byte chunk from the parity notation: bit k (0 to 10) of the odd
// (even) word is the parity of the bits whose index byte x 8 + bit has bit k set (clear).
inline void WspWords(const uint8_t* chunk, unsigned* odd, unsigned* even) {
  *odd = *even = 0;
  for (unsigned k = 0; k < 11; ++k) {
    unsigned o = 0, e = 0;
    for (unsigned n = 0; n < 256 * 8; ++n) ((n >> k) & 1u ? o : e) ^= (chunk[n / 8] >> (n % 8)) & 1u;
    *odd |= o << k, *even |= e << k;
  }
}

// A 2,048-byte main area's check words, O then E as LE16, chunk j at spare byte 8 + 16 (j / 2) +
// 4 (j mod 2).
inline void WspCheckBytes(uint8_t* page) {
  for (unsigned j = 0; j < 8; ++j) {
    unsigned o = 0, e = 0;
    WspWords(page + 256 * j, &o, &e);
    uint8_t* at = page + kMain + 8 + 16 * (j / 2) + 4 * (j % 2);
    at[0] = uint8_t(o), at[1] = uint8_t(o >> 8), at[2] = uint8_t(e), at[3] = uint8_t(e >> 8);
  }
}

// Reserve [kBlocks - bbt - 2, kBlocks); image blocks below it are data and stay in place, a bad
// one taking the next good reserve block after the last handed out; image blocks 1022 and 1023
// go to the second highest and highest good blocks, their pages 0 (next free block at bytes
// 12-13), 3 (bit mask) and 4 on (bad-block table, 1,024 bytes a page) laid over the image's own
// with check words. `ok` is false for a socket that cannot be served.
struct WspLayout {
  bool ok = true;
  Device dev;
};

inline WspLayout Wsp(const e2e::PageSource& img, const std::set<uint32_t>& used, const std::set<uint32_t>& bad,
                     uint32_t bbt, uint32_t mask) {
  WspLayout l;
  l.dev.bad = bad;
  const uint32_t rba = kBlocks - bbt - 2;
  std::vector<uint32_t> data_bad;
  for (uint32_t b : bad)
    if (b < rba) data_bad.push_back(b);
  if (bad.size() > bbt || data_bad.size() > bbt / 2 || (!data_bad.empty() && data_bad.back() >= 8 * mask)) {
    l.ok = false;
    return l;
  }
  uint32_t top[2], k = 0;
  for (uint32_t b = kBlocks; b-- > 0 && k < 2;)
    if (!bad.count(b)) top[k++] = b;
  uint32_t next = rba;
  std::map<uint32_t, uint32_t> repl;
  std::vector<uint8_t> bitmask(mask, 0xFF), table(bbt, 0xFF);
  size_t at = 0;
  for (uint32_t b : data_bad) {
    while (bad.count(next)) ++next;
    repl[b] = next++;
    bitmask[b / 8] = uint8_t(bitmask[b / 8] & ~(1u << (b % 8)));
    table[at++] = uint8_t(b), table[at++] = uint8_t(b >> 8);
  }
  for (uint32_t b : used)
    if (b < rba) l.dev.holds[bad.count(b) ? repl[b] : b] = b;
  l.dev.holds[top[0]] = kBlocks - 1;
  l.dev.holds[top[1]] = kBlocks - 2;
  for (uint32_t blk : {kBlocks - 2, kBlocks - 1}) {
    auto page = [&](uint32_t p, const uint8_t* put, size_t n) {
      Bytes pg(kPage);
      img(blk, p, pg.data());
      std::copy(put, put + n, pg.begin());
      WspCheckBytes(pg.data());
      l.dev.pages[blk * kPages + p] = pg;
    };
    Bytes head(kPage);
    img(blk, 0, head.data());
    head[12] = uint8_t(next), head[13] = uint8_t(next >> 8);
    page(0, head.data(), 14);
    page(3, bitmask.data(), mask);
    for (uint32_t from = 0, p = 4; from < bbt; from += kMain / 2, ++p)
      page(p, table.data() + from, std::min<size_t>(kMain / 2, bbt - from));
  }
  return l;
}


// ---------------------------------------------------------------- "Samsung Windows CE style"

// The 3 check bytes of 512 bytes from the parity notation, not inverted: [LP07 LP06 LP05 LP04
// LP02 LP03 LP00 LP01] [LP15 .. LP08] [CP5 .. CP0 LP17 LP16].
inline std::array<uint8_t, 3> Ecc512(const uint8_t* data) {
  unsigned lp[18] = {}, cp[6] = {};
  for (unsigned i = 0; i < 512; ++i)
    for (unsigned j = 0; j < 8; ++j) {
      const unsigned bit = (data[i] >> j) & 1u;
      for (unsigned k = 0; k < 9; ++k) lp[2 * k + ((i >> k) & 1u)] ^= bit;
      for (unsigned k = 0; k < 3; ++k) cp[2 * k + ((j >> k) & 1u)] ^= bit;
    }
  auto bits = [](std::initializer_list<unsigned> v) {
    unsigned b = 0;
    for (unsigned x : v) b = (b << 1) | x;
    return uint8_t(b);
  };
  return {bits({lp[7], lp[6], lp[5], lp[4], lp[2], lp[3], lp[0], lp[1]}),
          bits({lp[15], lp[14], lp[13], lp[12], lp[11], lp[10], lp[9], lp[8]}),
          bits({cp[5], cp[4], cp[3], cp[2], cp[1], cp[0], lp[17], lp[16]})};
}

// The table of an 8-bit socket with 2,048 + 64-byte pages (1,024 main and 32 spare slots a
// page): slot 0 the count, block b's entry in slot 1 + b (blocks 0 to 1022, filling the first
// page's main area) or slot 1,056 (block 1023, opening the second page); FFFF for a good block.
// The replacements come downward from below the table block, which is the highest good block
// not below kBlocks - max - 2; the count adds the bad blocks passed over for the table block,
// every bad block and every bad candidate passed over. A filled page takes image page 0's spare
// with the check bytes of its first 512 bytes at spare bytes 8 to 10. `ok` is false when the
// count reaches the maximum.
struct SamMsLayout {
  bool ok = true;
  uint32_t table_blk = 0;
  uint32_t count = 0;
  std::map<uint32_t, uint32_t> repl;
  std::vector<Bytes> pages;  // table pages 1 ..
};

inline SamMsLayout SamMsTable(const std::set<uint32_t>& bad, uint32_t max, const Bytes& image_page0,
                              uint32_t table_pages = kPages - 1) {
  SamMsLayout l;
  uint32_t t = kBlocks - 1;
  while (bad.count(t) && t > kBlocks - max - 2) --t, ++l.count;
  l.table_blk = t;
  // The base's rules first: block 0 good, no more bad blocks than the maximum.
  if (l.count >= max || bad.count(0) || bad.size() > max) l.ok = false;
  std::vector<uint8_t> table(size_t(table_pages) * kPage, 0xFF);
  auto put = [&](size_t slot, uint32_t v) {
    table[2 * slot] = uint8_t(v);
    table[2 * slot + 1] = uint8_t(v >> 8);
  };
  if (l.ok) {
    uint32_t cand = t - 1;
    for (uint32_t b = 0; b < kBlocks; ++b) {
      if (!bad.count(b)) continue;
      ++l.count;
      while (bad.count(cand) && l.count <= max) --cand, ++l.count;
      l.repl[b] = cand;
      put(b < 1023 ? 1 + b : 1056, cand);
      cand = (cand - 1) & 0xFFFF;
    }
    if (l.count >= max) l.ok = false;
    put(0, l.count);
    std::copy(image_page0.begin() + kMain, image_page0.end(), table.begin() + kMain);
    const auto ecc = Ecc512(table.data());
    std::copy(ecc.begin(), ecc.end(), table.begin() + kMain + 8);
  }
  for (uint32_t p = 0; p < table_pages; ++p)
    l.pages.emplace_back(table.begin() + long(p) * kPage, table.begin() + long(p + 1) * kPage);
  return l;
}

// The device: the table block holds image page 0 and the table pages at the table position
// (kBlocks - max - 1); data block b (used, or followed by a used one) holds, in place or in its
// replacement, its pages as SamMsShifted gives them.
// Page p of data block b: image page p + 1 of block b, the last page image page 0 of block b + 1.
inline e2e::PageSource SamMsShifted(const e2e::PageSource& img) {
  return [img](uint32_t b, uint32_t p, uint8_t* out) {
    if (p + 1 < kPages)
      img(b, p + 1, out);
    else
      img(b + 1, 0, out);
  };
}

inline Device SamMs(const e2e::PageSource& img, const std::set<uint32_t>& used, const std::set<uint32_t>& bad,
                    uint32_t max, bool* ok = nullptr) {
  Device d;
  d.bad = bad;
  Bytes p0(kPage);
  img(0, 0, p0.data());
  const SamMsLayout l = SamMsTable(bad, max, p0);
  if (ok) *ok = l.ok;
  if (!l.ok) return d;
  const uint32_t pos = kBlocks - max - 1;
  for (uint32_t b = 0; b < pos; ++b)
    if (used.count(b) || used.count(b + 1)) d.holds[l.repl.count(b) ? l.repl.at(b) : b] = b;
  d.holds[l.table_blk] = pos;
  d.pages[pos * kPages] = p0;
  for (uint32_t p = 1; p < kPages; ++p) d.pages[pos * kPages + p] = l.pages[p - 1];
  return d;
}

}  // namespace replref
