// The control pages that the XSR flash driver reads at start-up: the headers of the unlocked and
// locked areas' control blocks, the partition information, the block maps, the EPIA page, the
// spare bytes of each, and the packing of 512-byte control sectors into 2,048-byte pages.
// Every builder writes into a page buffer (main area, then spare) that is already all FF and
// touches only the bytes of its layout. Numbers are little-endian.
#pragma once
#include "bbm/BadBlockMgr.h"

enum XSR_PAGE_KIND_E {
  XSR_UPCB_HDR = 0,   // "ULOCKPCH"
  XSR_PARTINFO = 1,   // "XSRPARTI"
  XSR_LPCB_HDR = 2,   // "LOCKPCHD"
  XSR_UMAP = 3,       // unlocked-area map
  XSR_LMAP = 4,       // locked-area map
  XSR_UPCB2_HDR = 5,  // second "ULOCKPCH"
  XSR_EPIA = 6,
  XSR_EMPTY_MAP = 7   // a map sector of the signature alone, with its own spare
};

const ULONG XSR_SECTOR_BYTES = 512;
const ULONG XSR_MAP_SECTOR_ENTRIES = 127;
const ULONG XSR_PART_ENTRIES_MAX = 31;
const ULONG XSR_EPIA_INFO_BYTES = 504;  // two texts of 252 bytes
const ULONG XSR_SPARE_PIECE_BYTES = 16;
// The packed large page: four sectors, then four spare pieces.
const ULONG XSR_LARGE_MAIN_BYTES = 4 * XSR_SECTOR_BYTES;
const ULONG XSR_PART_INFO_VERSION = 0x00011000u;

struct XSRPartEntry {
  ULONG id;
  ULONG attr;
  ULONG start;
  ULONG length;
};

// XSRPCBHeader: signature (8 characters), 16-bit 1, 16-bit partner block, eight zero bytes.
void XSRPCBHeaderBuild(UCHAR* page, const char* signature, ULONG partner_blk);
// XSRPartInfo: "XSRPARTI", version, count, then up to 31 entries of 16 bytes.
void XSRPartInfoBuild(UCHAR* page, ULONG version, ULONG count, const XSRPartEntry* entries);
// XSRMapSector(s): entries {bad block, replacement - rba_start} (16 bits each) for the stored
// bad blocks b with lo <= b < hi, in list order. sectors 1: only the list's first 127 entries
// are looked at; 4: entries continue sector by sector. Only sectors that lie wholly within
// main_bytes are built, and no entry is written outside them. Answers the entries written.
ULONG XSRMapBuild(UCHAR* page, ULONG main_bytes, ULONG sectors, const BadBlockMgr::BadBlkTable* list, ULONG count,
                  ULONG lo, ULONG hi, ULONG rba_start);
// EPIAPage: id, size, then the 504 bytes of the two texts.
void XSREPIAPageBuild(UCHAR* page, ULONG id, ULONG size, const UCHAR* info);

// Spare of a 512-byte page of an 8-bit part: kinds 0, 2, 3 carry the 24-bit page address and
// then FE FF FF, the three check bytes, 00 00, five FF; kinds 4, 5, 6 the same sequence from
// byte 0; kind 1 nothing. Bytes beyond spare_bytes are not written.
void XSRSpareSmallPage(UCHAR* spare, ULONG spare_bytes, int kind, ULONG page_addr, const UCHAR ecc[3]);
// Spare of a 512-word page of a 16-bit part: with marks, bytes 5 and 21 FE; the rest FF.
void XSRSpare16BitSmallPage(UCHAR* spare, ULONG spare_bytes, bool marks);
// Spare of a large page: bytes 0-7 FF FF FF FF FF FE FF FF.
void XSRSpareLargePage(UCHAR* spare, ULONG spare_bytes);

// Packing into a large page of 2,048 main and 64 spare bytes.
void XSRComposeSector(UCHAR* compose, ULONG j, const UCHAR* sector);
// Piece j takes the first 16 spare bytes of a control page buffer (its bytes 2,048-2,063).
void XSRComposeSparePiece(UCHAR* compose, ULONG j, const UCHAR* page_buf);
// Bytes 8-10 of every piece j: the inverted check bytes of the 512 bytes in sector j.
void XSRComposeSectorEcc(UCHAR* compose);
