// Rapid-Drive: program, verify and blank check streamed on the Nand-RD controller. The image does
// not pass through the processor: the controller loads it from the host's mass storage, in units
// of 512 bytes, into the ring of its block RAM, and the page state machine programs or compares
// each page straight from there. The walk keeps the ring one page ahead of the page it starts,
// hands each page to the state machine and reports the results to the host.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_E;

namespace {
const int kUnit = 512;         // bytes of one load unit
const int kHostPrefill = 8192;  // ring bytes the host places itself at a query or seek
const int kCurrentOpRead = 13;
const int kStreamQuery = 1, kStreamAdvance = 2, kStreamSeek = 3;
const UCHAR kPseudoFill = 0xDE;
}  // namespace

// ---------------------------------------------------------------- stream and ring

int StdNand::RD_Seek(ULONG, ULONG posHi, ULONG posLo, int& fillLevel, int& requiredLevel, int& unitsLoaded,
                     ULONG& ringAddr) {
  FlashProgAPI* host = m_FlashProgAPI_p;
  const uint64_t wanted = (uint64_t(posHi) << 32) | posLo;
  m_hw_api_p->SD_MassStorageWaitDone();
  uint64_t state = 0, pos = 0;
  host->MassStorageStreamCtl(kStreamQuery, &state, &pos, 0);
  if (state != 1) Fail(ERR_CANNOT_RUN, __LINE__, nullptr);
  if (pos != wanted) {
    dbgprintf("StdNand::PV_RD: runnning Seek\n");
    state = 1;
    pos = wanted;
    if (!host->MassStorageStreamCtl(kStreamSeek, &state, &pos, 0)) Fail(ERR_STREAM_SEEK, __LINE__, nullptr);
  }
  fillLevel = kHostPrefill;
  requiredLevel = 0;
  ringAddr = 0;
  unitsLoaded = 0;
  if (m_hw_api_p->RD_MassStorageGetCurrentBRAMBuffer()) {
    fillLevel += kHostPrefill;
    requiredLevel += kHostPrefill;
    ringAddr += kHostPrefill;
  }
  m_hw_api_p->SD_MassStorageWaitDone();
  m_hw_api_p->RD_MassStorageSetAddrWrapMode(1);
  m_hw_api_p->RD_MassStorageSetBRAMAddr(ULONG(fillLevel));
  return 1;
}

void StdNand::RD_Load(int& fillLevel, int requiredLevel, int& unitsLoaded, const char* assertText) {
  if (requiredLevel <= fillLevel) return;
  const int n = (requiredLevel - fillLevel + kUnit - 1) / kUnit;
  if (n <= 0) return Fail(ERR_ASSERT, __LINE__, assertText);
  m_hw_api_p->SD_MassStorageWaitDone();
  m_hw_api_p->SD_MassStorageLoad(n);
  fillLevel += n * kUnit;
  unitsLoaded += n;
}

// ---------------------------------------------------------------- per-socket page data

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& out, int block, int page, int) {
  UCHAR* buf = static_cast<UCHAR*>(m_FlashProgAPI_p->MemAlloc(m_PageBytes));
  if (!buf) {
    Fail(ERR_ASSERT, __LINE__, "assert failed: impi.beg_data_p != NULL");
    return 1;
  }
  std::memset(buf, kPseudoFill, m_PageBytes);
  const uint64_t offset = (uint64_t(block) * m_PagesPerBlk + ULONG(page)) * m_PageBytes;
  dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, unsigned(offset));
  out = ImagePageInfo{};
  out.BufStart = buf;
  out.BufEnd = buf + m_PageBytes - 1;
  // The offset's high word goes where the host keeps it.
  out.ImageOffsetLo = ULONG(offset);
  out.ImageOffsetHi = ULONG(offset >> 32);
  out.StartBlk = ULONG(block);
  out.NumBlks = 1;
  out.Flag1 = 0, out.Flag2 = 1, out.Flag3 = 1, out.Flag4 = 1, out.Flag5 = 0;
  out.SourceMode = 1;
  out.StreamPosHi = ULONG(offset >> 32);
  out.StreamPosLo = ULONG(offset);
  return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& info) {
  const UCHAR* buf = info.BufStart;
  const size_t bytes = size_t(info.BufEnd - info.BufStart) + 1;
  // A scheme that left the page as it came did not give per-socket data the stream can carry.
  size_t lead = 0, tail = 0;
  if (buf[0] == kPseudoFill)
    while (lead < bytes && buf[lead] == kPseudoFill) ++lead;
  while (tail < bytes && buf[bytes - 1 - tail] == kPseudoFill) ++tail;
  if (lead > 7 || tail + 1 > 8) Fail(ERR_CANNOT_RUN, __LINE__, "RD not compatible with this BBM\n");
  m_FlashProgAPI_p->MemFree(info.BufStart);
  info.BufStart = nullptr;
  info.BufEnd = nullptr;
}

