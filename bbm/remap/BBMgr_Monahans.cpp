// "Monahans BBM": the relocation table page carries the six-byte interleaved Hamming code of
// each 512-byte chunk, in spare bytes 40 to 63.
#include "bbm/remap/BBMgr_MonahansCore.h"

BB_MONAHANS_VARIANT(BBMgr_Monahans, 0x6c, "Monahans BBM",
                    {&BBMgr_MonahansCore::CodeHamming6Byte, 512, 6, 40, false, false,
                     BBMgr_MonahansCore::MON_ON_CHIP_NEVER});
