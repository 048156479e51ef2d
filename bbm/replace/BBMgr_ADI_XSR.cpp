// "XSR with ADI solution": image block numbers are device block numbers. Blocks 0 to 7 are the
// boot area, whose first "BootCode SizeBlock" image blocks are skip-placed inside it; a bad
// block there is neither replaced nor mapped. The control positions follow the image data at
// the RBA start, which must end at the last device block.
#include "bbm/replace/BBMgr_GBBM2_PIA_RFS121.h"
#include "bbm/replace/ReservedArea.h"

namespace {
const char kSrc[] = "bbm\\replace\\BBMgr_ADI_XSR";
const ULONG kBootArea = 8;

const BBParamDecl kParams[] = {
    BB_MANDATORY(BadBlockMgr::m_spec_func_RBA_start, .m_target = BB_PARAM_AT(BBMgr_ReservedArea, m_usRBAStartNo)),
    BB_MANDATORY("BootCode SizeBlock"),
};
BBParamList SizeParams() {
  // The RBA size and the unlocked start, as the skeleton reads them; no UBA start.
  static const BBParamDecl decls[] = {
      BB_MANDATORY(BBMgr_ReservedArea::m_spec_func_unlocked_start),
      BB_MANDATORY(BadBlockMgr::m_spec_func_RBA_size),
  };
  return {decls, 2, &BadBlockMgr::DeclaredParams};
}

const BBMgr_XsrPartitionCore::Style kAdiStyle = {
    .m_version = 0x00010000u, .m_count_nonzero = false, .m_lpcb_names_itself = false, .m_check_bytes = 3};
}  // namespace

class BBMgr_ADI_XSR final : public BBSchemeTraced<BBMgr_ADI_XSR, BBMgr_XsrPartitionCore> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams() { return {kParams, 2, &SizeParams}; }

  BBMgr_ADI_XSR(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS, kAdiStyle) { m_replaced_from = kBootArea; }

  ULONG m_dwBootLoaderBlks = 0;

  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override {
    if (blk >= kBootArea || blk >= NumBlocksProgGet()) return BBMgr_ReservedArea::BlockNumTranslate(blk, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = ULONG(SkipPosition(s, blk, 0));
  }

  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const ULONG room = kBootArea - m_dwBootLoaderBlks;
    bool refused = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      ULONG in_boot = 0;
      for (ULONG i = 0; m_bad_blk_table[s] && i < m_bad_blk_cnt[s]; ++i)
        if (m_bad_blk_table[s][i].BlkNum < kBootArea) ++in_boot;
      if (in_boot > room &&
          FailSocketF(ULONG(s),
                      "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on DUT%d \n",
                      int(room), int(SocketNumChange(ULONG(s) + 1))))
        refused = true;
    }
    if (refused) return true;
    return PCBBufferGenerate();
  }

 protected:
  void AreaParamsRead() override {
    ULONG v[2] = {0, 0};
    if (!ReadParams(kParams, kSrc, v)) return;
    m_dwBootLoaderBlks = v[1];
    PostF("m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d", int(m_usRBAStartNo), int(m_usRBABlkAmount),
          int(m_dwBootLoaderBlks));
    PostF("m_UnlockedAreaStartBlk=%d", int(m_UnlockedAreaStartBlk));
  }

  const char* AreaFault() override {
    const uint64_t rba_end = uint64_t(m_usRBAStartNo) + m_usRBABlkAmount;
    if (m_img_blocks > m_dev_blocks) return ReservedArea::kImageExceedsDevice;
    if (rba_end > m_dev_blocks) return ReservedArea::kRBAExceedsDevice;
    // The control positions are served after the image data and flagged at the RBA start: the
    // two are one place only for an RBA that ends the device.
    if (rba_end != m_dev_blocks) return "RBA area is not at the end of the device";
    if (m_UnlockedAreaStartBlk < kBootArea) return "Start of second partition is below UBA start";
    if (m_UnlockedAreaStartBlk >= m_usRBAStartNo) return "Start of second partition overlaps with RBA area";
    if (m_dwBootLoaderBlks > kBootArea - 1) return "bootloader block size overlaps with XSR area";
    if (m_usRBABlkAmount > m_img_blocks) return "Image blks do not cover UBA start block and RBA area";
    return nullptr;
  }

  // The program map: the boot area past the boot loader and the RBA past the six positions unused.
  void ControlPositionsFlag() override {
    for (ULONG b = m_dwBootLoaderBlks; b < kBootArea; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
    for (ULONG b = m_img_data_blks; b < NumBlocksProgGet(); ++b) m_flashapi_p->ImageBlockUsedSet(1, b, true);
    for (ULONG b = NumBlocksProgGet(); b < m_dev_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  }
};

BB_SCHEME_REGISTER(BBMgr_ADI_XSR, 0xac, "XSR with ADI solution", "BBMgr_ADI_XSR", 0);
