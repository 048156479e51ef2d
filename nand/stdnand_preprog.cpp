// The blocks that the scheme programs before the image (each programmed and verified on the
// software bus cycles), and the restoring of their flags in the host's block map.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "lm/Platform.h"
#include "nand/stdnand.h"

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
    result = ForEachDie(dies, false, [&] {
      if (ProgramBlock_Std(one, blk, dieBlk) || CollectProgStatus()) return 6;
      return VerifyBlock_Std(one, blk, dieBlk) ? 11 : 0;
    });
  }
  host->MemFree(buf);
  if (result) return result;
  if ((result = ProgStatusCheck()) != 0) return result;
  SwitchToDie(0, nullptr);
  if (ResetDevice()) return 6;
  ChipEnable(true);
  return 0;
}

void StdNand::PreProgVeriBlocksFlagRestore() {
  if (!m_PreProgBuf_p || !m_bb_mgr_p) return;
  const int n = m_bb_mgr_p->GetNumBlocksPreProg();
  for (int i = 0; i < n; ++i) {
    if (!m_PreProgBuf_p[i]) continue;
    ULONG phys[4];
    const ULONG j = m_bb_mgr_p->GetPreProgBlock(ULONG(i), phys);
    if (j >= m_ImgBlocks) continue;
    m_FlashProgAPI_p->ImageBlockUsedSet(1, ULONG(j + m_SectorOffset), true);
    m_PreProgBuf_p[i] = 0;
  }
}
