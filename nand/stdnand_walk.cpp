// The block walk that every image operation shares (for each used block: event check,
// translation, each die that holds it, die switch), the transport a job's walks use, and the
// page fetch from the scheme that the walks share.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NANDAPI.h"
#include "nand/NandOptions.h"
#include "nand/stdnand.h"

// ---------------------------------------------------------------- transport

bool StdNand::StandardWalk() {
  return (m_DevParms_p->DieOptions & NandOpt::kDieForceStandardWalk) || !m_hw_api_p->SpeedUpInstalled();
}

bool StdNand::StreamWalk(ImagePageInfo& info) {
  return info.SourceMode == kSourceModeStream && IsSupported(AlgorithmTypes::ALG_SUPPORT_RD_STREAMING, nullptr);
}

// Returns the end as one past the last block, cut to the manager's limit: start 1000 with 100
// blocks and a limit of 1024 gives 1024. The sum is made in 64 bits so that a huge count cannot
// wrap to a small end.
ULONG StdNand::ProgEndBlock(const ImagePageInfo& info, bool read) {
  const ULONG limit = read ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
  const uint64_t end = uint64_t(info.StartBlk) + info.NumBlks;
  return end < limit ? ULONG(end) : limit;
}

// The order decides: a forced or unavoidable software walk wins over streaming, and a null info
// rules streaming out.
StdNand::TRANSPORT_E StdNand::JobTransport(ImagePageInfo* info) {
  if (StandardWalk()) return TRANSPORT_SOFTWARE;
  if (info && StreamWalk(*info)) return TRANSPORT_STREAM;
  return TRANSPORT_STATE_MACHINE;
}

// ---------------------------------------------------------------- page data

UCHAR StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, UCHAR** data) {
  // Returns the sockets that take part in the page: 0 for none, 0xFF for no restriction, otherwise
  // a mask of active sockets.
  if (mode == BadBlockMgr::DATA_MODE_COMMON) return data[0] ? 0xFF : 0;
  UCHAR missing = 0;
  for (int d = 0; d < 4; ++d)
    if (!data[d]) missing |= UCHAR(1u << d);
  if (missing == 0) return 0xFF;
  if (missing == 0x0F) return 0;
  const UCHAR active = UCHAR(LM_Phapi::ActiveDUTMaskGet() & 0x0F);
  const UCHAR taking = UCHAR(active & ~missing);
  // Missing data on an inactive socket does not matter. With active 0x07, missing 0x08 gives 0xFF,
  // while missing 0x02 gives 0x05.
  return taking == active ? 0xFF : taking;
}

UCHAR StdNand::PageFetch(ImagePageInfo& info, ULONG block, ULONG page, ULONG& words, BadBlockMgr::DATA_MODE_E& mode,
                         UCHAR** data) {
  words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
  mode = BadBlockMgr::DATA_MODE_COMMON;
  // Cleared first so that a pointer the scheme does not set reads as no data in CheckDutlife.
  for (int d = 0; d < 4; ++d) data[d] = nullptr;
  m_bb_mgr_p->PageDataGet(block, page, mode, data, info);
  return CheckDutlife(mode, data);
}

// ---------------------------------------------------------------- the walk

int StdNand::ForEachDie(ULONG* dies, bool collectFirst, const std::function<int()>& op) {
  int result = 0;
  for (int die = 0; die < NumDies() && result == 0; ++die) {
    // A die switch changes the socket selection: a pending page's status goes first.
    if (collectFirst && NumDies() > 1 && (result = CollectProgStatus()) != 0) break;
    // A die that holds none of the blocks, or cannot be selected, is passed over without an error.
    if (!CheckDieExist(ULONG(die), dies) || !SwitchToDie(ULONG(die), dies)) continue;
    result = op();
  }
  return result;
}

// Stops at the first nonzero result. The hooks have a fixed order: enter, translation, translated,
// the die steps, leave. Once enter has accepted a block, leave runs for it even if the translation
// or a step failed.
int StdNand::WalkUsedBlocks(const BlockWalk& walk, const DieStep& perDie) {
  FlashProgAPI* host = m_FlashProgAPI_p;
  int result = 0;
  for (ULONG b = walk.start; b < walk.end && result == 0; ++b) {
    // A negative used_map turns the filter off, and blocks from used_below upwards are walked
    // without asking the host.
    if (walk.used_map >= 0 && b < walk.used_below &&
        !host->ImageBlockUsedGet(ULONG(walk.used_map), ULONG(b + m_SectorOffset)))
      continue;
    if (host->SysEvtChk()) return 1;
    if (walk.enter && !walk.enter(b)) continue;
    ULONG phys[4] = {b, b, b, b}, dieBlk[4], dies[4];
    // Device blocks are handled once, with no die loop, so the step has to select the die itself
    // if it needs another.
    if (walk.device_blocks) {
      BlockNumTranslate(b, nullptr, dieBlk, nullptr);
      result = perDie(b, dieBlk, phys);
      if (walk.leave) walk.leave(b);
      continue;
    }
    const int translated = BlockNumTranslate(b, phys, dieBlk, dies);
    if (walk.translated) walk.translated(b);
    // With translate_fail at 0, a failed translation is no error and the die steps still run.
    if (!translated && walk.translate_fail)
      result = walk.translate_fail;
    else
      result = ForEachDie(dies, walk.collect_between_dies, [&] { return perDie(b, dieBlk, phys); });
    if (walk.leave) walk.leave(b);
  }
  return result;
}

// Adapts a block operation to the shared walk. With smPins set, the state machine releases the
// pins before the translation and gets them back after it, and the chip's ECC is set for each
// block before any of its pages is touched.
int StdNand::WalkBlocks(ImagePageInfo& info, ULONG start, ULONG end, int failCode, bool smPins, BlockOp op) {
  BlockWalk walk;
  walk.start = start;
  walk.end = end;
  walk.used_map = 1;
  walk.translate_fail = failCode;
  // A page still being programmed on one die must be settled before another is selected.
  walk.collect_between_dies = true;
  walk.enter = [&](ULONG) {
    if (smPins) m_hw_api_p->SM_ResetSwitchMask();
    return true;
  };
  walk.translated = [&](ULONG b) {
    SetChipECC(QueryExpOnChipECCState(int(b)));
    if (smPins) m_hw_api_p->SM_SetSwitchMask(2, 1);
  };
  return WalkUsedBlocks(walk, [&](ULONG b, ULONG* dieBlk, ULONG*) { return (this->*op)(info, b, dieBlk); });
}
