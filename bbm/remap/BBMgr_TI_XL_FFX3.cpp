// "TI X-Loader and FFX3.0": two code images, each in an area of fixed blocks whose bad blocks it
// skips (the rest of the area is padding, not programmed), and from a start block a FlashFX 3.0
// file-system area: blocks in place, bad ones replaced from the top by the family's earlier map
// rule, the map pages' entries relative to the area's start and their header describing the
// area's own reserve (S x 3 / 128 of its S blocks). The reserve at the top is the job's maximum
// of bad blocks.
#include <algorithm>

#include "bbm/remap/BBMgr_Datalight_v3.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\remap\\BBMgr_TI_XL_FFX3";

// All optional, read in this order.
enum { IMG1_START, IMG2_START, FS_START, IMG1_BLKS, IMG2_BLKS, PARAMS };
const BBParamDecl kParams[PARAMS] = {
    BB_OPTIONAL("TI Parition: 1st Image Start Block"),
    BB_OPTIONAL("TI Partition: 2nd Image Start Block"),
    BB_OPTIONAL("TI Partition: FS Image Start Block"),
    BB_OPTIONAL("TI Partition: 1st Image Code Size (blocks)"),
    BB_OPTIONAL("TI Partition: 2nd Image Code Size (blocks)"),
};
const ULONG kDefaults[PARAMS] = {0, 53, 165, 52, 56};
}  // namespace

class BBMgr_TI_XL_FFX3 final : public BBMgrDatalight_v3TopRun {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_TI_XL_FFX3(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3TopRun(BB_SCHEME_CTOR_ARGS) {
    m_dtor_trace = "BBMgr_TI_XL_FFX3: dtor\n";
  }

  static BBParamList DeclaredParams() { return {kParams, PARAMS, &BadBlockMgr::DeclaredParams}; }

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  using BBMgrDatalight_v3TopRun::BlockNumTranslate;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
  SpecialBBMarkTable* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }
  FlashFXBMP::Header MapHeader() const override;

  // ---- data, after the core's
  SocketBuffers<ULONG> m_img_map;  // per socket, the device block of each image block below the FS area
  ULONG m_img1_pad = 0, m_img2_pad = 0;  // blocks of each code area left for bad blocks
  ULONG m_img1_start = 0, m_img2_start = 0, m_fs_start = 0, m_img1_blks = 0, m_img2_blks = 0;

 protected:
  ULONG ReplacedFrom() const override { return m_fs_start; }
  FlashFXBlockMap ReplacementEntry(ULONG b) const override {
    ULONG entry = b - m_fs_start;
    FlashFXBMP::InsertParityBit(m_flashapi_p, entry, FlashFXBMP::PARITY_ODD, 31);
    return entry;
  }
  // The pair and the replacements stay where both the placement and the header reserve blocks.
  ULONG ReserveLimit() const override { return std::min(m_blk_bad_max, FsReserve()); }

 private:
  ULONG FsBlocks() const { return m_dev_blocks - m_fs_start; }
  ULONG FsReserve() const { return FsBlocks() * 3 / 128; }
  void MapBlocks();
};

BB_SCHEME_REGISTER(BBMgr_TI_XL_FFX3, 0x8d, "TI X-Loader and FFX3.0", "BBMgr_TI_XL_FFX3", 0);

