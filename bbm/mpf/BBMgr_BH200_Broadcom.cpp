// "BroadCom XOR Remapping": the Qualcomm partition scheme for a target whose boot window sees
// the device through an address remapping: a block's byte address, after a start offset set by
// the device size, is combined by XOR with 0x1FC00000. The image, the partitions and the host's
// sector map are in that remapped (logical) numbering; each socket's bad blocks are taken in it,
// skipped partition by partition, and every logical image block goes to the device block the
// target sees at that logical place. No special bad-block mark table.
#include "bbm/mpf/BBMgr_MPFCore.h"
#include "lm/Platform.h"

namespace broadcom_xor {
const ULONG kXor = 0x1FC00000u;
// Main-area bytes of one block (spare bytes do not count).
inline ULONG BlockBytes(const BadBlockMgr& mgr) { return mgr.m_page_size * mgr.m_dev_word_size * mgr.m_pages_per_blk; }
// The remapping's start offset for the device's main-area size.
inline ULONG StartOffset(const BadBlockMgr& mgr) {
  const ULONG d = BlockBytes(mgr) * mgr.m_dev_blocks;
  return d <= 0x08000000u ? 0x18000000u : d <= 0x10000000u ? 0x10000000u : 0u;
}
// Logical number of device block b, and the device block of logical block l (32-bit, wrapping).
inline ULONG Logical(const BadBlockMgr& mgr, ULONG b) {
  const ULONG bb = BlockBytes(mgr);
  return bb ? (((b * bb) ^ kXor) - StartOffset(mgr)) / bb : b;
}
inline ULONG Physical(const BadBlockMgr& mgr, ULONG l) {
  const ULONG bb = BlockBytes(mgr);
  return bb ? ((l * bb + StartOffset(mgr)) ^ kXor) / bb : l;
}
}  // namespace broadcom_xor

namespace {
const PartitionMapRule kXorRule = {.not_enough = kPartitionRuleDUT.not_enough,
                                   .end_check = kPartitionRuleDUT.end_check,
                                   .start_check = kPartitionRuleDUT.start_check,
                                   .to_own = &broadcom_xor::Logical,
                                   .to_device = &broadcom_xor::Physical};
}  // namespace

class BBMgr_BH200_Broadcom final : public BBSchemeTraced<BBMgr_BH200_Broadcom, BBMgr_MPFCore> {
 public:
  BB_SCHEME_DECLARE();
  static const MpfStyle kStyle;

  explicit BBMgr_BH200_Broadcom(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS) {}
  static BBParamList DeclaredParams() { return StyleParams(kStyle); }

  void Initialize() override;
  bool HasSpecialBBmark() override { return false; }
  SpecialBBMarkTable* GetSpecialBBmark() override { return nullptr; }

  ULONG m_dwStartOffset = 0;
};

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;
}  // namespace

const BBMgr_MPFCore::MpfStyle BBMgr_BH200_Broadcom::kStyle = {.m_rule = &kXorRule, .m_source = kSrc};

BB_SCHEME_REGISTER(BBMgr_BH200_Broadcom, 0x56, "BroadCom XOR Remapping", kNames.m_file, 0);

void BBMgr_BH200_Broadcom::Initialize() {
  BadBlockMgr::Initialize();
  if (!ReadPartitions(*this, kQmpPartitions, kSrc)) return;
  m_dwStartOffset = broadcom_xor::StartOffset(*this);
  dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", int(m_dev_blocks), unsigned(m_dwStartOffset));
  // The maps rely on the remapping taking the device onto itself, block for block.
  for (ULONG b = 0; b < m_dev_blocks; ++b) {
    const ULONG l = broadcom_xor::Logical(*this, b);
    if (l >= m_dev_blocks || broadcom_xor::Physical(*this, l) != b)
      return ReportErrorF(ERR_PARAM, __LINE__, kSrc,
                          "The address remapping of a %u-block device takes block %u to logical block %u, off the "
                          "device",
                          unsigned(m_dev_blocks), unsigned(b), unsigned(l));
  }
  // The remapped window ends at logical block 0x20000000 / block bytes.
  const ULONG window = 0x20000000u / broadcom_xor::BlockBytes(*this);
  for (ULONG i = 0; i < QMP_MAX_PARTITIONS; ++i)
    if (IsPartitionUsed(i) && (m_part_start[i] >= window || m_part_end[i] >= window))
      return ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s: partition %u reaches logical block %u, past the remapped "
                          "window", Name(i, PART_END), unsigned(i + 1), unsigned(window));
  CheckContiguousLayout(*this, kSrc);
  FlagOutsideData(*this, true, true);
  AllocBlockMaps(*this, kSrc);
}
