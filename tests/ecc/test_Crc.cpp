/*
 * Runs each parameter set over the nine digits twice, once through Compute and once through Begin,
 * Update and Final, and expects the same tabulated value both times. The register travels between
 * calls as a plain uint32_t, so the Crc object needs no running state from the caller's side. A
 * new code needs only one more row in kCases.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ecc/Crc.h"

namespace {

const char kCheck[] = "123456789";

struct CrcCase {
  const char* name;
  CrcParams params;
  uint32_t check;  // over "123456789"
};

// Published check values of the common codes, and two odd forms (mixed bit orders, 8 bits).
const CrcCase kCases[] = {
    {"crc32_ieee", kCrc32Ieee, 0xCBF43926u},
    {"crc32_mpeg2", kCrc32Mpeg2, 0x0376E6E7u},
    {"crc32_no_xor_out", kCrc32NoXorOut, 0x340BC6D9u},
    {"crc32_bzip2", {.m_width = 32, .m_poly = 0x04C11DB7u, .m_init = 0xFFFFFFFFu, .m_xor_out = 0xFFFFFFFFu},
     0xFC891918u},
    {"crc32_jamcrc", {.m_width = 32, .m_poly = 0x04C11DB7u, .m_init = 0xFFFFFFFFu, .m_reflect_in = true,
                      .m_reflect_out = true},
     0x340BC6D9u},
    {"crc16_ccitt_false", kCrc16CcittFalse, 0x29B1u},
    {"crc16_arc", kCrc16Arc, 0xBB3Du},
    {"crc16_xmodem", {.m_width = 16, .m_poly = 0x1021u}, 0x31C3u},
    {"crc16_kermit", {.m_width = 16, .m_poly = 0x1021u, .m_reflect_in = true, .m_reflect_out = true}, 0x2189u},
    {"crc8_smbus", {.m_width = 8, .m_poly = 0x07u}, 0xF4u},
    {"crc8_maxim", {.m_width = 8, .m_poly = 0x31u, .m_reflect_in = true, .m_reflect_out = true}, 0xA1u},
};

class CrcCheck : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CrcCheck, KnownCheckValue) {
  const Crc crc(GetParam().params);
  EXPECT_EQ(crc.Compute(kCheck, std::strlen(kCheck)), GetParam().check);
}

// Splits the input into 4 and 5 bytes. The register from the first Update must go into the second
// unchanged; Final belongs after the last piece only, since its result is the finished check
// value.
TEST_P(CrcCheck, PiecewiseEqualsWhole) {
  const Crc crc(GetParam().params);
  uint32_t reg = crc.Update(crc.Begin(), kCheck, 4);
  reg = crc.Update(reg, kCheck + 4, 5);
  EXPECT_EQ(crc.Final(reg), GetParam().check);
}

INSTANTIATE_TEST_SUITE_P(Codes, CrcCheck, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no bytes the register stays at its initial value: all ones XOR all ones gives 0 for the
// first code, while the second applies no final XOR and keeps 0xFFFF.
TEST(Crc, EmptyInputGivesInitThroughFinal) {
  EXPECT_EQ(Crc(kCrc32Ieee).Compute("", 0), 0u);
  EXPECT_EQ(Crc(kCrc16CcittFalse).Compute("", 0), 0xFFFFu);
}

}  // namespace
