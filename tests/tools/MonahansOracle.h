// The check bytes a Monahans relocation-table page carries, computed by the tests' own codes
// written from the definitions (bit by bit, nothing of the system's): the 6-byte Hamming bytes,
// the Atmel-ordered pairs of 3-byte codes and the boot-ROM BCH bytes, each put where the style
// puts it into the spare area of an 8-bit device.
#pragma once
#include <cstdint>
#include <vector>

#include "bbm/remap/MonahansReference.h"
#include "ecc/BchReference.h"
#include "sim/SimNand.h"

namespace monoracle {

using Bytes = std::vector<uint8_t>;
const uint32_t kMain = sim::SimNand::kPageData;

// The boot-ROM code: m = 15, p(x) = x^15 + x + 1, t = 16, over 2,080 bytes (the page and the
// first 32 spare bytes); byte i bit j is the coefficient of x^(16879 - 8i - j), and the
// remainder's coefficient of x^(8i + b) is bit 7 - b of check byte i.
inline const bchref::Poly& BootRomGenerator() {
  static const bchref::Poly g = [] {
    bchref::Poly p;
    bchref::Generator(15, 0x8003, 16, p);
    return p;
  }();
  return g;
}
inline Bytes BootRomBchBytes(const uint8_t* block2080) {
  const bchref::Poly rem = bchref::Mod(bchref::Shifted(block2080, 2080, 240, true), BootRomGenerator());
  Bytes out(30, 0);
  for (unsigned j = 0; j < 240; ++j) out[j / 8] |= uint8_t(rem[j] << (7 - j % 8));
  return out;
}

// The table page's spare per style (the page is main + spare bytes).
inline void Hamming6(Bytes& page) {
  for (unsigned j = 0; j < 4; ++j) {
    const Bytes out = monref::SixByte(page.data() + 512 * j, 1);
    for (unsigned k = 0; k < 6; ++k) page[kMain + 40 + 6 * j + k] = out[k];
  }
}
inline void Atmel(Bytes& page) {
  for (unsigned j = 0; j < 4; ++j) {
    const Bytes out = monref::Atmel(page.data() + 512 * j);
    for (unsigned k = 0; k < 6; ++k) page[kMain + 40 + 6 * j + k] = out[k];
  }
}
inline void OnChip(Bytes& page) {
  for (unsigned j = 0; j < 4; ++j)
    for (unsigned k = 8; k < 16; ++k) page[kMain + 16 * j + k] = 0xFF;
}
inline void BootRomBch(Bytes& page) {
  const Bytes out = BootRomBchBytes(page.data());
  for (unsigned k = 0; k < 30; ++k) page[kMain + 32 + k] = out[29 - k];
}

}  // namespace monoracle
