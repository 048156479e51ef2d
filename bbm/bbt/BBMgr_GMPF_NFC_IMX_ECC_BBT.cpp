// "Generic MPF NFC_IMX_ECC & BBT": partitions that skip bad blocks, each flagged from its Start;
// the last one holds the table block, whose page 0 the image brings as a placeholder and the
// scheme rewrites per socket (layout D with the i.MX31 Hamming codes). Its traces follow the
// module-wide debug level, and it reads no "BBT Enabled".
#include "bbm/bbt/BBMgr_NFCMPFCore.h"

BB_NFC_MPF_VARIANT(BBMgr_GMPF_NFC_IMX_ECC_BBT, 0xad, "Generic MPF NFC_IMX_ECC & BBT",
                   {.m_mpf = BBMgr_NFCMPFCore::Reading(BBMgr_NFCMPFCore::kModuleParams),
                    .m_params = BBMgr_NFCMPFCore::NFC_PARAMS_NONE,
                    .m_flag = BBMgr_NFCMPFCore::NFC_FLAG_DATA,
                    .m_pages = BBMgr_NFCMPFCore::NFC_PAGES_D_FROM_IMAGE,
                    .m_trace = BBMgr_NFCMPFCore::NFC_TRACE_MODULE,
                    .m_built_on = "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
                    .m_preprog_text = "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
                    .m_trace_prefix = "GMPF_NFC_IMX_ECC-"});
