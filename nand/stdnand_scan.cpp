// Bad-block detection: the factory marks of every block on all sockets at once into a table of
// one byte per block (bit n set = bad on DUT n+1), in the default style (the mark word, or the
// scheme's mark pattern, on the part's mark pages) or in one of the scheme's own styles (pages
// the scheme names and judges, or the scheme's table pages).
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/BBMarkTable.h"
#include "bbm/BadBlockMgr.h"
#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NandCommands.h"
#include "nand/NandOptions.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::READ;

namespace {
}  // namespace

// ---------------------------------------------------------------- table access

bool StdNand::IsBlockBad(ULONG dut, ULONG blk) {
  if (blk >= m_DevBlocks) {
    Fail(ERR_ASSERT, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
    return false;
  }
  // dut counts from 0 here, so a table byte of 0x05 means bad for dut 0 and 2 and good for 1 and
  // 3.
  return (m_PrimaryBadBlockInfo_p[blk] >> dut) & 1;
}

// Bits are ORed in, so marks already in the table stay and a block listed twice does no harm. The
// first invalid entry ends the whole merge, and whatever was merged before it remains in the
// table.
void StdNand::AddNewBadBlocksToTable(UCHAR* table) {
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int d = 0; d < 4; ++d) {
    if (!(active & (1u << d))) continue;
    const int count = m_MarkBadCount_p[d];
    // An empty list may have a null pointer; only a positive count needs the array behind it.
    if (count > 0 && !m_MarkBadList_p[d]) {
      Fail(ERR_ASSERT, __LINE__, "assert failed: m_MarkBadList_p[n]!=NULL");
      return;
    }
    for (int i = 0; i < count; ++i) {
      const ULONG blk = m_MarkBadList_p[d][i];
      // The scheme's list indexes the table: a block past the device is its fault, not a block.
      if (blk >= m_DevBlocks) {
        Fail(ERR_ASSERT, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
        return;
      }
      table[blk] |= UCHAR(1u << d);
    }
  }
}

// Each nonzero table byte goes to the manager as the DUT mask of its block, and the first report
// that returns nonzero ends the hand-over before anything is posted. The order matters to the
// manager: all blocks are reported before PostBadBlockInfo, and the notify comes last because its
// answer decides between refused and done.
StdNand::HAND_OVER_E StdNand::HandOverBadBlocks(BadBlockMgr* mgr, UCHAR* table, ULONG blocks, bool report_back,
                                                const ULONG* listed, ULONG num_listed) {
  for (ULONG blk = 0; blk < blocks; ++blk)
    if (table[blk] && mgr->ReportBadBlock(table[blk], blk)) return HAND_OVER_REPORT_FAILED;
  // Listed blocks carry no socket information, so each is reported for all four sockets (mask
  // 0x0F).
  for (ULONG i = 0; i < num_listed; ++i) mgr->ReportBadBlock(0x0F, listed[i]);
  if (report_back) mgr->ReportBackBadBlock(table);
  mgr->PostBadBlockInfo();
  return mgr->BadBlocksReadNotify() ? HAND_OVER_REFUSED : HAND_OVER_DONE;
}

// ---------------------------------------------------------------- mark pages

int StdNand::GetBBMarkPages(int) {
  // Worked out once: the die options are constant for the life of the object.
  if (m_BBMarkPageCount < 0) {
    // Each option bit set names one mark page, so the number of bits is the number of pages. With
    // no bit set there are two, which GetRealBBMarkPage leaves as pages 0 and 1.
    const ULONG bits = NandOpt::Die(m_DevParms_p) & NandOpt::kDieMarkPageBits;
    m_BBMarkPageCount = bits ? __builtin_popcount(bits) : 2;
  }
  return m_BBMarkPageCount;
}

// Turns the running index i (0 to GetBBMarkPages - 1) into a page number in the block. With the
// first-page and last-page bits set on a part of 64 pages, index 0 gives page 0 and index 1 gives
// page 63; with second-last in place of last, index 1 gives page 62.
int StdNand::GetRealBBMarkPage(int blk, int i) {
  const ULONG bits = NandOpt::Die(m_DevParms_p) & NandOpt::kDieMarkPageBits;
  if (!bits) return i;
  if (i == 0 && (bits & NandOpt::kDieMarkFirstPage)) return 0;
  // The end-of-block page belongs to the highest index. If its bit is the only one set, the count
  // is 1 and index 0 lands here, since the first-page test above did not take it.
  if (i == GetBBMarkPages(blk) - 1) {
    if (bits & NandOpt::kDieMarkLastPage) return int(m_PagesPerBlk) - 1;
    if (bits & NandOpt::kDieMarkSecondLast) return int(m_PagesPerBlk) - 2;
  }
  return i;
}

// ---------------------------------------------------------------- special mark tables

USHORT StdNand::SpecialBBmarkCompare(USHORT* markTable) {
  // Returns one bit per DUT, set where the spare words do not satisfy the table. The compare mask
  // is changed for each entry, so the caller's mask is kept here and put back at the end.
  const USHORT kept = CompareMaskGet();
  bool inverted = false;
  ULONG v = 0;
  if (m_FlashProgAPI_p->SFValueGet("Bad Block Flag Type", &v) && v) {
    ULONG flag = 0;
    if (!m_FlashProgAPI_p->SFValueGet("Special BB flag", &flag)) {
      Fail(ERR_CANNOT_RUN, __LINE__, "Cannot find Special BB mark");
      // Neither compare register has been changed at this point, so this exit has nothing to
      // restore.
      return 0;
    }
    // In this style the flag value is what a bad block carries, so a match means bad and the
    // result of each cycle has to be turned round.
    CompareDataSet(USHORT(flag & 0xFFFF));
    inverted = true;
  }
  USHORT enabled = 0x0F;
  if (inverted) {
    enabled = 0;
    for (int d = 0; d < 4; ++d)
      if (m_FlashProgAPI_p->SocketEnabledGet(4 - d) == 1) enabled |= USHORT(1u << d);
  }
  // One data cycle per entry, so that every entry stands for one spare word in order.
  auto cycle = [&](USHORT code) -> USHORT {
    CompareMaskSet(BBMarkTable::CompareMask(code));
    const USHORT m = GangRead();
    // GangRead sets a bit for each DUT that differs. Inverted, with all four enabled, 0x0E (only
    // DUT 1 matched the flag) becomes 0x01, bad on DUT 1. The enabled mask keeps unused sockets
    // from appearing bad after the inversion.
    return inverted ? USHORT(~m & enabled) : m;
  };
  USHORT r = 0;
  int i = 0;
  // Leading words without a mark are clocked out uncompared, because the part moves to the next
  // spare word only with a read cycle.
  while (markTable[i] == BBMarkTable::CODE_NONE) {
    GangRead();
    ++i;
  }
  if (BBMarkTable::IsMark(markTable[i])) {
    r = cycle(markTable[i]);
    // If the first entry is an alternative and it matched on every DUT, the verdict is good and
    // the rest of the table is not read.
    const bool good_everywhere = !BBMarkTable::IsRequirement(markTable[i]) && r == 0;
    for (++i; !good_everywhere && !BBMarkTable::IsEnd(markTable[i]); ++i) {
      const USHORT code = markTable[i];
      if (!BBMarkTable::IsMark(code)) {
        GangRead();
        continue;
      }
      const USHORT m = cycle(code);
      // Entries combine from left to right. An alternative is ANDed, so a DUT stays bad only if it
      // failed this one too; a requirement is ORed, so failing it alone is enough. From r = 0x03,
      // an alternative giving 0x01 leaves 0x01, and a requirement giving 0x04 then makes 0x05.
      if (!BBMarkTable::IsRequirement(code)) {
        r &= m;
        if (r == 0) break;
      } else {
        r |= m;
      }
    }
  }
  // The data register goes back to 0xFFFF as well, since the flag style may have replaced it and
  // the plain mark compare expects erased data.
  CompareMaskSet(kept);
  CompareDataSet(0xFFFF);
  return r;
}

// ---------------------------------------------------------------- scan

int StdNand::ScanPageRead(ULONG blk, ULONG* dieBlk, ULONG page, bool tableStyle) {
  // Returns 0 when the page is ready to be clocked out and 1 when it is not. The started code and
  // tableStyle choose only the log text, not the answer.
  const READ_START_E started = PageReadStart(blk, dieBlk, page, READ_PLAIN);
  if (started == READ_STARTED) return 0;
  if (!TwoByteRead()) {
    dbgprintf(tableStyle ? "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n"
                         : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n");
    return 1;
  }
  if (started == READ_ADDRESS_FAILED) {
    dbgprintf(tableStyle
                  ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n"
                  : "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n");
    return 1;
  }
  dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
  return 1;
}

// Reads each page the scheme asks for into one buffer per socket and lets the scheme analyse it
// before the next is read. Nothing is returned: a stop midway shows up only when BadBlockMemUpdate
// asks the manager for the bad-block information.
void StdNand::ScanTableStyle() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  USHORT* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
  for (auto& b : bufs) {
    b = static_cast<USHORT*>(host->MemAlloc(m_PageWords * 2));
    if (!b) {
      // The array starts out as null pointers, so this frees exactly the buffers obtained before
      // the failure.
      for (auto& f : bufs)
        if (f) host->MemFree(f);
      Fail(ERR_PARAM, __LINE__, "No enough memory allocated\n");
      return;
    }
  }
  BusAddr regs[4];
  for (int d = 0; d < 4; ++d) regs[d] = host->RegisterAddrGet(13 + d);
  // Caps the walk at the number of pages on the device, however many the scheme claims. The
  // product is taken in 64 bits so that it cannot wrap.
  const uint64_t limit = uint64_t(m_PagesPerBlk) * m_DevBlocks;
  for (int k = 0; k < m_bb_mgr_p->BB_TableGetNumPages() && uint64_t(k) < limit; ++k) {
    int block = 0, page = 0;
    m_bb_mgr_p->BB_TableQueryPage(k, block, page);
    // A table page off the device would be read from another block without a word said.
    if (block < 0 || ULONG(block) >= m_DevBlocks || page < 0 || ULONG(page) >= m_PagesPerBlk) {
      for (auto& f : bufs) host->MemFree(f);
      Fail(ERR_ASSERT, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
      return;
    }
    ULONG dieBlk[4], die[4];
    BlockNumTranslate(ULONG(block), nullptr, dieBlk, die);
    SwitchToDie(die[0], nullptr);
    if (!BlockIDCheck(ULONG(block))) break;
    SwitchToDie(die[0], nullptr);
    if (ScanPageRead(ULONG(block), dieBlk, ULONG(page), true)) break;
    for (ULONG w = 0; w < m_PageWords; ++w) {
      m_hw_api_p->SetDataPins(0xFFFF, true);
      GangRead();  // the word's own read cycle fills the read-back registers
      // The registers hold only the latest word, so all four must be copied before the next
      // GangRead overwrites them.
      for (int d = 0; d < 4; ++d) bufs[d][w] = BusRead16(regs[d]);
    }
    // The scheme can end the walk early by returning false. Like the other breaks, this one leads
    // to the common release of the buffers below.
    if (!m_bb_mgr_p->BB_TableAnalyzeResult(k, bufs)) break;
  }
  for (auto& f : bufs) host->MemFree(f);
}

// Here the scheme supplies the expected data and a mask for each word, the hardware compares all
// sockets at once, and the scheme judges the per-word mismatch bits. The verdicts stay in the
// manager, so no table is filled here.
void StdNand::ScanPageCheckStyle() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  const ULONG bytes = m_PageWords * ULONG(sizeof(USHORT));
  USHORT* data = static_cast<USHORT*>(host->MemAlloc(bytes));
  if (!data) return Fail(ERR_PARAM, __LINE__, "NO enough memory for pcompdata\n");
  USHORT* masks = static_cast<USHORT*>(host->MemAlloc(bytes));
  if (!masks) {
    host->MemFree(data);
    return Fail(ERR_PARAM, __LINE__, "NO enough memory for pcompmask\n");
  }
  USHORT* results = static_cast<USHORT*>(host->MemAlloc(bytes));
  if (!results) {
    host->MemFree(data);
    host->MemFree(masks);
    return Fail(ERR_PARAM, __LINE__, "NO enough memory for pcompresult\n");
  }
  const ULONG die_opts = NandOpt::Die(m_DevParms_p);
  const ULONG bus_opts = NandOpt::Bus(m_DevParms_p);
  bool go = true, skip_id = false;
  for (int die = 0; die < NumDies() && go; ++die) {
    SwitchToDie(ULONG(die), nullptr);
    const NandDieInfo& info = m_pDieInfo[die];
    for (ULONG blk = info.DieFirstBlk; blk <= info.DieLastBlk && go; ++blk) {
      if (bus_opts & NandOpt::kBusCePulseBeforeId) {
        ChipEnable(false);
        ChipEnable(true);
      }
      if (!skip_id && !BlockIDCheck(blk)) {
        go = false;
        break;
      }
      ULONG dieBlk[4];
      BlockNumTranslate(blk, nullptr, dieBlk, nullptr);
      bool mark_found = false;
      // Both limits hold: the scheme's page count for this block, and the size of the block
      // itself.
      for (int i = 0; ULONG(i) < m_PagesPerBlk && i < m_bb_mgr_p->BB_MarkGetNumPages(int(blk)); ++i) {
        int page = 0;
        m_bb_mgr_p->BB_MarkQueryPage(i, int(blk), page, data, masks);
        // A failed page read gives up the remaining pages of this block only; the walk goes on
        // with the next block.
        if (ScanPageRead(blk, dieBlk, ULONG(page), false)) break;
        for (ULONG w = 0; w < m_PageWords; ++w) {
          // Mask and data must be loaded before the read cycle, as the compare happens during
          // GangRead.
          CompareMaskSet(masks[w]);
          CompareDataSet(data[w]);
          m_hw_api_p->SetDataPins(0xFFFF, true);
          results[w] = GangRead();
        }
        const USHORT r = m_bb_mgr_p->BB_MarkAnalyzePageResult(i, int(blk), results);
        // The low byte tells of marks and the high byte of sockets on which to stop. For example,
        // 0x0204 records a mark, and ends the whole scan if the socket of bit 1 is active.
        if (r & 0xFF) mark_found = true;
        if ((r >> 8) & LM_Phapi::ActiveDUTMaskGet()) {
          go = false;
          break;
        }
      }
      // On parts with this option, the block after a marked one goes without the ID check. The
      // flag is worked out anew for each block, so a block without a mark brings the check back.
      skip_id = (die_opts & NandOpt::kDieRepeatCommands) && mark_found;
    }
  }
  host->MemFree(data);
  host->MemFree(masks);
  host->MemFree(results);
}

// Programs whole pages of zeros at the same page numbers the default scan looks at. Only DUTs with
// their bit in badDuts are written, so good sockets keep their data.
void StdNand::FillMarkPagesWithZeros(ULONG blk, USHORT badDuts) {
  UCHAR* zeros = static_cast<UCHAR*>(m_FlashProgAPI_p->MemAlloc(m_PageBytes));
  if (!zeros) return Fail(ERR_PARAM, __LINE__, "No enough memory for Fill00 page");
  std::memset(zeros, 0x00, m_PageBytes);
  // The block number is the same for every socket, since the factory scan works on device blocks
  // and no replacement applies.
  ULONG same[4] = {blk, blk, blk, blk};
  for (int d = 0; d < 4; ++d) {
    if (!(badDuts & (1u << d))) continue;
    for (int i = 0; i < GetBBMarkPages(int(blk)); ++i)
      PageProgramDut(d, blk, same, ULONG(GetRealBBMarkPage(int(blk), i)), zeros, m_PageWords);
  }
  m_FlashProgAPI_p->MemFree(zeros);
}

// Fills one table byte per block. A failed ID check or reset ends the scan through the return
// value, whereas a page time-out only sets result to 1 and the scan carries on, so a table can be
// complete in length and still come with an error.
StdNand::ScanResult StdNand::ScanDefaultStyle(UCHAR* table, bool byteOrder, int& result) {
  const ULONG die_opts = NandOpt::Die(m_DevParms_p);
  const ULONG bus_opts = NandOpt::Bus(m_DevParms_p);
  const ULONG reset_opts = NandOpt::Reset(m_DevParms_p);
  const bool two_byte = TwoByteRead();
  const bool special = m_bb_mgr_p->HasSpecialBBmark();
  const bool small16 = m_DataWidth == 16 && m_MainWords < 1024;
  // A two-cycle read addresses main and spare as one page, so the main words are added; the spare
  // command already counts from the start of the spare. With 2048 main words and mark offset 5 the
  // column is 2053 or 5. Special marks start at spare word 0 because their table steps through the
  // words itself.
  const ULONG column = (special ? 0 : m_BadBlkmarkOffset) + (two_byte ? m_MainWords : 0);
  auto command = [&](UCHAR cmd) {
    CommandCycle(cmd);
    if (bus_opts & NandOpt::kBusCePulseAfterCmd) {
      ChipEnable(false);
      ChipEnable(true);
    }
  };

  ChipEnable(true);
  bool skip_id = false;
  for (int die = 0; die < NumDies(); ++die) {
    SwitchToDie(ULONG(die), nullptr);
    const NandDieInfo& info = m_pDieInfo[die];
    for (ULONG blk = info.DieFirstBlk; blk <= info.DieLastBlk; ++blk) {
      if (!skip_id && !BlockIDCheck(blk)) return SCAN_FAILED;
      ULONG dieBlk[4];
      BlockNumTranslate(blk, nullptr, dieBlk, nullptr);
      USHORT bad = 0;
      for (int i = 0; i < GetBBMarkPages(int(blk)); ++i) {
        const ULONG page = ULONG(GetRealBBMarkPage(int(blk), i));
        // The failure address keeps the column: hosts read it that way.
        const ULONG address = DeviceAddrCompute(dieBlk[0], page) + column;
        if (reset_opts & NandOpt::kResetBeforeMarkRead) {
          if (ResetCycle()) return SCAN_END;
        }
        if (!two_byte) {
          command(NandCmd::kReadSpare);
          AddressCycles(dieBlk, page, column, false);
        } else {
          command(NandCmd::kRead);
          AddressCycles(dieBlk, page, column, false);
          command(NandCmd::kReadConfirm);
        }
        // After a time-out the remaining mark pages of this block are skipped, and the block keeps
        // the bits gathered so far.
        if (BusyWait(int(m_read_timeout), READ, int(address), true)) {
          result = 1;
          break;
        }
        Pause(10);
        // The command is sent again without address cycles: the page is already loaded, and a NAND
        // part whose status was polled needs it to return to data output.
        if (!two_byte) {
          command(NandCmd::kReadSpare);
        } else {
          command(NandCmd::kRead);
          if (bus_opts & NandOpt::kBusReadConfirmAgain) command(NandCmd::kReadConfirm);
        }
        CompareMaskSet(m_DefBBMarkCompMask);
        const USHORT kept = CompareMaskGet();
        USHORT mask = m_BBMarkCompMask;
        // With 8-bit marking on a 16-bit part only one byte of the word carries the mark, and the
        // byte order option decides which.
        if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) mask = byteOrder ? 0xFF00 : 0x00FF;
        CompareMaskSet(mask);
        CompareDataSet(0xFFFF);
        m_hw_api_p->SetDataPins(0xFFFF, true);
        USHORT mismatch;
        if (special)
          mismatch = SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark());
        else if (small16)
          mismatch = SpecialBBmarkCompare(m_default_BBmark_16bitsmallpage);
        else
          mismatch = GangRead();
        // ORed over the pages, so a mark on any one of them makes the block bad for that DUT.
        bad |= mismatch;
        CompareMaskSet(kept);
        for (int d = 0; d < 4 && mismatch; ++d) {
          if (!(mismatch & (1u << d))) continue;
          USHORT value = BusRead16(m_DutReadReg[d]);
          if (m_DataWidth == 8) value &= 0xFF;
          // This affects the log alone. A mark that reads 0 is not printed, yet its bit is already
          // in bad.
          if (value)
            dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", unsigned(value),
                      int(blk), int(page), d + 1);
        }
      }
      if (m_bFill00InitialBB && bad) FillMarkPagesWithZeros(blk, bad);
      // The byte is overwritten, not merged, so bits from an earlier scan do not survive. Other
      // sources such as AddNewBadBlocksToTable have to be added afterwards.
      table[blk] = UCHAR(bad);
      skip_id = (die_opts & NandOpt::kDieRepeatCommands) && bad;
    }
    SetDutsState(0xFF);
  }
  return SCAN_GO_ON;
}

