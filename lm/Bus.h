// The one bus layer through which the system reaches every register, socket window and block RAM
// at the addresses the host hands out. The platform installs the target that carries the cycles.
#pragma once
#include "include/AlgorithmTypes.h"

class BusTarget {
 public:
  virtual ~BusTarget() {}
  virtual uint8_t Read8(BusAddr addr) = 0;
  virtual uint16_t Read16(BusAddr addr) = 0;
  virtual uint32_t Read32(BusAddr addr) = 0;
  virtual void Write8(BusAddr addr, uint8_t value) = 0;
  virtual void Write16(BusAddr addr, uint16_t value) = 0;
  virtual void Write32(BusAddr addr, uint32_t value) = 0;
  // Memory-order copies from/to consecutive addresses (block RAMs, address RAM).
  virtual void ReadBlock(BusAddr addr, void* dst, size_t bytes);
  virtual void WriteBlock(BusAddr addr, const void* src, size_t bytes);
  // Repeated cycles at one address (a socket window's data cycles), 16-bit units.
  virtual void ReadRepeat16(BusAddr addr, uint16_t* dst, size_t count);
  virtual void WriteRepeat16(BusAddr addr, const uint16_t* src, size_t count);
};

// Installs the target; null = no bus (reads answer all ones, writes are dropped).
void BusTargetSet(BusTarget* target);
BusTarget* BusTargetGet();

uint8_t BusRead8(BusAddr addr);
uint16_t BusRead16(BusAddr addr);
uint32_t BusRead32(BusAddr addr);
void BusWrite8(BusAddr addr, uint8_t value);
void BusWrite16(BusAddr addr, uint16_t value);
void BusWrite32(BusAddr addr, uint32_t value);
void BusReadBlock(BusAddr addr, void* dst, size_t bytes);
void BusWriteBlock(BusAddr addr, const void* src, size_t bytes);
void BusReadRepeat16(BusAddr addr, uint16_t* dst, size_t count);
void BusWriteRepeat16(BusAddr addr, const uint16_t* src, size_t count);
