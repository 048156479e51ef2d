#include "bbm/remap/BBMgr_MonahansCore.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BBBytes.h"
#include "bbm/remap/EccMonahans.h"
#include "bbm/skip/SkipToolkit.h"
#include "ecc/Monahans_BCH.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\remap\\BBMgr_MonahansCore";

const char kParamRsvBlks[] = "MON: Number of Reserved blocks";
const char kParamNextBlk[] = "MON: Next Block of Reserved Area";
const char kParamFillFF[] = "MON: Force filling FF to reserved bad block tables";
const char kParamByteSwap[] = "ECC Byte Swap Enable";
const char kParamEccBlkCnt[] = "OMAP ECC Block Cnt";
const char kParamRbaDirection[] = "Reserved block direction";

// The spare layouts below fill exactly a 2048 + 64-byte page.
const ULONG kMainBytes = 2048;
const ULONG kSpareBytes = 64;
const ULONG kChunkBytes = 512;     // one Hamming code per chunk of the main area
const ULONG kOnChipSpare = 8;      // eight bytes of each 16 left to the on-chip ECC from here

const BBParamDecl kRsvParams[] = {
    BB_MANDATORY(kParamRsvBlks, .m_target = BB_PARAM_AT(BBMgr_MonahansCore, m_rba_blks), .m_max_dev_blocks = true,
                 .m_missing_text = "Missed Special Feature 'MON: Number of Reserved blocks'",
                 .m_range_text = "the value of 'MON: Number of Reserved blocks' is over range!")};
// Read after the table size is known, in this order.
const BBParamDecl kOptionParams[] = {
    BB_OPTIONAL(BadBlockMgr::m_spec_func_spare_area_type),
    BB_OPTIONAL(kParamFillFF),
    BB_OPTIONAL(kParamNextBlk),
};
const BBParamDecl kEccCntParams[] = {BB_OPTIONAL(kParamEccBlkCnt)};
const BBParamDecl kByteSwapParams[] = {BB_OPTIONAL(kParamByteSwap)};

// The "RBA area" member: its size, then where the area lies and which way it counts.
const BBParamDecl kRbaSizeParams[] = {
    BB_MANDATORY(BadBlockMgr::m_spec_func_RBA_size, .m_target = BB_PARAM_AT(BBMgr_MonahansCore, m_rba_blks),
                 .m_max_dev_blocks = true, .m_missing_text = "Missed Special Feature 'RBA area: Number of blocks'",
                 .m_range_text = "the value of 'RBA area: Number of blocks' is over range!")};
const BBParamDecl kRbaPlaceParams[] = {
    BB_OPTIONAL(kParamRbaDirection),
    BB_OPTIONAL(BadBlockMgr::m_spec_func_RBA_start),
};

BBParamList OptionParams() { return {kOptionParams, 3, &BadBlockMgr::DeclaredParams}; }
BBParamList CoreParams() { return {kRsvParams, 1, &OptionParams}; }
BBParamList RbaPlaceParams() { return {kRbaPlaceParams, 2, &BadBlockMgr::DeclaredParams}; }

const ULONG kDefaultPool = 16;

const ULONG kNoBlock = 0xFFFFFFFFu;  // a rank without a replacement

const USHORT kTableMagic = 0x524E;  // 'N' 'R' in the first value, stored low byte first
const USHORT kNoReplacement = 0xFFFF;
}  // namespace

// ---------------------------------------------------------------- the reserved pool

const char BBMgr_ReservedPool::kBeyondDevice[] = "Replacement block %lld of bad block %d is beyond the device on Skt%d";

