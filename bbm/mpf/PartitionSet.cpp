#include "bbm/mpf/PartitionSet.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>

namespace {
const char* const kFieldWords[PART_FIELD_COUNT] = {"Start", "End", "Length", "Size", "Code", "Attribute", "Max Blks"};

const char* FieldWord(const PartitionSetDesc& desc, int f) { return desc.m_words[f] ? desc.m_words[f] : kFieldWords[f]; }
std::string FieldWords(const PartitionSetDesc& desc) {
  std::string all;
  for (int f = 0; f < PART_FIELD_COUNT; ++f) all += std::string(FieldWord(desc, f)) + '\n';
  return all;
}

ULONG FieldCount(const PartitionSetDesc& desc) {
  ULONG n = 0;
  for (int f = 0; f < PART_FIELD_COUNT; ++f) n += (desc.m_fields >> f) & 1u;
  return n;
}

struct FieldParamList {
  std::vector<std::string> names;
  std::vector<BBParamDecl> decls;
};

// The units in a block and the value given in them as a block.
uint64_t UnitsPerBlock(const BadBlockMgr& mgr, PART_UNIT_E unit) {
  const uint64_t pages = mgr.m_pages_per_blk ? mgr.m_pages_per_blk : 1;
  if (unit == PART_UNIT_PAGES) return pages;
  const uint64_t bytes = uint64_t(mgr.m_pages_per_blk) * mgr.m_mainarea_sz_bytes;
  if (unit == PART_UNIT_BYTES) return bytes ? bytes : 1;
  return 1;
}
ULONG ToBlocks(PART_UNIT_E unit, PART_FIELD_E field, ULONG v, uint64_t per_block) {
  if (unit == PART_UNIT_BLOCKS) return v;
  switch (field) {
    case PART_START:
      return ULONG(v / per_block);
    case PART_END:
      // A byte End is a partition's last byte: all ones (-1) gives no block.
      return unit == PART_UNIT_BYTES ? ULONG(uint64_t(ULONG(v + 1)) / per_block - 1) : ULONG(v / per_block);
    case PART_LENGTH:
      return ULONG((uint64_t(v) + per_block - 1) / per_block);
    default:
      return v;
  }
}

bool Refuse(BadBlockMgr& mgr, const char* source, const char* text) {
  mgr.ReportError(ERR_PARAM, __LINE__, source, text);
  return false;
}
}  // namespace

const std::vector<BBParamDecl>& PartitionSet::FieldParams(const PartitionSetDesc& desc) {
  return FieldParams(desc, desc.m_max);
}

const std::vector<BBParamDecl>& PartitionSet::FieldParams(const PartitionSetDesc& desc, ULONG count) {
  // Beyond the record's own list, whole powers of two: few lists, each built once.
  ULONG named = desc.m_max;
  while (named < count) named = named ? (named > 0x7FFFFFFFu ? count : named * 2) : count;
  static std::mutex lock;
  // By what the names depend on: a copy of a record with other checks shares its list.
  static std::map<std::tuple<std::string, ULONG, unsigned, bool, ULONG, std::string>, FieldParamList> lists;
  const std::lock_guard<std::mutex> hold(lock);
  FieldParamList& list =
      lists[{desc.m_pattern, desc.m_first, desc.m_fields, desc.m_mandatory, named, FieldWords(desc)}];
  if (list.decls.empty()) {
    for (ULONG i = 0; i < named; ++i)
      for (int f = 0; f < PART_FIELD_COUNT; ++f) {
        if (!(desc.m_fields & PartBit(PART_FIELD_E(f)))) continue;
        char name[64];
        std::snprintf(name, sizeof name, desc.m_pattern, unsigned(i + desc.m_first), FieldWord(desc, f));
        list.names.push_back(name);
      }
    for (const std::string& name : list.names)
      list.decls.push_back(BBParamDecl{.m_name = name.c_str(), .m_mandatory = desc.m_mandatory});
  }
  return list.decls;
}

const char* PartitionSet::ParamName(const PartitionSetDesc& desc, ULONG i, PART_FIELD_E field) {
  ULONG k = 0;
  for (int f = 0; f < field; ++f) k += (desc.m_fields >> f) & 1u;
  return FieldParams(desc, i + 1)[i * FieldCount(desc) + k].m_name;
}

std::vector<ULONG>& PartitionSet::Field(PART_FIELD_E field) {
  std::vector<ULONG>* const fields[PART_FIELD_COUNT] = {&m_part_start, &m_part_end,  &m_part_length,  &m_part_size,
                                                        &m_part_code,  &m_part_attr, &m_part_max_blks};
  return *fields[field];
}

