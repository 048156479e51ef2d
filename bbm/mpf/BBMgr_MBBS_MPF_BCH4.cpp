#include "bbm/mpf/BBMgr_MBBS_MPF_BCH4.h"

#include <algorithm>
#include <cstring>

#include "bbm/bbt/LinBBTPage.h"
#include "bbm/skip/SkipToolkit.h"
#include "ecc/Bch4BitsM13.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const ULONG kParts = QMPPartitionSet::QMP_MAX_PARTITIONS;
const ULONG kTableMainBytes = 2048;
const char kLargeOnly[] = "This BBM only support large page device.";
const char kFormat[] = "BBTable format is wrong.";
const char kGroupMultiple[] = "U-Boot Size must be multiple of Blocks Group.";
const char kGroupZero[] = "MBBS BCH4: Blocks Group for U-Boot must not be 0.";
const char kTableArea[] = "BB-Table location or reserved block number error.";
const char kNoTableRoom[] = "Not enough blocks to store BBTable on SKT %d \n";
const char kTableOnData[] = "BB-Table block %u holds the data of image block %u on SKT %d \n";

enum { P_BBS0, P_GROUP, P_INIT_VERSION, P_LOCATION, P_RESERVED, P_COUNT };
const BBParamDecl kParams[P_COUNT] = {
    BB_OPTIONAL("ALG_MBBS: BBS 0 partition"),
    BB_OPTIONAL("MBBS BCH4: Blocks Group for U-Boot", .m_target = BB_PARAM_AT(BBMgr_MBBS_MPF_BCH4, m_boot_group)),
    BB_OPTIONAL("MBBS BCH4: BB-Table Init Version",
                .m_target = BB_PARAM_AT(BBMgr_MBBS_MPF_BCH4, m_bbt_init_version)),
    BB_OPTIONAL("BB-Table location", .m_target = BB_PARAM_AT(BBMgr_MBBS_MPF_BCH4, m_bbt_location)),
    BB_OPTIONAL("BB-Table reserved block number", .m_target = BB_PARAM_AT(BBMgr_MBBS_MPF_BCH4, m_bbt_reserved)),
};

const BBMgr_MPFCore::MpfStyle kStyle =
    BBWithSource(BBMgr_MPFCore::MpfStyle{.m_set = &kMbbsPartitions, .m_rule = &kPartitionRuleSKT,
                                         .m_mark_pages = BBMgr_MPFCore::MARK_PAGES_NONE, .m_extra = kParams,
                                         .m_extra_count = P_COUNT},
                 kNames.m_source);
}  // namespace

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF_BCH4, 0xf9, "Multi bad block scheme multi partition style", kNames.m_file, 0);

const char BBMgr_MBBS_MPF_BCH4::kMainSig[5] = "Bbt0";
const char BBMgr_MBBS_MPF_BCH4::kMirrorSig[5] = "1tbB";

BBParamList BBMgr_MBBS_MPF_BCH4::DeclaredParams() { return StyleParams(kStyle); }

BBMgr_MBBS_MPF_BCH4::BBMgr_MBBS_MPF_BCH4(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS),
      m_bbt_location(m_dev_blocks - 1),
      m_bbt_reserved(4),
      m_boot_group(3),
      m_bbt_init_version(0),
      m_bbt_reset_version(false),
      m_BBTExist(0),
      m_no_mirror_at{PARTITION_MAP_NONE, PARTITION_MAP_NONE, PARTITION_MAP_NONE, PARTITION_MAP_NONE} {
  m_bbs_part[0] = m_bbs_part[1] = 0;
}

void BBMgr_MBBS_MPF_BCH4::Initialize() {
  const char* src = m_style.m_source;
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != kTableMainBytes) return ReportError(ERR_PARAM, __LINE__, src, kLargeOnly);
  // The whole table lies in one main area.
  if (m_dev_blocks > 4 * m_mainarea_sz_bytes) return ReportError(ERR_PARAM, __LINE__, src, kFormat);
  if (!ReadPartitions(*this, kMbbsPartitions, src)) return;
  SetPartitionEnds();
  for (ULONG i = 0; i < kParts; ++i)
    dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", int(i), unsigned(m_part_start[i]),
              unsigned(m_part_length[i]), unsigned(m_part_size[i]));
  SetUpTables(src);
}