BBMgr_ReservedPool::BBMgr_ReservedPool(ULONG pool_blocks, bool follow_chains, const char* source,
                                       BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_rba_blks(pool_blocks),
      m_rba_top(m_dev_blocks),
      m_pool_source(source),
      m_follow_chains(follow_chains) {}

bool BBMgr_ReservedPool::PoolSizeRead(const BBParamDecl& size, uint64_t room, const char* room_text) {
  if (!ReadParams(&size, 1, m_pool_source)) return false;
  if (m_rba_blks > room) {
    ReportError(ERR_PARAM, __LINE__, m_pool_source, room_text);
    return false;
  }
  return true;
}

bool BBMgr_ReservedPool::PoolTopSet(ULONG top, const char* name) {
  if (m_rba_blks > 0 && top <= m_rba_blks) {
    ReportErrorF(ERR_PARAM, __LINE__, m_pool_source, "the value of '%s' is over range!", name);
    return false;
  }
  m_rba_top = top;
  return true;
}

void BBMgr_ReservedPool::PoolUnflag() {
  const ULONG pool_end = m_rba_top < m_dev_blocks ? m_rba_top : m_dev_blocks;
  for (ULONG b = PoolStart(); b < pool_end; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockMapUpdate();
}

bool BBMgr_ReservedPool::PoolBuffersTake() {
  m_repl_blk.Free();
  // Nothing is translated to a replacement before the scan has named one.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_repl_blk.Take(m_flashapi_p, s, m_rba_blks ? m_rba_blks : 1, 0xFF)) return false;
  return true;
}

ULONG BBMgr_ReservedPool::NumBlocksProgGet() {
  // The walk stops at a pool that reaches the device end; a pool lower down is left out by the
  // block map instead, and the blocks above it carry image data.
  ULONG limit = m_dev_blocks;
  if (m_rba_top >= m_dev_blocks && PoolStart() < m_dev_blocks) limit = PoolStart();
  return m_img_blocks < limit ? m_img_blocks : limit;
}

ULONG BBMgr_ReservedPool::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_ReservedPool::Walked(ULONG blk) const {
  return blk < const_cast<BBMgr_ReservedPool*>(this)->NumBlocksProgGet() && !(blk >= PoolStart() && blk < m_rba_top);
}

void BBMgr_ReservedPool::BlockNumTranslate(ULONG blk, ULONG phys[4]) { BlockNumTranslate(blk, phys, 0); }

ULONG BBMgr_ReservedPool::PoolTranslate(int dut, ULONG blk) const {
  const BadBlkTable* list = m_bad_blk_table[dut];
  if (!m_repl_blk[dut] || !list) return blk;
  // Only the first N entries have replacements (a socket with more has failed). A chain takes
  // at most one step per entry, so it ends even where it would come round again.
  const ULONG n = m_bad_blk_cnt[dut] < m_rba_blks ? m_bad_blk_cnt[dut] : m_rba_blks;
  for (ULONG step = 0; step < n; ++step) {
    ULONG j = 0;
    while (j < n && list[j].BlkNum != blk) ++j;
    if (j == n || m_repl_blk[dut][j] == blk) break;
    blk = m_repl_blk[dut][j];
    if (!m_follow_chains) break;
  }
  return blk;
}

void BBMgr_ReservedPool::BlockNumTranslate(ULONG blk, ULONG* phys, ULONG) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = PoolTranslate(s, blk);
    if (phys[s] >= m_dev_blocks) ReportError(ERR_OUT_OF_RANGE, __LINE__, m_pool_source, nullptr);
  }
}

std::string BBMgr_ReservedPool::PoolSocketLine(int, int) const { return {}; }

bool BBMgr_ReservedPool::PoolImagePage(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                       ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ReportError(ERR_OUT_OF_RANGE, __LINE__, m_pool_source, nullptr);
    return false;
  }
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  return true;
}

bool BBMgr_ReservedPool::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (!PoolTablesReady()) {
    ReportError(ERR_ASSERT, __LINE__, m_pool_source, "not intialized");
    return false;
  }
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bad_blk_table[s];
    const ULONG count = m_bad_blk_cnt[s];
    const int skt = int(SocketNumChange(ULONG(s) + 1));
    std::string line;  // why the socket fails; empty: it does not
    if (count > m_rba_blks) {
      line =
          FormatText("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(count), skt, int(m_rba_blks));
    } else {
      line = PoolSocketLine(s, skt);
    }
    if (line.empty()) {
      for (ULONG j = 0; j < count; ++j) {
        const ULONG b = list[j].BlkNum;
        ULONG rank = 0;
        for (ULONG i = 0; i < count; ++i) rank += list[i].BlkNum <= b;
        const int64_t r = PoolReplacement(list, count, rank);
        m_repl_blk[s][j] = r < 0 ? kNoBlock : ULONG(r);
      }
      for (ULONG j = 0; j < count && line.empty(); ++j)
        if (Walked(list[j].BlkNum)) line = PoolReplacementLine(s, skt, j);
    }
    if (!line.empty()) {
      // A failed socket is not programmed; its translations stay inside the device.
      const ULONG n = count < m_rba_blks ? count : m_rba_blks;
      for (ULONG j = 0; j < n; ++j) m_repl_blk[s][j] = list[j].BlkNum;
      PoolTableClear(s);
      if (FailSocket(ULONG(s), line.c_str())) refused = true;
      continue;
    }
    PoolTableBuild(s);
  }
  return refused;
}

