// What a device must hold after a replacement-style job, written out from the placement rules
// themselves (no scheme code): which image block each device block carries, and the exact bytes
// of the pages a scheme builds itself. The end-to-end tests compare every device with it.
#pragma once
#include <algorithm>
#include <cstdint>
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

}  // namespace replref
