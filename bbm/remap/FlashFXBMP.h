// The FlashFX block-map page (FlashFXBMP): the page in which the target's FlashFX flash manager
// finds, for each block of the reserved area at the top of the device, whether it is free, bad,
// one of the two map blocks or the stand-in of a bad block of the main area. Every FlashFX writer
// fills the entry array by its own rule and gives its own header values; this builder lays out
// the page from them.
//
// Page (main-area bytes, multi-byte fields little-endian in the 8-bit form):
//   0-7   signature DB C0 95 77 7A 5C F7 2C
//   8-11  main-area block count (odd parity in bit 31)    16-19 the same again
//   12-13 block-size code (odd parity in bit 15)          20-21 the same again
//   14-15 copy flag: 0000 in copy 0, FFFF in copy 1
//   22-23 page size: 512 for main areas of up to 512 bytes, else 2048
//   24-25 FF FF   26-27 reserved block count (odd parity in bit 15)   28-29 the same   30-31 FF FF
//   32-   the entries, 32 bits each, as many as the rest of the main area holds
//   spare FF
// On a device with 16-bit words the two bytes of every 16-bit word are exchanged, spare included.
#pragma once
#include "include/AlgorithmTypes.h"
#include "include/FlashProgAPI.h"

// One entry of the map; entry k describes device block (device blocks - 1 - k).
typedef ULONG FlashFXBlockMap;

struct FlashFXBMP {
  static constexpr FlashFXBlockMap ENTRY_FREE = 0xFFFFFFFFu;      // free reserved block, or below the reserve
  static constexpr FlashFXBlockMap ENTRY_BAD = 0x7FFFFFFEu;       // bad (or set aside) reserved block
  static constexpr FlashFXBlockMap ENTRY_MAP = 0x7FFFFFFFu;       // holds a copy of this page
  static constexpr FlashFXBlockMap ENTRY_REPLACES = 0x80000000u;  // OR the main-area block it stands in for

  static constexpr ULONG HEADER_BYTES = 32;
  static constexpr int PARITY_ODD = 1;

  // The header values; each writer has its own.
  struct Header {
    ULONG main_blocks = 0;      // parity over all 32 bits
    ULONG blk_size_code = 0;    // only the low 16 bits are stored
    bool size_code_16 = false;  // parity of the block-size code over its stored 16 bits only
    USHORT rsv_blocks = 0;
  };

  // Entries of a page with this main area; 0 when it cannot hold the header.
  static ULONG EntryCount(ULONG main_bytes) { return main_bytes > HEADER_BYTES ? (main_bytes - HEADER_BYTES) / 4 : 0; }
  // Bytes of the entry array.
  static ULONG MapBytes(ULONG main_bytes) { return EntryCount(main_bytes) * 4; }
  // False when the socket has more bad blocks than the map can describe besides the two map
  // blocks (checked for 512-, 2048- and 4096-byte main areas only).
  static bool MapFits(ULONG main_bytes, ULONG bad_count);
  // The block-size code of the writers that code the block's main bytes as a power of two
  // (32 KiB -> 15 ... 2 MiB -> 21); any other size is the byte count itself.
  static ULONG BlockSizeCode(ULONG block_main_bytes);

  // Clears the bit, then sets it when the other bits hold an even (mode 1) or odd (any other
  // mode) number of ones. A bit outside the value is ERR_PARAM "parity bit location invalid".
  static void InsertParityBit(FlashProgAPI* api, USHORT& value, int mode, int bit);
  static void InsertParityBit(FlashProgAPI* api, ULONG& value, int mode, int bit);

  // Builds copy 0 or 1 into page (main_bytes + spare_bytes bytes), the first EntryCount(main_bytes)
  // entries taken from entries; wide: in the exchanged form of a device with 16-bit words.
  static void Build(FlashProgAPI* api, const Header& header, const FlashFXBlockMap* entries, ULONG main_bytes,
                    ULONG spare_bytes, int copy, bool wide, UCHAR* page);
};

// The FlashFX 3.3 bad-block manager's header (FlashFXBBMHeader), L = 48 + 4 x A bytes for A
// reserved blocks, multi-byte fields little-endian:
//   0-7   "dBBM5.00"                 8-11  serial number            12-15 12
//   16-17 pages per block            18    log2 of the main bytes per page, rounded up   19 0
//   20-21 A                          22-23 0                        24-27 device blocks - A
//   28-31 A                          32-35 1                        36-38 upper header block   39 0
//   40-43 0                          44-47 CRC-32 of bytes 0 to L - 1, computed with 44-47 zero
//   48-   entry of device block (device blocks - k) at byte 44 + 4k, k = 1 to A
// Entries: free FFFFFFFF; a replacement, the bad block it stands in for; a bad reserved block,
// its own number; a header block, its number with bits 28-31 = 0001.
struct FlashFXBBMHeader {
  static constexpr ULONG FIELD_BYTES = 48;
  static constexpr ULONG CRC_AT = 44;
  static constexpr ULONG NUMBER_MASK = 0x0FFFFFFFu;
  static constexpr ULONG HEADER_BLOCK = 0x10000000u;

  struct Fields {
    ULONG serial = 0;
    ULONG pages_per_block = 0;
    ULONG main_bytes = 0;
    ULONG reserved = 0;  // A
    ULONG dev_blocks = 0;
    ULONG upper_header = 0;
  };

  static ULONG Length(ULONG reserved) { return FIELD_BYTES + 4 * reserved; }
  // Fills the first Length bytes of header: the fields, the CRC field 0, every entry free.
  static void Begin(const Fields& fields, UCHAR* header);
  // The entry of device block blk (one of the reserved ones).
  static void SetEntry(const Fields& fields, UCHAR* header, ULONG blk, ULONG value);
  // Stores the CRC-32 of the first Length bytes.
  static void Seal(const Fields& fields, UCHAR* header);
};
