#include "bbm/remap/BBMgr_Datalight_v41_OMAP.h"

#include "lm/Platform.h"


namespace {
const char kSrc[] = "bbm\\remap\\BBMgr_Datalight_v41_OMAP";

// Both optional, read in this order.
enum { ECC_BLK_CNT, ECC_POS, PARAMS };
const BBParamDecl kParams[PARAMS] = {
    BB_OPTIONAL("OMAP ECC Block Cnt"),
    BB_OPTIONAL("ECC store from"),
};

const LONG kDefaultEccBlkCnt = 4;
const USHORT kDefaultEccPos = 2;
const LONG kPieceBytes = 512;  // the controller stores 3 bytes per piece of the main area
const LONG kCodeBytes = 3;
}  // namespace

BB_SCHEME_REGISTER(BBMgrDatalight_v41_OMAP, 0xd4, "FlashFX Pro 4.1 with OMAP", "BBMgr_Datalight_v41_OMAP", 0);

BBMgrDatalight_v41_OMAP::BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_PARAMS)
    : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS), m_ecc_pos(kDefaultEccPos), m_ecc_blk_cnt(kDefaultEccBlkCnt) {
  dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
}

BBMgrDatalight_v41_OMAP::~BBMgrDatalight_v41_OMAP() { dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

void BBMgrDatalight_v41_OMAP::Initialize() {
  dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
  BBMgrDatalight_v3::Initialize();
  SettingsRead();
  PostF("OMAP ECC result store from #%d byte of spare area, 0 based.\n", int(m_ecc_pos));
}

BBParamList BBMgrDatalight_v41_OMAP::DeclaredParams() {
  return {kParams, PARAMS, &BBMgrDatalight_v3::DeclaredParams};
}

void BBMgrDatalight_v41_OMAP::SettingsRead() {
  ULONG v[PARAMS] = {};
  bool found[PARAMS] = {};
  ReadParams(kParams, kSrc, v, found);
  m_ecc_blk_cnt = found[ECC_BLK_CNT] ? LONG(v[ECC_BLK_CNT]) : kDefaultEccBlkCnt;
  m_ecc_pos = kDefaultEccPos;
  if (found[ECC_POS]) {
    // The controller's codes must fit the spare area behind the position.
    const int64_t limit = int64_t(m_spare_sz_bytes) - int64_t(m_mainarea_sz_bytes / kPieceBytes) * kCodeBytes;
    if (int64_t(v[ECC_POS]) < limit)
      m_ecc_pos = USHORT(v[ECC_POS]);
    else
      PostF("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n", int(v[ECC_POS]),
            int(limit - 1));
  }
}

int BBMgrDatalight_v41_OMAP::QueryExpOnChipECCState(int blk) { return LONG(blk) < m_ecc_blk_cnt ? 0 : 0x0F; }

void BBMgrDatalight_v41_OMAP::MapPageSpareAdd(int, int, UCHAR* page) {
  if (m_spare_sz_bytes <= MARK_SPARE_BYTE) return;
  PageByteOrderSwap(page);
  page[m_mainarea_sz_bytes + MARK_SPARE_BYTE] = 0x00;
  PageByteOrderSwap(page);
}
