// BCH_4bits_m13: the 8 check bytes of a bad-block table sector, a binary BCH code over GF(2^13)
// (x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1) correcting 4 bits. The message bits run from bit 7
// of the first byte (the highest power); the 52 check bits fill the bytes from bit 7 of byte 0,
// the highest power first: bytes 0 to 5 and the high half of byte 6, the rest 0.
#pragma once
#include "include/AlgorithmTypes.h"

const ULONG kBch4BitsM13CheckBytes = 8;

// The generator of the code, bit i = the coefficient of x^i.
uint64_t Bch4BitsM13Generator();
// parity_bytes check bytes of data_bytes message bytes (8 check bytes of a 512-byte sector);
// the bytes past the 52 check bits are 0.
void BCH_4bits_m13(const UCHAR* data, UCHAR* parity, ULONG data_bytes, ULONG parity_bytes);
