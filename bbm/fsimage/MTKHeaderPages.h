// The control pages of the MTK image schemes, which the target's FOTA loader and flash driver read
// to find the code partitions and file-system regions on a device with bad blocks, and the
// spare-area writers with their Hamming check bytes. Every page is built in a whole (main +
// spare) page buffer that starts as the image's page; bytes not named keep the image's values,
// and every multi-byte value is little-endian whatever the host's byte order.
//
// The MTK schemes differ only in a few points, which an MTKPageStyle names; the scheme hands the
// makers its code-partition table and the recorded block of each image block per socket.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbm/BBBytes.h"
#include "include/AlgorithmTypes.h"
#include "include/FlashProgAPI.h"

// One replaced file-system data block (10 bytes with its natural padding; arrays of them start
// filled with 0xFF bytes).
struct MTKRemapRecord {
  UCHAR region;     // mapping table it belongs to, counted over all regions of the socket
  USHORT data_idx;  // data block inside the region
  UCHAR group;      // replacement group
  USHORT next_row;  // next free replacement row of the group
  USHORT row;       // replacement row given to the data block
};

// Where the MTK schemes differ in the page formats and spare writers.
struct MTKPageStyle {
  ULONG m_enfb_attr = 0;               // attribute bit that tags a ListPage entry "ENFB" (and has a block table)
  ULONG m_resb_attr = 0;               // ... "RESB" when the ENFB bit is clear; 0: no such tag
  ULONG m_last_image_attr = 0;         // bit of the last code partition listed apart (U-image; B-image)
  bool m_large_page_in_words = false;  // a large page has 2048 main words, not bytes
  ULONG m_v1_flag_sectors = 0;         // SetSpareAreaValues with flag on a large page: sectors coded
  ULONG m_v2_flag_sectors = 0;         // SetSpareAreaValues_Ver2 with flag on a large page: sectors coded
  bool m_no_value_in_fmd5 = false;     // SetSpareAreaValues writes no value under "FMD Version" 0x500
  // The SpacePage slot holds the last image's pair in its second half (a B-image), the first
  // half then naming the partition listed apart before it (a U-image).
  bool m_last_image_second_pair = false;
  ULONG m_pin_attr = 0x08;       // attribute bit whose partition's block also goes into ListPage entry 0; 0: none
  bool m_tags_by_value = false;  // a tag (and a block table) for the attribute's value, not its bit
  // The partition's ListPage tag: "ENFB" (which also gives it a block table), "RESB", or none.
  bool Enfb(ULONG attr) const { return m_tags_by_value ? m_enfb_attr && attr == m_enfb_attr : (attr & m_enfb_attr) != 0; }
  bool Resb(ULONG attr) const { return m_tags_by_value ? m_resb_attr && attr == m_resb_attr : (attr & m_resb_attr) != 0; }
};

// The style of BBMgr_MTK_WCT.
extern const MTKPageStyle kMTKWctPageStyle;
// The style of its revision V306: the B-image (0x80) is the last image listed apart.
extern const MTKPageStyle kMTKWctV306PageStyle;
// The styles of the FDM 4.5 and File Trans schemes: tags by the flag's value, a large page of
// 2048 main words, two sectors coded with flag, no last image and no entry-0 copy.
extern const MTKPageStyle kMTKFdm45PageStyle;
extern const MTKPageStyle kMTKFileTransPageStyle;

// The code-partition table the page makers read: partition i from 0, n of them.
struct MTKCodeTable {
  const ULONG* start;     // first image block
  const ULONG* size;      // image blocks
  const ULONG* attr;      // attribute word
  const ULONG* max_blks;  // device blocks reserved, 0 = none
  ULONG n;
  bool LastHas(ULONG bit) const { return n > 0 && (attr[n - 1] & bit); }
};

// The recorded block of each image block on one socket: what the control pages store for it.
struct MTKRecorded {
  const ULONG* map;
  ULONG blocks;
  // Outside the map (an absent partition's -1 included) nothing is recorded: all ones.
  ULONG At(int64_t blk) const { return map && blk >= 0 && blk < int64_t(blocks) ? map[blk] : 0xFFFFFFFFu; }
};

// Which partitions a ListPage or SpacePage lists: partitions first to end - 1 (a ListPage
// always ten), those from limit on with zero block fields, and the count written.
struct MTKListForm {
  ULONG first;
  ULONG end;
  ULONG limit;
  LONG count;
  bool zero_first;  // the first entry's block field is 0 (and takes no 0x08 copy)
  // A partition listed apart before the last one (a U-image), -1 none: its ListPage entry keeps
  // the image's bytes, its SpacePage record is zero and its pair goes into the slot.
  LONG apart = -1;
};

