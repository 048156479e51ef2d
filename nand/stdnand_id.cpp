// ID check: proves that each socket holds the expected part and that its data lines work. The
// safety loop reads the ID many times with the data lines pre-driven to opposite levels, so that
// a floating or shorted line shows before the bad-block scan trusts what it reads.
#include <cstdio>
#include <string>

#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NandCommands.h"
#include "nand/NandOptions.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

using AlgorithmTypes::DEV_OP_IDCHECK;

void StdNand::PostSocketList(const char* prefix, USHORT dutMask) {
  // Socket numbers, highest DUT bit first: bit 3 is socket 1.
  std::string line = prefix;
  for (int d = 3; d >= 0; --d)
    if (dutMask & (1u << d)) line += std::to_string(4 - d) + ", ";
  m_FlashProgAPI_p->Post2EvtLog(line.c_str());
}

void StdNand::IDReadStart() {
  const USHORT maker = m_DevParms_p ? m_DevParms_p->MakerId : 0;
  ChipEnable(true);
  if (NandOpt::Die(m_DevParms_p) & NandOpt::kDieRepeatCommands) {
    CommandCycle(NandCmd::kReadId);
    AddressCycle(NandCmd::kIdAddress);
    CompareDataSet(maker);
  }
  CommandCycle(NandCmd::kReadId);
  AddressCycle(NandCmd::kIdAddress);
  CompareDataSet(maker);
  CompareMaskSet(m_DefBBMarkCompMask);
}

int StdNand::IDCheck() {
  if (!RequireSetUp(__LINE__)) return 0;
  dbgprintf("StdNand::IDCheck()\n");
  const USHORT maker = m_DevParms_p->MakerId;
  SwitchToDie(0, nullptr);
  int result = 1;
  for (int die = 0; die < NumDies() && result == 1; ++die) {
    SwitchToDie(ULONG(die), nullptr);
    IDReadStart();
    USHORT m = GangRead();
    if (m && MisCompare(DEV_OP_IDCHECK, UCHAR(m), 0, maker) == 0) result = 0;
    if (result != 1) break;
    CompareDataSet(m_ExpDeviceId);
    m = GangRead();
    if (m && MisCompare(DEV_OP_IDCHECK, UCHAR(m), 0, m_ExpDeviceId) == 0) return 0;
    for (int i = 0; i < m_ExtraIDCount && result == 1; ++i) {
      CompareDataSet(m_ExtraID[i]);
      m = GangRead();
      if (m && MisCompare(DEV_OP_IDCHECK, UCHAR(m), 0xED00u + ULONG(i), m_ExtraID[i]) == 0) return 0;
    }
  }
  if (ResetDevice()) result = 0;
  return result;
}

int StdNand::IDCheckLoop(int count) {
  PostF("StdNand::IDCheckLoop: count = %d", count);
  const USHORT maker = m_DevParms_p ? m_DevParms_p->MakerId : 0;
  SwitchToDie(0, nullptr);
  CompareMaskSet(m_DefBBMarkCompMask);
  int result = 1;
  for (int die = 0; die < NumDies() && result == 1; ++die) {
    SwitchToDie(ULONG(die), nullptr);
    for (int i = 0; i < count; ++i) {
      IDReadStart();
      // A data line that does not follow the device keeps the level driven here.
      m_hw_api_p->SetDataPins((i & 1) ? 0x0000 : 0xFFFF, true);
      CompareDataSet(maker);
      USHORT expected = maker;
      USHORT m = GangRead();
      if (!m) {
        expected = m_ExpDeviceId;
        CompareDataSet(expected);
        m = GangRead();
      }
      if (m) {
        if (MisCompare(DEV_OP_IDCHECK, UCHAR(m), 0, expected) == 0) result = 0;
        PostSocketList("StdNand::IDCheckLoop(): failed on socket(s): ", m);
      }
      if ((NandOpt::Reset(m_DevParms_p) & NandOpt::kResetDieInIdLoop) && ResetDie()) result = 0;
      if (result == 0) break;
      ChipEnable(false);
    }
  }
  ChipEnable(false);
  if (ResetDevice()) result = 0;
  return result;
}

bool StdNand::BlockIDCheck(ULONG blk) {
  if (m_bCloseSafetyIDCheck) return true;
  IDReadStart();
  USHORT expected = m_DevParms_p ? m_DevParms_p->MakerId : 0;
  USHORT m = GangRead();
  if (!m) {
    expected = m_ExpDeviceId;
    CompareDataSet(expected);
    m = GangRead();
  }
  if (!m) return true;
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ", int(blk));
  PostSocketList(prefix, m);
  return MisCompare(DEV_OP_IDCHECK, UCHAR(m), 0, expected) != 0;
}
