#include "bbm/mpf/QMPPartitionSet.h"

namespace {
using namespace partition_texts;
const char kWidth[] = "device data width specified niether 16 nor 8!?";
const char kOffset[] = "\"%s\" lies beyond the bad-block mark table.";
const char kNoMap[] = "Unable to allocate the partition block map.";
const char kNoTable[] = "Unable to allocate the special bad-block mark table.";
}  // namespace

const PartitionSetDesc kQmpPartitions = {.m_absent = true,
                                         .m_read_checks = {{&partition_checks::EndOnDevice, kEndBeyond}}};

const BBParamDecl kBBMarkPositionParam = BB_OPTIONAL("BB Mark position");

const BBParamDecl QMPPartitionSet::kSpareMarkParams[3] = {
    BB_OPTIONAL("Special BB Mark Valid"),
    BB_OPTIONAL("Bad Block Marker Offset"),
    BB_OPTIONAL("Bad Block Mark Masks"),
};

QMPPartitionSet::QMPPartitionSet() : m_special_bb_mark(nullptr), m_blk_map{nullptr, nullptr, nullptr, nullptr} {}

bool QMPPartitionSet::CheckPartitionRange(BadBlockMgr& mgr, ULONG i, const char* source) {
  return partition_checks::StartOnDevice(mgr, *this, i, kStartInvalid, source) &&
         partition_checks::DataOnDevice(mgr, *this, i, kLengthInvalid, source);
}

void QMPPartitionSet::CheckPartitionOverlap(BadBlockMgr& mgr, ULONG i, const char* source) {
  partition_checks::Overlap(mgr, *this, i, kOverlap, source);
}

void QMPPartitionSet::CheckContiguousLayout(BadBlockMgr& mgr, const char* source) {
  ULONG k = 0;
  while (k < QMP_MAX_PARTITIONS && IsPartitionUsed(k)) ++k;
  bool ordered = k > 0;
  for (ULONG i = k; i < QMP_MAX_PARTITIONS; ++i) ordered = ordered && !IsPartitionUsed(i);
  for (ULONG i = 1; i < k; ++i) ordered = ordered && m_part_start[i] > m_part_start[i - 1];
  if (!ordered) {
    mgr.ReportError(ERR_PARAM, __LINE__, source, kOrder);
    return;
  }
  for (ULONG i = 0; i < k; ++i) {
    CheckPartitionRange(mgr, i, source);
    CheckPartitionOverlap(mgr, i, source);
  }
}

void QMPPartitionSet::Flag(BadBlockMgr& mgr, ULONG below, ULONG from) const {
  for (ULONG b = from; b > below;) mgr.m_flashapi_p->ImageBlockUsedSet(1, --b, false);
}

void QMPPartitionSet::FlagOutsideData(BadBlockMgr& mgr, bool device_tail, bool map_update) {
  const ULONG dev = mgr.m_dev_blocks;
  for (ULONG n = QMP_MAX_PARTITIONS; n >= 1; --n) {
    const ULONG i = n - 1;
    const bool prev_used = n > 1 && IsPartitionUsed(i - 1);
    const ULONG prev_end = prev_used ? ULONG(DataEnd(i - 1)) : 0;  // the block after its data
    if (!IsPartitionUsed(i)) {
      // The unused tail of the device after the last partition.
      m_part_gap[i] = prev_used ? dev - prev_end : 0;
      if (prev_used) Flag(mgr, prev_end, dev);
    } else {
      if (n == QMP_MAX_PARTITIONS && device_tail && DataEnd(i) < dev) Flag(mgr, ULONG(DataEnd(i)), dev);
      // The spare tail of the previous partition and the blocks up to this Start.
      m_part_gap[i] = m_part_start[i] - prev_end;
      Flag(mgr, prev_end, m_part_start[i]);
    }
    if (map_update) mgr.m_flashapi_p->ImageBlockMapUpdate();
  }
}

void QMPPartitionSet::FlagOnlyData(BadBlockMgr& mgr, const char* source) {
  FlashProgAPI* api = mgr.m_flashapi_p;
  for (ULONG b = 0; b < mgr.m_dev_blocks; ++b) api->ImageBlockUsedSet(1, b, false);
  for (ULONG i = 0; i < QMP_MAX_PARTITIONS; ++i) {
    if (!IsPartitionUsed(i)) continue;
    if (!CheckPartitionRange(mgr, i, source)) return;
    if (!partition_checks::Length(mgr, *this, i, kLengthInvalid, source)) return;
    CheckPartitionOverlap(mgr, i, source);
    for (ULONG b = m_part_start[i]; b < DataEnd(i); ++b) api->ImageBlockUsedSet(1, b, true);
  }
}

bool AllocPartitionMaps(BadBlockMgr& mgr, PartitionBlockMap* maps[4], const char* source, const char* no_memory) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (maps[s]) continue;
    maps[s] = static_cast<PartitionBlockMap*>(mgr.m_flashapi_p->MemAlloc(mgr.m_dev_blocks * ULONG(sizeof(ULONG))));
    if (!maps[s]) {
      mgr.ReportError(ERR_PARAM, __LINE__, source, no_memory ? no_memory : kNoMap);
      return false;
    }
  }
  return true;
}

void FreePartitionMaps(FlashProgAPI* api, PartitionBlockMap* maps[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (maps[s] && api) api->MemFree(maps[s]);
    maps[s] = nullptr;
  }
}

