// What a device must hold after a whole job with one of the skip schemes, worked out from the
// devices as they went in, the image and the scheme's rules, without asking the scheme:
//  - a block is bad when, on one of its mark pages (0 and 1), every spare byte of the scheme's
//    mark rule differs from 0xFF; a bad block keeps exactly what it held before the job;
//  - image block i (below the scheme's block count, and in the host's program map) lands on the
//    i-th good block counted from device block 0 (with zones: from its zone's first block);
//    empty image blocks keep their place;
//  - a block the scheme builds itself (a table block) holds its generated pages;
//  - every other good block is erased.
// A scheme may have the engine write a mark pattern over every page of a bad block
// (MarkEveryPage), and may give some pages no data: those stay erased, never programmed
// (LeaveErased, LeaveBlankPagesErased, ExpectLeftOutPagesUnprogrammed).
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/E2EKit.h"

namespace skipref {

using e2e::kBlocks;
using e2e::kPage;
using e2e::kPages;
const uint32_t kData = e2e::kMain;

// Pages that differ from erased in a device before the job, by page number.
using Contents = std::map<uint32_t, std::vector<uint8_t>>;

// Spare bytes set to 0x00 on some pages of a block: a mark, or data that only looks like one.
struct Mark {
  uint32_t block;
  std::vector<uint32_t> spare;
  std::vector<uint32_t> pages = {0, 1};
};

inline void AddMark(Contents& c, const Mark& m) {
  for (uint32_t p : m.pages) {
    std::vector<uint8_t>& page = c[m.block * kPages + p];
    if (page.empty()) page.assign(kPage, 0xFF);
    for (uint32_t s : m.spare) page[kData + s] = 0x00;
  }
}

// Writes the mark's pages into a device before a job; `before` then holds them as well.
inline void Seed(sim::SimNand& dev, Contents& before, const Mark& m) {
  AddMark(before, m);
  for (uint32_t p : m.pages) {
    const uint32_t page = m.block * kPages + p;
    dev.WriteRaw(page, before[page].data());
  }
}

// A page of 0xFF but for 0x00 in the given spare bytes programmed over every page of a block:
// what was 0x00 stays so, as on any NAND page programmed twice.
inline void MarkEveryPage(Contents& c, uint32_t block, const std::vector<uint32_t>& spare) {
  for (uint32_t p = 0; p < kPages; ++p) AddMark(c, {block, spare, {p}});
}

// Bad blocks of a device under a mark rule: the spare bytes that all must differ from 0xFF.
inline std::set<uint32_t> BadBlocks(const Contents& c, const std::vector<uint32_t>& rule) {
  std::set<uint32_t> bad;
  for (const auto& e : c) {
    const uint32_t block = e.first / kPages, page = e.first % kPages;
    if (page > 1) continue;
    if (std::all_of(rule.begin(), rule.end(), [&](uint32_t s) { return e.second[kData + s] != 0xFF; })) bad.insert(block);
  }
  return bad;
}

// The device block each image block lands on (-1: none), for image blocks in `program`.
inline std::vector<int> Placement(const std::set<uint32_t>& bad, const std::vector<bool>& program) {
  std::vector<int> image_of(kBlocks, -1);
  uint32_t d = 0;
  for (uint32_t i = 0; i < program.size(); ++i, ++d) {
    while (bad.count(d)) ++d;
    if (d >= kBlocks) break;
    if (program[i]) image_of[d] = int(i);
  }
  return image_of;
}

// Zones of 1,024 device blocks holding 1,000 image blocks each, zone 0 `zone0_extra` more: the
// image blocks of a zone land on its good blocks in order from the zone's first block; one that
// would lie past the zone lands nowhere.
inline std::vector<int> ZonePlacement(const std::set<uint32_t>& bad, const std::vector<bool>& program,
                                      uint32_t zone0_extra, uint32_t blocks = kBlocks) {
  const uint32_t kZone = 1024, kZoneImage = 1000;
  std::vector<int> image_of(blocks, -1);
  for (uint32_t z = 0; z * kZone < blocks; ++z) {
    const uint32_t first = z == 0 ? 0 : z * kZoneImage + zone0_extra;
    const uint32_t end = (z + 1) * kZoneImage + zone0_extra;  // one past the zone's last image block
    const uint32_t zone_end = std::min((z + 1) * kZone, blocks);
    uint32_t d = z * kZone;
    for (uint32_t i = first; i < end && i < program.size(); ++i, ++d) {
      while (d < zone_end && bad.count(d)) ++d;
      if (d >= zone_end) break;
      if (program[i]) image_of[d] = int(i);
    }
  }
  return image_of;
}

// Page p of image block i into `out` (kPage bytes).
using ImagePage = e2e::PageSource;

// The device as the job must leave it: bad blocks keep what they held before, image blocks
// where they land, every other block erased.
inline e2e::Device Expected(const Contents& before, const std::set<uint32_t>& bad, const std::vector<int>& image_of) {
  e2e::Device d;
  for (uint32_t b : bad) {
    std::vector<std::vector<uint8_t>>& pages = d.kept[b];
    for (uint32_t p = 0; p < kPages; ++p) {
      const auto it = before.find(b * kPages + p);
      pages.push_back(it != before.end() ? it->second : std::vector<uint8_t>(kPage, 0xFF));
    }
  }
  for (uint32_t b = 0; b < image_of.size(); ++b)
    if (image_of[b] >= 0 && !bad.count(b)) d.holds[b] = uint32_t(image_of[b]);
  return d;
}

// The pages of image block 0 (on the part's 64 pages) that the fixed-page MLC skip schemes leave
// out: 2 to 5 for the first class, 4 to 9 for the second, fourth and fifth.
inline std::vector<uint32_t> MlcLeftOutPages(uint32_t scheme) {
  if (scheme == 0x62) return {2, 3, 4, 5};
  return {4, 5, 6, 7, 8, 9};
}

// Pages of image block `blk` that the scheme gives no data: erased wherever the block lands.
inline void LeaveErased(e2e::Device& d, uint32_t blk, const std::vector<uint32_t>& pages) {
  for (uint32_t p : pages) d.erased_pages.insert(blk * kPages + p);
}

// The pages of the image blocks the device holds whose whole page (main and spare) is 0xFF:
// left out while programming.
inline void LeaveBlankPagesErased(e2e::Device& d, const e2e::PageSource& img) {
  std::vector<uint8_t> page(kPage);
  for (const auto& h : d.holds)
    for (uint32_t p = 0; p < kPages; ++p) {
      img(h.second, p, page.data());
      if (std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0xFF; }))
        d.erased_pages.insert(h.second * kPages + p);
    }
}