// ---------------------------------------------------------------- pages

int StdNand::RD_PageResult(DEV_OP_E op, ULONG block, ULONG page, bool newPos, const char* format) {
  USHORT failing = m_hw_api_p->SM_VerData_GetResult();
  if (failing && op == AlgorithmTypes::DEV_OP_VERIFY) failing = ProcessVerifyBitFail(block, page, failing, nullptr);
  // Time-out bits (4-7) are not sockets; failed sockets are no longer active.
  failing &= USHORT(0x0F & LM_Phapi::ActiveDUTMaskGet());
  if (!failing) return 0;
  PostF(format, int(block), int(page));
  if (m_FlashProgAPI_p->DUTFailStatusSet(op, UCHAR(failing), DeviceAddrCompute(block, page), 0)) return 0;
  // No socket left: a walk at a new position still runs to the end, to keep the stream whole.
  m_RdNoSocketLeft = true;
  return newPos ? 0 : (op == AlgorithmTypes::DEV_OP_PROGRAM ? 6 : 11);
}

int StdNand::RD_PerSocketPage(DEV_OP_E op, ULONG block, ULONG* dieBlk, ULONG page, UCHAR** data, ULONG units) {
  int result = 0;
  m_hw_api_p->SM_ResetSwitchMask();
  if (op == AlgorithmTypes::DEV_OP_PROGRAM) {
    const ULONG polls = m_DevParms_p->ProgBusyLimit;
    if (BlkAddSet(0x80, false, block, dieBlk, page, polls, false)) {
      result = 2;
    } else {
      PageProgramSet(data, units);
      CommandCycle(0x10);
      Pause(10);
      if (BusyWait(int(polls), AlgorithmTypes::DEV_OP_PROGRAM, int(DeviceAddrCompute(block, page)), true)) result = 6;
    }
  } else if (op == AlgorithmTypes::DEV_OP_VERIFY) {
    result = ReadPageSoftware(block, dieBlk, page);
    if (result == 0) result = PageVerifySet(block, page, data, units);
  }
  m_hw_api_p->SM_SetSwitchMask(2, 0);
  return result;
}

// ---------------------------------------------------------------- the walk

