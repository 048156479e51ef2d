// "QMP with BRCM ECC": the Qualcomm partition scheme (0x1a) unchanged under its own number; only its
// console lines are its own (no check bytes are computed).
#include "bbm/mpf/BBMgr_QualcommMPF.h"
#include "lm/Platform.h"

class BBMgr_QMP_BRCM_ECC final : public BBMgr_QualcommMPF {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS) {
    dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
  }
  void Initialize() override {
    dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
  }
  ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_QMP_BRCM_ECC, 0xe7, "QMP with BRCM ECC", kNames.m_file, 0);
