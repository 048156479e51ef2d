#include "bbm/remap/BBMgr_Lexmark_RBA.h"

#include <cstring>
#include <set>

#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\remap\\BBMgr_Lexmark_RBA";

const char kParamRsvBlks[] = "Lex: Number of Reserved blocks";
const char kParamNextBlk[] = "Lex: Next Block of Reserved Area";
const char kRsvRangeText[] = "the value of 'Lex: Number of Reserved blocks' is over range!";

const BBParamDecl kIdParams[] = {
    BB_MANDATORY("Lex: Manufactory ID", .m_target = BB_PARAM_AT(BBMgrLexmarkRBA, m_man_id),
                 .m_missing_text = "Missed Special Feature 'Lex: Manufactory ID'"),
    BB_MANDATORY("Lex: Device ID", .m_target = BB_PARAM_AT(BBMgrLexmarkRBA, m_dev_id),
                 .m_missing_text = "Missed Special Feature 'Lex: Device ID'"),
};
const BBParamDecl kRsvParam =
    BB_MANDATORY(kParamRsvBlks, .m_target = BB_PARAM_AT(BBMgrLexmarkRBA, m_rba_blks), .m_max_dev_blocks = true,
                 .m_missing_text = "Missed Special Feature 'Lex: Number of Reserved blocks'",
                 .m_range_text = kRsvRangeText);
// Read after N, in this order.
const BBParamDecl kOptionParams[] = {
    BB_OPTIONAL(kParamNextBlk),
    BB_OPTIONAL("Lex: Data Swap Mode", .m_target = BB_PARAM_AT(BBMgrLexmarkRBA, m_swap_mode)),
    BB_OPTIONAL("Max Error Bits Per Block", .m_target = BB_PARAM_AT(BBMgrLexmarkRBA, m_max_err_bits)),
    BB_OPTIONAL("No Error Bits Area: Start Block", .m_target = BB_PARAM_AT(BBMgrLexmarkRBA, m_no_err_start)),
    BB_OPTIONAL("No Error Bits Area: Num Blocks", .m_target = BB_PARAM_AT(BBMgrLexmarkRBA, m_no_err_blks)),
};
const BBParamDecl kDeclared[] = {kIdParams[0], kIdParams[1], kRsvParam,        kOptionParams[0],
                                 kOptionParams[1], kOptionParams[2], kOptionParams[3], kOptionParams[4]};

const ULONG kNoLimit = 0xFFFFFFFFu;  // -1
}  // namespace

BB_SCHEME_REGISTER(BBMgrLexmarkRBA, 0xde, "Lexmark RBA style", "BBMgr_Lexmark_RBA", 0);

BBParamList BBMgrLexmarkRBA::DeclaredParams() {
  return {kDeclared, sizeof kDeclared / sizeof kDeclared[0], &BadBlockMgr::DeclaredParams};
}

// N defaults to the job's maximum of bad blocks; replacement chains are followed.
BBMgrLexmarkRBA::BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_ReservedPool(blk_bad_max, true, kSrc, BB_SCHEME_CTOR_ARGS),
      m_swap_mode(2),
      m_man_id(0),
      m_dev_id(0),
      m_tbl_offset(0),
      m_tbl_state{-1, -1, -1, -1},
      m_BadBlockInfo_p(nullptr),
      m_max_err_bits(kNoLimit),
      m_no_err_start(0),
      m_no_err_blks(0),
      m_layout(lexrba::LayoutFor(m_mainarea_sz_bytes)) {
  dbgprintf("BBMgrLexmarkRBA: ctor\n");
}

BBMgrLexmarkRBA::~BBMgrLexmarkRBA() {
  if (m_BadBlockInfo_p) m_flashapi_p->MemFree(m_BadBlockInfo_p);
  TraceDestructor(SchemeClassName());
}

ULONG BBMgrLexmarkRBA::StagedBytes() const {
  const ULONG list_end = lexrba::kListStaged + 4 * m_rba_blks;
  return list_end > m_page_sz_bytes ? list_end : m_page_sz_bytes;
}

// ---------------------------------------------------------------- set-up

