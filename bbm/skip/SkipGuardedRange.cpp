#include "bbm/skip/SkipGuardedRange.h"
#include "lm/Platform.h"

void SkipGuardedRange::Initialize() {
  // Every guarded-range scheme writes the same set-up line.
  if (!InitializeLargePage("BBMgr_PalmMP::Initialize ()\n", m_style.m_source)) return;
  if (m_style.m_range_params) {
    if (!ReadParams(m_style.m_range_params, 2, m_style.m_source)) return;
    if (m_style.m_range_line) dbgprintf(m_style.m_range_line, int(m_good_area_start), int(m_good_area_size));
  } else {
    m_good_area_start = m_style.m_first;
    m_good_area_size = m_style.m_count;
  }
  if (m_mark_table.Table()) return;  // built once for the object
  BBMarkTable::Layout layout{.code = BBMarkTable::CODE_WORD, .words = {0}, .num_words = 1};
  switch (m_dev_word_size) {
    case 1:
      layout = m_style.m_x8_marks;
      break;
    case 2:
      break;
    default:
      ReportError(ERR_PARAM, __LINE__, m_style.m_source, "device data width specified niether 16 nor 8!?");
      return;
  }
  layout.entries = m_spare_sz;
  // No memory: no table, which the scan does not use anyway.
  m_mark_table.Build(m_flashapi_p, layout);
}

int SkipGuardedRange::ReportBadBlock(USHORT dut_mask, ULONG blk) {
  if (!m_initialized) {
    ReportError(ERR_ASSERT, __LINE__, m_style.m_source, "not intialized");
    return 0;
  }
  if (!Guarded(blk)) return BadBlockMgr::ReportBadBlock(dut_mask, blk);
  bool no_socket_left = false;
  for (ULONG s = 0; s < ULONG(MAX_SOCKET_NUM); ++s) {
    if (!(dut_mask & (1u << s))) continue;
    ++m_bad_blk_found[s];
    dbgprintf(m_style.m_guarded_line, int(blk), int(m_good_area_start), int(m_good_area_start + m_good_area_size - 1));
    if (FailSocket(s, nullptr, 0, AlgorithmTypes::READ, blk * 4096 + 2048)) no_socket_left = true;
  }
  return no_socket_left;
}