// A page left out is not programmed at all (not even with 0xFF) on the device block its image
// block landed on; every other page of a held block is.
inline void ExpectLeftOutPagesUnprogrammed(const sim::SimNand& dev, const e2e::Device& d, const std::string& who) {
  for (const auto& h : d.holds)
    for (uint32_t p = 0; p < kPages; ++p)
      EXPECT_EQ(dev.PageProgrammed(h.first * kPages + p), !d.erased_pages.count(h.second * kPages + p))
          << who << " block " << h.first << " (image block " << h.second << ") page " << p;
}

// The marks the engine writes over every page of a bad block for Skip_Inventec's number.
const std::vector<uint32_t> kInventecMark = {5, 21, 37, 53};

// Marks on blocks the scheme's rule does not find bad stay on the device: a block that holds no
// data keeps them, page for page.
inline void KeepLoneMarks(e2e::Device& want, const Contents& before, const std::set<uint32_t>& bad) {
  for (const auto& page : before) {
    const uint32_t b = page.first / kPages;
    if (bad.count(b)) continue;
    if (!want.kept.count(b)) want.kept[b].assign(kPages, std::vector<uint8_t>(kPage, 0xFF));
    want.kept[b][page.first % kPages] = page.second;
  }
}

// The MTK 6516 table block of a socket with these bad blocks (in the scan's order), as image
// block `blk` on device block `at`: pages 0, 1, n - 4 and n - 2 the re-mark text with its zero
// byte and a zero at page byte `mark_byte`, 0xFF elsewhere; page n - 1 the bad blocks as 32-bit
// big-endian numbers from byte 0, zeros after them; every other page 0xFF.
inline void AddMtk6516TableBlock(e2e::Device& d, uint32_t blk, uint32_t at, const std::set<uint32_t>& bad,
                                 uint32_t mark_byte = kData + 48) {
  static const char kText[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
  d.holds[at] = blk;
  for (uint32_t p = 0; p < kPages; ++p) {
    std::vector<uint8_t> page(kPage, 0xFF);
    if (p == kPages - 1) {
      std::fill(page.begin(), page.end(), 0x00);
      size_t at_byte = 0;
      for (uint32_t b : bad)
        for (int j = 0; j < 4; ++j) page[at_byte++] = uint8_t(b >> (24 - 8 * j));
    } else if (p == 0 || p == 1 || p == kPages - 4 || p == kPages - 2) {
      std::copy(kText, kText + sizeof kText, page.begin());
      page[mark_byte] = 0x00;
    }
    d.pages[blk * kPages + p] = page;
  }
}

// ---------------------------------------------------------------- pages of the table-page schemes
// Worked out from the targets' layouts, with the check codes computed here bit by bit as the
// layouts define them.

// Image block i of the walk lands on the (i + shift)-th good block (counted from 0); image
// blocks at or past `walked` land nowhere.
inline std::vector<int> ShiftedPlacement(const std::set<uint32_t>& bad, const std::vector<bool>& program,
                                         uint32_t shift) {
  std::vector<int> image_of(kBlocks, -1);
  std::vector<uint32_t> good;
  for (uint32_t d = 0; d < kBlocks; ++d)
    if (!bad.count(d)) good.push_back(d);
  for (uint32_t i = 0; i < program.size(); ++i)
    if (program[i] && i + shift < good.size()) image_of[good[i + shift]] = int(i);
  return image_of;
}

// The device whose data blocks are image blocks 0 to walked - 1 in the program map `used`, image
// block i on the (i + shift)-th good block.
inline e2e::Device ShiftedDevice(const std::set<uint32_t>& bad, const std::set<uint32_t>& used, uint32_t walked,
                                 uint32_t shift) {
  std::vector<bool> program(walked, false);
  for (uint32_t b = 0; b < walked; ++b) program[b] = used.count(b) != 0;
  const std::vector<int> image_of = ShiftedPlacement(bad, program, shift);
  return e2e::Placed(std::vector<long>(image_of.begin(), image_of.end()), bad);
}

// The first good block of a device.
inline uint32_t FirstGood(const std::set<uint32_t>& bad) {
  uint32_t d = 0;
  while (bad.count(d)) ++d;
  return d;
}

// The MODE4 (count in byte 16, list from byte 19) or MODE5 (count in bytes 16-17, list from byte
// 20) table page of a socket with these bad blocks in the scan's order.
inline e2e::Bytes ModeTablePage(bool mode5, const std::vector<uint32_t>& bad) {
  e2e::Bytes page(kPage, 0xFF);
  const char* sig = mode5 ? "NAND002GMODE5" : "NAND128MMODE4";
  std::copy(sig, sig + 13, page.begin());
  page[13] = 0x00;
  const size_t n = bad.size() + 1, list = mode5 ? 20 : 19;
  for (size_t i = 16; i < list; ++i) page[i] = 0x00;
  page[16] = uint8_t(n);
  if (mode5) page[17] = uint8_t(n >> 8);
  for (size_t i = 0; i < bad.size(); ++i) page[list + 2 * i] = uint8_t(bad[i]), page[list + 2 * i + 1] = uint8_t(bad[i] >> 8);
  return page;
}

// A table block: every page of image block `blk` is `page`, on device block `at`.
inline void AddTableBlock(e2e::Device& d, uint32_t blk, uint32_t at, const e2e::Bytes& page) {
  d.holds[at] = blk;
  for (uint32_t p = 0; p < kPages; ++p) d.pages[blk * kPages + p] = page;
}

// A MODE4 or MODE5 device with this "device blocks offset": the table on the first good block
// as image block 1,004 (the part's image count less the bad-block reserve, whatever the file's
// size), the data after it; with an offset, the data offset + 1 good blocks up and no table. The
// walk covers the image count less the offset.
inline e2e::Device ModeDevice(bool mode5, const std::set<uint32_t>& bad, const std::set<uint32_t>& used,
                              uint32_t offset) {
  const uint32_t count = 1004, room = count - offset;
  e2e::Device d = ShiftedDevice(bad, used, std::min(kBlocks, room), offset + 1);
  if (offset == 0) AddTableBlock(d, count, FirstGood(bad), ModeTablePage(mode5, {bad.begin(), bad.end()}));
  return d;
}

// The PalmOne checksum: a table of r = i << 24 shifted eight times through 0x04C11DB7; the
// register starts as the complement of the first four bytes (big-endian), takes each further
// byte in at the bottom, and is complemented at the end.
inline uint32_t PalmOneChecksum(const uint8_t* data, size_t len) {
  uint32_t tab[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    tab[i] = r;
  }
  uint32_t r = ~(uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]);
  for (size_t i = 4; i < len; ++i) r = ((r << 8) | data[i]) ^ tab[r >> 24];
  return ~r;
}

