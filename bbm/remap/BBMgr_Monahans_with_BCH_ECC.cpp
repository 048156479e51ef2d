// "Monahans with BCH ECC": the relocation table page carries the boot-ROM BCH code over the page
// and its first 32 spare bytes, last code byte first, in spare bytes 32 to 61.
#include "bbm/remap/BBMgr_MonahansCore.h"
#include "ecc/Monahans_BCH.h"

BB_MONAHANS_VARIANT(BBMgr_Monahans_with_BCH_ECC, 0xf8, "Monahans with BCH ECC",
                    {.m_check = {.m_code = &BBMgr_MonahansCore::CodeBootRomBch,
                                 .m_code_bytes = BCH::kEccBytes,
                                 .m_spare_first = 32,
                                 .m_reversed = true}});