void BBMgr_MBBS_MPF_BCH4::SetUpTables(const char* src) {
  FlashProgAPI* api = m_flashapi_p;
  m_bbs_part[0] = 0;
  if (!ReadParams(&kParams[P_BBS0], 1, src, &m_bbs_part[0])) return;
  m_bbs_part[1] = m_bbs_part[0];  // no pairwise zone: the rest skips
  api->ImageBlockMapUpdate();
  dbgprintf("BBS %d End block 0x%X\n", 0, unsigned(m_bbs_part[0]));

  if (!ReadParams(&kParams[P_GROUP], 1, src)) return;
  // A group of no block would never end the walk of its partition.
  if (m_boot_group == 0) return ReportError(ERR_PARAM, __LINE__, src, kGroupZero);
  // An absent partition has no size to divide.
  const ULONG boot = m_bbs_part[0];
  if (boot < kParts && Present(boot) && m_part_length[boot] % m_boot_group != 0)
    return ReportError(ERR_PARAM, __LINE__, src, kGroupMultiple);
  dbgprintf("MBBS BCH4: Blocks Group for U-Boot %d\n", int(m_boot_group));

  bool found = false;
  if (!ReadParams(&kParams[P_INIT_VERSION], 1, src, nullptr, &found)) return;
  if (found) dbgprintf("MBBS BCH4: BB-Table Init Version %d\n", int(m_bbt_init_version));
  m_bbt_reset_version = found && m_bbt_init_version != 0;
  dbgprintf("MBBS BCH4: Reset BB-Table Version %d\n", int(m_bbt_reset_version));

  FlagOutsideData(*this, true, true);

  bool area[2] = {false, false};
  if (!ReadParams(&kParams[P_LOCATION], 2, src, nullptr, area)) return;
  if (area[0]) dbgprintf("BB-Table location %d\n", int(m_bbt_location));
  if (area[1]) dbgprintf("BB-Table reserved block number %d\n", int(m_bbt_reserved));
  if (m_bbt_location >= m_dev_blocks || m_bbt_reserved < 2 || m_bbt_reserved - 1 > m_bbt_location)
    return ReportError(ERR_PARAM, __LINE__, src, kTableArea);

  // The tables take the two last image blocks whatever the image holds there.
  for (ULONG blk = m_dev_blocks - 1; blk + 3 > m_dev_blocks; --blk) {
    if (api->ImageBlockUsedGet(1, blk))
      PostF("Warning: BBT reserved block %u may be replaced with BBT information!\n", unsigned(blk));
    api->ImageBlockUsedSet(1, blk, true);
  }
  api->ImageBlockMapUpdate();

  AllocBlockMaps(*this, src);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_bbt_logic_page.Take(api, s, m_page_sz_bytes, 0xFF) || !m_bbt_phys_page.Take(api, s, m_page_sz_bytes, 0xFF))
      return ReportError(ERR_ALLOC, __LINE__, src, "Out of memory for the BB-Table pages.");
}

// ---------------------------------------------------------------- the tables on the device

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  PartitionSpan spans[kParts];
  ZoneSpans(spans, m_boot_group);
  // The two last image blocks hold the tables, placed after the partitions.
  for (PartitionSpan& span : spans) span.checked_last = m_dev_blocks - 3;
  bool no_socket_left = false;
  // Socket by socket: its partitions, then its tables.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_blk_map[s]) continue;
    PartitionBlockMap* const maps[MAX_SOCKET_NUM] = {s == 0 ? m_blk_map[0] : nullptr, s == 1 ? m_blk_map[1] : nullptr,
                                                     s == 2 ? m_blk_map[2] : nullptr, s == 3 ? m_blk_map[3] : nullptr};
    if (MapSpans(*this, spans, kParts, maps, *m_style.m_rule, m_style.m_source)) no_socket_left = true;
    if (MapTables(s)) no_socket_left = true;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) CreateBBT(s);
  return no_socket_left;
}

