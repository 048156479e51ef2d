// What a device must hold after a whole job with one of the skip schemes, worked out from the
// devices as they went in, the image and the scheme's rules, without asking the scheme:
//  - a block is bad when, on one of its mark pages (0 and 1), every spare byte of the scheme's
//    mark rule differs from 0xFF; a bad block keeps exactly what it held before the job;
//  - image block i (below the scheme's block count, and in the host's program map) lands on the
//    i-th good block counted from device block 0; empty image blocks keep their place;
//  - every other good block is erased.
// Schemes with more rules: the engine may write a mark pattern over every page of a bad block
// (MarkEveryPage), and a socket that failed before anything was written keeps its device as it
// came (Unchanged).
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/SimNand.h"

namespace skipref {

const uint32_t kPage = sim::SimNand::kPageBytes;
const uint32_t kData = sim::SimNand::kPageData;
const uint32_t kPages = sim::SimNand::kPagesPerBlock;
const uint32_t kBlocks = sim::SimNand::kBlocks;
const size_t kBlockBytes = size_t(kPage) * kPages;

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

// Page p of image block i into `out` (kPage bytes).
using ImagePage = std::function<void(uint32_t i, uint32_t p, uint8_t* out)>;

inline ImagePage PagesOf(const std::vector<uint8_t>& image) {
  return [&image](uint32_t i, uint32_t p, uint8_t* out) {
    std::copy_n(image.data() + size_t(i) * kBlockBytes + size_t(p) * kPage, kPage, out);
  };
}

// The first difference between the device and what it must hold, "" when there is none.
inline std::string Difference(const sim::SimNand& dev, const Contents& before, const std::set<uint32_t>& bad,
                              const std::vector<int>& image_of, const ImagePage& image) {
  std::vector<uint8_t> got(kPage), want(kPage);
  for (uint32_t d = 0; d < kBlocks; ++d) {
    for (uint32_t p = 0; p < kPages; ++p) {
      const uint32_t page = d * kPages + p;
      dev.ReadRaw(page, got.data());
      const char* what;
      if (bad.count(d)) {
        const auto it = before.find(page);
        if (it != before.end())
          want = it->second;
        else
          std::fill(want.begin(), want.end(), 0xFF);
        what = "bad block as it was";
      } else if (image_of[d] >= 0) {
        want.resize(kPage);
        image(uint32_t(image_of[d]), p, want.data());
        what = "image block";
      } else {
        std::fill(want.begin(), want.end(), 0xFF);
        what = "erased";
      }
      if (got != want) {
        const size_t at = size_t(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
        std::ostringstream s;
        s << "block " << d << " page " << p << " byte " << at << ": 0x" << std::hex << int(got[at]) << " where 0x"
          << int(want[at]) << std::dec << " (" << what;
        if (image_of[d] >= 0 && !bad.count(d)) s << " " << image_of[d];
        s << ")";
        return s.str();
      }
    }
  }
  return "";
}

// The first difference between the device and what it held before the job, "" when none.
inline std::string Unchanged(const sim::SimNand& dev, const Contents& before) {
  std::set<uint32_t> every;
  for (uint32_t d = 0; d < kBlocks; ++d) every.insert(d);
  return Difference(dev, before, every, std::vector<int>(kBlocks, -1), [](uint32_t, uint32_t, uint8_t*) {});
}

}  // namespace skipref
