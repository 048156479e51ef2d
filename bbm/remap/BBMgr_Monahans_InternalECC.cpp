// "Monahans with InternalECC": the device's on-chip ECC is on for every block; the relocation
// table page leaves its check-byte fields erased for it.
#include "bbm/remap/BBMgr_MonahansCore.h"

BB_MONAHANS_VARIANT(BBMgr_Monahans_InternalECC, 0xe6, "Monahans with InternalECC",
                    {.m_check = {.m_on_chip = BBMgr_MonahansCore::MON_ON_CHIP_ALWAYS}});
