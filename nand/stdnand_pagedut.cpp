// One page programmed on one socket alone: the bad-block scan's zero fill and the marking of bad
// blocks.
#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NandOptions.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

int StdNand::PageProgramDut(int dut, ULONG block, ULONG* dieBlocks, ULONG page, UCHAR* data, ULONG words) {
  bool was_on[4];
  ChipEnable(false);
  DisableAllDutsExcept(dut, was_on);
  ChipEnable(false);
  ChipEnable(true);
  const ULONG polls = m_DevParms_p ? m_DevParms_p->ProgBusyLimit : 0;
  // The status byte is not read: a socket that stays busy fails through the wait.
  const PageSource src{&data, words, false};
  const PAGE_RESULT_E sent = ProgramPage(block, dieBlocks, page, src, polls, PROGRAM_WAIT | PROGRAM_EVENT_CHECK);
  const int result = sent == PAGE_PROGRAM_FAILED ? 0 : int(sent);
  for (int d = 0; d < 4; ++d)
    if (d != dut && was_on[d]) m_FlashProgAPI_p->DUTStateSet(1, int(BadBlockMgr::SocketNumChange(ULONG(d + 1))));
  ChipEnable(false);
  ChipEnable(true);
  return result;
}

