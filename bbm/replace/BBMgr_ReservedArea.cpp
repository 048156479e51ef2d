#include "bbm/replace/BBMgr_ReservedArea.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bbm/EccHamming.h"
#include "bbm/replace/ReservedArea.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"


namespace {
const char kSrc[] = "bbm\\replace\\BBMgr_ReservedArea";

// Read before the base set-up: the RBA size gives the bad-block maximum.
const BBParamDecl kSizeParams[] = {
    BB_MANDATORY(BBMgr_ReservedArea::m_spec_func_unlocked_start,
                 .m_target = BB_PARAM_AT(BBMgr_ReservedArea, m_UnlockedAreaStartBlk)),
    BB_MANDATORY(BadBlockMgr::m_spec_func_RBA_size, .m_target = BB_PARAM_AT(BBMgr_ReservedArea, m_usRBABlkAmount)),
};
const BBParamDecl kStartParams[] = {
    BB_MANDATORY(BadBlockMgr::m_spec_func_RBA_start, .m_target = BB_PARAM_AT(BBMgr_ReservedArea, m_usRBAStartNo)),
    BB_MANDATORY(BadBlockMgr::m_spec_func_UBA_start, .m_target = BB_PARAM_AT(BBMgr_ReservedArea, m_usUBAStartNo)),
};
// Required by the three-position form, which does not use them.
const BBParamDecl kOSParams[] = {
    BB_MANDATORY(BBMgr_ReservedArea::m_spec_func_OS_start),
    BB_MANDATORY(BBMgr_ReservedArea::m_spec_func_OS_size),
};
BBParamList StartParams() { return {kStartParams, 2, &BadBlockMgr::DeclaredParams}; }
}  // namespace

BBParamList BBMgr_ReservedArea::DeclaredParams() { return {kSizeParams, 2, &StartParams}; }
BBParamList BBMgr_ReservedArea::ThreePositionParams() { return {kOSParams, 2, &BBMgr_ReservedArea::DeclaredParams}; }

BBMgr_ReservedArea::BBMgr_ReservedArea(BB_SCHEME_CTOR_PARAMS, ULONG positions)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_bus_width(data_width),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_usUBAStartNo(0),
      m_img_data_blks(0),
      m_UnlockedAreaStartBlk(0),
      m_pre_UPCB_blk{},
      m_first_LPCB_blk{},
      m_next_LPCB_blk{},
      m_first_UPCB_blk{},
      m_next_UPCB_blk{},
      m_page_buf_bytes(0),
      m_upcb_hdr_page{},
      m_partinfo_page{},
      m_lpcb_hdr_page{},
      m_umap_page{},
      m_lmap_page{},
      m_upcb2_hdr_page{},
      m_epia_page{},
      m_empty_map_page{},
      m_blank_page(nullptr),
      m_compose_page{},
      m_kinds(positions == SIX_POSITIONS ? 0x7Fu : 0x1Fu),
      m_positions(positions == SIX_POSITIONS ? SIX_POSITIONS : THREE_POSITIONS) {}

BBMgr_ReservedArea::~BBMgr_ReservedArea() {
  dbgprintf("BBMgr_ReservedArea: dtor\n");
  PageBuffersFree();
}

// ---------------------------------------------------------------- set-up

void BBMgr_ReservedArea::Initialize() {
  ULONG size_values[2] = {0, 0};
  if (!ReadParams(kSizeParams, kSrc, size_values)) return;
  const ULONG rba_size = size_values[1];
  // The bad-block maximum is what the RBA leaves after the control blocks.
  if (rba_size < m_positions) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s (%u) leaves no room for the %u control blocks", m_spec_func_RBA_size,
                 unsigned(rba_size), unsigned(m_positions));
    return;
  }
  // An area larger than the device is refused below, its end lying past the device; until then
  // the bad-block tables need no more entries than the device has blocks.
  m_blk_bad_max = std::min<ULONG>(rba_size - m_positions, m_dev_blocks);
  BadBlockMgr::Initialize();

  m_page_buf_bytes = (m_page_size + m_spare_sz) * m_dev_word_size;
  PageBuffersTake();

  AreaParamsRead();
  if (const char* fault = AreaFault()) {
    ReportError(ERR_PARAM, __LINE__, kSrc, fault);
    return;
  }
  m_img_data_blks = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;

  ControlPositionsFlag();
  m_flashapi_p->ImageBlockMapUpdate();
}

