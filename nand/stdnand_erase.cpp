// Erase: the whole device block by block on every socket at once, with the sockets on which a
// block is factory-bad taken out for that block, or, when the part or the scheme asks for it, only
// the device blocks that the scheme maps the image to.
#include "bbm/BadBlockMgr.h"
#include "lm/Platform.h"
#include "nand/NandOptions.h"
#include "nand/stdnand.h"

namespace {
const int kHostOut = 4, kHostIn = 1;         // DUTStateSet states
}  // namespace

int StdNand::Erase() {
  if (!RequireSetUp(__LINE__)) return 10;
  m_CurrentDevOp = AlgorithmTypes::DEV_OP_ERASE;
  SwitchToDie(0, nullptr);
  if (!(m_DevParms_p->DieOptions & NandOpt::kDieSchemeErase) && !m_bb_mgr_p->NeedBBMStyleErase()) return EraseFullDevice();
  return EraseUsingBBM();
}

int StdNand::EraseFullDevice() {
  dbgprintf("StdNand::EraseFullDevice()\n");
  FlashProgAPI* host = m_FlashProgAPI_p;
  ChipEnable(false);
  bool out[4] = {false, false, false, false};
  bool anyOut = false;
  BlockWalk walk;
  // Map 0 is asked by device block: the erase job names device sectors; the blocks past the
  // image are always erased.
  walk.used_map = 0;
  walk.used_below = m_bb_mgr_p->NumBlocksProgGet();
  walk.device_blocks = true;
  // A socket on which the block is factory-bad is out for that block.
  walk.enter = [&](ULONG b) {
    anyOut = false;
    for (int d = 0; d < 4; ++d) {
      out[d] = false;
      const int socket = GetSocketEnumFromWord(USHORT(4 - d));
      if (m_BBHandlingType != 0 && b < m_DevBlocks && IsBlockBad(ULONG(d), b) &&
          host->SocketEnabledGet(socket) == 1) {
        host->DUTStateSet(kHostOut, socket);
        out[d] = anyOut = true;
      }
    }
    return true;
  };
  walk.leave = [&](ULONG) {
    for (int d = 0; d < 4; ++d)
      if (out[d]) host->DUTStateSet(kHostIn, GetSocketEnumFromWord(USHORT(4 - d)));
  };
  int result = 0;
  for (int die = 0; die < NumDies() && result == 0; ++die) {
    SwitchToDie(ULONG(die), nullptr);
    walk.start = m_pDieInfo[die].DieFirstBlk;
    walk.end = m_pDieInfo[die].DieLastBlk + 1;
    // With a socket out for a bad block the host may see no socket left; the job goes on.
    result = WalkUsedBlocks(walk, [&](ULONG b, ULONG* dieBlk, ULONG* phys) {
      return EraseBlock(b, dieBlk, phys) != 0 && !anyOut ? 10 : 0;
    });
  }
  if ((m_DevParms_p->ResetOptions & NandOpt::kResetOnceAfterErase) && ResetDevice() && result == 0) result = 10;
  SwitchToDie(0, nullptr);
  return result;
}

int StdNand::EraseUsingBBM() {
  dbgprintf("StdNand::EraseUsingBBM()\n");
  ChipEnable(true);
  BlockWalk walk;
  walk.end = m_bb_mgr_p->NumBlocksProgGet();
  walk.used_map = 0;
  walk.translate_fail = 10;  // no socket left after a translation beyond the device
  int result = WalkUsedBlocks(
      walk, [&](ULONG b, ULONG* dieBlk, ULONG* phys) { return EraseBlock(b, dieBlk, phys) ? 10 : 0; });
  if ((m_DevParms_p->ResetOptions & NandOpt::kResetOnceAfterErase) && ResetDevice() && result == 0) result = 10;
  return result;
}

int StdNand::EraseBlock(ULONG blk, ULONG* dieBlk, ULONG* physBlk) {
  (void)physBlk;
  const ULONG polls = m_DevParms_p->EraseBusyLimit;
  ChipEnable(false);
  ChipEnable(true);
  if (!EraseBlockStart(blk, dieBlk, false)) return 10;
  Pause(10);
  const USHORT mismatch = EraseStatusPoll(polls);
  if (mismatch) {
    const USHORT expected = PassedStatus();
    dbgprintf(
        "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, DUT3=#%d, "
        "DUT4=#%d\n",
        int(blk), int(dieBlk[0]), int(dieBlk[1]), int(dieBlk[2]), int(dieBlk[3]));
    if (MisCompare(AlgorithmTypes::DEV_OP_ERASE, UCHAR(mismatch & 0xFF), DeviceAddrCompute(blk, 0), expected) == 0)
      return 10;
  }
  if (!(m_DevParms_p->ResetOptions & NandOpt::kResetOnceAfterErase) && ResetDie()) return 10;
  return 0;
}