// ---------------------------------------------------------------- the Monahans set-up

const BBMgr_MonahansCore::MonahansArea BBMgr_MonahansCore::kRbaArea = {
    .m_size = kRbaSizeParams, .m_size_per_100 = 2, .m_start_and_direction = true};

BBMgr_MonahansCore::BBMgr_MonahansCore(const MonahansStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_ReservedPool(style.m_area ? ULONG(uint64_t(dev_blocks) * style.m_area->m_size_per_100 / 100) : kDefaultPool,
                         false, kSrc, BB_SCHEME_CTOR_ARGS),
      // Not moved when the job's size replaces the constructor's.
      m_rba_start(m_dev_blocks - m_rba_blks),
      m_ecc_update(style.m_area && style.m_area->m_start_and_direction),
      m_rba_down(true),
      m_ecc_byte_swap(false),
      m_fill_ff(false),
      m_ecc_blk_cnt(1),
      m_style(style) {}

BBParamList BBMgr_MonahansCore::StyleParams(const MonahansStyle& style) {
  if (const MonahansArea* area = style.m_area)
    return {area->m_size, 1, area->m_start_and_direction ? &RbaPlaceParams : &OptionParams};
  const MonahansCheckBytes& check = style.m_check;
  if (check.m_on_chip == MON_ON_CHIP_FROM_CNT) return {kEccCntParams, 1, &CoreParams};
  if (check.m_swap_option) return {kByteSwapParams, 1, &CoreParams};
  return CoreParams();
}

BBMgr_MonahansCore::~BBMgr_MonahansCore() {}

// ---------------------------------------------------------------- set-up

void BBMgr_MonahansCore::Initialize() {
  dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", m_scheme_class, int(m_dev_word_size));
  BadBlockMgr::Initialize();

  if (m_style.m_check.m_on_chip == MON_ON_CHIP_FROM_CNT) {
    ULONG cnt = ULONG(m_ecc_blk_cnt);
    ReadParams(kEccCntParams, kSrc, &cnt);
    m_ecc_blk_cnt = LONG(cnt);
  }

  // Another main-area size would leave chunks without codes, or run the page code past the page.
  if (m_spare_sz * m_dev_word_size != kSpareBytes || m_mainarea_sz_bytes != kMainBytes) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Only Large page devices supportted by this BBM now");
    return;
  }

  const MonahansArea* area = m_style.m_area;
  // The header and N entries must end before the end of the main area.
  if (!PoolSizeRead(area ? area->m_size[0] : kRsvParams[0], (m_mainarea_sz_bytes - 5) / 4,
                    "No Enough space for the BB table\n"))
    return;
  dbgprintf("Number of Reserved blocks=#%d\n", int(m_rba_blks));

  if (area && area->m_start_and_direction) {
    if (!AreaPlacementRead()) return;
  } else if (!PoolOptionsRead()) {
    return;
  }

  PoolUnflag();
  m_tbl_page.Free();
  bool taken = PoolBuffersTake();
  for (int s = 0; s < MAX_SOCKET_NUM && taken; ++s) taken = m_tbl_page.Take(m_flashapi_p, s, m_page_sz_bytes, 0xFF);
  if (!taken) ReportError(ERR_PARAM, __LINE__, kSrc, "No Enough memory allocated\n");
}