bool BBMgr_MBBS_MPF_BCH4::MapTables(int s) {
  PartitionBlockMap* map = m_blk_map[s];
  const BadBlkTable* list = m_bad_blk_table[s];
  const ULONG count = list ? m_bad_blk_cnt[s] : 0;
  const ULONG top = m_bbt_location + 1;
  const int64_t lowest = int64_t(top) - int64_t(m_bbt_reserved);
  const int64_t main = KthHighestGoodBlock(list, count, top, 1);
  const int64_t mirror = KthHighestGoodBlock(list, count, top, 2);
  const ULONG main_img = m_dev_blocks - 1, mirror_img = m_dev_blocks - 2;
  m_no_mirror_at[s] = PARTITION_MAP_NONE;
  map[main_img] = map[mirror_img] = PARTITION_MAP_NONE;
  if (main < 0 || main < lowest) return FailSocketF(ULONG(s), kNoTableRoom, int(SocketNumChange(ULONG(s) + 1)));
  map[main_img] = ULONG(main);
  if (mirror >= 0 && mirror >= lowest) {
    map[mirror_img] = ULONG(mirror);
  } else {
    // Every other block of the area is bad: the mirror's image block stays on one of them,
    // which it leaves alone; one no block of the in-place zone keeps for itself, when there is.
    for (int64_t b = top - 1; b >= lowest; --b) {
      if (b == main) continue;
      if (m_no_mirror_at[s] == PARTITION_MAP_NONE || InPlacePartition(ULONG(b)) == kParts) m_no_mirror_at[s] = ULONG(b);
      if (InPlacePartition(ULONG(b)) == kParts) break;
    }
  }
  // A table must not take a block that holds partition data on this socket.
  for (ULONG k = 0; k < mirror_img; ++k) {
    if (map[k] == PARTITION_MAP_NONE || !m_flashapi_p->ImageBlockUsedGet(1, k)) continue;
    if (map[k] == map[main_img] || map[k] == map[mirror_img])
      return FailSocketF(ULONG(s), kTableOnData, unsigned(map[k]), unsigned(k), int(SocketNumChange(ULONG(s) + 1)));
  }
  return false;
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT(int s) {
  UCHAR* page = m_bbt_logic_page[s];
  if (!page) return;
  UCHAR& version = page[m_mainarea_sz_bytes + kVersionSpare];
  version = UCHAR(version + 1);
  dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", s, int(version));
  if (!(m_BBTExist & (1u << s))) {
    // A table read from the device is kept as it is.
    dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", s);
    const BadBlkTable* list = m_bad_blk_table[s];
    for (ULONG i = 0; list && i < m_bad_blk_cnt[s]; ++i)
      if (list[i].BlkNum < m_dev_blocks) LinBBTField::MarkBad(page[list[i].BlkNum / 4], list[i].BlkNum);
  }
  if (m_bbt_reset_version) version = UCHAR(m_bbt_init_version);
}

void BBMgr_MBBS_MPF_BCH4::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  BBMgr_MBBSCore::BlockNumTranslate(blk, phys);
  if (blk + 2 != m_dev_blocks) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_blk_map[s] && m_no_mirror_at[s] != PARTITION_MAP_NONE) phys[s] = m_no_mirror_at[s];
}

bool BBMgr_MBBS_MPF_BCH4::PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) {
  if (blk + 2 == m_dev_blocks && dut < MAX_SOCKET_NUM && m_no_mirror_at[dut] != PARTITION_MAP_NONE)
    return phys == m_no_mirror_at[dut];
  return BBMgr_MBBSCore::PlacementOnBadBlockIntended(blk, dut, phys);
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BBMgr_MBBSCore::PageDataGet(blk, page, mode, data, info);
  if (!TableBlock(blk)) return;
  if (page != 0) {
    // The rest of a table block stays erased on every socket.
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    return;
  }
  const char* sig = blk + 1 == m_dev_blocks ? kMainSig : kMirrorSig;
  mode = DATA_MODE_PER_DUT;
  const ULONG sectors = m_mainarea_sz_bytes / kSectorBytes;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* logic = m_bbt_logic_page[s];
    UCHAR* phys = m_bbt_phys_page[s];
    data[s] = nullptr;
    // A socket without this table (no mirror, or no room) leaves the block alone.
    if (!logic || !phys || !m_blk_map[s] || m_blk_map[s][blk] == PARTITION_MAP_NONE) continue;
    UCHAR* spare = logic + m_mainarea_sz_bytes;
    std::memcpy(spare + kSigSpare, sig, 4);
    for (ULONG k = 0; k < sectors; ++k)
      BCH_4bits_m13(logic + k * kSectorBytes, spare + k * kCheckBytes, kSectorBytes, kCheckBytes);
    ConvertLogicPageToPhysicalPage(phys, logic);
    if (m_dev_word_size == 2) BBMgr_SwapEndian(phys, m_page_sz_bytes, nullptr, 16);
    data[s] = phys;
  }
}

