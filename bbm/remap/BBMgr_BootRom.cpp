// "Boot Rom": the Monahans relocation table over the area of "RBA area: Number of blocks" (2% of
// the device from the constructor), placed by "RBA area: Start block" and counted down from its
// top or, with "Reserved block direction" other than 1, up from its start; the table page always
// carries the boot-ROM BCH code over the page as it is written, last code byte first, in spare
// bytes 32 to 61.
#include "bbm/remap/BBMgr_MonahansCore.h"
#include "ecc/Monahans_BCH.h"

BB_MONAHANS_VARIANT(BBMgr_BootRom, 0xe1, "Boot Rom",
                    {.m_check = {.m_code = &BBMgr_MonahansCore::CodeBootRomBchAsHeld,
                                 .m_code_bytes = BCH::kEccBytes,
                                 .m_spare_first = 32,
                                 .m_reversed = true},
                     .m_area = &BBMgr_MonahansCore::kRbaArea});
