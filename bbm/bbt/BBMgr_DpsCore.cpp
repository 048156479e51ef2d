#include "bbm/bbt/BBMgr_DpsCore.h"

#include <cstdio>
#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/bbt/DPSTable.h"
#include "bbm/bbt/EccImx31.h"
#include "bbm/bbt/EccImx51.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
const char kMarkerName[] = "Bad Block Marker Offset";
const char kMarkValidName[] = "Special BB Mark Valid";
const BBParamDecl kParams[] = {BB_OPTIONAL(kMarkerName), BB_OPTIONAL(kMarkValidName)};
const UCHAR kBadtSig[4] = {'B', 'A', 'D', 'T'};
const UCHAR kFixed[4] = {0x02, 0x00, 0x00, 0xCB};

}  // namespace

// Twelve controller units (the first three 2112-byte pages): the 24-bit code of each unit's data
// and the 10-bit code of its first three spare bytes into spare bytes 6 to 10.
void DpsRefreshImx31(UCHAR* copy, ULONG page_bytes) {
  for (ULONG u = 0; u < 12; ++u) PlaceImx31Ecc(copy + u * (page_bytes / 4), 512);
}

// The first two 538-byte chunks of page 0: BCH t = 8 of the chunk's 524 bytes after them.
void DpsRefreshImx51(UCHAR* copy, ULONG) {
  for (ULONG off : {0u, 538u}) {
    UCHAR out[16];
    ECC_Skip_MX51_14BYTE(copy + off, out);
    std::memcpy(copy + off + 524, out, 14);
  }
}

