// The Pantech H9 layout worked out from its rules, apart from the scheme: three drives from
// blocks 0, 384 and 1024 (ends 384, 1024, 2047), each image block of a drive on the next good
// device block from the drive's first; the system block's bytes with each drive's list of the
// bad blocks its placement passed over; its eight device pages, four sectors of 528 bytes each
// with check bytes from a plain polynomial division over GF(2^10) (no tables).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"

namespace h9ref {

using Bytes = std::vector<uint8_t>;

const uint32_t kFirst[3] = {0, 384, 1024};
const uint32_t kEnd[3] = {384, 1024, 2047};
const uint32_t kSysPages = 8;
const uint32_t kSysPageBytes = 2048;
const uint32_t kDevPageBytes = 2112;

// ---- the sector code

// x^10 + x^3 + 1.
inline uint32_t GfMul(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (; b; b >>= 1) {
    if (b & 1) r ^= a;
    a <<= 1;
    if (a & 0x400) a ^= 0x409;
  }
  return r;
}
inline uint32_t AlphaPow(uint32_t l) {
  uint32_t v = 1;
  for (l %= 1023; l; --l) v = GfMul(v, 2);
  return v;
}

// The check bytes of 520 device bytes: the division by g with the logarithms 966, 303, 603, 308,
// 976, 15 of g5 to g0, registers r0 to r5 packed after four zero bits.
inline Bytes CheckBytes(const uint8_t* dev) {
  static const uint32_t logs[6] = {966, 303, 603, 308, 976, 15};
  uint32_t g[6];
  for (int j = 0; j < 6; ++j) g[j] = AlphaPow(logs[j]);
  uint32_t r[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 520; ++i) {
    uint32_t s = 0;
    for (int b = 0; b < 8; ++b) s |= ((dev[i] >> b) & 1u) << (9 - b);
    const uint32_t f = r[0] ^ s;
    for (int j = 0; j < 5; ++j) r[j] = GfMul(f, g[j]) ^ r[j + 1];
    r[5] = GfMul(f, g[5]);
  }
  std::string bits = "0000";
  for (int j = 0; j < 6; ++j)
    for (int b = 0; b < 10; ++b) bits += ((r[j] >> b) & 1u) ? '1' : '0';
  Bytes out(8, 0);
  for (size_t k = 0; k < 64; ++k)
    if (bits[k] == '1') out[k / 8] |= uint8_t(0x80u >> (k % 8));
  return out;
}

// The code's worked values: 520-byte inputs and their check bytes, as hex text.
struct KnownCheck {
  Bytes input;
  const char* check;
};
inline std::vector<KnownCheck> KnownChecks() {
  Bytes ramp(520, 0xFF);
  for (unsigned i = 0; i < 512; ++i) ramp[i] = uint8_t(i);
  return {{Bytes(520, 0xFF), "0A DD C5 F4 61 41 F2 CB"},
          {Bytes(520, 0x00), "00 00 00 00 00 00 00 00"},
          {ramp, "09 C1 5B 55 32 0B 83 BF"}};
}

// A device sector from its 520-byte input.
inline Bytes Sector(const Bytes& input) {
  Bytes s(528);
  for (size_t g = 0; g < 520; g += 4)
    for (size_t i = 0; i < 4; ++i) s[g + i] = input[g + 3 - i];
  const Bytes c = CheckBytes(s.data());
  std::copy(c.begin(), c.end(), s.begin() + 520);
  return s;
}

// ---- placement

struct Sizes {
  uint32_t boot, data1, data2;
  uint32_t Of(int d) const { return d == 0 ? boot : d == 1 ? data1 : data2; }
};

struct Layout {
  std::vector<long> image_of;            // per device block the image block it holds, -1 none
  std::vector<uint32_t> table[3];        // the bad blocks each drive passed over
  int failed_drive = -1;                 // the drive that ran past its end
};

inline Layout Place(const Sizes& z, const std::set<uint32_t>& bad, uint32_t dev_blocks) {
  Layout l;
  l.image_of.assign(dev_blocks, -1);
  for (int d = 0; d < 3 && l.failed_drive < 0; ++d) {
    uint32_t next = kFirst[d];
    for (uint32_t i = 0; i < z.Of(d) && kFirst[d] + i < dev_blocks; ++i) {
      std::vector<uint32_t> passed;
      while (bad.count(next)) passed.push_back(next++);
      if (next >= kEnd[d]) {
        l.failed_drive = d;
        break;
      }
      l.table[d].insert(l.table[d].end(), passed.begin(), passed.end());
      l.image_of[next++] = long(kFirst[d] + i);
    }
  }
  return l;
}

// ---- the system block

inline void Le32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline Bytes SystemBlock(const Layout& l) {
  Bytes s(kSysPages * kSysPageBytes, 0xFF);
  const char name[] = "OKNFS_SYS_FAT_100S";
  std::memcpy(&s[0], name, sizeof name);
  std::memcpy(&s[15872], name, sizeof name);
  const uint32_t words[][2] = {{512, 3},   {516, 13},      {520, 11},   {528, 0x10001}, {532, 16},      {536, 6128},
                               {692, 0x10001}, {696, 6144}, {700, 10240}, {856, 0x10001}, {860, 0x4000}, {864, 0x4000}};
  for (const auto& w : words) Le32(s, w[0], w[1]);
  for (int d = 0; d < 3; ++d) {
    const size_t t = 2560 + 2048 * size_t(d);
    std::memcpy(&s[t], "OKNFS1S0", 8);
    std::memcpy(&s[t + 2040], "OKNFS1S0", 8);
    Le32(s, t + 8, uint32_t(l.table[d].size()));
    for (size_t i = 0; i < l.table[d].size(); ++i) Le32(s, t + 12 + 4 * i, l.table[d][i] * 16);
  }
  return s;
}

// Device page p of the system block: sector k from system page bytes 512k on and eight 0xFF,
// of which pages 0 and 1 take their page's bytes 2000-2003 first in sector 0.
inline Bytes DevicePage(const Bytes& sys, uint32_t p) {
  Bytes page;
  for (uint32_t k = 0; k < 4; ++k) {
    Bytes in(520, 0xFF);
    const size_t at = size_t(p) * kSysPageBytes;
    std::copy(sys.begin() + long(at + 512 * k), sys.begin() + long(at + 512 * k + 512), in.begin());
    if (p < 2 && k == 0) std::copy(sys.begin() + long(at + 2000), sys.begin() + long(at + 2004), in.begin() + 512);
    const Bytes s = Sector(in);
    page.insert(page.end(), s.begin(), s.end());
  }
  return page;
}

// ---- the device

// A served socket's device: each drive's image blocks below `image_blocks` (all holding data) and
// the programmed count where the placement put them, block 0's first eight pages the system pages.
inline e2e::Device Expected(const Sizes& z, const std::set<uint32_t>& bad, uint32_t image_blocks, uint32_t prog_blocks) {
  const Layout l = Place(z, bad, e2e::kBlocks);
  EXPECT_EQ(l.failed_drive, -1);
  std::vector<long> image_of(e2e::kBlocks, -1);
  for (uint32_t dev = 0; dev < e2e::kBlocks; ++dev)
    if (l.image_of[dev] >= 0 && uint32_t(l.image_of[dev]) < std::min(image_blocks, prog_blocks)) image_of[dev] = l.image_of[dev];
  e2e::Device d = e2e::Placed(image_of, bad);
  const Bytes sys = SystemBlock(l);
  for (uint32_t p = 0; p < kSysPages; ++p) d.pages[p] = DevicePage(sys, p);
  return d;
}

}  // namespace h9ref
