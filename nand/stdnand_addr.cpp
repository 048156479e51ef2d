// Device addressing, dies and the bus primitives that every device operation rests on: block
// translation per socket and die, die selection, taking sockets out of the gang and back, the
// command and address cycles of a page access, the ready wait, resets and failure reports.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "nand/NandCommands.h"
#include "nand/NandOptions.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_E;

namespace {
// Written to the gang window before a socket selection changes, when the part asks for it.
const USHORT kDeselectWord = 0x00FF;
}  // namespace

// ---------------------------------------------------------------- bus cycles

// Busy loops between bus cycles; the devices need the time, the bus has no other way to wait.
void StdNand::Pause(int iterations) {
  volatile int i = 0;
  while (i < iterations) {
    const int next = i + 1;
    i = next;
  }
}

void StdNand::CommandCycle(UCHAR cmd) { m_hw_api_p->CommandWrite(cmd); }

void StdNand::AddressCycle(UCHAR value) { m_hw_api_p->AddressWrite(value); }

USHORT StdNand::GangRead() { return m_hw_api_p->GangMismatch(); }

void StdNand::CompareDataSet(USHORT value) { m_hw_api_p->CompareDataSet(value); }

void StdNand::CompareMaskSet(USHORT value) { BusWrite16(m_WindowAddr[7], value); }

USHORT StdNand::CompareMaskGet() { return BusRead16(m_WindowAddr[7]); }

void StdNand::ChipEnable(bool low) { m_hw_api_p->PinSet(PIN_NAME_E(m_pinCE), low ? PIN_LOW : PIN_HIGH); }

bool StdNand::TwoByteRead() const { return NandOpt::Bus(m_DevParms_p) & NandOpt::kBusTwoByteRead; }

int StdNand::AddressBytes(const ULONG* dieBlk, ULONG page, ULONG column, bool rowOnly, USHORT bytes[5][4]) const {
  const int columns = m_AleStyle <= 1 ? 1 : 2;
  int rows;
  switch (m_AleStyle) {
    case 0: rows = 2; break;
    case 1: case 3: case 5: case 6: case 7: rows = 3; break;
    case 2: case 4: rows = 2; break;
    default: return 0;  // Initialize refuses such a code
  }
  int n = 0;
  if (!rowOnly)
    for (int c = 0; c < columns; ++c, ++n)
      for (int d = 0; d < 4; ++d) bytes[n][d] = USHORT((column >> (8 * c)) & 0xFF);
  for (int r = 0; r < rows; ++r, ++n)
    for (int d = 0; d < 4; ++d) {
      const ULONG row = dieBlk[d] * m_PagesPerBlk + (page & 0xFFFF);
      bytes[n][d] = USHORT((row >> (8 * r)) & 0xFF);
    }
  return n;
}

void StdNand::AddressCycles(const ULONG* dieBlk, ULONG page, ULONG column, bool rowOnly) {
  USHORT bytes[5][4];
  const int n = AddressBytes(dieBlk, page, column, rowOnly, bytes);
  // Each DUT takes its own byte in the same cycle; with bus option kBusPerSocketAddress the controller is
  // driven the same way through its per-DUT data registers.
  for (int k = 0; k < n; ++k) m_hw_api_p->AddrWriteSet(bytes[k]);
}

// ---------------------------------------------------------------- translation and dies