void BBMgr_ReservedArea::AreaParamsRead() {
  if (!ReadParams(kStartParams, 1, kSrc)) return;
  PostF("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", int(m_usRBAStartNo), int(m_usRBABlkAmount));
  if (!ReadParams(kStartParams + 1, 1, kSrc)) return;
  PostF("m_usUBAStartNo=%d", int(m_usUBAStartNo));
  if (m_positions == THREE_POSITIONS && !ReadParams(kOSParams, kSrc)) return;
  PostF("m_UnlockedAreaStartBlk=%d", int(m_UnlockedAreaStartBlk));
  SchemeParamsRead();
}

const char* BBMgr_ReservedArea::AreaFault() {
  const uint64_t rba_end = uint64_t(m_usRBAStartNo) + m_usRBABlkAmount;
  const char* fault = nullptr;
  if (m_img_blocks > m_dev_blocks)
    fault = ReservedArea::kImageExceedsDevice;
  else if (m_usUBAStartNo >= m_dev_blocks)
    fault = ReservedArea::kUBAExceedsDevice;
  else if (rba_end > m_dev_blocks)
    fault = ReservedArea::kRBAExceedsDevice;
  else if (rba_end != m_dev_blocks)
    fault = "RBA area is not at the end of the device";
  else if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rba_end)
    fault = ReservedArea::kUBAInRBA;
  else if (m_UnlockedAreaStartBlk < m_usUBAStartNo)
    fault = "Start of second partition is below UBA start";
  else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
    fault = "Start of second partition overlaps with RBA area";
  else if (uint64_t(m_usUBAStartNo) + m_usRBABlkAmount > m_img_blocks)
    fault = "Image blks do not cover UBA start block and RBA area";  // the data block count would wrap
  return fault;
}

void BBMgr_ReservedArea::ControlPositionsFlag() {
  for (ULONG i = m_img_data_blks; i < NumBlocksProgGet(); ++i) {
    m_flashapi_p->ImageBlockUsedSet(1, i, true);
    m_flashapi_p->ImageBlockUsedSet(0, i, true);
  }
}

UCHAR** BBMgr_ReservedArea::KindBuffers(int kind) {
  if (kind < 0 || kind >= PAGE_KINDS_MAX || !(m_kinds & (1u << kind))) return nullptr;
  switch (kind) {
    case XSR_UPCB_HDR: return m_upcb_hdr_page;
    case XSR_PARTINFO: return m_partinfo_page;
    case XSR_LPCB_HDR: return m_lpcb_hdr_page;
    case XSR_UMAP: return m_umap_page;
    case XSR_LMAP: return m_lmap_page;
    case XSR_UPCB2_HDR: return m_upcb2_hdr_page;
    case XSR_EPIA: return m_epia_page;
    case XSR_EMPTY_MAP: return m_empty_map_page;
  }
  return nullptr;
}

UCHAR* BBMgr_ReservedArea::PageBuffer(int kind, int dut) const {
  if (dut < 0 || dut >= MAX_SOCKET_NUM) return nullptr;
  UCHAR** set = const_cast<BBMgr_ReservedArea*>(this)->KindBuffers(kind);
  return set ? set[dut] : nullptr;
}

