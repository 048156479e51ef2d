#include "bbm/mpf/BBMgr_MPFCore.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lm/Platform.h"

namespace {
// The declared parameters of a style, built once; the names live as long as the program.
struct StyleParamList {
  std::vector<std::string> names;
  std::vector<BBParamDecl> decls;
};
StyleParamList& ListOf(const void* style) {
  static std::map<const void*, StyleParamList> lists;
  return lists[style];
}
// Start, End and Length of partitions 1 to count, "<prefix> Partition <n> ...", all mandatory.
void AddPartitionParams(StyleParamList& list, const std::string& prefix, ULONG count) {
  for (ULONG i = 1; i <= count; ++i)
    for (const char* what : {"Start", "End", "Length"})
      list.names.push_back(prefix + " Partition " + std::to_string(i) + " " + what);
  for (const std::string& name : list.names)
    list.decls.push_back(BBParamDecl{name.c_str(), true, nullptr, BB_PARAM_ANY, false, nullptr, nullptr});
}
}  // namespace

BBParamList BBMgr_MPFCore::StyleParams(const MpfStyle& style) {
  StyleParamList& list = ListOf(&style);
  if (list.decls.empty()) {
    AddPartitionParams(list, style.m_prefix, QMP_MAX_PARTITIONS);
    list.decls.insert(list.decls.end(), style.m_extra, style.m_extra + style.m_extra_count);
  }
  return {list.decls.data(), list.decls.size(), &BBMgr_Qualcomm::DeclaredParams};
}

BBMgr_MPFCore::BBMgr_MPFCore(const MpfStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_style(style) {}

BBMgr_MPFCore::~BBMgr_MPFCore() { FreePartitionMemory(m_flashapi_p); }

void BBMgr_MPFCore::Initialize() {
  BadBlockMgr::Initialize();
  NamePartitionParams(m_style.m_prefix);
  ReadPartitionParams(*this, m_style.m_source);
  m_style.m_setup(*this, m_style.m_source);
}

void BBMgr_MPFCore::SetUpContiguousWalk(BBMgr_MPFCore& mgr, const char* source) {
  // The walk below flags the blocks between consecutive partitions; refuse layouts it cannot walk.
  mgr.CheckContiguousLayout(mgr, source);
  mgr.FlagOutsideData(mgr, true, true);
  mgr.AllocBlockMaps(mgr, source);
  mgr.BuildSpareMarkTable(mgr, mgr.m_spare_sz * mgr.m_dev_word_size, source);
}

void BBMgr_MPFCore::SetUpDataOnly(BBMgr_MPFCore& mgr, const char* source) {
  mgr.FlagOnlyData(mgr, source);
  mgr.AllocBlockMaps(mgr, source);
  mgr.BuildShortMarkTable(mgr, source);
}

bool BBMgr_MPFCore::MapBlocks() { return MapPartitions(*this, *m_style.m_rule, m_style.m_source); }

bool BBMgr_MPFCore::BadBlocksReadNotify() { return CheckThenMap(*this, *m_style.m_rule, m_style.m_source); }

void BBMgr_MPFCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) { TranslateFromMaps(*this, blk, phys); }

ULONG BBMgr_MPFCore::NumBlocksProgGet() { return m_dev_blocks; }

bool BBMgr_MPFCore::HasSpecialBBmark() { return !m_style.m_mark_small_page_only || m_page_size <= 512; }

SpecialBBMarkTable* BBMgr_MPFCore::GetSpecialBBmark() { return m_special_bb_mark; }

// ---------------------------------------------------------------- skip-partition schemes

namespace {
const char kNumberName[] = "SMP Partition Number";
const char kPhoenixLength[] = "Phoenix FileSystem Partition Length";
const char kSpecialStart[] = "SWP: Special Range Start Block";
const char kSpecialEnd[] = "SWP: Special Range End Block";
const char kEndBeyond[] = "Partition End Address exceeds device size.";
const char kOddRange[] = "The special Range must have even number of blocks!";
const char kPhoenix16[] =
    "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
    "16bit mode.\n";
// The fixed layout: a boot partition of blocks 0-7 holding image blocks 0-3, then the file
// system from block 8 on holding image blocks 4 on.
const ULONG kBootBlocks = 8, kBootData = 4;
// Below this many spare blocks the file system's spare count is its limit, else the device's.
const ULONG kSpareLimitBelow = 20;

const BBParamDecl kPairRangeParams[2] = {
    {kSpecialStart, false, nullptr, BB_PARAM_ANY, false, nullptr, nullptr},
    {kSpecialEnd, false, nullptr, BB_PARAM_ANY, false, nullptr, nullptr},
};
}  // namespace

