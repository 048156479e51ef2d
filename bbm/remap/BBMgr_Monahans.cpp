// "Monahans BBM": the relocation table page carries the six-byte interleaved Hamming code of
// each 512-byte chunk, in spare bytes 40 to 63.
#include "bbm/remap/BBMgr_MonahansCore.h"

BB_MONAHANS_VARIANT(BBMgr_Monahans, 0x6c, "Monahans BBM",
                    {.m_check = {.m_code = &BBMgr_MonahansCore::CodeHamming6Byte,
                                 .m_chunk_bytes = 512,
                                 .m_code_bytes = 6,
                                 .m_spare_first = 40}});
