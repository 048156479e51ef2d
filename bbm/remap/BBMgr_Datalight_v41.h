// "Datalight FlashFX Pro 4.1": the FlashFX Pro 3.0 layout, whose map pages also carry a block
// status byte and, unless the target computes it in hardware, two copies of a 3-byte Hamming code
// (DclEccGenerate) of each 512-byte piece of their main area in the spare area.
#pragma once
#include "bbm/remap/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
 public:
  BB_SCHEME_DECLARE();

  BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  ~BBMgrDatalight_v41() override;
  static BBParamList DeclaredParams();

  static constexpr USHORT STATUS_BYTE = 0x0F;

  // ---- data, after BBMgrDatalight_v3's
  USHORT m_ecc1_pos;         // spare byte of the first copy of the check bytes
  USHORT m_ecc2_pos;         // spare byte of the second copy
  USHORT m_blk_status_pos;   // spare byte of the status byte; none at or beyond the spare
  bool m_hw_ecc;             // the target codes the map pages itself
  bool m_header_ecc;         // the map pages get the status byte and the check bytes

 protected:
  void MapPageSpareAdd(int dut, int copy, UCHAR* page) override;

 private:
  void SettingsRead();
};
