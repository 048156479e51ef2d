// Little-endian fields of the pages the test references build, written byte by byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lebytes {

inline void Put16(std::vector<uint8_t>& p, size_t at, uint32_t v) {
  p[at] = uint8_t(v);
  p[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
  Put16(p, at, v);
  Put16(p, at + 2, v >> 16);
}
inline uint32_t Get32(const std::vector<uint8_t>& p, size_t at) {
  return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}

}  // namespace lebytes