// The PalmOne table page (page 15 of image block 0) on a page of `main` + `spare` bytes.
inline e2e::Bytes PalmOnePage(const std::vector<uint32_t>& bad, size_t main = kData, size_t spare = kPage - kData) {
  e2e::Bytes page(main + spare, 0xFF);
  auto le32 = [&](size_t at, uint32_t v) {
    for (int j = 0; j < 4; ++j) page[at + size_t(j)] = uint8_t(v >> (8 * j));
  };
  const uint8_t head[] = {0xCE, 0xFA, 0xAD, 0xBA}, tail[] = {0xAF, 0xDE, 0xFE, 0xCA};
  std::copy(head, head + 4, page.begin());
  le32(4, uint32_t(bad.size()));
  for (size_t i = 0; i < bad.size(); ++i) le32(8 + 4 * i, bad[i]);
  std::copy(tail, tail + 4, page.begin() + long(8 + 4 * bad.size()));
  le32(main == 2048 ? main + 1 : main / 4 * 4, PalmOneChecksum(page.data(), main));
  return page;
}

// The HCC EFFS CRC: register 1, each byte's bits from the least significant, generator
// 0x84088000 shifted in from the top, no final complement.
inline uint32_t EffsCrc(const uint8_t* data, size_t len) {
  uint32_t r = 1;
  for (size_t i = 0; i < len; ++i)
    for (int k = 0; k < 8; ++k) r = ((r ^ (data[i] >> k)) & 1u) ? (r >> 1) ^ 0x84088000u : r >> 1;
  return r;
}
// The HCC EFFS spare code: for each set bit n of the data read as little-endian 32-bit words,
// (n + 1) x 0xFFFF XORed in.
inline uint32_t EffsSpareCode(const uint8_t* data, size_t len) {
  uint32_t code = 0;
  for (size_t w = 0; w < len / 4; ++w) {
    const uint32_t word = uint32_t(data[4 * w]) | uint32_t(data[4 * w + 1]) << 8 | uint32_t(data[4 * w + 2]) << 16 |
                          uint32_t(data[4 * w + 3]) << 24;
    for (uint32_t i = 0; i < 32; ++i)
      if (word >> i & 1u) code ^= (uint32_t(32 * w + i) + 1) * 0xFFFFu;
  }
  return code;
}

