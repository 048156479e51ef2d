// The page operations that every walk rests on, each one bus sequence: wait for the status,
// program a page, start a page read and erase a block, with the command bytes named once.
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NANDAPI.h"
#include "nand/NandCommands.h"
#include "nand/NandOptions.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_E;
using AlgorithmTypes::DEV_OP_PROGRAM;

// ---------------------------------------------------------------- status

USHORT StdNand::StatusPoll(USHORT expected, USHORT ignored, int64_t polls, int pause, bool repeat) {
  CompareDataSet(expected);
  CompareMaskSet(ignored);
  CommandCycle(NandCmd::kStatus);
  USHORT mismatch = 0;
  for (int64_t i = 0; i < polls; ++i) {
    mismatch = GangRead();
    if (!mismatch) return 0;
    if (repeat) CommandCycle(NandCmd::kStatus);
    Pause(pause);
  }
  return mismatch;
}

int StdNand::BusyWait(int polls, DEV_OP_E op, int address, bool report) {
  const bool repeat = NandOpt::Die(m_DevParms_p) & NandOpt::kDieRepeatCommands;
  const USHORT mismatch = StatusPoll(m_ReadyMask, USHORT(~m_ReadyMask), polls, 10, repeat);
  if (!mismatch) return 0;
  if (!report) return 1;
  return MisCompare(op, UCHAR(mismatch & 0xFF), ULONG(address), 0) == 0 ? 1 : 0;
}

USHORT StdNand::PassedStatus() const { return USHORT(m_ReadyMask | NandCmd::kStatusNotProtected); }

USHORT StdNand::PassedStatusIgnored() const {
  // Ready, not write-protected and passed; nothing else of the status byte counts.
  return USHORT(~(m_ReadyMask | NandCmd::kStatusNotProtected | NandCmd::kStatusFail));
}

UCHAR StdNand::PollProgStatus() {
  const bool repeat = (m_DevParms_p->DieOptions & NandOpt::kDieRepeatCommands) != 0;
  return UCHAR(StatusPoll(PassedStatus(), PassedStatusIgnored(), m_DevParms_p->ProgBusyLimit, 10, repeat) & 0x0F);
}

int StdNand::ResetCycle() {
  ChipEnable(false);
  ChipEnable(true);
  CommandCycle(NandCmd::kReset);
  return BusyWait(int(m_reset_timeout), AlgorithmTypes::READ, 0, true);
}

// ---------------------------------------------------------------- a programmed page's status

void StdNand::NotePageSent(ULONG block, ULONG* dieBlocks, ULONG page) {
  m_Cycle.m_ProgPending = true;
  m_LastProgBlk = block;
  m_LastProgPage = page;
  for (int d = 0; d < 4; ++d) m_LastProgDieBlk[d] = dieBlocks ? dieBlocks[d] : 0;
}

int StdNand::CollectProgStatus() {
  if (!m_Cycle.m_ProgPending) return 0;
  m_Cycle.m_ProgPending = false;
  return GetProgResult(m_LastProgBlk, m_LastProgDieBlk, m_LastProgPage);
}

int StdNand::GetProgResult(ULONG block, ULONG*, ULONG page) {
  UCHAR failing;
  if (!m_Cycle.m_InSmWalk) {
    Pause(int(m_uSdelayBusyPoll * 10));
    failing = PollProgStatus();
  } else {
    // The state machine's byte also carries its time-out bits (4-7): only the DUT bits of
    // sockets still in the job may reach the fail records.
    failing = UCHAR(m_hw_api_p->SM_ProgData_GetResult() & 0x0F & LM_Phapi::ActiveDUTMaskGet());
  }
  if (!failing) return 0;
  dbgprintf("Program fail, log_blk %d, page %d\n", int(block), int(page));
  return MisCompare(DEV_OP_PROGRAM, failing, DeviceAddrCompute(block, page), PassedStatus()) ? 0 : 6;
}

int StdNand::ProgStatusCheck() {
  m_Cycle.m_ProgPending = false;
  return PageProgStatus(m_LastProgBlk, m_LastProgPage);
}

int StdNand::PageProgStatus(ULONG block, ULONG page) {
  const UCHAR failing = PollProgStatus();
  if (!failing) return 0;
  return MisCompare(DEV_OP_PROGRAM, failing, DeviceAddrCompute(block, page), PassedStatus()) ? 0 : PAGE_PROGRAM_FAILED;
}

// ---------------------------------------------------------------- program a page

