// Verify: the program walk reading back. Each socket passes a page when it returns the data the
// scheme gives for it, or when its bit errors stay within the page allowance and what is left of
// the block allowance. Allowances are unsigned: the schemes' -1 means no limit.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NandOptions.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_VERIFY;

namespace {
// While the current operation has this value, the verify walk is limited by the manager's read
// block count and not its program block count.
const int kCurrentOpRead = 13;
const int kCurrentOpProgramVerify = 10;

}  // namespace

// ---------------------------------------------------------------- one block

int StdNand::VerifyBlock_Std(ImagePageInfo& info, ULONG block, ULONG* dieBlocks) {
  // Compares one block page by page over the bus. The allowance is set up first because each
  // page's compare draws on it. Both a refused block and a failed die reset return 11.
  SetPageAllowance(block);
  if (!VerifyAllowsBlock(block)) return 11;
  const bool on_chip_ecc = QueryExpOnChipECCState(int(block)) != 0;
  int result = 0;
  for (ULONG p = 0; p < m_PagesPerBlk && result == 0; ++p) {
    ULONG words;
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    const UCHAR taking = PageFetch(info, block, p, words, mode, data);
    // No socket has data for this page, so it is neither read nor compared.
    if ((taking & 0x0F) == 0) continue;
    words = ComparedWords(words, on_chip_ecc);
    const bool partial = (taking & 0x0F) != 0x0F;
    // Sockets without data are deselected for this page: taking 0x0D leaves out DUT 2. The loop
    // has no break, so the selection is restored below even when the page fails.
    if (partial) SetDutsState(taking);
    result = VerifyPageRead(block, dieBlocks, p);
    // Common data allows one gang compare for all sockets; otherwise each socket is compared with
    // its own buffer.
    if (result == 0)
      result = mode == BadBlockMgr::DATA_MODE_COMMON ? PageVerifyGang(block, p, data[0], words)
                                                      : PageVerifySet(block, p, data, words);
    if (partial) SetDutsState(0xFF);
  }
  if (result == 0 && (m_DevParms_p->ResetOptions & NandOpt::kResetDieAfterVerifyBlock) && ResetDie()) result = 11;
  return result;
}

// Fetches the verdict of the compare the state machine ran last, so it must be called before
// another compare starts. Returns 0 to go on and 11 to stop.
int StdNand::CollectVerifyResult(ULONG block, ULONG page) {
  USHORT failing = m_hw_api_p->SM_VerData_GetResult();
  if (!failing) return 0;
  // Sockets whose bit errors fit the allowance are expected to drop out here, and only what
  // remains counts as failing.
  failing = ProcessVerifyBitFail(block, page, failing, nullptr);
  // Time-out bits (4-7) must never reach the fail records.
  failing &= USHORT(0x0F & LM_Phapi::ActiveDUTMaskGet());
  if (!failing) return 0;
  PostF("Verify fail, blk %d, page %d\n", int(block), int(page));
  const USHORT last = m_hw_api_p->CompareDataGet();
  // A nonzero answer from MisCompare means the job continues in spite of the failure.
  return MisCompare(DEV_OP_VERIFY, UCHAR(failing), DeviceAddrCompute(block, page), last) ? 0 : 11;
}

// Works with two buffers in turn: while the state machine compares one page, the next page's data
// is copied into the other buffer. The verdict of a page is therefore collected one fetched page
// later, under the number kept in pending_page.
int StdNand::VerifyBlock_SM(ImagePageInfo& info, ULONG block, ULONG* dieBlocks) {
  SetPageAllowance(block);
  const bool on_chip_ecc = QueryExpOnChipECCState(int(block)) != 0;
  const ULONG unit_bytes = m_DataWidth / 8;
  // A verify level above 1 compares only the first part of the block: 128 pages at level 4 gives
  // pages 0 to 31. Level 0 counts as 1.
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
      // The earlier compare must be settled before the socket selection changes or a new compare
      // starts. Breaking out here leaves no selection to restore, as it has not been changed yet.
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
      // Per-socket data is compared over the ordinary bus, so the state machine gives up the pins
      // for the read and takes them back afterwards, also after a failure.
      m_hw_api_p->SM_ResetSwitchMask();
      result = VerifyPageRead(block, dieBlocks, p);
      if (result == 0) result = PageVerifySet(block, p, data, words);
      m_hw_api_p->SM_SetSwitchMask(2, 1);
    }
    if (partial) SetDutsState(0xFF);
    // Pages skipped for lack of data do not reach this line, so the next copy still avoids the
    // buffer of a pending compare.
    buffer1 = !buffer1;
  }
  // The last compare has no following page to collect it.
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
  // A reset failure is reported only if the walk succeeded, so that it cannot hide the first
  // error.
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
  // Each page was already verified while programming, so a second pass is left out in this
  // operation.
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
  // A pending event takes precedence over a failed reset. In either case the walk is skipped, but
  // the pins are still released and the device reset below.
  int result = event ? 1 : reset_failed ? 6 : 0;
  if (result == 0) result = WalkBlocks(info, start, end, 11, true, &StdNand::VerifyBlock_SM);
  m_hw_api_p->SM_ResetSwitchMask();
  if (ResetDevice() && result == 0) result = 11;
  return result;
}

// Picks the walk by transport, then verifies the OTP area only if the main array passed. Die 0 is
// selected first so that each transport starts from the same die.
int StdNand::Verify(ImagePageInfo& info) {
  if (!RequireSetUp(__LINE__)) return 0;
  m_CurrentDevOp = DEV_OP_VERIFY;
  SwitchToDie(0, nullptr);
  int result = 0;
  switch (JobTransport(&info)) {
    case TRANSPORT_SOFTWARE: result = Verify_Std(info); break;
    case TRANSPORT_STREAM: result = PV_RD(info, DEV_OP_VERIFY); break;
    case TRANSPORT_STATE_MACHINE: result = Verify_SM(info); break;
  }
  if (result == 0 && m_pOtpInfo) result = VerifyOTP(info);
  if (result == 0 && ResetDevice()) result = 11;
  // Clears this one flag whatever the result: 0x07 becomes 0x05.
  m_Cycle.m_PowerUpFlags &= UCHAR(~0x02);
  return result;
}
