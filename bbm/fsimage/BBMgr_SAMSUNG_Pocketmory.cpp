#include "bbm/fsimage/BBMgr_SAMSUNG_Pocketmory.h"

#include <algorithm>
#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/fsimage/EccPocketmory.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_SAMSUNG_Pocketmory, 0x6f, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory", 0);

namespace {
const char kSrc[] = "bbm\\fsimage\\BBMgr_SAMSUNG_Pocketmory";
typedef BBMgr_SAMSUNG_Pocketmory PM;

#define PM_PARTITION_PARAMS(WORD)                                                                          \
  BB_MANDATORY("PocketMory 1 " WORD), BB_MANDATORY("PocketMory 2 " WORD), BB_MANDATORY("PocketMory 3 " WORD), \
      BB_MANDATORY("PocketMory 4 " WORD), BB_MANDATORY("PocketMory 5 " WORD),                                \
      BB_MANDATORY("PocketMory 6 " WORD), BB_MANDATORY("PocketMory 7 " WORD)
const BBParamDecl kParams[] = {PM_PARTITION_PARAMS("Start"), PM_PARTITION_PARAMS("End"), PM_PARTITION_PARAMS("Length"),
                               PM_PARTITION_PARAMS("Option")};
#undef PM_PARTITION_PARAMS
const size_t kParamCount = sizeof kParams / sizeof kParams[0];
static_assert(kParamCount == 4 * PM::PARTITIONS, "four words per partition");

const ULONG kOptionBanks2 = 0x0F000000u;  // any bit: twice the banks
const ULONG kOptionBanks4 = 0xF0000000u;  // any bit: twice again
const ULONG kOptionPlanes = 0x000F0000u;  // any bit: two planes
const ULONG kNoBlock = 0xFFFFFFFFu;

}  // namespace

void VFLCxtWrite(const VFLCxt& c, UCHAR out[VFLCxt::BYTES]) {
  PutLE32(out + VFLCxt::AT_BANK, c.bank);
  for (ULONG i = 0; i < VFLCxt::ENTRIES; ++i) PutLE16(out + VFLCxt::AT_ENTRIES + 2 * i, c.entries[i]);
  PutLE16(out + VFLCxt::AT_ZERO16, c.zero16);
  PutLE32(out + VFLCxt::AT_ONES32, c.ones32);
  PutLE32(out + VFLCxt::AT_SLOT, c.slot);
  PutLE16(out + VFLCxt::AT_BAD, c.bad);
  PutLE16(out + VFLCxt::AT_ZERO146, c.zero146);
  PutLE16(out + VFLCxt::AT_ZERO148, c.zero148);
  PutLE16(out + VFLCxt::AT_BAD_PLANES, c.bad_planes);
  for (ULONG i = 0; i < VFLCxt::LIST; ++i) PutLE16(out + VFLCxt::AT_LIST + 2 * i, c.list[i]);
  std::memcpy(out + VFLCxt::AT_BITMAP, c.bitmap, VFLCxt::BITMAP);
  std::memcpy(out + VFLCxt::AT_FLAGS, c.flags, VFLCxt::CANDIDATES);
}