int StdNand::BlockNumTranslate(ULONG blk, ULONG* phys, ULONG* dieBlk, ULONG* die) {
  bool in_image = false;
  if (phys && m_bb_mgr_p) in_image = blk < m_bb_mgr_p->NumBlocksProgGet() || blk < m_bb_mgr_p->NumBlocksReadGet();
  ULONG work[4];
  for (int d = 0; d < 4; ++d) {
    work[d] = (!phys || in_image) ? blk : phys[d];
    dieBlk[d] = work[d];
    if (phys) phys[d] = work[d];
    if (die) die[d] = 0;
  }
  int answer = 1;
  if (phys && in_image) {
    m_bb_mgr_p->BlockNumTranslate(blk, work);
    // A device block beyond the device must never reach the bus: the sockets that would take it
    // fail with the operation in hand and the others go on.
    const USHORT taking = USHORT((LM_Phapi::ActiveDUTMaskGet() | m_DisabledDuts) & 0x0F);
    UCHAR beyond = 0;
    for (int d = 0; d < 4; ++d) {
      if (work[d] < m_DevBlocks || !(taking & (1u << d))) continue;
      PostF("Image block %u translates to block 0x%X beyond the device on Skt%d\n", unsigned(blk), unsigned(work[d]),
            4 - d);
      beyond |= UCHAR(1u << d);
    }
    if (beyond && MisCompare(m_CurrentDevOp, beyond, DeviceAddrCompute(blk, 0), 0) == 0) answer = 0;
    for (int d = 0; d < 4; ++d) {
      phys[d] = work[d];
      if (work[d] >= m_DevBlocks) work[d] = 0;  // the socket is out of the job
    }
  }
  const ULONG die_opts = NandOpt::Die(m_DevParms_p);
  for (int d = 0; d < 4; ++d) {
    for (int k = 0; m_pDieInfo && k < NumDies(); ++k) {
      const NandDieInfo& info = m_pDieInfo[k];
      if (work[d] < info.DieFirstBlk || work[d] > info.DieLastBlk) continue;
      if (die) die[d] = ULONG(k);
      dieBlk[d] = (die_opts & NandOpt::kDieSubtractStartBlk) ? work[d] - info.DieFirstBlk : work[d];
      break;
    }
  }
  return answer;
}

int StdNand::CheckDieExist(ULONG die, ULONG* dies) {
  if (NumDies() <= 1 || !dies) return 1;
  for (int d = 0; d < 4; ++d)
    if (dies[d] == die) return 1;
  return 0;
}

int StdNand::SwitchToDie(ULONG die, ULONG* dies) {
  if (NumDies() <= 1) return 1;
  if (die >= ULONG(NumDies()) || !m_pDieInfo) return 0;
  ChipEnable(false);
  ULONG keep = 0xFF;
  if (dies) {
    keep = 0;
    for (int d = 0; d < 4; ++d)
      if (dies[d] == die) keep |= 1u << d;
  }
  if (!SetDutsState(keep)) return 0;
  m_pinCE = m_pDieInfo[die].DieCePin;
  ChipEnable(true);
  m_ExpDeviceId = USHORT(m_pDieInfo[die].DieDevId);
  return 1;
}

// ---------------------------------------------------------------- sockets in and out of the gang

bool StdNand::SetDutsState(ULONG mask) {
  if (NandOpt::Reset(m_DevParms_p) & NandOpt::kResetGangFFBeforeSelect)
    m_hw_api_p->GangWrite(kDeselectWord);
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  int count = __builtin_popcount(active & 0x0F);
  for (int d = 0; d < 4; ++d) {
    const ULONG bit = 1u << d;
    const int socket = GetSocketEnumFromWord(USHORT(4 - d));
    const bool is_active = (active & bit) != 0;
    if ((mask & bit) && !is_active && (m_DisabledDuts & bit)) {
      m_FlashProgAPI_p->DUTStateSet(1, socket);
      m_DisabledDuts &= ~bit;
      ++count;
      if (m_bDutSpecificCE) ChipEnable(true);
    } else if (!(mask & bit) && is_active) {
      m_FlashProgAPI_p->DUTStateSet(4, socket);
      m_DisabledDuts |= bit;
      --count;
      if (m_bDutSpecificCE) {
        ChipEnable(false);
        ChipEnable(true);
      }
    }
  }
  return count > 0;
}

void StdNand::DisableAllDutsExcept(int keep, bool* wasOn) {
  for (int d = 0; d < 4; ++d) {
    wasOn[d] = false;
    const int socket = GetSocketEnumFromWord(USHORT(4 - d));
    if (d != keep && m_FlashProgAPI_p->SocketEnabledGet(socket) == 1) {
      m_FlashProgAPI_p->DUTStateSet(4, socket);
      wasOn[d] = true;
    }
  }
}

