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
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_PROGRAM;

namespace {
const ULONG kBusOptUnpipelinedStatus = 0x1000;
const ULONG kDieOptRepeatStatusCmd = 0x02;
const ULONG kDieOptForceStandardWalk = 0x04;
const UCHAR kStatusFail = 0x01, kStatusNotProtected = 0x80;
const ULONG kMarkBlockScheme = 88;  // "Bad block handling type" that marks bad blocks

bool AllErased(const UCHAR* data, ULONG bytes) {
  for (ULONG i = 0; i < bytes; ++i)
    if (data[i] != 0xFF) return false;
  return true;
}
}  // namespace

// ---------------------------------------------------------------- shared by the walks

bool StdNand::StandardWalk() {
  return (m_DevParms_p->DieOptions & kDieOptForceStandardWalk) || !m_hw_api_p->SpeedUpInstalled();
}

bool StdNand::StreamWalk(ImagePageInfo& info) {
  return info.SourceMode == kSourceModeStream && IsSupported(AlgorithmTypes::ALG_SUPPORT_RD_STREAMING, nullptr);
}

ULONG StdNand::ProgEndBlock(const ImagePageInfo& info, bool read) {
  const ULONG limit = read ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
  const uint64_t end = uint64_t(info.StartBlk) + info.NumBlks;
  return end < limit ? ULONG(end) : limit;
}

UCHAR StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, UCHAR** data) {
  if (mode == BadBlockMgr::DATA_MODE_COMMON) return data[0] ? 0xFF : 0;
  UCHAR missing = 0;
  for (int d = 0; d < 4; ++d)
    if (!data[d]) missing |= UCHAR(1u << d);
  if (missing == 0) return 0xFF;
  if (missing == 0x0F) return 0;
  const UCHAR active = UCHAR(LM_Phapi::ActiveDUTMaskGet() & 0x0F);
  const UCHAR taking = UCHAR(active & ~missing);
  return taking == active ? 0xFF : taking;
}

UCHAR StdNand::PageFetch(ImagePageInfo& info, ULONG block, ULONG page, ULONG& words, BadBlockMgr::DATA_MODE_E& mode,
                         UCHAR** data) {
  words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
  mode = BadBlockMgr::DATA_MODE_COMMON;
  for (int d = 0; d < 4; ++d) data[d] = nullptr;
  m_bb_mgr_p->PageDataGet(block, page, mode, data, info);
  return CheckDutlife(mode, data);
}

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

// ---------------------------------------------------------------- status

void StdNand::NotePageSent(ULONG block, ULONG* dieBlocks, ULONG page) {
  m_ProgPending = true;
  m_LastProgBlk = block;
  m_LastProgPage = page;
  for (int d = 0; d < 4; ++d) m_LastProgDieBlk[d] = dieBlocks ? dieBlocks[d] : 0;
}

int StdNand::CollectProgStatus() {
  if (!m_ProgPending) return 0;
  m_ProgPending = false;
  return GetProgResult(m_LastProgBlk, m_LastProgDieBlk, m_LastProgPage);
}

UCHAR StdNand::PollProgStatus() {
  // Expected: ready, not write-protected, passed; nothing else of the status byte counts.
  CompareDataSet(USHORT(m_ReadyMask | kStatusNotProtected));
  CompareMaskSet(USHORT(~(m_ReadyMask | kStatusNotProtected | kStatusFail)));
  CommandCycle(0x70);
  const bool repeat = (m_DevParms_p->DieOptions & kDieOptRepeatStatusCmd) != 0;
  const ULONG polls = m_DevParms_p->ProgBusyLimit;
  USHORT mismatch = 0;
  for (ULONG i = 0; i < polls; ++i) {
    mismatch = GangRead();
    if (!mismatch) return 0;
    if (repeat) CommandCycle(0x70);
    Pause(10);
  }
  return UCHAR(mismatch & 0x0F);
}

int StdNand::GetProgResult(ULONG block, ULONG*, ULONG page) {
  UCHAR failing;
  if (!m_InSmWalk) {
    Pause(int(m_uSdelayBusyPoll * 10));
    failing = PollProgStatus();
  } else {
    // The state machine's byte also carries its time-out bits (4-7): only the DUT bits of
    // sockets still in the job may reach the fail records.
    failing = UCHAR(m_hw_api_p->SM_ProgData_GetResult() & 0x0F & LM_Phapi::ActiveDUTMaskGet());
  }
  if (!failing) return 0;
  dbgprintf("Program fail, log_blk %d, page %d\n", int(block), int(page));
  const USHORT expected = USHORT(m_ReadyMask | kStatusNotProtected);
  return MisCompare(DEV_OP_PROGRAM, failing, DeviceAddrCompute(block, page), expected) ? 0 : 6;
}

