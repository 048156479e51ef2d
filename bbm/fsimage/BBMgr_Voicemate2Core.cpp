// The Voicemate2 layout engine: translation by the style's regions, the per-socket management
// page, and the address tables copied into the host's work space and re-pointed per socket.
#include "bbm/fsimage/BBMgr_Voicemate2Core.h"

#include <algorithm>
#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/EccHamming.h"

namespace {
// Offsets of a group's blocks held in the work space: its two table blocks, their check blocks,
// the third table block and its check block.
const ULONG kGroupTableBlocks[6] = {0, 1, 2, 3, 68, 69};
const ULONG kGroupWsBlocks = 30;  // the image's six, then six for each socket
const ULONG kSpecialWsBlocks = 10;
const ULONG kNoWord = 0xFFFFFFFFu;
const char kSignature[] = "Voicemate2";

// A check word over n bytes, computed while its own four bytes at `at` hold FF.
void PutCheckWord(UCHAR* page, ULONG from, ULONG n, ULONG at) {
  std::memset(page + at, 0xFF, 4);
  PutBE32(page + at, tools_calculate_ecc(page + from, UCHAR(n)));
}
}  // namespace

BBMgr_Voicemate2Core::BBMgr_Voicemate2Core(const Voicemate2Style& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_style(style) {}

ULONG BBMgr_Voicemate2Core::GroupStart(ULONG g) const {
  return m_dev_blocks - kGroupBlocks * m_groups - m_style.m_tail_blocks + kGroupBlocks * g;
}

ULONG BBMgr_Voicemate2Core::Block(const Voicemate2Style::At& at) const {
  switch (at.m_base) {
    case Voicemate2Style::GROUPS: return ULONG(int64_t(GroupStart(0)) + at.m_offset);
    case Voicemate2Style::DEVICE_END: return ULONG(int64_t(m_dev_blocks) + at.m_offset);
    default: return ULONG(at.m_offset);
  }
}

ULONG BBMgr_Voicemate2Core::WorkSpaceBlocks() const {
  ULONG blocks = m_style.m_ws_groups + kGroupWsBlocks * m_groups;
  for (const auto& sp : m_style.m_specials)
    if (sp.m_table) blocks = std::max(blocks, sp.m_slot + kSpecialWsBlocks);
  return blocks;
}

ULONG BBMgr_Voicemate2Core::DynamicEnd() const {
  ULONG end = kDynamicFrom;
  for (const auto& r : m_style.m_regions) end += r.m_size;
  return end;
}

ULONG BBMgr_Voicemate2Core::SlotOf(ULONG blk, int dut) const {
  if (!m_workspace_p) return kNoEntry;
  for (ULONG g = 0; g < m_groups; ++g) {
    const ULONG s = GroupStart(g);
    for (ULONG j = 0; j < 6; ++j)
      if (blk == s + kGroupTableBlocks[j])
        return m_style.m_ws_groups + kGroupWsBlocks * g + (dut < 0 ? 0 : 6 * ULONG(dut + 1)) + j;
  }
  for (const auto& sp : m_style.m_specials)
    if (sp.m_table && (blk == sp.m_table || blk == sp.m_table + 1))
      return sp.m_slot + (dut < 0 ? 0 : 2 + 2 * ULONG(dut)) + (blk - sp.m_table);
  return kNoEntry;
}

UCHAR* BBMgr_Voicemate2Core::WorkSpaceBlock(ULONG blk, int dut) const {
  const ULONG slot = SlotOf(blk, dut);
  return slot == kNoEntry ? nullptr : WsSlot(slot);
}

ULONG BBMgr_Voicemate2Core::RunOfGood(int dut, ULONG from, ULONG n) const {
  // Past the stored bad blocks every run is good, so the search ends.
  for (ULONG y = from;; ++y) {
    ULONG k = 0;
    while (k < n && !IsStoredBad(dut, y + k)) ++k;
    if (k == n) return y;
    y += k;  // the bad block at y + k starts no run
  }
}

void BBMgr_Voicemate2Core::StoreEntry(UCHAR* page, ULONG entry, ULONG byte_address) {
  const ULONG at = entry < 100 ? 10 + 4 * entry : entry < 200 ? 128 + 4 * (entry - 100) : 256 + 4 * (entry - 200);
  PutBE32(page + at, byte_address);
}

// ---------------------------------------------------------------- set-up

void BBMgr_Voicemate2Core::Initialize() {
  const char* src = m_style.m_source;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_mgmt.Take(m_flashapi_p, s, m_page_bytes, 0xFF)) {
      ReportErrorF(ERR_ALLOC, __LINE__, src, "unable to alloc %d bytes", int(m_page_bytes));
      return;
    }
  m_workspace_p = nullptr;
  m_groups = m_style.m_groups;
  if (m_style.m_group_param) {
    ULONG count = 0;
    if (!ReadParams(m_style.m_group_param, 1, src, &count)) return;
    if (count < m_style.m_group_min) {
      ReportError(ERR_PARAM, __LINE__, src, m_style.m_group_param->m_range_text);
      return;
    }
    m_groups = count;
  }
  // The groups must start above the fixed regions: on a smaller device their starts would wrap
  // below block 0 or lie on those regions.
  const uint64_t needed = uint64_t(kGroupBlocks) * m_groups + m_style.m_tail_blocks + m_style.m_groups_floor;
  if (m_dev_blocks < needed) {
    ReportErrorF(ERR_PARAM, __LINE__, src, "Device has %u blocks, the Voicemate2 layout needs at least %llu",
                 unsigned(m_dev_blocks), static_cast<unsigned long long>(needed));
    return;
  }
  UCHAR* ws = nullptr;
  const ULONG ws_bytes = m_flashapi_p->WorkSpaceGet(&ws);
  if (!ws || uint64_t(ws_bytes) < uint64_t(WorkSpaceBlocks()) * WsBlockBytes()) {
    ReportError(ERR_WORK_SPACE, __LINE__, src, "Work Space not large enough, check Database !!!");
    return;
  }
  m_workspace_p = ws;
  // Each image block into its place, erased first so that a short delivery leaves no stale words.
  auto read = [&](ULONG blk) {
    UCHAR* at = WorkSpaceBlock(blk, -1);
    std::memset(at, 0xFF, WsBlockBytes());
    m_flashapi_p->ImageBufGet(blk * WsBlockBytes(), &at, WsBlockBytes());
  };
  for (ULONG g = 0; g < m_groups; ++g)
    for (ULONG j : kGroupTableBlocks) read(GroupStart(g) + j);
  for (const auto& sp : m_style.m_specials)
    if (sp.m_table) read(sp.m_table), read(sp.m_table + 1);
  m_flashapi_p->ImageBlockUsedSet(1, kManagementBlock, true);
  m_flashapi_p->ImageBlockMapUpdate();
  BadBlockMgr::Initialize();
}

