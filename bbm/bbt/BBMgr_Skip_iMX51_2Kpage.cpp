// "Skip_iMX51_2Kpage": the plain skip placement for an i.MX51 target on 2048 + 64-byte pages,
// whose job takes the parts of the image that the byte-addressed partitions name, and a linear
// bad-block table (two bits per block) in page 0 of the image's last two blocks: the main table
// "Bbt0" on the socket's highest good block, the mirror "1tbB" on the next one below. Both pages
// carry the controller's BCH t = 4 check bytes over their first 520 bytes.
#include <cstring>
#include <vector>

#include "bbm/SocketBuffers.h"
#include "bbm/bbt/BBMgr_SkipMapped.h"
#include "bbm/bbt/EccImx51.h"
#include "bbm/bbt/LinBBTPage.h"
#include "bbm/mpf/PartitionSet.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\BBMgr_Skip_iMX51_2Kpage";

// Table bytes 0 to 511 at page bytes 0 to 511, the signature at 512 (then FF to 519), no
// controller Reed-Solomon: the scheme puts BCH check bytes at 520 to 527.
const LinBBTLayout kLayout = {'E', 0xFFFFFFFFu, 0, 512, false, 512, true, false, 0x0, false, LINBBT_WIDE_NONE};
const ULONG kChecked = 520, kCheckBytes = 8;
const ULONG kTableBlocks = 2048;  // 512 bytes of four blocks each

// "SMP Partition Number", 1 to 16, then Start, End and Length of each partition in bytes, End
// its last byte, each partition checked as it is read: an End covering a whole block and on the
// device, its data on the device, and a Start after the previous partition's blocks.
const PartitionSetDesc kPartitions = {
    .m_pattern = "SMP Partition %u %s",
    .m_count = BB_MANDATORY("SMP Partition Number"),
    .m_count_text = "SMP Partition Number: %u partitions, 1 to %u are possible",
    .m_unit = PART_UNIT_BYTES,
    .m_read_checks = {
        {&partition_checks::EndCoversABlock, "%s: %u ends before the device's first block does"},
        {&partition_checks::EndOnDevice, "%s: Partition End Address exceeds device size."},
        {&partition_checks::DataOnDevice, "%s: %u blocks from block %u exceed the device's %u blocks"},
        {&partition_checks::AfterPrevious, "%s: block %u is not after the previous partition (to block %d)"}}};
// Last the optional mark offset the constructor reads.
const BBParamDecl kMarkerParams[1] = {BB_OPTIONAL("Bad Block Marker Offset")};
const std::vector<BBParamDecl>& Params() {
  static const std::vector<BBParamDecl> p = [] {
    std::vector<BBParamDecl> decls = {kPartitions.m_count};
    const std::vector<BBParamDecl>& fields = PartitionSet::FieldParams(kPartitions);
    decls.insert(decls.end(), fields.begin(), fields.end());
    decls.push_back(kMarkerParams[0]);
    return decls;
  }();
  return p;
}
}  // namespace

class BBMgr_Skip_iMX51_2Kpage final : public BBSchemeTraced<BBMgr_Skip_iMX51_2Kpage, BBMgr_SkipMapped> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams() { return {Params().data(), Params().size(), &BadBlockMgr::DeclaredParams}; }

  BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS) {
    ULONG offset = 0;
    if (m_flashapi_p->SFValueGet(kMarkerParams[0].m_name, &offset)) m_bad_blk_mark_offset = offset;
  }

  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // ---- data, after the base's
  SocketBuffers<UCHAR> m_table;  // per socket: the mirror page, then the main page
  PartitionSet m_parts;

 private:
  UCHAR* Mirror(int s) const { return m_table[s]; }
  UCHAR* Main(int s) const { return m_table[s] + LinBBTPage::kPageBytes; }
  void Refuse(const char* line) { ReportError(ERR_PARAM, __LINE__, kSrc, line); }
  // The table page of a socket (its stored list) with its check bytes; false when it does not fit.
  bool WriteTable(LINBBT_COPY_E copy, const BadBlkTable* list, ULONG count, UCHAR* page);
};

BB_SCHEME_REGISTER(BBMgr_Skip_iMX51_2Kpage, 0xc5, "Skip_iMX51_2Kpage", "BBMgr_Skip_iMX51_2Kpage", 0);

