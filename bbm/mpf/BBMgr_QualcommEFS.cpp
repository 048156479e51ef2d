// "Qualcomm MSM6100 EFS style" and the family's shared rules.
#include "bbm/mpf/BBMgr_QualcommEFS.h"

#include <algorithm>
#include <vector>

#include "bbm/mpf/QMPPartitionSet.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const BBMgr_EFSCore::EfsStyle kStyle = BBWithSource(BBMgr_EFSCore::EfsStyle{}, kNames.m_source);

const BBParamDecl kParams[3] = {
    BB_OPTIONAL("EFS: Device Start block", .m_target = BB_PARAM_AT(BBMgr_EFSCore, m_dev_fs_start)),
    BB_OPTIONAL("EFS: Image Start block", .m_target = BB_PARAM_AT(BBMgr_EFSCore, m_img_fs_start)),
    BB_OPTIONAL("EFS: Boot/Code Partition Size", .m_target = BB_PARAM_AT(BBMgr_EFSCore, m_code_size)),
};
const char kDevBelowImg[] = "Device FS start is less than the Image FS start.";
const char kFsStartBad[] = "Device FS Start block is bad on DUT %d.";
const char kPadding[] =
    "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n";
const char kReserved[] = "Reserved block array too small, need:%d blocks on DUT%d \n";
}  // namespace

BB_SCHEME_REGISTER(BBMgr_QualcommEFS, 0x9, "Qualcomm MSM6100 EFS style", kNames.m_file, 0);

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS) {}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(const EfsStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(style, BB_SCHEME_CTOR_ARGS) {}

BBParamList BBMgr_EFSCore::StyleParams(const EfsStyle&) { return {kParams, 3, &BBMgr_Qualcomm::DeclaredParams}; }

BBMgr_EFSCore::BBMgr_EFSCore(const EfsStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS),
      m_img_fs_start(1023),
      m_dev_fs_start(1023),
      m_fs_padding(0),
      m_code_size(900),
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_style(style) {}

BBMgr_EFSCore::~BBMgr_EFSCore() { FreePartitionMaps(m_flashapi_p, m_blk_map); }

void BBMgr_EFSCore::Initialize() {
  const char* src = m_style.m_source;
  BadBlockMgr::Initialize();
  if (!ReadParams(kParams, src)) return;
  if (m_dev_fs_start < m_img_fs_start) return ReportError(ERR_PARAM, __LINE__, src, kDevBelowImg);
  // A code partition reaching into the file-system image would wrap the padding.
  if (m_code_size > m_img_fs_start)
    return ReportErrorF(ERR_PARAM, __LINE__, src, "%s: %u blocks, more than the %s of %u", kParams[2].m_name,
                        unsigned(m_code_size), kParams[1].m_name, unsigned(m_img_fs_start));
  m_fs_padding = m_dev_fs_start - m_code_size;
  if (!AllocPartitionMaps(*this, m_blk_map, src)) return;
  // The gap ends at the image's last block, however far past it the image start lies.
  for (ULONG b = m_code_size; b < m_img_fs_start && b < m_dev_blocks; ++b)
    m_flashapi_p->ImageBlockUsedSet(1, b, false);
}

bool BBMgr_EFSCore::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool no_socket_left = false;
  for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
    const int skt = int(SocketNumChange(s + 1));
    const ULONG stored = m_bad_blk_table[s] ? m_bad_blk_cnt[s] : 0;
    bool failed = false;
    if (m_style.m_fs_start_good && IsStoredBad(int(s), m_dev_fs_start)) {
      failed = FailSocketF(s, kFsStartBad, skt);
    } else if (m_style.m_whole_count && (stored > m_blk_bad_max || stored > m_fs_padding)) {
      failed = FailSocketF(s, kReserved, int(stored), skt);
    } else {
      ULONG before = 0;
      for (ULONG i = 0; i < stored; ++i) before += m_bad_blk_table[s][i].BlkNum <= m_dev_fs_start;
      if (before > m_fs_padding) failed = FailSocketF(s, kPadding, int(m_fs_padding), skt);
    }
    no_socket_left = no_socket_left || failed;
  }
  if (no_socket_left) return true;
  MapBlocks();
  return false;
}

void BBMgr_EFSCore::MapBlocks() {
  const ULONG fs_end = NumBlocksProgGet();
  FlashProgAPI* api = m_flashapi_p;
  // Device blocks that carry data on some socket: the erase must still reach them.
  std::vector<bool> carries(m_dev_blocks, false);
  std::vector<ULONG> gap_to_clear;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    PartitionBlockMap* map = m_blk_map[s];
    if (!map) continue;
    std::fill(map, map + m_dev_blocks, PARTITION_MAP_NONE);
    auto put = [&](ULONG k, uint64_t d) {
      // Never wrapped: a block past the device is the engine's to refuse.
      map[k] = d > 0xFFFFFFFEull ? PARTITION_MAP_NONE : ULONG(d);
      if (d < m_dev_blocks) carries[d] = true;
    };
    for (ULONG k = 0; k < m_code_size && k < m_dev_blocks; ++k) put(k, SkipPosition(s, k, 0));
    if (m_style.m_gap_skip_mapped) {
      for (ULONG k = m_code_size; k < m_img_fs_start && k < m_dev_blocks; ++k) {
        const uint64_t d = SkipPosition(s, k, 0);
        if (d < m_dev_fs_start)
          map[k] = ULONG(d);
        else
          gap_to_clear.push_back(k);
      }
    }
    for (ULONG k = m_img_fs_start; k < fs_end && k < m_dev_blocks; ++k)
      put(k, SkipPosition(s, uint64_t(m_dev_fs_start) + (k - m_img_fs_start), m_dev_fs_start));
  }
  // A gap block whose skip placement reached the file system is left out of the erase map, but
  // only where no socket places data on that device block, so every programmed block is erased.
  for (ULONG k : gap_to_clear)
    if (!carries[k]) api->ImageBlockUsedSet(0, k, false);
}

void BBMgr_EFSCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  PartitionMapTranslate(m_blk_map, m_dev_blocks, blk, phys);
  // A gap block falls back on the block before the file-system image.
  ULONG before[4];
  PartitionMapTranslate(m_blk_map, m_dev_blocks, m_img_fs_start - 1, before);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (phys[s] == PARTITION_MAP_NONE) phys[s] = before[s];
}
