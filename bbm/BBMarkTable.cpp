/*
 * Builds the table of mark codes in memory taken from the host and answers questions about single
 * codes. Build drops the old table, allocates, and lets Write fill the new one, which HasMark can
 * then search. The API pointer is kept beside the table so that Free returns the memory to the
 * host that gave it.
 */
#include "bbm/BBMarkTable.h"

SpecialBBMarkTable* BBMarkTable::Build(FlashProgAPI* api, const Layout& layout) {
  Free();
  // The upper bound keeps the byte count within 31 bits, so the cast to ULONG below loses nothing.
  if (!api || layout.entries == 0 || layout.entries > 0x7FFFFFFFu / sizeof(SpecialBBMarkTable)) return nullptr;
  void* mem = api->MemAlloc(ULONG(layout.entries * sizeof(SpecialBBMarkTable)));
  if (!mem) return nullptr;
  m_api_p = api;
  m_table_p = static_cast<SpecialBBMarkTable*>(mem);
  m_entries = layout.entries;
  Write(m_table_p, layout);
  return m_table_p;
}

// The order of the steps decides overlaps: marks are set over a blank table, clearing comes after
// and wins, and the end code goes in last. With 9 entries, marked words 0, 5 and 8, and word 5 to
// be cleared, only word 0 keeps its mark: 8 is the end entry.
void BBMarkTable::Write(SpecialBBMarkTable* table, const Layout& layout) {
  if (layout.entries == 0) return;
  const ULONG end = layout.entries - 1;
  for (ULONG i = 0; i < end; ++i) table[i] = CODE_NONE;
  if (layout.code != CODE_NONE) {
    const ULONG n = layout.num_words < MAX_MARK_WORDS ? layout.num_words : MAX_MARK_WORDS;
    for (ULONG i = 0; i < n; ++i)
      if (layout.words[i] < end) table[layout.words[i]] = layout.code;
  }
  for (ULONG i = 0; i < layout.clear_count && layout.clear_first + i < end; ++i) table[layout.clear_first + i] = CODE_NONE;
  table[end] = CODE_END;
}

USHORT BBMarkTable::CodeForMask(USHORT mask, bool requirement) {
  // Adding 1 turns an odd alternative into its even requirement: mask 0xFF00 gives 3, or 4 when
  // required.
  const USHORT alternative = mask == 0x0000 ? CODE_WORD : mask == 0xFF00 ? CODE_LOW_BYTE : mask == 0x00FF ? CODE_HIGH_BYTE : 0;
  return alternative == 0 ? CODE_NONE : USHORT(alternative + (requirement ? 1 : 0));
}

// With one-byte units both byte indexes are 0, so the low-byte and high-byte codes test the same
// byte. With two-byte units, FF 00 passes code 5 and fails code 3.
bool BBMarkTable::WordErased(USHORT code, const UCHAR* w, ULONG unit_bytes, bool second) {
  if (code <= CODE_WORD_REQUIRED) return w[0] == 0xFF && (!second || w[1] == 0xFF);
  if (code <= CODE_LOW_BYTE_REQUIRED) return w[unit_bytes - 1] == 0xFF;  // the word's low byte
  return w[0] == 0xFF;                                                    // the word's first byte
}

void BBMarkTable::Free() {
  if (m_table_p && m_api_p) m_api_p->MemFree(m_table_p);
  m_table_p = nullptr;
  m_api_p = nullptr;
  m_entries = 0;
}

// Codes behind the first end code do not count, even if they lie within m_entries.
bool BBMarkTable::HasMark() const {
  if (!m_table_p) return false;
  for (ULONG i = 0; i < m_entries && !IsEnd(m_table_p[i]); ++i)
    if (IsMark(m_table_p[i])) return true;
  return false;
}

USHORT BBMarkTable::CodeForMasks(ULONG masks) {
  static const USHORT kMasks[] = {0x0000, 0xFF00, 0x00FF};
  return masks < 3 ? CodeForMask(kMasks[masks], false) : CODE_NONE;
}
