// "Qualcomm Multiple Partition v2.1": the counted partitions with a data offset, each partition
// skipping bad blocks inside itself.
#include "bbm/mpf/BBMgr_QualcommMPF_21.h"

#include <new>
#include <vector>

BB_COUNTED_QMP_VARIANT(BBMgr_QualcommMPF_21, 0x73, "Qualcomm Multiple Partition v2.1", {});

namespace {
using namespace partition_texts;

const BBParamDecl kCountParams[2] = {BB_MANDATORY("QMP Max Partitions", .m_max_dev_blocks = true),
                                     BB_MANDATORY("QMP Data Offset")};
const char kNoPartitions[] = "Image Error: Number of Partitions set to 0.";
const char kNotBlockOffset[] = "This algorithm only supports data beginning at a block offset.";
const char kBlock7Bad[] = "Block#7 is bad on DUT%d \n";

// A layout check that passes over an absent partition.
template <PartitionCheckFn Check>
bool IfPresent(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  return set.Absent(i) || Check(mgr, set, i, text, source);
}

// "QMP Partition 0 Start/End/Length" on, all mandatory, Start -1 = absent, as many as the
// device has blocks (the first 28 listed). An End beyond the device is refused as it is read;
// then each present partition's Start on the device, its data inside Start..End and clear of
// the others.
const PartitionSetDesc kCountedPartitions = {
    .m_first = 0,
    .m_max = PartitionSet::kMaxPartitions,
    .m_max_dev_blocks = true,
    .m_absent = true,
    .m_read_checks = {{&partition_checks::EndOnDevice, kEndBeyond}},
    .m_layout_checks = {{&IfPresent<&partition_checks::StartOnDevice>, kStartInvalid},
                        {&IfPresent<&partition_checks::Length>, kLengthInvalid},
                        {&IfPresent<&partition_checks::Overlap>, kOverlap}}};

const PartitionMapRule& RuleOf(const BBMgr_CountedQMPCore::CountedStyle& style) {
  static const PartitionMapRule block7 = [] {
    PartitionMapRule r = kPartitionRuleDUT;
    r.required_good = 7;
    r.required_bad_line = kBlock7Bad;
    return r;
  }();
  return style.m_first_one_to_one ? block7 : kPartitionRuleDUT;
}
}  // namespace

BBParamList BBMgr_CountedQMPCore::StyleParams(const CountedStyle&) {
  static const std::vector<BBParamDecl> decls = [] {
    std::vector<BBParamDecl> v(kCountParams, kCountParams + 2);
    const std::vector<BBParamDecl>& fields = FieldParams(kCountedPartitions);
    v.insert(v.end(), fields.begin(), fields.end());
    v.push_back(kBBMarkPositionParam);
    return v;
  }();
  return {decls.data(), decls.size(), &BBMgr_Qualcomm::DeclaredParams};
}

BBMgr_CountedQMPCore::BBMgr_CountedQMPCore(const CountedStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS),
      m_data_offset(0),
      m_data_offset_blks(0),
      m_style(style) {}

BBMgr_CountedQMPCore::~BBMgr_CountedQMPCore() { FreePartitionMemory(m_flashapi_p); }

void BBMgr_CountedQMPCore::Initialize() {
  BadBlockMgr::Initialize();
  if (!ReadLayout()) return;
  FlagOutsideData();
  m_flashapi_p->ImageBlockMapUpdate();
  if (!AllocPartitionMaps(*this, m_blk_map, m_style.m_source)) return;
  // 64 words whatever the spare area: the default mark word and the job's mark position.
  if (!m_special_bb_mark)
    m_special_bb_mark = BuildPartitionSpareMarkTable(*this, m_mark_table, 64, m_style.m_source,
                                                     MARK_RULE_OFFSET, nullptr, &kBBMarkPositionParam);
}