bool BBMgr_MonahansCore::AreaPlacementRead() {
  ULONG v[2] = {0, 0};
  bool found[2] = {false, false};
  ReadParams(kRbaPlaceParams, kSrc, v, found);
  if (found[0]) m_rba_down = v[0] == 1;
  if (found[1]) {
    // The area must stay above block 0, which carries the table page.
    if (m_rba_blks > 0 && v[1] == 0) {
      ReportError(ERR_PARAM, __LINE__, kSrc, "the value of 'RBA area: Start block' is over range!");
      return false;
    }
    m_rba_start = v[1];
    if (uint64_t(v[1]) + m_rba_blks < m_dev_blocks) m_rba_top = v[1] + m_rba_blks;
  }
  return true;
}

bool BBMgr_MonahansCore::PoolOptionsRead() {
  ULONG opt[3] = {0, 0, 0};
  bool found[3] = {false, false, false};
  ReadParams(kOptionParams, kSrc, opt, found);
  if (opt[0] != 0) {
    m_ecc_update = true;
    dbgprintf("Need to Update ECC field\n");
  }
  ULONG swap = 0;
  if (m_style.m_check.m_swap_option && ReadParams(kByteSwapParams, kSrc, &swap) && swap != 0) m_ecc_byte_swap = true;
  if (opt[1] == 1) m_fill_ff = true;
  return !found[2] || PoolTopSet(opt[2], kParamNextBlk);
}

// ---------------------------------------------------------------- placement

bool BBMgr_MonahansCore::OnChipEcc(LONG blk) const {
  switch (m_style.m_check.m_on_chip) {
    case MON_ON_CHIP_ALWAYS:
      return true;
    case MON_ON_CHIP_FROM_CNT:
      return blk >= m_ecc_blk_cnt;
    case MON_ON_CHIP_NEVER:
      break;
  }
  return false;
}

int BBMgr_MonahansCore::QueryExpOnChipECCState(int blk) { return OnChipEcc(blk) ? 0x0F : 0; }

int64_t BBMgr_MonahansCore::CountDown(const BadBlkTable* list, ULONG n, ULONG rank) const {
  return KthHighestGoodBlock(list, n, m_rba_top, rank);
}

int64_t BBMgr_MonahansCore::CountUp(const BadBlkTable* list, ULONG n, ULONG rank) const {
  return KthLowestGoodBlock(list, n, UpStart(), rank);
}

int64_t BBMgr_MonahansCore::PoolReplacement(const BadBlkTable* list, ULONG n, ULONG rank) const {
  return m_rba_down ? CountDown(list, n, rank) : CountUp(list, n, rank);
}

std::string BBMgr_MonahansCore::PoolSocketLine(int, int skt) const {
  if (TableBytes() < m_mainarea_sz_bytes) return {};
  return FormatText("Relocation table of %d entries does not fit the page on Skt%d", int(m_rba_blks), skt);
}

std::string BBMgr_MonahansCore::PoolReplacementLine(int dut, int skt, ULONG j) const {
  const ULONG b = m_bad_blk_table[dut][j].BlkNum;
  const ULONG r = m_repl_blk[dut][j];
  // A block the walk programs must land on a good block of the pool, inside the device.
  const bool none = r == kNoBlock;
  if (!none && r >= m_dev_blocks) return FormatText(kBeyondDevice, static_cast<long long>(r), int(b), skt);
  if (none || r < PoolStart() || r >= m_rba_top)
    return FormatText("No good reserved block left for bad block %d on Skt%d", int(b), skt);
  return {};
}

void BBMgr_MonahansCore::PoolTableClear(int dut) { std::memset(m_tbl_page[dut], 0xFF, m_page_sz_bytes); }

// ---------------------------------------------------------------- the table page

