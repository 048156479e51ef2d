// The tests' job images: every page different, spare bytes included, except the first spare
// bytes, which stay erased so that no image page carries a bad-block mark.
#pragma once
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "sim/SimNand.h"

namespace jobimage {

const uint32_t kPage = sim::SimNand::kPageBytes;
const uint32_t kData = sim::SimNand::kPageData;
const uint32_t kPages = sim::SimNand::kPagesPerBlock;
const size_t kBlockBytes = size_t(kPage) * kPages;

// Byte i of page p of image block b, different from block to block and page to page; the first
// `erased_spare` spare bytes read 0xFF.
inline uint8_t Byte(uint32_t b, uint32_t p, uint32_t i, uint32_t erased_spare = 2) {
  if (i >= kData && i < kData + erased_spare) return 0xFF;
  uint32_t x = (b << 20) ^ (p << 13) ^ i;
  x *= 0x9E3779B1u;
  return uint8_t(x >> 24);
}

// `blocks` image blocks; those in `empty` hold no data (all 0xFF: the host leaves them out).
inline std::vector<uint8_t> Image(uint32_t blocks, const std::set<uint32_t>& empty = {}, uint32_t erased_spare = 2) {
  std::vector<uint8_t> img(blocks * kBlockBytes, 0xFF);
  for (uint32_t b = 0; b < blocks; ++b) {
    if (empty.count(b)) continue;
    for (uint32_t p = 0; p < kPages; ++p) {
      uint8_t* page = img.data() + b * kBlockBytes + size_t(p) * kPage;
      for (uint32_t i = 0; i < kPage; ++i) page[i] = Byte(b, p, i, erased_spare);
    }
  }
  return img;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

}  // namespace jobimage
