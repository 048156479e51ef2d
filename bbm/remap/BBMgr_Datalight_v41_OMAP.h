// "FlashFX Pro 4.1 with OMAP": the FlashFX Pro 3.0 layout for targets whose OMAP NAND controller
// computes the page check bytes itself. The blocks the OMAP boot ROM reads (below "OMAP ECC Block
// Cnt") are written with the device's on-chip ECC off, the others with it on; the map pages carry
// 00 in spare byte 3.
#pragma once
#include "bbm/remap/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
 public:
  BB_SCHEME_DECLARE();

  BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  // No socket below the count, all four from it on (the count compared as a signed value).
  int QueryExpOnChipECCState(int blk) override;
  ~BBMgrDatalight_v41_OMAP() override;
  static BBParamList DeclaredParams();

  static constexpr ULONG MARK_SPARE_BYTE = 3;  // 00 in the map pages, in 8-bit byte order

  // ---- data, after BBMgrDatalight_v3's
  USHORT m_ecc_pos;     // where the controller stores its check bytes in the spare area (reported only)
  LONG m_ecc_blk_cnt;   // blocks below it are written with the on-chip ECC off

 protected:
  void MapPageSpareAdd(int dut, int copy, UCHAR* page) override;

 private:
  void SettingsRead();
};
