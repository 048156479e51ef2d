// "Generic MPF NFC BBT ECC": partitions that skip bad blocks, and unless the image brings its own
// ("BBT Enabled"), the last partition holds the controller-ECC table pages (layout A, main and
// mirror) that the scheme builds per socket at the top of the device. The family's rules as
// they stand.
#include "bbm/bbt/BBMgr_NFCMPFCore.h"

BB_NFC_MPF_VARIANT(BBMgr_GMPF_NFC_IMX35_BBT, 0xdc, "Generic MPF NFC BBT ECC",
                   {.m_built_on = "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
                    .m_trace_prefix = "GMPF_NFC_BBT_ECC-"});