bool PartitionSet::Hold(BadBlockMgr& mgr, ULONG count, const char* source) {
  const size_t room = count > kMaxPartitions ? count : kMaxPartitions;
  try {
    for (int f = 0; f < PART_FIELD_COUNT; ++f) Field(PART_FIELD_E(f)).resize(room);
    m_part_given.resize(room);
    for (std::vector<ULONG>& counts : m_part_bad_cnt) counts.resize(room);
    m_part_gap.resize(room);
  } catch (const std::bad_alloc&) {
    mgr.ReportErrorF(ERR_PARAM, __LINE__, source, partition_texts::kNoPartitionTable, unsigned(count));
    return false;
  }
  return true;
}

bool PartitionSet::ReadPartitions(BadBlockMgr& mgr, const PartitionSetDesc& desc, const char* source) {
  m_desc = &desc;
  m_part_num = 0;
  ULONG count = desc.m_max;
  if (desc.m_count.m_name && !mgr.ReadParams(&desc.m_count, 1, source, &count)) return false;
  return ReadPartitions(mgr, desc, count, source);
}

bool PartitionSet::ReadPartitions(BadBlockMgr& mgr, const PartitionSetDesc& desc, ULONG count, const char* source,
                                  const std::function<void(ULONG)>& read_one) {
  m_desc = &desc;
  m_part_num = 0;
  if (desc.m_count_text && (count == 0 || count > desc.m_max)) {
    mgr.ReportErrorF(ERR_PARAM, __LINE__, source, desc.m_count_text, unsigned(count), unsigned(desc.m_max));
    return false;
  }
  // A record that leaves its count unbounded; one with a fixed limit holds kMaxPartitions at most.
  const bool fixed = !desc.m_max_dev_blocks;
  const ULONG limit = fixed ? (desc.m_max < kMaxPartitions ? desc.m_max : kMaxPartitions) : mgr.m_dev_blocks;
  if ((fixed && count > desc.m_max) || count > limit) {
    mgr.ReportErrorF(ERR_ASSERT, __LINE__, source, "%u partitions: the set holds %u", unsigned(count), unsigned(limit));
    return false;
  }
  if (!Hold(mgr, count, source)) return false;
  for (int f = 0; f < PART_FIELD_COUNT; ++f) {
    std::vector<ULONG>& values = Field(PART_FIELD_E(f));
    std::fill(values.begin(), values.end(), 0u);
  }
  std::fill(m_part_given.begin(), m_part_given.end(), std::array<ULONG, PART_FIELD_COUNT>{});
  m_part_num = count;
  const std::vector<BBParamDecl>& decls = FieldParams(desc, count);
  const ULONG per_part = FieldCount(desc);
  const uint64_t per_block = UnitsPerBlock(mgr, desc.m_unit);
  for (ULONG i = 0; i < count; ++i) {
    ULONG k = 0;
    for (int f = 0; f < PART_FIELD_COUNT; ++f) {
      if (!(desc.m_fields & PartBit(PART_FIELD_E(f)))) continue;
      // Each value lands as it is read: an error unwinds with the earlier ones kept.
      ULONG v = 0;
      bool there = true;
      if (!mgr.ReadParams(&decls[i * per_part + k++], 1, source, &v, &there)) return false;
      if (!there && desc.m_all_or_absent) {
        for (int g = 0; g < PART_FIELD_COUNT; ++g) Field(PART_FIELD_E(g))[i] = m_part_given[i][g] = PART_ABSENT;
        break;
      }
      m_part_given[i][f] = v;
      Field(PART_FIELD_E(f))[i] = ToBlocks(desc.m_unit, PART_FIELD_E(f), v, per_block);
    }
    if ((desc.m_fields & PartBit(PART_END)) && !(desc.m_all_or_absent && Absent(i)))
      m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
    if (!Run(mgr, desc.m_read_checks, sizeof desc.m_read_checks / sizeof desc.m_read_checks[0], i, source))
      return false;
    if (read_one) read_one(i);
  }
  for (ULONG i = 0; i < count; ++i) {
    if (desc.m_no_end_text && m_part_end[i] == PART_ABSENT) {
      if (m_part_start[i] != PART_ABSENT) return Refuse(mgr, source, desc.m_no_end_text);
      continue;
    }
    if (!Run(mgr, desc.m_layout_checks, sizeof desc.m_layout_checks / sizeof desc.m_layout_checks[0], i, source))
      return false;
  }
  return true;
}

