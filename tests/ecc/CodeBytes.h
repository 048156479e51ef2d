// Byte strings for the check-code tests: known answers written as hex text, and random blocks.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace codebytes {

using Bytes = std::vector<uint8_t>;

// "C8 7C A1" -> {0xC8, 0x7C, 0xA1}: two hex digits a byte, one separator between.
inline Bytes Hex(const std::string& s) {
  Bytes out;
  for (size_t i = 0; i + 1 < s.size(); i += 3) out.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
  return out;
}

inline Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& c : v) c = uint8_t(rng());
  return v;
}

}  // namespace codebytes
