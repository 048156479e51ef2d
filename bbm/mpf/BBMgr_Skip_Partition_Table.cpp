// "Skip in Partitions with Table": for a target that manages its NAND in pairs of blocks. Image
// blocks are placed pair by pair, a device pair taken only when both its blocks are good; the
// first eight blocks of the table partition carry a table telling where each image pair landed,
// which pair each table block occupies, the good and bad counts and the pairs left free at the
// device's end, every sector with fields protected by a 13-byte BCH code. The pages are laid out
// for 4096 + 128-byte pages; a part with smaller pages is refused.
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"
#include "bbm/mpf/PartitionMap.h"
#include "bbm/mpf/QMPPartitionSet.h"
#include "ecc/Ecc13BBch.h"

class BBMgr_Skip_Partition_Table final : public BBSchemeTraced<BBMgr_Skip_Partition_Table, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  explicit BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_Skip_Partition_Table() override;

  using BadBlockMgr::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // Rebuilds the maps and the counts; true when a failed socket was the job's last.
  bool MapBlocks();

  static const ULONG kTableBlocks = 8;
  PartitionBlockMap* m_blk_map[MAX_SOCKET_NUM];
  SocketBuffers<UCHAR> m_table_page_p;
  ULONG m_dwDevPartitionSt[2];
  ULONG m_dwDevPartitionLen[2];
  ULONG m_data_start_blk;
  ULONG m_free_blk_num;
  ULONG m_good_blk_cnt[MAX_SOCKET_NUM];
  ULONG m_bad_pair_blk_cnt[MAX_SOCKET_NUM];
  ULONG m_free_pair_cnt[MAX_SOCKET_NUM];

 private:
  ULONG TableStart() const { return m_dwDevPartitionSt[1]; }
  // The last block of the table partition, plus one.
  ULONG TableLimit() const { return m_dev_blocks - m_free_blk_num; }
  ULONG MapValue(int dut, uint64_t img) const {
    return img < m_dev_blocks && m_blk_map[dut] ? m_blk_map[dut][img] : PARTITION_MAP_NONE;
  }
  void TablePageBuild(int dut, ULONG blk, ULONG page, UCHAR* buf) const;
  bool FreeListPage(ULONG blk, ULONG page) const;
};

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;

const char kTableStart[] = "SPWT:Table Partition Start Block";
const char kTableLength[] = "SPWT:Table Partition Block Number";
const char kDataStart[] = "SPWT:Data Partition Start Block";
const char kFreeBlocks[] = "SPWT:Free Block Numer";
const BBParamDecl kParams[4] = {BB_OPTIONAL(kTableStart), BB_OPTIONAL(kTableLength), BB_OPTIONAL(kDataStart),
                                BB_OPTIONAL(kFreeBlocks)};

// The table's page layout.
const ULONG kMainBytes = 4096, kSectorSpare = 16;
const ULONG kFirstPairs = 64, kFirstPairFields = 24;  // the fields of image blocks 64 to 110
const ULONG kEvenFirst = 12, kEvenData = 1208, kOwnPair = 1804, kFreeCount = 2256, kFreeList = 2260;
const ULONG kGoodCount = 3284, kBadPairCount = 3288, kOddData = 16;
const ULONG kDataFields = 8;  // image pairs of a page pair
const ULONG kPagePairs = 236;
const unsigned kEvenSectors = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 6);
// Free-list fields fit between its start and the good count.
const ULONG kMaxFreeFields = (kGoodCount - kFreeList) / 4;

void PutField(UCHAR* at, ULONG value) {
  at[0] = UCHAR(value);
  at[1] = UCHAR(value >> 8);
  at[2] = at[3] = 0;
}
}  // namespace

BB_SCHEME_REGISTER(BBMgr_Skip_Partition_Table, 0xb7, "Skip in Partitions with Table", kNames.m_file, 0);

BBParamList BBMgr_Skip_Partition_Table::DeclaredParams() { return {kParams, 4, &BadBlockMgr::DeclaredParams}; }

BBMgr_Skip_Partition_Table::BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS),
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_dwDevPartitionSt{0, 64},
      m_dwDevPartitionLen{0, 3776},
      m_data_start_blk(112),
      m_free_blk_num(208),
      m_good_blk_cnt{},
      m_bad_pair_blk_cnt{},
      m_free_pair_cnt{} {}

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table() {
  FreePartitionMaps(m_flashapi_p, m_blk_map);
  m_table_page_p.Free();
}