// The HCC EFFS table page (the last page of image block 0).
inline e2e::Bytes EffsPage(const std::vector<uint32_t>& bad) {
  e2e::Bytes page(kPage, 0xFF);
  auto le = [&](size_t at, uint32_t v, int bytes) {
    for (int j = 0; j < bytes; ++j) page[at + size_t(j)] = uint8_t(v >> (8 * j));
  };
  const uint8_t sig[] = {0x42, 0x23, 0x1A, 0xBB}, sig2[] = {0x53, 0x74, 0x98, 0x78};
  std::copy(sig, sig + 4, page.begin());
  le(8, uint32_t(bad.size()), 2);
  for (size_t i = 0; i < bad.size(); ++i) le(10 + 2 * i, bad[i], 2);
  le(4, EffsCrc(page.data() + 8, 2040), 4);
  le(2052, EffsSpareCode(page.data(), 2048), 4);
  std::copy(sig2, sig2 + 4, page.begin() + 2056);
  return page;
}

// Page `page` of the Skip BBT map of a socket with these bad blocks: entry i (16-bit big-endian,
// 1,024 a page) the i-th good block, for the 1,004 - n entries of the map (n its bad blocks).
inline e2e::Bytes SkipBbtMapPage(const std::set<uint32_t>& bad, uint32_t page, uint32_t entries = 1004) {
  e2e::Bytes out(kPage, 0xFF);
  std::vector<uint32_t> good;
  for (uint32_t d = 0; d < kBlocks; ++d)
    if (!bad.count(d)) good.push_back(d);
  const uint32_t per_page = kData / 2, written = entries > bad.size() ? entries - uint32_t(bad.size()) : 0;
  for (uint32_t i = page * per_page; i < (page + 1) * per_page && i < written; ++i) {
    out[2 * (i - page * per_page)] = uint8_t(good[i] >> 8);
    out[2 * (i - page * per_page) + 1] = uint8_t(good[i]);
  }
  return out;
}

}  // namespace skipref

