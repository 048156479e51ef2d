// What a device must hold after a mixed-style partition job, worked out from the partitions and
// the socket's factory bad blocks alone, with a Reed-Solomon encoder of the tests' own.
//
// Style 1 keeps a partition's data blocks in order on its good blocks from its Start; style 2
// packs its image blocks (the last Length of its range) backward from its End onto its good
// blocks, the highest image block on the highest good block. Page 0 of every style-2 block is a
// map page: four 528-byte sectors; sector i's bytes 0-511 the two-bit fields (11 good, 00 bad)
// of blocks 2048 i to 2048 i + 2047, byte (b - 2048 i) / 4, bits 2 (b mod 4) and up; sector 1's
// byte 512 is 01; page bytes 514-517 "Bbt0" when the block's own number (before packing) is the
// device's last block, else "1tbB"; bytes 518-527 of each sector the RS(520, 512) parity over
// GF(2^10) of its bytes 0-511; every other byte the image's.
#pragma once
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace mixedref {

const uint32_t kDevBlocks = 1024;
const uint32_t kPage = 2112;
const uint32_t kSector = 528;

// GF(2^10), x^10 + x^3 + 1.
inline unsigned Mul(unsigned a, unsigned b) {
  unsigned r = 0;
  for (; b; b >>= 1, a <<= 1) {
    if (a & 0x400) a ^= 0x409;
    if (b & 1) r ^= a;
  }
  return r;
}

// The 10 parity bytes of 512 bytes: the data at x^519 down to x^8, divided by the product of
// (x + alpha^i) for i = 1 to 8; P0 to P7 as one stream, 10 bits each, least significant first.
inline std::vector<uint8_t> Rs10Parity(const uint8_t* data) {
  unsigned g[9] = {1};
  unsigned root = 1;
  for (int i = 1; i <= 8; ++i) {
    root = Mul(root, 2);
    for (int k = i; k > 0; --k) g[k] = g[k - 1] ^ Mul(root, g[k]);
    g[0] = Mul(root, g[0]);
  }
  std::vector<unsigned> c(520, 0);
  for (int j = 0; j < 512; ++j) c[519 - j] = data[j];
  for (int j = 519; j >= 8; --j) {
    const unsigned f = c[j];
    if (!f) continue;
    for (int i = 0; i <= 8; ++i) c[j - 8 + i] ^= Mul(f, g[i]);
  }
  std::vector<uint8_t> out(10, 0);
  for (unsigned bit = 0; bit < 80; ++bit)
    if ((c[bit / 10] >> (bit % 10)) & 1u) out[bit / 8] |= uint8_t(1u << (bit % 8));
  return out;
}

// The map page of a block whose own number is nominal, over the image's page.
inline std::vector<uint8_t> MapPage(const std::set<uint32_t>& bad, uint32_t nominal, std::vector<uint8_t> page) {
  std::memcpy(page.data() + 514, nominal == kDevBlocks - 1 ? "Bbt0" : "1tbB", 4);
  for (uint32_t i = 0; i < kPage / kSector; ++i) {
    uint8_t* s = page.data() + i * kSector;
    std::memset(s, 0xFF, 512);
    if (i == 1) s[512] = 0x01;
    for (uint32_t b : bad)
      if (b >= 2048 * i && b < 2048 * (i + 1)) s[(b - 2048 * i) / 4] &= uint8_t(~(3u << (2 * (b % 4))));
    const std::vector<uint8_t> p = Rs10Parity(s);
    std::memcpy(s + 518, p.data(), p.size());
  }
  return page;
}

struct Part {
  uint32_t start, end, length, style;  // style 1 or 2
};

struct Device {
  bool fails = false;
  std::vector<long> image_of = std::vector<long>(kDevBlocks, -1);
  std::vector<uint32_t> map_blocks;  // image blocks (= own numbers) that carry a map page
};

// Image blocks are the partitions' device numbers (no no-padding partition); image_blocks: the
// blocks the file holds (map blocks are programmed wherever they are). limit: each partition's
// bad-block allowance.
inline Device Expect(const std::vector<Part>& parts, const std::set<uint32_t>& bad, uint32_t image_blocks) {
  Device d;
  for (const Part& p : parts) {
    uint32_t in = 0;
    for (uint32_t b : bad) in += b >= p.start && b <= p.end;
    if (in > p.end - p.start + 1 - p.length) d.fails = true;
    if (p.style == 1) {
      uint32_t dev = p.start;
      for (uint32_t k = p.start; k < p.start + p.length; ++k, ++dev) {
        while (bad.count(dev)) ++dev;
        if (k < image_blocks) d.image_of[dev] = long(k);
      }
    } else {
      long dev = long(p.end);
      for (uint32_t k = p.end; k + p.length > p.end; --k, --dev) {
        while (bad.count(uint32_t(dev))) --dev;
        d.image_of[size_t(dev)] = long(k);
        d.map_blocks.push_back(k);
      }
    }
  }
  if (d.fails) {
    d = Device();
    d.fails = true;
  }
  return d;
}

}  // namespace mixedref
