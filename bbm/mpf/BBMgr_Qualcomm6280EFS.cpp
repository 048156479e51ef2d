// "Qualcomm MSM6280 EFS style": the reference form, with every stored bad block to fit into the
// padding and the device's maximum, and no test of the file-system start block.
#include "bbm/mpf/BBMgr_QualcommEFS.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const BBMgr_EFSCore::EfsStyle kStyle =
    BBWithSource(BBMgr_EFSCore::EfsStyle{.m_fs_start_good = false, .m_whole_count = true}, kNames.m_source);
}  // namespace

class BBMgr_Qualcomm6280EFS final : public BBSchemeTraced<BBMgr_Qualcomm6280EFS, BBMgr_QualcommEFS> {
 public:
  BB_SCHEME_DECLARE();
  explicit BBMgr_Qualcomm6280EFS(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS) {}
};

BB_SCHEME_REGISTER(BBMgr_Qualcomm6280EFS, 0x38, "Qualcomm MSM6280 EFS style", kNames.m_file, 0);
