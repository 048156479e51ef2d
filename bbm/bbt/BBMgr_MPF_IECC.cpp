// "MPF IECC": partitions that skip bad blocks, each flagged from its Start, and no table; the
// pages of every block from "Internal ECC Starting Block #" on are programmed with the device's
// on-chip ECC.
#include "bbm/bbt/BBMgr_NFCMPFCore.h"

BB_NFC_MPF_VARIANT(BBMgr_MPF_IECC, 0x101, "MPF IECC",
                   {.m_mpf = BBMgr_NFCMPFCore::Reading(BBMgr_NFCMPFCore::kIntEccParams),
                    .m_params = BBMgr_NFCMPFCore::NFC_PARAMS_INT_ECC,
                    .m_flag = BBMgr_NFCMPFCore::NFC_FLAG_DATA,
                    .m_table = BBMgr_NFCMPFCore::NFC_TABLE_NONE,
                    .m_pages = BBMgr_NFCMPFCore::NFC_PAGES_NONE,
                    .m_built_on = "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d",
                    .m_trace_prefix = "BBMgr_MPF_IECC-"});
