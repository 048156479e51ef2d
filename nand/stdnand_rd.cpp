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
  PseudoImagePageCheck(info);
  PseudoImagePageFree(info);
}

void StdNand::PseudoImagePageCheck(const ImagePageInfo& info) {
  const UCHAR* buf = info.BufStart;
  const size_t bytes = size_t(info.BufEnd - info.BufStart) + 1;
  // A scheme that left the page as it came did not give per-socket data the stream can carry.
  size_t lead = 0, tail = 0;
  if (buf[0] == kPseudoFill)
    while (lead < bytes && buf[lead] == kPseudoFill) ++lead;
  while (tail < bytes && buf[bytes - 1 - tail] == kPseudoFill) ++tail;
  if (lead > 7 || tail + 1 > 8) Fail(ERR_CANNOT_RUN, __LINE__, "RD not compatible with this BBM\n");
}

void StdNand::PseudoImagePageFree(ImagePageInfo& info) {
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
  m_Cycle.m_RdNoSocketLeft = true;
  return newPos ? 0 : (op == AlgorithmTypes::DEV_OP_PROGRAM ? 6 : 11);
}

int StdNand::RD_PerSocketPage(DEV_OP_E op, ULONG block, ULONG* dieBlk, ULONG page, UCHAR** data, ULONG units) {
  int result = 0;
  m_hw_api_p->SM_ResetSwitchMask();
  if (op == AlgorithmTypes::DEV_OP_PROGRAM) {
    const PageSource src{data, units, true};
    result = ProgramPage(block, dieBlk, page, src, m_DevParms_p->ProgBusyLimit, PROGRAM_WAIT);
    // The state machine never saw this page: its status is read by software, now.
    if (result == PAGE_DONE) result = PageProgStatus(block, page);
  } else if (op == AlgorithmTypes::DEV_OP_VERIFY) {
    result = VerifyPageRead(block, dieBlk, page);
    if (result == 0) result = PageVerifySet(block, page, data, units);
  }
  m_hw_api_p->SM_SetSwitchMask(2, 0);
  return result;
}

// ---------------------------------------------------------------- the walk

bool StdNand::RD_Begin(ImagePageInfo& info, DEV_OP_E op, RdWalk& w) {
  switch (op) {
    case AlgorithmTypes::DEV_OP_BLANKCHECK: w.name = "Blank  ", w.fail_code = 11; break;
    case AlgorithmTypes::DEV_OP_PROGRAM: w.name = "Program", w.fail_code = 6; break;
    case AlgorithmTypes::DEV_OP_VERIFY: w.name = "Verify ", w.fail_code = 11; break;
    default: Fail(ERR_ASSERT, __LINE__, nullptr); return false;
  }
  FlashProgAPI* host = m_FlashProgAPI_p;
  w.op = op;
  m_CurrentDevOp = op;
  m_Cycle.m_InSmWalk = true;
  m_Cycle.m_RdNoSocketLeft = false;

  // The range.
  w.start = info.StartBlk;
  w.end = ProgEndBlock(info, *host->CurrentOpGet() == kCurrentOpRead);
  dbgprintf("StdNand::PV_RD runs blk %d to %d\n", int(w.start), int(w.end) - 1);

  // Where the stream starts, and whether it starts somewhere new.
  w.start_pos = info.StreamPosGiven() ? info.StreamPos() : info.ImageOffset();
  w.new_pos = w.start_pos != m_StreamPos;
  RD_Seek(0, ULONG(w.start_pos >> 32), ULONG(w.start_pos), w.fill, w.required, w.units, w.ring);
  return true;
}

void StdNand::RD_Require(RdWalk& w, const char* assertText) {
  w.required += int(m_PageBytes);
  ++w.req_pages;
  RD_Load(w.fill, w.required, w.units, assertText);
}

int StdNand::RD_BlockPages(ImagePageInfo& info, RdWalk& w, ULONG b, ULONG* dieBlk, ULONG reduction) {
  const DEV_OP_E op = w.op;
  const ULONG ppb = m_PagesPerBlk;
  (void)GangRead();
  m_hw_api_p->SM_SetSwitchMask(2, 0);
  CompareMaskSet(m_DefBBMarkCompMask);
  RD_Require(w, "assert failed: nNumPages_MS > 0");
  int result = 0;
  bool set1 = false;
  ULONG p = 0;
  for (; p < ppb && result == 0; ++p, set1 = !set1) {
    // The ring always holds the page after the one being started.
    if (p + 1 < ppb) RD_Require(w, "assert failed: nNumPages_MS > 0");
    if (m_bb_mgr_p->NumWordsProgPerPageGet(b, p) != m_PageWords) {
      Fail(ERR_PARAM, __LINE__, "RD des not support  partial page yet\n");
      w.aborted = true;
      return w.fail_code;
    }
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
    ImagePageInfo pseudo;
    bool windowHeld = false;
    m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
    if (mode == BadBlockMgr::DATA_MODE_COMMON) {
      // The state machine takes the page from the stream: the scheme must give the image as is.
      const uint64_t offset = (uint64_t(b) * ppb + p) * m_PageBytes;
      if (data[0] != info.BufStart + (offset - info.ImageOffset())) {
        dbgprintf("This special BBM might can't run with RD\n");
        Fail(ERR_PARAM, __LINE__, "buf_p != data_pp[0]");
        w.aborted = true;
        return w.fail_code;
      }
    } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
      // The scheme may point its data into the window: it lives until the page is written.
      CreatePseudoImagePageInfo(pseudo, int(b), int(p), 0);
      m_bb_mgr_p->PageDataGet(b, p, mode, data, pseudo);
      PseudoImagePageCheck(pseudo);
      windowHeld = true;
    } else {
      Fail(ERR_PARAM, __LINE__, nullptr);
      w.aborted = true;
      return w.fail_code;
    }
    ULONG addr[5];
    GenerateDevAddr(dieBlk, p, addr);
    m_hw_api_p->SM_SetNandAddr(addr, set1);
    if (p > 0 && (result = RD_PageResult(op, b, p - 1, w.new_pos, "Prog/Verify fail @ blk %d, page %d\n")) != 0) {
      if (windowHeld) PseudoImagePageFree(pseudo);
      break;
    }
    if (mode == BadBlockMgr::DATA_MODE_COMMON)
      m_hw_api_p->RD_StartOp(op, m_PageWords - reduction, w.ring, true, w.new_pos, set1);
    else
      result = RD_PerSocketPage(op, b, dieBlk, p, data, m_PageWords - reduction);
    if (windowHeld) PseudoImagePageFree(pseudo);
    w.ring += ULONG(m_PageBytes);
    ++w.cur_page;
  }
  if (result == 0) result = RD_PageResult(op, b, p - 1, w.new_pos, "Final Prog/Verify fail @ blk %d, page %d\n");
  m_hw_api_p->SM_ResetSwitchMask();
  return result;
}