void QMPPartitionSet::AllocBlockMaps(BadBlockMgr& mgr, const char* source, const char* no_memory) {
  AllocPartitionMaps(mgr, m_blk_map, source, no_memory);
}

SpecialBBMarkTable* BuildPartitionSpareMarkTable(BadBlockMgr& mgr, BBMarkTable& table, ULONG entries,
                                                 const char* source, QMPPartitionSet::SPARE_MARK_RULE_E rule,
                                                 const char* width_text, const BBParamDecl* offset_param) {
  FlashProgAPI* api = mgr.m_flashapi_p;
  const ULONG c = entries < 8 ? 8 : entries;  // room for words 0 and 5 and the end code
  const bool x8 = mgr.m_dev_word_size == 1;
  const bool small_page = x8 ? mgr.m_page_size == 512 : mgr.m_page_size == 256;
  ULONG v[3] = {0, 0, 0};
  if (rule == QMPPartitionSet::MARK_RULE_OFFSET) {
    v[0] = 1;
    v[1] = x8 && mgr.m_page_size == 512 ? 5 : 0;
    if (!offset_param) offset_param = &QMPPartitionSet::kSpareMarkParams[1];
    if (!mgr.ReadParams(offset_param, 1, source, &v[1])) return nullptr;
  } else {
    mgr.ReadParams(QMPPartitionSet::kSpareMarkParams, source, v);
  }
  const ULONG valid = v[0], masks = v[2];
  const ULONG offset = rule == QMPPartitionSet::MARK_RULE_OFFSET && !x8 ? v[1] / 2 : v[1];
  if (mgr.m_dev_word_size != 1 && mgr.m_dev_word_size != 2) {
    mgr.ReportError(ERR_PARAM, __LINE__, source, width_text ? width_text : kWidth);
    return nullptr;
  }
  if (valid && offset >= c - 1) {  // never over the end code
    mgr.ReportErrorF(ERR_PARAM, __LINE__, source, kOffset,
                     offset_param ? offset_param->m_name : QMPPartitionSet::kSpareMarkParams[1].m_name);
    return nullptr;
  }

  BBMarkTable::Layout layout{};
  layout.entries = c;
  if (rule == QMPPartitionSet::MARK_RULE_NFC && x8 && small_page) {
    layout.words[layout.num_words++] = 5;
  } else if (rule == QMPPartitionSet::MARK_RULE_OFFSET) {
    layout.words[layout.num_words++] = x8 && small_page ? 5 : 0;
  } else {
    layout.words[layout.num_words++] = 0;
    if (small_page) layout.words[layout.num_words++] = 5;
  }
  if (valid) layout.words[layout.num_words++] = offset;
  layout.code = x8 ? BBMarkTable::CODE_LOW_BYTE : BBMarkTable::CODE_WORD;
  // On a 16-bit bus a given mask compares every mark word under it.
  if (rule != QMPPartitionSet::MARK_RULE_OFFSET && !x8 && valid && (masks == 1 || masks == 2))
    layout.code = BBMarkTable::CodeForMasks(masks);
  SpecialBBMarkTable* built = table.Build(api, layout);
  if (!built) mgr.ReportError(ERR_PARAM, __LINE__, source, kNoTable);
  return built;
}

void QMPPartitionSet::BuildSpareMarkTable(BadBlockMgr& mgr, ULONG entries, const char* source, SPARE_MARK_RULE_E rule,
                                          const char* width_text) {
  if (!m_special_bb_mark)
    m_special_bb_mark = BuildPartitionSpareMarkTable(mgr, m_mark_table, entries, source, rule, width_text);
}

const QMPPartitionSet::FixedMarkTable QMPPartitionSet::kShortMarks = {
    .m_x8 = {.entries = 7, .code = BBMarkTable::CODE_LOW_BYTE, .words = {0, 5}, .num_words = 2},
    .m_x16 = {.entries = 7, .code = BBMarkTable::CODE_WORD, .words = {0, 5}, .num_words = 2}};

void QMPPartitionSet::BuildFixedMarkTable(BadBlockMgr& mgr, const FixedMarkTable& marks, const char* source) {
  if (m_special_bb_mark) return;
  if (mgr.m_dev_word_size != 1 && mgr.m_dev_word_size != 2) return mgr.ReportError(ERR_PARAM, __LINE__, source, kWidth);
  m_special_bb_mark = m_mark_table.Build(mgr.m_flashapi_p, mgr.m_dev_word_size == 1 ? marks.m_x8 : marks.m_x16);
  if (!m_special_bb_mark) mgr.ReportError(ERR_PARAM, __LINE__, source, kNoTable);
}

bool QMPPartitionSet::MapPartitions(BadBlockMgr& mgr, const PartitionMapRule& rule, const char* source,
                                    ULONG table_index) {
  PartitionSpan spans[QMP_MAX_PARTITIONS];
  for (ULONG i = 0; i < QMP_MAX_PARTITIONS; ++i) {
    spans[i] = Span(i);
    spans[i].count_only = i == table_index;
  }
  return MapSpans(mgr, spans, QMP_MAX_PARTITIONS, m_blk_map, rule, source);
}

void QMPPartitionSet::FreePartitionMemory(FlashProgAPI* api) {
  FreePartitionMaps(api, m_blk_map);
  m_mark_table.Free();
  m_special_bb_mark = nullptr;
}
