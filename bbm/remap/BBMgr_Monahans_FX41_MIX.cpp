#include "bbm/remap/BBMgr_Monahans_FX41_MIX.h"

#include <cstring>

#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\remap\\BBMgr_Monahans_FX41_MIX";

const char kParamMonBlks[] = "MONFX41_MIX: Monahans blocks";
const char kParamRsvBlks[] = "MON: Number of Reserved blocks";

// Both optional here; the Monahans sub-scheme requires the second itself.
const BBParamDecl kParams[] = {
    BB_OPTIONAL(kParamMonBlks),
    BB_OPTIONAL(kParamRsvBlks),
};

const ULONG kDefaultMonBlks = 6;
const ULONG kMainBytes = 2048;
const ULONG kMonahansId = 0x6c;
const ULONG kFlashFXId = 0xd2;
}  // namespace

BB_SCHEME_REGISTER(BBMgr_Monahans_FX41_MIX, 0xec, "Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX", 0);

const UCHAR BBMgr_Monahans_FX41_MIX::kMapSpare[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

BBMgr_Monahans_FX41_MIX::BBMgr_Monahans_FX41_MIX(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_mon_bbm(nullptr),
      m_ffx_bbm(nullptr),
      m_mon_blks(kDefaultMonBlks),
      m_rba_blks(kDefaultMonBlks - 1) {}

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX() {
  dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
  // The arena gives back its newest piece: the FlashFX sub-scheme, built last, goes first.
  if (m_ffx_bbm) m_ffx_bbm->DeleteObj();
  if (m_mon_bbm) m_mon_bbm->DeleteObj();
  m_ffx_bbm = m_mon_bbm = nullptr;
}

BBParamList BBMgr_Monahans_FX41_MIX::DeclaredParams() { return {kParams, 2, &BadBlockMgr::DeclaredParams}; }

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* params, int unique_id) {
  // "Unsupported " and " ID=..." with no parameter name between them.
  return ConstructById(params, ULONG(unique_id), "", "Error, BBM not contructed", "Error, BBM not contructed");
}

// ---------------------------------------------------------------- set-up

void BBMgr_Monahans_FX41_MIX::Initialize() {
  dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", int(m_dev_word_size));
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != kMainBytes) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Only 2048 page devices supportted by this BBM now");
    return;
  }
  ULONG v[2] = {0, 0};
  bool found[2] = {false, false};
  ReadParams(kParams, kSrc, v, found);
  m_mon_blks = found[0] ? v[0] : kDefaultMonBlks;
  m_rba_blks = found[1] ? v[1] : m_mon_blks - 1;
  PostF("Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for "
        "BB(at the end of the chip)\n",
        int(m_mon_blks), int(m_rba_blks));
  // The FlashFX area must lie between block 0, which carries the relocation table, and the pool:
  // otherwise its device size wraps.
  if (m_mon_blks == 0 || uint64_t(m_mon_blks) + m_rba_blks >= m_dev_blocks) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "'%s' = %u and '%s' = %u leave no FlashFX area on a device of %u blocks",
                 kParamMonBlks, unsigned(m_mon_blks), kParamRsvBlks, unsigned(m_rba_blks), unsigned(m_dev_blocks));
    return;
  }

  BB_SCHEME_PARAMS p = {.dev_blocks = m_dev_blocks,
                        .img_blocks = m_img_blocks,
                        .pages_per_blk = m_pages_per_blk,
                        .blk_bad_max = m_blk_bad_max,
                        .page_size = m_page_size,
                        .spare_size = m_spare_sz,
                        .flash_api_p = m_flashapi_p,
                        .data_width = UCHAR(m_data_width),
                        .die_avail_start = m_die_avail_start,
                        .die_img_start = m_die_img_start,
                        .die_avail_end = m_die_avail_end,
                        .die_img_end = m_die_img_end,
                        .dev_avail_size = m_dev_avail_size};
  if (!m_mon_bbm) m_mon_bbm = Construct(&p, kMonahansId);
  if (!m_ffx_bbm) {
    m_ffx_host.m_host = m_flashapi_p;
    m_ffx_host.m_offset = m_mon_blks;
    p.dev_blocks = m_dev_blocks - m_rba_blks - m_mon_blks;
    p.img_blocks = m_img_blocks - m_rba_blks - m_mon_blks;
    p.flash_api_p = &m_ffx_host;
    m_ffx_bbm = Construct(&p, kFlashFXId);
    if (m_ffx_bbm) m_ffx_bbm->m_whole_device = false;
  }
  if (!m_mon_bbm) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Monahans not contructed");
    return;
  }
  m_mon_bbm->Initialize();
  m_mon_bbm->NewImageDataNotify();
  if (!m_ffx_bbm) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "FX41 not contructed");
    return;
  }
  m_ffx_bbm->Initialize();
  m_ffx_bbm->NewImageDataNotify();
  // Each sub-scheme's set-up made itself the current scheme.
  LM_Phapi::RegisterAPI(this);

  const ULONG f = FlashFXEnd();
  m_flashapi_p->ImageBlockUsedSet(1, f - 2, true);
  m_flashapi_p->ImageBlockUsedSet(1, f - 1, true);
  m_flashapi_p->ImageBlockMapUpdate();
}

