/*
 * Configures two families of multiple-partition bad-block handling from constant style records,
 * one on the Qualcomm base and one on the plain skip base. Initialize reads the partitions, flags
 * unused blocks with the host, allocates the sockets' block maps and builds the mark table a style
 * asks for. Once the bad lists are read, BadBlocksReadNotify fills those maps, and
 * BlockNumTranslate then looks blocks up in them, so the three must run in that order. Both
 * managers keep a reference to their style, and parameter lists are cached by style address, so a
 * style must outlive both.
 */
#include "bbm/mpf/BBMgr_MPFCore.h"

#include <map>
#include <string>
#include <vector>

#include "bbm/skip/SkipToolkit.h"
#include "lm/Platform.h"

namespace {
// The declared parameters of a style, built once; the names live as long as the program.
struct StyleParamList {
  std::vector<std::string> names;
  std::vector<BBParamDecl> decls;
};
// The style's address is the key, and std::map does not move its nodes, so a reference returned
// here stays valid when another style is added. An unknown style gets an empty entry.
StyleParamList& ListOf(const void* style) {
  static std::map<const void*, StyleParamList> lists;
  return lists[style];
}
// Inserting can move the array, so StyleParams takes data() after the last Append. A null pointer
// with count 0, the default m_extra, adds nothing.
void Append(StyleParamList& list, const BBParamDecl* decls, size_t count) {
  list.decls.insert(list.decls.end(), decls, decls + count);
}
void Append(StyleParamList& list, const std::vector<BBParamDecl>& decls) { Append(list, decls.data(), decls.size()); }
}  // namespace

BBParamList BBMgr_MPFCore::StyleParams(const MpfStyle& style) {
  StyleParamList& list = ListOf(&style);
  // An empty list doubles as the not-yet-built flag; later calls return the same array without
  // appending a second copy.
  if (list.decls.empty()) {
    Append(list, FieldParams(*style.m_set));
    Append(list, style.m_extra, style.m_extra_count);
  }
  return {list.decls.data(), list.decls.size(), &BBMgr_Qualcomm::DeclaredParams};
}

BBMgr_MPFCore::BBMgr_MPFCore(const MpfStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_style(style) {}

BBMgr_MPFCore::~BBMgr_MPFCore() { FreePartitionMemory(m_flashapi_p); }

void BBMgr_MPFCore::Initialize() {
  BadBlockMgr::Initialize();
  // The partitions must be read before m_setup, whose steps work from them. A style has to name an
  // m_setup, as the call goes through the pointer without a null test.
  ReadPartitions(*this, *m_style.m_set, m_style.m_source);
  m_style.m_setup(*this, m_style.m_source);
}

void BBMgr_MPFCore::SetUpContiguousWalk(BBMgr_MPFCore& mgr, const char* source) {
  const MpfStyle& style = mgr.m_style;
  // The walk below flags the blocks between consecutive partitions; refuse layouts it cannot walk.
  mgr.CheckContiguousLayout(mgr, source);
  mgr.FlagOutsideData(mgr, style.m_walk_tail, style.m_walk_map_update);
  mgr.AllocBlockMaps(mgr, source);
  // A fixed table takes precedence: m_mark_entries and m_marks_by_page are then ignored.
  if (style.m_fixed_marks) return mgr.BuildFixedMarkTable(mgr, *style.m_fixed_marks, source);
  // Zero asks for one entry a spare byte: 64 spare words on a 2-byte bus give 128.
  ULONG entries = style.m_mark_entries ? style.m_mark_entries : mgr.m_spare_sz * mgr.m_dev_word_size;
  // The by-page choice replaces m_mark_entries. 1024 words of 2 bytes make 2048 main bytes and so
  // 64 entries; a size with no entry count is reported before a table is built.
  if (style.m_marks_by_page && !mgr.m_special_bb_mark) {
    const ULONG main_bytes = mgr.m_page_size * mgr.m_dev_word_size;
    entries = MarkEntriesByPage(main_bytes);
    if (!entries)
      return mgr.ReportErrorF(ERR_PARAM, __LINE__, source,
                              "A main area of %u bytes a page is not supported: 512, 2048 or 4096 bytes.",
                              unsigned(main_bytes));
  }
  mgr.BuildSpareMarkTable(mgr, entries, source);
}

ULONG BBMgr_MPFCore::MarkEntriesByPage(ULONG main_bytes) {
  switch (main_bytes) {
    case 512: return 16;
    case 2048: return 64;
    case 4096: return 224;
    default: return 0;
  }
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

// The limit is in words, not bytes: a 1024-byte main area on a 16-bit bus is 512 words and counts
// as small. MARK_PAGES_ALL takes the default branch.
bool BBMgr_MPFCore::HasSpecialBBmark() {
  switch (m_style.m_mark_pages) {
    case MARK_PAGES_SMALL: return m_page_size <= 512;
    case MARK_PAGES_LARGE: return m_page_size > 512;
    case MARK_PAGES_NONE: return false;
    default: return true;
  }
}

SpecialBBMarkTable* BBMgr_MPFCore::GetSpecialBBmark() { return m_special_bb_mark; }

void BBMgr_MPFCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BBMgr_Qualcomm::PageDataGet(blk, page, mode, data, info);
  // The base has to fetch the page first, as the blank-page step works on the pointers it put in
  // data.
  if (!m_style.m_blank_pages) return;
  mode = DATA_MODE_COMMON;
  OmitBlankPageWhileProgramming(m_flashapi_p, m_page_sz_bytes, blk, page, data);
}

// ---------------------------------------------------------------- skip-partition schemes

namespace {
using namespace partition_texts;
const char kPhoenixLength[] = "Phoenix FileSystem Partition Length";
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
    BB_OPTIONAL("SWP: Special Range Start Block"),
    BB_OPTIONAL("SWP: Special Range End Block"),
};
const BBParamDecl kPhoenixParams[1] = {BB_MANDATORY(kPhoenixLength)};

constexpr PartitionSetDesc SmpPartitions(ULONG max) {
  return {.m_pattern = "SMP Partition %u %s",
          .m_max = max,
          .m_count = BB_MANDATORY("SMP Partition Number", .m_max = max),
          .m_unit = PART_UNIT_PAGES,
          .m_read_checks = {{&partition_checks::EndOnDevice, kEndBeyond}},
          .m_layout_checks = {{&partition_checks::StartNotAfterEnd, kStartInvalid},
                              {&partition_checks::Length, kLengthInvalid},
                              {&partition_checks::Ascending, kOrder},
                              {&partition_checks::Overlap, kOverlap}}};
}
}  // namespace