BBParamList BBMgr_SAMSUNG_Pocketmory::DeclaredParams() {
  return {kParams, kParamCount, &BadBlockMgr::DeclaredParams};
}

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS),
      m_dwStart{},
      m_dwEnd{},
      m_dwLength{},
      m_dwOption{},
      m_dwTotBankNum(1),
      m_dwPlane(1),
      m_dwPad{},
      m_dwBankStart{} {
  dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

// ---------------------------------------------------------------- set-up

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
  BadBlockMgr::Initialize();
  dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
  ULONG v[kParamCount] = {0};
  if (!ReadParams(kParams, kSrc, v)) return;
  for (int n = 0; n < PARTITIONS; ++n) {
    m_dwStart[n] = v[n];
    m_dwEnd[n] = v[PARTITIONS + n];
    m_dwLength[n] = v[2 * PARTITIONS + n];
    m_dwOption[n] = v[3 * PARTITIONS + n];
    if (m_dwEnd[n] > m_dev_blocks && m_dwEnd[n] != NO_END)
      return ReportError(ERR_PARAM, __LINE__, kSrc, "Partition End Address exceeds device size.");
  }
  // Step 1 of the context lists the reserved blocks S_6 to S_7 - 1 in its replacement list.
  if ((long long)S(7) - S(6) > (long long)VFLCxt::LIST)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "VFS reserved area exceeds %u blocks.", unsigned(VFLCxt::LIST));

  const ULONG option = m_dwOption[0];
  m_dwTotBankNum = 1;
  if (option & kOptionBanks2) m_dwTotBankNum *= 2;
  if (option & kOptionBanks4) m_dwTotBankNum *= 2;
  m_dwPlane = (option & kOptionPlanes) ? 2 : 1;
  dbgprintf("m_dwTotBankNum = %d\n", int(m_dwTotBankNum));
  for (ULONG k = 0; k < MAX_BANKS; ++k) {
    m_dwBankStart[k] = k < m_dwTotBankNum ? k * BankBlocks() : 0;
    m_dwPad[k] = k < m_dwTotBankNum ? ULONG(k * (uint64_t(E(7)) + 1)) : 0;
  }
  HostMapSet();

  m_blk_map.Free();
  m_page_buf.Free();
  m_cxt.Free();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_blk_map.Take(m_flashapi_p, s, m_dev_blocks, 0xFF) || !m_page_buf.Take(m_flashapi_p, s, m_page_sz_bytes, 0xFF) ||
        !m_cxt.Take(m_flashapi_p, s, m_dwTotBankNum, 0xFF))
      return ReportError(ERR_ALLOC, __LINE__, kSrc, "Allocation of the PocketMory buffers failed.");
}

void BBMgr_SAMSUNG_Pocketmory::HostMapSet() {
  auto unused = [this](uint64_t first, uint64_t last) {
    for (uint64_t b = first; b <= last && b < m_img_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, ULONG(b), false);
  };
  for (ULONG k = 0; k < m_dwTotBankNum; ++k) {
    const uint64_t pad = m_dwPad[k];
    if (S(1)) unused(pad, pad + S(1) - 1);
    for (int n = 2; n <= PARTITIONS; ++n) {
      dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", int(k), int(S(n)), int(k), int(pad));
      const uint64_t from = uint64_t(S(n - 1)) + L(n - 1);
      if (S(n) > from) unused(pad + from, pad + S(n) - 1);
    }
    unused(pad + S(7) + L(7), pad + E(7));
  }
  // The context block and every bank's first block (its flag page) are always written.
  for (ULONG k = 0; k < m_dwTotBankNum; ++k)
    for (uint64_t b : {uint64_t(m_dwPad[k]) + S(5), uint64_t(m_dwPad[k])})
      if (b < m_img_blocks) m_flashapi_p->ImageBlockUsedSet(1, ULONG(b), true);
  m_flashapi_p->ImageBlockMapUpdate();
}

ULONG BBMgr_SAMSUNG_Pocketmory::NumBlocksProgGet() { return m_img_blocks; }

ULONG BBMgr_SAMSUNG_Pocketmory::NumBlocksReadGet() { return m_img_blocks; }

// ---------------------------------------------------------------- after the scan

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    for (ULONG k = 0; k < m_dwTotBankNum; ++k)
      if (!CheckInitialBad(m_dwBankStart[k], s) &&
          FailSocketF(ULONG(s), kSystemBadText, int(m_dwBankStart[k]), int(SocketNumChange(ULONG(s) + 1))))
        return true;
  return MapBlocks();
}

