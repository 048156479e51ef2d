// Blank check of the blocks a job will program (software cycles or the page state machine) and
// read-back of the host's image window from the devices through the scheme's read interface.
#include <cstring>
#include <functional>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NandOptions.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

namespace {
const int kHostGang = 1, kHostSingle = 2;  // SktModeSet modes
const USHORT kErased = 0xFFFF;

}  // namespace

// ---------------------------------------------------------------- sockets per block

bool StdNand::BlankWindowOpen(BlankWindow& w) {
  w.buf = nullptr;
  if (!m_bb_mgr_p->BBMDisturbBlankCheck()) return true;
  const ULONG bytes = 2 * m_PageBytes;
  w.buf = static_cast<UCHAR*>(m_FlashProgAPI_p->MemAlloc(bytes));
  if (!w.buf) {
    Fail(ERR_PARAM, __LINE__, "No Enough Memory!");
    return false;
  }
  std::memset(w.buf, 0xFF, bytes);
  w.info = ImagePageInfo{};
  w.info.BufStart = w.buf;
  w.info.BufEnd = w.buf + bytes - 1;
  w.info.NumBlks = 1;
  w.info.StreamPosHi = w.info.StreamPosLo = 0xFFFFFFFFu;
  return true;
}

void StdNand::BlankWindowClose(BlankWindow& w) {
  if (w.buf) m_FlashProgAPI_p->MemFree(w.buf);
  w.buf = nullptr;
}

StdNand::BlockSockets StdNand::BlankCheckSockets(BlankWindow& w, ULONG blk) {
  if (!w.buf) return BLOCK_ALL;
  // The window stands at the block's first page, so the scheme finds page 0 in the buffer.
  const uint64_t offset = uint64_t(blk) * m_PagesPerBlk * m_PageBytes;
  w.info.StartBlk = blk;
  w.info.ImageOffsetLo = ULONG(offset);
  w.info.ImageOffsetHi = ULONG(offset >> 32);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
  m_bb_mgr_p->PageDataGet(blk, 0, mode, data, w.info);
  const UCHAR mask = CheckDutlife(mode, data);
  if ((mask & 0x0F) == 0) return BLOCK_SKIP;
  if ((mask & 0x0F) == 0x0F) return BLOCK_ALL;
  if (SetDutsState(mask & 0x0F)) return BLOCK_SOME;
  SetDutsState(0xFF);
  return BLOCK_SKIP;
}

// ---------------------------------------------------------------- blank check

// The blocks the job will program that the host's map 1 marks used, on the sockets that the
// scheme's page 0 serves; perDie runs for each die that holds them and answers 0 or a result.
int StdNand::BlankCheckBlocks(BlankWindow& w, const std::function<int(ULONG, ULONG*)>& perDie) {
  BlockWalk walk;
  walk.end = m_bb_mgr_p->NumBlocksProgGet();
  walk.used_map = 1;
  walk.translate_fail = 3;
  BlockSockets sockets = BLOCK_ALL;
  walk.enter = [&](ULONG b) { return (sockets = BlankCheckSockets(w, b)) != BLOCK_SKIP; };
  walk.leave = [&](ULONG) {
    if (sockets == BLOCK_SOME) SetDutsState(0xFF);
  };
  return WalkUsedBlocks(walk, [&](ULONG b, ULONG* dieBlk, ULONG*) { return perDie(b, dieBlk); });
}

int StdNand::BlankCheck() {
  if (!RequireSetUp(__LINE__)) return 3;
  m_CurrentDevOp = AlgorithmTypes::DEV_OP_BLANKCHECK;
  SwitchToDie(0, nullptr);
  const int result = JobTransport(nullptr) == TRANSPORT_SOFTWARE ? BlankCheck_Std() : BlankCheck_SM();
  if (result) return result;
  if (m_pOtpInfo) {
    const int otp = BlankCheckOTP();
    if (otp) return otp;
  }
  if (ResetDevice()) return 3;
  return 0;
}

int StdNand::BlankCheck_Std() {
  dbgprintf("StdNand::BlankCheck_Std()\n");
  BlankWindow w;
  if (!BlankWindowOpen(w)) return 3;
  SwitchToDie(0, nullptr);
  ChipEnable(true);
  int result = BlankCheckBlocks(w, [&](ULONG b, ULONG* dieBlk) {
    for (ULONG p = 0; p < m_PagesPerBlk; ++p) {
      if (PageReadStart(b, dieBlk, p, READ_PLAIN)) return 3;
      CompareMaskSet(m_DefBBMarkCompMask);
      CompareDataSet(kErased);
      const ULONG page = DeviceAddrCompute(b, p);
      for (ULONG k = 0; k < m_PageWords; ++k) {
        const USHORT mismatch = GangRead();
        // The unit index is added to the page field of the address.
        if (mismatch && !MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, UCHAR(mismatch & 0xFF), page + k, kErased))
          return 3;
      }
    }
    return 0;
  });
  if (ResetDevice() && result == 0) result = 12;
  BlankWindowClose(w);
  return result;
}

