// "Monahans_FX41_MIX": a device whose first blocks hold a Monahans processor's boot code and whose
// rest holds a FlashFX Pro 4.1 volume. It places nothing itself: it builds "Monahans BBM" for the
// whole device and "Datalight FlashFX Pro 4.1" for the part from block Mon up to the Monahans pool
// (Res blocks at the device end) through the registry, and routes every question of the engine
// to one or both of them by block range.
#pragma once
#include <cstdlib>

#include "bbm/BadBlockMgr.h"

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Monahans_FX41_MIX(BB_SCHEME_CTOR_PARAMS);
  static BBParamList DeclaredParams();

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  int ReportBadBlock(USHORT dut_mask, ULONG blk) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  int QueryExpOnChipECCState(int blk) override;
  ~BBMgr_Monahans_FX41_MIX() override;

  // Builds the registered scheme of this number with the given values; errors go through their
  // host. Distinct from the registry's static Construct by its second argument.
  BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int unique_id);

  // Spare bytes 0 to 7 of the FlashFX map pages, as the target's loader expects them.
  static const UCHAR kMapSpare[8];

  // ---- data, after the base's
  BadBlockMgr* m_mon_bbm;  // the whole device
  BadBlockMgr* m_ffx_bbm;  // device blocks Mon up to the pool, as its blocks 0 on
  ULONG m_mon_blks;        // Mon: "MONFX41_MIX: Monahans blocks"
  ULONG m_rba_blks;        // Res: "MON: Number of Reserved blocks"

 private:
  // The host as the FlashFX sub-scheme sees it: its host-map block numbers are its own, which
  // lie Mon blocks below this scheme's; everything else is the host's.
  class OffsetHost : public FlashProgAPI {
   public:
    FlashProgAPI* m_host = nullptr;
    ULONG m_offset = 0;

    void PowerSupply1Set(USHORT level, int flag) override { m_host->PowerSupply1Set(level, flag); }
    void PowerSupply2Set(USHORT level, int flag) override { m_host->PowerSupply2Set(level, flag); }
    void PowerSupply3Set(USHORT level, int flag) override { m_host->PowerSupply3Set(level, flag); }
    void PinDriveSet(ULONG pin, int level, int a, int b) override { m_host->PinDriveSet(pin, level, a, b); }
    int SysEvtChk() override { return m_host->SysEvtChk(); }
    void PinConfigSet(ULONG pin, int mode, int flag) override { m_host->PinConfigSet(pin, mode, flag); }
    void MicroSecWait(ULONG us) override { m_host->MicroSecWait(us); }
    void MilliSecWait(ULONG ms) override { m_host->MilliSecWait(ms); }
    BusAddr DUTBaseAddrGet() override { return m_host->DUTBaseAddrGet(); }
    BusAddr GangSktBaseAddrGet() override { return m_host->GangSktBaseAddrGet(); }
    BusAddr CompareDataAddrGet() override { return m_host->CompareDataAddrGet(); }
    BusAddr CompareMaskAddrGet() override { return m_host->CompareMaskAddrGet(); }
    const char* DevParmStringGet(int index) override { return m_host->DevParmStringGet(index); }
    bool OptionFlagGet(int option) override { return m_host->OptionFlagGet(option); }
    BusAddr SingleSktBaseAddrGet() override { return m_host->SingleSktBaseAddrGet(); }
    void NandPinsInit(int count, ULONG we, ULONG oe, ULONG ale, ULONG cle) override {
      m_host->NandPinsInit(count, we, oe, ale, cle);
    }
    int DUTFailStatusSet(AlgorithmTypes::DEV_OP_E op, UCHAR mask, ULONG address, ULONG data) override {
      return m_host->DUTFailStatusSet(op, mask, address, data);
    }
    bool ImageBlockUsedGet(int map, ULONG sector) override { return m_host->ImageBlockUsedGet(map, sector + m_offset); }
    void ImageBlockUsedSet(int map, ULONG sector, bool used) override {
      m_host->ImageBlockUsedSet(map, sector + m_offset, used);
    }
    void HWModeSet(int mode) override { m_host->HWModeSet(mode); }
    void* MemAlloc(ULONG bytes) override { return m_host->MemAlloc(bytes); }
    void MemFree(void* block) override { m_host->MemFree(block); }
    bool SFValueGet(const char* name, ULONG* value) override { return m_host->SFValueGet(name, value); }
    bool SFStringGet(const char* name, char** text) override { return m_host->SFStringGet(name, text); }
    void Post2EvtLog(const char* text) override { m_host->Post2EvtLog(text); }
    bool PinAvailableGet(ULONG pin) override { return m_host->PinAvailableGet(pin); }
    [[noreturn]] void ExceptionThrow(ULONG code, int line, const char* source, const char* message) override {
      m_host->ExceptionThrow(code, line, source, message);
      std::abort();  // the host's own never returns
    }
    void DUTStateSet(int state, int socket) override { m_host->DUTStateSet(state, socket); }
    int* CurrentOpGet() override { return m_host->CurrentOpGet(); }
    int SocketEnabledGet(int socket) override { return m_host->SocketEnabledGet(socket); }
    ULONG WorkSpaceGet(UCHAR** buffer) override { return m_host->WorkSpaceGet(buffer); }
    ULONG ImageBufGet(ULONG offset, UCHAR** buffer, ULONG length) override {
      return m_host->ImageBufGet(offset, buffer, length);
    }
    void SktModeSet(int mode) override { m_host->SktModeSet(mode); }
    BusAddr RegisterAddrGet(int id) override { return m_host->RegisterAddrGet(id); }
    void BBScanDoneSet(bool done) override { m_host->BBScanDoneSet(done); }
    void DevicePoweredSet(bool powered) override { m_host->DevicePoweredSet(powered); }
    void ImageBlockMapUpdate() override { m_host->ImageBlockMapUpdate(); }
    int JobTypeGet() override { return m_host->JobTypeGet(); }
    bool MassStorageStreamCtl(int command, uint64_t* state, uint64_t* position, uint64_t extra) override {
      return m_host->MassStorageStreamCtl(command, state, position, extra);
    }
  };

  // First block of the Monahans pool (D - Res).
  ULONG PoolStart() const { return m_dev_blocks - m_rba_blks; }
  // F: the block just above the FlashFX sub-scheme's walk, in this scheme's numbering; its map
  // pages are image blocks F - 2 and F - 1.
  ULONG FlashFXEnd() const { return m_ffx_bbm->NumBlocksProgGet() + m_mon_blks; }

  OffsetHost m_ffx_host;
};
