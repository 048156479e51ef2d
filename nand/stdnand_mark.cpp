// What the engine writes into bad blocks, and the guard that keeps the image from carrying
// bad-block marks: the scheme's new bad blocks get the scheme's mark page, factory bad blocks
// may be overwritten with zeros or with the mark pattern of a four-sector large page, and a
// page whose spare area would read as a mark is refused before it is written.
#include <cstdio>
#include <cstring>

#include "bbm/BBMarkTable.h"
#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_PROGRAM;

namespace {
// The mark-table walk over one spare area. Answers true when the page carries a mark; `end`
// receives the table index where the walk ended.
bool SpareHasMark(const UCHAR* spare, ULONG spare_bytes, ULONG unit_bytes, const USHORT* table, int& end) {
  bool required_checked = false;
  int i = 0;
  for (; !BBMarkTable::IsEnd(table[i]) && ULONG(i) * unit_bytes < spare_bytes; ++i) {
    const USHORT code = table[i];
    if (!BBMarkTable::IsMark(code)) continue;
    const bool second = ULONG(i) * unit_bytes + 1 < spare_bytes;
    const bool erased = BBMarkTable::WordErased(code, spare + ULONG(i) * unit_bytes, unit_bytes, second);
    if (BBMarkTable::IsRequirement(code)) {
      required_checked = true;
      if (!erased) {
        end = i;
        return true;
      }
    } else if (erased) {
      end = i;
      return false;
    }
  }
  end = i;
  return !required_checked;
}

// Gives the pins back to software when a failure ends a state-machine walk.
void PinsToSoftware(StdNand* alg) {
  if (!alg->m_Cycle.m_InSmWalk) return;
  alg->m_hw_api_p->SM_ResetSwitchMask();
  alg->m_Cycle.m_InSmWalk = false;
}
}  // namespace

// ---------------------------------------------------------------- the image's marks

void StdNand::CheckImageBadBlkmark(ULONG words, UCHAR** data, BadBlockMgr::DATA_MODE_E mode, ULONG blk, ULONG page,
                                   USHORT* markTable) {
  if (m_bProgramDone || words <= m_MainWords) return;
  const ULONG unit_bytes = m_DataWidth / 8;
  const ULONG spare_off = m_MainWords * unit_bytes;
  const ULONG spare_bytes = (words - m_MainWords) * unit_bytes;
  const bool per_dut = mode == BadBlockMgr::DATA_MODE_PER_DUT;
  const int buffers = per_dut ? 4 : 1;
  FlashProgAPI* host = m_FlashProgAPI_p;
  for (int k = 0; k < buffers; ++k) {
    if (!data[k]) continue;
    const UCHAR* spare = data[k] + spare_off;
    if (markTable) {
      int end = 0;
      if (!SpareHasMark(spare, spare_bytes, unit_bytes, markTable, end)) continue;
      const std::string line =
          per_dut ? FormatText("Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                               int(blk), int(page), k, end)
                  : FormatText("Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n", int(blk),
                               int(page), end);
      host->Post2EvtLog(line.c_str());
      PinsToSoftware(this);
      return Fail(ERR_PARAM, __LINE__, line.c_str());
    }
    bool marked;
    ULONG adjusted = 0;
    if (m_DataWidth == 8) {
      marked = m_BadBlkmarkOffset >= spare_bytes || spare[m_BadBlkmarkOffset] != 0xFF;
    } else if (m_bUse8BitBadBlockMarking) {
      adjusted = 2 * m_BadBlkmarkOffset + (host->OptionFlagGet(8) ? 1 : 0);
      marked = adjusted >= spare_bytes || spare[adjusted] != 0xFF;
    } else {
      const ULONG at = 2 * m_BadBlkmarkOffset;
      const USHORT word = at + 1 < spare_bytes ? *reinterpret_cast<const USHORT*>(spare + at) : 0;
      marked = (word | m_BBMarkCompMask) != 0xFFFF;
    }
    if (!marked) continue;
    PostF("Datafile has invalid bad block mark: blk=%d, page=%d\n", int(blk), int(page));
    const std::string line = FormatText(
        "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, m_BadBlkmarkOffset = %d\n",
        int(m_DataWidth), int(m_bUse8BitBadBlockMarking), int(adjusted), int(m_BadBlkmarkOffset));
    host->Post2EvtLog(line.c_str());
    PinsToSoftware(this);
    return Fail(ERR_PARAM, __LINE__, line.c_str());
  }
}

// ---------------------------------------------------------------- new marks

void StdNand::WriteNewBadBlocks() {
  dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
  if (ResetDevice()) return Fail(ERR_PARAM, __LINE__, "Unknown error calling ResetDie");
  const ULONG polls = m_DevParms_p->ProgBusyLimit;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int n = 0; n < 4; ++n) {
    if (!(active & (1u << n)) || !m_MarkBadList_p[n]) continue;
    for (int i = 0; i < m_MarkBadCount_p[n]; ++i) {
      const ULONG b = m_MarkBadList_p[n][i];
      if (b >= m_DevBlocks) continue;
      if (m_ScanBadBlockInfo_p && (m_ScanBadBlockInfo_p[b] & (1u << n))) continue;
      dbgprintf("DUT%d-%d, ", n, int(b));
      ULONG dieBlk[4], dies[4];
      BlockNumTranslate(b, nullptr, dieBlk, dies);
      for (int die = 0; die < NumDies(); ++die) {
        if (!CheckDieExist(ULONG(die), dies) || !SwitchToDie(ULONG(die), dies)) continue;
        for (int p = 0; p < m_MarkPageCount; ++p) {
          bool was_on[4];
          ChipEnable(false);
          DisableAllDutsExcept(n, was_on);
          ChipEnable(true);
          const PageSource src{&m_MarkPageBuf_p, m_PageWords, false};
          if (ProgramPage(b, dieBlk, ULONG(p), src, polls, PROGRAM_WAIT) != PAGE_ADDRESS_FAILED)
            m_Cycle.m_bNewMarksWritten = true;
          ChipEnable(false);
          EnableDutsExcept(n, was_on);
          ChipEnable(true);
        }
      }
    }
  }
  dbgprintf("\n");
  if (ResetDevice()) return Fail(ERR_PARAM, __LINE__, "Unknown error calling ResetDie");
}