BBParamList BBMgr_SkipMPFCore::StyleParams(const SkipMpfStyle& style) {
  StyleParamList& list = ListOf(&style);
  if (list.decls.empty()) {
    if (style.m_max_parts == 0) {
      list.decls.push_back(BBParamDecl{kPhoenixLength, true, nullptr, BB_PARAM_ANY, false, nullptr, nullptr});
    } else {
      if (style.m_pair_range) list.decls.insert(list.decls.end(), kPairRangeParams, kPairRangeParams + 2);
      list.decls.push_back(BBParamDecl{kNumberName, true, nullptr, style.m_max_parts, false, nullptr, nullptr});
      AddPartitionParams(list, "SMP", style.m_max_parts);
      if (style.m_mark_table)
        list.decls.insert(list.decls.end(), QMPPartitionSet::kSpareMarkParams, QMPPartitionSet::kSpareMarkParams + 3);
    }
  }
  return {list.decls.data(), list.decls.size(), &BBMgr_Skip::DeclaredParams};
}

BBMgr_SkipMPFCore::BBMgr_SkipMPFCore(const SkipMpfStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_part_start{},
      m_part_end{},
      m_part_length{},
      m_part_size{},
      m_part_bad_cnt{},
      m_part_num(0),
      m_special_bb_mark(nullptr),
      m_part_gap{},
      m_part_max_bad{},
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_special_start(0),
      m_special_end(0),
      m_boot_copy_p(nullptr),
      m_part_num_str{},
      m_part_length_str{},
      m_part_start_str{},
      m_part_end_str{},
      m_style(style) {
  if (style.m_construct_line) dbgprintf("%s", style.m_construct_line);
}

BBMgr_SkipMPFCore::~BBMgr_SkipMPFCore() {
  FreePartitionMaps(m_flashapi_p, m_blk_map);
  m_mark_table.Free();
  m_special_bb_mark = nullptr;
}

void BBMgr_SkipMPFCore::Initialize() {
  if (m_style.m_max_parts == 0) return SetUpFixedLayout();
  BadBlockMgr::Initialize();
  SetUpPartitions();
}

void BBMgr_SkipMPFCore::SetUpPartitions() {
  const char* src = m_style.m_source;
  if (m_style.m_pair_range) ReadPairRange();
  ReadPartitions();
  CheckLayout();
  FlagUnused();
  m_flashapi_p->ImageBlockMapUpdate();
  if (!AllocPartitionMaps(*this, m_blk_map, src)) return;
  // The table is 64 words long whatever the spare area.
  if (m_style.m_mark_table && !m_special_bb_mark)
    m_special_bb_mark = BuildPartitionSpareMarkTable(*this, m_mark_table, 64, src);
  if (m_style.m_boot_copy) CopyBootBlock();
}

void BBMgr_SkipMPFCore::ReadPairRange() {
  m_special_start = 509;
  m_special_end = 3708;
  ULONG v[2] = {m_special_start, m_special_end};
  ReadParams(kPairRangeParams, m_style.m_source, v);
  m_special_start = v[0];
  m_special_end = v[1];
  if ((m_special_end - m_special_start + 1) % 2 != 0) ReportError(553, __LINE__, m_style.m_source, kOddRange);
}

void BBMgr_SkipMPFCore::ReadPartitions() {
  const char* src = m_style.m_source;
  std::snprintf(m_part_num_str, sizeof m_part_num_str, "%s", kNumberName);
  for (ULONG i = 0; i < SMP_MAX_PARTITIONS; ++i) {
    std::snprintf(m_part_length_str[i], sizeof m_part_length_str[i], "SMP Partition %u Length", unsigned(i + 1));
    std::snprintf(m_part_start_str[i], sizeof m_part_start_str[i], "SMP Partition %u Start", unsigned(i + 1));
    std::snprintf(m_part_end_str[i], sizeof m_part_end_str[i], "SMP Partition %u End", unsigned(i + 1));
  }
  // Above the limit the job is refused before any partition is read.
  const BBParamDecl number = {m_part_num_str, true, nullptr, m_style.m_max_parts, false, nullptr, nullptr};
  m_part_num = 0;
  ULONG num = 0;
  if (!ReadParams(&number, 1, src, &num)) return;
  m_part_num = num;
  const ULONG ppb = m_pages_per_blk ? m_pages_per_blk : 1;
  for (ULONG i = 0; i < m_part_num; ++i) {
    const BBParamDecl decls[3] = {
        {m_part_start_str[i], true, nullptr, BB_PARAM_ANY, false, nullptr, nullptr},
        {m_part_end_str[i], true, nullptr, BB_PARAM_ANY, false, nullptr, nullptr},
        {m_part_length_str[i], true, nullptr, BB_PARAM_ANY, false, nullptr, nullptr},
    };
    ULONG v[3] = {0, 0, 0};
    if (!ReadParams(decls, src, v)) return;
    m_part_start[i] = v[0] / ppb;
    m_part_end[i] = v[1] / ppb;
    m_part_length[i] = ULONG((uint64_t(v[2]) + ppb - 1) / ppb);
    m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
    m_part_max_bad[i] = m_part_size[i] - m_part_length[i];
    if (m_part_end[i] >= m_dev_blocks) return ReportError(553, __LINE__, src, kEndBeyond);
  }
}

void BBMgr_SkipMPFCore::CheckLayout() {
  const PartitionTable t = Table();
  const char* src = m_style.m_source;
  for (ULONG i = 0; i < m_part_num; ++i)
    if (!partition_checks::StartNotAfterEnd(*this, t, i, src) || !partition_checks::Length(*this, t, i, src) ||
        !partition_checks::Ascending(*this, t, i, src) || !partition_checks::Overlap(*this, t, i, src))
      return;
}

void BBMgr_SkipMPFCore::FlagUnused() {
  FlashProgAPI* api = m_flashapi_p;
  ULONG first_tail = m_style.m_flag_first_tail ? 0 : 1;
  if (m_style.m_boot_copy && m_part_num > 0) {
    // Every block of partition 1 but its last holds a copy; the last is its one spare block.
    for (ULONG b = m_part_start[0]; b < m_part_end[0]; ++b) api->ImageBlockUsedSet(1, b, true);
    api->ImageBlockUsedSet(1, m_part_end[0], false);
    m_part_length[0] = m_part_size[0] - 1;
    m_part_max_bad[0] = 1;
  }
  // Spare tails, from the last partition down, highest block first.
  for (ULONG i = m_part_num; i-- > first_tail;) {
    m_part_gap[i] = m_part_end[i] - (m_part_start[i] + m_part_length[i]) + 1;
    for (ULONG b = m_part_end[i] + 1; m_part_gap[i] != 0 && b-- > m_part_start[i] + m_part_length[i];)
      api->ImageBlockUsedSet(1, b, false);
  }
  if (!m_style.m_flag_outside) return;
  for (ULONG k = 0, j = 0; k < m_dev_blocks; ++k) {
    if (j >= m_part_num || k < m_part_start[j])
      api->ImageBlockUsedSet(1, k, false);
    else
      k = m_part_end[j++];  // the walk goes on after that End
  }
}

void BBMgr_SkipMPFCore::CopyBootBlock() {
  const char* src = m_style.m_source;
  const uint64_t need = uint64_t(m_page_sz_bytes) * m_pages_per_blk;
  UCHAR* space = nullptr;
  const ULONG have = m_flashapi_p->WorkSpaceGet(&space);
  char msg[160];
  if (!space || have < need) {
    std::snprintf(msg, sizeof msg, "The host's work space (%u bytes) cannot hold image block 0 (%u bytes).",
                  unsigned(space ? have : 0), unsigned(need));
    return ReportError(553, __LINE__, src, msg);
  }
  const ULONG got = m_flashapi_p->ImageBufGet(0, &space, ULONG(need));
  if (got < need) {
    std::snprintf(msg, sizeof msg, "Only %u of the %u bytes of image block 0 could be copied from the image.",
                  unsigned(got), unsigned(need));
    return ReportError(553, __LINE__, src, msg);
  }
  m_boot_copy_p = space;
}

void BBMgr_SkipMPFCore::SetUpFixedLayout() {
  dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
  BadBlockMgr::Initialize();
  const char* src = m_style.m_source;
  m_part_num = 2;
  m_part_start[0] = 0, m_part_end[0] = kBootBlocks - 1, m_part_length[0] = kBootData, m_part_max_bad[0] = kBootData;
  m_part_start[1] = kBootBlocks, m_part_end[1] = m_dev_blocks - 1;
  for (ULONG i = 0; i < 2; ++i) m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
  const BBParamDecl length = {kPhoenixLength, true, nullptr, BB_PARAM_ANY, false, nullptr, nullptr};
  ULONG len = 0;
  if (!ReadParams(&length, 1, src, &len)) return;
  const ULONG room = m_dev_blocks > kBootBlocks ? m_dev_blocks - kBootBlocks : 0;
  if (len > room) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "%s: %u is above the %u blocks after the boot partition", kPhoenixLength,
                  unsigned(len), unsigned(room));
    return ReportError(553, __LINE__, src, msg);
  }
  m_part_length[1] = len;
  const ULONG spare = room - len;
  m_part_max_bad[1] = spare < kSpareLimitBelow ? spare : m_blk_bad_max;
  for (ULONG b = 0; b < m_dev_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, b < uint64_t(len) + kBootData);
  m_flashapi_p->ImageBlockMapUpdate();
  if (!AllocPartitionMaps(*this, m_blk_map, src)) return;
  if (m_dev_word_size == 2) m_flashapi_p->Post2EvtLog(kPhoenix16);
}

