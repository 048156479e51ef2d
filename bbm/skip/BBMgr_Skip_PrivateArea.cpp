// "Skip Bad Blocks within PrivateArea": on large-page devices only the first "Blocks of Private
// Area" image blocks are written, placed by the plain skip rule; the count must leave room for
// the bad-block maximum.
#include "bbm/skip/SkipToolkit.h"
#include "lm/Platform.h"

class BBMgr_Skip_PRA final : public BBSchemeTraced<BBMgr_Skip_PRA, SkipLargePageOnly> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();
  using BBSchemeTraced::BBSchemeTraced;
  void Initialize() override;
  ULONG NumBlocksProgGet() override { return m_img_blocks < m_private_area_blks ? m_img_blocks : m_private_area_blks; }

  ULONG m_private_area_blks = 33;
};

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const BBParamDecl kParams[] = {
    BB_MANDATORY("Blocks of Private Area", .m_target = BB_PARAM_AT(BBMgr_Skip_PRA, m_private_area_blks),
                 .m_missing_text = "Missed Special Feature 'Blocks of Private Area'"),
};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_Skip_PRA, 0x6B, "Skip Bad Blocks within PrivateArea", kNames.m_file, 0);

BBParamList BBMgr_Skip_PRA::DeclaredParams() { return {kParams, 1, &BadBlockMgr::DeclaredParams}; }

void BBMgr_Skip_PRA::Initialize() {
  if (!InitializeLargePage("BBMgr_Skip_PRA::Initialize ()\n", kNames.m_source)) return;
  m_private_area_blks = 33;
  if (!ReadParams(kParams, kNames.m_source)) return;
  if (m_private_area_blks > m_dev_blocks - m_blk_bad_max) {
    ReportError(ERR_PARAM, __LINE__, kNames.m_source, "the value of 'Blocks of Private Area' is over range!");
    return;
  }
  dbgprintf("Blocks of Private Area=#%d\n", int(m_private_area_blks));
}