void BBMgr_TI_XL_FFX3::Initialize() {
  BadBlockMgr::Initialize();
  ULONG v[PARAMS] = {};
  bool found[PARAMS] = {};
  if (!ReadParams(kParams, kSrc, v, found)) return;
  for (int i = 0; i < PARAMS; ++i)
    if (!found[i]) v[i] = kDefaults[i];
  m_img1_start = v[IMG1_START], m_img2_start = v[IMG2_START], m_fs_start = v[FS_START];
  m_img1_blks = v[IMG1_BLKS], m_img2_blks = v[IMG2_BLKS];

  PostF("1st ptn, start at blk #%d, total #%d blks\n", int(m_img1_start), int(m_img1_blks));
  PostF("2nd ptn, start at blk #%d, total #%d blks\n", int(m_img2_start), int(m_img2_blks));
  PostF("FFX ptn, start at blk #%d\n", int(m_fs_start));
  if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start))
    return ReportError(ERR_PARAM, __LINE__, kSrc, "Image 1 followed by 2 then File System");
  // A code image that does not fit its area would run into the next one.
  const struct {
    int param;
    ULONG blocks, area;
  } sizes[] = {{IMG1_BLKS, m_img1_blks, m_img2_start - m_img1_start}, {IMG2_BLKS, m_img2_blks, m_fs_start - m_img2_start}};
  for (const auto& z : sizes)
    if (z.blocks > z.area)
      return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s: %u blocks exceed the %u blocks of its area", kParams[z.param].m_name,
                          unsigned(z.blocks), unsigned(z.area));
  if (m_fs_start >= m_dev_blocks)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s: block %u is beyond the device's %u blocks", kParams[FS_START].m_name,
                        unsigned(m_fs_start), unsigned(m_dev_blocks));
  m_img1_pad = m_img2_start - m_img1_start - m_img1_blks;
  m_img2_pad = m_fs_start - m_img2_start - m_img2_blks;

  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_img_map.Take(m_flashapi_p, s, m_dev_blocks, 0))
      return ReportError(ERR_PARAM, __LINE__, kSrc, "Malloc is not successful.");

  // The padding after each code image is not programmed.
  for (ULONG b = m_img1_start + m_img1_blks; b < m_img2_start; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  for (ULONG b = m_img2_start + m_img2_blks; b < m_fs_start; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);

  CoreInitialize(m_blk_bad_max);
}

FlashFXBMP::Header BBMgr_TI_XL_FFX3::MapHeader() const {
  return {.main_blocks = FsBlocks() - FsReserve(),
          .blk_size_code = (m_page_size * m_pages_per_blk) & 0xFFFFu,
          .size_code_16 = true,
          .rsv_blocks = USHORT(FsReserve())};
}

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    ULONG first = 0, second = 0;
    for (ULONG j = 0; j < m_bad_blk_cnt[s]; ++j) {
      const ULONG b = m_bad_blk_table[s][j].BlkNum;
      first += b < m_img2_start;
      second += b >= m_img2_start && b < m_fs_start;
    }
    const int skt = int(SocketNumChange(ULONG(s) + 1));
    if (first > m_img1_pad)
      refused |= FailSocketF(ULONG(s), "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                             int(first), skt);
    else if (second > m_img2_pad)
      refused |= FailSocketF(ULONG(s), "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                             int(second), skt);
    // The blocks below the first image must not run into it.
    else if (m_img1_start > 0 && SkipPosition(s, m_img1_start - 1, 0) >= m_img1_start)
      refused |= FailSocketF(ULONG(s), "Bad blocks below the 1st Image Start Block #%d push its blocks into it on DUT%d \n",
                             int(m_img1_start), skt);
  }
  if (refused) return true;
  MapBlocks();
  return BMPBufferGenerate();
}

void BBMgr_TI_XL_FFX3::MapBlocks() {
  // Each code run takes the good blocks from its start; the paddings' entries stay 0.
  const struct {
    ULONG first, blocks;
  } runs[] = {{0, m_img1_start}, {m_img1_start, m_img1_blks}, {m_img2_start, m_img2_blks}};
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    ULONG* map = m_img_map[s];
    std::fill(map, map + m_fs_start, 0);
    for (const auto& r : runs)
      for (ULONG k = 0; k < r.blocks; ++k) map[r.first + k] = ULONG(SkipPosition(s, r.first + k, r.first));
  }
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  if (blk >= m_fs_start) return BBMgrDatalight_v3TopRun::BlockNumTranslate(blk, phys);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_img_map[s] ? m_img_map[s][blk] : blk;
}
