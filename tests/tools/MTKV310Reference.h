// What a device must hold after an MTK V310 job, written from the layout rules themselves (no
// scheme code): the sector layout of a page, the 4-bit BCH check bits by a bit-serial divider
// over the generator as a constant, and little-endian fields.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/E2EKit.h"
#include "tools/IMFile.h"

namespace v310ref {

using Bytes = std::vector<uint8_t>;

const uint64_t kGenerator = 0x14523043AB86ABull;  // bit k = coefficient of x^k, degree 52
const size_t kMain = 2048, kSpare = 64, kPage = kMain + kSpare, kSector = 528;

// r(x) = x^52 m(x) mod g(x); message bits byte 0 first, each byte from bit 0.
inline uint64_t Remainder(const uint8_t* msg, size_t n) {
  const uint64_t mask = (uint64_t(1) << 52) - 1;
  uint64_t reg = 0;
  for (size_t i = 0; i < n; ++i)
    for (int b = 0; b < 8; ++b) {
      const uint64_t f = ((msg[i] >> b) & 1u) ^ ((reg >> 51) & 1u);
      reg = (reg << 1) & mask;
      if (f) reg ^= kGenerator & mask;
    }
  return reg;
}

// Check bits of one sector into bytes 520-526: r51 first, each byte from bit 0; byte 526's
// high half and byte 527 stay.
inline void Encode(uint8_t* sector) {
  const uint64_t r = Remainder(sector, 520);
  for (unsigned s = 0; s < 52; ++s) {
    uint8_t& byte = sector[520 + s / 8];
    const unsigned bit = unsigned(r >> (51 - s)) & 1u;
    byte = uint8_t((byte & ~(1u << (s % 8))) | (bit << (s % 8)));
  }
}

// Image page (2,048 main bytes, 64 spare) to the device's four sectors of 512 + 16 bytes.
inline Bytes Sectors(const Bytes& image_page) {
  Bytes out;
  for (size_t i = 0; i < 4; ++i) {
    out.insert(out.end(), image_page.begin() + long(512 * i), image_page.begin() + long(512 * (i + 1)));
    out.insert(out.end(), image_page.begin() + long(kMain + 16 * i), image_page.begin() + long(kMain + 16 * (i + 1)));
  }
  return out;
}
// A rebuilt page: in sector layout, every sector coded.
inline Bytes Rebuilt(const Bytes& image_page) {
  Bytes out = Sectors(image_page);
  for (size_t i = 0; i < 4; ++i) Encode(out.data() + kSector * i);
  return out;
}

using mtkref::Get32;
using mtkref::Put16;
using mtkref::Put32;


// ---------------------------------------------------------------- placement

const uint32_t kPages = 64;

struct Remap {
  uint32_t first, end, last;  // pages
};

// Where one socket's blocks go, read from the placement rules for an IM file.
struct Placement {
  bool ok = true;
  std::map<uint32_t, uint32_t> dev;  // image block -> device block
  std::map<uint32_t, uint32_t> pos;  // image block -> list position
  std::vector<Remap> boot, code;
  uint32_t code_start = 0, code_end = 0, boot2 = 0, boot_end = 0;
  bool has_boot2 = false;
  std::map<size_t, Bytes> fs_copy;  // region -> its data pages (main and spare), patched
};

inline Placement Place(const imfile::File& f, const Bytes& img, const std::set<uint32_t>& bad, uint32_t blocks = 1024) {
  Placement pl;
  std::set<uint32_t> taken = bad;
  auto give = [&](uint32_t b, uint32_t d) {
    pl.dev[b] = d;
    taken.insert(d);
  };
  auto fail = [&] {
    pl.ok = false;
    return pl;
  };
  uint32_t top = blocks;
  while (top > 0 && taken.count(top - 1)) --top;
  if (top == 0) return fail();
  give(0, top - 1);
  const std::vector<uint32_t>& list = f.ctrl;
  const uint32_t n = uint32_t(list.size());
  // Boot regions: region 0 on device blocks from 0, the others along the list.
  uint32_t c = 0;
  for (size_t j = 0; j < f.boot.size(); ++j) {
    const imfile::Record& r = f.boot[j];
    const uint32_t from = c;
    for (uint32_t k = r.start; k < r.start + r.count; ++k) {
      if (j == 0) {
        while (taken.count(c)) ++c;
        give(k, c);
      } else {
        while (c < n && taken.count(list[c])) ++c;
        if (c >= n) return fail();
        give(k, list[c]);
      }
      pl.pos[k] = c++;
    }
    if (r.max && c - from > r.max) return fail();
    if (j == 0 && r.count) {
      const auto at = std::find(list.begin(), list.end(), pl.dev[r.start + r.count - 1]);
      if (at == list.end()) return fail();
      c = uint32_t(at - list.begin()) + 1;
    }
    Remap e;
    e.first = (j == 0 ? r.start : pl.pos[r.start]) * kPages;
    e.last = c * kPages - 1;
    e.end = r.max ? e.first + r.max * kPages : c * kPages;
    c = e.end / kPages;
    pl.boot.push_back(e);
  }
  if (f.boot.size() > 1) pl.has_boot2 = true, pl.boot2 = pl.boot[1].first;
  pl.boot_end = pl.boot.empty() ? 0 : pl.boot.back().end;
  // Code images: image 0 keeps its positions and replaces a bad block from behind itself.
  size_t codes = 0;
  while (codes < f.images.size() && !(f.images[codes].flags & 0x04)) ++codes;
  c = pl.boot_end / kPages;
  pl.code_start = c;
  for (size_t j = 0; j < codes; ++j) {
    const imfile::Record& im = f.images[j];
    const uint32_t from = c;
    uint32_t r = c + im.count;
    for (uint32_t k = im.start; k < im.start + im.count; ++k) {
      if (c >= n) return fail();
      if (j == 0 && taken.count(list[c])) {
        while (r < n && taken.count(list[r])) ++r;
        if (r >= n) return fail();
        give(k, list[r++]);
      } else {
        while (c < n && taken.count(list[c])) ++c;
        if (c >= n) return fail();
        give(k, list[c]);
      }
      pl.pos[k] = c++;
    }
    if (j == 0) c = std::max(c, r);
    if (im.max && c - from > im.max) return fail();
    if ((im.flags & 0x40) && im.count > 1) {
      // Block 0 to the last device block, the others one down.
      std::vector<uint32_t> d, q;
      for (uint32_t k = 0; k < im.count; ++k) d.push_back(pl.dev[im.start + k]), q.push_back(pl.pos[im.start + k]);
      for (uint32_t k = 0; k < im.count; ++k) {
        pl.dev[im.start + k] = d[(k + im.count - 1) % im.count];
        pl.pos[im.start + k] = q[(k + im.count - 1) % im.count];
      }
    }
    Remap e;
    e.first = j == 0 ? pl.code_start * kPages : pl.code.back().end + 1;
    e.last = c * kPages - 1;
    e.end = im.max ? e.first + im.max * kPages - 1 : c * kPages - 1;
    c = (e.end + 1) / kPages;
    pl.code.push_back(e);
  }
  if (codes) pl.code_end = f.images[0].max ? pl.code_start + f.images[0].max - 1 : pl.code[0].end / kPages;
  // Regions: mapped blocks at their homes or their group's next slot, data from the map's top.
  for (size_t ri = 0; ri < f.regions.size(); ++ri) {
    const imfile::Region& g = f.regions[ri];
    const uint32_t b = g.at + g.dataOffset, count = uint32_t(g.map.size());
    const uint32_t pages = (g.dataBytes + 2047) / 2048;
    Bytes copy(img.begin() + long(b * imfile::kBlock), img.begin() + long(b * imfile::kBlock + pages * kPage));
    std::vector<uint32_t> slot(g.groupCount, g.firstSlot);
    bool patched = false;
    auto put16 = [&](size_t main_addr, uint32_t v) {
      copy[main_addr / kMain * kPage + main_addr % kMain] = uint8_t(v);
      copy[(main_addr + 1) / kMain * kPage + (main_addr + 1) % kMain] = uint8_t(v >> 8);
    };
    for (uint32_t m = 0; m < g.mappedCount; ++m) {
      const uint32_t group = g.map[m] & 0xFF;
      uint32_t d = g.map[m] >> 8;
      if (taken.count(d)) {
        uint32_t& s = slot[group];
        while (s < count && ((g.map[s] & 0xFF) != group || taken.count(g.map[s] >> 8))) ++s;
        if (s >= count) return fail();
        d = g.map[s] >> 8;
        put16(2 * m, s / g.groupCount);
        put16(g.dataBytes - 16 + 2 * group, s / g.groupCount + 1);
        patched = true;
        ++s;
      }
      give(b + g.DataBlocks() + m, d);
    }
    if (patched) pl.fs_copy[ri] = copy;
    int64_t t = int64_t(count) - 1;
    for (uint32_t k = 0; k < g.DataBlocks(); ++k) {
      while (t >= int64_t(slot[0]) && ((g.map[size_t(t)] & 0xFF) != 0 || taken.count(g.map[size_t(t)] >> 8))) --t;
      if (t < int64_t(slot[0])) return fail();
      give(b + k, g.map[size_t(t--)] >> 8);
    }
  }
  return pl;
}

// ---------------------------------------------------------------- device pages

inline Bytes ImagePage(const Bytes& img, uint32_t b, uint32_t p) {
  const auto at = img.begin() + long(b * imfile::kBlock + p * kPage);
  return Bytes(at, at + long(kPage));
}

// What one socket's device page must hold for image block b, page p.
inline Bytes DevicePage(const imfile::File& f, const Bytes& img, const Placement& pl, uint32_t b, uint32_t p,
                        const std::string& remark = "REMARKED BLOCK", uint32_t bi = 0x1234) {
  if (b == 0) {
    Bytes d(kPage, 0xFF);
    if (p == 0) {
      std::copy(remark.begin(), remark.end(), d.begin());
      Put16(d, 512, bi);
    }
    return d;
  }
  Bytes page = ImagePage(img, b, p);
  size_t codes = 0;
  while (codes < f.images.size() && !(f.images[codes].flags & 0x04)) ++codes;
  for (size_t u = 1; u < codes; ++u) {
    const imfile::Record& im = f.images[u];
    if (b != im.start || !(im.flags & 0x41)) continue;
    const bool from1 = (im.flags & 0x20) != 0;
    if (from1 && p == 0) return Sectors(page);
    const uint32_t t = from1 ? p - 1 : p;
    if (512 * t >= im.count) return Sectors(page);
    for (uint32_t i = 512 * t; i < std::min(512 * t + 512, im.count); ++i) {
      const auto at = pl.pos.find(im.start + i + 1);
      Put32(page, 4 * (i - 512 * t), at == pl.pos.end() ? 0xFFFFFFFFu : at->second);
    }
    return Rebuilt(page);
  }
  if (!f.boot.empty() && f.boot[0].count && b == f.boot[0].start && p == 1) {
    if (pl.has_boot2) Put32(page, 12, pl.boot2);
    Put32(page, 16, pl.boot_end);
    for (size_t j = 1; j < f.boot.size(); ++j) {
      Put32(page, 28 + 20 * (j - 1), pl.boot[j].first);
      Put32(page, 32 + 20 * (j - 1), pl.boot[j].end);
    }
    return Rebuilt(page);
  }
  if (codes && f.images[0].count && b == f.images[0].start && (p == 0 || p == 2 || p == 3)) {
    const bool last_b = (f.images[codes - 1].flags & 0x80) != 0;
    int64_t u_image = -1;
    for (size_t u = 0; u < codes; ++u)
      if (f.images[u].flags & 0x10) u_image = int64_t(u);
    if (p == 0) Put32(page, 64, pl.code_start);
    if (p == 2) {
      Put32(page, 20, pl.code_start - 1);
      Put32(page, 24, pl.code_start);
      Put32(page, 28, pl.code_end);
      for (size_t u = 1; u < codes - (last_b ? 1 : 0); ++u) {
        if (int64_t(u) == u_image) continue;
        Put32(page, 36 + 16 * u, pl.code[u].first);
        Put32(page, 40 + 16 * u, pl.code[u].end);
      }
    }
    if (p == 3) {
      std::fill(page.begin() + 128, page.begin() + 144, 0xFF);
      if (u_image >= 0) {
        Put32(page, 128, pl.code[size_t(u_image)].first / kPages);
        Put32(page, 132, pl.code[size_t(u_image)].last / kPages);
      }
      if (last_b) {
        Put32(page, 136, pl.code[codes - 1].first / kPages);
        Put32(page, 140, pl.code[codes - 1].last / kPages);
      }
      for (size_t r = 0; r < 20 && r + 1 < codes; ++r) {
        const imfile::Record& im = f.images[r + 1];
        if (im.flags & 0x90) continue;
        const size_t at = r < 10 ? 8 + 12 * r : 24 + 12 * r;
        const uint32_t first = pl.code[r + 1].first / kPages, last = pl.code[r + 1].last / kPages;
        Put32(page, at, first);
        Put32(page, at + 4, last);
        Put32(page, at + 8, im.max ? first + im.max - 1 : last);
      }
      uint32_t sum = 0;
      for (size_t w = 0; w < 67; ++w) sum += Get32(page, 4 * w);
      Put32(page, 268, sum);
    }
    return Rebuilt(page);
  }
  for (size_t ri = 0; ri < f.regions.size(); ++ri) {
    const imfile::Region& g = f.regions[ri];
    const uint32_t first = g.at + g.dataOffset;
    const auto copy = pl.fs_copy.find(ri);
    if (b < first || b >= first + g.DataBlocks() || copy == pl.fs_copy.end()) continue;
    const size_t q = size_t(b - first) * kPages + p;
    if (q * kPage >= copy->second.size()) break;
    return Rebuilt(Bytes(copy->second.begin() + long(q * kPage), copy->second.begin() + long((q + 1) * kPage)));
  }
  return Sectors(page);
}

// ---------------------------------------------------------------- the device

// The image blocks the job writes.
inline std::set<uint32_t> Written(const imfile::File& f) {
  std::set<uint32_t> w = {0};
  for (const auto& r : f.boot)
    for (uint32_t k = 0; k < r.count; ++k) w.insert(r.start + k);
  for (const auto& r : f.images)
    if (!(r.flags & 0x04))
      for (uint32_t k = 0; k < r.count; ++k) w.insert(r.start + k);
  for (const auto& g : f.regions)
    for (uint32_t k = g.at + g.dataOffset; k < g.at + g.Blocks(); ++k) w.insert(k);
  return w;
}

// Every page of the device: the placed blocks' pages, blocks kept as they were (bad ones with
// their marks, or as `kept` gives them), and erased pages elsewhere.
inline e2e::Device Expected(const imfile::File& f, const Bytes& img, const Placement* pl, const std::set<uint32_t>& bad,
                            const std::map<uint32_t, std::vector<Bytes>>& kept = {}) {
  e2e::Device d;
  d.bad = bad;
  d.kept = kept;
  if (pl)
    for (uint32_t b : Written(f)) {
      d.holds[pl->dev.at(b)] = b;
      for (uint32_t p = 0; p < imfile::kPages; ++p) d.pages[b * imfile::kPages + p] = DevicePage(f, img, *pl, b, p);
    }
  return d;
}
// The device of a socket after a first job.
inline e2e::Device Expected(const imfile::File& f, const Bytes& img, const std::set<uint32_t>& bad) {
  const Placement pl = Place(f, img, bad);
  return Expected(f, img, pl.ok ? &pl : nullptr, bad);
}

}  // namespace v310ref
