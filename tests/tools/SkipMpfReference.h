// What a device must hold after a whole skip-partition job, worked out from the partitions alone,
// without the scheme:
//  - partitions are given in pages: Start and End round down to blocks, Length up;
//  - an image block the job programs goes onto the next good block of its own partition (in the
//    pair range of the V21 form, each pair onto the next two consecutive good blocks);
//  - a partition with more bad blocks than it may absorb, or whose programmed block lands past
//    its End, fails the socket at power-up, and that device stays as it came.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "sim/SimNand.h"

namespace smpref {

const uint32_t kPages = sim::SimNand::kPagesPerBlock;
const uint32_t kBlocks = sim::SimNand::kBlocks;
const uint32_t kMaxBad = 20;  // the part's "BB: max allowed"

enum Form { SMP, OMAP, NO_OMAP, V21, PHOENIX };

struct PageSpan {
  uint32_t start, end, length;  // pages
};

struct Layout {
  Form form;
  std::vector<PageSpan> parts;
  uint32_t file_blocks;
  uint32_t range_start = 0, range_end = 0;  // V21
  uint32_t phoenix_length = 0;
};

struct Expected {
  std::vector<int> short_parts;  // partitions (from 0) that fail the socket
  std::vector<long> source;      // per device block: the image block it holds, -1 erased
};

inline Expected Reference(const Layout& l, const std::set<uint32_t>& bad) {
  struct P {
    uint32_t s, e, len, img_first, dev_first, allowed;
  };
  std::vector<P> parts;
  if (l.form == PHOENIX) {
    const uint32_t spare = kBlocks - 8 - l.phoenix_length;
    parts = {{0, 7, 4, 0, 0, 4}, {8, kBlocks - 1, l.phoenix_length, 4, 8, spare < 20 ? spare : kMaxBad}};
  } else {
    for (size_t j = 0; j < l.parts.size(); ++j) {
      const PageSpan& g = l.parts[j];
      P p{g.start / kPages, g.end / kPages, (g.length + kPages - 1) / kPages, 0, 0, 0};
      p.img_first = p.dev_first = p.s;
      if (l.form == OMAP && j == 0) p.len = p.e - p.s;  // all but its last block hold copies
      p.allowed = p.e - p.s + 1 - p.len;
      parts.push_back(p);
    }
  }
  // The blocks the job programs: the file's, less those the form flags unused, plus those it
  // flags used.
  std::vector<bool> used(kBlocks);
  for (uint32_t k = 0; k < kBlocks; ++k) used[k] = k < l.file_blocks;
  for (size_t j = 0; j < parts.size(); ++j) {
    const P& p = parts[j];
    const bool tail_flagged = (l.form == SMP || l.form == V21) || ((l.form == OMAP || l.form == NO_OMAP) && j > 0);
    for (uint32_t k = p.s + p.len; k <= p.e && tail_flagged; ++k) used[k] = false;
    if (l.form == OMAP && j == 0)
      for (uint32_t k = p.s; k <= p.e; ++k) used[k] = k < p.e;
  }
  if (l.form == SMP || l.form == V21)
    for (uint32_t k = 0; k < kBlocks; ++k) {
      bool inside = false;
      for (const P& p : parts) inside = inside || (k >= p.s && k <= p.e);
      if (!inside) used[k] = false;
    }
  if (l.form == PHOENIX)
    for (uint32_t k = 0; k < kBlocks; ++k) used[k] = k <= l.phoenix_length + 3;

  std::vector<long> target(kBlocks, -1);
  std::vector<int> owner(kBlocks, -1);
  auto good = [&](uint64_t b) { return b < kBlocks && !bad.count(uint32_t(b)); };
  for (size_t j = 0; j < parts.size(); ++j) {
    const P& p = parts[j];
    const bool pairs = l.form == V21 && l.range_start >= p.s && l.range_end <= p.e;
    uint64_t m = p.dev_first;
    for (uint64_t k = p.img_first; k <= p.e; ++k) {
      if (pairs && k >= l.range_start && k <= l.range_end) {
        while (!(good(m) && good(m + 1)) && m < kBlocks) m += 2;  // pairs move two at a time
        target[k] = long(m), target[k + 1] = long(m + 1);
        owner[k] = owner[k + 1] = int(j);
        ++k, m += 2;
        continue;
      }
      while (!good(m) && m < kBlocks) ++m;
      target[k] = long(m), owner[k] = int(j);
      ++m;
    }
  }
  Expected x;
  x.source.assign(kBlocks, -1);
  std::set<int> short_parts;
  for (size_t j = 0; j < parts.size(); ++j) {
    uint32_t n = 0;
    for (uint32_t b : bad) n += b >= parts[j].s && b <= parts[j].e;
    if (n > parts[j].allowed) short_parts.insert(int(j));
  }
  for (uint32_t k = 0; k < kBlocks; ++k)
    if (used[k] && owner[k] >= 0 && target[k] > long(parts[size_t(owner[k])].e)) short_parts.insert(owner[k]);
  x.short_parts.assign(short_parts.begin(), short_parts.end());
  for (uint32_t k = 0; k < kBlocks; ++k)
    if (used[k] && owner[k] >= 0 && target[k] < long(kBlocks))
      x.source[size_t(target[k])] = (l.form == OMAP && k <= parts[0].e) ? 0 : long(k);
  return x;
}

}  // namespace smpref