void BBMgr_Skip_Partition_Table::Initialize() {
  // The fields lie up to byte 3291 and each sector's check bytes at its spare bytes 3 to 15.
  const ULONG sectors = m_mainarea_sz_bytes / 512;
  if (m_mainarea_sz_bytes < kMainBytes || sectors == 0 || m_spare_sz_bytes / sectors < kSectorSpare)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc,
                        "The table pages need at least %u main bytes and %u spare bytes per 512-byte sector: pages "
                        "of %u + %u bytes cannot hold them",
                        unsigned(kMainBytes), unsigned(kSectorSpare), unsigned(m_mainarea_sz_bytes),
                        unsigned(m_spare_sz_bytes));
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_table_page_p.Take(m_flashapi_p, s, m_page_sz_bytes, -1))
      return ReportError(ERR_ALLOC, __LINE__, kSrc, "Unable to allocate the table pages.");
  if (!AllocPartitionMaps(*this, m_blk_map, kSrc)) return;

  m_dwDevPartitionSt[0] = 0, m_dwDevPartitionSt[1] = 64;
  m_dwDevPartitionLen[0] = 0, m_dwDevPartitionLen[1] = 3776;
  m_data_start_blk = 112, m_free_blk_num = 208;
  ULONG v[4] = {m_dwDevPartitionSt[1], m_dwDevPartitionLen[1], m_data_start_blk, m_free_blk_num};
  if (!ReadParams(kParams, kSrc, v)) return;
  m_dwDevPartitionSt[1] = v[0], m_dwDevPartitionLen[1] = v[1], m_data_start_blk = v[2], m_free_blk_num = v[3];
  // The table partition must lie on the device, hold its table blocks and its data, and leave a
  // free area after it.
  if (m_free_blk_num == 0 || m_free_blk_num >= m_dev_blocks || m_free_blk_num / 2 > kMaxFreeFields)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s: %u blocks leave no free area or no table partition",
                        kFreeBlocks, unsigned(m_free_blk_num));
  if (TableStart() >= TableLimit() || TableLimit() - TableStart() < kTableBlocks)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc,
                        "%s: block %u leaves fewer than %u blocks for the table partition before the free area",
                        kTableStart, unsigned(TableStart()), unsigned(kTableBlocks));
  if (m_dwDevPartitionLen[1] > TableLimit() - TableStart() || m_dwDevPartitionLen[1] < kTableBlocks)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s: %u blocks do not fit the table partition's %u blocks",
                        kTableLength, unsigned(m_dwDevPartitionLen[1]), unsigned(TableLimit() - TableStart()));
  for (int i = 0; i < 2; ++i)
    PostF("Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n", i,
          unsigned(m_dwDevPartitionSt[i]), unsigned(m_dwDevPartitionLen[i]), unsigned(m_free_blk_num),
          unsigned(m_data_start_blk));
  for (ULONG b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < TableStart(); ++b)
    m_flashapi_p->ImageBlockUsedSet(1, b, false);
  // The free area is never programmed (NumBlocksProgGet stops before it): its map entries only
  // count the free pairs, and no shortage there fails a socket.
  for (ULONG b = TableLimit(); b < m_dev_blocks; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockMapUpdate();
  BadBlockMgr::Initialize();
}

ULONG BBMgr_Skip_Partition_Table::NumBlocksProgGet() {
  const ULONG limit = m_dev_blocks - m_free_blk_num;
  return m_img_blocks < limit ? m_img_blocks : limit;
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  PartitionMapTranslate(m_blk_map, m_dev_blocks, blk, phys);
}

