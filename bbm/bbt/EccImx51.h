// The i.MX51 controller's BCH codes over GF(2^13): t = 8 over 524-byte chunks (14 check bytes)
// and t = 4 over 520-byte chunks (8 check bytes). Data and check bits form one stream of
// little-endian 16-bit words taken from bit 15 down, every bit complemented: the data words,
// then the remainder from its highest stage down, then ones up to a whole word. The controller's
// register divides by the reciprocal of the generator over x^13 + x^12 + x^10 + x^9 + 1, which
// is the BCH generator over the reciprocal field x^13 + x^4 + x^3 + x + 1.
#pragma once
#include "ecc/EccBch.h"
#include "include/AlgorithmTypes.h"

extern const EccBchParams kImx51Bch8Params;  // m = 13, t = 8
extern const EccBchParams kImx51Bch4Params;  // m = 13, t = 4
extern const EccBchPacking kImx51BchPacking;

const EccBchCore& Imx51Bch8();
const EccBchCore& Imx51Bch4();

// 14 check bytes of 524 bytes into out[0] to out[13], out[14] and out[15] = 0.
void ECC_Skip_MX51_14BYTE(const UCHAR* data, UCHAR* out);
// 8 check bytes of 520 bytes into out[0] to out[7].
void ECC_Skip_iMX51_8BYTE(const UCHAR* data, UCHAR* out);
