#include "bbm/remap/BBMgr_TD_HIFFS.h"

#include <algorithm>
#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/skip/SkipToolkit.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;
}  // namespace

// The display name is the one 0xd5 has; users tell them apart by number.
BB_SCHEME_REGISTER(BBMgr_TD_HIFFS, 0xd6, "MTK_MTD_MP", kNames.m_file, 0);

BBMgr_TD_HIFFS::BBMgr_TD_HIFFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
  dbgprintf("BBMgr_TD_HIFFS: ctor\n");
}

BBMgr_TD_HIFFS::~BBMgr_TD_HIFFS() { dbgprintf("BBMgr_TD_HIFFS: dtor\n"); }

void BBMgr_TD_HIFFS::Initialize() {
  BadBlockMgr::Initialize();
  dbgprintf("BBMgr_TD_HIFFS::Initialize()\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_map_sector_1.Take(m_flashapi_p, s, m_page_sz_bytes, 0xFF) ||
        !m_map_sector_2.Take(m_flashapi_p, s, m_page_sz_bytes, 0xFF)) {
      ReportError(ERR_ALLOC, __LINE__, kSrc, "Malloc is not successful.");
      return;
    }
  const ULONG M = m_blk_bad_max;
  // Every map-area block needs its entry inside the sector's entry bytes.
  if (M > kMaxBadBlocks) {
    PostF("ERROR: ONLY %d bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n", int(kMaxBadBlocks),
          int(M));
    ReportError(ERR_PARAM, __LINE__, kSrc, "Too many bad block allowed");
    return;
  }
  const ULONG prog = NumBlocksProgGet(), P = prog - M;
  m_map_img_blk_1 = P - 1;
  m_map_img_blk_2 = P - 2;
  PostF("The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be empty in "
        "your data file\n",
        int(P - 1), int(P - 2));
  m_map_area_start = m_dev_blocks - M - 2;
  m_flashapi_p->ImageBlockUsedSet(1, m_map_img_blk_1, true);
  m_flashapi_p->ImageBlockUsedSet(1, m_map_img_blk_2, true);
  // The other image blocks of the map area would land on blocks the area keeps for itself.
  for (ULONG b = std::max(m_map_area_start, m_map_img_blk_1 + 1); b < prog; ++b)
    m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockMapUpdate();
}

ULONG BBMgr_TD_HIFFS::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

ULONG BBMgr_TD_HIFFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_TD_HIFFS::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    phys[s] = blk == m_map_img_blk_1 ? m_Map_PhyBlk_1[s]
              : blk == m_map_img_blk_2 ? m_Map_PhyBlk_2[s]
                                       : StoredReplacement(s, blk);
}

bool BBMgr_TD_HIFFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const ULONG R = m_map_area_start;
  BlockNumTranslate_Skip(R, m_Map_PhyBlk_2, R);
  BlockNumTranslate_Skip(R + 1, m_Map_PhyBlk_1, R);
  dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", unsigned(m_Map_PhyBlk_1[0]),
            unsigned(m_Map_PhyBlk_1[1]), unsigned(m_Map_PhyBlk_1[2]), unsigned(m_Map_PhyBlk_1[3]));
  dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", unsigned(m_Map_PhyBlk_2[0]),
            unsigned(m_Map_PhyBlk_2[1]), unsigned(m_Map_PhyBlk_2[2]), unsigned(m_Map_PhyBlk_2[3]));
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) BuildSector(s);
  return false;
}

namespace {
ULONG SectorSum(const UCHAR* sector) {
  ULONG sum = 0;
  for (ULONG at = 0; at < HIFFSMapSector::kSumAt; at += 4)
    sum += GetLE32(sector + at);
  return sum;
}
}  // namespace

void BBMgr_TD_HIFFS::BuildSector(int dut) {
  namespace hs = HIFFSMapSector;
  UCHAR* lower = m_map_sector_2[dut];
  UCHAR* upper = m_map_sector_1[dut];
  if (!lower || !upper) return;
  const ULONG R = m_map_area_start, entries = m_blk_bad_max + 2;
  std::memset(lower, 0xFF, m_page_sz_bytes);
  std::memcpy(lower, hs::kMagic, sizeof hs::kMagic);
  std::memset(lower + hs::kCopyFlagAt, 0, hs::kEntriesAt - hs::kCopyFlagAt);
  lower[hs::kCopyFlagAt] = 1;
  auto entry = [&](ULONG blk, ULONG value) {
    if (blk >= R && blk - R < entries) PutTableLE32(lower + hs::kEntriesAt + 4 * (blk - R), value & 0xFFFFFF);
  };
  for (ULONG k = 0; k < entries; ++k) entry(R + k, hs::kFree);
  entry(m_Map_PhyBlk_1[dut], hs::kMapBlock);
  entry(m_Map_PhyBlk_2[dut], hs::kMapBlock);
  BadBlkTable* list = m_bad_blk_table[dut];
  const ULONG n = m_bad_blk_cnt[dut];
  ULONG replaced = 0;
  for (ULONG i = 0; i < n; ++i) {
    const ULONG b = list[i].BlkNum;
    if (b >= R) {
      list[i].ReplBlk = b;
      entry(b, hs::kBadBlock);
      continue;
    }
    // The j-th bad block below the area takes the j-th good block below the device end.
    const int64_t r = KthHighestGoodBlock(list, n, m_dev_blocks, ++replaced);
    if (r < int64_t(R)) {
      list[i].ReplBlk = b;  // none left: it keeps its own number
      continue;
    }
    list[i].ReplBlk = ULONG(r);
    entry(ULONG(r), b);
  }
  std::memset(lower + hs::kEntriesEnd, 0, hs::kSumAt - hs::kEntriesEnd);
  PutTableLE32(lower + hs::kSumAt, SectorSum(lower));
  std::memcpy(upper, lower, m_page_sz_bytes);
  upper[hs::kCopyFlagAt] = 0;
  PutTableLE32(upper + hs::kSumAt, SectorSum(upper));
}

void BBMgr_TD_HIFFS::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (page != 0 || (blk != m_map_img_blk_1 && blk != m_map_img_blk_2)) return;
  mode = DATA_MODE_PER_DUT;
  const SocketBuffers<UCHAR>& sectors = blk == m_map_img_blk_1 ? m_map_sector_1 : m_map_sector_2;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = sectors[s];
}
