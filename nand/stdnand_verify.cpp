// Verify: the program walk reading back. Each socket passes a page when it returns the data the
// scheme gives for it, or when its bit errors stay within the page allowance and what is left of
// the block allowance. Allowances are unsigned: the schemes' -1 means no limit.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_VERIFY;

namespace {
const ULONG kBusOptRepeatReadConfirm = 0x10;
const ULONG kResetOptResetDieAfterVerifyBlock = 0x10;
const ULONG kDieOptMaskIrqOnRead = 0x40000000u;
const ULONG kProgCtrlPerDutCompare = 0x8;
const ULONG kFiniteBlockAllowance = 0x0FFFFFFF;
const int kCurrentOpRead = 13;
const int kCurrentOpProgramVerify = 10;

}  // namespace

// ---------------------------------------------------------------- allowances

void StdNand::SetPageAllowance(ULONG block) {
  const ULONG job = m_ErrBitsPerPage[1];
  const ULONG scheme = ULONG(m_bb_mgr_p->ErrorBitsAllowedPerSector(int(block)));
  m_ErrBitsPerPage[0] = job < scheme ? job : scheme;
  const ULONG per_block = ULONG(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(int(block)));
  for (ULONG& left : m_BlockErrBitsLeft) left = per_block;
}

bool StdNand::VerifyAllowsBlock(ULONG block) {
  if (ULONG(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(int(block))) >= kFiniteBlockAllowance) return true;
  dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
  Fail(ERR_CANNOT_RUN, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on KXI");
  return false;
}

USHORT StdNand::ProcessVerifyBitFail(ULONG block, ULONG page, USHORT failing, int* counts) {
  USHORT result = counts ? 0 : failing;
  ULONG reg = 0;
  if (!counts) {
    reg = BusRead32(m_hw_api_p->m_SM_BITERR_REG);
    if (reg == 0) return failing;
  }
  const ULONG allowed = m_ErrBitsPerPage[0];
  for (int d = 0; d < 4; ++d) {
    ULONG e;
    if (counts) {
      if (counts[d] <= 0) continue;
      e = ULONG(counts[d]);
    } else {
      // A DUT that timed out has no count to excuse it.
      if (!(failing & (1u << d)) || (failing & (1u << (d + 4)))) continue;
      e = (reg >> (4 * d)) & 0xF;
    }
    ULONG& left = m_BlockErrBitsLeft[d];
    if (e <= allowed && e <= left) {
      result = USHORT(result & ~(1u << d));
      dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", int(block), int(page), 4 - d, int(e));
    } else {
      if (counts) result = USHORT(result | (1u << d));
      PostF("Verify blk %d page %d - fail Skt%d (%d bit-errors)", int(block), int(page), 4 - d, int(e));
    }
    if (left < e) {
      PostF("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this block)",
            int(block), int(page), 4 - d, int(e), int(left));
      left = 0;
    } else {
      left -= e;
    }
  }
  return result;
}

ULONG StdNand::ComparedWords(ULONG words, bool onChipEcc) {
  // With the device's on-chip ECC the spare area is the device's own.
  if (onChipEcc) words -= words > m_SpareWords ? m_SpareWords : words;
  return words;
}

// ---------------------------------------------------------------- page compares

int StdNand::PageVerifyGang(ULONG block, ULONG page, UCHAR* data, ULONG words) {
  CompareMaskSet(m_DefBBMarkCompMask);
  const ULONG allowed = m_ErrBitsPerPage[0];
  ULONG record[4] = {0, 0, 0, 0};
  USHORT failing;
  if (allowed) {
    failing = m_DataWidth == 16
                  ? m_hw_api_p->DataCompareBuff16(reinterpret_cast<const USHORT*>(data), words, int(allowed), record)
                  : m_hw_api_p->DataCompareBuff8(data, words, int(allowed), record);
    int counts[4] = {0, 0, 0, 0};
    for (int d = 0; d < 4; ++d)
      if (failing & (1u << d)) counts[d] = int(record[d] >> 24);
    ProcessVerifyBitFail(block, page, 0, counts);
  } else {
    failing = m_DataWidth == 16 ? m_hw_api_p->DataCompareBuff16(reinterpret_cast<const USHORT*>(data), words)
                                : m_hw_api_p->DataCompareBuff8(data, words);
  }
  failing &= 0x0F;
  if (!failing) return 0;
  const USHORT last = BusRead16(m_hw_api_p->m_COMP_DATA_REG);
  const int left = MisCompare(DEV_OP_VERIFY, UCHAR(failing), DeviceAddrCompute(block, page), last);
  if (allowed) {
    for (int d = 0; d < 4; ++d) {
      if (!(failing & (1u << d))) continue;
      PostF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", d, int(record[d] >> 24),
            int(record[d] & 0xFFFFFF), int(block), int(page));
    }
  }
  return left ? 0 : 11;
}