ULONG BBMgr_SAMSUNG_Pocketmory::CountBad(int dut, ULONG bank, ULONG first, ULONG last) const {
  const ULONG end = std::min<uint64_t>(uint64_t(last) + 1, BankBlocks());
  ULONG n = 0;
  for (ULONG i = 0; i < m_bad_blk_cnt[dut]; ++i) {
    const uint64_t b = m_bad_blk_table[dut][i].BlkNum;
    if (b >= uint64_t(m_dwBankStart[bank]) + first && b < uint64_t(m_dwBankStart[bank]) + end) ++n;
  }
  return n;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxt(int dut, ULONG bank) {
  VFLCxt& c = m_cxt[dut][bank];
  std::memset(&c, 0xFF, sizeof c);
  c.bank = bank;
  for (ULONG i = 0; i < VFLCxt::ENTRIES_SET; ++i) c.entries[i] = USHORT(S(7) / m_dwPlane + i);
  c.zero16 = 0;
  c.ones32 = 0xFFFFFFFFu;
  c.slot = 3;
  c.zero146 = c.zero148 = 0;
  ULONG bad = 0;
  // The reserved blocks, then the bad data blocks over them from entry 0.
  for (ULONG i = 0; S(6) + i < S(7) && i < VFLCxt::LIST; ++i) {
    const bool good = Good(dut, bank, S(6) + i);
    c.list[i] = good ? 0 : 0xFFFF;
    if (!good) ++bad;
  }
  ULONG n = 0;
  auto data = [&](uint64_t first, uint64_t end) {
    end = std::min<uint64_t>(end, BankBlocks());
    for (ULONG i = 0; i < m_bad_blk_cnt[dut]; ++i) {
      const uint64_t b = m_bad_blk_table[dut][i].BlkNum;
      if (b < m_dwBankStart[bank] + first || b >= m_dwBankStart[bank] + end) continue;
      const ULONG u = ULONG(b - m_dwBankStart[bank]);
      ++bad;
      if (n < VFLCxt::LIST) c.list[n++] = USHORT(u);
      if (u / 64 < VFLCxt::BITMAP) c.bitmap[u / 64] &= UCHAR(~(0x80u >> ((u / 8) % 8)));
    }
  };
  data(S(4), S(5));
  data(S(7), BankBlocks());
  // Candidate t is S_5 + P t; its flag is byte t.
  for (ULONG t = 0; t < VFLCxt::CANDIDATES; ++t) {
    const ULONG u = S(5) + m_dwPlane * t;
    if (u >= S(6)) break;
    c.flags[t] = Good(dut, bank, u) ? 0 : 1;
    if (c.flags[t]) ++bad;
  }
  c.bad = USHORT(bad);
  c.bad_planes = USHORT(m_dwPlane == 2 ? bad - bad / 2 : bad);
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    for (ULONG k = 0; k < m_dwTotBankNum && m_cxt[s]; ++k) MakeVFLCxt(s, k);
}

void BBMgr_SAMSUNG_Pocketmory::Set(int dut, ULONG bank, ULONG img, ULONG dev) {
  const uint64_t at = uint64_t(m_dwPad[bank]) + img;
  if (at < m_dev_blocks && dev < BankBlocks()) m_blk_map[dut][at] = m_dwBankStart[bank] + dev;
}

bool BBMgr_SAMSUNG_Pocketmory::Fail(int dut, const char* text, bool* refused) {
  *refused |= FailSocketF(ULONG(dut), text, int(SocketNumChange(ULONG(dut) + 1)));
  return false;
}

void BBMgr_SAMSUNG_Pocketmory::PlaceData(int dut, ULONG bank, int n) {
  const VFLCxt& c = m_cxt[dut][bank];
  for (uint64_t u = S(n); u < uint64_t(S(n)) + L(n) && u < BankBlocks(); ++u) {
    if (Good(dut, bank, ULONG(u))) continue;  // in place already
    // The list holds bank-relative block numbers.
    for (ULONG j = 0; j < VFLCxt::LIST; ++j)
      if (c.list[j] == u) {
        if (uint64_t(S(6)) + j < BankBlocks()) Set(dut, bank, ULONG(u), S(6) + j);
        break;
      }
  }
}

bool BBMgr_SAMSUNG_Pocketmory::PlaceSocket(int dut, bool* refused) {
  for (ULONG k = 0; k < m_dwTotBankNum; ++k)
    if ((long long)CountBad(dut, k, S(2), E(2)) > (long long)E(2) - S(2) - L(2) + 1)
      return Fail(dut, kNoTocText, refused);
  for (ULONG k = 0; k < m_dwTotBankNum; ++k)
    if ((long long)CountBad(dut, k, S(4), E(4)) + CountBad(dut, k, S(7), E(7)) > (long long)E(6) - S(6))
      return Fail(dut, kNoReservedText, refused);
  const ULONG last = BankBlocks() - 1;
  for (ULONG k = 0; k < m_dwTotBankNum; ++k) {
    // The TOC: the first good block from S_2, E_2 when there is none before it.
    ULONG u = S(2);
    const ULONG toc_last = std::min(E(2), last);
    while (u < toc_last && !Good(dut, k, u)) ++u;
    Set(dut, k, S(2), u);

    // Partition 3 in pairs of good blocks, up to E_3.
    const uint64_t pairs_end = uint64_t(S(3)) + L(3);
    uint64_t c = S(3);
    for (uint64_t p = S(3); c < pairs_end && p + 1 <= std::min(E(3), last); p += 2)
      if (Good(dut, k, ULONG(p)) && Good(dut, k, ULONG(p + 1))) {
        Set(dut, k, ULONG(c++), ULONG(p));
        if (c < pairs_end) Set(dut, k, ULONG(c++), ULONG(p + 1));
      }
    if (c < pairs_end) return Fail(dut, kNoPairsText, refused);

    PlaceData(dut, k, 4);

    VFLCxt& cxt = m_cxt[dut][k];
    ULONG t = 0;
    while (t < VFLCxt::CANDIDATES && cxt.flags[t] != 0) ++t;
    if (t == VFLCxt::CANDIDATES) return Fail(dut, kNoContextText, refused);
    cxt.slot = (t + 3) & 3;
    Set(dut, k, S(5), S(5) + m_dwPlane * t);

    PlaceData(dut, k, 7);
  }
  return true;
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
  MakeVFLCxtLs();
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM && !refused; ++s) {
    if (!m_blk_map[s] || !m_cxt[s]) continue;  // a set-up that stopped before its buffers
    std::fill(m_blk_map[s], m_blk_map[s] + m_dev_blocks, kNoBlock);
    for (ULONG k = 0; k < m_dwTotBankNum; ++k)
      for (ULONG u = 0; u < BankBlocks(); ++u) Set(s, k, u, u);
    PlaceSocket(s, &refused);
  }
  return refused;
}

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_blk_map[s] && blk < m_dev_blocks ? m_blk_map[s][blk] : kNoBlock;
}