int StdNand::PV_RD(ImagePageInfo& info, DEV_OP_E op) {
  const char* name;
  int failCode;
  switch (op) {
    case AlgorithmTypes::DEV_OP_BLANKCHECK: name = "Blank  ", failCode = 11; break;
    case AlgorithmTypes::DEV_OP_PROGRAM: name = "Program", failCode = 6; break;
    case AlgorithmTypes::DEV_OP_VERIFY: name = "Verify ", failCode = 11; break;
    default: Fail(ERR_ASSERT, __LINE__, nullptr); return 32;
  }
  FlashProgAPI* host = m_FlashProgAPI_p;
  m_CurrentDevOp = op;
  m_InSmWalk = true;
  m_RdNoSocketLeft = false;

  // 1. The range.
  const ULONG start = info.StartBlk;
  const ULONG end = ProgEndBlock(info, *host->CurrentOpGet() == kCurrentOpRead);
  dbgprintf("StdNand::PV_RD runs blk %d to %d\n", int(start), int(end) - 1);

  // 2. Where the stream starts, and whether it starts somewhere new.
  const uint64_t startPos = info.StreamPosGiven() ? info.StreamPos() : info.ImageOffset();
  const bool newPos = startPos != m_StreamPos;
  int fill = 0, required = 0, units = 0;
  ULONG ring = 0;
  RD_Seek(0, ULONG(startPos >> 32), ULONG(startPos), fill, required, units, ring);

  // 3. The devices.
  int result = 0;
  if (ResetDevice()) result = 6;
  ChipEnable(true);
  if (result == 0 && host->SysEvtChk()) result = 1;
  if (start < end) dbgprintf("StdNand::%s_RD() blk %d to %d\n", name, int(start), int(end) - 1);
  m_hw_api_p->SM_Clear();

  // 4. The blocks. Pages are counted from the range's start: those whose data the ring was asked
  // for, and the next one to start.
  const int page = int(m_PageBytes);
  const ULONG ppb = m_PagesPerBlk;
  ULONG reqPages = 0, curPage = 0;
  auto require = [&](const char* assertText) {
    required += page;
    ++reqPages;
    RD_Load(fill, required, units, assertText);
  };
  for (ULONG b = start; b < end && result == 0; ++b) {
    if (host->SysEvtChk()) {
      result = 1;
      break;
    }
    ULONG reduction = 0;
    if (op == AlgorithmTypes::DEV_OP_VERIFY) {
      SetPageAllowance(b);
      if (QueryExpOnChipECCState(int(b))) reduction = m_SpareWords;
    }
    ULONG phys[4], dieBlk[4], die[4];
    BlockNumTranslate(b, phys, dieBlk, die);
    SetChipECC(UCHAR(m_bb_mgr_p->QueryExpOnChipECCState(int(b)) | (m_bHardwareECC ? 0x0F : 0)));
    for (int d = 0; d < NumDies() && result == 0; ++d) {
      if (!CheckDieExist(ULONG(d), die) || !SwitchToDie(ULONG(d), die)) continue;
      (void)GangRead();
      m_hw_api_p->SM_SetSwitchMask(2, 0);
      CompareMaskSet(m_DefBBMarkCompMask);
      require("assert failed: nNumPages_MS > 0");
      bool set1 = false;
      ULONG p = 0;
      for (; p < ppb && result == 0; ++p, set1 = !set1) {
        // The ring always holds the page after the one being started.
        if (p + 1 < ppb) require("assert failed: nNumPages_MS > 0");
        if (m_bb_mgr_p->NumWordsProgPerPageGet(b, p) != m_PageWords) {
          Fail(ERR_PARAM, __LINE__, "RD des not support  partial page yet\n");
          return failCode;
        }
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
          // The state machine takes the page from the stream: the scheme must give the image as is.
          const uint64_t offset = (uint64_t(b) * ppb + p) * m_PageBytes;
          if (data[0] != info.BufStart + (offset - info.ImageOffset())) {
            dbgprintf("This special BBM might can't run with RD\n");
            Fail(ERR_PARAM, __LINE__, "buf_p != data_pp[0]");
            return failCode;
          }
        } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
          ImagePageInfo pseudo;
          CreatePseudoImagePageInfo(pseudo, int(b), int(p), 0);
          m_bb_mgr_p->PageDataGet(b, p, mode, data, pseudo);
          DestroyPseudoImagePageInfo(pseudo);
        } else {
          Fail(ERR_PARAM, __LINE__, nullptr);
          return failCode;
        }
        ULONG addr[5];
        GenerateDevAddr(dieBlk, p, addr);
        m_hw_api_p->SM_SetNandAddr(addr, set1);
        if (p > 0 && (result = RD_PageResult(op, b, p - 1, newPos, "Prog/Verify fail @ blk %d, page %d\n")) != 0)
          break;
        if (mode == BadBlockMgr::DATA_MODE_COMMON)
          m_hw_api_p->RD_StartOp(op, m_PageWords - reduction, ring, true, newPos, set1);
        else
          result = RD_PerSocketPage(op, b, dieBlk, p, data, m_PageWords - reduction);
        ring += ULONG(page);
        ++curPage;
      }
      if (result == 0)
        result = RD_PageResult(op, b, p - 1, newPos, "Final Prog/Verify fail @ blk %d, page %d\n");
      m_hw_api_p->SM_ResetSwitchMask();
    }
  }

  // 5. A walk at a new position that stopped early still takes the rest of its range out of the
  // stream, page by page from where it stopped, so that the host's stream ends where the range
  // ends.
  const ULONG totalPages = (end - (start < end ? start : end)) * ppb;
  if (newPos && curPage < totalPages) {
    dbgprintf("StdNand::%s_RD() blk %d to %d - Calc CRC\n", name, int(start + curPage / ppb), int(end) - 1);
    // A scratch page of its own: the host's window is not the walk's to write.
    std::vector<UCHAR> scratch((m_PageBytes + 3) & ~3u);
    for (; curPage < totalPages; ++curPage) {
      const bool last = curPage % ppb == ppb - 1;
      while (reqPages < curPage + (last ? 1 : 2)) require("assert failed: nNumPages_MS>0");
      m_hw_api_p->RD_CopyBRAMBuffer(scratch.data(), ULONG(scratch.size()), ring, true);
      ring += ULONG(page);
      if (last && fill != required)
        Fail(ERR_ASSERT, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    }
  }

  // 6. The controller back to its defaults.
  m_hw_api_p->SD_MassStorageWaitDone();
  m_hw_api_p->RD_MassStorageSetAddrWrapMode(0);
  m_hw_api_p->SD_MassStorageSetNumPages(16);
  m_hw_api_p->SM_ResetSwitchMask();
  m_InSmWalk = false;
  m_StreamPos = startPos;

  // 7. The host's stream moves on by what was loaded.
  if (units > 0) {
    uint64_t state = 1, pos = startPos + uint64_t(units) * kUnit;
    host->MassStorageStreamCtl(kStreamAdvance, &state, &pos, 0);
  }

  // 8. A walk after which the host has no socket left has failed, whatever else happened.
  if (result == 0 && m_RdNoSocketLeft) result = failCode;
  if (result == 0 && op == AlgorithmTypes::DEV_OP_PROGRAM) {
    m_LastProgBlk = end ? end - 1 : 0;
    m_LastProgPage = m_PagesPerBlk - 1;
  }
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice() && result == 0) result = 6;
  return result;
}
