// "Palm MultiPartition": three partitions in fixed order, a boot-code partition from block 0, a
// tokens partition and an OS-image partition from the blocks the job gives. The first two end
// in spare tails (flagged unused) of the sizes the job gives; image blocks skip bad blocks within
// their own partition only. The OS image runs to the device end, its bad blocks taking the
// device's remaining spare blocks.
#include "bbm/BadBlockMgr.h"
#include "lm/Platform.h"

class BBMgr_PalmMP final : public BBSchemeTraced<BBMgr_PalmMP, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  explicit BBMgr_PalmMP(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  bool BadBlocksReadNotify() override;

  ULONG m_dwBootCodeMaxBB;
  ULONG m_dwTokensMaxBB;
  ULONG m_dwTokensPhyStartBlock;
  ULONG m_dwOSImagePhyStartBlock;
};

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;

const BBParamDecl kParams[4] = {
    BB_MANDATORY("PMP: BootCode Parition MaxBB", .m_target = BB_PARAM_AT(BBMgr_PalmMP, m_dwBootCodeMaxBB),
                 .m_missing_text = "Missed Special Feature 'PMP: BootCode Parition MaxBB'"),
    BB_MANDATORY("PMP: Tokens Parition MaxBB", .m_target = BB_PARAM_AT(BBMgr_PalmMP, m_dwTokensMaxBB),
                 .m_missing_text = "Missed Special Feature 'PMP: Tokens Parition MaxBB'"),
    BB_MANDATORY("PMP: Tokens Parition Physical Block starts",
                 .m_target = BB_PARAM_AT(BBMgr_PalmMP, m_dwTokensPhyStartBlock),
                 .m_missing_text = "Missed PMP: Tokens Parition Physical Block starts'"),
    BB_MANDATORY("PMP: OS Image Parition Physical Block starts",
                 .m_target = BB_PARAM_AT(BBMgr_PalmMP, m_dwOSImagePhyStartBlock),
                 .m_missing_text = "Missed PMP: OS Image Parition Physical Block starts'"),
};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_PalmMP, 0x5d, "Palm MultiPartition", kNames.m_file, 0);

BBParamList BBMgr_PalmMP::DeclaredParams() { return {kParams, 4, &BadBlockMgr::DeclaredParams}; }

BBMgr_PalmMP::BBMgr_PalmMP(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS),
      m_dwBootCodeMaxBB(0),
      m_dwTokensMaxBB(0),
      m_dwTokensPhyStartBlock(0),
      m_dwOSImagePhyStartBlock(0) {
  dbgprintf("BBMgr_PalmMP: contruct\n");
}

void BBMgr_PalmMP::Initialize() {
  BadBlockMgr::Initialize();
  if (!ReadParams(kParams, kSrc)) return;
  if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock)
    return ReportError(ERR_PARAM, __LINE__, kSrc, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
  if (m_dwTokensMaxBB >= m_dwOSImagePhyStartBlock - m_dwTokensPhyStartBlock)
    return ReportError(ERR_PARAM, __LINE__, kSrc,
                       "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
  // The partitions must follow each other on the device: the tails and the translation rely on it.
  if (m_dwTokensPhyStartBlock >= m_dwOSImagePhyStartBlock)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s (%u) must lie below %s (%u)", kParams[2].m_name,
                        unsigned(m_dwTokensPhyStartBlock), kParams[3].m_name, unsigned(m_dwOSImagePhyStartBlock));
  if (m_dwOSImagePhyStartBlock >= m_dev_blocks)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s (%u) lies beyond the device's %u blocks", kParams[3].m_name,
                        unsigned(m_dwOSImagePhyStartBlock), unsigned(m_dev_blocks));
  for (ULONG b = m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB; b < m_dwTokensPhyStartBlock; ++b)
    m_flashapi_p->ImageBlockUsedSet(1, b, false);
  for (ULONG b = m_dwOSImagePhyStartBlock - m_dwTokensMaxBB; b < m_dwOSImagePhyStartBlock; ++b)
    m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockMapUpdate();
  dbgprintf("BBMgr_PalmMP::Initialize ()\n");
  dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", int(m_dwBootCodeMaxBB), int(m_dwTokensMaxBB),
            int(m_dwTokensPhyStartBlock), int(m_dwOSImagePhyStartBlock));
}

ULONG BBMgr_PalmMP::NumBlocksProgGet() {
  const ULONG room = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
  return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgr_PalmMP::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  const bool boot_tail = blk >= m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB && blk < m_dwTokensPhyStartBlock;
  const bool tokens_tail = blk >= m_dwOSImagePhyStartBlock - m_dwTokensMaxBB && blk < m_dwOSImagePhyStartBlock;
  if (boot_tail || tokens_tail) {
    // A spare-tail block goes, on every socket alike, to the highest block good on all of them.
    LONG top = LONG(m_dev_blocks) - 1;
    auto bad_somewhere = [&](ULONG b) {
      for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (IsStoredBad(s, b)) return true;
      return false;
    };
    while (top >= 0 && bad_somewhere(ULONG(top))) --top;
    if (top < LONG(NumBlocksProgGet()))
      ReportError(ERR_PARAM, __LINE__, kSrc, "Too many BadBlocks ERROR: Please use another chip to load!");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = ULONG(top);
    return;
  }
  const ULONG start = blk < m_dwTokensPhyStartBlock    ? 0
                      : blk < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                       : m_dwOSImagePhyStartBlock;
  SkipTranslate(blk, phys, start, false);
}

bool BBMgr_PalmMP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool no_socket_left = false;
  for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
    const ULONG stored = m_bad_blk_table[s] ? m_bad_blk_cnt[s] : 0;
    ULONG boot = 0, tokens = 0;
    for (ULONG i = 0; i < stored; ++i) {
      const ULONG b = m_bad_blk_table[s][i].BlkNum;
      boot += b < m_dwTokensPhyStartBlock;
      tokens += b >= m_dwTokensPhyStartBlock && b < m_dwOSImagePhyStartBlock;
    }
    // The lines name the DUT index (0 to 3).
    bool refused = false;
    if (boot > m_dwBootCodeMaxBB)
      refused = FailSocketF(s, "There are too many bad blocks#%d in bootcode partition on DUT%d \n", int(boot), int(s));
    else if (tokens > m_dwTokensMaxBB)
      refused = FailSocketF(s, "There are too many bad blocks#%d in tokens partition on DUT%d \n", int(tokens), int(s));
    no_socket_left = no_socket_left || refused;
  }
  return no_socket_left;
}
