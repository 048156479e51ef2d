#include "lm/Platform.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

void PlatformServices::ConsoleWrite(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

uint32_t PlatformServices::SprRead(unsigned) { return 0; }

uint32_t PlatformServices::MicroSecClock() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void PlatformServices::DelayMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void PlatformServices::DataCacheFlush(const void*, size_t) {}
uint32_t PlatformServices::ExtInterruptsMask() { return 0; }
void PlatformServices::ExtInterruptsRestore(uint32_t) {}

namespace {
PlatformServices g_default_platform;
PlatformServices* g_platform = nullptr;
}  // namespace

void PlatformSet(PlatformServices* platform) { g_platform = platform; }
PlatformServices& Platform() { return g_platform ? *g_platform : g_default_platform; }

int dbgprintf(const char* format, ...) {
  char buf[1000];
  va_list ap;
  va_start(ap, format);
  // Text beyond 999 characters is cut, while n still reports the full length.
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  Platform().ConsoleWrite(buf);
  return n;
}

std::string VFormatText(const char* format, va_list args) {
  // Measuring consumes an argument list, so it works on a copy and leaves args for the second
  // pass.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (n <= 0) return std::string();
  // The extra byte takes the terminator vsnprintf writes; resize then drops it.
  std::string text(size_t(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(size_t(n));
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormatText(format, args);
  va_end(args);
  return text;
}
