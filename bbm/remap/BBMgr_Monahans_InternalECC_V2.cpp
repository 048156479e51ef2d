// "Monahans with InternalECC V2": the device's on-chip ECC is on from block "OMAP ECC Block Cnt"
// on; while it is off for block 0 the relocation table page carries the six-byte Hamming code.
#include "bbm/remap/BBMgr_MonahansCore.h"

BB_MONAHANS_VARIANT(BBMgr_Monahans_InternalECC_V2, 0xe9, "Monahans with InternalECC V2",
                    {&BBMgr_MonahansCore::CodeHamming6Byte, 512, 6, 40, false, false,
                     BBMgr_MonahansCore::MON_ON_CHIP_FROM_CNT});
