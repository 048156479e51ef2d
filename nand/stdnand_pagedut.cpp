// One page programmed on one socket alone (the bad-block scan's zero fill and the marking of bad
// blocks), the gang page transfer it uses, and the restoring of the host's block-map flags of the
// blocks that the scheme programs before the image.
#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

namespace {
const ULONG kBusOptMaskIrqOnGangWrite = 0x10;
}  // namespace

void StdNand::PageProgramGang(UCHAR* data, ULONG words) {
  if (m_DataWidth == 16) {
    m_hw_api_p->DataWriteBuff16(reinterpret_cast<const USHORT*>(data), words);
    return;
  }
  const bool mask_irq = m_DevParms_p && (m_DevParms_p->BusOptions & kBusOptMaskIrqOnGangWrite);
  const uint32_t state = mask_irq ? Platform().ExtInterruptsMask() : 0;
  m_hw_api_p->DataWriteBuff8(data, words);
  if (mask_irq) Platform().ExtInterruptsRestore(state);
}

int StdNand::PageProgramDut(int dut, ULONG block, ULONG* dieBlocks, ULONG page, UCHAR* data, ULONG words) {
  bool was_on[4];
  ChipEnable(false);
  DisableAllDutsExcept(dut, was_on);
  ChipEnable(false);
  ChipEnable(true);
  const ULONG polls = m_DevParms_p ? m_DevParms_p->ProgBusyLimit : 0;
  int result = 0;
  if (BlkAddSet(0x80, false, block, dieBlocks, page, polls, false)) {
    result = 2;
  } else if (m_FlashProgAPI_p->SysEvtChk()) {
    result = 1;
  } else {
    PageProgramGang(data, words);
    CommandCycle(0x10);
    Pause(10);
    // The status byte is not read: a socket that stays busy fails through the wait.
    BusyWait(int(polls), AlgorithmTypes::DEV_OP_PROGRAM, int(DeviceAddrCompute(block, page)), true);
  }
  for (int d = 0; d < 4; ++d)
    if (d != dut && was_on[d]) m_FlashProgAPI_p->DUTStateSet(1, int(BadBlockMgr::SocketNumChange(ULONG(d + 1))));
  ChipEnable(false);
  ChipEnable(true);
  return result;
}

void StdNand::PreProgVeriBlocksFlagRestore() {
  if (!m_PreProgBuf_p || !m_bb_mgr_p) return;
  const int n = m_bb_mgr_p->GetNumBlocksPreProg();
  for (int i = 0; i < n; ++i) {
    if (!m_PreProgBuf_p[i]) continue;
    ULONG phys[4];
    const ULONG j = m_bb_mgr_p->GetPreProgBlock(ULONG(i), phys);
    if (j >= m_ImgBlocks) continue;
    m_FlashProgAPI_p->ImageBlockUsedSet(1, ULONG(j + m_SectorOffset), true);
    m_PreProgBuf_p[i] = 0;
  }
}