void BBMgr_ReservedArea::PageBuffersTake() {
  PageBuffersFree();
  auto take = [&](UCHAR*& p) {
    p = new UCHAR[m_page_buf_bytes];
    std::memset(p, 0xFF, m_page_buf_bytes);
    AddMallocInfo(p, __LINE__, kSrc);
  };
  ULONG kinds = 0;
  for (int kind = 0; kind < PAGE_KINDS_MAX; ++kind) kinds += KindBuffers(kind) ? 1 : 0;
  UCHAR* area = ControlPagesArea(uint64_t(kinds) * MAX_SOCKET_NUM * m_page_buf_bytes);
  // In an area the kinds lie group by group in this order, socket by socket within a group.
  static const int kAreaOrder[PAGE_KINDS_MAX] = {XSR_UPCB_HDR, XSR_PARTINFO, XSR_UMAP, XSR_LMAP,
                                                 XSR_LPCB_HDR, XSR_EPIA, XSR_UPCB2_HDR, XSR_EMPTY_MAP};
  m_pages_in_area = area != nullptr;
  for (int kind : kAreaOrder)
    if (UCHAR** set = KindBuffers(kind))
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!area) {
          take(set[s]);
          continue;
        }
        set[s] = area;
        std::memset(area, 0xFF, m_page_buf_bytes);
        area += m_page_buf_bytes;
      }
  for (auto& p : m_compose_page) take(p);
  take(m_blank_page);
}

void BBMgr_ReservedArea::PageBuffersFree() {
  auto give = [](UCHAR*& p) {
    if (p) RemoveMallocInfo(p);
    delete[] p;
    p = nullptr;
  };
  for (int kind = 0; kind < PAGE_KINDS_MAX; ++kind)
    if (UCHAR** set = KindBuffers(kind))
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pages_in_area)
          set[s] = nullptr;  // the host's
        else
          give(set[s]);
      }
  m_pages_in_area = false;
  for (auto& p : m_compose_page) give(p);
  give(m_blank_page);
}

// ---------------------------------------------------------------- walk

ULONG BBMgr_ReservedArea::NumBlocksProgGet() { return m_img_data_blks + m_positions; }

ULONG BBMgr_ReservedArea::NumBlocksReadGet() { return m_img_data_blks; }

ULONG BBMgr_ReservedArea::NumWordsProgPerPageGet(ULONG blk, ULONG) {
  return m_page_size + ((m_spare_area_used || IsControlPosition(blk)) ? m_spare_sz : 0);
}

ULONG BBMgr_ReservedArea::NumWordsReadPerPageGet(ULONG, ULONG) {
  return m_page_size + (m_spare_area_used == 1 ? m_spare_sz : 0);
}

ULONG BBMgr_ReservedArea::ControlBlock(ULONG k, int dut) const {
  if (m_positions == THREE_POSITIONS) {
    switch (k) {
      case 0: return m_first_UPCB_blk[dut];
      case 1: return m_next_UPCB_blk[dut];
      default: return m_first_LPCB_blk[dut];
    }
  }
  switch (k) {
    case 0: return m_pre_UPCB_blk[0][dut];
    case 1: return m_pre_UPCB_blk[1][dut];
    case 2: return m_first_UPCB_blk[dut];
    case 3: return m_next_UPCB_blk[dut];
    case 4: return m_first_LPCB_blk[dut];
    default: return m_next_LPCB_blk[dut];
  }
}

void BBMgr_ReservedArea::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  if (blk >= NumBlocksProgGet()) {
    ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    phys[s] = blk < m_img_data_blks ? StoredReplacement(s, m_usUBAStartNo + blk)
                                    : ControlBlock(blk - m_img_data_blks, s);
}

// ---------------------------------------------------------------- after the scan

bool BBMgr_ReservedArea::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate();
}

ULONG BBMgr_ReservedArea::GoodAtOrAbove(int dut, ULONG from) {
  const ULONG b = NextGoodBlock(dut, from, m_dev_blocks);
  if (b < m_dev_blocks) return b;
  // The bad-block maximum leaves room in the RBA for every control block and replacement.
  ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: good block in RBA area");
  return m_usRBAStartNo;
}

ULONG BBMgr_ReservedArea::GoodAtOrBelow(int dut, ULONG from) {
  if (from >= m_usRBAStartNo) {
    const ULONG b = ReservedArea::StepDown(*this, dut, from, m_usRBAStartNo, ~ULONG(0)).block;
    if (!IsStoredBad(dut, b)) return b;
  }
  ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: good block in RBA area");
  return m_usRBAStartNo;
}

