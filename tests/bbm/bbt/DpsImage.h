// Images for the DPS boot-table schemes: every page different (its first two spare bytes erased,
// so no page carries a bad-block mark), and the boot-table pages at the start of block D - 4
// with the signature, words that the schemes patch and sixteen entries.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/SimHost.h"
#include "sim/SimNand.h"

namespace dpsimage {

struct Entry {
  uint32_t flag, block;
};

inline uint8_t Byte(const sim::NandGeometry& g, uint32_t b, uint32_t p, uint32_t i) {
  if (i >= g.page_data && i < g.page_data + 2) return 0xFF;
  uint32_t x = (b << 20) ^ (p << 13) ^ i;
  x *= 0x9E3779B1u;
  return uint8_t(x >> 24);
}

inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint32_t GetLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Page byte of field `field` of entry i: entries that start past byte 512 lie `shift` later.
inline uint32_t EntryAt(uint32_t i, uint32_t field, uint32_t shift) {
  const uint32_t start = 96 + 48 * i;
  return start + field + (start > 512 ? shift : 0);
}

// `pages` boot-table pages of block D - 4 (of g's blocks): the image's own bytes with the
// signature, 0x11111111 in the words at 52 and 68 and the entries put in.
inline std::vector<uint8_t> TablePages(const sim::NandGeometry& g, uint32_t pages, uint32_t shift,
                                       const std::vector<Entry>& entries) {
  std::vector<uint8_t> t(size_t(pages) * g.PageBytes());
  for (uint32_t p = 0; p < pages; ++p)
    for (uint32_t i = 0; i < g.PageBytes(); ++i) t[size_t(p) * g.PageBytes() + i] = Byte(g, g.blocks - 4, p, i);
  const uint8_t sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
  for (int i = 0; i < 4; ++i) t[size_t(i)] = sig[i];
  PutLe32(&t[52], 0x11111111);
  PutLe32(&t[68], 0x11111111);
  for (uint32_t i = 0; i < entries.size(); ++i) {
    PutLe32(&t[EntryAt(i, 4, shift)], entries[i].flag);
    PutLe32(&t[EntryAt(i, 8, shift)], entries[i].block);
  }
  return t;
}

// The whole image of g's blocks, with `table` over the start of block D - 4; blocks in `empty`
// read erased.
inline std::vector<uint8_t> Block(const sim::NandGeometry& g, const std::vector<uint8_t>& table, uint32_t b) {
  std::vector<uint8_t> out(g.BlockBytes());
  for (uint32_t p = 0; p < g.pages_per_block; ++p)
    for (uint32_t i = 0; i < g.PageBytes(); ++i) out[size_t(p) * g.PageBytes() + i] = Byte(g, b, p, i);
  if (b == g.blocks - 4) std::copy(table.begin(), table.end(), out.begin());
  return out;
}

// The host presents the whole image, read through a generator.
inline void Install(sim::SimHost& host, const sim::NandGeometry& g, const std::vector<uint8_t>& table) {
  const uint64_t block_bytes = g.BlockBytes();
  const uint64_t table_at = uint64_t(g.blocks - 4) * block_bytes;
  host.SetImageSource(
      [g, table, block_bytes, table_at](uint64_t off, uint8_t* dst, size_t len) {
        for (size_t k = 0; k < len; ++k) {
          const uint64_t o = off + k;
          if (o >= table_at && o < table_at + table.size()) {
            dst[k] = table[size_t(o - table_at)];
            continue;
          }
          const uint32_t b = uint32_t(o / block_bytes), r = uint32_t(o % block_bytes);
          dst[k] = Byte(g, b, r / g.PageBytes(), r % g.PageBytes());
        }
      },
      uint64_t(g.blocks) * block_bytes, g.PageBytes(), g.pages_per_block);
}

// A table for the scheme tables' rows: entries 0 to 3 used, the rest unused.
inline std::vector<Entry> PlainEntries() {
  std::vector<Entry> e(16, Entry{255, 0});
  for (uint32_t i = 0; i < 4; ++i) e[i] = Entry{1, 10 * i + 1};
  return e;
}

}  // namespace dpsimage

#include <set>

#include "bbm/bbt/EccImx31.h"
#include "bbm/bbt/EccImx51.h"
#include "tools/E2EKit.h"

