#include "bbm/replace/BBMgr_GBBM2_PIA_RFS121.h"

#include <cstdio>
#include <cstring>

#include "bbm/EccHamming.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\replace\\BBMgr_GBBM2_PIA_RFS121";
const char kFormatName[] = "Partition Table Format start size";
const BBParamDecl kFormatParams[] = {BB_OPTIONAL(kFormatName)};

// "Partition <n> ID", "... Attribute", "... Start", "... Length" for n = 1 to 31.
const char* const kFields[4] = {"ID", "Attribute", "Start", "Length"};
struct PartitionDecls {
  char m_names[XSR_PART_ENTRIES_MAX][4][32];
  BBParamDecl m_decls[XSR_PART_ENTRIES_MAX][4];
  PartitionDecls() {
    for (ULONG n = 0; n < XSR_PART_ENTRIES_MAX; ++n)
      for (int f = 0; f < 4; ++f) {
        std::snprintf(m_names[n][f], sizeof m_names[n][f], "Partition %u %s", unsigned(n + 1), kFields[f]);
        m_decls[n][f] = BB_OPTIONAL(m_names[n][f]);
      }
  }
};
const PartitionDecls kPartitions;

const BBMgr_XsrPartitionCore::Style kPiaStyle = {
    .m_version = XSR_PART_INFO_VERSION, .m_count_nonzero = true, .m_lpcb_names_itself = true, .m_check_bytes = 4};
}  // namespace

class BBMgr_GBBM2_PIA_RFS121 final : public BBSchemeTraced<BBMgr_GBBM2_PIA_RFS121, BBMgr_XsrPartitionCore> {
 public:
  BB_SCHEME_DECLARE();
  BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS, kPiaStyle) {}
};

BB_SCHEME_REGISTER(BBMgr_GBBM2_PIA_RFS121, 0x4d, "Samsung GBBM2.2 For PIA File", "BBMgr_GBBM2_PIA_RFS121", 0);

BBMgr_XsrPartitionCore::BBMgr_XsrPartitionCore(BB_SCHEME_CTOR_PARAMS, const Style& style)
    : BBMgr_ReservedArea(BB_SCHEME_CTOR_ARGS, SIX_POSITIONS), m_style(style) {
  m_kinds = 0x1Fu | (1u << XSR_EMPTY_MAP);
}

// ---------------------------------------------------------------- set-up

void BBMgr_XsrPartitionCore::Initialize() {
  InitializePartInfo();
  BBMgr_ReservedArea::Initialize();
}

// The list ends at the first partition with a field missing, without an error.
void BBMgr_XsrPartitionCore::InitializePartInfo() {
  ULONG read = 0, nonzero = 0;
  for (; read < XSR_PART_ENTRIES_MAX; ++read) {
    ULONG v[4] = {0, 0, 0, 0};
    bool found[4] = {false, false, false, false};
    ReadParams(kPartitions.m_decls[read], kSrc, v, found);
    if (!(found[0] && found[1] && found[2] && found[3])) break;
    m_xsr_part_id[read] = v[0], m_xsr_part_attr[read] = v[1], m_xsr_part_start[read] = v[2], m_xsr_part_len[read] = v[3];
    if (v[2] != 0) ++nonzero;
  }
  if (read < XSR_PART_ENTRIES_MAX) {
    PostF("Partition info number is %d \n", int(read));
    const ULONG last = read ? read - 1 : 0;
    const bool any = read > 0;
    PostF("Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n", int(read),
          unsigned(any ? m_xsr_part_id[last] : 0), unsigned(any ? m_xsr_part_attr[last] : 0),
          unsigned(any ? m_xsr_part_start[last] : 0), unsigned(any ? m_xsr_part_len[last] : 0));
  }
  // Never more entries than were read.
  ULONG count = m_style.m_count_nonzero ? 1 + nonzero : read;
  if (count > read) count = read;
  m_partition_num = UCHAR(count);
  dbgprintf("m_partition_num = %d\n", int(m_partition_num));
}

// ---------------------------------------------------------------- control pages

bool BBMgr_XsrPartitionCore::PCBBufferGenerate() {
  const ULONG block_bytes = m_pages_per_blk * m_page_size * m_dev_word_size;
  for (ULONG n = 0; n < m_partition_num; ++n) {
    ULONG in_bytes = 0;
    ReadParams(kFormatParams, kSrc, &in_bytes);
    XSRPartEntry& e = m_part_entry[n];
    e = {m_xsr_part_id[n], m_xsr_part_attr[n], m_xsr_part_start[n], m_xsr_part_len[n]};
    if (in_bytes && block_bytes) e.start /= block_bytes, e.length /= block_bytes;
  }
  return BBMgr_ReservedArea::PCBBufferGenerate();
}

void BBMgr_XsrPartitionCore::PartInfoBuild(int, UCHAR* page) {
  XSRPartInfoBuild(page, m_style.m_version, m_partition_num, m_part_entry);
}

void BBMgr_XsrPartitionCore::PageBuild(int kind, int dut, UCHAR* page) {
  if (kind == XSR_LPCB_HDR && m_style.m_lpcb_names_itself)
    XSRPCBHeaderBuild(page, "LOCKPCHD", m_first_LPCB_blk[dut]);
  else
    BBMgr_ReservedArea::PageBuild(kind, dut, page);
}

void BBMgr_XsrPartitionCore::SpareWrite(int kind, UCHAR* page) {
  if (m_page_size != 1024 && m_page_size != 2048) return BBMgr_ReservedArea::SpareWrite(kind, page);
  UCHAR* spare = page + m_mainarea_sz_bytes;
  XSRSpareLargePage(spare, m_spare_sz_bytes);
  UCHAR code[4];
  if (m_style.m_check_bytes == 4)
    GetECC4(page, code);
  else
    GetECC3(page, m_dev_word_size, code);
  if (m_spare_sz_bytes >= 8 + m_style.m_check_bytes) std::memcpy(spare + 8, code, m_style.m_check_bytes);
}

void BBMgr_XsrPartitionCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                         ImagePageInfo& info) {
  if (!ControlPageInRange(blk, page)) return;
  if (blk < m_img_data_blks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  const ULONG k = blk - m_img_data_blks;
  if (m_page_size == 512) return SixPositionSmallPage(k, page, mode, data);
  if (m_page_size != 1024 && m_page_size != 2048) return PageSizeRefused();
  if ((k != 2 && k != 4) || page >= 2) return ServeBlank(mode, data);
  const bool upper = k == 2;
  const int header = upper ? XSR_UPCB_HDR : XSR_LPCB_HDR;
  if (page == 1) {
    const int map = upper ? XSR_UMAP : XSR_LMAP;
    return ServePacked({{{map}, {map}, {XSR_EMPTY_MAP}, {XSR_EMPTY_MAP}}, {map, map, XSR_EMPTY_MAP, XSR_EMPTY_MAP}},
                       false, nullptr, mode, data);
  }
  if (upper)
    return ServePacked({{{header}, {header}, {XSR_SRC_BLANK}, {XSR_SRC_BLANK}}, {header, header, XSR_SRC_BLANK, XSR_SRC_BLANK}},
                       false, nullptr, mode, data);
  ServePacked({{{header}, {header}, {XSR_PARTINFO}, {XSR_PARTINFO}}, {header, header, XSR_PARTINFO, XSR_PARTINFO}}, false,
              nullptr, mode, data);
}