bool BBMgr_ReservedArea::CalculateReplacementBlks() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    ULONG down = GoodAtOrBelow(s, m_dev_blocks - 1);
    m_first_LPCB_blk[s] = down;
    if (m_positions == SIX_POSITIONS) m_next_LPCB_blk[s] = down = GoodAtOrBelow(s, down - 1);

    ULONG* upward[4] = {&m_first_UPCB_blk[s], &m_next_UPCB_blk[s], nullptr, nullptr};
    if (m_positions == SIX_POSITIONS) {
      upward[0] = &m_pre_UPCB_blk[0][s], upward[1] = &m_pre_UPCB_blk[1][s];
      upward[2] = &m_first_UPCB_blk[s], upward[3] = &m_next_UPCB_blk[s];
    }
    ULONG up = m_usRBAStartNo;
    for (ULONG* slot : upward) {
      if (!slot) break;
      *slot = GoodAtOrAbove(s, up);
      up = *slot + 1;
    }
    --down;

    BadBlkTable* table = m_bad_blk_table[s];
    for (ULONG i = 0; table && i < m_bad_blk_cnt[s]; ++i) {
      const ULONG b = table[i].BlkNum;
      if (b < m_replaced_from) continue;
      if (b < m_UnlockedAreaStartBlk) {
        table[i].ReplBlk = GoodAtOrBelow(s, down);
        down = table[i].ReplBlk - 1;
      } else if (b >= m_usRBAStartNo) {
        table[i].ReplBlk = b;
      } else {
        table[i].ReplBlk = GoodAtOrAbove(s, up);
        up = table[i].ReplBlk + 1;
      }
    }
    if (m_positions == SIX_POSITIONS)
      dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", s, int(m_first_UPCB_blk[s]), s,
                int(m_first_LPCB_blk[s]));
  }
  return false;
}

bool BBMgr_ReservedArea::PCBBufferGenerate() {
  if (!m_initialized) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return false;
  }
  CalculateReplacementBlks();
  const ULONG too_many = MapEntriesMax() + 1;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (int kind = 0; kind < PAGE_KINDS_MAX; ++kind)
      if (UCHAR* p = PageBuffer(kind, s)) std::memset(p, 0xFF, m_page_buf_bytes);
    if (m_bad_blk_cnt[s] >= too_many) {
      if (FailSocketF(ULONG(s), ReservedArea::kMapTooSmall, int(m_bad_blk_cnt[s]), s + 1)) refused = true;
      continue;
    }
    PagesBuild(s);
  }
  return refused;
}

void BBMgr_ReservedArea::PagesBuild(int s) {
  for (int kind = 0; kind < PAGE_KINDS_MAX; ++kind) {
    UCHAR* p = PageBuffer(kind, s);
    if (!p) continue;
    PageBuild(kind, s, p);
    SpareWrite(kind, p);
    if (WordBytesExchanged()) BBMgr_SwapEndian(p, m_page_buf_bytes, nullptr, 16);
  }
}

void BBMgr_ReservedArea::PageBuild(int kind, int s, UCHAR* p) {
  const bool six = m_positions == SIX_POSITIONS;
  const ULONG sectors = six && m_kinds & (1u << XSR_EPIA) ? 4 : 1;
  const BadBlkTable* list = m_bad_blk_table[s];
  const ULONG count = m_bad_blk_cnt[s];
  switch (kind) {
    case XSR_UPCB_HDR: XSRPCBHeaderBuild(p, "ULOCKPCH", m_next_UPCB_blk[s]); break;
    case XSR_PARTINFO: PartInfoBuild(s, p); break;
    case XSR_LPCB_HDR: XSRPCBHeaderBuild(p, "LOCKPCHD", six ? m_next_LPCB_blk[s] : m_first_LPCB_blk[s]); break;
    case XSR_UMAP:
      XSRMapBuild(p, m_mainarea_sz_bytes, sectors, list, count, m_UnlockedAreaStartBlk, m_usRBAStartNo, m_usRBAStartNo);
      break;
    case XSR_LMAP:
      XSRMapBuild(p, m_mainarea_sz_bytes, sectors, list, count, m_replaced_from, m_UnlockedAreaStartBlk, m_usRBAStartNo);
      break;
    case XSR_UPCB2_HDR: XSRPCBHeaderBuild(p, "ULOCKPCH", m_first_UPCB_blk[s]); break;
    case XSR_EPIA: EPIABuild(s, p); break;
    case XSR_EMPTY_MAP: XSRMapBuild(p, XSR_SECTOR_BYTES, 1, nullptr, 0, 0, 0, 0); break;
  }
}

