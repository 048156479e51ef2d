#include "bbm/bbt/BBMgr_MPF_MECC.h"

namespace {

int Parity(unsigned v) { return __builtin_parity(v); }

// IMX35's rules with this code for the table pages. Their self-check compares it with the
// template's Reed-Solomon bytes, so a table page with "BBT Enabled" 0 ends the program
// operation with 552.
BBMgr_NFCMPFCore::NfcStyle MeccStyle() {
  BBMgr_NFCMPFCore::NfcStyle s = BBMgr_NFCMPFCore::Family(
      "bbm\\bbt\\BBMgr_MPF_MECC", "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d", "BBMgr_MPF_MECC-");
  s.m_check = &BBMgr_MPF_MECC::ComputeECC_V1;
  s.m_pagedata_line_always = false;
  return s;
}

const BBMgr_NFCMPFCore::NfcStyle kStyle = MeccStyle();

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
