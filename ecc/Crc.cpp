/*
 * Runs a byte-at-a-time CRC from a 256-entry table that the constructor fills for one parameter
 * set. Begin gives the starting register, Update folds in bytes and can be repeated, and Final
 * turns the register into the check value. The register lives with the caller, so one object can
 * serve several sequences at once.
 */
#include "ecc/Crc.h"

namespace {

uint32_t Reflect(uint32_t v, unsigned bits) {
  uint32_t r = 0;
  for (unsigned i = 0; i < bits; ++i) {
    r = (r << 1) | (v & 1u);
    v >>= 1;
  }
  return r;
}

}  // namespace

// The register is kept in the input's bit order: reflected codes shift right with the reflected
// generator, the others shift left with the top bit at width - 1.
Crc::Crc(const CrcParams& params)
    : m_params(params), m_mask(params.m_width >= 32 ? 0xFFFFFFFFu : (1u << params.m_width) - 1u) {
  const unsigned w = m_params.m_width;
  if (m_params.m_reflect_in) {
    // The generator must be mirrored to match the right shift: 0x8005 at width 16 becomes 0xA001.
    const uint32_t poly = Reflect(m_params.m_poly & m_mask, w);
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t r = b;
      for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ poly : r >> 1;
      m_table[b] = r & m_mask;
    }
  } else {
    const uint32_t top = 1u << (w - 1);
    for (uint32_t b = 0; b < 256; ++b) {
      // The byte starts in the register's top 8 bits. For width 16 and generator 0x1021, b = 1
      // starts as 0x0100, reaches the top bit after seven shifts, and ends as 0x1021 once masked.
      uint32_t r = w >= 8 ? b << (w - 8) : b;
      for (int k = 0; k < 8; ++k) r = (r & top) ? (r << 1) ^ m_params.m_poly : r << 1;
      m_table[b] = r & m_mask;
    }
  }
}

uint32_t Crc::Begin() const {
  const uint32_t init = m_params.m_init & m_mask;
  // m_init is given unreflected, so a reflected register needs it mirrored first.
  return m_params.m_reflect_in ? Reflect(init, m_params.m_width) : init;
}

uint32_t Crc::Update(uint32_t reg, const void* data, size_t len) const {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const unsigned w = m_params.m_width;
  if (m_params.m_reflect_in) {
    for (size_t i = 0; i < len; ++i) reg = (reg >> 8) ^ m_table[(reg ^ p[i]) & 0xFFu];
  } else {
    // w - 8 needs a width of at least 8; the mask drops bits shifted past the width.
    for (size_t i = 0; i < len; ++i) reg = ((reg << 8) ^ m_table[((reg >> (w - 8)) ^ p[i]) & 0xFFu]) & m_mask;
  }
  return reg;
}

uint32_t Crc::Final(uint32_t reg) const {
  // The register is in input order; bring it to the output order asked for.
  if (m_params.m_reflect_in != m_params.m_reflect_out) reg = Reflect(reg, m_params.m_width);
  return (reg ^ m_params.m_xor_out) & m_mask;
}

const CrcParams kCrc32Ieee = {.m_width = 32, .m_poly = 0x04C11DB7u, .m_init = 0xFFFFFFFFu,
                              .m_reflect_in = true, .m_reflect_out = true, .m_xor_out = 0xFFFFFFFFu};
// Fields left out take the struct's defaults: no reflection and a final XOR of 0.
const CrcParams kCrc32Mpeg2 = {.m_width = 32, .m_poly = 0x04C11DB7u, .m_init = 0xFFFFFFFFu};
const CrcParams kCrc16CcittFalse = {.m_width = 16, .m_poly = 0x1021u, .m_init = 0xFFFFu};
const CrcParams kCrc16Arc = {.m_width = 16, .m_poly = 0x8005u, .m_reflect_in = true, .m_reflect_out = true};