// ---------------------------------------------------------------- routing

ULONG BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
  ULONG n = m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
  if (m_ffx_bbm && FlashFXEnd() < n) n = FlashFXEnd();
  return n;
}

ULONG BBMgr_Monahans_FX41_MIX::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
  if (!m_mon_bbm || !m_ffx_bbm) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return;
  }
  if (blk < m_mon_blks) {
    m_mon_bbm->BlockNumTranslate(blk, phys);
    return;
  }
  if (blk >= PoolStart()) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "BlockNumTranslate() blk over range!");
    return;
  }
  m_ffx_bbm->BlockNumTranslate(blk - m_mon_blks, phys);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] += m_mon_blks;
  if (blk >= FlashFXEnd() - 2)
    dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", int(blk), int(phys[0]));
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                          ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  if (!m_mon_bbm || !m_ffx_bbm) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return;
  }
  // The image's own pages everywhere (the FlashFX area included) but in the two map blocks,
  // whose pages are the FlashFX sub-scheme's: the map page, then erased pages.
  if (blk < FlashFXEnd() - 2) {
    m_mon_bbm->PageDataGet(blk, page, mode, data, info);
    return;
  }
  if (blk >= PoolStart()) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "PageDataGet() block_num over range!");
    return;
  }
  m_ffx_bbm->PageDataGet(blk - m_mon_blks, page, mode, data, info);
  if (page != 0) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (data[s]) std::memcpy(data[s] + m_mainarea_sz_bytes, kMapSpare, sizeof kMapSpare);
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(USHORT dut_mask, ULONG blk) {
  const int own = BadBlockMgr::ReportBadBlock(dut_mask, blk);
  if (own != 0 || !m_mon_bbm || !m_ffx_bbm) return own;
  const int mon = m_mon_bbm->ReportBadBlock(dut_mask, blk);
  if (blk >= m_mon_blks && blk < PoolStart()) return m_ffx_bbm->ReportBadBlock(dut_mask, blk - m_mon_blks);
  return mon;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (!m_mon_bbm || !m_ffx_bbm) return;
  m_mon_bbm->NewDevicesNotify();
  m_ffx_bbm->NewDevicesNotify();
}

bool BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify() {
  // Each stops at a host's refusal, as the schemes do on their own.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (!m_mon_bbm || !m_ffx_bbm) return false;
  return m_mon_bbm->BadBlocksReadNotify() || m_ffx_bbm->BadBlocksReadNotify();
}

int BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int blk) { return int64_t(blk) < int64_t(m_mon_blks) ? 0 : 0x0F; }