void BBMgr_MonahansCore::BuildTablePage(int dut) {
  UCHAR* p = m_tbl_page[dut];
  std::memset(p, 0xFF, m_page_sz_bytes);
  // 8-bit devices store each value low byte first; on 16-bit devices each is one word, high byte first.
  const bool wide = m_dev_word_size == 2;
  auto put = [&](ULONG index, ULONG value) { Put16(p + 2 * index, value, wide); };
  const BadBlkTable* list = m_bad_blk_table[dut];
  const ULONG count = m_bad_blk_cnt[dut];
  put(0, kTableMagic);
  put(1, count);
  for (ULONG j = 0; j < count; ++j) {
    const ULONG b = list[j].BlkNum;
    put(2 + 2 * j, b);
    // Only pool blocks go without a replacement: a bad block above a moved pool is walked, and
    // the boot ROM must find where its data went.
    put(3 + 2 * j, b >= PoolStart() && b < m_rba_top ? kNoReplacement : m_repl_blk[dut][j]);
  }
}

void BBMgr_MonahansCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                     ImagePageInfo& info) {
  if (!PoolImagePage(blk, page, mode, data, info)) return;
  if (blk != 0 || page + kTablePageFromEnd + kFillFFPages < m_pages_per_blk) return;
  if (page + kTablePageFromEnd < m_pages_per_blk) {
    if (m_fill_ff)
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    return;
  }
  if (!data[0]) return;  // no image page
  if (!m_tbl_page[0]) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return;
  }
  // Behind the table the page is the image's own.
  const ULONG table = ULONG(TableBytes());
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (table < m_mainarea_sz_bytes) std::memcpy(m_tbl_page[s] + table, data[s] + table, m_page_sz_bytes - table);
    if (m_ecc_update) WriteCheckBytes(m_tbl_page[s]);
    data[s] = m_tbl_page[s];
  }
}

void BBMgr_MonahansCore::SwapHLBytes_0(UCHAR* buf, ULONG bytes) { BBMgr_SwapEndian(buf, bytes, nullptr, 16); }

void BBMgr_MonahansCore::CodeHamming6Byte(const UCHAR* data, ULONG, ULONG word_size, UCHAR* out) {
  ECC_Monahans_6BYTE(data, out, UCHAR(word_size));
}

void BBMgr_MonahansCore::CodeHamming2x3Byte(const UCHAR* data, ULONG, ULONG, UCHAR* out) {
  ECC_Monahans_2_3BByte(data, out);
}

void BBMgr_MonahansCore::CodeBootRomBchAsHeld(const UCHAR* data, ULONG, ULONG, UCHAR* out) {
  CalBootRomEcc(data, out);
}

void BBMgr_MonahansCore::CodeBootRomBch(const UCHAR* data, ULONG bytes, ULONG word_size, UCHAR* out) {
  if (word_size != 2) {
    CalBootRomEcc(data, out);
    return;
  }
  // The boot ROM reads a 16-bit device's words low byte first.
  std::vector<UCHAR> copy(data, data + bytes);
  for (ULONG i = 0; i + 1 < bytes; i += 2) std::swap(copy[i], copy[i + 1]);
  CalBootRomEcc(copy.data(), out);
}

void BBMgr_MonahansCore::WriteCheckBytes(UCHAR* page) {
  UCHAR* spare = page + m_mainarea_sz_bytes;
  const MonahansCheckBytes& check = m_style.m_check;
  const ULONG chunks = m_mainarea_sz_bytes / kChunkBytes;
  if (OnChipEcc(0)) {
    for (ULONG j = 0; j < chunks; ++j) std::memset(spare + 16 * j + kOnChipSpare, 0xFF, 8);
    return;
  }
  if (!check.m_code) return;
  const bool pairs = m_dev_word_size == 2 && !(check.m_swap_option && m_ecc_byte_swap);
  const ULONG codes = check.m_chunk_bytes ? chunks : 1;
  const ULONG span = check.m_chunk_bytes ? check.m_chunk_bytes : m_page_sz_bytes;
  std::vector<UCHAR> out(check.m_code_bytes);
  for (ULONG j = 0; j < codes; ++j) {
    check.m_code(page + span * j, span, m_dev_word_size, out.data());
    UCHAR* dst = spare + check.m_spare_first + check.m_code_bytes * j;
    for (ULONG k = 0; k < check.m_code_bytes; ++k) {
      ULONG from = check.m_reversed ? check.m_code_bytes - 1 - k : k;
      dst[k] = out[pairs ? from ^ 1 : from];
    }
  }
}