PartitionSpan BBMgr_SkipMPFCore::Span(ULONG j) const {
  PartitionSpan p{j < m_part_num, m_part_start[j], m_part_end[j], m_part_start[j], m_part_start[j],
                  int64_t(m_part_max_bad[j])};
  // The file system's map entries count from image block 4, after the boot partition's data.
  if (m_style.m_max_parts == 0 && j == 1) p.img_first = kBootData;
  // Pairs only where the whole special range lies inside the partition.
  if (m_style.m_pair_range && m_special_start >= p.start && m_special_end <= p.end &&
      m_special_start <= m_special_end) {
    p.pairs = true;
    p.pair_first = m_special_start;
    p.pair_last = m_special_end;
  }
  return p;
}

bool BBMgr_SkipMPFCore::MapBlocks() {
  PartitionSpan spans[SMP_MAX_PARTITIONS];
  for (ULONG j = 0; j < SMP_MAX_PARTITIONS; ++j) spans[j] = Span(j);
  ULONG* const counts[MAX_SOCKET_NUM] = {m_part_bad_cnt[0], m_part_bad_cnt[1], m_part_bad_cnt[2], m_part_bad_cnt[3]};
  return BuildPartitionMaps(*this, spans, m_part_num, m_blk_map, counts, *m_style.m_rule, m_style.m_source);
}

bool BBMgr_SkipMPFCore::BadBlocksReadNotify() { return BadBlockMgr::BadBlocksReadNotify() || MapBlocks(); }

void BBMgr_SkipMPFCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  PartitionMapTranslate(m_blk_map, m_dev_blocks, blk, phys);
}

ULONG BBMgr_SkipMPFCore::NumBlocksProgGet() {
  if (m_style.m_max_parts == 0) return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
  return m_dev_blocks;
}

void BBMgr_SkipMPFCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  // Every block of partition 1 is served from the copy of image block 0.
  if (m_style.m_boot_copy && m_boot_copy_p && m_part_num > 0 && blk <= m_part_end[0] && page < m_pages_per_blk) {
    mode = DATA_MODE_PER_DUT;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) data[k] = m_boot_copy_p + uintptr_t(page) * m_page_sz_bytes;
    return;
  }
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

bool BBMgr_SkipMPFCore::HasSpecialBBmark() { return m_style.m_mark_table; }

SpecialBBMarkTable* BBMgr_SkipMPFCore::GetSpecialBBmark() { return m_style.m_mark_table ? m_special_bb_mark : nullptr; }
