// "Skip_iMX51_2Kpage": the plain skip placement for an i.MX51 target on 2048 + 64-byte pages,
// whose job takes the parts of the image that the byte-addressed partitions name, and a linear
// bad-block table (two bits per block) in page 0 of the image's last two blocks: the main table
// "Bbt0" on the socket's highest good block, the mirror "1tbB" on the next one below. Both pages
// carry the controller's BCH t = 4 check bytes over their first 520 bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/SocketBuffers.h"
#include "bbm/bbt/BBMgr_SkipMapped.h"
#include "bbm/bbt/EccImx51.h"
#include "bbm/bbt/LinBBTPage.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\BBMgr_Skip_iMX51_2Kpage";
const ULONG kMaxParts = 16;

// Table bytes 0 to 511 at page bytes 0 to 511, the signature at 512 (then FF to 519), no
// controller Reed-Solomon: the scheme puts BCH check bytes at 520 to 527.
const LinBBTLayout kLayout = {'E', 0xFFFFFFFFu, 0, 512, false, 512, true, false, 0x0, false, LINBBT_WIDE_NONE};
const ULONG kChecked = 520, kCheckBytes = 8;
const ULONG kTableBlocks = 2048;  // 512 bytes of four blocks each

// "SMP Partition Number", then Start, End and Length of partitions 1 to 16; last the optional
// mark offset the constructor reads.
const char kMarkerName[] = "Bad Block Marker Offset";
struct PartitionParams {
  std::vector<std::string> names;
  std::vector<BBParamDecl> decls;
  PartitionParams() {
    names.push_back("SMP Partition Number");
    for (ULONG n = 1; n <= kMaxParts; ++n)
      for (const char* what : {" Start", " End", " Length"})
        names.push_back("SMP Partition " + std::to_string(n) + what);
    for (const std::string& name : names)
      decls.push_back({name.c_str(), true, nullptr, BB_PARAM_ANY, false, nullptr, nullptr});
    decls.push_back({kMarkerName, false, nullptr, BB_PARAM_ANY, false, nullptr, nullptr});
  }
};
const PartitionParams& Params() {
  static const PartitionParams p;
  return p;
}
}  // namespace