void StdNand::EnableDutsExcept(int skip, bool* wasOn) {
  for (int d = 0; d < 4; ++d) {
    const int socket = GetSocketEnumFromWord(USHORT(4 - d));
    m_FlashProgAPI_p->SocketEnabledGet(socket);
    if (d != skip && wasOn[d]) m_FlashProgAPI_p->DUTStateSet(1, socket);
  }
}

// ---------------------------------------------------------------- page access, ready, resets

int StdNand::BlkAddSet(UCHAR cmd, bool waitAndRepeat, ULONG blk, ULONG* dieBlk, ULONG page, ULONG polls,
                       bool rowOnly) {
  const int address = int(DeviceAddrCompute(blk, page));
  if (BusyWait(int(polls), AlgorithmTypes::READ, address, true)) return 1;
  if ((m_bResetBeforeProg && cmd == NandCmd::kProgram) ||
      (m_bResetBeforeRead && (cmd == NandCmd::kRead || cmd == NandCmd::kReadConfirm))) {
    if (ResetCycle()) return 1;
  }
  if (m_AleStyle <= 7) {
    CommandCycle(cmd);
    if (NandOpt::Bus(m_DevParms_p) & NandOpt::kBusCePulseAfterCmd) {
      ChipEnable(false);
      ChipEnable(true);
    }
    AddressCycles(dieBlk, page, 0, rowOnly);
  }
  if (waitAndRepeat) {
    if (BusyWait(int(polls), AlgorithmTypes::READ, address, true)) return 1;
    CommandCycle(cmd);  // back to data output after the status polls
  }
  return 0;
}

int StdNand::BlkAddSet(UCHAR cmd, bool waitAndRepeat, ULONG blk, ULONG page, ULONG polls, bool rowOnly) {
  ULONG dieBlk[4];
  BlockNumTranslate(blk, nullptr, dieBlk, nullptr);
  return BlkAddSet(cmd, waitAndRepeat, blk, dieBlk, page, polls, rowOnly);
}

void StdNand::GenerateDevAddr(ULONG* dieBlk, ULONG page, ULONG* out) {
  if (m_AleStyle > 7) return;
  ULONG rows[3] = {0, 0, 0};
  for (int d = 0; d < 4; ++d) {
    const ULONG row = page + dieBlk[d] * m_PagesPerBlk;
    for (int r = 0; r < 3; ++r) rows[r] |= ((row >> (8 * r)) & 0xFF) << (8 * d);
  }
  const int first = m_AleStyle <= 1 ? 1 : 2;
  for (int k = 0; k < 5; ++k) out[k] = 0;
  for (int r = 0; r < 3 && first + r < 5; ++r) out[first + r] = rows[r];
}

int StdNand::MisCompare(DEV_OP_E op, UCHAR failMask, ULONG address, USHORT data) {
  if (failMask == 0) return m_DisabledDuts ? 1 : 0;
  LM_Phapi::SocketFailStatusSet(op, failMask, address);
  const int left = m_FlashProgAPI_p->DUTFailStatusSet(op, failMask, address, data);
  return m_DisabledDuts ? 1 : left;
}

int StdNand::ResetDie() {
  if (ResetCycle()) return 1;
  ULONG zero[4] = {0, 0, 0, 0};
  if (BlkAddSet(NandCmd::kRead, true, 0, zero, 0, m_read_timeout, false)) return 1;
  ChipEnable(false);
  return 0;
}

int StdNand::ResetDevice() {
  int result = 0;
  for (int die = 0; die < NumDies(); ++die) {
    SwitchToDie(ULONG(die), nullptr);
    if (ResetDie()) {
      result = 1;
      break;
    }
  }
  SwitchToDie(0, nullptr);
  ChipEnable(false);
  return result;
}

// ---------------------------------------------------------------- shared checks

bool StdNand::RequireSetUp(int line) {
  if (m_hw_api_p && m_bb_mgr_p && m_FlashProgAPI_p) return true;
  Fail(ERR_ASSERT, line, "not intialized");
  return false;
}
