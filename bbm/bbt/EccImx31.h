// The i.MX31 controller's Hamming codes, kept in the spare bytes of each controller unit: a
// 24-bit code over the 512 main bytes and a 10-bit code over spare bytes 0 to 2. Every parity
// register starts at 1, so each code bit is the complement of the plain parity.
#pragma once
#include "include/AlgorithmTypes.h"

// bits[i] = bit i of the byte (bit 0 the least significant), bits[8] = the XOR of all eight.
void parity_code(UCHAR byte, ULONG* bits);
// Bits 23 to 0, inverted: LP01 LP00, CP5 .. CP0, LP17 .. LP10, LP09 .. LP02.
ULONG make_ecc_512byte(const UCHAR* data);
// Bits 9 to 0, inverted: LP01 LP00, CP5 .. CP0, LP03 LP02.
ULONG make_ecc_3byte(const UCHAR* data);

// Places both codes for a block whose 512 main bytes start at block and whose spare bytes start
// at block + spare: the 24-bit code of the main bytes at spare bytes 6 to 8 and the 10-bit code of
// spare bytes 0 to 2 at spare bytes 9 and 10, each least significant byte first. The other bytes
// keep their content. In a controller unit spare = 512.
void PlaceImx31Ecc(UCHAR* block, unsigned spare);