int StdNand::PageVerifySet(ULONG block, ULONG page, UCHAR** data, ULONG words) {
  CompareMaskSet(m_DefBBMarkCompMask);
  const ULONG allowed = m_ErrBitsPerPage[0];
  const USHORT width_mask = m_DataWidth == 16 ? 0xFFFF : 0x00FF;
  int counts[4] = {0, 0, 0, 0};
  ULONG first_over[4] = {0, 0, 0, 0};  // unit at which a DUT first went over the page allowance
  ULONG last_mismatch = 0;
  const USHORT ctrl = BusRead16(m_hw_api_p->m_PROG_CTRL_REG);
  for (ULONG k = 0; k < words; ++k) {
    // Each DUT against its own expected unit.
    USHORT expected[4];
    for (int d = 0; d < 4; ++d) {
      expected[d] = width_mask;
      if (data[d]) expected[d] = m_DataWidth == 16 ? reinterpret_cast<const USHORT*>(data[d])[k] : data[d][k];
      BusWrite16(m_hw_api_p->m_DUT_DATA_REG[d], expected[d]);
    }
    BusWrite16(m_hw_api_p->m_PROG_CTRL_REG, USHORT(ctrl | kProgCtrlPerDutCompare));
    const USHORT mismatch = GangRead();
    BusWrite16(m_hw_api_p->m_PROG_CTRL_REG, ctrl);
    if (!mismatch) continue;
    last_mismatch = k;
    for (int d = 0; d < 4; ++d) {
      if (!(mismatch & (1u << d)) || ULONG(counts[d]) > allowed) continue;
      const USHORT got = BusRead16(m_DutReadReg[d]);
      counts[d] += __builtin_popcount(unsigned((expected[d] ^ got) & width_mask));
      if (ULONG(counts[d]) > allowed) first_over[d] = k;
    }
  }
  for (int d = 0; d < 4; ++d) BusWrite16(m_hw_api_p->m_DUT_DATA_REG[d], 0);
  // The block allowance is charged once, with the page's count.
  const USHORT failing = USHORT(ProcessVerifyBitFail(block, page, 0, counts) & 0x0F);
  if (!failing) return 0;
  int result = 0;
  for (int d = 0; d < 4 && result == 0; ++d) {
    if (!(failing & (1u << d))) continue;
    const ULONG k = ULONG(counts[d]) > allowed ? first_over[d] : last_mismatch;
    if (allowed) {
      PostF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", d, counts[d], int(k),
            int(block), int(page));
    }
    if (!MisCompare(DEV_OP_VERIFY, UCHAR(1u << d), DeviceAddrCompute(block, page) + k, 0)) result = 11;
  }
  return result;
}

void StdNand::GetDutsValue(USHORT* out) {
  for (int d = 0; d < 4; ++d) out[d] = m_DutReadReg[d] ? BusRead16(m_DutReadReg[d]) : 0;
}

// ---------------------------------------------------------------- page reads