void BBMgrLexmarkRBA::Initialize() {
  BadBlockMgr::Initialize();
  if (!ReadParams(kIdParams, kSrc)) return;
  // The list page holds N entries behind the list's start.
  if (!PoolSizeRead(kRsvParam, m_layout.m_has_table ? m_layout.m_list_room : m_dev_blocks, kRsvRangeText)) return;

  ULONG slots[5] = {};
  bool found[5] = {};
  if (!ReadParams(kOptionParams, kSrc, slots, found)) return;
  if (found[0] && !PoolTopSet(slots[0], kParamNextBlk)) return;
  std::string line = FormatText("Only #%d error-bits allowed at maximum per block\n", int(LONG(m_max_err_bits)));
  MgrLogMsg(line.c_str(), 200);
  line = FormatText("#%d Block(s) from #%d DO NOT allow error-bits\n", int(LONG(m_no_err_blks)),
                    int(LONG(m_no_err_start)));
  MgrLogMsg(line.c_str(), 200);

  m_tbl_offset = m_layout.m_list_addr;
  // Block 0 carries the table, whatever the image holds there.
  if (m_layout.m_has_table) m_flashapi_p->ImageBlockUsedSet(1, 0, true);
  PoolUnflag();

  m_page_buf.Free();
  bool taken = PoolBuffersTake();
  for (int s = 0; s < MAX_SOCKET_NUM && taken; ++s) taken = m_page_buf.Take(m_flashapi_p, s, StagedBytes(), 0xFF);
  if (!taken) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "No Enough memory allocated\n");
    return;
  }
  // A page buffer the host cannot give now is asked for again when the page is served.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_out_page.Take(m_flashapi_p, s, m_page_sz_bytes, -1);
  if (!m_BadBlockInfo_p) {
    m_BadBlockInfo_p = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_dev_blocks));
    if (!m_BadBlockInfo_p) {
      ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: m_BadBlockInfo_p");
      return;
    }
    std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  }
}

// ---------------------------------------------------------------- replacements and table

int64_t BBMgrLexmarkRBA::PoolReplacement(const BadBlkTable*, ULONG, ULONG rank) const {
  return int64_t(m_rba_top) - int64_t(rank);
}

std::string BBMgrLexmarkRBA::PoolReplacementLine(int dut, int skt, ULONG j) const {
  // The chain from a walked bad block must end on a block of the device, and end at all.
  const ULONG bad = m_bad_blk_table[dut][j].BlkNum;
  const ULONG count = m_bad_blk_cnt[dut];
  std::set<ULONG> visited = {bad};
  ULONG b = m_repl_blk[dut][j];
  for (;;) {
    if (visited.count(b))
      return FormatText("Replacement chain of bad block %d returns to block %d on Skt%d", int(bad), int(b), skt);
    ULONG k = 0;
    while (k < count && m_bad_blk_table[dut][k].BlkNum != b) ++k;
    if (k == count) break;
    visited.insert(b);
    b = m_repl_blk[dut][k];
  }
  if (b >= m_dev_blocks) return FormatText(kBeyondDevice, static_cast<long long>(b), int(bad), skt);
  return {};
}

void BBMgrLexmarkRBA::PoolTableClear(int dut) { std::memset(m_page_buf[dut], 0xFF, StagedBytes()); }

void BBMgrLexmarkRBA::PoolTableBuild(int dut) {
  using namespace lexrba;
  UCHAR* p = m_page_buf[dut];
  PoolTableClear(dut);
  const ULONG block_words = m_pages_per_blk * m_mainarea_sz;
  Put32(p + kFieldIds, (m_dev_id & 0xFF) << 8 | (m_man_id & 0xFF), m_swap_mode);
  Put32(p + kFieldBlockSize, block_words, m_swap_mode);
  Put32(p + kFieldDeviceSize, m_dev_blocks * block_words, m_swap_mode);
  Put32(p + kFieldBadMax, m_blk_bad_max, m_swap_mode);
  Put32(p + kFieldListAddr, m_tbl_offset & 0xFFFFFF, m_swap_mode);
  Put32(p + kFieldPageSize, m_mainarea_sz_bytes, m_swap_mode);
  const BadBlkTable* list = m_bad_blk_table[dut];
  for (ULONG j = 0; j < m_bad_blk_cnt[dut] && j < m_rba_blks; ++j)
    Put32(p + kListStaged + 4 * j, (list[j].BlkNum & 0xFFFF) << 16 | (m_repl_blk[dut][j] & 0xFFFF), m_swap_mode);
}

