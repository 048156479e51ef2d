// The one-time-programmable area of parts that have one: extra image sectors reached through a
// vendor entry sequence and addressed like pages, handled with software bus cycles after the main
// walk of program, verify, read and blank check. A part without an OTP record skips all of it.
#include <cstdio>

#include "lm/Bus.h"
#include "lm/Platform.h"
#include "nand/NandCommands.h"
#include "nand/NandOptions.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"


namespace {
// Wait after the first sector's die reset, and the fixed wait that stands for a ready poll.
const ULONG kFirstResetWaitUs = 50000;
const ULONG kOtpWaitMs = 5;
}  // namespace

int StdNand::BlankCheckOTP() {
  if (!m_pOtpInfo) return 0;
  dbgprintf("StdNand::BlankCheckOTP()\n");
  const int result = OtpWalk(OTP_BLANK, nullptr);
  dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
  return result;
}

int StdNand::ProgramOTP(ImagePageInfo& info) { return m_pOtpInfo ? OtpWalk(OTP_PROGRAM, &info) : 0; }
int StdNand::VerifyOTP(ImagePageInfo& info) { return m_pOtpInfo ? OtpWalk(OTP_VERIFY, &info) : 0; }
int StdNand::ReadOTP(ImagePageInfo& info) { return m_pOtpInfo ? OtpWalk(OTP_READ, &info) : 0; }

int StdNand::OtpWalk(OtpOp op, ImagePageInfo* info) {
  static const char* const kLines[] = {nullptr, "StdNand::ProgramOTP() sector #%d\n",
                                       "StdNand_MT29FOTP::VerifyOTP() sector #%d\n", "StdNand::ReadOTP() sector #%d\n"};
  int result = 0;
  for (ULONG s = 0; s < m_pOtpInfo->NumSectors && result == 0; ++s) {
    const ULONG idx = m_pOtpInfo->Sectors[s].SectorIndex;
    const bool used = m_FlashProgAPI_p->ImageBlockUsedGet(1, idx);
    if (op == OTP_BLANK) {
      if (!used && !m_bForceOTPBlankCheck) continue;
    } else {
      if (idx < info->StartBlk || idx >= info->StartBlk + info->NumBlks || !used) continue;
      dbgprintf(kLines[op], int(s));
    }
    result = OtpSector(op, s, info);
  }
  return result;
}

int StdNand::OtpSector(OtpOp op, ULONG s, ImagePageInfo* info) {
  const NAND_OTP_Info& otp = *m_pOtpInfo;
  const NAND_OTP_Sector& sec = otp.Sectors[s];
  const ULONG unitBytes = m_DataWidth / 8;
  const ULONG units = m_DevSectors_p ? m_DevSectors_p[sec.SectorIndex].LastByte -
                                           m_DevSectors_p[sec.SectorIndex].FirstByte + 1
                                     : 0;
  UCHAR* data = nullptr;
  if (info && m_DevSectors_p)
    data = info->BufStart +
           (m_DevSectors_p[sec.SectorIndex].FirstByte - m_DevSectors_p[info->StartBlk].FirstByte) * unitBytes;
  const ULONG devAddr = DeviceAddrCompute(sec.Block, sec.Page);
  const bool wide = m_DataWidth == 16;

  ULONG dieBlk[4], die[4];
  BlockNumTranslate(sec.Block, nullptr, dieBlk, die);
  for (int d = 0; d < NumDies(); ++d) {
    if (!CheckDieExist(ULONG(d), die) || !SwitchToDie(ULONG(d), die)) continue;
    ChipEnable(true);
    if (ResetDie()) return op == OTP_PROGRAM ? 6 : 12;
    if (s == 0) m_FlashProgAPI_p->MicroSecWait(kFirstResetWaitUs);
    ChipEnable(true);

    for (ULONG k = 0; k < otp.NumEntryCmds && k < ULONG(NAND_OTP_MAX_ENTRY_CMDS); ++k) CommandCycle(otp.EntryCmds[k]);
    CommandCycle(op == OTP_PROGRAM ? NandCmd::kProgram : NandCmd::kRead);
    if (m_DevParms_p->BusOptions & NandOpt::kBusCePulseAfterCmd) {
      ChipEnable(false);
      ChipEnable(true);
    }
    if (m_DevParms_p->BusOptions & NandOpt::kBusPerSocketAddress) {
      const uint32_t irq = Platform().ExtInterruptsMask();
      AddressCycles(dieBlk, sec.Page, sec.Column, false);
      Platform().ExtInterruptsRestore(irq);
    } else {
      AddressCycles(dieBlk, sec.Page, sec.Column, false);
    }
    if (op == OTP_PROGRAM) {
      if (wide)
        m_hw_api_p->DataWriteBuff16(reinterpret_cast<const USHORT*>(data), units);
      else
        m_hw_api_p->DataWriteBuff8(data, units);
      if (otp.Options & NAND_OTP_PROG_CONFIRM) CommandCycle(otp.ProgConfirmCmd);
    } else if (otp.Options & NAND_OTP_READ_CONFIRM) {
      CommandCycle(otp.ReadConfirmCmd);
    }
    ChipEnable(true);
    m_FlashProgAPI_p->MilliSecWait(kOtpWaitMs);

    auto unitAt = [&](ULONG k) -> USHORT {
      return wide ? reinterpret_cast<const USHORT*>(data)[k] : data[k];
    };
    switch (op) {
      case OTP_PROGRAM: break;  // the program status is not read
      case OTP_READ:
        for (ULONG k = 0; k < units; ++k) {
          const USHORT v = m_hw_api_p->SingleRead();
          if (wide)
            reinterpret_cast<USHORT*>(data)[k] = v;
          else
            data[k] = UCHAR(v);
        }
        break;
      case OTP_VERIFY:
      case OTP_BLANK: {
        const bool verify = op == OTP_VERIFY;
        CompareMaskSet(m_DefBBMarkCompMask);
        if (!verify) CompareDataSet(0xFFFF);
        for (ULONG k = 0; k < units; ++k) {
          const USHORT expected = verify ? unitAt(k) : USHORT(0xFFFF);
          if (verify) CompareDataSet(expected);
          const USHORT mismatch = GangRead();
          if (!mismatch) continue;
          if (!MisCompare(verify ? AlgorithmTypes::DEV_OP_VERIFY : AlgorithmTypes::DEV_OP_BLANKCHECK,
                          UCHAR(mismatch), k + devAddr, expected))
            return verify ? 11 : 3;
        }
        break;
      }
    }
  }
  return 0;
}
