#include "bbm/remap/BBMgr_HyundaiTelecom.h"

#include <algorithm>
#include <cstring>

#include "bbm/EccHamming.h"
#include "bbm/replace/ReservedArea.h"
#include "bbm/skip/SkipToolkit.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;
// First value: the socket's stored bad blocks (or the bad map block); second: the DUT number.
const char* const kNoReserve = "Not enough blocks for reserved %d on DUT%d \n";
const char* const kNoTableArea = "Not enough blocks for bad block table area %d on DUT%d \n";
}  // namespace

BB_SCHEME_REGISTER(BBMgrHYUNDAI, 0xda, "HYUNDAI", kNames.m_file, 0);

BBMgrHYUNDAI::BBMgrHYUNDAI(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BBMgrHYUNDAI::~BBMgrHYUNDAI() { dbgprintf("BBMgrHYUNDAI: dtor\n"); }

void BBMgrHYUNDAI::Initialize() {
  const ULONG N = m_dev_blocks;
  m_rba_blks = N / 1024 * RBA_PER_1024;
  m_usRBAStart = N - m_rba_blks - 2;
  m_uba_start = 0;
  m_map_blk_1 = N - 2;
  m_map_blk_2 = N - 1;
  PostF("Device Total Blocks=%d, Reserved Area Blocks = %d", int(N), int(m_rba_blks));
  PostF("User Block Start=%d", int(m_uba_start));
  const char* refusal = m_img_blocks > N                             ? ReservedArea::kImageExceedsDevice
                        : m_uba_start >= N                           ? ReservedArea::kUBAExceedsDevice
                        : uint64_t(m_usRBAStart) + m_rba_blks > N    ? ReservedArea::kRBAExceedsDevice
                        : m_usRBAStart <= m_uba_start && m_uba_start <= m_usRBAStart + m_rba_blks
                            ? ReservedArea::kUBAInRBA
                            : nullptr;
  if (refusal) {
    ReportError(ERR_PARAM, __LINE__, kSrc, refusal);
    return;
  }
  if (m_blk_bad_max > m_rba_blks) m_blk_bad_max = m_rba_blks;
  BadBlockMgr::Initialize();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!dwBlockMap.Take(m_flashapi_p, s, N, 0xFF) || !m_map_page.Take(m_flashapi_p, s, m_page_sz_bytes, 0xFF)) {
      ReportError(ERR_ALLOC, __LINE__, kSrc, "Malloc is not successful.");
      return;
    }
  m_flashapi_p->ImageBlockUsedSet(1, m_map_blk_1, true);
  m_flashapi_p->ImageBlockUsedSet(1, m_map_blk_2, true);
  m_flashapi_p->ImageBlockMapUpdate();
  for (ULONG b = m_usRBAStart; b < m_usRBAStart + m_rba_blks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockMapUpdate();
}

ULONG BBMgrHYUNDAI::NumBlocksProgGet() { return m_dev_blocks; }

ULONG BBMgrHYUNDAI::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrHYUNDAI::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = dwBlockMap[s] && blk < m_dev_blocks ? dwBlockMap[s][blk] : blk;
}

bool BBMgrHYUNDAI::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const bool refused = MapBlocks();
  BMPBufferGenerate();
  return refused;
}

bool BBMgrHYUNDAI::MapBlocks() {
  const ULONG N = m_dev_blocks;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BadBlkTable* list = m_bad_blk_table[s];
    const ULONG n = m_bad_blk_cnt[s];
    bool failed = false;
    auto fail = [&](const char* line, ULONG value) {
      if (!failed && FailSocketF(ULONG(s), line, int(value), s + 1)) refused = true;
      failed = true;
    };
    if (n > m_blk_bad_max) fail(kNoReserve, n);
    // The j-th bad user block takes the j-th good block below the map blocks, inside the RBA.
    ULONG used = 0, lowest = N - 2;
    for (ULONG i = 0; i < n && list[i].BlkNum < m_usRBAStart; ++i) {
      const int64_t r = KthHighestGoodBlock(list, n, N - 2, ++used);
      if (r < int64_t(m_usRBAStart)) {
        fail(kNoReserve, n);
        break;
      }
      list[i].ReplBlk = ULONG(r);
      lowest = ULONG(r);
    }
    m_dwBadBlkCnt[s] = N - 2 - lowest;
    // A bad block without a replacement keeps its own number.
    ULONG* map = dwBlockMap[s];
    if (!map) continue;
    for (ULONG k = 0; k < N; ++k) map[k] = k;
    for (ULONG i = 0; i < n; ++i)
      if (list[i].ReplBlk) map[list[i].BlkNum] = list[i].ReplBlk;
    for (ULONG b : {m_map_blk_1, m_map_blk_2}) {
      map[b] = b;
      if (IsStoredBad(s, b)) fail(kNoTableArea, b);
    }
  }
  return refused;
}

void BBMgrHYUNDAI::BMPBufferGenerate() {
  namespace hm = HyundaiBBMap;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* page = m_map_page[s];
    if (!page) continue;
    std::memset(page, 0xFF, m_page_sz_bytes);
    PutTableBE16(page, hm::kMarker);
    PutTableLE16(page + hm::kCountAt, m_dwBadBlkCnt[s]);
    const ULONG slots = (m_mainarea_sz_bytes - hm::kSlotsAt) / hm::kSlotBytes;
    for (ULONG i = 0; i < m_bad_blk_cnt[s] && i < slots; ++i) {
      const BadBlkTable& e = m_bad_blk_table[s][i];
      // The map blocks, the last of the list, give no pair.
      if (e.BlkNum >= m_map_blk_1) break;
      UCHAR* slot = page + hm::kSlotsAt + hm::kSlotBytes * i;
      PutTableLE16(slot, e.BlkNum);
      PutTableLE16(slot + 2, e.ReplBlk);
    }
    UCHAR spare[hm::kSpareImageBytes];
    std::memset(spare, 0xFF, sizeof spare);
    EccGen_S(page, spare + hm::kSpareCodeAt);
    std::memcpy(page + m_mainarea_sz_bytes, spare, std::min<ULONG>(m_spare_sz_bytes, sizeof spare));
  }
}

void BBMgrHYUNDAI::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (page != 0 || (blk != m_map_blk_1 && blk != m_map_blk_2)) return;
  dbgprintf("Map Block = %d\n", int(blk));
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_map_page[s];
}
