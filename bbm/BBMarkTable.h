// The mark rule: a SpecialBBMarkTable holds one code per spare-area word telling the bad-block
// scan which words carry a factory mark and how each is compared. This class is the one place the
// codes are given a meaning; the scan, the image's mark check, the engine's default table and
// the schemes' tables all read them through it. Schemes describe a table by a small layout
// (length, marked words, their code, words kept free of marks); one builder makes it in host
// memory, and the owner returns it there.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMarkTable {
 public:
  // Odd codes are alternatives (one erased word among them makes the block good), even codes
  // requirements (every one must read erased).
  static constexpr USHORT CODE_NONE = 0;                // no mark in this word
  static constexpr USHORT CODE_WORD = 1;                // the whole word compared
  static constexpr USHORT CODE_WORD_REQUIRED = 2;
  static constexpr USHORT CODE_LOW_BYTE = 3;            // compared under mask 0xFF00: only the low byte counts
  static constexpr USHORT CODE_LOW_BYTE_REQUIRED = 4;
  static constexpr USHORT CODE_HIGH_BYTE = 5;           // compared under mask 0x00FF: only the high byte counts
  static constexpr USHORT CODE_HIGH_BYTE_REQUIRED = 6;
  static constexpr USHORT CODE_END = 15;                // end of the table
  static constexpr ULONG MAX_MARK_WORDS = 8;

  // Filled by field name; a field not named keeps its default.
  struct Layout {
    ULONG entries = 0;                 // codes in the table; the last one holds the end code
    USHORT code = CODE_NONE;           // code of every marked word; CODE_NONE marks none
    ULONG words[MAX_MARK_WORDS] = {};  // marked spare words; those at or past the end entry are left out
    ULONG num_words = 0;
    ULONG clear_first = 0;  // words clear_first .. clear_first + clear_count - 1 hold no mark
    ULONG clear_count = 0;
  };

  BBMarkTable() = default;
  BBMarkTable(const BBMarkTable&) = delete;
  BBMarkTable& operator=(const BBMarkTable&) = delete;
  ~BBMarkTable() { Free(); }

  // ---- what a code means
  static bool IsMark(USHORT code) { return code >= CODE_WORD && code <= CODE_HIGH_BYTE_REQUIRED; }
  static bool IsEnd(USHORT code) { return code == CODE_END; }
  static bool IsRequirement(USHORT code) { return code % 2 == 0; }
  // The controller's compare mask for a mark code (bits set are ignored).
  static USHORT CompareMask(USHORT code) { return code <= 2 ? 0x0000 : code <= 4 ? 0xFF00 : 0x00FF; }
  // The mark code comparing under mask (0x0000, 0xFF00 or 0x00FF); CODE_NONE for any other mask.
  static USHORT CodeForMask(USHORT mask, bool requirement);
  // Whether the spare word at w (unit_bytes 1 or 2; `second`: its second byte lies inside the
  // spare area) reads erased under mark code `code`.
  static bool WordErased(USHORT code, const UCHAR* w, ULONG unit_bytes, bool second);
  // Writes the table of layout into table (layout.entries codes).
  static void Write(SpecialBBMarkTable* table, const Layout& layout);

  // Replaces the table by one built from layout; null (and no table) when the host gives no
  // memory or the layout has no room for the end code.
  SpecialBBMarkTable* Build(FlashProgAPI* api, const Layout& layout);
  void Free();

  SpecialBBMarkTable* Table() const { return m_table_p; }
  ULONG Entries() const { return m_table_p ? m_entries : 0; }
  // True when a mark entry comes before the end code. A table that marks nothing must not stand
  // in for the scan's default mark, or bad-block detection would be off.
  bool HasMark() const;

  // The code of "Bad Block Mark Masks": 0 the whole word, 1 mask 0xFF00, 2 mask 0x00FF; any other
  // value marks nothing.
  static USHORT CodeForMasks(ULONG masks);

 private:
  FlashProgAPI* m_api_p = nullptr;
  SpecialBBMarkTable* m_table_p = nullptr;
  ULONG m_entries = 0;
};
