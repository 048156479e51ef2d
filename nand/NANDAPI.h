// Driver of the programmer's FPGA NAND controller: register map, variant detection, pins, the
// software bus cycles through the gang window, the page block RAMs and the page state machine.
// Register members hold the bus addresses of the controller's registers and memories.
#pragma once
#include "include/AlgorithmTypes.h"
#include "include/FlashProgAPI.h"

// Block RAM of the streaming variant, used as two halves.
const ULONG RD_PAGE_RAM_SIZE = 0x4800;

// Controller set-up record, filled from the device tables.
struct NAND_API_PARMS {
  ULONG PageSize;         // words per page including the spare area
  ULONG NumAddrBytes;     // address cycles of a page access (3 to 5)
  ULONG DataWidth;        // bus width in bits, 8 or 16
  ULONG WaitStates;       // 0 to 7
  ULONG TwoByteReadCmd;   // the read needs the confirm command 0x30
  ULONG uSdelayBusyPoll;  // delay before the ready poll, microseconds
};

// The pin-control bit of an address pin (ids 160 to 191), else 0.
ULONG GetAdxRegValue(PIN_NAME_E pin);

class NANDHardwareAPI {
 public:
  static NANDHardwareAPI* CreateObj();
  void DeleteObj();

  NANDHardwareAPI();
  virtual ~NANDHardwareAPI();