bool BBMgr_Skip_iMX51_2Kpage::WriteTable(LINBBT_COPY_E copy, const BadBlkTable* list, ULONG count, UCHAR* page) {
  const LinBBTGeometry g{m_dev_blocks, m_mainarea_sz, unsigned(m_data_width)};
  if (!LinBBTPage::Write(kLayout, copy, g, list, count, page)) return false;
  UCHAR out[kCheckBytes];
  ECC_Skip_iMX51_8BYTE(page, out);
  std::memcpy(page + kChecked, out, kCheckBytes);
  return true;
}

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
  const ULONG D = m_dev_blocks;
  BadBlockMgr::Initialize();
  if (!m_parts.ReadPartitions(*this, kPartitions, kSrc)) return;
  const ULONG count = m_parts.m_part_num;
  const int64_t last_run = m_parts.LastClaimed(count - 1);  // the last partition's last block
  if (m_main_bytes_b != 2048) {
    dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
    ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  if (D > kTableBlocks)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Device of %u blocks: the bad-block table holds %u", unsigned(D),
                        unsigned(kTableBlocks));
  if (D < m_blk_bad_max + 2) return Refuse("Device too small for the bad-block table and the bad block reserve");
  bool taken = TakeMaps();
  for (int s = 0; s < MAX_SOCKET_NUM && taken; ++s) taken = m_table.Take(m_flashapi_p, s, 2 * LinBBTPage::kPageBytes, 0xFF);
  if (!taken) return Refuse("No Enough memory allocated\n");

  // Each partition's data used, its spare blocks not; past the last partition only the tables.
  // The table blocks are used even where a partition's spare blocks reach them.
  const ULONG* start = m_parts.m_part_start.data();
  for (ULONG n = 0; n < count; ++n)
    for (ULONG b = start[n]; b <= m_parts.m_part_end[n] || b < m_parts.DataEnd(n); ++b)
      m_flashapi_p->ImageBlockUsedSet(1, b, b < m_parts.DataEnd(n));
  for (ULONG b = ULONG(last_run + 1); b < D - 2; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockUsedSet(1, D - 2, true);
  m_flashapi_p->ImageBlockUsedSet(1, D - 1, true);
  m_flashapi_p->ImageBlockMapUpdate();

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    WriteTable(LINBBT_MIRROR, nullptr, 0, Mirror(s));
    WriteTable(LINBBT_MAIN, nullptr, 0, Main(s));
  }
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const ULONG D = m_dev_blocks, M = m_blk_bad_max;
  if (!m_table[0]) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return false;
  }
  if (!MapDataArea(kSrc)) return false;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const int skt = int(SocketNumChange(ULONG(s) + 1));
    const int64_t main_blk = KthHighestGoodBlock(m_bad_blk_table[s], m_bad_blk_cnt[s], D, 1);
    const int64_t mirror_blk = KthHighestGoodBlock(m_bad_blk_table[s], m_bad_blk_cnt[s], D, 2);
    if (mirror_blk < 0) {
      refused |= FailSocketF(ULONG(s), "No good block left for the bad-block table on Skt%d", skt);
      continue;
    }
    ULONG i = 0;
    for (; i < D - M; ++i) {
      const ULONG dev = m_blk_map[s][i];
      if ((int64_t(dev) == main_blk || int64_t(dev) == mirror_blk) && m_flashapi_p->ImageBlockUsedGet(1, i)) break;
    }
    if (i < D - M) {
      refused |= FailSocketF(ULONG(s), "Image block %u lands on device block %u, the bad-block table's, on Skt%d",
                             unsigned(i), unsigned(m_blk_map[s][i]), skt);
      continue;
    }
    m_blk_map[s][D - 1] = ULONG(main_blk);
    m_blk_map[s][D - 2] = ULONG(mirror_blk);
    WriteTable(LINBBT_MIRROR, m_bad_blk_table[s], m_bad_blk_cnt[s], Mirror(s));
    WriteTable(LINBBT_MAIN, m_bad_blk_table[s], m_bad_blk_cnt[s], Main(s));
  }
  return refused;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                          ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (page != 0 || blk + 2 < m_dev_blocks || !m_table[0]) return;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = blk == m_dev_blocks - 1 ? Main(s) : Mirror(s);
}
