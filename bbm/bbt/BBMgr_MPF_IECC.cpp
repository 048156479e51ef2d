// "MPF IECC": partitions that skip bad blocks, each flagged from its Start, and no table; the
// pages of every block from "Internal ECC Starting Block #" on are programmed with the device's
// on-chip ECC.
#include "bbm/bbt/BBMgr_NFCMPFCore.h"

namespace {

BBMgr_NFCMPFCore::NfcStyle IeccStyle() {
  BBMgr_NFCMPFCore::NfcStyle s = BBMgr_NFCMPFCore::Family(
      "bbm\\bbt\\BBMgr_MPF_IECC", "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", "BBMgr_MPF_IECC-");
  BBMgr_NFCMPFCore::Reads(s, BBMgr_NFCMPFCore::kIntEccParams);
  s.m_params = BBMgr_NFCMPFCore::NFC_PARAMS_INT_ECC;
  s.m_flag = BBMgr_NFCMPFCore::NFC_FLAG_DATA;
  s.m_table = BBMgr_NFCMPFCore::NFC_TABLE_NONE;
  s.m_pages = BBMgr_NFCMPFCore::NFC_PAGES_NONE;
  return s;
}

}  // namespace

BB_NFC_MPF_VARIANT(BBMgr_MPF_IECC, 0x101, "MPF IECC", "..\\BBMgr_MPF_IECC", IeccStyle());
