// A scheme's SpecialBBMarkTable: one code per spare-area word telling the bad-block scan which
// words carry a factory mark and how each is compared. Schemes describe the table by a small
// layout (length, marked words, their code, words kept free of marks); one builder makes it in
// host memory, and the owner returns it there.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMarkTable {
 public:
  static const USHORT CODE_NONE = 0;
  static const USHORT CODE_WORD = 1;       // the whole word compared
  static const USHORT CODE_LOW_BYTE = 3;   // compared under mask 0xFF00: only the low byte counts
  static const USHORT CODE_HIGH_BYTE = 5;  // compared under mask 0x00FF: only the high byte counts
  static const USHORT CODE_END = 15;
  static const ULONG MAX_MARK_WORDS = 8;

  struct Layout {
    ULONG entries;  // codes in the table; the last one holds the end code
    USHORT code;    // code of every marked word; CODE_NONE marks none
    ULONG words[MAX_MARK_WORDS];  // marked spare words; those at or past the end entry are left out
    ULONG num_words;
    ULONG clear_first;  // words clear_first .. clear_first + clear_count - 1 hold no mark
    ULONG clear_count;
  };

  BBMarkTable() = default;
  BBMarkTable(const BBMarkTable&) = delete;
  BBMarkTable& operator=(const BBMarkTable&) = delete;
  ~BBMarkTable() { Free(); }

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
