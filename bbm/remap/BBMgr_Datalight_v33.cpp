#include "bbm/remap/BBMgr_Datalight_v33.h"

#include <cstring>
#include <new>

#include "bbm/skip/SkipToolkit.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\remap\\BBMgr_Datalight_v33";

// Both optional.
enum { BAD_MAX, SERIAL, PARAMS };
const BBParamDecl kParams[PARAMS] = {
    BB_OPTIONAL("BB: max allowed"),
    BB_OPTIONAL("Serial Number"),
};

const char kNoMemory[] = "NO enough memory gotten\n";
}  // namespace

BB_SCHEME_REGISTER(BBMgrDatalight_v33, 0xce, "Datalight FlashFX Pro 3.3", "BBMgr_Datalight_v33", 0);

BBMgrDatalight_v33::BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_header_len(0),
      m_header_buf{},
      m_page_buf{},
      m_ReservedAreaBlocks(0),
      m_serial_number(0) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_HeaderPhyBlock[s] = m_dev_blocks - 2;
    m_HeaderPhyBlockNext[s] = m_dev_blocks - 1;
  }
}

BBMgrDatalight_v33::~BBMgrDatalight_v33() {
  dbgprintf("BBMgrDatalight_v33: dtor\n");
  FreeBuffers();
}

void BBMgrDatalight_v33::FreeBuffers() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    delete[] m_header_buf[s];
    delete[] m_page_buf[s];
    m_header_buf[s] = m_page_buf[s] = nullptr;
  }
}

BBParamList BBMgrDatalight_v33::DeclaredParams() { return {kParams, PARAMS, &BadBlockMgr::DeclaredParams}; }

// ---------------------------------------------------------------- set-up

void BBMgrDatalight_v33::Initialize() {
  ULONG v[PARAMS] = {};
  bool found[PARAMS] = {};
  if (!ReadParams(kParams, kSrc, v, found)) return;
  m_blk_bad_max = found[BAD_MAX] && v[BAD_MAX] < m_dev_blocks ? v[BAD_MAX]
                                                              : ULONG(uint64_t(m_dev_blocks) * RESERVE_PER_1024 / 1024);
  m_ReservedAreaBlocks = m_blk_bad_max + 2;
  dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", unsigned(m_blk_bad_max),
            unsigned(m_ReservedAreaBlocks));
  m_serial_number = found[SERIAL] ? v[SERIAL] : 0;
  dbgprintf("Serial Number = 0x%X\n", unsigned(m_serial_number));
  BadBlockMgr::Initialize();

  m_header_len = FlashFXBBMHeader::Length(m_ReservedAreaBlocks);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_header_buf[s]) m_header_buf[s] = new (std::nothrow) UCHAR[m_header_len + m_page_sz_bytes];
    if (!m_page_buf[s]) m_page_buf[s] = new (std::nothrow) UCHAR[m_page_sz_bytes];
    if (!m_header_buf[s] || !m_page_buf[s]) return ReportError(ERR_PARAM, __LINE__, kSrc, kNoMemory);
    std::memset(m_header_buf[s], 0xFF, m_header_len + m_page_sz_bytes);
    std::memset(m_page_buf[s], 0xFF, m_page_sz_bytes);
  }

  if (m_img_blocks < m_dev_blocks)
    PostF("WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, Please note "
          "the block#%dth within your data file have to be empty, otherwise this BBM CANNOT work properly!\n",
          int(m_img_blocks), int(m_dev_blocks), int(m_img_blocks) - 2);
  PostF("Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved area!\n",
        int(m_dev_blocks - m_blk_bad_max), int(m_dev_blocks) - 1);
  for (ULONG k = 1; k <= m_blk_bad_max; ++k) {
    const ULONG b = m_dev_blocks - k;
    if (b < m_img_blocks && b != HeaderImageBlock()) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  }
  m_flashapi_p->ImageBlockUsedSet(1, HeaderImageBlock(), true);
  m_flashapi_p->ImageBlockMapUpdate();
  PostF("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

// ---------------------------------------------------------------- placement

ULONG BBMgrDatalight_v33::NumBlocksProgGet() { return m_img_blocks; }

ULONG BBMgrDatalight_v33::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrDatalight_v33::NewImageDataNotify() {}

void BBMgrDatalight_v33::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  if (blk == HeaderImageBlock()) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_HeaderPhyBlock[s];
    dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", int(phys[0]), int(phys[1]),
              int(phys[2]), int(phys[3]));
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = StoredReplacement(s, blk);
}

