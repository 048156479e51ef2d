// The 4-bit BCH sector code of the MTK V310 layout: a 528-byte sector (512 data bytes, then 16
// spare bytes) whose first 520 bytes are the message and whose bytes 520-526 hold the 52 check
// bits; the low half of byte 526 ends them, its high half and byte 527 are the sector's own.
#pragma once
#include "ecc/EccBch.h"
#include "include/AlgorithmTypes.h"

namespace MtkV310Codes {
const ULONG kSectorBytes = 528;
const ULONG kMessageBytes = 520;  // data and the first 8 spare bytes
const ULONG kCheckFirst = 520;
const ULONG kCheckBytes = 7;
}  // namespace MtkV310Codes

// t = 4 over GF(2^13) with x^13 + x^4 + x^3 + x + 1, message bytes from bit 0; the check bits
// from r51 down, each byte filled from bit 0.
extern const EccBchParams kBchParamsMtkV310;
extern const EccBchPacking kBchPackingMtkV310;

// Writes the check bits of one sector in place; every other bit keeps its value.
void make_ecc_512_4bit_v31(UCHAR* sector);
