// What a device must hold after a job of the schemes that number their partitions their own
// way, worked out from the layouts alone: the counted partitions with a data offset (and the
// NComputing form's one-to-one first partition), the code-and-file-system schemes, and the Palm
// three-partition scheme. Each gives, per device block, the image block it holds (-1 erased) and
// whether the socket fails.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ownref {

const uint32_t kAbsent = 0xFFFFFFFFu;
const uint32_t kDevBlocks = 1024;

// The n-th good block (from 0) at or after from; past the device as it comes.
inline uint64_t NthGood(const std::set<uint32_t>& bad, uint64_t from, uint64_t n) {
  uint64_t b = from;
  for (;; ++b) {
    if (bad.count(uint32_t(b))) continue;
    if (n == 0) return b;
    --n;
  }
}

struct Device {
  std::vector<long> image_of = std::vector<long>(kDevBlocks, -1);
  bool fails = false;           // the scheme fails the socket after the scan: nothing programmed
  long program_fails_at = -1;   // image block whose placement lies past the device, -1 none
};

// ---------------------------------------------------------------- counted partitions

struct Partition {
  uint32_t start = kAbsent, end = kAbsent, length = 0;
};

// "QMP Max Partitions", "QMP Data Offset" (bytes: offset_blocks x 64 x 2112) and the partitions
// numbered from 0.
inline std::map<std::string, uint32_t> CountedParams(const std::vector<Partition>& parts, uint32_t offset_blocks) {
  std::map<std::string, uint32_t> v = {{"QMP Max Partitions", uint32_t(parts.size())},
                                       {"QMP Data Offset", offset_blocks * 64 * 2112}};
  for (size_t j = 0; j < parts.size(); ++j) {
    const std::string n = "QMP Partition " + std::to_string(j);
    v[n + " Start"] = parts[j].start;
    v[n + " End"] = parts[j].end;
    v[n + " Length"] = parts[j].length;
  }
  return v;
}

// Image block offset + d carries device block d's data: partition j's data image blocks go to
// the good blocks of Start..End in order. With one_to_one the first partition's image blocks go
// to their own device blocks, a bad one left out (a hole), and a bad block 7 fails the socket
// when any later partition is present. image_blocks: the blocks the image holds data in.
inline Device Counted(const std::vector<Partition>& parts, uint32_t offset, bool one_to_one,
                      const std::set<uint32_t>& bad, uint32_t image_blocks) {
  Device d;
  bool later = false;
  for (size_t j = 0; j < parts.size(); ++j) {
    const Partition& p = parts[j];
    if (p.start == kAbsent) continue;
    const bool holes = one_to_one && j == 0;
    later = later || (j > 0);
    uint32_t in_part = 0;
    for (uint32_t b : bad) in_part += b >= p.start && b <= p.end;
    if (!holes && in_part > p.end - p.start + 1 - p.length) d.fails = true;
    for (uint32_t i = 0; i < p.length; ++i) {
      const uint32_t img = p.start + offset + i;
      if (img >= image_blocks) continue;
      const uint64_t dev = holes ? p.start + i : NthGood(bad, p.start, i);
      if (holes && bad.count(uint32_t(dev))) continue;
      d.image_of[dev] = long(img);
    }
  }
  if (one_to_one && later && bad.count(7)) d.fails = true;
  return d;
}

// ---------------------------------------------------------------- code and file system

enum EfsForm { EFS_REFERENCE, EFS_6280, EFS_SKIP };

// Code image blocks 0..code-1 on the good blocks from 0; file-system image blocks img_fs..
// prog_blocks-1 on the good blocks from dev_fs. The padding dev_fs - code must hold the bad
// blocks up to dev_fs (6280: all of them); the reference form needs dev_fs good.
inline Device Efs(EfsForm form, uint32_t code, uint32_t img_fs, uint32_t dev_fs, const std::set<uint32_t>& bad,
                  uint32_t image_blocks, uint32_t prog_blocks) {
  Device d;
  const uint32_t padding = dev_fs - code;
  uint32_t before = 0;
  for (uint32_t b : bad) before += b <= dev_fs;
  if (form == EFS_REFERENCE && bad.count(dev_fs)) d.fails = true;
  if (form == EFS_6280 && bad.size() > padding) d.fails = true;
  if (before > padding) d.fails = true;
  for (uint32_t k = 0; k < code && k < image_blocks; ++k) d.image_of[NthGood(bad, 0, k)] = long(k);
  for (uint32_t k = img_fs; k < prog_blocks && k < image_blocks; ++k) {
    const uint64_t dev = NthGood(bad, dev_fs, k - img_fs);
    if (dev >= kDevBlocks) {
      d.program_fails_at = long(k);
      break;
    }
    d.image_of[dev] = long(k);
  }
  return d;
}

// ---------------------------------------------------------------- Palm

struct Palm {
  uint32_t boot_max, tokens_max, tokens_start, os_start;
  std::map<std::string, uint32_t> Params() const {
    return {{"PMP: BootCode Parition MaxBB", boot_max},
            {"PMP: Tokens Parition MaxBB", tokens_max},
            {"PMP: Tokens Parition Physical Block starts", tokens_start},
            {"PMP: OS Image Parition Physical Block starts", os_start}};
  }
};

// Boot code 0..tokens_start-1, tokens tokens_start..os_start-1, each with its last *_max blocks
// spare; OS image from os_start. Image block b of a partition goes to the (b - first)-th good
// block from the partition's first block. A partition with more bad blocks than spare ones
// fails the socket. prog_blocks: 1,024 - the device's bad-block maximum + both spare counts.
inline Device PalmLayout(const Palm& p, const std::set<uint32_t>& bad, uint32_t image_blocks, uint32_t prog_blocks) {
  Device d;
  uint32_t boot = 0, tokens = 0;
  for (uint32_t b : bad) {
    boot += b < p.tokens_start;
    tokens += b >= p.tokens_start && b < p.os_start;
  }
  d.fails = boot > p.boot_max || tokens > p.tokens_max;
  for (uint32_t b = 0; b < prog_blocks && b < image_blocks; ++b) {
    if ((b >= p.tokens_start - p.boot_max && b < p.tokens_start) || (b >= p.os_start - p.tokens_max && b < p.os_start))
      continue;  // spare tails carry nothing
    const uint32_t first = b < p.tokens_start ? 0 : b < p.os_start ? p.tokens_start : p.os_start;
    d.image_of[NthGood(bad, first, b - first)] = long(b);
  }
  return d;
}

}  // namespace ownref
