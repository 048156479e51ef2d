// What an ICERA job must leave on a device, written out from the layout rules and the target's
// codes themselves (no scheme code): the derived partitions, where every image block goes on a
// socket with given bad blocks, the header and bitmap pages with their check bytes, and whether
// the socket can be served at all (with the line its failure posts).
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"

namespace icref {

using Bytes = std::vector<uint8_t>;

const uint32_t kMain = 2048;
const uint32_t kPage = 2112;

struct Settings {
  bool four_bit = false;         // "BBM ICERA 4bit ECC"
  uint32_t H = 4, max_bb_header = 0, B = 1, C = 4, F = 16;
  int64_t start[5] = {-1, -1, -1, -1, -1};   // partitions 2 to 5 (index 0 unused): -1 not given
  int64_t blocks[5] = {-1, -1, -1, -1, -1};  // -1 not given
  uint32_t dev_blocks = 1024, img_blocks = 1024, bad_max = 20;
};

struct Partition {
  uint32_t start = 0, data = 0;
  int64_t allowance = 0;
  bool present = false;
};

inline uint32_t N(const Settings& s) {
  const uint32_t room = s.bad_max < s.dev_blocks ? s.dev_blocks - s.bad_max : 0;
  return std::min(s.img_blocks, room);
}

// Starts in order, each above the one before and below N, else absent (N); data to N or the
// given size when smaller; the allowance runs up to the next present start.
inline std::vector<Partition> Partitions(const Settings& s) {
  const uint32_t n = N(s);
  std::vector<Partition> parts(5);
  for (int p = 0; p < 5; ++p) {
    Partition& q = parts[size_t(p)];
    if (p == 0)
      q.start = s.F;
    else
      q.start = (s.start[p] >= 0 && s.start[p] > int64_t(parts[size_t(p - 1)].start) && s.start[p] < int64_t(n))
                    ? uint32_t(s.start[p])
                    : n;
    q.data = q.start < n ? n - q.start : 0;
    if (s.blocks[p] > 0 && s.blocks[p] < int64_t(q.data)) q.data = uint32_t(s.blocks[p]);
    q.present = q.start < n && q.data > 0;
  }
  for (int p = 0; p < 5; ++p) {
    Partition& q = parts[size_t(p)];
    q.allowance = s.bad_max;
    if (!q.present) continue;
    for (const Partition& r : parts)
      if (r.start < n && r.start > q.start) {
        q.allowance = int64_t(r.start) - (int64_t(q.start) + q.data);
        break;
      }
  }
  return parts;
}

// The (blk - start + 1)-th good block counted from start.
inline uint32_t Skip(uint32_t blk, uint32_t start, const std::set<uint32_t>& bad) {
  uint32_t d = start, good = 0;
  for (;; ++d)
    if (!bad.count(d) && ++good == blk - start + 1) return d;
}

inline uint32_t Place(const Settings& s, uint32_t blk, const std::set<uint32_t>& bad) {
  if (blk < s.H) return blk;
  if (blk < s.F) return Skip(blk, s.H, bad);
  for (const Partition& p : Partitions(s))
    if (p.present && blk >= p.start && blk < p.start + p.data) return Skip(blk, p.start, bad);
  return Skip(blk, s.F, bad);
}

// ---------------------------------------------------------------- the target's codes

inline uint32_t Checksum(const uint8_t* d) {  // bytes 4 to 59
  uint32_t sum = 0;
  for (int i = 0; i < 56; i += 4) sum += uint32_t(d[i + 1]) << 16 | uint32_t(d[i]) << 8 | d[i + 2];
  if (sum >= 0x10000) sum = (sum & 0xFFFF) | (sum >> 16);
  return ~sum;
}

inline uint32_t RunCode14(const uint8_t* run, size_t n) {
  uint32_t p = 0;
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) {
    int ones = 0;
    for (int b = 0; b < 8; ++b) ones += (run[i] >> b) & 1;
    if (ones & 1) p ^= uint32_t(i);
    x ^= run[i];
  }
  auto b = [x](int k) { return uint32_t(x >> k) & 1u; };
  return p << 4 | (b(0) ^ b(2) ^ b(3) ^ b(5)) << 3 | (b(0) ^ b(1) ^ b(2) ^ b(4) ^ b(6)) << 2 |
         (b(1) ^ b(3) ^ b(4) ^ b(7)) << 1 | (b(0) ^ b(1) ^ b(5) ^ b(6) ^ b(7));
}

// The target's 52-bit register, shifted right once per message bit, bytes from bit 0.
inline uint64_t Register52(const uint8_t* msg, size_t n) {
  uint64_t reg = 0;
  for (size_t i = 0; i < n; ++i)
    for (int b = 0; b < 8; ++b) {
      const uint64_t f = (reg ^ (msg[i] >> b)) & 1u;
      reg = (reg >> 1) ^ (f ? 0x974798D860000ull : 0);
    }
  return reg;
}