void BBMgrLexmarkRBA::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  using namespace lexrba;
  if (!PoolImagePage(blk, page, mode, data, info)) return;
  if (!m_layout.m_has_table || blk != 0 || (page != 0 && page != m_layout.m_list_page) || !data[0]) return;
  if (!m_page_buf[0]) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return;
  }
  mode = DATA_MODE_PER_DUT;
  const UCHAR* image = data[0];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_out_page.Take(m_flashapi_p, s, m_page_sz_bytes, -1)) {
      ReportError(ERR_PARAM, __LINE__, kSrc, "No Enough memory allocated\n");
      return;
    }
    UCHAR* out = m_out_page[s];
    const UCHAR* built = m_page_buf[s];
    std::memcpy(out, image, m_page_sz_bytes);
    UCHAR* spare = out + m_mainarea_sz_bytes;
    if (page == 0) {
      std::memcpy(out + kFieldIds, built + kFieldIds, 12);
      std::memcpy(out + kFieldBadMax, built + kFieldBadMax, 8);
      std::memcpy(out + kFieldPageSize, built + kFieldPageSize, 4);
      WriteSlot(out, spare);
    } else {
      const ULONG n = m_bad_blk_cnt[s] < m_rba_blks ? m_bad_blk_cnt[s] : m_rba_blks;
      std::memcpy(out + m_layout.m_list_main, built + kListStaged, 4 * n);
      WriteSlot(out + m_layout.m_list_main, spare + m_layout.m_list_slot);
    }
    data[s] = out;
  }
}

// ---------------------------------------------------------------- the table a device carries

int BBMgrLexmarkRBA::BB_QueryStyle() { return BBMARK_TABLE; }

bool BBMgrLexmarkRBA::BB_InitialHandleBBMark(int) {
  for (LONG& st : m_tbl_state) st = -1;
  if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return true;
}

int BBMgrLexmarkRBA::BB_TableGetNumPages() { return 1; }

int BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& blk, int& page) {
  if (index != 0) return false;
  blk = 0;
  page = int(m_mainarea_sz_bytes == 512 ? 30 : 63);
  return true;
}

bool BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, USHORT** data) {
  if (index != 0 || !data || !m_BadBlockInfo_p) return false;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  const ULONG first = m_mainarea_sz_bytes == 2048 ? 1024 : 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!(active & (1u << s))) continue;
    UCHAR* buf = m_page_buf[s];
    if (!buf || !data[s]) return false;
    std::memset(buf, 0xFF, StagedBytes());
    BBTable_Flexmemcpy(buf, reinterpret_cast<UCHAR*>(data[s]), 0, 0);
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    for (ULONG e = 0; e < kReadEntries && first + 4 * e + 4 <= m_page_sz_bytes; ++e) {
      // The bad-block half as the job's byte order wrote it; FFFF: no entry.
      const ULONG bad = lexrba::Get32(buf + first + 4 * e, m_swap_mode) >> 16;
      // A block past the device is passed over; the other entries still count.
      if (bad == 0xFFFF || bad >= m_dev_blocks) continue;
      m_BadBlockInfo_p[bad] |= UCHAR(1u << s);
    }
    m_tbl_state[s] = 0;
  }
  return true;
}

bool BBMgrLexmarkRBA::BB_GetBadBlockInfo(UCHAR* table) {
  if (!table || !m_BadBlockInfo_p) return false;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if ((active & (1u << s)) && m_tbl_state[s] == -1) return false;
  std::memcpy(table, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}

// ---------------------------------------------------------------- verify allowances

int BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int blk) {
  const int64_t start = LONG(m_no_err_start), end = start + LONG(m_no_err_blks);
  return blk >= start && blk < end ? 0 : -1;
}

int BBMgrLexmarkRBA::TotallyErrorBitsAllowedInBlock(int) { return int(LONG(m_max_err_bits)); }
