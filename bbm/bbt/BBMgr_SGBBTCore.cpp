#include "bbm/bbt/BBMgr_SGBBTCore.h"

#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/EccHamming.h"
#include "bbm/bbt/LinBBTPage.h"
#include "bbm/skip/SkipToolkit.h"

namespace {
using namespace partition_texts;

// An End above the device, other than all ones, is refused as it is read (an End of the
// device's block count passes here and stops the mapping).
bool EndNotAboveDevice(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  const ULONG end = set.m_part_end[i];
  if (end <= mgr.m_dev_blocks || end == PartitionSet::PART_ABSENT) return true;
  mgr.ReportError(ERR_PARAM, __LINE__, source, text);
  return false;
}
// A present partition's data must lie on the device.
bool PresentDataOnDevice(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  return set.Absent(i) || partition_checks::DataOnDevice(mgr, set, i, text, source);
}

// The 16 "QMP Partition <n> Start/End/Length/Attribute", all mandatory, a Start of all ones
// leaving the partition out; the attributes are read and have no effect.
const PartitionSetDesc kSgPartitions = {
    .m_fields = kPartStartEndLength | PartBit(PART_ATTRIBUTE),
    .m_absent = true,
    .m_read_checks = {{&EndNotAboveDevice, kEndBeyond}},
    .m_layout_checks = {{&partition_checks::StartOnDevice, kStartInvalid}, {&PresentDataOnDevice, kLengthInvalid}}};

const ULONG kMainWords = 2048;
const ULONG kMarkOffset = 48;
const ULONG kWorkSpacePages = 16;
const UCHAR kSignature[3] = {'B', 'B', 'T'};
}  // namespace

BBMgr_SGBBTCore::BBMgr_SGBBTCore(const SgStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_SkipMapped(BB_SCHEME_CTOR_ARGS), m_style(style), m_geometry_ok(m_mainarea_sz == kMainWords) {
  // The geometry is refused when the job sets up (Initialize), where an error can be reported.
  if (m_geometry_ok) m_bad_blk_mark_offset = kMarkOffset;
}

BBParamList BBMgr_SGBBTCore::StyleParams(const SgStyle& style) {
  if (!style.m_partitions) return BBMgr_SkipMapped::DeclaredParams();
  const std::vector<BBParamDecl>& fields = PartitionSet::FieldParams(kSgPartitions);
  return {fields.data(), fields.size(), &BadBlockMgr::DeclaredParams};
}

void BBMgr_SGBBTCore::Initialize() {
  const char* src = m_style.m_source;
  const ULONG D = m_dev_blocks;
  if (!m_geometry_ok) return ReportError(ERR_PARAM, __LINE__, src, "Not supported NAND GEOMETRY ");
  BadBlockMgr::Initialize();
  if (m_style.m_partitions && !m_parts.ReadPartitions(*this, kSgPartitions, src)) return;
  if (!TakeMaps()) return ReportError(ERR_PARAM, __LINE__, src, "No Enough memory allocated\n");
  if (m_style.m_partitions) FlagPartitions();
  m_flashapi_p->ImageBlockUsedSet(1, D - 1, true);
  m_flashapi_p->ImageBlockUsedSet(1, D - 2, true);
  m_flashapi_p->ImageBlockMapUpdate();

  UCHAR* ws = nullptr;
  const ULONG size = m_flashapi_p->WorkSpaceGet(&ws);
  if (!ws || size < kWorkSpacePages * m_page_bytes_b)
    return ReportError(ERR_WORK_SPACE, __LINE__, src, "Work Space not large enough, check Database !!!");
  m_workspace_p = ws;
}

void BBMgr_SGBBTCore::FlagPartitions() {
  for (ULONG b = 0; b < m_dev_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  for (ULONG i = 0; i < m_parts.m_part_num; ++i)
    if (m_parts.Present(i))
      for (ULONG b = m_parts.m_part_start[i]; b < m_parts.DataEnd(i); ++b) m_flashapi_p->ImageBlockUsedSet(1, b, true);
}

void BBMgr_SGBBTCore::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (!m_workspace_p) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    for (ULONG n = 0; n < kPagesPerSocket; ++n) {
      UCHAR* page = AreaPage(s, n);
      std::memset(page, 0xFF, m_page_bytes_b);
      if (n % 2 == 0) std::memset(page, 0x00, kHeaderBytes);
    }
}

bool BBMgr_SGBBTCore::MapPartitions() {
  PartitionSpan spans[16];
  for (ULONG i = 0; i < 16; ++i) spans[i] = m_parts.Span(i);
  PartitionBlockMap* const maps[MAX_SOCKET_NUM] = {m_blk_map[0], m_blk_map[1], m_blk_map[2], m_blk_map[3]};
  return m_parts.MapSpans(*this, spans, 16, maps, kPartitionRuleDUT, m_style.m_source);
}

bool BBMgr_SGBBTCore::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const ULONG D = m_dev_blocks;
  if (!m_workspace_p) {
    ReportError(ERR_ASSERT, __LINE__, m_style.m_source, "not intialized");
    return false;
  }
  if (m_style.m_partitions) {
    if (MapPartitions()) return true;
  } else if (!MapDataArea(m_style.m_source)) {
    return false;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (ULONG k = 1; k <= 2; ++k) {
      const int64_t b = KthHighestGoodBlock(m_bad_blk_table[s], m_bad_blk_cnt[s], D, k);
      m_blk_map[s][D - k] = b < 0 ? kNoBlock : ULONG(b);
    }
    WriteTables(s);
  }
  return false;
}

void BBMgr_SGBBTCore::WriteTables(int s) {
  for (ULONG copy = 0; copy < 2; ++copy) {
    UCHAR* header = AreaPage(s, 2 * copy);
    UCHAR* table = AreaPage(s, 2 * copy + 1);
    std::memset(header, 0xFF, m_page_bytes_b);
    std::memset(header, 0x00, kHeaderBytes);
    std::memcpy(header, kSignature, sizeof kSignature);
    header[8] = UCHAR(copy);
    header[13] = 2;
    const ULONG count = m_bad_blk_cnt[s];
    for (unsigned i = 0; i < 4; ++i) header[16 + i] = UCHAR(count >> (8 * i));
    std::memset(table, 0xFF, m_page_bytes_b);
    for (ULONG i = 0; i < count; ++i) {
      const ULONG b = m_bad_blk_table[s][i].BlkNum;
      LinBBTField::MarkBad(table[b / 4], b);
    }
  }
  for (ULONG n = 0; n < kPagesPerSocket; ++n) {
    UCHAR* page = AreaPage(s, n);
    for (ULONG m = 0; m < m_main_bytes_b / kCodeChunk; ++m) {
      USHORT code = 0;
      NAND_m_Ecc1Calculate(reinterpret_cast<const ULONG*>(page + kCodeChunk * m), &code);
      PutLE16(page + m_main_bytes_b + 2 * m, code);
    }
  }
}

void BBMgr_SGBBTCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk + 2 < m_dev_blocks || page > 1 || !m_workspace_p) return;
  mode = DATA_MODE_PER_DUT;
  const ULONG first = blk == m_dev_blocks - 1 ? 0 : 2;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = AreaPage(s, first + page);
}