void BBMgr_Voicemate2Core::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* page = m_mgmt[s];
    if (!page) continue;
    std::memset(page, 0xFF, m_page_bytes);
    std::memcpy(page, kSignature, sizeof kSignature - 1);
    for (const auto& e : m_style.m_fixed)
      if (e.m_entry != kNoEntry) StoreEntry(page, e.m_entry, Block(e.m_block) * BlockBytes());
  }
  if (!m_workspace_p) return;
  auto copy = [&](ULONG blk) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      std::memcpy(WorkSpaceBlock(blk, s), WorkSpaceBlock(blk, -1), WsBlockBytes());
  };
  for (ULONG g = 0; g < m_groups; ++g)
    for (ULONG j : kGroupTableBlocks) copy(GroupStart(g) + j);
  for (const auto& sp : m_style.m_specials)
    if (sp.m_table) copy(sp.m_table), copy(sp.m_table + 1);
}

// ---------------------------------------------------------------- after the scan

void BBMgr_Voicemate2Core::PlaceRegions(int dut) {
  ULONG from = kDynamicFrom;
  for (ULONG r = 0; r < kMaxRegions && m_style.m_regions[r].m_size; ++r) {
    m_region_start[dut][r] = RunOfGood(dut, from, m_style.m_regions[r].m_size);
    from = m_region_start[dut][r] + m_style.m_regions[r].m_size;
  }
  for (ULONG g = 0; g < m_groups; ++g) {
    m_r1[dut][g] = RunOfGood(dut, GroupStart(g), 2);
    m_r2[dut][g] = RunOfGood(dut, m_r1[dut][g] + 2, 2);
  }
}

void BBMgr_Voicemate2Core::FillManagementPage(int dut) {
  UCHAR* page = m_mgmt[dut];
  const ULONG step = BlockBytes();
  for (const auto& e : m_style.m_first_good)
    if (e.m_entry != kNoEntry) StoreEntry(page, e.m_entry, RunOfGood(dut, Block(e.m_block), 1) * step);
  ULONG entry = 2;
  for (ULONG r = 0; r < kMaxRegions && m_style.m_regions[r].m_size; ++r) {
    const ULONG start = m_region_start[dut][r];
    StoreEntry(page, entry++, start * step);
    for (ULONG k = 0; k < m_style.m_regions[r].m_end_entries; ++k)
      StoreEntry(page, entry++, (start + m_style.m_regions[r].m_size) * step);
  }
  PutCheckWord(page, 0, 128, 124);
  for (ULONG g = 0; g < m_groups; ++g) {
    const ULONG s = GroupStart(g), e = 100 + 6 * g;
    const ULONG first = RunOfGood(dut, s + 68, 1);
    StoreEntry(page, e, m_r1[dut][g] * step);
    StoreEntry(page, e + 1, m_r2[dut][g] * step);
    StoreEntry(page, e + 2, (s + 68) * step);
    StoreEntry(page, e + 3, first * step);
    StoreEntry(page, e + 4, RunOfGood(dut, first + 1, 1) * step);
    StoreEntry(page, e + 5, (s + kGroupBlocks) * step);
  }
  PutCheckWord(page, 128, 128, 252);
  // The bad-block list from entry 200, as far as the page holds it.
  for (ULONG n = 0; n < m_bad_blk_cnt[dut] && 256 + 4 * (n + 1) <= m_page_bytes; ++n)
    StoreEntry(page, 200 + n, m_bad_blk_table[dut][n].BlkNum * step);
}

