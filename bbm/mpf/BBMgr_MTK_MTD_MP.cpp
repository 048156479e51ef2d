// "MTK_MTD_MP": up to 32 MTD partitions given by physical start and data size in bytes. The
// image holds the partitions' data back to back, without padding; each image block goes to its
// partition's physical start plus its offset in the data, moved forward over every bad block of
// the socket counted from device block 0. Image blocks outside every partition's data are
// flagged unused.
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/mpf/NumberedParams.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

class BBMgr_MTK_MTD_MP final : public BBSchemeTraced<BBMgr_MTK_MTD_MP, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();
  static const ULONG kMaxParts = 32;

  explicit BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_PARAMS);

  using BadBlockMgr::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  bool BadBlocksReadNotify() override;

  bool IsPartitionUsed(ULONG n) const { return m_part_phys_start[n] != kUnused; }
  // The first used partition whose data holds image block blk; kMaxParts when none does.
  ULONG PartitionOf(ULONG blk) const;

  static const ULONG kUnused = 0xFFFFFFFFu;
  ULONG m_part_phys_start[kMaxParts];
  ULONG m_part_data_start[kMaxParts];
  ULONG m_part_data_blocks[kMaxParts];
};

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;

// "Partition <n> Physical Start" and "Partition <n> Data Size" of partitions 0 to 31, in that
// order, all optional.
const std::vector<BBParamDecl>& PartitionParams() {
  static NumberedParamList list;
  return NumberedParams(list, "Partition ", 0, BBMgr_MTK_MTD_MP::kMaxParts, {"Physical Start", "Data Size"});
}
}  // namespace

BB_SCHEME_REGISTER(BBMgr_MTK_MTD_MP, 0xd5, "MTK_MTD_MP", kNames.m_file, 0);

BBParamList BBMgr_MTK_MTD_MP::DeclaredParams() {
  return {PartitionParams().data(), PartitionParams().size(), &BadBlockMgr::DeclaredParams};
}

BBMgr_MTK_MTD_MP::BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS), m_part_phys_start{}, m_part_data_start{}, m_part_data_blocks{} {
  dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
}

void BBMgr_MTK_MTD_MP::Initialize() {
  BadBlockMgr::Initialize();
  dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
  const std::vector<BBParamDecl>& decls = PartitionParams();
  const uint64_t block_bytes = uint64_t(m_mainarea_sz_bytes) * m_pages_per_blk;
  for (ULONG n = 0; n < kMaxParts; ++n) {
    ULONG v[2] = {kUnused, 0};
    if (!ReadParams(&decls[2 * n], 2, kSrc, v)) return;
    m_part_phys_start[n] = v[0] == kUnused ? kUnused : ULONG(v[0] / block_bytes);
    // A partial last block is data too: it is programmed, and the next partition follows it.
    m_part_data_blocks[n] = ULONG((uint64_t(v[1]) + block_bytes - 1) / block_bytes);
    m_part_data_start[n] = n == 0 ? 0 : m_part_data_start[n - 1] + m_part_data_blocks[n - 1];
    if (IsPartitionUsed(n))
      PostF("Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n", int(n), int(m_part_phys_start[n]),
            int(m_part_data_start[n]), int(m_part_data_blocks[n]));
  }
  // The physical data ranges must lie on the device and apart: a block written twice or past the
  // device would lose data.
  for (ULONG n = 0; n < kMaxParts; ++n) {
    if (!IsPartitionUsed(n) || m_part_data_blocks[n] == 0) continue;
    const uint64_t end = uint64_t(m_part_phys_start[n]) + m_part_data_blocks[n];
    if (end > m_dev_blocks)
      return ReportErrorF(ERR_PARAM, __LINE__, kSrc,
                          "Partition %u: blocks %u to %llu lie beyond the device's %u blocks", unsigned(n),
                          unsigned(m_part_phys_start[n]), static_cast<unsigned long long>(end - 1),
                          unsigned(m_dev_blocks));
    for (ULONG k = 0; k < n; ++k) {
      if (!IsPartitionUsed(k) || m_part_data_blocks[k] == 0) continue;
      const uint64_t k_end = uint64_t(m_part_phys_start[k]) + m_part_data_blocks[k];
      if (m_part_phys_start[n] < k_end && m_part_phys_start[k] < end)
        return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Partitions %u and %u overlap on the device", unsigned(k),
                            unsigned(n));
    }
  }
  for (ULONG b = 0; b < NumBlocksProgGet(); ++b)
    if (m_flashapi_p->ImageBlockUsedGet(1, b) && PartitionOf(b) == kMaxParts)
      m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockMapUpdate();
  PostF("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
  PostF("Please note FW >= 5.35.00 required!!!!\n");
}

ULONG BBMgr_MTK_MTD_MP::PartitionOf(ULONG blk) const {
  for (ULONG n = 0; n < kMaxParts; ++n)
    if (IsPartitionUsed(n) && blk >= m_part_data_start[n] && blk - m_part_data_start[n] < m_part_data_blocks[n])
      return n;
  return kMaxParts;
}

ULONG BBMgr_MTK_MTD_MP::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

void BBMgr_MTK_MTD_MP::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
  const ULONG n = PartitionOf(blk);
  if (n == kMaxParts) {
    dbgprintf("blk = #%d, doesn't belongs to any partition!\n", int(blk));
    return ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
  }
  // Past the device is error 40 on an active socket only: a socket failed after the scan is out
  // of the job.
  BlockNumTranslate_Skip(blk - m_part_data_start[n] + m_part_phys_start[n], phys, 0);
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (phys[s] < m_dev_blocks || !(active & (1u << s))) continue;
    dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n", int(blk), s,
              int(phys[s]), int(m_dev_blocks));
    return ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
  }
}

bool BBMgr_MTK_MTD_MP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  // A socket whose bad blocks push a used block past the device fails alone, before the
  // translation would end the operation for every socket.
  bool no_socket_left = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (ULONG n = 0; n < kMaxParts; ++n) {
      if (!IsPartitionUsed(n)) continue;
      // The skip is monotonic: the highest used block of the partition lands furthest.
      ULONG last = kUnused;
      for (ULONG k = m_part_data_blocks[n]; k-- > 0;) {
        const ULONG b = m_part_data_start[n] + k;
        if (b < NumBlocksProgGet() && PartitionOf(b) == n && m_flashapi_p->ImageBlockUsedGet(1, b)) {
          last = k;
          break;
        }
      }
      if (last == kUnused || SkipPosition(s, uint64_t(m_part_phys_start[n]) + last, 0) < m_dev_blocks) continue;
      if (FailSocketF(ULONG(s), "Not enough blocks in partition %d on SKT %d \n", int(n),
                      int(SocketNumChange(ULONG(s) + 1))))
        no_socket_left = true;
      break;
    }
  }
  return no_socket_left;
}