int StdNand::ProgStatusCheck() {
  m_ProgPending = false;
  const UCHAR failing = PollProgStatus();
  if (!failing) return 0;
  const USHORT expected = USHORT(m_ReadyMask | kStatusNotProtected);
  return MisCompare(DEV_OP_PROGRAM, failing, DeviceAddrCompute(m_LastProgBlk, m_LastProgPage), expected) ? 0 : 6;
}

// ---------------------------------------------------------------- page transfers

void StdNand::PerDutCycles(UCHAR** data, ULONG words, ULONG k) {
  // One cycle in which each DUT takes its own unit k; a socket without a buffer gets the erased
  // value (it is out of the gang for the page anyway).
  for (int d = 0; d < 4; ++d) {
    USHORT unit = m_DataWidth == 16 ? 0xFFFF : 0xFF;
    if (data[d] && k < words)
      unit = m_DataWidth == 16 ? reinterpret_cast<const USHORT*>(data[d])[k] : data[d][k];
    BusWrite16(m_hw_api_p->m_DUT_DATA_REG[d], unit);
  }
  BusWrite16(m_hw_api_p->m_GANG_SKT_p, 0);
}

void StdNand::PageProgramSet(UCHAR** data, ULONG words) {
  const USHORT sel = BusRead16(m_hw_api_p->m_DUT_DATA_SEL_REG);
  BusWrite16(m_hw_api_p->m_DUT_DATA_SEL_REG, 0xFFFF);
  for (ULONG k = 0; k < words; ++k) PerDutCycles(data, words, k);
  BusWrite16(m_hw_api_p->m_DUT_DATA_SEL_REG, sel);
  for (int d = 0; d < 4; ++d) BusWrite16(m_hw_api_p->m_DUT_DATA_REG[d], 0);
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
  const bool unpipelined = (m_DevParms_p->BusOptions & kBusOptUnpipelinedStatus) != 0;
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
    if (BlkAddSet(0x80, false, block, dieBlocks, p, polls, false)) {
      result = 2;
    } else {
      if (mode == BadBlockMgr::DATA_MODE_COMMON)
        PageProgramGang(data[0], words);
      else
        PageProgramSet(data, words);
      CommandCycle(0x10);
      Pause(10);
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
      if (BlkAddSet(0x80, false, block, dieBlocks, p, polls, false)) {
        result = 2;
      } else {
        PageProgramSet(data, words);
        CommandCycle(0x10);
        Pause(10);
        if (BusyWait(int(polls), DEV_OP_PROGRAM, int(DeviceAddrCompute(block, p)), true)) {
          result = 6;
        } else {
          // The state machine never saw this page: its status is read by software, now.
          NotePageSent(block, dieBlocks, p);
          m_ProgPending = false;
          const UCHAR failing = PollProgStatus();
          if (failing && !MisCompare(DEV_OP_PROGRAM, failing, DeviceAddrCompute(block, p),
                                     USHORT(m_ReadyMask | kStatusNotProtected)))
            result = 6;
        }
      }
      m_hw_api_p->SM_SetSwitchMask(2, 1);
    }
    if (partial) SetDutsState(0xFF);
    buffer1 = !buffer1;
  }
  if (result == 0) result = CollectProgStatus();
  m_ProgPending = false;
  m_hw_api_p->SM_ResetSwitchMask();
  return result;
}

// ---------------------------------------------------------------- the walks

int StdNand::WalkBlocks(ImagePageInfo& info, ULONG start, ULONG end, int failCode, bool smPins, BlockOp op) {
  FlashProgAPI* host = m_FlashProgAPI_p;
  int result = 0;
  for (ULONG b = start; b < end && result == 0; ++b) {
    if (!host->ImageBlockUsedGet(1, ULONG(b + m_SectorOffset))) continue;
    if (host->SysEvtChk()) return 1;
    if (smPins) m_hw_api_p->SM_ResetSwitchMask();
    ULONG phys[4], dieBlk[4], dies[4];
    const int translated = BlockNumTranslate(b, phys, dieBlk, dies);
    SetChipECC(QueryExpOnChipECCState(int(b)));
    if (smPins) m_hw_api_p->SM_SetSwitchMask(2, 1);
    if (!translated) return failCode;
    for (int die = 0; die < NumDies() && result == 0; ++die) {
      // A die switch changes the socket selection: a pending page's status goes first.
      if (NumDies() > 1 && (result = CollectProgStatus()) != 0) break;
      if (!CheckDieExist(ULONG(die), dies) || !SwitchToDie(ULONG(die), dies)) continue;
      result = (this->*op)(info, b, dieBlk);
    }
  }
  return result;
}