class MTKHeaderPages {
 public:
  static constexpr ULONG kListEntries = 10;
  static constexpr ULONG kExHeaderBytes = 128;
  static constexpr ULONG kPinFirstAttr = 0x08;  // the partition's block also goes into entry 0

  explicit MTKHeaderPages(const MTKPageStyle& style) : m_style(style) {}

  // Geometry and the scheme's "ECC Version" and "FMD Version".
  void Configure(ULONG main_bytes, ULONG spare_bytes, ULONG word_bytes, ULONG ecc_version, ULONG fmd_version);

  // The WCT forms of a feature mode (1 to 3): the last code partition with the style's bit is
  // left out of the list in mode 1; a partition `apart` (0 < apart < the limit) is counted out
  // as well.
  MTKListForm WctListForm(ULONG mode, const MTKCodeTable& t, LONG apart = -1) const;
  MTKListForm WctSpaceForm(ULONG mode, const MTKCodeTable& t, LONG apart = -1) const;

  void MakeListHeaderPage(UCHAR* page) const;
  void MakeListPage(UCHAR* page, const MTKListForm& form, const MTKCodeTable& t, const MTKRecorded& rec) const;
  void MakeSpacePage(UCHAR* page, const MTKListForm& form, const MTKCodeTable& t, const MTKRecorded& rec) const;
  // Bytes 32 to 75 of a 128-byte ex-header record (first: the first partition listed, last its
  // last image block); nothing else changes.
  void MakeExHeaderRecord(UCHAR* record, int64_t first, int64_t last, const MTKRecorded& rec) const;
  // Page 0 of a PatternBlock: v at main offsets 64 and 320, then the spare writer with v.
  void MakePatternPage(UCHAR* page, ULONG value) const;

  // The spare writer of the scheme's ECC version.
  void SpareWrite(UCHAR* page, bool flag, int value) const;
  void SetSpareAreaValues(const UCHAR* main, UCHAR* spare, bool flag, int value) const;
  void SetSpareAreaValues_Ver2(const UCHAR* main, UCHAR* spare, bool flag) const;

  // 128 bytes of image block `block` from main-area byte address `addr` inside it, counted over
  // main areas only; false when the host delivers fewer.
  bool GetExtBlkData(FlashProgAPI* api, ULONG pages_per_blk, ULONG block, ULONG addr, UCHAR* out) const;
  // n bytes from main-area byte address addr counted from image offset base (spare areas skipped).
  bool MainAreaRead(FlashProgAPI* api, uint64_t base, uint64_t addr, UCHAR* out, ULONG n) const;

  ULONG MainBytes() const { return m_main; }
  ULONG PageBytes() const { return m_main + m_spare; }

 private:
  bool LargePage() const;

  const MTKPageStyle& m_style;
  ULONG m_main = 0;
  ULONG m_spare = 0;
  ULONG m_word = 1;
  ULONG m_ecc_version = 0;
  ULONG m_fmd_version = 0;
};

// Check bytes (Hamming parities of the data, bits listed from the most significant of byte 0).
// 512 bytes: [LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0] [0000 LP16 LP14 LP12 LP10]
//            [LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1] [0000 LP17 LP15 LP13 LP11].
void GetECCVal(const UCHAR* data, UCHAR* out);
// 256 bytes, every parity inverted: [0 LP14 .. LP02] [LP00 CP4 CP2 CP0 0 LP15 LP13 LP11]
//                                   [LP09 .. LP01 CP5 CP3 CP1].
void make_ecc_256_ECC2(UCHAR* out, const UCHAR* data);
// 8 bytes, inverted: [0 P LP04 LP02 LP00 CP4 CP2 CP0] [0 1 LP05 LP03 LP01 CP5 CP3 CP1].
void make_ecc_8_ECC2(UCHAR* out, const UCHAR* data);

// A region's mapping table holds one LE16 replacement row per data block (at 2 x index) and,
// in its last 16 bytes, the next free row of each of eight groups. Patches page q (covering
// table bytes q x main_bytes on) of region `region`'s table of table_bytes for the records of
// one socket; a patch is written only where both its bytes lie in the table and in the page.
// Later records win; each patch is traced when `trace`. Answers the number of patches.
ULONG MTKPatchMappingTable(UCHAR* page, ULONG main_bytes, ULONG table_bytes, ULONG q, ULONG region,
                           const MTKRemapRecord* records, ULONG count, ULONG socket, bool trace = true);
// The record of a data block that takes the spare at list index slot of its group, in a region
// of group_count groups: row = slot / group_count, the group's next free row one above.
MTKRemapRecord MTKRemapRecordMake(ULONG region, ULONG data_idx, ULONG group, ULONG slot, ULONG group_count);