BBMgr_DpsCore::BBMgr_DpsCore(const DpsStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_SkipMapped(BB_SCHEME_CTOR_ARGS), m_entries{}, m_workspace_p(nullptr), m_badt_blk(kNoBlock),
      m_style(style) {
  if (m_style.m_trace_pattern) dbgprintf("page pattern: %d + %d\n", int(m_main_bytes_b), int(m_spare_bytes_b));
  ULONG value = 0;
  if (!m_flashapi_p->SFValueGet(kMarkerName, &value)) return;
  for (ULONG i = 0; i < m_style.m_num_markers; ++i) {
    if (m_style.m_markers[i].m_value != value) continue;
    if (m_page_size != m_style.m_marker_main_words) {
      ReportError(ERR_PARAM, __LINE__, m_style.m_source, "Invalid setting for \"BB Marker Offset\"");
      return;
    }
    m_bad_blk_mark_offset = m_style.m_markers[i].m_offset;
  }
}

BBParamList BBMgr_DpsCore::StyleParams(const DpsStyle& style) {
  return {kParams, style.m_mark_table ? 2u : 1u, &BadBlockMgr::DeclaredParams};
}

void BBMgr_DpsCore::Initialize() {
  const char* src = m_style.m_source;
  const ULONG D = m_dev_blocks, M = m_blk_bad_max;
  BadBlockMgr::Initialize();
  if (m_style.m_main_bytes && (m_main_bytes_b != m_style.m_main_bytes || m_spare_bytes_b != m_style.m_spare_bytes)) {
    dbgprintf("%s", m_style.m_geometry_trace);
    ReportError(ERR_OUT_OF_RANGE, __LINE__, src, nullptr);
    return;
  }
  if (D < M + kBootBlocks + 1) {
    ReportError(ERR_PARAM, __LINE__, src, "Device too small for the boot area and the bad block reserve");
    return;
  }
  if (!TakeMaps()) {
    ReportError(ERR_PARAM, __LINE__, src, "No Enough memory allocated\n");
    return;
  }

  // The data area, the reserve (never programmed) and the boot area.
  for (ULONG i = 0; i < D; ++i) {
    const bool reserve = i > D - M - kBootBlocks && i < D - kBootBlocks;
    if (m_style.m_keep_host_flags) {
      // The first reserve block is kept out too: with M bad blocks below it it would land on D - 4.
      if (reserve || i == D - M - kBootBlocks) m_flashapi_p->ImageBlockUsedSet(1, i, false);
      else if (i > D - kBootBlocks) m_flashapi_p->ImageBlockUsedSet(1, i, true);
    } else {
      m_flashapi_p->ImageBlockUsedSet(1, i, i < D - M - kBootBlocks || i >= D - kBootBlocks);
    }
  }
  m_flashapi_p->ImageBlockMapUpdate();

  const ULONG L = TableBytes();
  m_workspace_p = nullptr;
  UCHAR* ws = nullptr;
  const ULONG ws_size = m_flashapi_p->WorkSpaceGet(&ws);
  if (!ws || ws_size < 5 * L) {
    ReportError(ERR_WORK_SPACE, __LINE__, src, "Work Space not large enough, check Database !!!");
    return;
  }
  if (m_flashapi_p->ImageBufGet((D - kBootBlocks) * m_block_bytes_b, &ws, L) < L) {
    ReportError(ERR_CANNOT_RUN, __LINE__, src, "ImageBufGet Failed");
    return;
  }
  m_workspace_p = ws;
  if (GetWordOutOfWorkspace(0) != DPSTable::kSignature) {
    if (m_style.m_post_signature) {
      m_flashapi_p->Post2EvtLog("Wrong DPS Signature in data file");
      dbgprintf("Wrong DPS Signature.\n");
    }
    m_workspace_p = nullptr;  // no copy is built from a table that is not one
    ReportError(ERR_OUT_OF_RANGE, __LINE__, src, nullptr);
    return;
  }
  for (ULONG i = 0; i < DPSTable::kEntries; ++i) {
    m_entries[i].m_flag = GetWordOutOfWorkspace(DPSTable::EntryField(i, DPSTable::kEntryFlag, m_style.m_shift));
    m_entries[i].m_block = GetWordOutOfWorkspace(DPSTable::EntryField(i, DPSTable::kEntryBlock, m_style.m_shift));
    if (m_entries[i].m_flag != DPSTable::kUnusedFlag && m_entries[i].m_block >= D) {
      m_workspace_p = nullptr;
      ReportErrorF(ERR_OUT_OF_RANGE, __LINE__, src, "DPS table entry %d names block %u, beyond the device's %u blocks",
                   int(i), unsigned(m_entries[i].m_block), unsigned(D));
      return;
    }
  }

  if (m_style.m_badt) {
    // The BADTPage is in the block named by the last entry before a zero block number.
    m_badt_blk = kNoBlock;
    for (ULONG i = 1; i < DPSTable::kEntries; ++i)
      if (m_entries[i].m_block == 0 && m_entries[i - 1].m_block != 0) m_badt_blk = m_entries[i - 1].m_block;
  }

  if (m_style.m_mark_table && !m_special_bb_mark.Table()) {
    ULONG values[2] = {0, 0};
    bool found[2] = {false, false};
    if (!ReadParams(kParams, src, values, found)) return;
    BBMarkTable::Layout layout{kMarkEntries, BBMarkTable::CODE_LOW_BYTE, {0}, 1, 0, 0};
    ULONG small_page = 512;
    if (m_dev_word_size == 2) {
      layout.code = BBMarkTable::CODE_WORD;
      small_page = 256;
    } else if (m_dev_word_size != 1) {
      ReportError(ERR_PARAM, __LINE__, src, "device data width specified neither 16 nor 8!?");
      return;
    }
    if (m_page_size == small_page) layout.words[layout.num_words++] = 5;
    if (values[1]) {
      if (values[0] >= kMarkEntries - 1) {
        ReportErrorF(ERR_PARAM, __LINE__, src, "\"%s\" = %u names no mark-table entry (0 to %u) with \"%s\"",
                     kMarkerName, unsigned(values[0]), unsigned(kMarkEntries - 2), kMarkValidName);
        return;
      }
      layout.words[layout.num_words++] = values[0];
    }
    if (!m_special_bb_mark.Build(m_flashapi_p, layout)) {
      ReportError(ERR_PARAM, __LINE__, src, "No Enough memory allocated\n");
      return;
    }
  }
  if (m_style.m_badt)
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      if (!m_badt_page.Take(m_flashapi_p, s, m_page_bytes_b, 0xFF)) {
        ReportError(ERR_PARAM, __LINE__, src, "No Enough memory allocated\n");
        return;
      }
}

void BBMgr_DpsCore::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (!m_workspace_p) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(Copy(s), m_workspace_p, TableBytes());
}

