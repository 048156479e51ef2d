// The bad-block table page of the multi-bad-block table scheme as the tests work it out from
// its layout: two bits a device block, the check bytes of each 512-byte sector by long division
// by the code's generator, the signature and version, and the device's order of those bytes;
// and a whole device of the scheme: groups in place, data skipped, the table and its mirror.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "ecc/BchReference.h"
#include "tools/E2EKit.h"

namespace bch4ref {

const size_t kPageBytes = 2112;
using Bytes = std::vector<uint8_t>;

// The check bytes of one 512-byte sector by long division by the code's generator
// 0x1381A10BDA2D8F: the highest power first from bit 7 of byte 0.
inline Bytes SectorCheck(const uint8_t* sector) {
  bchref::Poly g(53, 0);
  for (unsigned i = 0; i < 53; ++i) g[i] = uint8_t((0x1381A10BDA2D8Full >> i) & 1);
  const bchref::Poly rem = bchref::Mod(bchref::Shifted(sector, 512, 52, false), g);
  Bytes out(8, 0);
  for (size_t k = 0; k < 52; ++k)
    if (rem[51 - k]) out[k / 8] |= uint8_t(0x80u >> (k % 8));
  return out;
}

// A table page in logical layout: block b's two bits at bits 2 (b mod 4) of main byte b / 4,
// the check bytes of sector k at spare 8k, the signature at spare 56, the version at spare 60.
inline Bytes LogicalTable(const std::set<uint32_t>& bad, const char* sig, uint8_t version) {
  Bytes page(kPageBytes, 0xFF);
  for (uint32_t b : bad) page[b / 4] &= uint8_t(~(3u << (2 * (b % 4))));
  std::memcpy(&page[2048 + 56], sig, 4);
  page[2048 + 60] = version;
  for (size_t k = 0; k < 4; ++k) {
    const Bytes check = SectorCheck(&page[512 * k]);
    std::copy(check.begin(), check.end(), page.begin() + long(2048 + 8 * k));
  }
  return page;
}

// The same page as the device holds it: sector k and its check bytes at 520k, then logical
// spare 32 to 63 at 2080.
inline Bytes DeviceLayout(const Bytes& logic) {
  Bytes dev(kPageBytes, 0xEE);
  for (size_t k = 0; k < 4; ++k) {
    std::copy_n(logic.begin() + long(512 * k), 512, dev.begin() + long(520 * k));
    std::copy_n(logic.begin() + long(2048 + 8 * k), 8, dev.begin() + long(520 * k + 512));
  }
  std::copy_n(logic.begin() + 2080, 32, dev.begin() + 2080);
  return dev;
}

struct Partition {
  uint32_t start, length, size;
};

// One socket's device by the layout's rules: partition 0 in place in groups of `group` blocks,
// each keeping its good blocks (a group with none fails the socket), the others' data blocks on
// the good blocks from their Start on; the table and its mirror (image blocks 1023 and 1022) on
// the first two good blocks from 1023 down within four, carrying `version`; a failed socket is
// left as it came. marked: the bad blocks the device's factory marks show (null: all of them).
inline e2e::Device Expected(const std::vector<Partition>& parts, uint32_t group, const std::set<uint32_t>& bad,
                            bool& fails, uint8_t version = 0, const std::set<uint32_t>* marked = nullptr) {
  const uint32_t blocks = e2e::kBlocks;
  auto is_bad = [&](uint32_t b) { return bad.count(b) != 0; };
  std::vector<long> image_of(blocks, -1);
  fails = false;
  const Partition& boot = parts[0];
  for (uint32_t g = boot.start; g < boot.start + boot.size; g += group) {
    bool any = false;
    for (uint32_t b = g; b < g + group; ++b)
      if (!is_bad(b)) {
        any = true;
        image_of[b] = long(b);
      }
    fails = fails || !any;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    const Partition& rest = parts[i];
    uint32_t dev = rest.start;
    for (uint32_t k = rest.start; k < rest.start + rest.length; ++k, ++dev) {
      while (is_bad(dev)) ++dev;
      image_of[dev] = long(k);
    }
  }
  std::vector<uint32_t> good;
  for (uint32_t b = blocks - 1; b + 4 > blocks - 1 && good.size() < 2; --b)
    if (!is_bad(b)) good.push_back(b);
  fails = fails || good.empty();
  if (fails) return e2e::Placed(std::vector<long>(blocks, -1), bad);
  image_of[good[0]] = blocks - 1;
  if (good.size() == 2) image_of[good[1]] = blocks - 2;
  e2e::Device d = e2e::Placed(image_of, marked ? *marked : bad);
  d.pages[(blocks - 1) * e2e::kPages] = DeviceLayout(LogicalTable(bad, "Bbt0", version));
  if (good.size() == 2) d.pages[(blocks - 2) * e2e::kPages] = DeviceLayout(LogicalTable(bad, "1tbB", version));
  return d;
}

}  // namespace bch4ref