int StdNand::ReadPageSoftware(ULONG block, ULONG* dieBlocks, ULONG page) {
  if (!TwoByteRead()) return BlkAddSet(0x00, true, block, dieBlocks, page, m_read_timeout, false) ? 2 : 0;
  const bool mask_irq = (m_DevParms_p->DieOptions & kDieOptMaskIrqOnRead) != 0;
  const uint32_t state = mask_irq ? Platform().ExtInterruptsMask() : 0;
  int result = 0;
  if (BlkAddSet(0x00, false, block, dieBlocks, page, m_read_timeout, false)) {
    result = 2;
  } else {
    CommandCycle(0x30);
    if (mask_irq) Platform().ExtInterruptsRestore(state);
    if (BusyWait(int(m_read_timeout), AlgorithmTypes::READ, int(DeviceAddrCompute(block, page)), true)) return 2;
    CommandCycle(0x00);  // back to data output after the status reads
    if (m_DevParms_p->BusOptions & kBusOptRepeatReadConfirm) CommandCycle(0x30);
    Pause(10);
    return 0;
  }
  if (mask_irq) Platform().ExtInterruptsRestore(state);
  return result;
}

// ---------------------------------------------------------------- one block

int StdNand::VerifyBlock_Std(ImagePageInfo& info, ULONG block, ULONG* dieBlocks) {
  SetPageAllowance(block);
  if (!VerifyAllowsBlock(block)) return 11;
  const bool on_chip_ecc = QueryExpOnChipECCState(int(block)) != 0;
  int result = 0;
  for (ULONG p = 0; p < m_PagesPerBlk && result == 0; ++p) {
    ULONG words;
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    const UCHAR taking = PageFetch(info, block, p, words, mode, data);
    if ((taking & 0x0F) == 0) continue;
    words = ComparedWords(words, on_chip_ecc);
    const bool partial = (taking & 0x0F) != 0x0F;
    if (partial) SetDutsState(taking);
    result = ReadPageSoftware(block, dieBlocks, p);
    if (result == 0)
      result = mode == BadBlockMgr::DATA_MODE_COMMON ? PageVerifyGang(block, p, data[0], words)
                                                      : PageVerifySet(block, p, data, words);
    if (partial) SetDutsState(0xFF);
  }
  if (result == 0 && (m_DevParms_p->ResetOptions & kResetOptResetDieAfterVerifyBlock) && ResetDie()) result = 11;
  return result;
}

int StdNand::CollectVerifyResult(ULONG block, ULONG page) {
  USHORT failing = m_hw_api_p->SM_VerData_GetResult();
  if (!failing) return 0;
  failing = ProcessVerifyBitFail(block, page, failing, nullptr);
  // Time-out bits (4-7) must never reach the fail records.
  failing &= USHORT(0x0F & LM_Phapi::ActiveDUTMaskGet());
  if (!failing) return 0;
  PostF("Verify fail, blk %d, page %d\n", int(block), int(page));
  const USHORT last = BusRead16(m_hw_api_p->m_COMP_DATA_REG);
  return MisCompare(DEV_OP_VERIFY, UCHAR(failing), DeviceAddrCompute(block, page), last) ? 0 : 11;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& info, ULONG block, ULONG* dieBlocks) {
  SetPageAllowance(block);
  const bool on_chip_ecc = QueryExpOnChipECCState(int(block)) != 0;
  const ULONG unit_bytes = m_DataWidth / 8;
  const ULONG pages = m_PagesPerBlk / (m_VerifyLevel ? m_VerifyLevel : 1);
  bool buffer1 = false, pending = false;
  ULONG pending_page = 0;
  int result = 0;
  for (ULONG p = 0; p < pages && result == 0; ++p) {
    ULONG words;
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    const UCHAR taking = PageFetch(info, block, p, words, mode, data);
    if ((taking & 0x0F) == 0) continue;
    words = ComparedWords(words, on_chip_ecc);
    ULONG addr[5];
    GenerateDevAddr(dieBlocks, p, addr);
    m_hw_api_p->SM_SetNandAddr(addr, buffer1);
    const bool common = mode == BadBlockMgr::DATA_MODE_COMMON;
    if (common) m_hw_api_p->CopyData2BRAM(data[0], buffer1, words * unit_bytes);
    if (pending) {
      pending = false;
      if ((result = CollectVerifyResult(block, pending_page)) != 0) break;
    }
    const bool partial = (taking & 0x0F) != 0x0F;
    if (partial) SetDutsState(taking);
    if (common) {
      CompareMaskSet(m_DefBBMarkCompMask);
      m_hw_api_p->SM_DataCompareBuff8(words, buffer1, true);
      pending = true;
      pending_page = p;
    } else {
      m_hw_api_p->SM_ResetSwitchMask();
      result = ReadPageSoftware(block, dieBlocks, p);
      if (result == 0) result = PageVerifySet(block, p, data, words);
      m_hw_api_p->SM_SetSwitchMask(2, 1);
    }
    if (partial) SetDutsState(0xFF);
    buffer1 = !buffer1;
  }
  if (pending && result == 0) result = CollectVerifyResult(block, pending_page);
  return result;
}

