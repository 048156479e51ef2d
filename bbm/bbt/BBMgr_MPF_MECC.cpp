// "MPF MECC": IMX35's rules with its own check code for the table pages: each of the table
// page's units 0 and 1 carries the 4-byte code of its 512 main bytes at its spare bytes 7 to 10,
// spare bytes 11 to 15 FF, and the self-check holds the code to an empty unit's bytes.
#include "bbm/bbt/BBMgr_MPF_MECC.h"

#include "bbm/EccHamming.h"
#include "bbm/bbt/BBMgr_NFCMPFCore.h"

void ComputeECC_V1(const UCHAR* page, UCHAR out[], int /*offset*/) {
  // The column parities of x are CP0 to CP5; the index-bit parities LP0 to LP17.
  const EccHammingParity p = EccHammingCompute(page, 512, 1);
  unsigned e = p.CP(0) | p.CP(2) << 1 | p.CP(4) << 2, o = p.CP(1) | p.CP(3) << 1 | p.CP(5) << 2;
  for (unsigned k = 0; k < 9; ++k) {
    e |= p.LP(2 * k) << (k + 3);
    o |= p.LP(2 * k + 1) << (k + 3);
  }
  out[0] = UCHAR(~(o >> 8));
  out[1] = UCHAR(~o);
  out[2] = UCHAR(~(e >> 8));
  out[3] = UCHAR(~e);
}

namespace {
// An erased unit's code: the XOR of its bytes and every parity are 0, the complement all ones.
const BBMgr_NFCMPFCore::EmptyCheck kV1EmptyCheck = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
}  // namespace

BB_NFC_MPF_VARIANT(BBMgr_MPF_MECC, 0xea, "MPF MECC",
                   {.m_check = &ComputeECC_V1,
                    .m_empty_check = &kV1EmptyCheck,
                    .m_built_on = "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
                    .m_trace_prefix = "BBMgr_MPF_MECC-",
                    .m_pagedata_line_always = false});
