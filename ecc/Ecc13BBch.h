// Ecc_13B_BCH: the 13 check bytes of a 512-byte sector and its first three spare bytes, a binary
// BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1) correcting 8 bits. The message is the
// sector's bytes exchanged in pairs, then spare bytes 2, 1 and 0; its bits run byte by byte, bit
// 0 of each byte first (the highest power); check bit x^k is bit k mod 8 of byte k / 8.
#pragma once
#include <cstddef>

#include "include/AlgorithmTypes.h"

const size_t kEcc13BMessageBytes = 515;
const size_t kEcc13BCheckBytes = 13;

// data: the 512 sector bytes; spare: its spare bytes 0 to 2.
void Ecc_13B_BCH(const UCHAR* data, const UCHAR* spare, UCHAR parity[kEcc13BCheckBytes]);