bool PartitionSet::Run(BadBlockMgr& mgr, const PartitionCheck* checks, size_t n, ULONG i, const char* source) const {
  for (size_t c = 0; c < n && checks[c].m_check; ++c)
    if (!checks[c].m_check(mgr, *this, i, checks[c].m_text, source)) return false;
  return true;
}

int64_t PartitionSet::LastClaimed(ULONG i) const {
  const int64_t end = LONG(m_part_end[i]), data_last = int64_t(DataEnd(i)) - 1;
  return end > data_last ? end : data_last;
}

PartitionSpan PartitionSet::Span(ULONG i) const {
  return PartitionSpan{Present(i),      m_part_start[i], m_part_end[i],
                       m_part_start[i], m_part_start[i], PartitionSpareUnsigned(m_part_size[i], m_part_length[i])};
}

bool PartitionSet::MapSpans(BadBlockMgr& mgr, const PartitionSpan* spans, ULONG count, PartitionBlockMap* const maps[4],
                            const PartitionMapRule& rule, const char* source) {
  ULONG* const counts[MAX_SOCKET_NUM] = {m_part_bad_cnt[0].data(), m_part_bad_cnt[1].data(), m_part_bad_cnt[2].data(),
                                         m_part_bad_cnt[3].data()};
  return BuildPartitionMaps(mgr, spans, count, maps, counts, rule, source);
}

namespace partition_checks {
bool StartOnDevice(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  const ULONG start = set.m_part_start[i];
  return set.Absent(i) || (LONG(start) >= 0 && start <= mgr.m_dev_blocks) || Refuse(mgr, source, text);
}

bool DataOnDevice(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  // Summed in 64 bits: a Length near 2^32 must not wrap back onto the device.
  if (set.DataEnd(i) <= mgr.m_dev_blocks) return true;
  mgr.ReportErrorF(ERR_PARAM, __LINE__, source, text, set.Name(i, PART_LENGTH), unsigned(set.m_part_length[i]),
                   unsigned(set.m_part_start[i]), unsigned(mgr.m_dev_blocks));
  return false;
}

bool EndOnDevice(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  const ULONG end = set.m_part_end[i];
  if (end < mgr.m_dev_blocks || (set.m_desc->m_absent && end == PartitionSet::PART_ABSENT)) return true;
  mgr.ReportErrorF(ERR_PARAM, __LINE__, source, text, set.Name(i, PART_END));
  return false;
}

bool EndCoversABlock(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  if (set.m_part_end[i] != PartitionSet::PART_ABSENT) return true;
  mgr.ReportErrorF(ERR_PARAM, __LINE__, source, text, set.Name(i, PART_END), unsigned(set.m_part_given[i][PART_END]));
  return false;
}

bool Length(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  // Data beyond End would be flagged used with no map entry behind it.
  const int64_t size = int64_t(LONG(set.m_part_end[i])) - int64_t(set.m_part_start[i]) + 1;
  return int64_t(set.m_part_length[i]) <= size || Refuse(mgr, source, text);
}

bool Overlap(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  // The blocks a partition claims: Start to its End or its data's last block, whichever is later.
  const int64_t first_i = set.m_part_start[i], last_i = set.LastClaimed(i);
  if (last_i < first_i) return true;
  for (ULONG j = 0; j < i; ++j) {
    if (set.m_part_start[j] == PartitionSet::PART_ABSENT) continue;
    const int64_t first_j = set.m_part_start[j], last_j = set.LastClaimed(j);
    if (last_j >= first_j && first_i <= last_j && first_j <= last_i) return Refuse(mgr, source, text);
  }
  return true;
}

bool AfterPrevious(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  if (i == 0 || int64_t(set.m_part_start[i]) > set.LastClaimed(i - 1)) return true;
  mgr.ReportErrorF(ERR_PARAM, __LINE__, source, text, set.Name(i, PART_START), unsigned(set.m_part_start[i]),
                   int(set.LastClaimed(i - 1)));
  return false;
}

bool Ascending(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  // A partition left out takes no place in the order.
  bool have = false;
  ULONG prev = 0;
  for (ULONG k = 0; k <= i; ++k) {
    if (set.Absent(k)) continue;
    if (have && set.m_part_start[k] <= prev) return Refuse(mgr, source, text);
    have = true;
    prev = set.m_part_start[k];
  }
  return true;
}

bool StartNotAfterEnd(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  return set.m_part_start[i] <= set.m_part_end[i] || Refuse(mgr, source, text);
}
}  // namespace partition_checks
