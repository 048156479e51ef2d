#include "bbm/skip/BBMgr_Skip_BBT.h"

#include <cstring>

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;

const BBParamDecl kParams[] = {BB_OPTIONAL("Special partition end block")};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_Skip_BBT, 0xF7, "Skip BBT", kNames.m_file, 0);

BBParamList BBMgr_Skip_BBT::DeclaredParams() { return {kParams, 1, &BBMgr_Skip::DeclaredParams}; }

BBMgr_Skip_BBT::~BBMgr_Skip_BBT() {
  m_blk_map16.Free();
  m_map_page.Free();
  TraceDestructor("BBMgr_Skip");
}

void BBMgr_Skip_BBT::Initialize() {
  BadBlockMgr::Initialize();
  m_map_entries = m_dev_blocks - m_blk_bad_max;
  ULONG end = 0;
  bool found = false;
  if (!ReadParams(kParams, kSrc, &end, &found)) return;
  m_map_end_blk = USHORT(found ? end : m_dev_blocks);
  for (ULONG b = m_map_end_blk; b < m_dev_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  // Image block 0 carries the map whatever the image holds there.
  m_flashapi_p->ImageBlockUsedSet(1, 0, true);
  m_flashapi_p->ImageBlockMapUpdate();
  bool taken = TakeSocketPages(m_map_page, m_flashapi_p, m_page_sz_bytes, 0xFF);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    taken = m_blk_map16.Take(m_flashapi_p, s, size_t(m_map_entries) + 1, 0xFF) && taken;
  if (!taken) ReportError(ERR_PARAM, __LINE__, kSrc, "Malloc is not successful.");
}

bool BBMgr_Skip_BBT::BadBlocksReadNotify() {
  const bool no_socket_left = BadBlockMgr::BadBlocksReadNotify();
  // The check has cut every list to the reserve, so each logical block lies on the device.
  for (ULONG i = 0; i < m_map_entries; ++i) {
    ULONG phys[4] = {};
    BBMgr_Skip::BlockNumTranslate(i, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      if (m_blk_map16[s]) m_blk_map16[s][i] = USHORT(phys[s]);
  }
  return no_socket_left;
}

void BBMgr_Skip_BBT::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (blk != 0) return;
  mode = DATA_MODE_PER_DUT;
  // A page holds the entries from page x E on, up to E of them; a socket's map gives N - n
  // entries (n its stored bad blocks), 0xFF after them.
  const ULONG e = EntriesPerPage();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* out = m_map_page[s];
    data[s] = out;
    if (!out) continue;
    std::memset(out, 0xFF, m_page_sz_bytes);
    const ULONG n = m_bad_blk_cnt[s];
    const uint64_t first = uint64_t(page) * e, written = m_map_entries > n ? m_map_entries - n : 0;
    for (uint64_t i = first; i < first + e && i < written; ++i)
      PutTableBE16(out + 2 * (i - first), m_blk_map16[s] ? m_blk_map16[s][i] : 0xFFFFu);
  }
}