void BBMgr_ReservedArea::PartInfoBuild(int, UCHAR*) {}

void BBMgr_ReservedArea::EPIABuild(int, UCHAR*) {}

// ---------------------------------------------------------------- spare bytes

void BBMgr_ReservedArea::SpareWrite(int kind, UCHAR* page) {
  if (m_page_size == 512) {
    if (m_dev_word_size == 1)
      SetSpareAreaValues(kind, page);
    else
      XSRSpare16BitSmallPage(page + m_mainarea_sz_bytes, m_spare_sz_bytes, m_positions == SIX_POSITIONS);
  } else if (m_page_size == 1024 || m_page_size == 2048) {
    SetSpareAreaValuesLargeDW(kind, page);
  } else if (m_page_size == 256) {
    ReportError(ERR_CANNOT_RUN, __LINE__, kSrc, "Under development.");
  } else {
    dbgprintf("m_page_size = %d\n", int(m_page_size));
    ReportError(ERR_CANNOT_RUN, __LINE__, kSrc, "Not defined spare area.");
  }
}

void BBMgr_ReservedArea::SetSpareAreaValues(int kind, UCHAR* page) {
  EccGen3(page, false);
  const UCHAR ecc[3] = {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
  ULONG addr = 0;
  if (kind == XSR_UPCB_HDR)
    addr = m_usRBAStartNo * m_pages_per_blk;
  else if (kind == XSR_LPCB_HDR)
    addr = (m_dev_blocks - 1) * m_pages_per_blk;
  else if (kind == XSR_UMAP)
    addr = m_usRBAStartNo * m_pages_per_blk + 2;
  XSRSpareSmallPage(page + m_mainarea_sz_bytes, m_spare_sz_bytes, kind, addr, ecc);
}

void BBMgr_ReservedArea::SetSpareAreaValuesLargeDW(int kind, UCHAR* page) {
  const int last = m_positions == SIX_POSITIONS ? XSR_EPIA : XSR_LMAP;
  if (kind < 0 || kind > last) {
    dbgprintf("special_block = %d\n", kind);
    ReportError(ERR_CANNOT_RUN, __LINE__, kSrc, "Not a special block.");
    return;
  }
  XSRSpareLargePage(page + m_mainarea_sz_bytes, m_spare_sz_bytes);
}

ULONG BBMgr_ReservedArea::MapEntriesMax() const {
  return m_positions == SIX_POSITIONS ? 2 * XSR_MAP_SECTOR_ENTRIES : XSR_MAP_SECTOR_ENTRIES;
}

// ---------------------------------------------------------------- control pages served

bool BBMgr_ReservedArea::ControlPageInRange(ULONG blk, ULONG page) {
  if (blk < NumBlocksProgGet() && page < m_pages_per_blk) return true;
  ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
  return false;
}

void BBMgr_ReservedArea::ServeBlank(DATA_MODE_E& mode, UCHAR* data[4]) {
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank_page;
}

void BBMgr_ReservedArea::ServeKind(int kind, DATA_MODE_E& mode, UCHAR* data[4]) {
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = PageBuffer(kind, s);
}

void BBMgr_ReservedArea::ServeDoubled(int kind, DATA_MODE_E& mode, UCHAR* data[4]) {
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* out = m_compose_page[s];
    std::memcpy(out, PageBuffer(kind, s), m_page_buf_bytes);
    if (m_mainarea_sz_bytes >= 2 * XSR_SECTOR_BYTES) std::memcpy(out + XSR_SECTOR_BYTES, out, XSR_SECTOR_BYTES);
    data[s] = out;
  }
}

