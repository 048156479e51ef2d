// Spare-area Hamming codes of the Monahans boot ROM and NAND controller, one 512-byte chunk of a
// page at a time (line and column parities in the family's notation, see bbm/EccHamming.h).
#pragma once
#include "include/AlgorithmTypes.h"

// 6 check bytes of 512 bytes taken as 256 16-bit words (type 1: low byte first, 2: high byte
// first): the even and odd bit streams of the words, each coded over 256 bytes, interleaved bit
// by bit (even stream in the even bits) into a 48-bit value stored least significant byte first.
void ECC_Monahans_6BYTE(const UCHAR* data, UCHAR* out, UCHAR type);

// 6 check bytes of 512 bytes, three per 256-byte half, each half coded with its bytes exchanged
// in pairs; the input is not changed.
void ECC_Monahans_2_3BByte(const UCHAR* data, UCHAR* out);

// 3 complemented check bytes of 256 bytes: [LP15..LP08] [LP07..LP00] [CP5..CP0 0 0].
void Compute256(const UCHAR* data, UCHAR* out);

// Exchanges, in place, the two bytes of each 16-bit word of a 256-byte block.
void Byte256Swap(UCHAR* block);
