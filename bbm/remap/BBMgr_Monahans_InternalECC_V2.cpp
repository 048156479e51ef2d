// "Monahans with InternalECC V2": the device's on-chip ECC is on from block "OMAP ECC Block Cnt"
// on; while it is off for block 0 the relocation table page carries the six-byte Hamming code.
#include "bbm/remap/BBMgr_MonahansCore.h"

BB_MONAHANS_VARIANT(BBMgr_Monahans_InternalECC_V2, 0xe9, "Monahans with InternalECC V2",
                    {.m_check = {.m_code = &BBMgr_MonahansCore::CodeHamming6Byte,
                                 .m_chunk_bytes = 512,
                                 .m_code_bytes = 6,
                                 .m_spare_first = 40,
                                 .m_on_chip = BBMgr_MonahansCore::MON_ON_CHIP_FROM_CNT}});
