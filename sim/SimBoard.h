// The simulated controller board behind the bus layer: an address space made of regions.
// A region is plain memory unless a device model (the FPGA controller) claims it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "lm/Bus.h"

namespace sim {

class SimBoard : public BusTarget {
 public:
  SimBoard();
  ~SimBoard() override;

  // Claims [base, base + size) for a device model; the newest claim wins where claims overlap.
  void MapDevice(BusAddr base, size_t size, BusTarget* device);
  void UnmapDevice(BusTarget* device);

  // Memory-controller values of a board type: 1 = FPGA on chip select 3, 2 = on chip select 0,
  // 0 = neither. Option registers carry the given wait states in bits 4-7.
  void SetBoardType(int type, uint32_t wait_states = 3);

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

  // Plain-memory access that bypasses device models (tests, board set-up).
  uint8_t* Mem(BusAddr addr, size_t bytes);
  uint16_t Peek16(BusAddr addr);
  uint32_t Peek32(BusAddr addr);
  void Poke16(BusAddr addr, uint16_t value);
  void Poke32(BusAddr addr, uint32_t value);
  uint64_t AccessCount() const { return m_accesses; }

 private:
  struct Claim {
    BusAddr base;
    size_t size;
    BusTarget* device;
  };
  BusTarget* DeviceAt(BusAddr addr);
  static const size_t kPage = 0x10000;
  std::map<BusAddr, std::unique_ptr<std::vector<uint8_t>>> m_pages;
  // The pages used last, newest first: a job's cycles reach a handful of pages over and over
  // (registers, windows, block RAMs). A page's bytes never move, so the pointers stay good.
  static const int kRecent = 4;
  struct Recent {
    BusAddr page = ~BusAddr(0);
    uint8_t* data = nullptr;
  };
  Recent m_recent[kRecent];
  std::vector<Claim> m_claims;
  uint64_t m_accesses = 0;
};

}  // namespace sim
