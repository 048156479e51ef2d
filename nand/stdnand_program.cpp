// Program: the image blocks of the host's window into every enabled socket at once, through the
// scheme's translation and page data, in the software walk or the page state machine's walk.
// Each page's status is collected one page late (while the next page is prepared), the blocks
// that the scheme wants programmed first go ahead of the image, and free pages may be skipped.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NandOptions.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_PROGRAM;

namespace {
const ULONG kMarkBlockScheme = 88;  // "Bad block handling type" that marks bad blocks

bool AllErased(const UCHAR* data, ULONG bytes) {
  for (ULONG i = 0; i < bytes; ++i)
    if (data[i] != 0xFF) return false;
  return true;
}
}  // namespace

UCHAR StdNand::ProgPageFetch(ImagePageInfo& info, ULONG block, ULONG page, ULONG& words,
                             BadBlockMgr::DATA_MODE_E& mode, UCHAR** data) {
  if (SkipPageAsFree(block, page)) return 0;
  const UCHAR taking = PageFetch(info, block, page, words, mode, data);
  // The mark check reads the page as the scheme gives it, which is what lands at the mark
  // position: a scheme that lays pages out (a sector layout moves main bytes into the spare
  // area) is checked on its layout, one that passes the image through on the image.
  if ((taking & 0x0F) && m_bCheckBBMarkInData && !m_bProgramDone && IsMarkPage(block, page))
    CheckImageBadBlkmark(words, data, mode, block, page, ImageMarkTable(words));
  return taking;
}

// ---------------------------------------------------------------- free pages

void StdNand::FreePageScanReset() { m_FreeScanDone.assign(m_ImgBlocks, 0); }

int StdNand::CheckPageFree(UCHAR* data, ULONG block, ULONG page, USHORT words) {
  if (!(m_bSkipFreePages || m_bSkipLastFreeSpace) || !m_pPageFreeStatus || block >= m_ImgBlocks) return 1;
  const USHORT bytes = USHORT(words * (m_DataWidth / 8));
  if (data && AllErased(data, bytes)) {
    const ULONG bit = block * m_PagesPerBlk + page;
    m_pPageFreeStatus[bit / 8] |= UCHAR(1u << (bit % 8));
  }
  return 1;
}

int StdNand::CheckBlockFreePages(ImagePageInfo& info, ULONG block) {
  if (block >= m_ImgBlocks) return 1;
  if (m_FreeScanDone.size() != m_ImgBlocks) FreePageScanReset();
  if (m_FreeScanDone[block]) return 1;
  m_FreeScanDone[block] = 1;
  if (!(m_bSkipFreePages || m_bSkipLastFreeSpace) || !m_pPageFreeStatus || !m_pBlockLastFreeSpaceBgnPage) return 1;
  // A block scanned again (new image, new power cycle) starts from nothing known.
  for (ULONG p = 0; p < m_PagesPerBlk; ++p) {
    const ULONG bit = block * m_PagesPerBlk + p;
    m_pPageFreeStatus[bit / 8] &= UCHAR(~(1u << (bit % 8)));
  }
  m_pBlockLastFreeSpaceBgnPage[block] = 0xFFFF;
  for (ULONG p = 0; p < m_PagesPerBlk; ++p) {
    const ULONG words = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, p, mode, data, info);
    if (mode != BadBlockMgr::DATA_MODE_COMMON || !data[0]) continue;
    CheckPageFree(data[0], block, p, USHORT(words));
  }
  if (m_bSkipLastFreeSpace)
    for (ULONG p = m_PagesPerBlk; p-- > 0;) {
      const ULONG bit = block * m_PagesPerBlk + p;
      if (!(m_pPageFreeStatus[bit / 8] & (1u << (bit % 8)))) break;
      m_pBlockLastFreeSpaceBgnPage[block] = USHORT(p);
    }
  return 1;
}