bool BBMgr_Skip_Partition_Table::MapBlocks() {
  // Both partitions walk in pairs; the table partition's walk runs on over the free area.
  PartitionSpan spans[2];
  for (int i = 0; i < 2; ++i) {
    const ULONG start = m_dwDevPartitionSt[i];
    const ULONG end = i == 0 ? TableStart() - 1 : m_dev_blocks - 1;
    spans[i] = {.present = i == 1 || TableStart() > start,
                .start = start,
                .end = end,
                .img_first = start,
                .dev_first = start,
                .spare = INT64_MAX,  // a shortage shows as a used block landing past the End
                .pairs = true,
                .pair_first = start,
                .pair_last = end};
  }
  ULONG counts[MAX_SOCKET_NUM][2] = {};
  ULONG* bad_cnt[MAX_SOCKET_NUM] = {counts[0], counts[1], counts[2], counts[3]};
  const bool no_socket_left = BuildPartitionMaps(*this, spans, 2, m_blk_map, bad_cnt, kPartitionRuleDUT, kSrc);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_free_pair_cnt[s] = 0;
    if (!m_blk_map[s]) continue;
    const ULONG last_data = TableStart() + m_dwDevPartitionLen[1] - 1;
    if (MapValue(s, last_data) >= m_dev_blocks) continue;
    for (ULONG k = TableLimit(); k < m_dev_blocks; k += 2) {
      if (m_blk_map[s][k] >= m_dev_blocks) break;
      ++m_free_pair_cnt[s];
    }
  }
  return no_socket_left;
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const bool no_socket_left = MapBlocks();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::vector<ULONG> bad = SortedBadBlocks(*this, s);
    ULONG pairs = 0;
    for (size_t i = 0; i < bad.size(); ++i) {
      if (bad[i] < TableStart()) continue;
      // A pair with both blocks bad counts once.
      if (bad[i] % 2 == 1 && i > 0 && bad[i - 1] == bad[i] - 1) continue;
      pairs += 2;
    }
    m_bad_pair_blk_cnt[s] = pairs;
    m_good_blk_cnt[s] = m_dev_blocks - TableStart() - pairs;
  }
  return no_socket_left;
}

bool BBMgr_Skip_Partition_Table::FreeListPage(ULONG blk, ULONG page) const {
  const ULONG half = m_pages_per_blk / 2;
  return blk >= TableStart() + 6 && page % 2 == 0 && int64_t(page / 2) == int64_t(kPagePairs - 1) - 3 * int64_t(half);
}

void BBMgr_Skip_Partition_Table::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                             ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk < TableStart() || blk >= TableStart() + kTableBlocks || !data[0]) return;
  // The last block pair holds table pages only up to the free list's page pair.
  if (blk >= TableStart() + 6 && int64_t(page / 2) >= int64_t(kPagePairs) - 3 * int64_t(m_pages_per_blk / 2)) return;
  const UCHAR* image = data[0];
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* buf = m_table_page_p[s];
    std::memcpy(buf, image, m_page_sz_bytes);
    TablePageBuild(s, blk, page, buf);
    data[s] = buf;
  }
}

void BBMgr_Skip_Partition_Table::TablePageBuild(int dut, ULONG blk, ULONG page, UCHAR* buf) const {
  const uint64_t pair = uint64_t((blk - TableStart()) / 2) * (m_pages_per_blk / 2) + page / 2;
  const uint64_t data_first = m_data_start_blk + 16 * pair;
  unsigned sectors = 1u;
  if (page % 2 == 0) {
    for (ULONG j = 0; j < kFirstPairFields; ++j) PutField(buf + kEvenFirst + 4 * j, MapValue(dut, kFirstPairs + 2 * j));
    for (ULONG j = 0; j < kDataFields; ++j) PutField(buf + kEvenData + 4 * j, MapValue(dut, data_first + 2 * j));
    PutField(buf + kOwnPair, MapValue(dut, blk & ~1u));
    PutField(buf + kGoodCount, m_good_blk_cnt[dut]);
    PutField(buf + kBadPairCount, m_bad_pair_blk_cnt[dut]);
    sectors = kEvenSectors;
    if (FreeListPage(blk, page)) {
      PutField(buf + kFreeCount, m_free_pair_cnt[dut]);
      for (ULONG j = 0; j < m_free_pair_cnt[dut] && j < kMaxFreeFields; ++j)
        PutField(buf + kFreeList + 4 * j, MapValue(dut, uint64_t(TableLimit()) + 2 * j));
      sectors = (1u << (m_mainarea_sz_bytes / 512)) - 1;
    }
  } else {
    for (ULONG j = 0; j < kDataFields; ++j) PutField(buf + kOddData + 4 * j, MapValue(dut, data_first + 2 * j));
  }
  for (ULONG i = 0; i < m_mainarea_sz_bytes / 512 && i < 32; ++i)
    if ((sectors >> i) & 1u) {
      UCHAR* spare = buf + m_mainarea_sz_bytes + kSectorSpare * i;
      Ecc_13B_BCH(buf + 512 * i, spare, spare + 3);
    }
}

void BBMgr_Skip_Partition_Table::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
  DATA_MODE_E mode;
  UCHAR* pages[4];
  BadBlockMgr::PageDataGet(blk, page, mode, pages, info);
  data = pages[0];
}