// What each socket must get, worked out from the schemes' rules without asking them.
namespace dpsref {

const uint32_t kNone = 0xFFFFFFFFu;

struct Style {
  uint32_t pages, shift;
  bool mx51;  // fixed fields and BCH t = 8; else the i.MX31 Hamming codes
};
inline Style Mx31() { return {8, 16, false}; }
inline Style Mx51() { return {4, 26, true}; }

// Per image block, the device block on a socket with bad blocks `bad`: blocks below D - M on the
// good blocks from 0 up, the last four on the four highest good blocks, the rest none.
inline std::vector<uint32_t> Map(uint32_t D, uint32_t M, const std::set<uint32_t>& bad) {
  std::vector<uint32_t> map(D, kNone);
  uint32_t d = 0;
  for (uint32_t i = 0; i < D - M; ++i) {
    while (bad.count(d)) ++d;
    map[i] = d++;
  }
  int64_t top = D - 1;
  for (uint32_t i = D; i-- > D - 4;) {
    while (top >= 0 && bad.count(uint32_t(top))) --top;
    map[i] = uint32_t(top--);
  }
  return map;
}

// The socket's copy of the boot-table pages.
inline std::vector<uint8_t> Copy(const sim::NandGeometry& g, const Style& st, const std::vector<uint8_t>& table,
                                 const std::vector<dpsimage::Entry>& entries, uint32_t M,
                                 const std::set<uint32_t>& bad) {
  const uint32_t D = g.blocks;
  const std::vector<uint32_t> map = Map(D, M, bad);
  std::vector<uint8_t> c = table;
  dpsimage::PutLe32(&c[52], map[D - M - 4]);
  dpsimage::PutLe32(&c[68], uint32_t(bad.size()));
  for (uint32_t i = 0; i < entries.size(); ++i)
    if (entries[i].flag != 255) dpsimage::PutLe32(&c[dpsimage::EntryAt(i, 8, st.shift)], map[entries[i].block]);
  if (st.mx51) {
    const uint8_t fixed[4] = {0x02, 0x00, 0x00, 0xCB};
    std::copy(fixed, fixed + 4, c.begin() + 40);
    dpsimage::PutLe32(&c[56], 1);
    dpsimage::PutLe32(&c[60], 1);
    for (uint32_t off : {0u, 538u}) {
      UCHAR out[16];
      ECC_Skip_MX51_14BYTE(&c[off], out);
      std::copy(out, out + 14, c.begin() + off + 524);
    }
  } else {
    for (uint32_t u = 0; u < 12; ++u) PlaceImx31Ecc(&c[u * (g.PageBytes() / 4)], 512);
  }
  return c;
}

// Skip_iMX51_2Kpage's table page: "Bbt0" (the main table) or "1tbB" (its mirror) at byte 512,
// version 1, two bits a device block (00: bad) from byte 0, the 8 check bytes of the first 520
// bytes at 520.
inline std::vector<uint8_t> Imx51TablePage(const std::set<uint32_t>& bad, bool mirror) {
  std::vector<uint8_t> page(2112, 0xFF);
  const char* name = mirror ? "1tbB" : "Bbt0";
  std::copy(name, name + 4, page.begin() + 512);
  page[516] = 0x01;
  for (uint32_t x : bad) page[x / 4] &= uint8_t(~(3u << (2 * (x % 4))));
  UCHAR out[8];
  ECC_Skip_iMX51_8BYTE(page.data(), out);
  std::copy(out, out + 8, page.begin() + 520);
  return page;
}

// A Skip_iMX51_2Kpage device: the image blocks in `kept` on the good blocks in order (the i-th
// good block holds image block i), image blocks D - 1 and D - 2 with the table and its mirror on
// the highest good block and the next one down.
inline e2e::Device Imx51Device(const std::set<uint32_t>& kept, const std::set<uint32_t>& bad) {
  e2e::Device want;
  want.bad = bad;
  std::vector<uint32_t> good;
  for (uint32_t d = 0; d < e2e::kBlocks; ++d)
    if (!bad.count(d)) good.push_back(d);
  for (uint32_t i : kept) want.holds[good[i]] = i;
  for (uint32_t k = 1; k <= 2; ++k) {
    const uint32_t i = e2e::kBlocks - k;
    want.holds[good[good.size() - k]] = i;
    want.pages[i * e2e::kPages] = Imx51TablePage(bad, k == 2);
  }
  return want;
}

// A Skip_MX31 device: image blocks below D - M - 4 on the good blocks from 0 up, the last four
// on the four highest good blocks, the rest left out; the boot-table pages (the first 8 of
// image block D - 4) the socket's copy.
inline e2e::Device Mx31Device(const sim::NandGeometry& g, const std::vector<uint8_t>& table,
                              const std::vector<dpsimage::Entry>& entries, uint32_t M, const std::set<uint32_t>& bad) {
  const uint32_t D = g.blocks, page = g.PageBytes(), pages = Mx31().pages;
  const std::vector<uint32_t> map = Map(D, M, bad);
  const std::vector<uint8_t> copy = Copy(g, Mx31(), table, entries, M, bad);
  e2e::Device want;
  want.bad = bad;
  for (uint32_t i = 0; i < D - M - 4; ++i) want.holds[map[i]] = i;
  for (uint32_t i = D - 4; i < D; ++i) {
    want.holds[map[i]] = i;
    for (uint32_t p = 0; p < pages; ++p)
      want.pages[i * g.pages_per_block + p] =
          std::vector<uint8_t>(copy.begin() + long(p * page), copy.begin() + long((p + 1) * page));
  }
  return want;
}

}  // namespace dpsref
