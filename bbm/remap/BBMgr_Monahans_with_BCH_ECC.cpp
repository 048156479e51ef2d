// "Monahans with BCH ECC": the relocation table page carries the boot-ROM BCH code over the page
// and its first 32 spare bytes, last code byte first, in spare bytes 32 to 61.
#include "bbm/remap/BBMgr_MonahansCore.h"
#include "ecc/Monahans_BCH.h"

BB_MONAHANS_VARIANT(BBMgr_Monahans_with_BCH_ECC, 0xf8, "Monahans with BCH ECC",
                    {&BBMgr_MonahansCore::CodeBootRomBch, 0, BCH::kEccBytes, 32, true, false,
                     BBMgr_MonahansCore::MON_ON_CHIP_NEVER});
