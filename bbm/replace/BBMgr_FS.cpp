#include "bbm/replace/BBMgr_FS.h"

#include <cstdint>
#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/replace/ReservedArea.h"
#include "lm/Platform.h"


BB_SCHEME_REGISTER(BBMgrFS, 0xb, "File System style", "BBMgr_FS", 0);

namespace {
const char kSrc[] = "bbm\\replace\\BBMgr_FS";
}  // namespace

BBMgrFS::BBMgrFS(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(blk_bad_max),
      m_page_buf_bytes(0) {}

BBMgrFS::~BBMgrFS() {
  dbgprintf("BBMgrFS: dtor\n");
}

void BBMgrFS::Initialize() {
  m_flashapi_p->Post2EvtLog("No image page get.\n");
  m_usRBABlkAmount = m_blk_bad_max;
  BadBlockMgr::Initialize();
  m_page_buf_bytes = (m_page_size + m_spare_sz) * m_dev_word_size;

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_fs_map.Take(m_flashapi_p, s, m_page_buf_bytes, 0xFF)) {
      ReportError(ERR_PARAM, __LINE__, kSrc, "Allocation of FS map Failed.");
      return;
    }
    if (!m_fs_map_page0.Take(m_flashapi_p, s, m_page_buf_bytes, -1)) {
      ReportError(ERR_PARAM, __LINE__, kSrc, "Allocation of FS map page 0 Failed.");
      return;
    }
  }

  // The map lives in block 0, whatever the job's required-good area says.
  m_needed_good_blk_start = 0;
  m_needed_good_blk_size = 1;
  for (auto& c : m_bad_blk_cnt) c = 0;

  // An RBA as large as the device leaves no block for the image: the start counts as 0.
  m_usRBAStartNo = m_usRBABlkAmount < m_dev_blocks ? m_dev_blocks - m_usRBABlkAmount : 0;
  PostF("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", int(m_usRBAStartNo), int(m_usRBABlkAmount));
  PostF("m_usUBAStartNo=%d", 0);

  const char* fault = nullptr;
  if (m_img_blocks > m_dev_blocks)
    fault = ReservedArea::kImageExceedsDevice;
  else if (m_dev_blocks == 0)
    fault = ReservedArea::kUBAExceedsDevice;
  else if (m_usRBAStartNo == 0)
    fault = ReservedArea::kUBAInRBA;
  if (fault) {
    ReportError(ERR_PARAM, __LINE__, kSrc, fault);
    return;
  }

  const uint64_t max_bytes = uint64_t(m_page_buf_bytes) * m_usRBAStartNo * m_pages_per_blk;
  const ULONG max_user = max_bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : ULONG(max_bytes);
  PostF("Max user data size = %u bytes", unsigned(max_user));
  UserDataSizeCheck(max_user);
}

ULONG BBMgrFS::NumBlocksProgGet() {
  const ULONG room = m_usRBABlkAmount < m_dev_blocks ? m_dev_blocks - m_usRBABlkAmount : 0;
  return m_img_blocks < room ? m_img_blocks : room;
}

ULONG BBMgrFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrFS::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = StoredReplacement(s, blk);
}

bool BBMgrFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate();
}

void BBMgrFS::MapEntryPut(UCHAR* p, ULONG value) {
  Put16(p, value, WordBytesExchanged());
}

bool BBMgrFS::BMPBufferGenerate() {
  if (!m_initialized || !m_fs_map[0]) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return false;
  }
  const ULONG capacity = m_page_buf_bytes > MAP_OFFSET ? (m_page_buf_bytes - MAP_OFFSET) / MAP_ENTRY_BYTES : 0;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BadBlkTable* table = m_bad_blk_table[s];
    const ULONG count = table ? m_bad_blk_cnt[s] : 0;
    bool failed = false;

    if (IsStoredBad(s, 0) && FailSocketF({.dut = ULONG(s), .data = 0}, "Block 0 for map table is bad on DUT%d.", s + 1))
      refused = true;

    // Entry i takes the (i + 1)-th good block of the RBA.
    ULONG next = m_usRBAStartNo;
    for (ULONG i = 0; i < count; ++i) {
      const ULONG repl = NextGoodBlock(s, next, m_dev_blocks);
      if (repl < m_dev_blocks) {
        table[i].ReplBlk = repl;
        next = repl + 1;
      } else {
        // Bad blocks inside the RBA count against the same maximum: never past the device end.
        table[i].ReplBlk = table[i].BlkNum;
        if (!failed) {
          if (FailSocketF(ULONG(s), "Not enough good blocks in RBA area for %d bad blocks on DUT%d.", int(count),
                          s + 1))
            refused = true;
          failed = true;
        }
      }
    }

    std::memset(m_fs_map[s] + MAP_OFFSET, 0xFF, m_page_buf_bytes - MAP_OFFSET);
    if (count > capacity && FailSocketF(ULONG(s), "Map table is too small for %d blocks on DUT%d.", int(count), s + 1))
      refused = true;
    for (ULONG i = 0; i < count && i < capacity; ++i) {
      UCHAR* e = m_fs_map[s] + MAP_OFFSET + MAP_ENTRY_BYTES * i;
      MapEntryPut(e, table[i].BlkNum);
      MapEntryPut(e + 2, table[i].ReplBlk);
    }
  }
  return refused;
}

void BBMgrFS::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk != 0 || page != 0 || !data[0] || !m_fs_map_page0[0]) return;
  const UCHAR* image = data[0];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::memcpy(m_fs_map_page0[s], image, MAP_OFFSET);
    std::memcpy(m_fs_map_page0[s] + MAP_OFFSET, m_fs_map[s] + MAP_OFFSET, m_page_buf_bytes - MAP_OFFSET);
    data[s] = m_fs_map_page0[s];
  }
  mode = DATA_MODE_PER_DUT;
}
