// Behavioural model of the programmer's FPGA NAND controller: the register space at the host's
// register addresses, the gang and single-socket windows with their compare logic, the block RAMs
// and the page state machine, driving the four socket devices. Plain registers live in the board's
// memory, so every path to them (bus, Peek/Poke) sees the same register. See sim/DESIGN.md.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lm/Bus.h"
#include "sim/SimNand.h"

namespace sim {

class SimBoard;
class SimHost;

class SimFpga : public BusTarget {
 public:
  // Version values of the variants.
  static constexpr uint16_t kVersionTsop16 = 0xF019, kVersionAccel = 0xF111, kVersionRD = 0xF112;
  // Ready polls the state machine allows a device before it reports that DUT timed out.
  static constexpr int kSmReadyPolls = 4096;
  // One software or state-machine bus cycle, for the job-time account.
  static constexpr uint32_t kCycleNs = 25;

  // Claims the controller's region and the free-running counter on the board; the devices
  // (an array of four) are DUTs 1 to 4. Starts as the accelerated variant, revision 6.
  SimFpga(SimBoard* board, SimNand* duts);
  ~SimFpga() override;
  SimFpga(const SimFpga&) = delete;
  SimFpga& operator=(const SimFpga&) = delete;

  // Version register (register id 12): version in bits 0-15, revision in bits 24-31.
  void SetVersion(uint16_t version, uint8_t revision);
  // Bits of `mask` in the 32-bit word at `addr` always read as in `value` (a stuck register bit).
  void StickBits(BusAddr addr, uint32_t mask, uint32_t value);
  void ClearStuckBits() { m_stuck.clear(); }

  // Simulated time the job took on real devices: busy times plus bus cycles.
  uint64_t SimTimeNs() const { return m_busy_us * 1000 + m_cycles * kCycleNs; }
  uint64_t ProtocolErrors() const { return m_protocol_errors; }
  const std::string& LastProtocolError() const { return m_last_error; }
  uint64_t SmOperations() const { return m_sm_ops; }

  // ---- streaming interface (Nand-RD)
  // The host whose mass storage a load reads from (its stream's fetch position).
  void SetMassStorage(SimHost* host) { m_mass_storage = host; }
  // Bit 14 of the streaming control register: the ring buffer (0 or 1) the host fills.
  bool RingCurrentBuffer();
  // Writes ring bytes from a ring address on, wrapping at the ring's end.
  void RingWrite(uint32_t ring_addr, const uint8_t* src, size_t bytes);
  void RingRead(uint32_t ring_addr, uint8_t* dst, size_t bytes);
  // Faults: the busy bit reads set for the next `reads` reads (-1: forever); error bits 11-13.
  void SetStreamBusy(int reads) { m_ms_busy_reads = reads; }
  void SetStreamErrors(uint32_t bits) { m_ms_error_bits = bits & 0x3800; }
  uint64_t StreamLoads() const { return m_ms_loads; }
  uint64_t StreamUnitsLoaded() const { return m_ms_units; }
  uint16_t CounterValue() const { return m_counter; }
  void SetCounterStuck(bool stuck) { m_counter_stuck = stuck; }

  uint8_t Read8(BusAddr addr) override;
  uint16_t Read16(BusAddr addr) override;
  uint32_t Read32(BusAddr addr) override;
  void Write8(BusAddr addr, uint8_t value) override;
  void Write16(BusAddr addr, uint16_t value) override;
  void Write32(BusAddr addr, uint32_t value) override;
  void ReadBlock(BusAddr addr, void* dst, size_t bytes) override;
  void WriteBlock(BusAddr addr, const void* src, size_t bytes) override;
  void ReadRepeat16(BusAddr addr, uint16_t* dst, size_t count) override;
  void WriteRepeat16(BusAddr addr, const uint16_t* src, size_t count) override;

 private:
  enum Window { PLAIN, GANG, SINGLE, COUNTER, MS_CTRL, RING_PORT };
  enum Cycle { CMD, ADDR, DATA };
  Window WindowOf(BusAddr addr) const;
  uint8_t* RegPtr(uint32_t offset);  // a register's storage in the board's memory
  uint8_t* PlainPtr(BusAddr addr);   // the same by bus address
  uint32_t Reg32(uint32_t offset);
  uint16_t Reg16(uint32_t offset);
  uint16_t IdReg16(int id);
  void Store32(uint32_t offset, uint32_t value);
  void Store16(uint32_t offset, uint16_t value);
  void ApplyStuck(uint32_t offset, size_t bytes);
  void ProtocolError(const std::string& what);

  // Software cycles.
  UCHAR Selected();
  bool SoftwareCycleAllowed();
  bool DriveOnly();
  Cycle CycleKind();
  void CycleOn(int dut, Cycle kind, uint16_t value);
  void CollectBusy();
  void GangWrite(uint16_t value);
  uint16_t GangRead();
  int ReadDUT();
  void SingleWrite(uint16_t value);
  uint16_t SingleRead();

  // Page state machine.
  void SmCtrlWrite(uint32_t value);
  void SmRun(uint32_t op);
  bool SmWaitReady(SimNand& nand);
  bool SmLoadPage(SimNand& nand, int dut, const uint32_t* addr_words, int cycles, bool two_byte);

  // Streaming interface.
  uint32_t MsCtrlRead();
  void MsCtrlWrite(uint32_t value);
  void MsLoad(uint32_t units);

  SimBoard* m_board;
  SimNand* m_duts[4];
  uint8_t* m_regs;   // the 64 KiB register page at kFpgaBase (board memory)
  uint8_t* m_brams;  // the 64 KiB block-RAM page at kFpgaBase + 0x10000
  uint16_t m_hold[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};  // last value driven on each DUT's data lines
  uint32_t m_cle_bits = 0x20020010u;  // CLE pins: 0xA4 (software), 0xB1, 0xBD
  uint32_t m_ale_bits = 0x50040020u;  // ALE pins: 0xA5 (software), 0xB2, 0xBC, 0xBE
  uint8_t m_sm_status = 0;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_stuck;  // word offset -> mask, value
  uint16_t m_counter = 0;
  bool m_counter_stuck = false;
  uint64_t m_busy_us = 0, m_cycles = 0, m_sm_ops = 0;
  uint64_t m_protocol_errors = 0;
  std::string m_last_error;
  SimHost* m_mass_storage = nullptr;
  uint32_t m_ms_ctrl = 0;  // the stored bits of the streaming control register
  int m_ms_busy_reads = 0;
  uint32_t m_ms_error_bits = 0;
  uint64_t m_ms_loads = 0, m_ms_units = 0;
  std::vector<uint8_t> m_ring_page;  // a page or load that wraps at the ring's end, in one piece
};

}  // namespace sim
