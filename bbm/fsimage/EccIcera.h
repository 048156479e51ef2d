// The codes of the ICERA header pages, over the page as the little-endian target sees its
// bytes: the header checksum, the 14-bit run code and the 4-bit BCH run code. A 2,112-byte page
// (main and spare) is four runs of 528 bytes; run j's check bytes start at page byte
// 2056 + 16j (spare byte 16j + 8). Runs are coded in the order 0 to 3, so run 3 covers the
// stored check bytes of runs 0 to 2.
#pragma once
#include "bbm/BBBytes.h"
#include "ecc/EccBch.h"
#include "include/AlgorithmTypes.h"

namespace IceraCodes {
const ULONG kPageBytes = 2112;
const ULONG kRuns = 4;
const ULONG kRunBytes = 528;
const ULONG kCheckFirst = 2056;  // check bytes of run j at kCheckFirst + kCheckStride * j
const ULONG kCheckStride = 16;
const ULONG kBchLastRunBytes = 520;  // the 4-bit code's run 3 stops before its own check bytes
const ULONG kBchCheckBytes = 8;
}  // namespace IceraCodes

// The 4-bit code: t = 4 over GF(2^13) with x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1,
// message bytes from bit 0; the check bits from r51 down, each byte filled from bit 0.
extern const EccBchParams kBchParamsIcera;
extern const EccBchPacking kBchPackingIcera;

// Sum of (b1 << 16 | b0 << 8 | b2) over each whole group of 4 bytes, folded to 16 bits by an
// OR of its halves, complemented.
ULONG CalculateChecksumI4(const UCHAR* data, int length);
// The 14-bit run code: the XOR of the indices of the bytes of odd parity, then four parity bits
// of the XOR of all bytes.
ULONG mphalnand_ECCCalculate(const UCHAR* run, ULONG length);
// The 52 BCH check bits of length message bytes, r51 in bit 0 of out[0], r0 in bit 19 of out[1].
void CalculateParity(const ULONG* words, int length, ULONG out[2]);

// The check bytes of all four runs of a page in the target's view: two bytes of
// mphalnand_ECCCalculate per run (little-endian), or eight of CalculateParity.
void Calculate14bitECC(UCHAR* page);
void Calculate4bitECC(UCHAR* page);