bool BBMgr_CountedQMPCore::ReadLayout() {
  const char* src = m_style.m_source;
  ULONG count = 0;
  if (!ReadParams(&kCountParams[0], 1, src, &count)) return false;
  if (count == 0) {
    ReportError(ERR_PARAM, __LINE__, src, kNoPartitions);
    return false;
  }
  if (!ReadParams(&kCountParams[1], 1, src, &m_data_offset)) return false;
  const uint64_t block = uint64_t(m_pages_per_blk) * (m_page_size + m_spare_sz);
  if (block == 0 || m_data_offset % block != 0) {
    ReportError(ERR_PARAM, __LINE__, src, kNotBlockOffset);
    return false;
  }
  m_data_offset_blks = ULONG(m_data_offset / block);
  if (m_data_offset_blks > m_dev_blocks) {
    ReportErrorF(ERR_PARAM, __LINE__, src, "%s: %u blocks, more than the device's %u", kCountParams[1].m_name,
                 unsigned(m_data_offset_blks), unsigned(m_dev_blocks));
    return false;
  }
  for (ULONG b = 0; b < m_data_offset_blks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  if (!ReadPartitions(*this, kCountedPartitions, count, src)) return false;
  try {
    m_spans.resize(count);
  } catch (const std::bad_alloc&) {
    ReportErrorF(ERR_PARAM, __LINE__, src, partition_texts::kNoPartitionTable, unsigned(count));
    return false;
  }
  // The one-to-one fill starts at the first partition's Start: it must be there.
  if (m_style.m_first_one_to_one && !Present(0)) {
    ReportErrorF(ERR_PARAM, __LINE__, src, "%s: the first partition is mapped one to one and must be present",
                 Name(0, PART_START));
    return false;
  }
  // The engine walks image blocks below the device's block count only: data beyond are never written.
  for (ULONG j = 0; j < m_part_num; ++j) {
    if (!Present(j) || DataEnd(j) + m_data_offset_blks <= m_dev_blocks) continue;
    ReportErrorF(ERR_PARAM, __LINE__, src, "%s: with the data offset of %u blocks its data run past image block %u",
                 Name(j, PART_LENGTH), unsigned(m_data_offset_blks), unsigned(m_dev_blocks - 1));
    return false;
  }
  return true;
}

void BBMgr_CountedQMPCore::FlagOutsideData() {
  for (ULONG b = 0; b < m_dev_blocks; ++b) {
    bool data = false;
    for (ULONG j = 0; j < m_part_num && !data; ++j)
      data = Present(j) && b >= uint64_t(m_part_start[j]) + m_data_offset_blks && b < DataEnd(j) + m_data_offset_blks;
    if (!data) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  }
}

bool BBMgr_CountedQMPCore::MapBlocks() {
  for (ULONG j = 0; j < m_part_num; ++j) {
    PartitionSpan& span = m_spans[j] = Span(j);
    span.img_first = m_part_start[j] + m_data_offset_blks;
    span.img_shift = m_data_offset_blks;
    span.spare = int64_t(LONG(m_part_size[j] - m_part_length[j]));
    span.one_to_one = m_style.m_first_one_to_one && j == 0;
  }
  return MapSpans(*this, m_spans.data(), m_part_num, m_blk_map, RuleOf(m_style), m_style.m_source);
}

bool BBMgr_CountedQMPCore::BadBlocksReadNotify() { return BadBlockMgr::BadBlocksReadNotify() || MapBlocks(); }

bool BBMgr_CountedQMPCore::IsHole(int dut, ULONG blk) const {
  if (!m_style.m_first_one_to_one || !Present(0)) return false;
  const uint64_t first = uint64_t(m_part_start[0]) + m_data_offset_blks;
  return blk >= first && blk <= uint64_t(m_part_end[0]) + m_data_offset_blks &&
         IsStoredBad(dut, blk - m_data_offset_blks);
}

void BBMgr_CountedQMPCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  TranslateFromMaps(*this, blk, phys);
  // A hole keeps its own block: the socket gets no page of it.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (phys[s] == PARTITION_MAP_NONE && IsHole(s, blk)) phys[s] = blk - m_data_offset_blks;
}

bool BBMgr_CountedQMPCore::PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) {
  return IsHole(int(dut), blk) && phys == blk - m_data_offset_blks;
}

void BBMgr_CountedQMPCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                       ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (!data[0]) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (IsHole(s, blk)) {
      data[s] = nullptr;
      mode = DATA_MODE_PER_DUT;
    }
}

bool BBMgr_CountedQMPCore::BBMDisturbBlankCheck() { return m_style.m_first_one_to_one; }

ULONG BBMgr_CountedQMPCore::NumBlocksProgGet() { return m_dev_blocks; }

bool BBMgr_CountedQMPCore::HasSpecialBBmark() { return true; }

SpecialBBMarkTable* BBMgr_CountedQMPCore::GetSpecialBBmark() { return m_special_bb_mark; }