const PartitionSetDesc kSmpPartitions = SmpPartitions(28);
const PartitionSetDesc kSmpPartitions16 = SmpPartitions(16);

BBParamList BBMgr_SkipMPFCore::StyleParams(const SkipMpfStyle& style) {
  StyleParamList& list = ListOf(&style);
  if (list.decls.empty()) {
    if (style.m_fixed_layout) {
      Append(list, kPhoenixParams, 1);
    } else {
      if (style.m_pair_range) Append(list, kPairRangeParams, 2);
      Append(list, &style.m_set->m_count, 1);
      Append(list, FieldParams(*style.m_set));
      if (style.m_mark_table) Append(list, QMPPartitionSet::kSpareMarkParams, 3);
    }
  }
  return {list.decls.data(), list.decls.size(), &BBMgr_Skip::DeclaredParams};
}

BBMgr_SkipMPFCore::BBMgr_SkipMPFCore(const SkipMpfStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_special_bb_mark(nullptr),
      m_part_max_bad{},
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_special_start(0),
      m_special_end(0),
      m_boot_copy_p(nullptr),
      m_style(style) {
  if (style.m_construct_line) dbgprintf("%s", style.m_construct_line);
}

BBMgr_SkipMPFCore::~BBMgr_SkipMPFCore() {
  FreePartitionMaps(m_flashapi_p, m_blk_map);
  m_mark_table.Free();
  m_special_bb_mark = nullptr;
}

void BBMgr_SkipMPFCore::Initialize() {
  // SetUpFixedLayout calls BadBlockMgr::Initialize itself, so the base is initialised once on
  // either path.
  if (m_style.m_fixed_layout) return SetUpFixedLayout();
  BadBlockMgr::Initialize();
  SetUpPartitions();
}

void BBMgr_SkipMPFCore::SetUpPartitions() {
  const char* src = m_style.m_source;
  if (m_style.m_pair_range) ReadPairRange();
  // Above the limit the job is refused before any partition is read.
  if (!ReadPartitions(*this, *m_style.m_set, src)) return;
  // Size less data is the spare count: 20 blocks with 15 of data absorb 5 bad ones. This has to
  // precede FlagUnused, which overrides partition 1's value for a boot copy.
  for (ULONG i = 0; i < m_part_num; ++i) m_part_max_bad[i] = m_part_size[i] - m_part_length[i];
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
  // The sum is unsigned, so an End below Start can pass: 10 to 9 counts as 0 blocks. Span then
  // leaves such a range out.
  if ((m_special_end - m_special_start + 1) % 2 != 0) ReportError(ERR_PARAM, __LINE__, m_style.m_source, kOddRange);
}

void BBMgr_SkipMPFCore::FlagUnused() {
  FlashProgAPI* api = m_flashapi_p;
  ULONG first_tail = m_style.m_flag_first_tail ? 0 : 1;
  if (m_style.m_boot_copy && m_part_num > 0) {
    // Every block of partition 1 but its last holds a copy; the last is its one spare block.
    for (ULONG b = m_part_start[0]; b < m_part_end[0]; ++b) api->ImageBlockUsedSet(1, b, true);
    api->ImageBlockUsedSet(1, m_part_end[0], false);
    // The job's Length gives way to size less one: an 8-block partition has 7 copies and absorbs 1
    // bad block.
    m_part_length[0] = m_part_size[0] - 1;
    m_part_max_bad[0] = 1;
  }
  // Spare tails, from the last partition down, highest block first.
  for (ULONG i = m_part_num; i-- > first_tail;) {
    // With Start 8, End 27 and 15 data blocks the gap is 27 - 23 + 1 = 5, and the loop clears
    // blocks 27 down to 23.
    m_part_gap[i] = m_part_end[i] - (m_part_start[i] + m_part_length[i]) + 1;
    for (ULONG b = m_part_end[i] + 1; m_part_gap[i] != 0 && b-- > m_part_start[i] + m_part_length[i];)
      api->ImageBlockUsedSet(1, b, false);
  }
  if (!m_style.m_flag_outside) return;
  // One pass is enough because the Starts ascend without overlap. With partitions 2-5 and 8-9 on
  // 12 blocks, blocks 0, 1, 6, 7, 10 and 11 are cleared.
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
  if (!space || have < need)
    return ReportErrorF(ERR_PARAM, __LINE__, src,
                        "The host's work space (%u bytes) cannot hold image block 0 (%u bytes).",
                        unsigned(space ? have : 0), unsigned(need));
  const ULONG got = m_flashapi_p->ImageBufGet(0, &space, ULONG(need));
  if (got < need)
    return ReportErrorF(ERR_PARAM, __LINE__, src,
                        "Only %u of the %u bytes of image block 0 could be copied from the image.", unsigned(got),
                        unsigned(need));
  // Set only after a full copy; while it is null, PageDataGet falls back to the base. The memory
  // is the host's work space, so the destructor does not free it.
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
  ULONG len = 0;
  if (!ReadParams(kPhoenixParams, src, &len)) return;
  // Guards the subtraction: a device of 8 blocks or fewer has room 0 rather than a wrapped count.
  const ULONG room = m_dev_blocks > kBootBlocks ? m_dev_blocks - kBootBlocks : 0;
  if (len > room)
    return ReportErrorF(ERR_PARAM, __LINE__, src, "%s: %u is above the %u blocks after the boot partition",
                        kPhoenixLength, unsigned(len), unsigned(room));
  m_part_length[1] = len;
  const ULONG spare = room - len;
  // On 1024 blocks room is 1016: a length of 1000 leaves 16 spares and a limit of 16, while 900
  // leaves 116 and takes the device's limit.
  m_part_max_bad[1] = spare < kSpareLimitBelow ? spare : m_blk_bad_max;
  // Flags go by image block here, boot data and file system back to back: a length of 1000 marks
  // blocks 0 to 1003 as used.
  for (ULONG b = 0; b < m_dev_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, b < uint64_t(len) + kBootData);
  m_flashapi_p->ImageBlockMapUpdate();
  if (!AllocPartitionMaps(*this, m_blk_map, src)) return;
  if (m_dev_word_size == 2) m_flashapi_p->Post2EvtLog(kPhoenix16);
}

PartitionSpan BBMgr_SkipMPFCore::Span(ULONG j) const {
  PartitionSpan p = PartitionSet::Span(j);
  // The limit comes from m_part_max_bad rather than from the range, so the single spare of a
  // boot-copy partition and the device limit of the fixed layout reach the map builder.
  p.spare = int64_t(m_part_max_bad[j]);
  // The file system's map entries count from image block 4, after the boot partition's data.
  if (m_style.m_fixed_layout && j == 1) p.img_first = kBootData;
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
  PartitionSpan spans[kMaxPartitions];
  for (ULONG j = 0; j < kMaxPartitions; ++j) spans[j] = Span(j);
  return MapSpans(*this, spans, m_part_num, m_blk_map, *m_style.m_rule, m_style.m_source);
}

bool BBMgr_SkipMPFCore::BadBlocksReadNotify() { return BadBlockMgr::BadBlocksReadNotify() || MapBlocks(); }

void BBMgr_SkipMPFCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  PartitionMapTranslate(m_blk_map, m_dev_blocks, blk, phys);
}

ULONG BBMgr_SkipMPFCore::NumBlocksProgGet() {
  if (m_style.m_fixed_layout) return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
  return m_dev_blocks;
}

void BBMgr_SkipMPFCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  // Every block of partition 1 is served from the copy of image block 0.
  if (m_style.m_boot_copy && m_boot_copy_p && m_part_num > 0 && blk <= m_part_end[0] && page < m_pages_per_blk) {
    mode = DATA_MODE_PER_DUT;
    // Pages repeat from the one copy: with 2112-byte pages, page 3 of any of these blocks starts
    // at byte 6336.
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) data[k] = m_boot_copy_p + uintptr_t(page) * m_page_sz_bytes;
    return;
  }
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

bool BBMgr_SkipMPFCore::HasSpecialBBmark() { return m_style.m_mark_table; }

SpecialBBMarkTable* BBMgr_SkipMPFCore::GetSpecialBBmark() { return m_style.m_mark_table ? m_special_bb_mark : nullptr; }
