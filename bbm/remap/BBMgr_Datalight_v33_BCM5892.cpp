// "FlashFX Pro 3.3 with BCM5892": the FlashFX Pro 3.3 layout whose header pages carry what the
// BCM5892's NAND controller checks: tag bytes, a software Hamming code of each 512-byte piece of
// the main area from spare byte "ECC store from" on, and behind them a code over the first spare
// bytes (the tag code). Image pages are written as the image holds them.
#include <algorithm>
#include <cstring>

#include "bbm/EccHamming.h"
#include "bbm/remap/BBMgr_Datalight_v33.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\remap\\BBMgr_Datalight_v33_BCM5892";

enum { ECC_POS, PARAMS };
const BBParamDecl kParams[PARAMS] = {BB_OPTIONAL("ECC store from")};

const ULONG kPieceBytes = 512;
const ULONG kCodeBytes = 3;     // per piece
const ULONG kTagCodeBytes = 2;  // behind the pieces' codes
const UCHAR kTag[4] = {0x42, 0x64, 0xD9, 0x12};
const UCHAR kTagStatus = 0x0F;

// Where the tag goes and which spare bytes its code covers, by the main area's size.
struct TagLayout {
  ULONG main_bytes;
  USHORT default_pos;  // first spare byte of the pieces' codes
  ULONG tag_at, status_at, code_input;
};
const TagLayout kLayouts[] = {{512, 8, 0, 4, 8}, {2048, 32, 2, 1, 32}};
}  // namespace

class BBMgrDatalight_v33_BCM5892 final : public BBMgrDatalight_v33 {
 public:
  BB_SCHEME_DECLARE();

  BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS) {
    dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
  }
  ~BBMgrDatalight_v33_BCM5892() override { dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

  static BBParamList DeclaredParams() { return {kParams, PARAMS, &BBMgrDatalight_v33::DeclaredParams}; }

  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;

  // ---- data, after BBMgrDatalight_v33's
  USHORT m_ecc_pos = 32;  // spare byte of the first piece's code

 private:
  const TagLayout* m_layout = nullptr;
  void SpareAdd(UCHAR* page) const;
};

BB_SCHEME_REGISTER(BBMgrDatalight_v33_BCM5892, 0xd0, "FlashFX Pro 3.3 with BCM5892", "BBMgr_Datalight_v33_BCM5892", 0);

void BBMgrDatalight_v33_BCM5892::Initialize() {
  dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
  BBMgrDatalight_v33::Initialize();
  // The controller's layout exists for two page sizes; refused before anything is programmed.
  m_layout = nullptr;
  for (const TagLayout& l : kLayouts)
    if (l.main_bytes == m_mainarea_sz_bytes) m_layout = &l;
  // The pieces' codes and the tag code behind them must fit the spare area.
  const int64_t largest = int64_t(m_spare_sz_bytes) - int64_t(m_mainarea_sz_bytes / kPieceBytes * kCodeBytes) -
                          int64_t(kTagCodeBytes);
  if (!m_layout || m_layout->default_pos > largest)
    return ReportError(ERR_PARAM, __LINE__, kSrc, "Page size note supported yet!\n");
  m_ecc_pos = m_layout->default_pos;
  ULONG v[PARAMS] = {};
  bool found[PARAMS] = {};
  if (!ReadParams(kParams, kSrc, v, found)) return;
  if (found[ECC_POS]) {
    if (int64_t(v[ECC_POS]) <= largest)
      m_ecc_pos = USHORT(v[ECC_POS]);
    else
      PostF("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n", int(v[ECC_POS]),
            int(largest));
  }
  PostF("ECC result store from #%d byte of spare area, 0 based.\n", int(m_ecc_pos));
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                             ImagePageInfo& info) {
  BBMgrDatalight_v33::PageDataGet(blk, page, mode, data, info);
  if (!IsHeaderPage(blk, page) || mode != DATA_MODE_PER_DUT || !m_layout) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // The codes are placed in 8-bit byte order.
    BBMgr_SwapEndian(data[s], m_page_sz_bytes, nullptr, 0);
    SpareAdd(data[s]);
    BBMgr_SwapEndian(data[s], m_page_sz_bytes, nullptr, 0);
  }
}

void BBMgrDatalight_v33_BCM5892::SpareAdd(UCHAR* page) const {
  UCHAR* spare = page + m_mainarea_sz_bytes;
  std::memcpy(spare + m_layout->tag_at, kTag, sizeof kTag);
  spare[m_layout->status_at] = kTagStatus;
  const ULONG pieces = m_mainarea_sz_bytes / kPieceBytes;
  for (ULONG j = 0; j < pieces; ++j) {
    const ULONG c = NANDCalcSwEcc(page + kPieceBytes * j, kPieceBytes);
    for (ULONG k = 0; k < kCodeBytes; ++k) spare[m_ecc_pos + kCodeBytes * j + k] = UCHAR(~(c >> (8 * k)));
  }
  // The tag code covers the first spare bytes as they now are, padded with FF to a piece.
  UCHAR input[kPieceBytes];
  std::memset(input, 0xFF, sizeof input);
  std::memcpy(input, spare, m_layout->code_input);
  const ULONG t = NANDCalcSwEcc(input, kPieceBytes);
  const ULONG at = m_ecc_pos + kCodeBytes * pieces;
  spare[at] = UCHAR(~t);
  spare[at + 1] = UCHAR(~(t >> 12));
}