  // ---- set-up, registers and variants
  int Initialize(FlashProgAPI* api, bool dut_specific_ce);
  bool SpeedUpInstalled() const { return m_speedup; }
  bool IsRDSupported() const { return m_rd_revision >= 2; }
  bool IsDUTSpecificCESupported() const { return m_speedup && m_fpga_revision > 4; }
  void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
  void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
  void SetDataPins(USHORT value, bool drive);
  void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, UCHAR dut_mask);
  void ExtPinEnable(bool on);
  void RestoreHWDefaults();
  void SetFPGADefaults();
  void SM_InitNandParameters(NAND_API_PARMS* parms);
  void ExceptionThrow(unsigned int code, USHORT line, const char* source, const char* message);
  void FPGARegisterTest();
  void FPGATest_BRAM();

  // ---- software bus cycles
  void SetCLE(bool on);
  void SetALE(bool on);
  void AddrWriteSet(const USHORT* values);
  void DataWriteBuff8(const UCHAR* buffer, ULONG length);
  void DataWriteBuff16(const USHORT* buffer, ULONG length);
  USHORT DataCompareBuff8(const UCHAR* buffer, ULONG length);
  USHORT DataCompareBuff16(const USHORT* buffer, ULONG length);
  USHORT DataCompareBuff8(const UCHAR* buffer, ULONG length, int allowance, ULONG* record);
  USHORT DataCompareBuff16(const USHORT* buffer, ULONG length, int allowance, ULONG* record);

  // ---- register steps the engine asks for (it never writes the registers itself)
  void CommandWrite(USHORT cmd);    // a command cycle: CLE high, the byte to the gang window, CLE low
  void AddressWrite(USHORT value);  // an address cycle, the same with ALE
  void GangWrite(USHORT value);     // one write cycle to every socket of the gang
  USHORT GangMismatch();            // one read cycle: the DUTs whose unit differs from the compare data
  void CompareDataSet(USHORT value);
  USHORT CompareDataGet();          // the compare data, also the unit compared last
  // One read cycle of the single-socket window, and runs of them.
  USHORT SingleRead();
  void SingleReadRepeat(USHORT* dst, ULONG count);
  // Per-socket data cycles: each DUT takes its own unit in the same write cycle. Select answers
  // the data selection it replaced, for Restore, which also clears the per-DUT registers.
  USHORT PerDutSelect();
  void PerDutCycle(const USHORT units[4]);
  void PerDutRestore(USHORT selection);
  // One read cycle in which each DUT compares with its own expected unit: the DUTs that differ.
  // ctrl: the program control word as ProgCtrlGet read it before the page.
  USHORT ProgCtrlGet();
  USHORT PerDutCompare(const USHORT expected[4], USHORT ctrl);
  void PerDutClear();               // the per-DUT data registers back to 0
  ULONG SM_BitErrorsGet();          // the state machine's bit-error counts, 4 bits per DUT

  // ---- block RAM and page state machine
  void CopyData2BRAM(const UCHAR* buffer, bool buffer1, ULONG length);
  void SM_SetSwitchMask(int bram_mux, int data_input_sel);
  void SM_ResetSwitchMask();
  void RD_DataInputSel(int sel);
  void RD_SetBRAM_Mux(int mode);
  void SM_Clear();
  void SM_SetNandAddr(const ULONG* addr, bool set1);
  void SM_DataWriteBuff8(ULONG units, bool buffer1);
  int SM_DataCompareBuff8(ULONG units, bool buffer1, bool first_form);
  UCHAR SM_ProgData_GetResult();
  UCHAR SM_VerData_GetResult();
  void SM_SetInterleavedVerify(bool on);

  // ---- streaming interface (Nand-RD): loads from the host's mass storage into the ring
  // Starts one page of the state machine straight from the ring (program 3, blank check 1,
  // verify 5); with write_counts the page's byte count goes to both count registers.
  void RD_StartOp(AlgorithmTypes::DEV_OP_E op, ULONG units, ULONG ring_addr, bool first_form, bool write_counts,
                  bool set1);
  void RD_CopyBRAMBuffer(UCHAR* dst, ULONG bytes, ULONG ring_addr, bool write_counts);
  void SD_MassStorageWaitDone();
  void SD_MassStorageLoad(int units);
  void SD_MassStorageLoad(bool buffer1);
  void SD_MassStorageSetNumPages(int units);
  void RD_MassStorageSetAddrWrapMode(int on);
  bool RD_MassStorageGetCurrentBRAMBuffer();
  void RD_MassStorageSetBRAMAddr(ULONG byte_addr);
  // Ring wrap off, pins back to software, 16 units per load.
  void RD_Reset();

  // Register and memory addresses, and the set-up state.
  BusAddr m_SINGLE_SKT_p;
  BusAddr m_GANG_SKT_p;
  BusAddr m_COMP_DATA_REG;
  BusAddr m_PIN_CTRL_REG;
  BusAddr m_DUT_DATA_REG[4];
  BusAddr m_DUT_READ_REG[4];
  BusAddr m_DUT_DATA_SEL_REG;
  BusAddr m_PROG_CTRL_REG;
  BusAddr m_PIN_MODE_REG;
  BusAddr m_PIN_DIR_REG;
  BusAddr m_PIN_AUX_REG;
  BusAddr m_EXT_PIN_CFG_REG;
  BusAddr m_EXT_PIN_REG;
  BusAddr m_FPGA_BRAM_p;
  BusAddr m_SM_ADDR_RAM_p;
  BusAddr m_FPGA_BRAM3_p;
  BusAddr m_SM_CTRL_REG;
  BusAddr m_SM_COUNT_REG;
  BusAddr m_SM_START_ADDR_REG;
  BusAddr m_SM_SWITCH_MASK_REG[3];
  BusAddr m_SM_PIN_SEL_REG;
  BusAddr m_SM_COMP_Q_REG;
  BusAddr m_SM_BITERR_REG;
  BusAddr m_SM_BUSYWAIT_REG;
  BusAddr m_MS_CTRL_REG;
  BusAddr m_MS_COUNT_REG[2];
  BusAddr m_MS_BRAM_ADDR_REG;
  BusAddr m_SM_BRAM_ADDR_REG;
  ULONG m_rd_half_offset;
  ULONG m_switch_mask[3];
  ULONG m_ale_mask, m_cle_mask;
  ULONG m_second_buf_offset;
  FlashProgAPI* m_flashapi_p;
  PIN_NAME_E m_pin_ce, m_pin_we, m_pin_oe, m_pin_ale, m_pin_cle;
  USHORT m_fpga_version;
  UCHAR m_fpga_revision;
  UCHAR m_rd_revision;
  UCHAR m_data_width;
  bool m_dut_specific_ce;
  bool m_speedup;

 private:
  void Fail(unsigned int code, int line, const char* message);
  void Post(const char* text);
  // The same with the text formatted from format and its values.
  void FailF(unsigned int code, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void PostF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Posts the variant line of a state-machine variant; false (after the error) when its revision
  // is below the lowest one supported.
  bool AcceptSpeedUp(const char* line_format, UCHAR revision, UCHAR lowest);
  bool IsRD() const { return m_speedup && m_fpga_version == 0xF112; }
  BusAddr PageBuffer(bool buffer1) const;
  void SmStart(ULONG units, bool buffer1, ULONG start_bit);
  UCHAR SmFailure(const char* prefix);
  void SmPulseReset();
  // The units field (bits 24-29) of the streaming control word for a load of `units`.
  ULONG MsUnitsField(int units, int line);
};
