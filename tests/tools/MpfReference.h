// What a device must hold after a multi-partition job, worked out from the partitions and the
// socket's factory bad blocks alone: the image is a picture of the whole device, each partition
// keeps its data blocks (Start to Start + Length - 1) in order and skips the bad blocks inside
// itself, the blocks after its data up to its End absorb them, and every other block stays
// erased. A partition with more bad blocks than End - Start + 1 - Length fails the socket.
#pragma once
#include <algorithm>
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

// The 48 job parameters of 16 partitions; the ones not given are absent. `prefix` names them
// ("QMP", or "IMP" for the Infinion scheme).
inline std::map<std::string, uint32_t> Params(const std::vector<Partition>& parts, const std::string& prefix = "QMP") {
  std::map<std::string, uint32_t> v;
  for (size_t i = 0; i < 16; ++i) {
    const Partition p = i < parts.size() ? parts[i] : Partition{};
    const std::string n = prefix + " Partition " + std::to_string(i + 1);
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
// bad blocks a device may have. last_tail_used: the blocks after partition 16's data keep the
// host's state (used where the file holds them), so they are placed as its data are and must
// find good blocks before its End too.
inline Device Expect(const std::vector<Partition>& parts, const std::set<uint32_t>& bad, uint32_t dev_blocks,
                     uint32_t image_blocks, uint32_t max_bad, bool last_tail_used = false) {
  Device d;
  d.base_fails = bad.count(0) || bad.size() > max_bad;
  d.image_of.assign(dev_blocks, -1);
  for (size_t j = 0; j < parts.size(); ++j) {
    const Partition& p = parts[j];
    if (p.start == kAbsent) continue;
    uint32_t placed = p.length;
    if (last_tail_used && j == 15 && image_blocks > p.start + p.length)
      placed = (image_blocks < p.end + 1 ? image_blocks : p.end + 1) - p.start;
    uint32_t in_part = 0;
    for (uint32_t b : bad) in_part += (b >= p.start && b <= p.end);
    if (in_part > p.end - p.start + 1 - placed) d.short_parts.push_back(int(j));
    uint32_t dev = p.start;
    for (uint32_t k = p.start; k < p.start + placed; ++k, ++dev) {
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

// Marks a test writes on a device before the job: zero bytes at page offsets (the spare area
// from byte 2,048 on) of some pages of a block; every other byte of the block erased.
struct Mark {
  uint32_t block;
  std::vector<uint32_t> pages;
  std::vector<uint32_t> bytes;
};

// The block's pages as the mark leaves them.
inline std::vector<std::vector<uint8_t>> MarkedBlock(const Mark& m, uint32_t page_bytes, uint32_t pages) {
  std::vector<std::vector<uint8_t>> out(pages, std::vector<uint8_t>(page_bytes, 0xFF));
  for (uint32_t p : m.pages)
    for (uint32_t b : m.bytes) out[p][b] = 0x00;
  return out;
}

// The scan's rule for a table of alternatives: a block is bad when, on one of the pages read
// (`pages`), every one of the bytes `alternatives` reads other than 0xFF.
inline bool BadByAlternatives(const Mark& m, const std::vector<uint32_t>& pages, const std::vector<uint32_t>& alternatives) {
  for (uint32_t p : pages) {
    if (std::find(m.pages.begin(), m.pages.end(), p) == m.pages.end()) continue;
    bool all = true;
    for (uint32_t a : alternatives) all = all && std::find(m.bytes.begin(), m.bytes.end(), a) != m.bytes.end();
    if (all) return true;
  }
  return false;
}

// The main-area rule: a block is bad when any of the bytes `bytes` of any of the pages `pages`
// reads other than 0xFF.
inline bool BadByAnyByte(const Mark& m, const std::vector<uint32_t>& pages, const std::vector<uint32_t>& bytes) {
  for (uint32_t p : pages)
    for (uint32_t b : bytes)
      if (std::find(m.pages.begin(), m.pages.end(), p) != m.pages.end() &&
          std::find(m.bytes.begin(), m.bytes.end(), b) != m.bytes.end())
        return true;
  return false;
}

// ---------------------------------------------------------------- bad-block list pages (0xed)
// Pages 0 to 2 of device block 0 hold the list page, page 3 the status page, each of 2,048 +
// 64 bytes, written from their layouts: CRC-16 0x8005 MSB first from 0x4F4E, stored low byte
// first; each 512-byte sector's BCH code (the generator's 13 bytes below) at spare 4 + 14k.
namespace btss {

const uint8_t kGenerator[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

// Bit by bit, from the definition.
inline uint16_t Crc16(const uint8_t* data, size_t len) {
  uint16_t reg = 0x4F4E;
  for (size_t i = 0; i < len; ++i)
    for (int b = 7; b >= 0; --b) {
      const bool top = ((reg >> 15) ^ (data[i] >> b)) & 1;
      reg = uint16_t(reg << 1);
      if (top) reg ^= 0x8005;
    }
  return reg;
}

// The 13 parity bytes of a 512-byte sector: m(x) x^104 mod g(x) by long division, the highest
// power in the first byte's most significant bit.
inline std::vector<uint8_t> Parity(const uint8_t* sector) {
  std::vector<uint8_t> r(104, 0);  // r[k]: coefficient of x^k
  for (size_t i = 0; i < 512; ++i)
    for (int b = 7; b >= 0; --b) {
      const bool top = r[103] ^ ((sector[i] >> b) & 1);
      for (size_t k = 103; k > 0; --k) r[k] = r[k - 1];
      r[0] = 0;
      if (top)
        for (size_t k = 0; k < 104; ++k) r[k] ^= (kGenerator[(103 - k) / 8] >> (7 - (103 - k) % 8)) & 1;
    }
  std::vector<uint8_t> out(13, 0);
  for (size_t k = 0; k < 104; ++k)
    if (r[k]) out[(103 - k) / 8] |= uint8_t(0x80 >> ((103 - k) % 8));
  return out;
}

inline void PutChecks(std::vector<uint8_t>& page) {
  for (size_t k = 0; k < 4; ++k) {
    const std::vector<uint8_t> p = Parity(page.data() + 512 * k);
    std::copy(p.begin(), p.end(), page.begin() + 2048 + 4 + 14 * k);
  }
}

inline std::vector<uint8_t> ListPage(const std::vector<uint32_t>& bad) {
  std::vector<uint8_t> page(2112, 0xFF);
  const uint8_t head[4] = {0xBA, 0xDD, 0xB1, 0x0C};
  std::copy(head, head + 4, page.begin());
  const size_t n = bad.size();
  page[4] = uint8_t(n >> 8), page[5] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) page[6 + 2 * i] = uint8_t(bad[i] >> 8), page[7 + 2 * i] = uint8_t(bad[i]);
  const uint16_t crc = Crc16(page.data(), 6 + 2 * n);
  page[6 + 2 * n] = uint8_t(crc), page[7 + 2 * n] = uint8_t(crc >> 8);
  PutChecks(page);
  return page;
}

inline std::vector<uint8_t> StatusPage(size_t n) {
  std::vector<uint8_t> page(2112, 0xFF);
  const uint8_t head[16] = {'S', 'T', 'A', 'T', uint8_t(n >> 8), uint8_t(n), 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  std::copy(head, head + 16, page.begin());
  std::fill(page.begin() + 1266, page.begin() + 1270, 0x00);
  const uint16_t crc = Crc16(page.data(), 2020);
  page[2020] = uint8_t(crc), page[2021] = uint8_t(crc >> 8);
  PutChecks(page);
  return page;
}

}  // namespace btss

}  // namespace mpfref
