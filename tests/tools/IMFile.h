// A small IM-file builder for the MTK V310 tests: the header, the boot-region and image records
// and the control list in block 0 (the list from page 1 on, over the main areas only), and the
// file-system regions' headers and maps at their first blocks; every other block that a record
// names holds a pattern of its own (main and spare), erased at main byte 2000 of pages 0 and 1,
// which the sector layout writes at the device's mark position, and at spare bytes 0-1 of page
// 0, the good indicator the target reads (device bytes 512-513).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/MTKReference.h"

namespace imfile {

using Bytes = std::vector<uint8_t>;

const uint32_t kMain = 2048, kSpare = 64, kPage = kMain + kSpare, kPages = 64;
const size_t kBlock = size_t(kPage) * kPages;
const uint32_t kRecordsAt = 64;   // raw offset of the boot-region records
const uint32_t kCtrlAt = kPage;   // raw offset of the control list (page 1)

struct Record {
  uint32_t start, count, flags, max;
};
// A region: at image block `at`, its data dataOffset blocks on, then mappedCount mapped blocks.
struct Region {
  uint32_t at, dataOffset, groupCount, mappedCount, firstSlot, dataBytes;
  std::vector<uint32_t> map;  // device block << 8 | group
  uint32_t DataBlocks() const { return (dataBytes + kPages * kMain - 1) / (kPages * kMain); }
  uint32_t Blocks() const { return dataOffset + DataBlocks() + mappedCount; }
};

using mtkref::Put16;
using mtkref::Put32;
// A raw offset moved on by n main-area bytes (spare areas skipped).
inline size_t MainStep(size_t raw, size_t n) {
  while (n) {
    const size_t in = raw % kPage;
    if (in >= kMain) {
      raw += kPage - in;
      continue;
    }
    const size_t k = n < kMain - in ? n : kMain - in;
    raw += k;
    n -= k;
  }
  return raw;
}
inline void PutMain32(Bytes& b, size_t raw, size_t main_off, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[MainStep(raw, main_off + i)] = uint8_t(v >> (8 * i));
}

// The byte of the pattern at a raw offset of image block `blk`.
inline uint8_t PatternByte(uint32_t blk, size_t in_block) { return uint8_t(blk * 29 + in_block * 7 + (in_block >> 9)); }

struct File {
  uint32_t blocks = 32;
  uint32_t pageSize = 2048, blockSize = 128, ioWidth = 8, featureSet = 0, fdmVer = 0x500, eccVer = 3, imexVer = 1;
  std::vector<Record> boot, images;
  std::vector<uint32_t> ctrl;
  std::vector<Region> regions;
  std::vector<uint32_t> extra;  // further blocks filled with the pattern

  void Fill(Bytes& img, uint32_t blk) const {
    for (size_t i = 0; i < kBlock; ++i) {
      const size_t page = i / kPage, in = i % kPage;
      const bool erased = (page < 2 && in == 2000) || (page == 0 && (in == kMain || in == kMain + 1));
      img[blk * kBlock + i] = erased ? 0xFF : PatternByte(blk, i);
    }
  }

  Bytes Build() const {
    Bytes img(blocks * kBlock, 0xFF);
    auto fill_range = [&](uint32_t start, uint32_t count) {
      for (uint32_t b = start; b < start + count && b < blocks; ++b) Fill(img, b);
    };
    for (const Record& r : boot) fill_range(r.start, r.count);
    for (const Record& r : images)
      if (!(r.flags & 0x04)) fill_range(r.start, r.count);
    for (uint32_t b : extra) Fill(img, b);
    for (const Region& r : regions) {
      fill_range(r.at, r.Blocks());
      const size_t h = r.at * kBlock;
      const uint32_t w[12] = {r.dataOffset, r.groupCount, uint32_t(r.map.size()), r.mappedCount, 0, r.firstSlot, 0,
                              r.dataBytes, 0, 0, 0, 0};
      for (size_t i = 0; i < 12; ++i) Put32(img, h + 4 * i, w[i]);
      for (size_t e = 0; e < r.map.size(); ++e) Put32(img, h + 48 + 4 * e, r.map[e]);
    }
    // Block 0: the header and records in page 0, the list from page 1.
    for (size_t i = 0; i < kPage * 2 + ctrl.size() * 4 + kPage; ++i)
      if (i < kBlock) img[i] = 0xFF;
    Put16(img, 0, pageSize);
    Put16(img, 2, blockSize);
    img[8] = uint8_t(ioWidth);
    img[9] = uint8_t(featureSet);
    img[10] = uint8_t(featureSet >> 8);
    img[11] = uint8_t(featureSet >> 16);
    Put16(img, 12, fdmVer);
    Put16(img, 14, eccVer);
    Put32(img, 16, imexVer);
    const uint32_t images_at = kRecordsAt + 16 * uint32_t(boot.size());
    Put32(img, 32, kRecordsAt);
    Put32(img, 36, images_at);
    Put32(img, 40, kCtrlAt);
    Put16(img, 44, uint32_t(boot.size()));
    Put16(img, 46, uint32_t(images.size()));
    auto put_rec = [&](size_t at, const Record& r) {
      Put32(img, at, r.start);
      Put32(img, at + 4, r.count);
      Put32(img, at + 8, r.flags);
      Put32(img, at + 12, r.max);
    };
    for (size_t i = 0; i < boot.size(); ++i) put_rec(kRecordsAt + 16 * i, boot[i]);
    for (size_t i = 0; i < images.size(); ++i) put_rec(images_at + 16 * i, images[i]);
    PutMain32(img, kCtrlAt, 0, uint32_t(ctrl.size()));
    for (size_t i = 0; i < ctrl.size(); ++i) PutMain32(img, kCtrlAt, 4 + 4 * i, ctrl[i]);
    return img;
  }
};

// Boot regions 1-2 and 3 (two list positions reserved); code images 4-6 (the code header block,
// five reserved), 7-8 (a mapping table), 9-11 (rotated, a mapping table), 12 (U-image), 13
// (B-image); an FS image from block 16 with two regions. The list: device blocks 0-3, then 204,
// 205, ... so that list positions and device blocks differ behind the boot regions. Region A:
// header block 16, data 17-18 (66 pages), mapped 19-21, groups 0 and 1 alternating over device
// blocks 500-539, slots from 20. Region B: header 22, data 23, mapped 24, one group over
// 600-609, slots from 4.
inline File Standard() {
  File f;
  f.blocks = 28;
  f.boot = {{1, 2, 0, 0}, {3, 1, 0, 2}};
  f.images = {{4, 3, 0, 5}, {7, 2, 0x01, 0}, {9, 3, 0x40, 0}, {12, 1, 0x10, 0}, {13, 1, 0x80, 0}, {16, 9, 0x04, 0}};
  for (uint32_t i = 0; i < 100; ++i) f.ctrl.push_back(i < 4 ? i : 200 + i);
  Region a{16, 1, 2, 3, 20, 66 * 2048, {}};
  for (uint32_t e = 0; e < 40; ++e) a.map.push_back((500 + e) << 8 | (e % 2));
  Region b{22, 1, 1, 1, 4, 1000, {}};
  for (uint32_t e = 0; e < 10; ++e) b.map.push_back((600 + e) << 8);
  f.regions = {a, b};
  return f;
}

// The smallest file a job takes: no records, an empty list.
inline Bytes Empty(uint32_t blocks = 4) {
  File f;
  f.blocks = blocks;
  return f.Build();
}

}  // namespace imfile