// Check bytes of the four 528-byte runs at 2056 + 16j, run by run.
inline void Codes(Bytes& page, bool four_bit) {
  for (int j = 0; j < 4; ++j) {
    uint8_t* at = page.data() + 2056 + 16 * j;
    if (four_bit) {
      const uint64_t reg = Register52(page.data() + 528 * j, j < 3 ? 528 : 520);
      for (int i = 0; i < 8; ++i) at[i] = uint8_t(reg >> (8 * i));
    } else {
      at[0] = at[1] = 0;
      const uint32_t c = RunCode14(page.data() + 528 * j, 528);
      at[0] = uint8_t(c);
      at[1] = uint8_t(c >> 8);
    }
  }
}

inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline void SwapPairs(Bytes& page) {
  for (size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
}

// Page 0 of header block k from the image's page, for a socket with these bad blocks; `wide`
// builds it in the target's view of a 16-bit device and swaps it back.
inline Bytes HeaderPage(const Settings& s, uint32_t k, Bytes image_page, const std::set<uint32_t>& bad,
                        bool wide = false) {
  Bytes p = std::move(image_page);
  if (wide) SwapPairs(p);
  Put32(&p[16], s.dev_blocks);
  p[20] = uint8_t(k);
  p[21] = p[22] = p[23] = 0;
  for (uint32_t j = 0; j < 4; ++j) Put32(&p[24 + 4 * j], Place(s, s.H + j * s.B, bad));
  if (s.four_bit) Put32(&p[56], Place(s, s.H + 4 * s.B - 1, bad));
  Put32(&p[0], Checksum(&p[4]));
  Codes(p, s.four_bit);
  if (wide) SwapPairs(p);
  return p;
}

inline Bytes BitmapPage(const Settings& s, const std::set<uint32_t>& bad, bool wide = false) {
  Bytes p(kPage, 0xFF);
  std::fill(p.begin(), p.begin() + kMain, 0);
  for (uint32_t b : bad) p[b / 8] |= uint8_t(1u << (b % 8));
  Codes(p, s.four_bit);
  if (wide) SwapPairs(p);
  return p;
}

// ---------------------------------------------------------------- serving a socket

// Empty when the socket is served; else the start of the line its failure posts, "%d" standing
// for the socket number shown to users.
inline std::string FailLine(const Settings& s, const std::set<uint32_t>& bad) {
  if (bad.size() > s.bad_max) return "To many bad blocks on Skt%d";
  if (bad.count(0)) return "Block 0 is bad on Skt%d";
  uint32_t header = 0, boot = 0;
  for (uint32_t b : bad) {
    if (b < s.H) ++header;
    else if (b < s.F) ++boot;
  }
  if (header > s.max_bb_header) return "There are too many bad blocks(" + std::to_string(header) + ") within header copy area on DUT%d";
  if (boot > s.F - (s.H + s.B * s.C))
    return "There are too many bad blocks(" + std::to_string(boot) + ") within boot code copy area on DUT%d";
  const std::vector<Partition> parts = Partitions(s);
  for (int p = 0; p < 5; ++p) {
    const Partition& q = parts[size_t(p)];
    if (!q.present) continue;
    int64_t n = 0;
    for (uint32_t b : bad) n += b >= q.start && int64_t(b) < int64_t(q.start) + q.data + q.allowance;
    if (n > q.allowance)
      return "There are too many bad blocks(" + std::to_string(n) + ") within FS partition(" + std::to_string(p) + ") on DUT%d";
  }
  return "";
}

// Image blocks the job writes: the header copies, the boot copies and the partitions' data.
inline bool Written(const Settings& s, uint32_t blk) {
  if (blk >= N(s)) return false;
  if (blk < s.H + s.B * s.C) return true;
  if (blk < s.F) return false;
  for (const Partition& p : Partitions(s))
    if (p.present && blk >= p.start && blk < p.start + p.data) return true;
  return false;
}

// The device a served socket holds: the written blocks of an image file of `image_blocks` where
// they go (a bad header copy left out), each header copy's page 0 the header over the image's
// page, page 1 the bitmap; a socket the scheme refuses is left as it came.
inline e2e::Device Expected(const Settings& s, const e2e::PageSource& img, uint32_t image_blocks,
                            const std::set<uint32_t>& bad) {
  e2e::Device d;
  d.bad = bad;
  if (!FailLine(s, bad).empty()) return d;
  for (uint32_t b = 0; b < image_blocks; ++b) {
    if (!Written(s, b) || (b < s.H && bad.count(b))) continue;
    d.holds[Place(s, b, bad)] = b;
  }
  for (uint32_t k = 0; k < s.H; ++k) {
    Bytes page(kPage);
    img(k, 0, page.data());
    d.pages[k * e2e::kPages] = HeaderPage(s, k, page, bad);
    d.pages[k * e2e::kPages + 1] = BitmapPage(s, bad);
  }
  return d;
}

}  // namespace icref
