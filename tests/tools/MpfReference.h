// What a device must hold after a multi-partition job, worked out from the partitions and the
// socket's factory bad blocks alone: the image is a picture of the whole device, each partition
// keeps its data blocks (Start to Start + Length - 1) in order and skips the bad blocks inside
// itself, the blocks after its data up to its End absorb them, and every other block stays
// erased. A partition with more bad blocks than End - Start + 1 - Length fails the socket.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mpfref {

const uint32_t kAbsent = 0xFFFFFFFFu;

struct Partition {
  uint32_t start = kAbsent;  // kAbsent: the partition is not in the job
  uint32_t end = kAbsent;
  uint32_t length = 0;
};

// The 48 job parameters of 16 partitions; the ones not given are absent.
inline std::map<std::string, uint32_t> Params(const std::vector<Partition>& parts) {
  std::map<std::string, uint32_t> v;
  for (size_t i = 0; i < 16; ++i) {
    const Partition p = i < parts.size() ? parts[i] : Partition{};
    const std::string n = "QMP Partition " + std::to_string(i + 1);
    v[n + " Start"] = p.start;
    v[n + " End"] = p.end;
    v[n + " Length"] = p.length;
  }
  return v;
}

struct Device {
  std::vector<int> short_parts;  // partitions (index from 0) with too few good blocks
  bool base_fails = false;       // block 0 bad, or more bad blocks than the device may have
  std::vector<long> image_of;    // per device block: the image block it holds, -1 erased
  bool Fails() const { return base_fails || !short_parts.empty(); }
};

// image_blocks: the blocks the data file holds; data beyond it is not programmed. max_bad: the
// bad blocks a device may have.
inline Device Expect(const std::vector<Partition>& parts, const std::set<uint32_t>& bad, uint32_t dev_blocks,
                     uint32_t image_blocks, uint32_t max_bad) {
  Device d;
  d.base_fails = bad.count(0) || bad.size() > max_bad;
  d.image_of.assign(dev_blocks, -1);
  for (size_t j = 0; j < parts.size(); ++j) {
    const Partition& p = parts[j];
    if (p.start == kAbsent) continue;
    uint32_t in_part = 0;
    for (uint32_t b : bad) in_part += (b >= p.start && b <= p.end);
    if (in_part > p.end - p.start + 1 - p.length) d.short_parts.push_back(int(j));
    uint32_t dev = p.start;
    for (uint32_t k = p.start; k < p.start + p.length; ++k, ++dev) {
      while (bad.count(dev)) ++dev;
      if (k < image_blocks && dev < dev_blocks) d.image_of[dev] = long(k);
    }
  }
  return d;
}

// A plain skip placement: image block i on the i-th good block.
inline Device ExpectSkip(const std::set<uint32_t>& bad, uint32_t dev_blocks, uint32_t image_blocks) {
  Device d;
  d.image_of.assign(dev_blocks, -1);
  for (uint32_t i = 0, dev = 0; i < image_blocks; ++i, ++dev) {
    while (bad.count(dev)) ++dev;
    d.image_of[dev] = long(i);
  }
  return d;
}

}  // namespace mpfref