class BBMgr_Skip_iMX51_2Kpage final : public BBSchemeTraced<BBMgr_Skip_iMX51_2Kpage, BBMgr_SkipMapped> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams() {
    return {Params().decls.data(), Params().decls.size(), &BadBlockMgr::DeclaredParams};
  }

  BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS) {
    ULONG offset = 0;
    if (m_flashapi_p->SFValueGet(kMarkerName, &offset)) m_bad_blk_mark_offset = offset;
  }

  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // ---- data, after the base's
  SocketBuffers<UCHAR> m_table;  // per socket: the mirror page, then the main page
  ULONG m_part_start[kMaxParts] = {}, m_part_end[kMaxParts] = {}, m_part_length[kMaxParts] = {},
        m_part_size[kMaxParts] = {};
  ULONG m_part_count = 0;

 private:
  UCHAR* Mirror(int s) const { return m_table[s]; }
  UCHAR* Main(int s) const { return m_table[s] + LinBBTPage::kPageBytes; }
  void Refuse(const char* line) { ReportError(553, __LINE__, kSrc, line); }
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
  const std::vector<BBParamDecl>& decls = Params().decls;
  char line[160];
  ULONG count = 0;
  if (!ReadParams(&decls[0], 1, kSrc, &count)) return;
  if (count == 0 || count > kMaxParts) {
    std::snprintf(line, sizeof line, "SMP Partition Number: %u partitions, 1 to %u are possible", unsigned(count),
                  unsigned(kMaxParts));
    return Refuse(line);
  }
  const uint64_t B = uint64_t(m_pages_per_blk) * m_main_bytes_b;
  int64_t last_run = -1;  // last block of the previous partition's runs
  for (ULONG n = 0; n < count; ++n) {
    ULONG v[3] = {0, 0, 0};  // Start, End, Length in bytes
    if (!ReadParams(&decls[1 + 3 * n], 3, kSrc, v)) return;
    const uint64_t start = v[0] / B, length = (uint64_t(v[2]) + B - 1) / B, end_plus = ULONG(v[1] + 1) / B;  // End -1 gives none
    const char* name = decls[2 + 3 * n].m_name;
    if (end_plus == 0) {
      std::snprintf(line, sizeof line, "%s: %u ends before the device's first block does", name, unsigned(v[1]));
      return Refuse(line);
    }
    if (end_plus > D) {
      std::snprintf(line, sizeof line, "%s: Partition End Address exceeds device size.", name);
      return Refuse(line);
    }
    if (start + length > D) {
      std::snprintf(line, sizeof line, "%s: %u blocks from block %u exceed the device's %u blocks",
                    decls[3 + 3 * n].m_name, unsigned(length), unsigned(start), unsigned(D));
      return Refuse(line);
    }
    if (int64_t(start) <= last_run) {
      std::snprintf(line, sizeof line, "%s: block %u is not after the previous partition (to block %d)",
                    decls[1 + 3 * n].m_name, unsigned(start), int(last_run));
      return Refuse(line);
    }
    m_part_start[n] = ULONG(start);
    m_part_end[n] = ULONG(end_plus - 1);
    m_part_length[n] = ULONG(length);
    m_part_size[n] = m_part_end[n] - m_part_start[n] + 1;
    const int64_t runs_end = std::max<int64_t>(int64_t(end_plus) - 1, int64_t(start + length) - 1);
    last_run = runs_end;
  }
  m_part_count = count;
  if (m_main_bytes_b != 2048) {
    dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
    ReportError(40, __LINE__, kSrc, nullptr);
    return;
  }
  if (D > kTableBlocks) {
    std::snprintf(line, sizeof line, "Device of %u blocks: the bad-block table holds %u", unsigned(D),
                  unsigned(kTableBlocks));
    return Refuse(line);
  }
  if (D < m_blk_bad_max + 2) return Refuse("Device too small for the bad-block table and the bad block reserve");
  bool taken = TakeMaps();
  for (int s = 0; s < MAX_SOCKET_NUM && taken; ++s) taken = m_table.Take(m_flashapi_p, s, 2 * LinBBTPage::kPageBytes, 0xFF);
  if (!taken) return Refuse("No Enough memory allocated\n");

  // Each partition's data used, its spare blocks not; past the last partition only the tables.
  // The table blocks are used even where a partition's spare blocks reach them.
  for (ULONG n = 0; n < count; ++n)
    for (ULONG b = m_part_start[n]; b <= m_part_end[n] || b < m_part_start[n] + m_part_length[n]; ++b)
      m_flashapi_p->ImageBlockUsedSet(1, b, b < m_part_start[n] + m_part_length[n]);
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
    ReportError(32, __LINE__, kSrc, "not intialized");
    return false;
  }
  if (!MapDataArea(kSrc)) return false;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const int skt = int(SocketNumChange(ULONG(s) + 1));
    char line[160];
    line[0] = '\0';
    const int64_t main_blk = KthHighestGoodBlock(m_bad_blk_table[s], m_bad_blk_cnt[s], D, 1);
    const int64_t mirror_blk = KthHighestGoodBlock(m_bad_blk_table[s], m_bad_blk_cnt[s], D, 2);
    if (mirror_blk < 0) std::snprintf(line, sizeof line, "No good block left for the bad-block table on Skt%d", skt);
    for (ULONG i = 0; i < D - M && !line[0]; ++i) {
      const ULONG dev = m_blk_map[s][i];
      if ((int64_t(dev) == main_blk || int64_t(dev) == mirror_blk) && m_flashapi_p->ImageBlockUsedGet(1, i))
        std::snprintf(line, sizeof line, "Image block %u lands on device block %u, the bad-block table's, on Skt%d",
                      unsigned(i), unsigned(dev), skt);
    }
    if (line[0]) {
      if (FailSocket(ULONG(s), line)) refused = true;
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