bool BBMgr_DpsCore::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const ULONG D = m_dev_blocks;
  if (!m_workspace_p) {
    ReportError(ERR_ASSERT, __LINE__, m_style.m_source, "not intialized");
    return false;
  }
  if (!MapDataArea(m_style.m_source)) return false;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    bool ok = true;
    for (ULONG k = 1; k <= kBootBlocks && ok; ++k) {
      const int64_t c = KthHighestGoodBlock(m_bad_blk_table[s], m_bad_blk_cnt[s], D, k);
      if (c < 0) ok = false;
      else m_blk_map[s][D - k] = ULONG(c);
    }
    if (!ok) {
      if (FailSocketF(ULONG(s), "No good block left for the boot area on Skt%d", int(SocketNumChange(ULONG(s) + 1))))
        refused = true;
      continue;
    }
    PatchCopy(s);
  }
  return refused;
}

void BBMgr_DpsCore::PatchCopy(int s) {
  const ULONG at = TableBytes() * ULONG(s + 1);
  PutWordIntoWorkspace(m_blk_map[s][m_dev_blocks - m_blk_bad_max - kBootBlocks], at + DPSTable::kFirstReserveBlock);
  PutWordIntoWorkspace(m_bad_blk_cnt[s], at + DPSTable::kBadCount);
  for (ULONG i = 0; i < DPSTable::kEntries; ++i)
    if (m_entries[i].m_flag != DPSTable::kUnusedFlag)
      PutWordIntoWorkspace(m_blk_map[s][m_entries[i].m_block],
                           at + DPSTable::EntryField(i, DPSTable::kEntryBlock, m_style.m_shift));
  if (m_style.m_fixed_fields) {
    std::memcpy(m_workspace_p + at + DPSTable::kFixedField, kFixed, 4);
    PutWordIntoWorkspace(1, at + DPSTable::kOne0);
    PutWordIntoWorkspace(1, at + DPSTable::kOne1);
  }
  m_style.m_refresh(m_workspace_p + at, m_page_bytes_b);
}

void BBMgr_DpsCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (!m_workspace_p) return;
  if (blk >= m_dev_blocks - kBootBlocks && page < m_style.m_pages) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Copy(s) + page * m_page_bytes_b;
    return;
  }
  if (!m_style.m_badt || blk != m_badt_blk || page != 0 || !m_badt_page[0]) return;
  const UCHAR* image_page = data[0];
  mode = DATA_MODE_PER_DUT;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!(active & (1u << s))) continue;
    if (BuildBadtPage(s, image_page)) return;  // refused: the sockets left keep the image page
    data[s] = m_badt_page[s];
  }
}

bool BBMgr_DpsCore::BuildBadtPage(int s, const UCHAR* image_page) {
  UCHAR* p = m_badt_page[s];
  std::memcpy(p, image_page, m_page_bytes_b);
  const ULONG n = m_bad_blk_cnt[s];
  if (n == 0) return false;
  if (std::memcmp(p, kBadtSig, 4) != 0) {
    if (FailSocketF(ULONG(s), "BBT Signature is not correct in SKT%d", int(SocketNumChange(ULONG(s) + 1)))) return true;
  }
  PutLE32(p + 4, n);
  for (ULONG j = 0; j < n && j < kBadtMaxBlocks; ++j) PutLE32(p + 8 + 4 * j, m_bad_blk_table[s][j].BlkNum);
  UCHAR out[16];
  ECC_Skip_MX51_14BYTE(p, out);
  std::memcpy(p + kBadtChecked, out, 14);
  return false;
}

ULONG BBMgr_DpsCore::GetWordOutOfWorkspace(ULONG offset) const { return GetLE32(m_workspace_p + offset); }

void BBMgr_DpsCore::PutWordIntoWorkspace(ULONG value, ULONG offset) { PutLE32(m_workspace_p + offset, value); }
