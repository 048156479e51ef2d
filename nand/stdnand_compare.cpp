// The page compares of a verify, on the software bus cycles or from the page state machine's
// results, with the page and block bit-error allowances they charge. Allowances are unsigned:
// the schemes' -1 means no limit.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_VERIFY;

namespace {
const ULONG kFiniteBlockAllowance = 0x0FFFFFFF;
}  // namespace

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
    reg = m_hw_api_p->SM_BitErrorsGet();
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
  const USHORT last = m_hw_api_p->CompareDataGet();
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
  const USHORT ctrl = m_hw_api_p->ProgCtrlGet();
  for (ULONG k = 0; k < words; ++k) {
    // Each DUT against its own expected unit.
    USHORT expected[4];
    for (int d = 0; d < 4; ++d) {
      expected[d] = width_mask;
      if (data[d]) expected[d] = m_DataWidth == 16 ? reinterpret_cast<const USHORT*>(data[d])[k] : data[d][k];
    }
    const USHORT mismatch = m_hw_api_p->PerDutCompare(expected, ctrl);
    if (!mismatch) continue;
    last_mismatch = k;
    for (int d = 0; d < 4; ++d) {
      if (!(mismatch & (1u << d)) || ULONG(counts[d]) > allowed) continue;
      const USHORT got = BusRead16(m_DutReadReg[d]);
      counts[d] += __builtin_popcount(unsigned((expected[d] ^ got) & width_mask));
      if (ULONG(counts[d]) > allowed) first_over[d] = k;
    }
  }
  m_hw_api_p->PerDutClear();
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

int StdNand::VerifyPageRead(ULONG block, ULONG* dieBlocks, ULONG page) {
  return PageReadStart(block, dieBlocks, page, READ_REPEAT_CONFIRM | READ_MASK_IRQ) ? PAGE_ADDRESS_FAILED : PAGE_DONE;
}