// ---------------------------------------------------------------- the two layouts

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(UCHAR* phys, const UCHAR* logic) {
  if (!phys || !logic)
    return ReportError(ERR_PARAM, __LINE__, m_style.m_source, "ConvertLogicPageToPhysicalPage() Parameter error");
  const ULONG sectors = m_mainarea_sz_bytes / kSectorBytes;
  const UCHAR* spare = logic + m_mainarea_sz_bytes;
  for (ULONG k = 0; k < sectors; ++k) {
    std::memcpy(phys + k * (kSectorBytes + kCheckBytes), logic + k * kSectorBytes, kSectorBytes);
    std::memcpy(phys + k * (kSectorBytes + kCheckBytes) + kSectorBytes, spare + k * kCheckBytes, kCheckBytes);
  }
  const ULONG rest = sectors * kCheckBytes;
  if (m_spare_sz_bytes > rest)
    std::memcpy(phys + sectors * (kSectorBytes + kCheckBytes), spare + rest, m_spare_sz_bytes - rest);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(UCHAR* logic, const UCHAR* phys) {
  if (!phys || !logic)
    return ReportError(ERR_PARAM, __LINE__, m_style.m_source, "ConvertPhysicalPageToLogicPage() Parameter error");
  const ULONG sectors = m_mainarea_sz_bytes / kSectorBytes;
  UCHAR* spare = logic + m_mainarea_sz_bytes;
  for (ULONG k = 0; k < sectors; ++k) {
    std::memcpy(logic + k * kSectorBytes, phys + k * (kSectorBytes + kCheckBytes), kSectorBytes);
    std::memcpy(spare + k * kCheckBytes, phys + k * (kSectorBytes + kCheckBytes) + kSectorBytes, kCheckBytes);
  }
  const ULONG rest = sectors * kCheckBytes;
  if (m_spare_sz_bytes > rest)
    std::memcpy(spare + rest, phys + sectors * (kSectorBytes + kCheckBytes), m_spare_sz_bytes - rest);
}

// ---------------------------------------------------------------- table-style read-back

int BBMgr_MBBS_MPF_BCH4::BB_QueryStyle() { return BBMARK_TABLE; }

bool BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark(int) {
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark\n");
  m_BBTExist = 0xF0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_flashapi_p->SocketEnabledGet(4 - s) != 1) m_BBTExist = UCHAR(m_BBTExist | (1u << s));
    if (m_bbt_logic_page[s]) std::memset(m_bbt_logic_page[s], 0xFF, m_page_sz_bytes);
    if (m_bbt_phys_page[s]) std::memset(m_bbt_phys_page[s], 0xFF, m_page_sz_bytes);
  }
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", unsigned(m_BBTExist));
  return true;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableGetNumPages() { return int(m_bbt_reserved); }

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int& blk, int& page) {
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage pageindex %d\n", index);
  blk = int(m_bbt_location) - index;
  page = 0;
  return true;
}

bool BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int index, USHORT** data) {
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult pageindex %d\n", index);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* logic = m_bbt_logic_page[s];
    UCHAR* phys = m_bbt_phys_page[s];
    if ((m_BBTExist & (1u << s)) || !data[s] || !logic || !phys) continue;
    BBTable_Flexmemcpy(phys, reinterpret_cast<UCHAR*>(data[s]), 0, 0);
    ConvertPhysicalPageToLogicPage(logic, phys);
    if (m_dev_word_size == 2) BBMgr_SwapEndian(logic, m_page_sz_bytes, nullptr, 16);
    // Taken by its signature alone; its check bytes are not tested.
    const UCHAR* sig = logic + m_mainarea_sz_bytes + kSigSpare;
    if (std::memcmp(sig, kMainSig, 4) == 0 || std::memcmp(sig, kMirrorSig, 4) == 0) {
      dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", s);
      m_BBTExist = UCHAR(m_BBTExist | (1u << s));
    } else {
      // A page that is no table leaves nothing of itself in the socket's table.
      std::memset(logic, 0xFF, m_page_sz_bytes);
    }
  }
  return (m_BBTExist & 0x0F) != 0x0F;
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(UCHAR* table) {
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo m_BBTExist 0x%X\n", unsigned(m_BBTExist));
  if ((m_BBTExist & 0x0F) != 0x0F || !table) return false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const UCHAR* logic = m_bbt_logic_page[s];
    if (!logic || m_flashapi_p->SocketEnabledGet(4 - s) != 1) continue;
    for (ULONG b = 0; b < m_dev_blocks && b / 4 < m_mainarea_sz_bytes; ++b)
      if (LinBBTField::Get(logic[b / 4], b) == 0) table[b] = UCHAR(table[b] | (1u << s));
  }
  return true;
}