void BBMgr_Voicemate2Core::RepointTable(int dut, ULONG table_blk, ULONG check_blk, ULONG to) {
  const UCHAR* image = WorkSpaceBlock(table_blk, -1);
  UCHAR* copy = WorkSpaceBlock(table_blk, dut);
  UCHAR* check = WorkSpaceBlock(check_blk, dut);
  const ULONG step = BlockBytes();
  for (ULONG off = 0; off + 4 <= WsBlockBytes(); off += 4) {
    const ULONG w = GetBE32(image + off);
    if (w == kNoWord) continue;
    const ULONG old_blk = w / step;
    uint64_t new_blk = to;
    if (to == kNoEntry) {
      // An address past the device points at no block of the layout: it stays.
      if (old_blk >= m_dev_blocks) continue;
      new_blk = TranslateOne(dut, old_blk);
    }
    if (new_blk == old_blk) continue;
    PutBE32(copy + off, ULONG(w + (ULONG(new_blk) - old_blk) * step));
    PutBE32(check + off, tools_calculate_ecc(copy + off, 4));
  }
}

bool BBMgr_Voicemate2Core::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_mgmt[s]) continue;
    PlaceRegions(s);
    FillManagementPage(s);
    if (!m_workspace_p) continue;
    for (ULONG g = 0; g < m_groups; ++g) {
      const ULONG b = GroupStart(g);
      RepointTable(s, b, b + 2, kNoEntry);
      RepointTable(s, b + 1, b + 3, kNoEntry);
      RepointTable(s, b + 68, b + 69, kNoEntry);
    }
    for (const auto& sp : m_style.m_specials)
      if (sp.m_table) RepointTable(s, sp.m_table, sp.m_table + 1, m_region_start[s][sp.m_region] + 2);
  }
  return false;
}

// ---------------------------------------------------------------- translation and pages

uint64_t BBMgr_Voicemate2Core::TranslateOne(int dut, ULONG blk) const {
  if (blk >= kDynamicFrom && blk < DynamicEnd()) {
    ULONG first = kDynamicFrom;
    for (ULONG r = 0;; first += m_style.m_regions[r++].m_size)
      if (blk < first + m_style.m_regions[r].m_size) return m_region_start[dut][r] + (blk - first);
  }
  const ULONG groups = GroupStart(0);
  if (blk >= groups && blk - groups < kGroupBlocks * m_groups) {
    const ULONG g = (blk - groups) / kGroupBlocks, c = (blk - groups) % kGroupBlocks, s = GroupStart(g);
    const ULONG r1 = m_r1[dut][g], r2 = m_r2[dut][g];
    if (c < 2) return r1 + c;
    if (c < 4) return r2 + c - 2;
    if (c < 68) return std::min<uint64_t>(SkipPosition(dut, r2 + c - 2, r2 + 2), s + 67);
    return std::min<uint64_t>(SkipPosition(dut, blk, s + 68), s + kGroupBlocks - 1);
  }
  for (const auto& row : m_style.m_rows) {
    if (row.m_first.m_base == Voicemate2Style::NONE) break;
    const ULONG last = Block(row.m_last);
    if (blk < Block(row.m_first) || blk > last) continue;
    if (row.m_onto_last) return last;
    const uint64_t x = SkipPosition(dut, blk, Block(row.m_start));
    return row.m_clamped ? std::min<uint64_t>(x, last) : x;
  }
  return UINT64_MAX;
}

void BBMgr_Voicemate2Core::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const uint64_t x = TranslateOne(s, blk);
    if (x >= m_dev_blocks) {
      ReportError(ERR_OUT_OF_RANGE, __LINE__, m_style.m_source, nullptr);
      phys[s] = blk;  // only reached without a host: never hand out a block past the device
      continue;
    }
    phys[s] = ULONG(x);
  }
}

void BBMgr_Voicemate2Core::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                       ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (page == 0 && (blk == 0 || blk == kManagementBlock) && m_mgmt[0]) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_mgmt[s];
    return;
  }
  if (SlotOf(blk, -1) == kNoEntry) return;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = WorkSpaceBlock(blk, s) + uint64_t(page) * m_page_bytes;
}
