// What a multi-bad-block-scheme job leaves on one socket, worked out from the layout's rules: the
// partitions up to the first zone limit keep their data blocks in place and leave a bad one
// out, those up to the second keep pairs of blocks from Start in place and leave out a pair
// holding a bad block, the rest put their data blocks on the good blocks from Start on. A
// partition with no good block (no good pair), or more bad blocks than Size - Length, fails
// the socket, which then keeps its device as it came.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace mbbsref {

const uint32_t kNone = 0xFFFFFFFFu;

struct Partition {
  uint32_t start = kNone, length = 0, size = 0;
};

struct Device {
  std::vector<long> image_of;  // per device block, -1: nothing programmed
  bool fails = false;
};

inline std::vector<std::pair<std::string, uint32_t>> Params(const std::vector<Partition>& parts) {
  std::vector<std::pair<std::string, uint32_t>> out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].start == kNone) continue;
    const std::string pre = "ALG_MBBS: Partition " + std::to_string(i);
    out.push_back({pre + " Start", parts[i].start});
    out.push_back({pre + " Length", parts[i].length});
    out.push_back({pre + " Size", parts[i].size});
  }
  return out;
}

// used: the image blocks that hold data.
inline Device Expect(const std::vector<Partition>& parts, uint32_t bbs0, uint32_t bbs1, const std::set<uint32_t>& bad,
                     const std::set<uint32_t>& used, uint32_t blocks = 1024) {
  Device d;
  d.image_of.assign(blocks, -1);
  auto is_bad = [&](uint32_t b) { return bad.count(b) != 0; };
  for (uint32_t i = 0; i < parts.size(); ++i) {
    const Partition& p = parts[i];
    if (p.start == kNone) continue;
    const uint32_t end = p.start + p.size - 1;
    auto data = [&](uint32_t b) { return b < p.start + p.length && used.count(b) != 0; };
    if (i <= bbs0) {
      bool any = false;
      for (uint32_t b = p.start; b <= end; ++b) {
        any = any || !is_bad(b);
        if (!is_bad(b) && data(b)) d.image_of[b] = long(b);
      }
      d.fails = d.fails || !any;
    } else if (i <= bbs1) {
      bool any = false;
      for (uint32_t b = p.start; b + 1 <= end; b += 2) {
        if (is_bad(b) || is_bad(b + 1)) continue;
        any = true;
        for (uint32_t k : {b, b + 1})
          if (data(k)) d.image_of[k] = long(k);
      }
      d.fails = d.fails || !any;
    } else {
      uint32_t n = 0;
      for (uint32_t b = p.start; b <= end; ++b) n += is_bad(b);
      d.fails = d.fails || n > p.size - p.length;
      uint32_t dev = p.start;
      for (uint32_t k = p.start; k < p.start + p.length; ++k, ++dev) {
        while (is_bad(dev)) ++dev;
        if (used.count(k) && dev < blocks) d.image_of[dev] = long(k);
      }
    }
  }
  if (d.fails) d.image_of.assign(blocks, -1);
  return d;
}

}  // namespace mbbsref
