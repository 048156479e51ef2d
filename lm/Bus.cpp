/*
 * Routes every bus access to one installed BusTarget. With none installed, reads return all ones
 * and writes are dropped, so callers need no check of their own. BusTarget's block and repeat
 * methods are built from its single accesses.
 */
#include "lm/Bus.h"

#include <cstring>

namespace {
// Borrowed pointer: replacing it does not delete the previous target, which must outlive its use
// here.
BusTarget* g_target = nullptr;
}

// Goes byte by byte at rising addresses, so the target sees only 8-bit reads, whatever the length.
void BusTarget::ReadBlock(BusAddr addr, void* dst, size_t bytes) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < bytes; ++i) d[i] = Read8(addr + i);
}

void BusTarget::WriteBlock(BusAddr addr, const void* src, size_t bytes) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < bytes; ++i) Write8(addr + i, s[i]);
}

// The address stays fixed, as a data port needs, and count is in words: 1024 means 1024 reads and
// 2048 bytes in dst.
void BusTarget::ReadRepeat16(BusAddr addr, uint16_t* dst, size_t count) {
  for (size_t i = 0; i < count; ++i) dst[i] = Read16(addr);
}

void BusTarget::WriteRepeat16(BusAddr addr, const uint16_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) Write16(addr, src[i]);
}

// Passing null detaches the target and brings back the all-ones reads.
void BusTargetSet(BusTarget* target) { g_target = target; }
BusTarget* BusTargetGet() { return g_target; }

uint8_t BusRead8(BusAddr addr) { return g_target ? g_target->Read8(addr) : 0xFF; }
uint16_t BusRead16(BusAddr addr) { return g_target ? g_target->Read16(addr) : 0xFFFF; }
uint32_t BusRead32(BusAddr addr) { return g_target ? g_target->Read32(addr) : 0xFFFFFFFFu; }
void BusWrite8(BusAddr addr, uint8_t value) { if (g_target) g_target->Write8(addr, value); }
void BusWrite16(BusAddr addr, uint16_t value) { if (g_target) g_target->Write16(addr, value); }
void BusWrite32(BusAddr addr, uint32_t value) { if (g_target) g_target->Write32(addr, value); }

void BusReadBlock(BusAddr addr, void* dst, size_t bytes) {
  // dst is filled even without a target, so the caller never sees uninitialized bytes.
  if (g_target) g_target->ReadBlock(addr, dst, bytes);
  else std::memset(dst, 0xFF, bytes);
}

void BusWriteBlock(BusAddr addr, const void* src, size_t bytes) {
  if (g_target) g_target->WriteBlock(addr, src, bytes);
}

void BusReadRepeat16(BusAddr addr, uint16_t* dst, size_t count) {
  if (g_target) g_target->ReadRepeat16(addr, dst, count);
  else for (size_t i = 0; i < count; ++i) dst[i] = 0xFFFF;
}

void BusWriteRepeat16(BusAddr addr, const uint16_t* src, size_t count) {
  if (g_target) g_target->WriteRepeat16(addr, src, count);
}