bool StdNand::SkipPageAsFree(ULONG block, ULONG page) {
  if (!(m_bSkipFreePages || m_bSkipLastFreeSpace) || block >= m_ImgBlocks || !m_pPageFreeStatus ||
      !m_pBlockLastFreeSpaceBgnPage)
    return false;
  if (m_bSkipFreePages) {
    const ULONG bit = block * m_PagesPerBlk + page;
    return (m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1;
  }
  return page >= m_pBlockLastFreeSpaceBgnPage[block];
}

// ---------------------------------------------------------------- the image's own marks

bool StdNand::IsMarkPage(ULONG block, ULONG page) {
  const int n = GetBBMarkPages(int(block));
  for (int i = 0; i < n; ++i)
    if (ULONG(GetRealBBMarkPage(int(block), i)) == page) return true;
  return false;
}

USHORT* StdNand::ImageMarkTable(ULONG words) {
  if (m_bb_mgr_p->HasSpecialBBmark()) return m_bb_mgr_p->GetSpecialBBmark();
  if (m_DataWidth == 16 && words < 1024) return m_default_BBmark_16bitsmallpage;
  return nullptr;
}

// ---------------------------------------------------------------- one block

int StdNand::ProgramBlock_Std(ImagePageInfo& info, ULONG block, ULONG* dieBlocks) {
  CheckBlockFreePages(info, block);
  const ULONG polls = m_DevParms_p->ProgBusyLimit;
  const bool unpipelined = (m_DevParms_p->BusOptions & NandOpt::kBusStatusAfterConfirm) != 0;
  int result = 0;
  for (ULONG p = 0; p < m_PagesPerBlk && result == 0; ++p) {
    ULONG words;
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    const UCHAR taking = ProgPageFetch(info, block, p, words, mode, data);
    if ((taking & 0x0F) == 0) continue;
    // The pending page's sockets are all still in the gang: collect before the selection changes.
    result = CollectProgStatus();
    if (result) break;
    const bool partial = (taking & 0x0F) != 0x0F;
    if (partial) SetDutsState(taking);
    const PageSource src{data, words, mode != BadBlockMgr::DATA_MODE_COMMON};
    if ((result = ProgramPage(block, dieBlocks, p, src, polls, PROGRAM_NO_WAIT)) == PAGE_DONE) {
      NotePageSent(block, dieBlocks, p);
      if (unpipelined) result = CollectProgStatus();
    }
    if (partial) SetDutsState(0xFF);
  }
  return result;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& info, ULONG block, ULONG* dieBlocks) {
  CheckBlockFreePages(info, block);
  const ULONG polls = m_DevParms_p->ProgBusyLimit;
  const ULONG unit_bytes = m_DataWidth / 8;
  m_hw_api_p->SM_SetSwitchMask(2, 1);
  bool buffer1 = false;
  int result = 0;
  for (ULONG p = 0; p < m_PagesPerBlk && result == 0; ++p) {
    ULONG words;
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    const UCHAR taking = ProgPageFetch(info, block, p, words, mode, data);
    if ((taking & 0x0F) == 0) continue;
    ULONG addr[5];
    GenerateDevAddr(dieBlocks, p, addr);
    m_hw_api_p->SM_SetNandAddr(addr, buffer1);
    const bool common = mode == BadBlockMgr::DATA_MODE_COMMON;
    if (common) m_hw_api_p->CopyData2BRAM(data[0], buffer1, words * unit_bytes);
    result = CollectProgStatus();
    if (result) break;
    const bool partial = (taking & 0x0F) != 0x0F;
    if (partial) SetDutsState(taking);
    if (common) {
      // The interleaved verify compares under this mask; status polls may have changed it.
      CompareMaskSet(m_DefBBMarkCompMask);
      m_hw_api_p->SM_DataWriteBuff8(words, buffer1);
      NotePageSent(block, dieBlocks, p);
    } else {
      m_hw_api_p->SM_ResetSwitchMask();
      const PageSource src{data, words, true};
      if ((result = ProgramPage(block, dieBlocks, p, src, polls, PROGRAM_WAIT)) == PAGE_DONE) {
        // The state machine never saw this page: its status is read by software, now.
        NotePageSent(block, dieBlocks, p);
        m_Cycle.m_ProgPending = false;
        result = PageProgStatus(block, p);
      }
      m_hw_api_p->SM_SetSwitchMask(2, 1);
    }
    if (partial) SetDutsState(0xFF);
    buffer1 = !buffer1;
  }
  if (result == 0) result = CollectProgStatus();
  m_Cycle.m_ProgPending = false;
  m_hw_api_p->SM_ResetSwitchMask();
  return result;
}

// ---------------------------------------------------------------- the walks

int StdNand::Program_Std(ImagePageInfo& info) {
  const ULONG start = info.StartBlk, end = ProgEndBlock(info, false);
  dbgprintf("StdNand::Program() blk %d to %d\n", int(start), int(end) - 1);
  int result = 0;
  if (ResetDevice()) result = 6;
  ChipEnable(true);
  m_bProgramDone = false;
  m_Cycle.m_ProgPending = false;
  if (result == 0) result = WalkBlocks(info, start, end, 6, false, &StdNand::ProgramBlock_Std);
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice()) result = 6;
  if (result == 0) m_bProgramDone = true;
  return result;
}

