// Skip schemes that keep each socket's placement in a map built after the scan: the image's data
// area by the skip rule from block 0, and the blocks the scheme puts at the top of the socket
// (boot blocks, table blocks) by its own rule. The engine walks every device block; a block the
// map gives no device block is refused by the engine's rule for blocks beyond the device.
#pragma once
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SocketBuffers.h"

class BBMgr_SkipMapped : public BBMgr_Skip {
 public:
  static const ULONG kNoBlock = 0xFFFFFFFFu;

  BBMgr_SkipMapped(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {
    m_main_bytes_b = m_mainarea_sz_bytes;
    m_spare_bytes_b = m_spare_sz_bytes;
    m_page_bytes_b = m_main_bytes_b + m_spare_bytes_b;
    m_block_bytes_b = m_pages_per_blk * m_page_bytes_b;
  }

  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      phys[s] = m_blk_map[s] && blk < m_dev_blocks ? m_blk_map[s][blk] : kNoBlock;
  }
  ULONG NumBlocksProgGet() override { return m_dev_blocks; }
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

  // ---- data, after the base's
  ULONG m_main_bytes_b, m_spare_bytes_b, m_page_bytes_b, m_block_bytes_b;
  SocketBuffers<ULONG> m_blk_map;  // per socket, one device block per image block
  ULONG m_phys[MAX_SOCKET_NUM] = {};

 protected:
  // Each socket's map from the host when it has none; false when the host gives no memory.
  bool TakeMaps() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      if (!m_blk_map.Take(m_flashapi_p, s, m_dev_blocks, 0xFF)) return false;
    return true;
  }
  // Every map all ones, then image blocks 0 to D - M - 1 by the skip rule from block 0; false
  // (error 32) when the maps were never taken.
  bool MapDataArea(const char* src) {
    if (!m_blk_map[0]) {
      ReportError(ERR_ASSERT, __LINE__, src, "not intialized");
      return false;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(m_blk_map[s], 0xFF, m_dev_blocks * sizeof(ULONG));
    for (ULONG i = 0; i < m_dev_blocks - m_blk_bad_max; ++i) {
      BBMgr_Skip::BlockNumTranslate(i, m_phys, 0);
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_blk_map[s][i] = m_phys[s];
    }
    return true;
  }
};
