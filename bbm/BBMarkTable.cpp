#include "bbm/BBMarkTable.h"

SpecialBBMarkTable* BBMarkTable::Build(FlashProgAPI* api, const Layout& layout) {
  Free();
  if (!api || layout.entries == 0 || layout.entries > 0x7FFFFFFFu / sizeof(SpecialBBMarkTable)) return nullptr;
  void* mem = api->MemAlloc(ULONG(layout.entries * sizeof(SpecialBBMarkTable)));
  if (!mem) return nullptr;
  m_api_p = api;
  m_table_p = static_cast<SpecialBBMarkTable*>(mem);
  m_entries = layout.entries;

  const ULONG end = layout.entries - 1;
  for (ULONG i = 0; i < end; ++i) m_table_p[i] = CODE_NONE;
  if (layout.code != CODE_NONE) {
    const ULONG n = layout.num_words < MAX_MARK_WORDS ? layout.num_words : MAX_MARK_WORDS;
    for (ULONG i = 0; i < n; ++i)
      if (layout.words[i] < end) m_table_p[layout.words[i]] = layout.code;
  }
  for (ULONG i = 0; i < layout.clear_count && layout.clear_first + i < end; ++i)
    m_table_p[layout.clear_first + i] = CODE_NONE;
  m_table_p[end] = CODE_END;
  return m_table_p;
}

void BBMarkTable::Free() {
  if (m_table_p && m_api_p) m_api_p->MemFree(m_table_p);
  m_table_p = nullptr;
  m_api_p = nullptr;
  m_entries = 0;
}

bool BBMarkTable::HasMark() const {
  if (!m_table_p) return false;
  for (ULONG i = 0; i < m_entries && m_table_p[i] != CODE_END; ++i)
    if (m_table_p[i] >= 1 && m_table_p[i] <= 6) return true;
  return false;
}

USHORT BBMarkTable::CodeForMasks(ULONG masks) {
  switch (masks) {
    case 0:
      return CODE_WORD;
    case 1:
      return CODE_LOW_BYTE;
    case 2:
      return CODE_HIGH_BYTE;
    default:
      return CODE_NONE;
  }
}
