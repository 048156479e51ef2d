#include "bbm/mpf/BBMgr_QualcommMPF.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
}  // namespace

const BBMgr_MPFCore::MpfStyle BBMgr_QualcommMPF::kStyle = BBWithSource(
    BBMgr_MPFCore::MpfStyle{.m_rule = &kPartitionRuleSKT,
                            .m_setup = &BBMgr_MPFCore::SetUpContiguousWalk,
                            .m_extra = BBMgr_MPFCore::kSpareMarkParams,
                            .m_extra_count = 3},
    kNames.m_source);

BB_SCHEME_REGISTER(BBMgr_QualcommMPF, 0x1a, "Qualcomm Multiple Partition style", kNames.m_file, 0);