// ---------------------------------------------------------------- factory bad blocks

void StdNand::OverwriteBadBlocks(UCHAR* page_data, ULONG pages, bool erase_first) {
  for (int die = 0; die < NumDies(); ++die) {
    SwitchToDie(ULONG(die), nullptr);
    const NandDieInfo& info = m_pDieInfo[die];
    for (ULONG blk = info.DieFirstBlk; blk <= info.DieLastBlk && blk < m_DevBlocks; ++blk) {
      if (!m_PrimaryBadBlockInfo_p[blk]) continue;
      ULONG dieBlk[4];
      BlockNumTranslate(blk, nullptr, dieBlk, nullptr);
      if (erase_first) {
        EraseBlockStart(blk, dieBlk, true);
        Pause(100);  // the next command's ready wait covers the erase
      }
      for (int dut = 0; dut < 4; ++dut) {
        if (!IsBlockBad(ULONG(dut), blk)) continue;
        for (ULONG p = 0; p < pages; ++p) {
          PageProgramDut(dut, blk, dieBlk, p, page_data, m_PageWords);
          ChipEnable(false);
          ChipEnable(true);
        }
      }
    }
  }
}

void StdNand::FillBadBlock() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  UCHAR* zeros = static_cast<UCHAR*>(host->MemAlloc(m_PageBytes));
  if (!zeros) return Fail(ERR_PARAM, __LINE__, "No Enough Memory!");
  std::memset(zeros, 0x00, m_PageBytes);
  OverwriteBadBlocks(zeros, 2, m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros());
  host->MemFree(zeros);
}

void StdNand::MarkBadBlock() {
  if (m_MainWords != 2048) return Fail(ERR_CANNOT_RUN, __LINE__, "MarkBadBlock() can only run with large page device!");
  FlashProgAPI* host = m_FlashProgAPI_p;
  UCHAR* page = static_cast<UCHAR*>(host->MemAlloc(m_PageBytes));
  if (!page) return Fail(ERR_PARAM, __LINE__, "No Enough Memory!");
  std::memset(page, 0xFF, m_PageBytes);
  // Byte 5 of each 16-byte spare section of the four 512-byte sectors.
  for (ULONG at : {0x805u, 0x815u, 0x825u, 0x835u})
    if (at < m_PageBytes) page[at] = 0x00;
  OverwriteBadBlocks(page, m_PagesPerBlk, false);
  host->MemFree(page);
  ResetDevice();
  ChipEnable(true);
}

void StdNand::SetBadBlockMarks() {
  // The fixed list of blocks to mark; empty on this part.
  static const ULONG badblocks[10] = {};
  const ULONG num_bad_blocks = 0;
  FlashProgAPI* host = m_FlashProgAPI_p;
  UCHAR* page = static_cast<UCHAR*>(host->MemAlloc(m_PageBytes));
  if (!page) return Fail(ERR_PARAM, __LINE__, "No Enough Memory!");
  std::memset(page, 0x01, m_PageBytes);
  m_bb_mgr_p->NewDevicesNotify();
  BadBlockMemUpdate(m_PrimaryBadBlockInfo_p);
  // The listed blocks join the scan's; this routine hands no table back.
  const HAND_OVER_E handed =
      HandOverBadBlocks(m_bb_mgr_p, m_PrimaryBadBlockInfo_p, m_DevBlocks, false, badblocks, num_bad_blocks);
  if (handed != HAND_OVER_DONE) {
    host->MemFree(page);
    if (handed == HAND_OVER_REPORT_FAILED) return Fail(ERR_PARAM, __LINE__, "Unknown error calling ReportBadBlock");
    return Fail(ERR_PARAM, __LINE__, "unexpected number or position of bad blocks see eventlog");
  }
  static_cast<FlashAlg*>(this)->Erase();
  ChipEnable(true);
  for (ULONG i = 0; i < num_bad_blocks; ++i) {
    ULONG dieBlk[4], dies[4];
    BlockNumTranslate(badblocks[i], nullptr, dieBlk, dies);
    for (int die = 0; die < NumDies(); ++die) {
      if (!CheckDieExist(ULONG(die), dies) || !SwitchToDie(ULONG(die), dies)) continue;
      const USHORT active = LM_Phapi::ActiveDUTMaskGet();
      for (int p = 0; p < GetBBMarkPages(int(badblocks[i])); ++p)
        for (int dut = 0; dut < 4; ++dut)
          if (active & (1u << dut))
            PageProgramDut(dut, badblocks[i], dieBlk, ULONG(GetRealBBMarkPage(int(badblocks[i]), p)), page,
                           m_PageWords);
    }
  }
  host->MemFree(page);
  if (ResetDevice()) return Fail(ERR_PARAM, __LINE__, "Unknown error calling ResetDie");
}
