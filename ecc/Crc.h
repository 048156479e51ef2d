// Cyclic redundancy checks of 8 to 32 bits as parameter sets of one table-driven engine. A code
// is its width, generator, initial register, bit order of input and output and final XOR; the
// bytes a target stores the check in (and their order) are the caller's own step.
#pragma once
#include <cstddef>
#include <cstdint>

struct CrcParams {
  unsigned m_width = 32;       // 8 to 32 bits
  uint32_t m_poly = 0;         // generator without its x^width term, most significant bit first
  uint32_t m_init = 0;         // register before the first byte (unreflected)
  bool m_reflect_in = false;   // each input byte enters least significant bit first
  bool m_reflect_out = false;  // the register is bit-reversed before the final XOR
  uint32_t m_xor_out = 0;
};

class Crc {
 public:
  explicit Crc(const CrcParams& params);

  const CrcParams& Params() const { return m_params; }

  // The whole check of a byte sequence.
  uint32_t Compute(const void* data, size_t len) const { return Final(Update(Begin(), data, len)); }

  // Piecewise form: Final(Update(Update(Begin(), a), b)) equals Compute over a then b.
  uint32_t Begin() const;
  uint32_t Update(uint32_t reg, const void* data, size_t len) const;
  uint32_t Final(uint32_t reg) const;

 private:
  CrcParams m_params;
  uint32_t m_mask;
  uint32_t m_table[256];
};

// Common parameter sets (check value of the ASCII bytes "123456789" in brackets).
extern const CrcParams kCrc32Ieee;        // reflected 0x04C11DB7, ~0 in and out (0xCBF43926)
extern const CrcParams kCrc32Mpeg2;       // 0x04C11DB7 MSB first, init ~0, no final XOR (0x0376E6E7)
extern const CrcParams kCrc16CcittFalse;  // 0x1021 MSB first, init 0xFFFF (0x29B1)
extern const CrcParams kCrc16Arc;         // reflected 0x8005, init 0 (0xBB3D)
// Reflected 0x04C11DB7, init ~0 and no final XOR (0x340BC6D9): the register kCrc32Ieee ends with,
// before its inversion.
inline constexpr CrcParams kCrc32NoXorOut = {.m_width = 32, .m_poly = 0x04C11DB7u, .m_init = 0xFFFFFFFFu,
                                             .m_reflect_in = true, .m_reflect_out = true};
