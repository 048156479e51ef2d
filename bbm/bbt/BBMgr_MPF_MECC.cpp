#include "bbm/bbt/BBMgr_MPF_MECC.h"

namespace {

int Parity(unsigned v) { return __builtin_parity(v); }

// The table pages' self-check compares this code with the template's Reed-Solomon bytes, so a
// table page with "BBT Enabled" 0 ends the program operation with 552.
const BBMgr_NFCMPFCore::NfcStyle kStyle = {{"QMP", &kPartitionRuleDUT, nullptr, false, "bbm\\bbt\\BBMgr_MPF_MECC",
                                            BBMgr_NFCMPFCore::kBbtParams, 5},
                                           BBMgr_NFCMPFCore::NFC_PARAMS_BBT,
                                           BBMgr_NFCMPFCore::NFC_FLAG_TABLE_TOP,
                                           BBMgr_NFCMPFCore::NFC_TABLE_TOP,
                                           BBMgr_NFCMPFCore::NFC_PAGES_A,
                                           BBMgr_NFCMPFCore::NFC_TRACE_LEVEL,
                                           true,
                                           QMPPartitionSet::MARK_RULE_NFC,
                                           &BBMgr_MPF_MECC::ComputeECC_V1,
                                           "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
                                           "Partition length exceeds partition size.",
                                           "assert failed: endPart<m_dev_blocks",
                                           BBMgr_NFCMPFCore::kTooManyText,
                                           "device data width specified nither 16 nor 8!?",
                                           "PreProgram (BB-table) Block # %d ",
                                           BBMgr_NFCMPFCore::kMappedText,
                                           "BBMgr_MPF_MECC-",
                                           "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
                                           false};

}  // namespace

BB_SCHEME_REGISTER(BBMgr_MPF_MECC, 0xea, "MPF MECC", "..\\BBMgr_MPF_MECC", 0);

BBParamList BBMgr_MPF_MECC::DeclaredParams() { return StyleParams(kStyle); }

BBMgr_MPF_MECC::BBMgr_MPF_MECC(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS) {}

void BBMgr_MPF_MECC::ComputeECC_V1(const UCHAR* page, UCHAR out[], int /*offset*/) {
  unsigned x = 0, e = 0, o = 0;
  int clear[9] = {}, set[9] = {};
  for (unsigned i = 0; i < 512; ++i) {
    x ^= page[i];
    const int p = Parity(page[i]);
    for (unsigned k = 0; k < 9; ++k) ((i >> k) & 1u ? set : clear)[k] ^= p;
  }
  e = unsigned(Parity(x & 0x55)) | unsigned(Parity(x & 0x33)) << 1 | unsigned(Parity(x & 0x0F)) << 2;
  o = unsigned(Parity(x & 0xAA)) | unsigned(Parity(x & 0xCC)) << 1 | unsigned(Parity(x & 0xF0)) << 2;
  for (unsigned k = 0; k < 9; ++k) {
    e |= unsigned(clear[k]) << (k + 3);
    o |= unsigned(set[k]) << (k + 3);
  }
  out[0] = UCHAR(~(o >> 8));
  out[1] = UCHAR(~o);
  out[2] = UCHAR(~(e >> 8));
  out[3] = UCHAR(~e);
}