void StdNand::RD_DrainStream(RdWalk& w) {
  // A walk at a new position that stopped early still takes the rest of its range out of the
  // stream, page by page from where it stopped, so that the host's stream ends where the range
  // ends.
  const ULONG ppb = m_PagesPerBlk;
  const ULONG totalPages = (w.end - (w.start < w.end ? w.start : w.end)) * ppb;
  if (!w.new_pos || w.cur_page >= totalPages) return;
  dbgprintf("StdNand::%s_RD() blk %d to %d - Calc CRC\n", w.name, int(w.start + w.cur_page / ppb), int(w.end) - 1);
  // A scratch page of its own: the host's window is not the walk's to write.
  std::vector<UCHAR> scratch((m_PageBytes + 3) & ~3u);
  for (; w.cur_page < totalPages; ++w.cur_page) {
    const bool last = w.cur_page % ppb == ppb - 1;
    while (w.req_pages < w.cur_page + (last ? 1 : 2)) RD_Require(w, "assert failed: nNumPages_MS>0");
    m_hw_api_p->RD_CopyBRAMBuffer(scratch.data(), ULONG(scratch.size()), w.ring, true);
    w.ring += ULONG(m_PageBytes);
    if (last && w.fill != w.required)
      Fail(ERR_ASSERT, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
  }
}

int StdNand::RD_Finish(RdWalk& w, int result) {
  // The controller back to its defaults.
  m_hw_api_p->SD_MassStorageWaitDone();
  m_hw_api_p->RD_MassStorageSetAddrWrapMode(0);
  m_hw_api_p->SD_MassStorageSetNumPages(16);
  m_hw_api_p->SM_ResetSwitchMask();
  m_Cycle.m_InSmWalk = false;
  m_StreamPos = w.start_pos;

  // The host's stream moves on by what was loaded.
  if (w.units > 0) {
    uint64_t state = 1, pos = w.start_pos + uint64_t(w.units) * kUnit;
    m_FlashProgAPI_p->MassStorageStreamCtl(kStreamAdvance, &state, &pos, 0);
  }

  // A walk after which the host has no socket left has failed, whatever else happened.
  if (result == 0 && m_Cycle.m_RdNoSocketLeft) result = w.fail_code;
  if (result == 0 && w.op == AlgorithmTypes::DEV_OP_PROGRAM) {
    m_LastProgBlk = w.end ? w.end - 1 : 0;
    m_LastProgPage = m_PagesPerBlk - 1;
  }
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice() && result == 0) result = 6;
  return result;
}

int StdNand::PV_RD(ImagePageInfo& info, DEV_OP_E op) {
  RdWalk w;
  if (!RD_Begin(info, op, w)) return 32;
  FlashProgAPI* host = m_FlashProgAPI_p;

  // The devices.
  int result = 0;
  if (ResetDevice()) result = 6;
  ChipEnable(true);
  if (result == 0 && host->SysEvtChk()) result = 1;
  if (w.start < w.end) dbgprintf("StdNand::%s_RD() blk %d to %d\n", w.name, int(w.start), int(w.end) - 1);
  m_hw_api_p->SM_Clear();

  // The blocks. Pages are counted from the range's start: those whose data the ring was asked
  // for, and the next one to start.
  if (result == 0) {
    BlockWalk walk;
    walk.start = w.start;
    walk.end = w.end;
    ULONG reduction = 0;
    walk.enter = [&](ULONG b) {
      reduction = 0;
      if (op == AlgorithmTypes::DEV_OP_VERIFY) {
        SetPageAllowance(b);
        if (QueryExpOnChipECCState(int(b))) reduction = m_SpareWords;
      }
      return true;
    };
    walk.translated = [&](ULONG b) {
      SetChipECC(UCHAR(m_bb_mgr_p->QueryExpOnChipECCState(int(b)) | (m_bHardwareECC ? 0x0F : 0)));
    };
    result = WalkUsedBlocks(
        walk, [&](ULONG b, ULONG* dieBlk, ULONG*) { return RD_BlockPages(info, w, b, dieBlk, reduction); });
    if (w.aborted) return w.fail_code;
  }

  RD_DrainStream(w);
  return RD_Finish(w, result);
}
