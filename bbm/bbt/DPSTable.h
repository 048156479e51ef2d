// The DPS boot table an i.MX boot loader finds at the start of the image's last four blocks:
// little-endian 32-bit words at logical table offsets. The table is laid out over the data bytes
// of the controller's page units, so an entry that starts past byte 512 lies further on in the
// page by the bytes the first unit keeps after its data (its spare and check bytes).
#pragma once
#include "bbm/BBBytes.h"
#include "include/AlgorithmTypes.h"

struct DPSTable {
  static const ULONG kSignature = 0x400DB1B1;  // bytes B1 B1 0D 40
  static const ULONG kFixedField = 40;          // 02 00 00 CB on the i.MX51
  static const ULONG kFirstReserveBlock = 52;   // device block of the first block after the data area
  static const ULONG kOne0 = 56, kOne1 = 60;    // 1 on the i.MX51
  static const ULONG kBadCount = 68;            // bad blocks stored for the socket
  static const ULONG kEntries = 16;
  static const ULONG kEntryStart = 96;
  static const ULONG kEntryBytes = 48;
  static const ULONG kEntryFlag = 4;            // 255: the entry is unused
  static const ULONG kEntryBlock = 8;           // image block; in a socket's copy its device block
  static const ULONG kUnusedFlag = 255;
  static const ULONG kUnitData = 512;

  // Page byte of field `field` of entry i when the bytes after the first unit's data are `shift`.
  static ULONG EntryField(ULONG i, ULONG field, ULONG shift) {
    const ULONG start = kEntryStart + kEntryBytes * i;
    return start + field + (start > kUnitData ? shift : 0);
  }

  // ---- the table's words in a page
  static ULONG Word(const UCHAR* page, ULONG at) { return GetLE32(page + at); }
  static void PutWord(UCHAR* page, ULONG at, ULONG value) { PutLE32(page + at, value); }
};
