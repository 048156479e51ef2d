// One simulated programmer: board (bus target), platform services (console, clock, special
// registers), host, and the FPGA controller with its four NAND sockets. Constructing it installs it for the system; destroying it uninstalls it
// and returns the binding to its start-up state, so jobs and tests each start fresh.
#pragma once
#include <memory>
#include <string>

#include "lm/Platform.h"
#include "sim/SimAddressMap.h"
#include "sim/SimBoard.h"
#include "sim/SimFpga.h"
#include "sim/SimHost.h"
#include "sim/SimNand.h"

namespace sim {

class SimPlatform : public PlatformServices {
 public:
  explicit SimPlatform(SimClock* clock) : m_clock(clock) {}
  void ConsoleWrite(const char* text) override;
  uint32_t SprRead(unsigned spr) override;
  uint32_t MicroSecClock() override { return m_clock->KernelMicroSec(); }
  void DelayMs(uint32_t ms) override { m_clock->Advance(uint64_t(ms) * 1000); }
  void DataCacheFlush(const void*, size_t bytes) override { ++m_cache_flushes, m_cache_flushed_bytes += bytes; }
  uint32_t ExtInterruptsMask() override { ++m_irq_masks; return m_irq_masked ? 1 : (m_irq_masked = true, 0); }
  void ExtInterruptsRestore(uint32_t state) override { m_irq_masked = state != 0; }

  const std::string& Console() const { return m_console; }
  void ClearConsole() { m_console.clear(); }
  void SetEcho(bool echo) { m_echo = echo; }
  void SetImmr(uint32_t immr) { m_immr = immr; }
  bool InterruptsMasked() const { return m_irq_masked; }
  uint64_t CacheFlushes() const { return m_cache_flushes; }
  uint64_t InterruptMasks() const { return m_irq_masks; }

 private:
  SimClock* m_clock;
  std::string m_console;
  bool m_echo = false;
  uint32_t m_immr = kImmrBase;
  bool m_irq_masked = false;
  uint64_t m_cache_flushes = 0, m_cache_flushed_bytes = 0, m_irq_masks = 0;
};

class SimProgrammer {
 public:
  SimProgrammer();
  // Four devices of another geometry (the tests of other parts' layouts).
  explicit SimProgrammer(const NandGeometry& geometry);
  ~SimProgrammer();
  SimProgrammer(const SimProgrammer&) = delete;
  SimProgrammer& operator=(const SimProgrammer&) = delete;

  SimClock clock;
  SimBoard board;
  SimPlatform platform;
  SimHost host;
  // The four socket devices (index = DUT - 1) behind the FPGA controller, mapped on the board.
  SimNand nand[4];
  SimFpga fpga;
};

}  // namespace sim
