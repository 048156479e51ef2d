// Power sequencing: power-up prepares controller and pins, switches the supplies on in the order
// the part needs, resets every die, checks the IDs, scans all sockets for bad blocks and hands
// the result to the scheme; power-down scans again, fails the sockets whose bad blocks changed
// during the job, lets the scheme clean up and switches pins and supplies off.
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NandOptions.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

namespace {
// The adapter on which board pin 0xB3 is left alone (device support data).
const ULONG kAdapterKeepsPinB3 = 618;
const ULONG kPinPowerSwitch = 12, kPinB3 = 0xB3;
}  // namespace

int StdNand::PowerUp() {
  if (!RequireSetUp(__LINE__)) return 0;
  dbgprintf("StdNand::PowerUp\n");
  m_CurrentDevOp = AlgorithmTypes::READ;
  SetUpPrePowerUp();
  FlashProgAPI* host = m_FlashProgAPI_p;
  if (m_DevParms_p->DieOptions & NandOpt::kDieSupply3First) {
    host->PowerSupply3Set(m_DevParms_p->Vcc3, 0);
    host->PowerSupply1Set(m_DevParms_p->Vcc1, 0);
  } else {
    host->PowerSupply1Set(m_DevParms_p->Vcc1, 0);
    host->PowerSupply3Set(m_DevParms_p->Vcc3, 0);
  }
  host->PowerSupply2Set(m_DevParms_p->Vcc2, 1);
  SetUpPostPowerUp();
  m_StreamPos = ~uint64_t(0);
  return 0;
}

void StdNand::SetUpPrePowerUp() {
  dbgprintf("StdNand::SetUpPrePowerUp\n");
  FlashProgAPI* host = m_FlashProgAPI_p;
  m_DisabledDuts = 0;
  m_Cycle.m_PowerUpFlags = 0xFF;
  m_ChipECCState = 0xF0;
  for (ULONG& left : m_BlockErrBitsLeft) left = ~ULONG(0);
  std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
  m_ExpDeviceId = m_DevParms_p->DeviceId;
  ControllerSetUp();
  if (host->PinAvailableGet(m_pinSE)) host->PinDriveSet(m_pinSE, 0, 0, 0);
  host->PinDriveSet(kPinPowerSwitch, 0, 0, 0);
  if (m_DevParms_p->AdapterId != kAdapterKeepsPinB3) host->PinDriveSet(kPinB3, 0, 0, 0);
  ChipEnable(false);
}

void StdNand::SetUpPostPowerUp() {
  dbgprintf("StdNand::SetUpPostPowerUp\n");
  FlashProgAPI* host = m_FlashProgAPI_p;
  Pause(10000);
  SwitchToDie(0, nullptr);
  host->PinDriveSet(kPinPowerSwitch, 1, 0, 0);
  if (m_DevParms_p->AdapterId != kAdapterKeepsPinB3) host->PinDriveSet(kPinB3, 0, 0, 0);
  ChipEnable(false);
  host->DevicePoweredSet(true);
  Platform().DelayMs(10);
  if (ResetDevice()) return Fail(ERR_PARAM, __LINE__, "Unknown error calling ResetDie");
  // Its failing sockets are already out of the job; the scan goes on with the others.
  if (!m_bCloseSafetyIDCheck) IDCheckLoop(256);
  if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p)) return Fail(ERR_PARAM, __LINE__, "Unknown error calling BadBlockMemUpdate");
  m_Cycle.m_bPrimaryScanned = true;

  m_Cycle.m_MarkBadResult =
      m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadCount_p, m_MarkBadList_p, m_MarkPageBuf_p, &m_MarkPageCount);
  if (m_Cycle.m_MarkBadResult != 2) {
    if (m_ScanBadBlockInfo_p) return Fail(ERR_PARAM, __LINE__, "Memory Leak Detected");
    m_ScanBadBlockInfo_p = new (std::nothrow) UCHAR[m_DevBlocks];
    if (!m_ScanBadBlockInfo_p) return Fail(ERR_PARAM, __LINE__, "No enough memory m_ScanBadBlockInfo_p");
    std::memcpy(m_ScanBadBlockInfo_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
    AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
  }
  m_bb_mgr_p->NewDevicesNotify();
  const HAND_OVER_E handed = HandOverBadBlocks(m_bb_mgr_p, m_PrimaryBadBlockInfo_p, m_DevBlocks, true);
  if (handed == HAND_OVER_REPORT_FAILED) return Fail(ERR_PARAM, __LINE__, "Unknown error calling ReportBadBlock");
  if (handed == HAND_OVER_REFUSED) return Fail(ERR_PARAM, __LINE__, "unexpected number or position of bad blocks see eventlog");
  if (ResetDevice()) return Fail(ERR_PARAM, __LINE__, "Unknown error calling ResetDie");
  PreProgVeriBlocksFlagRestore();
}

int StdNand::PowerDown() {
  if (!RequireSetUp(__LINE__)) return 0;
  dbgprintf("StdNand::PowerDown()\n");
  FlashProgAPI* host = m_FlashProgAPI_p;
  m_CurrentDevOp = AlgorithmTypes::READ;
  SwitchToDie(0, nullptr);
  ResetDevice();

  UCHAR changed = 0;
  // Without a power-up scan (a job whose set-up stopped) there is nothing to compare with.
  if (m_Cycle.m_bPrimaryScanned && m_bCheckBBMarkInData && host->SysEvtChk() == 0 &&
      BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
    if (m_Cycle.m_MarkBadResult == 1 || (m_Cycle.m_MarkBadResult != 2 && m_Cycle.m_bNewMarksWritten))
      AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
    // The table's bits are DUT bits: compare them within the active DUT mask.
    const UCHAR active = UCHAR(LM_Phapi::ActiveDUTMaskGet() & 0x0F);
    for (ULONG blk = 0; blk < m_DevBlocks; ++blk) {
      const UCHAR was = m_PrimaryBadBlockInfo_p[blk], now = m_SecondaryBadBlockInfo_p[blk];
      const UCHAR diff = UCHAR((was ^ now) & active);
      if (!diff) continue;
      PostF("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", int(blk), unsigned(was), unsigned(now));
      changed |= diff;
    }
  }
  if (changed) MisCompare(AlgorithmTypes::READ, changed, 0, 0);

  // The cycle is over: nothing of it (scan, marks, pending page) reaches the next one.
  ResetPowerCycle();
  std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
  delete[] m_ScanBadBlockInfo_p;
  m_ScanBadBlockInfo_p = nullptr;  // the next power-up takes a new copy
  // Absent when the job's Initialize stopped before it; the host still powers the job down.
  if (m_MarkPageBuf_p) std::memset(m_MarkPageBuf_p, 0xFF, m_PageBytes);
  m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadCount_p, m_MarkBadList_p);

  ChipEnable(false);
  host->PinDriveSet(kPinPowerSwitch, 0, 0, 0);
  Pause(1000);
  host->DevicePoweredSet(false);
  host->PowerSupply1Set(0, 0);
  host->PowerSupply2Set(0, 0);
  host->PowerSupply3Set(0, 1);
  if (m_hw_api_p->SpeedUpInstalled()) m_hw_api_p->RD_Reset();
  return 0;
}