void StdNand::PerDutCycles(UCHAR* const* data, ULONG words, ULONG k) {
  // One cycle in which each DUT takes its own unit k; a socket without a buffer gets the erased
  // value (it is out of the gang for the page anyway).
  USHORT units[4];
  for (int d = 0; d < 4; ++d) {
    units[d] = m_DataWidth == 16 ? 0xFFFF : 0xFF;
    if (data[d] && k < words)
      units[d] = m_DataWidth == 16 ? reinterpret_cast<const USHORT*>(data[d])[k] : data[d][k];
  }
  m_hw_api_p->PerDutCycle(units);
}

void StdNand::PageProgramSet(UCHAR* const* data, ULONG words) {
  const USHORT sel = m_hw_api_p->PerDutSelect();
  for (ULONG k = 0; k < words; ++k) PerDutCycles(data, words, k);
  m_hw_api_p->PerDutRestore(sel);
}

void StdNand::PageProgramGang(UCHAR* data, ULONG words) {
  if (m_DataWidth == 16) {
    m_hw_api_p->DataWriteBuff16(reinterpret_cast<const USHORT*>(data), words);
    return;
  }
  const bool mask_irq = NandOpt::Bus(m_DevParms_p) & NandOpt::kBusReadConfirmAgain;
  const uint32_t state = mask_irq ? Platform().ExtInterruptsMask() : 0;
  m_hw_api_p->DataWriteBuff8(data, words);
  if (mask_irq) Platform().ExtInterruptsRestore(state);
}


StdNand::PAGE_RESULT_E StdNand::ProgramPage(ULONG blk, ULONG* dieBlk, ULONG page, const PageSource& src, ULONG polls,
                                            unsigned form) {
  if (BlkAddSet(NandCmd::kProgram, false, blk, dieBlk, page, polls, false)) return PAGE_ADDRESS_FAILED;
  if ((form & PROGRAM_EVENT_CHECK) && m_FlashProgAPI_p->SysEvtChk()) return PAGE_STOPPED;
  if (src.per_socket)
    PageProgramSet(src.data, src.words);
  else
    PageProgramGang(src.data[0], src.words);
  CommandCycle(NandCmd::kProgramConfirm);
  Pause(10);
  if ((form & PROGRAM_WAIT) &&
      BusyWait(int(polls), AlgorithmTypes::DEV_OP_PROGRAM, int(DeviceAddrCompute(blk, page)), true))
    return PAGE_PROGRAM_FAILED;
  return PAGE_DONE;
}

// ---------------------------------------------------------------- start a page read

StdNand::READ_START_E StdNand::PageReadStart(ULONG blk, ULONG* dieBlk, ULONG page, unsigned form) {
  if (!TwoByteRead())
    return BlkAddSet(NandCmd::kRead, true, blk, dieBlk, page, m_read_timeout, false) ? READ_ADDRESS_FAILED
                                                                                    : READ_STARTED;
  const bool mask_irq = (form & READ_MASK_IRQ) && (NandOpt::Die(m_DevParms_p) & NandOpt::kDieMaskIrqOnRead);
  const uint32_t state = mask_irq ? Platform().ExtInterruptsMask() : 0;
  if (BlkAddSet(NandCmd::kRead, false, blk, dieBlk, page, m_read_timeout, false)) {
    if (mask_irq) Platform().ExtInterruptsRestore(state);
    return READ_ADDRESS_FAILED;
  }
  CommandCycle(NandCmd::kReadConfirm);
  if (mask_irq) Platform().ExtInterruptsRestore(state);
  if (BusyWait(int(m_read_timeout), AlgorithmTypes::READ, int(DeviceAddrCompute(blk, page)), true))
    return READ_WAIT_FAILED;
  CommandCycle(NandCmd::kRead);  // back to data output after the status polls
  if ((form & READ_REPEAT_CONFIRM) && (NandOpt::Bus(m_DevParms_p) & NandOpt::kBusReadConfirmAgain))
    CommandCycle(NandCmd::kReadConfirm);
  Pause(10);
  return READ_STARTED;
}

// ---------------------------------------------------------------- erase a block

bool StdNand::EraseBlockStart(ULONG blk, ULONG* dieBlk, bool confirmAnyway) {
  const bool addressed = BlkAddSet(NandCmd::kErase, false, blk, dieBlk, 0, m_read_timeout, true) == 0;
  if (addressed || confirmAnyway) CommandCycle(NandCmd::kEraseConfirm);
  return addressed;
}

USHORT StdNand::EraseStatusPoll(ULONG polls) {
  // The erase's own wait: no repeated status command, longer pauses.
  return StatusPoll(PassedStatus(), PassedStatusIgnored(), polls, 100, false);
}
