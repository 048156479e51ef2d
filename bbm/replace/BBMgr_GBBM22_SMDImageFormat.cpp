#include "bbm/replace/BBMgr_GBBM22_SMDImageFormat.h"

#include <cstdio>
#include <cstring>

#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\replace\\BBMgr_GBBM22_SMDImageFormat";

const BBParamDecl kCountParams[] = {BB_MANDATORY("NumOfPartEntry", .m_max = XSR_PART_ENTRIES_MAX)};
const BBParamDecl kEpiaParams[] = {
    BB_MANDATORY("EPIAID", .m_target = BB_PARAM_AT(BBMgr_GBBM22Core, m_epia_id)),
    BB_MANDATORY("EPIASize", .m_target = BB_PARAM_AT(BBMgr_GBBM22Core, m_epia_size)),
};
BBParamList EpiaParams() { return {kEpiaParams, 2, &BBMgr_ReservedArea::DeclaredParams}; }

// "Partition <n> ID", "... Attribute", "... Start", "... Length" for n = 1 to 31.
const char* const kFields[4] = {"ID", "Attribute", "Start", "Length"};
struct PartitionNames {
  char m_names[XSR_PART_ENTRIES_MAX][4][32];
  PartitionNames() {
    for (ULONG n = 0; n < XSR_PART_ENTRIES_MAX; ++n)
      for (int f = 0; f < 4; ++f) std::snprintf(m_names[n][f], sizeof m_names[n][f], "Partition %u %s", unsigned(n + 1), kFields[f]);
  }
};
const PartitionNames kPartitionNames;

}  // namespace

class BBMgr_GBBM22_SMDImageFormat final : public BBSchemeTraced<BBMgr_GBBM22_SMDImageFormat, BBMgr_GBBM22Core> {
 public:
  BB_SCHEME_DECLARE();
  BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS, false) {
    dbgprintf("BBMgr_GBBM22_SMDImageFormat::ctor\n");
  }
};

BB_SCHEME_REGISTER(BBMgr_GBBM22_SMDImageFormat, 0x5f, "GBBM v2.2 for SMD Image Format", "BBMgr_GBBM22_SMDImageFormat",
                   0);

BBParamList BBMgr_GBBM22Core::DeclaredParams() { return {kCountParams, 1, &EpiaParams}; }

BBMgr_GBBM22Core::BBMgr_GBBM22Core(BB_SCHEME_CTOR_PARAMS, bool rebuild_each_walk)
    : BBMgr_ReservedArea(BB_SCHEME_CTOR_ARGS, SIX_POSITIONS), m_rebuild_each_walk(rebuild_each_walk) {
  std::memset(m_epia_info, 0xFF, sizeof m_epia_info);
}

// ---------------------------------------------------------------- set-up

void BBMgr_GBBM22Core::Initialize() {
  InitializePartInfo();
  BBMgr_ReservedArea::Initialize();
}

void BBMgr_GBBM22Core::InitializePartInfo() {
  if (!ReadParams(kCountParams, kSrc, &m_partition_num)) return;
  for (ULONG n = 0; n < m_partition_num; ++n) {
    const BBParamDecl decls[4] = {
        BB_MANDATORY(kPartitionNames.m_names[n][0]), BB_MANDATORY(kPartitionNames.m_names[n][1]),
        BB_MANDATORY(kPartitionNames.m_names[n][2]), BB_MANDATORY(kPartitionNames.m_names[n][3])};
    ULONG v[4] = {0, 0, 0, 0};
    if (!ReadParams(decls, kSrc, v)) return;
    m_xsr_part_id[n] = v[0], m_xsr_part_attr[n] = v[1], m_xsr_part_start[n] = v[2], m_xsr_part_len[n] = v[3];
  }
}

// The 28 control page buffers lie in the host's work space.
UCHAR* BBMgr_GBBM22Core::ControlPagesArea(uint64_t need) {
  UCHAR* space = nullptr;
  const ULONG have = m_flashapi_p->WorkSpaceGet(&space);
  if (!space || have < need) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Work space of %u bytes is smaller than the %u bytes of the control pages",
                 unsigned(have), unsigned(need));
    return nullptr;
  }
  return space;
}

