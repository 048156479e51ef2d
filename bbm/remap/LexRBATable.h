// The Lexmark reserved-block table: six geometry fields in page 0 of block 0 and the list of
// (bad block, replacement) pairs in a later page of block 0, every 512-byte piece that carries
// table data protected by a 16-byte spare slot (a Hamming word and a CRC byte, each repeated).
// Only devices with 512 or 2048 main bytes per page carry the table.
#pragma once
#include "include/AlgorithmTypes.h"

namespace lexrba {

// Byte positions of the six 32-bit fields in page 0 (main bytes).
const ULONG kFieldIds = 68;         // device ID x 256 + manufacturer ID (low bytes)
const ULONG kFieldBlockSize = 72;   // pages per block x main words per page
const ULONG kFieldDeviceSize = 76;  // blocks x pages per block x main words per page
const ULONG kFieldBadMax = 104;     // the job's maximum of bad blocks
const ULONG kFieldListAddr = 108;   // the list's address inside block 0, in main bytes (24 bits)
const ULONG kFieldPageSize = 132;   // main bytes per page
// Where the built fields keep the list, behind the page-0 fields.
const ULONG kListStaged = 176;
const ULONG kSlotBytes = 16;
const ULONG kPieceBytes = 512;

// Where a page size puts the table; m_has_table false: the device gets none.
struct Layout {
  bool m_has_table = false;
  ULONG m_list_page = 63;    // page of block 0 holding the list
  ULONG m_list_main = 0;     // main byte of the list's first entry
  ULONG m_list_slot = 0;     // spare byte of the list piece's slot
  ULONG m_list_addr = 0;     // m_list_page x main bytes + m_list_main
  ULONG m_list_room = 0;     // entries from m_list_main to the end of the main area
};
Layout LayoutFor(ULONG main_bytes);

// A 32-bit value in the byte order of "Lex: Data Swap Mode" (bytes A B C D from the most
// significant): 2 D C B A, 1 B A D C, any other A B C D.
void Put32(UCHAR* dst, ULONG value, ULONG mode);
ULONG Get32(const UCHAR* src, ULONG mode);

// The Hamming word and CRC byte of 512 bytes: bit address a = 8i + b of every 1 bit; O the XOR
// of them, E = O XOR FFF when the count of 1 bits is odd; ecc = E x 65536 + O; crc the low byte
// of the CRC-16/MCRF4XX of the bytes.
void GenerateECCandCRC_512(const UCHAR* data, ULONG* ecc, UCHAR* crc);

// The 16-byte slot of a 512-byte piece: 00, the CRC byte three times, the Hamming word three
// times low byte first, both over the piece read with each 4-byte group reversed.
void WriteSlot(const UCHAR* piece, UCHAR* slot);

}  // namespace lexrba