int StdNand::Program_SM(ImagePageInfo& info) {
  const ULONG start = info.StartBlk, end = ProgEndBlock(info, false);
  dbgprintf("StdNand::Program_SM() blk %d to %d\n", int(start), int(end) - 1);
  if (start >= end) return 0;
  const int reset_failed = ResetDevice();
  ChipEnable(true);
  GangRead();  // one dummy read before the state machine takes over
  m_hw_api_p->SM_Clear();
  m_hw_api_p->SM_SetInterleavedVerify(m_bVerifyAfterProg);
  CompareMaskSet(m_DefBBMarkCompMask);
  m_Cycle.m_ProgPending = false;
  m_Cycle.m_InSmWalk = true;
  int result = 0;
  if (m_FlashProgAPI_p->SysEvtChk())
    result = 1;
  else if (reset_failed)
    result = 6;
  if (result == 0) result = WalkBlocks(info, start, end, 6, true, &StdNand::ProgramBlock_SM);
  m_hw_api_p->SM_ResetSwitchMask();
  m_Cycle.m_InSmWalk = false;
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice()) result = 6;
  return result;
}

int StdNand::Program(ImagePageInfo& info) {
  if (!RequireSetUp(__LINE__)) return 0;
  m_CurrentDevOp = DEV_OP_PROGRAM;
  m_Cycle.m_InSmWalk = false;
  SwitchToDie(0, nullptr);
  const bool first = (m_Cycle.m_PowerUpFlags & 0x01) != 0;
  if (first) FreePageScanReset();
  if (first && m_Cycle.m_MarkBadResult == 0) WriteNewBadBlocks();
  if (ResetDevice()) return 6;
  ChipEnable(true);
  // The job's layout is checked once, before anything of it reaches a device.
  if (first && m_bb_mgr_p->PlacementGuard(m_PrimaryBadBlockInfo_p, m_SectorOffset, DEV_OP_PROGRAM)) return 6;
  if (first) {
    ULONG fill = 0;
    m_FlashProgAPI_p->SFValueGet("Fill bad block with zero", &fill);
    if (m_bb_mgr_p->FillBadBlocksWithZeros()) fill = 1;
    if (fill == 1) FillBadBlock();
    ULONG type = 0;
    const char* type_name = m_BBTypeParamName ? m_BBTypeParamName : BadBlockMgr::m_spec_func_BB_type;
    if (m_FlashProgAPI_p->SFValueGet(type_name, &type) && type == kMarkBlockScheme) MarkBadBlock();
    const int pre = PreProgVeriBlocks();
    if (pre) return pre;
  }
  int result = 0;
  switch (JobTransport(&info)) {
    case TRANSPORT_SOFTWARE: result = Program_Std(info); break;
    case TRANSPORT_STREAM: result = PV_RD(info, DEV_OP_PROGRAM); break;
    case TRANSPORT_STATE_MACHINE: result = Program_SM(info); break;
  }
  if (result == 0 && m_pOtpInfo) result = ProgramOTP(info);
  if (result == 0 && ResetDevice()) result = 6;
  m_Cycle.m_PowerUpFlags &= UCHAR(~0x01);
  return result;
}