int StdNand::Program_Std(ImagePageInfo& info) {
  const ULONG start = info.StartBlk, end = ProgEndBlock(info, false);
  dbgprintf("StdNand::Program() blk %d to %d\n", int(start), int(end) - 1);
  int result = 0;
  if (ResetDevice()) result = 6;
  ChipEnable(true);
  m_bProgramDone = false;
  m_ProgPending = false;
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
  m_ProgPending = false;
  m_InSmWalk = true;
  int result = 0;
  if (m_FlashProgAPI_p->SysEvtChk())
    result = 1;
  else if (reset_failed)
    result = 6;
  if (result == 0) result = WalkBlocks(info, start, end, 6, true, &StdNand::ProgramBlock_SM);
  m_hw_api_p->SM_ResetSwitchMask();
  m_InSmWalk = false;
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice()) result = 6;
  return result;
}

int StdNand::Program(ImagePageInfo& info) {
  if (!RequireSetUp(__LINE__)) return 0;
  m_CurrentDevOp = DEV_OP_PROGRAM;
  m_InSmWalk = false;
  SwitchToDie(0, nullptr);
  const bool first = (m_PowerUpFlags & 0x01) != 0;
  if (first) FreePageScanReset();
  if (first && m_MarkBadResult == 0) WriteNewBadBlocks();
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
  int result = StandardWalk() ? Program_Std(info) : StreamWalk(info) ? PV_RD(info, DEV_OP_PROGRAM) : Program_SM(info);
  if (result == 0 && m_pOtpInfo) result = ProgramOTP(info);
  if (result == 0 && ResetDevice()) result = 6;
  m_PowerUpFlags &= UCHAR(~0x01);
  return result;
}

// ---------------------------------------------------------------- blocks before the image

int StdNand::PreProgVeriBlocks() {
  const int count = m_bb_mgr_p->GetNumBlocksPreProg();
  if (count <= 0) return 0;
  dbgprintf("STDNAND::PreProgVeriBlocks()\n");
  SwitchToDie(0, nullptr);
  FlashProgAPI* host = m_FlashProgAPI_p;
  const ULONG block_bytes = m_PageBytes * m_PagesPerBlk;
  UCHAR* buf = static_cast<UCHAR*>(host->MemAlloc(block_bytes));
  if (!buf) {
    Fail(ERR_PARAM, __LINE__, "No Enough Memory!");
    return 6;
  }
  if (m_DataWidth % 8) dbgprintf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
  int result = 0;
  for (int i = 0; i < count && result == 0; ++i) {
    ULONG phys[4] = {0, 0, 0, 0};
    const ULONG j = m_bb_mgr_p->GetPreProgBlock(ULONG(i), phys);
    ULONG blk = j;
    if (j < m_ImgBlocks) {
      if (!host->ImageBlockUsedGet(1, ULONG(j + m_SectorOffset))) continue;
      const ULONG offset = m_DevSectors_p ? m_DevSectors_p[j].FirstByte * (m_DataWidth / 8) : j * block_bytes;
      UCHAR* dst = buf;
      if (host->ImageBufGet(offset, &dst, block_bytes) < block_bytes) {
        host->MemFree(buf);
        Fail(ERR_CANNOT_RUN, __LINE__, "ImageBufGet Failed");
        return 6;
      }
      host->ImageBlockUsedSet(1, ULONG(j + m_SectorOffset), false);
      m_PreProgBuf_p[i] = 1;
    } else {
      std::memset(buf, 0xFF, block_bytes);
      blk = m_DevBlocks - 1;
    }
    if (host->SysEvtChk()) {
      result = 1;
      break;
    }
    ImagePageInfo one{};
    one.BufStart = buf;
    one.BufEnd = buf + block_bytes - 1;
    one.StartBlk = blk;
    one.NumBlks = 1;
    one.ImageOffsetLo = blk * block_bytes;
    one.StreamPosHi = one.StreamPosLo = 0xFFFFFFFFu;
    ULONG dieBlk[4], dies[4];
    BlockNumTranslate(0xFFFFFFFFu, phys, dieBlk, dies);
    SetChipECC(QueryExpOnChipECCState(int(blk)));
    for (int die = 0; die < NumDies() && result == 0; ++die) {
      if (!CheckDieExist(ULONG(die), dies) || !SwitchToDie(ULONG(die), dies)) continue;
      if (ProgramBlock_Std(one, blk, dieBlk) || CollectProgStatus()) result = 6;
      else if (VerifyBlock_Std(one, blk, dieBlk)) result = 11;
    }
  }
  host->MemFree(buf);
  if (result) return result;
  if ((result = ProgStatusCheck()) != 0) return result;
  SwitchToDie(0, nullptr);
  if (ResetDevice()) return 6;
  ChipEnable(true);
  return 0;
}
