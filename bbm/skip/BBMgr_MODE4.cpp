// "Techsonic Mode4 style": the table page "NAND128MMODE4", its count in one byte.
#include "bbm/skip/BBMgr_ModeCore.h"

BB_MODE_VARIANT(BBMgr_MODE4, 0x35, "Techsonic Mode4 style", {.m_signature = "NAND128MMODE4"});