int StdNand::BlankCheck_SM() {
  dbgprintf("StdNand::BlankCheck_SM()\n");
  FlashProgAPI* host = m_FlashProgAPI_p;
  NANDHardwareAPI* hw = m_hw_api_p;
  BlankWindow w;
  if (!BlankWindowOpen(w)) return 3;
  const ULONG pages = m_PagesPerBlk / (m_VerifyLevel ? m_VerifyLevel : 1);
  if (pages < m_PagesPerBlk)
    dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", int(pages));

  int result = 0;
  const bool resetFailed = ResetDevice() != 0;
  if (host->SysEvtChk())
    result = 1;
  else if (resetFailed)
    result = 3;
  if (result) {
    BlankWindowClose(w);
    return result;
  }

  auto takePins = [&] {
    GangRead();  // dummy cycle before the state machine takes the bus
    ChipEnable(true);
    hw->SM_Clear();
    hw->SM_SetSwitchMask(2, 1);
    CompareMaskSet(m_DefBBMarkCompMask);
  };
  takePins();
  // Page buffer 0 holds the erased page that every page is compared with.
  UCHAR* erased = static_cast<UCHAR*>(host->MemAlloc(m_PageBytes + 10));
  if (!erased) {
    hw->SM_ResetSwitchMask();
    BlankWindowClose(w);
    Fail(ERR_PARAM, __LINE__, "No Enough Memory!");
    return 3;
  }
  std::memset(erased, 0xFF, m_PageBytes + 10);
  hw->CopyData2BRAM(erased, false, m_PageBytes);
  host->MemFree(erased);
  // The dummy cycle of the second take must be a software cycle: give the pins back first.
  hw->SM_ResetSwitchMask();
  takePins();

  result = BlankCheckBlocks(w, [&](ULONG b, ULONG* dieBlk) {
    for (ULONG p = 0; p < pages; ++p) {
      ULONG addr[5];
      GenerateDevAddr(dieBlk, p, addr);
      hw->SM_SetNandAddr(addr, false);
      hw->SM_DataCompareBuff8(m_PageWords, false, true);
      // Only DUT bits of sockets in the job may reach the fail records; the state machine's
      // time-out bits (4-7) never do.
      const UCHAR failed = UCHAR(hw->SM_VerData_GetResult() & 0x0F & LM_Phapi::ActiveDUTMaskGet());
      if (!failed) continue;
      dbgprintf("BlankCheck fail, blk %d, page %d\n", int(b), int(p));
      if (!MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, failed, DeviceAddrCompute(b, p), kErased)) return 3;
    }
    return 0;
  });
  hw->SM_ResetSwitchMask();
  if (ResetDevice() && result == 0) result = 3;
  BlankWindowClose(w);
  return result;
}

// ---------------------------------------------------------------- read-back

int StdNand::Read(ImagePageInfo& info) {
  if (!RequireSetUp(__LINE__)) return 12;
  m_CurrentDevOp = AlgorithmTypes::READ;
  FlashProgAPI* host = m_FlashProgAPI_p;
  const ULONG limit = m_bb_mgr_p->NumBlocksReadGet();
  const uint64_t want = uint64_t(info.StartBlk) + info.NumBlks;
  const ULONG end = want < limit ? ULONG(want) : limit;
  dbgprintf("StdNand::Read()  blk %d to %d\n", int(info.StartBlk), int(end));
  m_Cycle.m_bNewMarksWritten = true;
  SwitchToDie(0, nullptr);
  ChipEnable(true);

  const bool wide = m_DataWidth == 16;
  std::vector<uint16_t> units;
  BlockWalk walk;
  walk.start = info.StartBlk;
  walk.end = end;
  walk.translate_fail = 12;
  int result = WalkUsedBlocks(walk, [&](ULONG b, ULONG* dieBlk, ULONG*) {
    for (ULONG p = 0; p < m_PagesPerBlk; ++p) {
      const ULONG n = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
      UCHAR* dst = nullptr;
      m_bb_mgr_p->PageDataGetRead(b, p, dst, info);
      if (!dst) continue;
      host->SktModeSet(kHostGang);
      if (PageReadStart(b, dieBlk, p, READ_REPEAT_CONFIRM)) return 12;
      host->SktModeSet(kHostSingle);
      units.resize(n);
      m_hw_api_p->SingleReadRepeat(units.data(), n);
      for (ULONG k = 0; k < n; ++k) {
        if (wide) {
          std::memcpy(dst + 2 * k, &units[k], 2);
        } else {
          dst[k] = UCHAR(units[k] & 0xFF);
        }
      }
    }
    return 0;
  });
  if (result == 0 && m_pOtpInfo) result = ReadOTP(info);
  host->SktModeSet(kHostGang);
  if (ResetDevice() && result == 0) result = 12;
  host->SktModeSet(kHostSingle);
  if (result == 0) m_bb_mgr_p->NewImageDataNotify();
  return result;
}
