#include "bbm/replace/ReservedArea.h"

#include <cstdarg>
#include <cstdio>

namespace ReservedArea {

namespace {
const BadBlockMgr::BadBlkTable* FindStored(const BadBlockMgr& mgr, int dut, ULONG blk) {
  const BadBlockMgr::BadBlkTable* table = mgr.m_bad_blk_table[dut];
  if (!table) return nullptr;
  for (ULONG i = 0; i < mgr.m_bad_blk_cnt[dut]; ++i)
    if (table[i].BlkNum == blk) return &table[i];
  return nullptr;
}
}  // namespace

bool IsStoredBad(const BadBlockMgr& mgr, int dut, ULONG blk) { return FindStored(mgr, dut, blk) != nullptr; }

ULONG StoredReplacement(const BadBlockMgr& mgr, int dut, ULONG blk) {
  const BadBlockMgr::BadBlkTable* e = FindStored(mgr, dut, blk);
  return e ? e->ReplBlk : blk;
}

ULONG NextGoodBlock(const BadBlockMgr& mgr, int dut, ULONG from, ULONG end) {
  for (ULONG b = from; b < end; ++b)
    if (!IsStoredBad(mgr, dut, b)) return b;
  return end;
}


}  // namespace ReservedArea