// The scheme's own style runs first if detection is on, and its findings are fetched from the
// manager. The default scan fills the table when there is no such style, when detection is off, or
// when the scheme gave no result and falling back is permitted.
int StdNand::BadBlockMemUpdate(UCHAR* table) {
  // Without the die table (a set-up that stopped on an error) there is nothing to walk.
  if (!m_pDieInfo) return 1;
  FlashProgAPI* host = m_FlashProgAPI_p;
  const ULONG kept_offset = m_BadBlkmarkOffset;
  const bool byte_order = host->OptionFlagGet(8);
  // Puts back the mark offset and compare mask and declares the scan done, then passes its
  // argument through so that it can be used in a return statement.
  auto finish = [&](int answer) {
    m_BadBlkmarkOffset = kept_offset;
    CompareMaskSet(m_DefBBMarkCompMask);
    host->BBScanDoneSet(true);
    return answer;
  };
  host->BBScanDoneSet(false);
  Pause(5000);
  if (ResetDevice()) return 1;
  SetChipECC(0);
  m_bb_mgr_p->BB_InitialHandleBBMark(0);

  if (m_BBDetection) {
    ChipEnable(true);
    if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE)
      ScanTableStyle();
    else if (m_BBMarkStyle == BadBlockMgr::BBMARK_PAGECHECK)
      ScanPageCheckStyle();
  }
  bool run_default = true;
  if (m_BBDetection && m_BBMarkStyle) {
    const USHORT active = LM_Phapi::ActiveDUTMaskGet();
    if (!active) {
      dbgprintf("No active sockets left!\n");
      return finish(1);
    }
    if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
      dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
      // A detection value of 1 insists on the scheme's style, so a failure is recorded as an
      // incomplete scan on all active sockets. Other nonzero values fall through to the default
      // scan after a device reset.
      run_default = false;
    } else if (m_BBDetection == 1) {
      host->Post2EvtLog("BB mark style As error met\n");
      MisCompare(AlgorithmTypes::DEV_OP_BBSCAN_INCOMPLETE, UCHAR(active), 0, 0);
      return finish(1);
    } else {
      host->Post2EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
      if (ResetDevice()) return finish(1);
    }
  }
  int result = 0;
  if (run_default) {
    switch (ScanDefaultStyle(table, byte_order, result)) {
      case SCAN_FAILED: return finish(1);
      case SCAN_END: return 1;
      case SCAN_GO_ON: break;
    }
  }
  if (ResetDevice()) return 1;
  finish(0);
  // Can be 1 although the whole device was walked, if a mark page timed out on the way.
  return result;
}
