// What a device must hold after a job of the MTK MTD partition scheme or of the XOR-remapped
// partition scheme, worked out from the partitions and the socket's factory bad blocks alone.
//
// MTK MTD: partitions by physical start and data size in bytes (sizes rounded up to whole
// blocks); the image holds the data back to back; image block i of a partition's data goes to
// the device's (start + i)-th good block counted from block 0 (every bad block below moves it).
// A socket on which a programmed block would land past the device fails.
//
// XOR remapping, this part: logical block L is device block (31 - L / 32) x 32 + L mod 32 (the
// device's 32-block groups in reverse order) and back by the same formula. The partitions are
// the QMP scheme's in logical blocks: each keeps its data blocks in order, skipping the bad
// blocks (in logical numbers) inside itself; more bad blocks than End - Start + 1 - Length fail
// the socket.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mtdxorref {

const uint32_t kDevBlocks = 1024;
const uint32_t kBlockBytes = 2048 * 64;  // main-area bytes of a block
const uint32_t kNone = 0xFFFFFFFFu;

struct Device {
  bool fails = false;
  std::vector<long> image_of = std::vector<long>(kDevBlocks, -1);  // per device block: image block, -1 erased
};

// ---------------------------------------------------------------- MTK MTD

struct MtdPart {
  uint32_t phys_start;  // bytes; kNone: not given
  uint32_t size;        // bytes; kNone: not given
};

inline std::map<std::string, uint32_t> MtdParams(const std::vector<MtdPart>& parts) {
  std::map<std::string, uint32_t> v;
  for (size_t n = 0; n < parts.size(); ++n) {
    const std::string pre = "Partition " + std::to_string(n);
    if (parts[n].phys_start != kNone) v[pre + " Physical Start"] = parts[n].phys_start;
    if (parts[n].size != kNone) v[pre + " Data Size"] = parts[n].size;
  }
  return v;
}

// image_blocks: the blocks the image file holds (all of them data).
inline Device Mtd(const std::vector<MtdPart>& parts, const std::set<uint32_t>& bad, uint32_t image_blocks) {
  Device d;
  uint32_t data_start = 0;
  for (const MtdPart& p : parts) {
    const uint32_t blocks = p.size == kNone ? 0 : (p.size + kBlockBytes - 1) / kBlockBytes;
    if (p.phys_start != kNone) {
      for (uint32_t i = 0; i < blocks && data_start + i < image_blocks; ++i) {
        // The (nominal)-th good block from block 0.
        const uint32_t nominal = p.phys_start / kBlockBytes + i;
        uint32_t dev = 0, good = 0;
        for (; dev < kDevBlocks; ++dev)
          if (!bad.count(dev) && good++ == nominal) break;
        if (dev >= kDevBlocks) {
          d.fails = true;
          continue;
        }
        d.image_of[dev] = long(data_start + i);
      }
    }
    data_start += blocks;
  }
  if (d.fails) d.image_of.assign(kDevBlocks, -1);
  return d;
}

// ---------------------------------------------------------------- XOR remapping

inline uint32_t Remap(uint32_t block) { return (31 - block / 32) * 32 + block % 32; }

struct QmpPart {
  uint32_t start, end, length;  // logical blocks
};

inline std::map<std::string, uint32_t> QmpParams(const std::vector<QmpPart>& parts) {
  std::map<std::string, uint32_t> v;
  for (size_t i = 0; i < 16; ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1);
    v[n + " Start"] = i < parts.size() ? parts[i].start : kNone;
    v[n + " End"] = i < parts.size() ? parts[i].end : kNone;
    v[n + " Length"] = i < parts.size() ? parts[i].length : 0;
  }
  return v;
}

// The partitions follow each other from logical block 0; image_blocks: the blocks the file holds.
inline Device Xor(const std::vector<QmpPart>& parts, const std::set<uint32_t>& bad, uint32_t image_blocks,
                  std::vector<int>* short_parts = nullptr) {
  Device d;
  std::set<uint32_t> logical_bad;
  for (uint32_t b : bad) logical_bad.insert(Remap(b));
  for (size_t j = 0; j < parts.size(); ++j) {
    const QmpPart& p = parts[j];
    uint32_t in = 0;
    for (uint32_t l : logical_bad) in += l >= p.start && l <= p.end;
    if (in > p.end - p.start + 1 - p.length) {
      d.fails = true;
      if (short_parts) short_parts->push_back(int(j));
    }
    uint32_t m = p.start;
    for (uint32_t k = p.start; k < p.start + p.length; ++k, ++m) {
      while (logical_bad.count(m)) ++m;
      if (k < image_blocks) d.image_of[Remap(m)] = long(k);
    }
  }
  if (d.fails) d.image_of.assign(kDevBlocks, -1);
  return d;
}

}  // namespace mtdxorref
