// The controller board's processor and kernel services that the system needs besides the host:
// the debug console, the processor's special registers, the kernel clock and delay, the data
// cache and the external-interrupt mask. The platform installs its own; the default one writes
// the console to stdout and keeps time with the machine's clock.
#pragma once
#include <cstdarg>
#include <string>

#include "include/AlgorithmTypes.h"

class PlatformServices {
 public:
  virtual ~PlatformServices() {}
  virtual void ConsoleWrite(const char* text);
  // Processor special register (638: internal register base in the upper 16 bits).
  virtual uint32_t SprRead(unsigned spr);
  // Kernel clock in microseconds; wraps at 2^32.
  virtual uint32_t MicroSecClock();
  virtual void DelayMs(uint32_t ms);
  virtual void DataCacheFlush(const void* addr, size_t bytes);
  // Masks the external interrupts; answers the previous state for the restore.
  virtual uint32_t ExtInterruptsMask();
  virtual void ExtInterruptsRestore(uint32_t state);
};

void PlatformSet(PlatformServices* platform);  // null: the default services
PlatformServices& Platform();

// Debug console output (trace lines).
int dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text of format and its values by printf rules, of any length.
std::string VFormatText(const char* format, va_list args);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
