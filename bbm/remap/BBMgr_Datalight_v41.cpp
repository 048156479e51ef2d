#include "bbm/remap/BBMgr_Datalight_v41.h"

#include <cstdlib>
#include <initializer_list>

#include "lm/Platform.h"


namespace {
const char kSrc[] = "bbm\\remap\\BBMgr_Datalight_v41";

// All optional, read in this order; a value out of range is ignored and the default stays.
enum { ECC1, ECC2, HW_ECC, STATUS_POS, HEADER_ECC, PARAMS };
const BBParamDecl kParams[PARAMS] = {
    BB_OPTIONAL("ECC1 store from"),
    BB_OPTIONAL("ECC2 store from"),
    BB_OPTIONAL("Hardware ECC"),
    BB_OPTIONAL("Block Status Position"),
    BB_OPTIONAL("FlashFX: Header ECC"),
};

const ULONG kPieceBytes = 512;  // one code per piece of the main area
const ULONG kCodeBytes = 3;
const USHORT kHwStatusPos = 3;
}  // namespace

BB_SCHEME_REGISTER(BBMgrDatalight_v41, 0xd2, "Datalight FlashFX Pro 4.1", "BBMgr_Datalight_v41", 0);

BBMgrDatalight_v41::BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS)
    : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS),
      m_ecc1_pos(12),
      m_ecc2_pos(8),
      m_blk_status_pos(7),
      m_hw_ecc(false),
      m_header_ecc(true) {
  dbgprintf("BBMgrDatalight_v41 construct\n");
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() { dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

void BBMgrDatalight_v41::Initialize() {
  dbgprintf("BBMgrDatalight_v41 Initialize()\n");
  BBMgrDatalight_v3::Initialize();
  SettingsRead();
  if (m_hw_ecc)
    m_flashapi_p->Post2EvtLog("HW ECC will be used for the header.");
  else
    PostF("Two copies of ECC result stored from #%d and #%d of spare area, 0 based.", int(m_ecc1_pos),
          int(m_ecc2_pos));
  if (m_blk_status_pos < m_spare_sz_bytes)
    PostF("Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
          int(m_blk_status_pos));
}

BBParamList BBMgrDatalight_v41::DeclaredParams() { return {kParams, PARAMS, &BBMgrDatalight_v3::DeclaredParams}; }

void BBMgrDatalight_v41::SettingsRead() {
  ULONG v[PARAMS] = {};
  bool found[PARAMS] = {};
  ReadParams(kParams, kSrc, v, found);
  // A copy must start where its three bytes fit the spare area.
  auto code_pos = [&](int i, USHORT dflt) {
    return found[i] && uint64_t(v[i]) + kCodeBytes <= m_spare_sz_bytes ? USHORT(v[i]) : dflt;
  };
  m_ecc1_pos = code_pos(ECC1, 12);
  m_ecc2_pos = code_pos(ECC2, 8);
  m_hw_ecc = found[HW_ECC] && v[HW_ECC] == 1;
  m_blk_status_pos = m_hw_ecc ? kHwStatusPos : USHORT(m_ecc2_pos - 1);
  // Any value; one that does not fit the member still means "no status byte".
  if (found[STATUS_POS]) m_blk_status_pos = v[STATUS_POS] > 0xFFFF ? 0xFFFF : USHORT(v[STATUS_POS]);
  m_header_ecc = !(found[HEADER_ECC] && v[HEADER_ECC] == 0);
}

void BBMgrDatalight_v41::MapPageSpareAdd(int, int, UCHAR* page) {
  if (!m_header_ecc) return;
  UCHAR* spare = page + m_mainarea_sz_bytes;
  // The status byte stands where the engine writes it; the codes are placed in 8-bit byte order.
  if (m_blk_status_pos < m_spare_sz_bytes) spare[m_blk_status_pos] = UCHAR(STATUS_BYTE);
  if (m_hw_ecc) return;
  PageByteOrderSwap(page);
  const ULONG distance = ULONG(std::abs(int(m_ecc1_pos) - int(m_ecc2_pos)));
  for (ULONG j = 0; j < m_mainarea_sz_bytes / kPieceBytes; ++j) {
    const ULONG p = kCodeBytes * j;
    if (p + kCodeBytes > distance) break;  // the two copies would overlap
    const ULONG e = DclEccGenerate(page + kPieceBytes * j, kPieceBytes);
    const UCHAR code[kCodeBytes] = {UCHAR(e >> 14), UCHAR(e >> 6), UCHAR((e << 2) | 3)};
    for (const ULONG at : {ULONG(m_ecc1_pos) + p, ULONG(m_ecc2_pos) + p})
      if (at + kCodeBytes <= m_spare_sz_bytes)
        for (ULONG k = 0; k < kCodeBytes; ++k) spare[at + k] = code[k];
  }
  PageByteOrderSwap(page);
}
