// "Monahans with AtmelECC": the relocation table page carries the three-byte Hamming codes of
// each pair-swapped 256-byte half, six bytes per 512-byte chunk in spare bytes 40 to 63; with
// "ECC Byte Swap Enable" a 16-bit device takes them in their own order.
#include "bbm/remap/BBMgr_MonahansCore.h"

BB_MONAHANS_VARIANT(BBMgr_Monahans_AtmelECC, 0xc9, "Monahans with AtmelECC",
                    {.m_check = {.m_code = &BBMgr_MonahansCore::CodeHamming2x3Byte,
                                 .m_chunk_bytes = 512,
                                 .m_code_bytes = 6,
                                 .m_spare_first = 40,
                                 .m_swap_option = true}});