void BBMgr_GBBM22Core::SchemeParamsRead() {
  if (!ReadParams(kEpiaParams, kSrc)) return;
  std::memset(m_epia_info, 0xFF, sizeof m_epia_info);
  EPIATextRead("EPIAInf1", m_epia_info);
  EPIATextRead("EPIAInf2", m_epia_info + EPIA_TEXT_BYTES);
}

// The text and its terminating 00, up to 252 bytes; the rest of the field stays FF.
void BBMgr_GBBM22Core::EPIATextRead(const char* name, UCHAR* field) {
  char* text = nullptr;
  if (!m_flashapi_p->SFStringGet(name, &text) || !text) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Missing parameter: %s", name);
    return;
  }
  const size_t n = std::strlen(text) + 1;
  std::memcpy(field, text, n < EPIA_TEXT_BYTES ? n : EPIA_TEXT_BYTES);
}

ULONG BBMgr_GBBM22Core::MapEntriesMax() const {
  // Only map sector 0 reaches the device on 512-word pages.
  return m_page_size == 512 ? XSR_MAP_SECTOR_ENTRIES : BBMgr_ReservedArea::MapEntriesMax();
}

// ---------------------------------------------------------------- control pages

bool BBMgr_GBBM22Core::PCBBufferGenerate() {
  for (ULONG n = 0; n < m_partition_num && n < XSR_PART_ENTRIES_MAX; ++n)
    m_part_entry[n] = {m_xsr_part_id[n], m_xsr_part_attr[n], m_xsr_part_start[n], m_xsr_part_len[n]};
  return BBMgr_ReservedArea::PCBBufferGenerate();
}

void BBMgr_GBBM22Core::PartInfoBuild(int, UCHAR* page) {
  XSRPartInfoBuild(page, XSR_PART_INFO_VERSION, m_partition_num, m_part_entry);
}

void BBMgr_GBBM22Core::EPIABuild(int, UCHAR* page) {
  XSREPIAPageBuild(page, m_epia_id, m_epia_size, m_epia_info);
}

void BBMgr_GBBM22Core::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (!ControlPageInRange(blk, page)) return;
  if (m_rebuild_each_walk && blk == 0 && page == 0) PCBBufferGenerate();
  if (blk < m_img_data_blks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  const ULONG k = blk - m_img_data_blks;
  if (m_page_size != 512 && m_page_size != 1024 && m_page_size != 2048) return PageSizeRefused();
  // Positions 0, 1 and 5 are blank; so is the UPCB partner but on 2,048-word pages.
  if (k == 0 || k == 1 || k == 5 || (k == 3 && m_page_size != 2048)) return ServeBlank(mode, data);
  const bool upper = k != 4;
  const int header = k == 3 ? XSR_UPCB2_HDR : upper ? XSR_UPCB_HDR : XSR_LPCB_HDR;
  const int map = upper ? XSR_UMAP : XSR_LMAP;

  if (m_page_size == 512) return SixPositionSmallPage(k, page, mode, data);

  if (page >= 2) return ServeBlank(mode, data);
  if (page == 1) return ServePacked({{{map, 0}, {map, 0}, {map, 1}, {map, 1}}, {map, map, map, map}}, true, nullptr, mode, data);
  if (!upper)
    return ServePacked({{{header}, {header}, {XSR_PARTINFO}, {XSR_PARTINFO}}, {header, header, XSR_PARTINFO, XSR_PARTINFO}},
                       true, nullptr, mode, data);
  if (m_page_size == 1024)
    return ServePacked({{{header}, {header}, {XSR_SRC_BLANK}, {XSR_SRC_BLANK}}, {header, header, XSR_SRC_BLANK, XSR_SRC_BLANK}},
                       true, nullptr, mode, data);
  // Both UPCB headers carry the EPIA page and the first header's spare.
  ServePacked({{{header}, {header}, {XSR_EPIA}, {XSR_EPIA}}, {XSR_UPCB_HDR, XSR_UPCB_HDR, XSR_UPCB_HDR, XSR_UPCB_HDR}},
              true, nullptr, mode, data);
}
