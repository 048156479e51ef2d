// The check code of the "MPF MECC" scheme's table pages.
#pragma once
#include "include/AlgorithmTypes.h"

// A 4-byte Hamming code of page bytes 0 to 511 into out[0] to out[3]: with x the XOR of the
// bytes, E and O 12-bit words: bits 0 to 2 of E the parities of x AND 55, 33, 0F, of O of x
// AND AA, CC, F0; bit k + 3 of E the parity of the bytes whose index has bit k clear, of O of
// those with bit k set; out = NOT(O >> 8), NOT(O), NOT(E >> 8), NOT(E). offset is not used.
void ComputeECC_V1(const UCHAR* page, UCHAR out[], int offset);