// ---------------------------------------------------------------- DPS boot blocks and fixed partitions
// The DPS skip scheme and the skip scheme with three fixed partitions, from their layouts alone.
namespace skipref {

// The skip placement of the image blocks below count - 4 in `program`; the last four programmed
// image blocks (count - 4 to count - 1) on the four highest good blocks, the last on the highest.
inline std::vector<int> DpsPlacement(const std::set<uint32_t>& bad, uint32_t count, const std::vector<bool>& program) {
  std::vector<bool> skipped(program.begin(), program.begin() + std::min<size_t>(program.size(), count - 4));
  std::vector<int> image_of = Placement(bad, skipped);
  int64_t d = kBlocks - 1;
  for (uint32_t i = count; i-- > count - 4;) {
    while (bad.count(uint32_t(d))) --d;
    if (i < program.size() && program[i]) image_of[uint32_t(d)] = int(i);
    --d;
  }
  return image_of;
}

// Page byte of the block number of DPS table entry k: entries lie at 96 + 48k in the data
// bytes, which stop for the 16 spare bytes of the first 528-byte unit after byte 512.
inline uint32_t DpsEntryBlockAt(uint32_t k) {
  const uint32_t start = 96 + 48 * k;
  return start + 8 + (start > 512 ? 16 : 0);
}

// The line-and-column code of 256 little-endian 16-bit words, from the most significant bit
// CP7..CP0 LP15..LP00, every bit complemented (bit n of the parity words: LP(n), CP(n)).
inline uint32_t DpsCheckCode(const uint8_t* unit) {
  uint32_t lp = 0, cp = 0;
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned w = unit[2 * i] | unsigned(unit[2 * i + 1]) << 8;
    for (unsigned b = 0; b < 16; ++b) {
      if (!((w >> b) & 1)) continue;
      for (unsigned j = 0; j < 8; ++j) lp ^= 1u << (2 * j + ((i >> j) & 1));
      for (unsigned j = 0; j < 4; ++j) cp ^= 1u << (2 * j + ((b >> j) & 1));
    }
  }
  return ~(cp << 16 | lp) & 0xFFFFFF;
}