void BBMgr_ReservedArea::ServePacked(const PackedLayout& layout, bool ecc, const UCHAR* base, DATA_MODE_E& mode,
                                     UCHAR* data[4]) {
  if (m_mainarea_sz_bytes != XSR_LARGE_MAIN_BYTES || m_page_buf_bytes < XSR_LARGE_MAIN_BYTES + 4 * XSR_SPARE_PIECE_BYTES) {
    ReportError(ERR_CANNOT_RUN, __LINE__, kSrc, "Not defined spare area.");
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* out = m_compose_page[s];
    if (base)
      std::memcpy(out, base, m_page_buf_bytes);
    else
      std::memset(out, 0xFF, m_page_buf_bytes);
    for (ULONG j = 0; j < 4; ++j) {
      const SectorSource& src = layout.sectors[j];
      if (src.kind == XSR_SRC_KEEP) continue;
      if (src.kind == XSR_SRC_BLANK) {
        XSRComposeSector(out, j, m_blank_page);
      } else if (src.kind == XSR_SRC_SIGNATURE) {
        XSRComposeSector(out, j, m_blank_page);
        XSRMapBuild(out + XSR_SECTOR_BYTES * j, XSR_SECTOR_BYTES, 1, nullptr, 0, 0, 0, 0);
      } else {
        XSRComposeSector(out, j, PageBuffer(src.kind, s) + XSR_SECTOR_BYTES * src.sector);
      }
    }
    for (ULONG j = 0; j < 4; ++j) {
      const int kind = layout.pieces[j];
      if (kind == XSR_SRC_KEEP) continue;
      XSRComposeSparePiece(out, j, kind == XSR_SRC_BLANK ? m_blank_page : PageBuffer(kind, s));
    }
    if (ecc) XSRComposeSectorEcc(out);
    data[s] = out;
  }
}

void BBMgr_ReservedArea::PageSizeRefused() {
  if (m_page_size == 256) {
    ReportError(ERR_CANNOT_RUN, __LINE__, kSrc, "Under development.");
    return;
  }
  dbgprintf("m_page_size = %d\n", int(m_page_size));
  ReportError(ERR_CANNOT_RUN, __LINE__, kSrc, "Not defined spare area.");
}

void BBMgr_ReservedArea::ThreePositionSmallPage(ULONG k, ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                                ImagePageInfo& info) {
  if (k == 1) return ServeBlank(mode, data);
  const int header = k == 0 ? XSR_UPCB_HDR : XSR_LPCB_HDR;
  if (page < 2) return ServeKind(header, mode, data);
  if (page >= 4) return ServeKind(k == 0 ? XSR_UMAP : XSR_LMAP, mode, data);
  if (k == 0) return ServeBlank(mode, data);
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

BBMgr_ReservedArea::PackedLayout BBMgr_ReservedArea::OneSectorMapPage(int kind) {
  return {{{kind}, {kind}, {XSR_SRC_SIGNATURE}, {XSR_SRC_SIGNATURE}}, {kind, kind, kind, kind}};
}

void BBMgr_ReservedArea::SixPositionSmallPage(ULONG k, ULONG page, DATA_MODE_E& mode, UCHAR* data[4]) {
  if (k != 2 && k != 4) return ServeBlank(mode, data);
  const bool upper = k == 2;
  const int header = upper ? XSR_UPCB_HDR : XSR_LPCB_HDR;
  const int map = upper ? XSR_UMAP : XSR_LMAP;
  if (m_dev_word_size == 1) {
    if (page < 2) return ServeKind(header, mode, data);
    if (page >= 4) return ServeKind(map, mode, data);
    return upper ? ServeBlank(mode, data) : ServeKind(XSR_PARTINFO, mode, data);
  }
  if (page == 0) return ServeDoubled(header, mode, data);
  if (page == 1) return upper ? ServeBlank(mode, data) : ServeDoubled(XSR_PARTINFO, mode, data);
  if (page < 4) return ServeDoubled(map, mode, data);
  ServeBlank(mode, data);
}
