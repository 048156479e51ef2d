// One-bit-correcting line-and-column parity codes (Hamming codes) that schemes store in the spare
// area: the parities of a block of bytes or 16-bit words, and the byte layouts the targets expect.
#pragma once
#include <cstddef>
#include <cstdint>

#include "include/AlgorithmTypes.h"

// Parities of one block: bit n of m_lp is LP(n), bit n of m_cp is CP(n).
// LP(2k) / LP(2k+1): parity of all bits of the units whose index has bit k clear / set.
// CP(2k) / CP(2k+1): parity, over all units, of the bits whose position has bit k clear / set.
struct EccHammingParity {
  ULONG m_lp;
  ULONG m_cp;
  unsigned LP(unsigned n) const { return (m_lp >> n) & 1u; }
  unsigned CP(unsigned n) const { return (m_cp >> n) & 1u; }
};

// Parities of `units` units of `unit_bytes` bytes (1 = bytes, 2 = 16-bit words taken first byte low,
// whatever the host's byte order). Line parities cover ceil(log2(units)) index bits.
EccHammingParity EccHammingCompute(const unsigned char* data, size_t units, unsigned unit_bytes);

// Result of EccGen3 and make_ecc_512; callers copy it out before the next call of either.
extern unsigned char ecc_gen[3];

// 512 bytes: [LP07..LP00] [LP15..LP08] [CP5..CP0 LP17 LP16], all complemented when invert.
void EccGen3(const unsigned char* data, bool invert);
// The inverted EccGen3 code of 512 bytes into out[0..2].
void EccGen_S(unsigned char* data, unsigned char* out);
// EccGen3 without inversion, byte 0 as [LP07 LP06 LP05 LP04 LP02 LP03 LP00 LP01].
void make_ecc_512(unsigned char* data);
// 256 16-bit words (first byte low): odd[i] = the odd bits 15..1 of word i, even[i] = bits 14..0.
void stream_split(unsigned short* words, unsigned char* odd, unsigned char* even);
// 16-byte spare with the interleaved codes of two 256-byte streams in bytes 8-13, FF elsewhere.
void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* spare);
// 256 16-bit words split into odd and even bit streams, coded as yaffs_ECCCalculate (odd = a).
void EccGen_IMI6B(unsigned short* words, unsigned char* spare);

// The uncomplemented 24-bit code of n bytes: bits 23-12 LP16 LP14 .. LP00 CP4 CP2 CP0 and bits
// 11-0 LP17 LP15 .. LP01 CP5 CP3 CP1, most significant first.
ULONG NANDCalcSwEcc(const UCHAR* data, ULONG n);

// ---- the 512-byte codes of the XSR schemes with six control-block positions
// Four bytes: the inverted EccGen3 code, then [1 ~P 1 ~P 0 0 0 0] with P the parity of all
// 4,096 bits (all-zero data: ... F0).
void GetECC4(const unsigned char* data, unsigned char out[4]);
// Three bytes, every bit inverted, over 512 bytes (unit_bytes 1) or 256 16-bit words taken
// first byte low (unit_bytes 2):
//   bytes: [LP11..LP04] [CP1 CP0 LP17..LP12] [LP03..LP00 CP5..CP2]
//   words: [LP11..LP04] [CP3..CP0 LP15..LP12] [LP03..LP00 CP7..CP4]
void GetECC3(const unsigned char* data, unsigned unit_bytes, unsigned char out[3]);

// ---- the table-page codes of the map-and-table and SG table schemes
// Three bytes, not inverted, over 512 bytes (word_size 1) or 256 16-bit words stored most
// significant byte first (word_size 2), bits from the most significant:
//   bytes: [LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0] [LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1]
//          [LP17 LP15 LP13 LP11 LP16 LP14 LP12 LP10]
//   words: [LP06 LP04 LP02 LP00 CP6 CP4 CP2 CP0] [LP07 LP05 LP03 LP01 CP7 CP5 CP3 CP1]
//          [LP15 LP13 LP11 LP09 LP14 LP12 LP10 LP08]
void ECC_Hamming_3BYTE(const UCHAR* data, UCHAR out[3], UCHAR word_size);
// Sixteen bits, not inverted, over length bytes (256) in memory order, from bit 15:
// P 0 CP2 CP0 0 LP15 LP13 LP11 LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1, P the parity of bits 1 to
// 10 and 13.
void NAND_m_Ecc1Calculate(const ULONG* data, USHORT* code, ULONG length = 256);

// ---- the check word of the Voicemate2 management page and address tables
// The uncomplemented parities of `length` bytes (128 or 4) as one word: bits 21-16 CP5..CP0,
// bits 13-0 LP13..LP00 (for 4 bytes only LP03..LP00 in bits 3-0), every other bit zero.
ULONG tools_calculate_ecc(UCHAR* data, UCHAR length);

// ---- the 256-byte check words of the WSP NAND training pages
// For step = 2^k (k = 0 to 10): the parity of the 256-byte chunk's bits whose index (byte x 8 +
// bit, bit 0 the least significant) has bit k set (calculate_ecc1) or clear (calculate_ecc2);
// bit k of the odd word and of the even word.
unsigned calculate_ecc1(const UCHAR* chunk, unsigned step);
unsigned calculate_ecc2(const UCHAR* chunk, unsigned step);
// The odd word [LP15 LP13 .. LP01 CP5 CP3 CP1] and the even word [LP14 .. LP00 CP4 CP2 CP0] of a
// 256-byte chunk, not inverted (bit 10 first).
void WspCheckWords(const UCHAR* chunk, unsigned* odd, unsigned* even);
// The eight chunks of a 2,048-byte main area: chunk j's odd and even words as LE16 at spare bytes
// 8 + 16 (j / 2) + 4 (j mod 2) and the two after; the other spare bytes are left as they are.
void UpdateECCLargeBlk(const UCHAR* page, UCHAR* spare);