inline uint32_t DpsWord(const std::vector<uint8_t>& p, uint32_t at) {
  return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}
inline void DpsPutWord(std::vector<uint8_t>& p, uint32_t at, uint32_t v) {
  for (uint32_t i = 0; i < 4; ++i) p[at + i] = uint8_t(v >> (8 * i));
}

// Page 0 of a boot block on a socket with these bad blocks: the word at 52 past every bad block
// at or below it, the bad-block count at 68, the leading increasing run of entries (at most 0 to
// 13) each past the bad blocks at or below it, entry 15 one lower for each bad block at or above
// it, and the check code of each unit's 512 data bytes in its bytes 518 to 520.
inline std::vector<uint8_t> DpsPatchedPage(std::vector<uint8_t> page, const std::set<uint32_t>& bad) {
  uint32_t v = DpsWord(page, 52);
  for (uint32_t b : bad)
    if (b <= v) ++v;
    else break;
  DpsPutWord(page, 52, v);
  DpsPutWord(page, 68, uint32_t(bad.size()));
  uint32_t e[16];
  for (uint32_t k = 0; k < 16; ++k) e[k] = DpsWord(page, DpsEntryBlockAt(k));
  uint32_t run = 14;
  for (uint32_t k = 1; k < 15 && run == 14; ++k)
    if (e[k] <= e[k - 1]) run = k;
  for (uint32_t b : bad)
    for (uint32_t k = 0; k < run; ++k)
      if (b <= e[k]) ++e[k];
  for (auto it = bad.rbegin(); it != bad.rend(); ++it)
    if (*it >= e[15]) --e[15];
  for (uint32_t k = 0; k < run; ++k) DpsPutWord(page, DpsEntryBlockAt(k), e[k]);
  DpsPutWord(page, DpsEntryBlockAt(15), e[15]);
  for (uint32_t u = 0; u < 4; ++u) {
    const uint32_t code = DpsCheckCode(&page[528 * u]);
    for (uint32_t i = 0; i < 3; ++i) page[528 * u + 518 + i] = uint8_t(code >> (8 * i));
  }
  return page;
}

// A partition: its first block, its last block and the blocks of data it holds from its first.
struct FixedPartition {
  uint32_t start, end, length;
};

// The mixed-ECC scheme's three partitions: the X-Loader's block 0, the boot loader's 30 data
// blocks from its start within blocks 1 to 99, the OS image's 640 from its start within 100 to 900.
inline std::vector<FixedPartition> MixedEccPartitions(uint32_t boot, uint32_t os) {
  return {{0, 0, 1}, {boot, 99, 30}, {os, 900, 640}};
}

// Image block start + k of each partition (k below its length, in `program`) on the k-th good
// block from the partition's start; nothing elsewhere.
inline std::vector<int> PartitionPlacement(const std::set<uint32_t>& bad, const std::vector<FixedPartition>& parts,
                                           const std::vector<bool>& program) {
  std::vector<int> image_of(kBlocks, -1);
  for (const FixedPartition& p : parts) {
    uint32_t d = p.start;
    for (uint32_t k = 0; k < p.length; ++k, ++d) {
      while (bad.count(d)) ++d;
      const uint32_t i = p.start + k;
      if (i < program.size() && program[i] && d < kBlocks) image_of[d] = int(i);
    }
  }
  return image_of;
}

}  // namespace skipref