// ---------------------------------------------------------------- pages

void BBMgr_SAMSUNG_Pocketmory::BuildContextPage(int dut, ULONG bank) {
  UCHAR* page = m_page_buf[dut];
  UCHAR record[VFLCxt::BYTES];
  VFLCxtWrite(m_cxt[dut][bank], record);
  std::memset(page, 0x00, m_mainarea_sz_bytes);
  std::memcpy(page, record, std::min<ULONG>(VFLCxt::BYTES, m_mainarea_sz_bytes));
  MakeSpareData(page, m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes, PocketmoryCodes::PAGE_CONTEXT);
}

void BBMgr_SAMSUNG_Pocketmory::BuildFlagPage(int dut, ULONG bank) {
  UCHAR* page = m_page_buf[dut];
  std::memset(page, 0xFF, m_mainarea_sz_bytes);
  std::memcpy(page, m_cxt[dut][bank].flags, std::min<ULONG>(VFLCxt::CANDIDATES, m_mainarea_sz_bytes));
  MakeSpareData(page, m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes, PocketmoryCodes::PAGE_FLAG);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                           ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  for (ULONG k = 0; k < m_dwTotBankNum; ++k) {
    const bool flag_page = blk == m_dwPad[k] && page == FLAG_PAGE;
    const bool context_page = uint64_t(blk) == uint64_t(m_dwPad[k]) + S(5) && page == 0;
    if (!flag_page && !context_page) continue;
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (!m_page_buf[s] || !m_cxt[s]) {
        data[s] = nullptr;
        continue;
      }
      if (flag_page)
        BuildFlagPage(s, k);
      else
        BuildContextPage(s, k);
      data[s] = m_page_buf[s];
    }
    return;
  }
  if (data[0] && std::all_of(data[0], data[0] + m_page_sz_bytes, [](UCHAR b) { return b == 0xFF; })) data[0] = nullptr;
}