void BBMgrDatalight_v33::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                     ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (!IsHeaderPage(blk, page) || !data[0]) return;
  const UCHAR* image_page = data[0];
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_page_buf[s] || !m_header_buf[s]) return ReportError(ERR_PARAM, __LINE__, kSrc, kNoMemory);
    std::memcpy(m_page_buf[s], image_page, m_page_sz_bytes);
    std::memcpy(m_page_buf[s], m_header_buf[s] + size_t(page) * m_mainarea_sz_bytes, m_mainarea_sz_bytes);
    data[s] = m_page_buf[s];
  }
}

// ---------------------------------------------------------------- header blocks and replacements

bool BBMgrDatalight_v33::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM && !refused; ++s) refused = PlaceSocket(s);
  if (refused) return true;
  return BMPBufferGenerate();
}

bool BBMgrDatalight_v33::PlaceSocket(int s) {
  BadBlkTable* list = m_bad_blk_table[s];
  const ULONG n = list ? m_bad_blk_cnt[s] : 0;
  const int64_t top = int64_t(m_dev_blocks) - 1, low = int64_t(m_dev_blocks) - int64_t(m_blk_bad_max);
  // Each header block steps down past bad blocks; the upper must stay above the reserved area's
  // first block, the lower inside the area.
  const int64_t upper = KthHighestGoodBlock(list, n, m_dev_blocks, 1);
  if (upper < 0 || (upper < top && upper <= low)) {
    return FailSocketF(ULONG(s), "FAILED to found m_HeaderPhyBlockNext at dut%d", s);
  }
  const int64_t lower = KthHighestGoodBlock(list, n, ULONG(upper), 1);
  if (lower < 0 || (lower < upper - 1 && lower < low)) {
    return FailSocketF(ULONG(s), "FAILED to found m_HeaderPhyBlock at dut%d", s);
  }
  m_HeaderPhyBlockNext[s] = ULONG(upper);
  m_HeaderPhyBlock[s] = ULONG(lower);
  // The k-th bad block of the main area takes the k-th good block below the header blocks; none
  // is taken below the reserved area, whose blocks take image data.
  ULONG k = 0;
  for (ULONG j = 0; j < n; ++j) {
    const ULONG b = list[j].BlkNum;
    if (int64_t(b) >= low) {
      list[j].ReplBlk = b;
      continue;
    }
    const int64_t c = KthHighestGoodBlock(list, n, ULONG(lower), ++k);
    if (c < low) {
      return FailSocketF(ULONG(s), "No free reserved block left for bad block %d on DUT%d \n", int(b),
                         int(SocketNumChange(ULONG(s) + 1)));
    }
    list[j].ReplBlk = ULONG(c);
  }
  return false;
}

FlashFXBBMHeader::Fields BBMgrDatalight_v33::HeaderFields(int dut) const {
  return {.serial = m_serial_number,
          .pages_per_block = m_pages_per_blk,
          .main_bytes = m_mainarea_sz_bytes,
          .reserved = m_ReservedAreaBlocks,
          .dev_blocks = m_dev_blocks,
          .upper_header = m_HeaderPhyBlockNext[dut]};
}

bool BBMgrDatalight_v33::BMPBufferGenerate() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* h = m_header_buf[s];
    if (!h) {
      ReportError(ERR_PARAM, __LINE__, kSrc, kNoMemory);
      return false;
    }
    const FlashFXBBMHeader::Fields f = HeaderFields(s);
    FlashFXBBMHeader::Begin(f, h);
    const BadBlkTable* list = m_bad_blk_table[s];
    const ULONG n = list ? m_bad_blk_cnt[s] : 0;
    for (ULONG j = 0; j < n; ++j)
      FlashFXBBMHeader::SetEntry(f, h, list[j].ReplBlk, list[j].BlkNum & FlashFXBBMHeader::NUMBER_MASK);
    for (const ULONG blk : {m_HeaderPhyBlock[s], m_HeaderPhyBlockNext[s]})
      FlashFXBBMHeader::SetEntry(f, h, blk, (blk & FlashFXBBMHeader::NUMBER_MASK) | FlashFXBBMHeader::HEADER_BLOCK);
    FlashFXBBMHeader::Seal(f, h);
    BBMgr_SwapEndian(h, m_header_len, nullptr, 0);
  }
  return false;
}
