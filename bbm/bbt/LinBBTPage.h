// The linear on-flash bad-block table page: two bits per device block (11 good, 00 bad) in table
// byte b / 4 at bits 2 (b mod 4) and 2 (b mod 4) + 1, headed by a signature and version
// ("Bbt0" 01 for the main table, "1tbB" 01 for the mirror). Targets differ only in where the
// table bytes, the signature and the check bytes lie on a 2048+64-byte page; each layout is a
// descriptor read by one writer and one reader.
#pragma once
#include <cstddef>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "include/AlgorithmTypes.h"

// What a 16-bit part changes in a layout.
enum LINBBT_WIDE_E {
  LINBBT_WIDE_NONE,      // the same bytes as on an 8-bit part
  LINBBT_WIDE_SWAP_PAGE,  // the whole page exchanged per 16-bit word before the check bytes
  LINBBT_WIDE_SWAP_SIG,   // only the signature and version exchanged per 16-bit word
};

enum LINBBT_COPY_E { LINBBT_MAIN, LINBBT_MIRROR };

// The two-bit field of block b within a table byte: bits 2 (b mod 4) and 2 (b mod 4) + 1, 11
// good and 00 bad (every table of this coding holds block b in byte b / 4 of its run).
struct LinBBTField {
  static const unsigned kGood = 3;
  static void MarkBad(UCHAR& byte, ULONG b) { byte &= UCHAR(~(3u << (2 * (b % 4)))); }
  static unsigned Get(UCHAR byte, ULONG b) { return (byte >> (2 * (b % 4))) & 3u; }
};

struct LinBBTLayout {
  char m_name;
  // Table byte t lies at page byte t, or t + m_gap for t >= m_split.
  ULONG m_split;
  ULONG m_gap;
  // Signature position; with m_sig_after_table it is n = main-area words / 4, and the table holds
  // table bytes 0 to n - 1 before it.
  ULONG m_sig_offset;
  bool m_sig_after_table;
  ULONG m_table_bytes;  // table bytes the layout holds (when the signature is not after the table)
  bool m_mirror;        // a mirror copy exists
  bool m_unit_order;    // built in linear order, then converted to the controller's unit order
  UCHAR m_rs_units;     // controller units (bit u = unit u) that get Reed-Solomon check bytes
  bool m_imx31_ecc;     // i.MX31 Hamming codes at the signature position + 6
  LINBBT_WIDE_E m_wide;
};

// A: controller units (unit 0's spare bytes skipped), RS of units 0 and 1, main and mirror.
extern const LinBBTLayout kLinBBTLayoutA;
// B: linear, RS of every unit, then converted to unit order; main and mirror; 8-bit parts.
extern const LinBBTLayout kLinBBTLayoutB;
// C: table bytes 0 to 511, signature at 512, RS of unit 0; main only.
extern const LinBBTLayout kLinBBTLayoutC;
// D: the signature after the table, i.MX31 Hamming codes; main only.
extern const LinBBTLayout kLinBBTLayoutD;

// The part's page as the table sees it.
struct LinBBTGeometry {
  ULONG m_dev_blocks;
  ULONG m_main_words;  // main-area words per page
  unsigned m_width;    // bus width in bits, 8 or 16
};

class LinBBTPage {
 public:
  static const size_t kPageBytes = 2112;
  static const size_t kSigBytes = 6;  // signature, version, FF

  // Page byte of the signature and of table byte t.
  static ULONG SigOffset(const LinBBTLayout& l, const LinBBTGeometry& g);
  static ULONG TableBytePos(const LinBBTLayout& l, ULONG t);
  // Blocks the layout can record without reaching its signature or check bytes.
  static ULONG Capacity(const LinBBTLayout& l, const LinBBTGeometry& g);

  // Builds one socket's table page (kPageBytes) from its bad-block list. Refuses (false, page
  // untouched) a device with more blocks than the layout holds, a listed block beyond the device,
  // a bus width other than 8 or 16, or a mirror the layout does not have. With over_page only the
  // table bytes, signature and check bytes are written and the page's other bytes keep their
  // content (a placeholder page taken from the image); otherwise the page starts all FF.
  static bool Write(const LinBBTLayout& l, LINBBT_COPY_E copy, const LinBBTGeometry& g, const ULONG* bad,
                    ULONG count, UCHAR* page, bool over_page = false);
  // The same from a socket's stored bad-block list.
  static bool Write(const LinBBTLayout& l, LINBBT_COPY_E copy, const LinBBTGeometry& g,
                    const BadBlockMgr::BadBlkTable* list, ULONG count, UCHAR* page, bool over_page = false);

  // A page read back as device words (main + spare words) in memory order: the low byte of each
  // word on an 8-bit part; on a 16-bit part both bytes, low byte first.
  static void FromWords(const USHORT* words, const LinBBTGeometry& g, UCHAR* page);

  // True when the page holds a main table ("Bbt0", 01, FF at the signature position); its bad
  // blocks are appended to bad in ascending order. Table bytes are read while t is below both the
  // main-area bytes and the device block count / 4; FF bytes are skipped and only a 00 field
  // marks a block bad. Check bytes are not verified.
  static bool Read(const LinBBTLayout& l, const LinBBTGeometry& g, const UCHAR* page, std::vector<ULONG>& bad);

 private:
  template <class List>
  static bool WriteList(const LinBBTLayout& l, LINBBT_COPY_E copy, const LinBBTGeometry& g, const List& bad,
                        ULONG count, UCHAR* page, bool over_page);
};
