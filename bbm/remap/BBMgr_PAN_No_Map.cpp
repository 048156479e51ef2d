// "PAN No Map style": every stored bad block of a socket counts against the boot area's spare
// blocks. The family's rules (the boot-area table, the placement, the limit check) live here too.
#include "bbm/remap/BBMgr_PAN_No_Map.h"

#include "bbm/skip/SkipToolkit.h"
#include "lm/Platform.h"

BB_PAN_NO_MAP_VARIANT(BBMgrPAN_No_Map, 0x7f, "PAN No Map style", {});

namespace {
const BBMgrPanNoMapCore::BootArea kBootAreas[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
const BBParamDecl kLimitParams[] = {
    BB_OPTIONAL("# of Allowable Bad Blocks in Boot Area", .m_target = BB_PARAM_AT(BBMgrPanNoMapCore, m_boot_bad_max)),
};
}  // namespace

const BBMgrPanNoMapCore::BootArea* BBMgrPanNoMapCore::findNumBootBlocks(ULONG main_words, ULONG pages) {
  for (const BootArea& a : kBootAreas)
    if (a.m_main_words == main_words && a.m_pages == pages) return &a;
  return nullptr;
}

BBParamList BBMgrPanNoMapCore::StyleParams(const PanStyle& style) {
  if (style.m_boot_area_limit) return {kLimitParams, std::size(kLimitParams), &BadBlockMgr::DeclaredParams};
  return {nullptr, 0, &BadBlockMgr::DeclaredParams};
}

BBMgrPanNoMapCore::BBMgrPanNoMapCore(const PanStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_style(style) {
  const BootArea* area = findNumBootBlocks(m_page_size, m_pages_per_blk);
  if (!area) {
    ReportError(ERR_OUT_OF_RANGE, __LINE__, m_style.m_source, "Device with these parameters is not found in table");
    return;
  }
  m_boot_blks = area->m_blocks;
  m_boot_spare_blks = area->m_spare_blocks;
  m_boot_bad_max = m_boot_spare_blks;
  // Until a scan says otherwise every boot-area block is its own.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_boot_map.Take(m_flashapi_p, s, m_boot_blks, -1)) {
      ReportError(ERR_ALLOC, __LINE__, m_style.m_source, "Malloc is not successful.");
      return;
    }
    for (ULONG j = 0; j < m_boot_blks; ++j) m_boot_map[s][j] = j;
  }
}

void BBMgrPanNoMapCore::Initialize() {
  BadBlockMgr::Initialize();
  const BBParamList own = StyleParams(m_style);
  if (own.m_count && !ReadParams(own.m_decls, own.m_count, m_style.m_source)) return;
  // Nothing above the boot image is programmed.
  for (ULONG b = m_boot_blks - m_boot_spare_blks; b < m_dev_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
}

void BBMgrPanNoMapCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk < m_boot_blks ? m_boot_map[s][blk] : blk;
}

ULONG BBMgrPanNoMapCore::NumBlocksProgGet() {
  const ULONG image_part = m_boot_blks - m_boot_spare_blks;
  return m_img_blocks < image_part ? m_img_blocks : image_part;
}

ULONG BBMgrPanNoMapCore::NumBlocksReadGet() { return NumBlocksProgGet(); }

ULONG BBMgrPanNoMapCore::LimitCount(int dut) const {
  if (!m_style.m_boot_area_limit) return m_bad_blk_cnt[dut];
  ULONG n = 0;
  for (ULONG i = 0; i < m_bad_blk_cnt[dut]; ++i) n += m_bad_blk_table[dut][i].BlkNum < m_boot_blks;
  return n;
}

bool BBMgrPanNoMapCore::BadBlocksReadNotify() {
  bool refused = BadBlockMgr::BadBlocksReadNotify();
  const ULONG B = m_boot_blks, image_part = B - m_boot_spare_blks;
  const ULONG limit = m_style.m_boot_area_limit ? m_boot_bad_max : m_boot_spare_blks;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const ULONG skt = SocketNumChange(ULONG(s + 1)), n = LimitCount(s);
    bool failed = false;
    if (n > limit) {
      failed = true;
      if (FailSocketF(ULONG(s), m_style.m_limit_line, int(skt), int(n))) refused = true;
    }
    // The map is built for every socket, failed or not.
    ULONG* map = m_boot_map[s];
    for (ULONG j = 0; j < B; ++j) map[j] = j;
    const BadBlkTable* list = m_bad_blk_table[s];
    for (ULONG k = 0; k < m_bad_blk_cnt[s] && list[k].BlkNum < image_part; ++k) {
      const int64_t f = KthHighestGoodBlock(list, m_bad_blk_cnt[s], B, k + 1);
      if (f >= int64_t(image_part)) {
        map[list[k].BlkNum] = ULONG(f);
        continue;
      }
      // The boot area has no good block left for this one: the socket fails alone.
      if (!failed && FailSocketF(ULONG(s), "Too many bad blocks in Device SKT%d", int(skt))) refused = true;
      failed = true;
    }
  }
  return refused;
}