// ---------------------------------------------------------------- the walks

int StdNand::Verify_Std(ImagePageInfo& info) {
  const ULONG start = info.StartBlk, end = ProgEndBlock(info, m_FlashProgAPI_p->CurrentOpGet() &&
                                                                    *m_FlashProgAPI_p->CurrentOpGet() == kCurrentOpRead);
  dbgprintf("StdNand::Verify() blk %d to %d\n", int(start), int(end) - 1);
  ChipEnable(true);
  int result = WalkBlocks(info, start, end, 11, false, &StdNand::VerifyBlock_Std);
  if (ResetDevice() && result == 0) result = 11;
  return result;
}

int StdNand::Verify_SM(ImagePageInfo& info) {
  FlashProgAPI* host = m_FlashProgAPI_p;
  const int* op = host->CurrentOpGet();
  const ULONG start = info.StartBlk, end = ProgEndBlock(info, op && *op == kCurrentOpRead);
  dbgprintf("StdNand::Verify_SM() blk %d to %d\n", int(start), int(end) - 1);
  const ULONG pages = m_PagesPerBlk / (m_VerifyLevel ? m_VerifyLevel : 1);
  if (pages < m_PagesPerBlk) dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", int(pages));
  if (start >= end) return 0;
  if (m_bVerifyAfterProg && op && *op == kCurrentOpProgramVerify) {
    dbgprintf("%s - Skip separate Verify\n", "Verify After Programming");
    return 0;
  }
  const int reset_failed = ResetDevice();
  const int event = host->SysEvtChk();
  GangRead();  // one dummy read before the state machine takes over
  ChipEnable(true);
  m_hw_api_p->SM_Clear();
  m_hw_api_p->SM_SetSwitchMask(2, 1);
  CompareMaskSet(m_DefBBMarkCompMask);
  int result = event ? 1 : reset_failed ? 6 : 0;
  if (result == 0) result = WalkBlocks(info, start, end, 11, true, &StdNand::VerifyBlock_SM);
  m_hw_api_p->SM_ResetSwitchMask();
  if (ResetDevice() && result == 0) result = 11;
  return result;
}

int StdNand::Verify(ImagePageInfo& info) {
  if (!RequireSetUp(__LINE__)) return 0;
  m_CurrentDevOp = DEV_OP_VERIFY;
  SwitchToDie(0, nullptr);
  int result = StandardWalk() ? Verify_Std(info) : StreamWalk(info) ? PV_RD(info, DEV_OP_VERIFY) : Verify_SM(info);
  if (result == 0 && m_pOtpInfo) result = VerifyOTP(info);
  if (result == 0 && ResetDevice()) result = 11;
  m_PowerUpFlags &= UCHAR(~0x02);
  return result;
}
