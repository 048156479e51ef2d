/*
 * Fills the two header records at file scope, so their contents are in place without a call from
 * other code. The text goes in through a small append cursor over zero-filled arrays, and static
 * assertions stop the build when the configuration text or the signature has the wrong length or
 * form. The configuration's self field is the exception: it is stored during start-up.
 */
#include "lm/lm_config.h"

#include <cstddef>

// The host checks the module against this value; the release tooling that signs the module
// gives it to the build (setting LM_ALGO_SIGNATURE).
#ifndef LM_ALGO_SIGNATURE
#error "LM_ALGO_SIGNATURE (58 upper-case hexadecimal digits) must be set by the build"
#endif

#if defined(__clang__)
#define LM_COMPILER_NAME "clang " __clang_version__
#elif defined(__GNUC__)
#define LM_COMPILER_NAME "gcc " __VERSION__
#else
#define LM_COMPILER_NAME "unknown"
#endif

namespace {

constexpr char kConfigText[] =
    "OSE_LM_IDENTITY=5852516D\n"
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=YES\n"
    "OSE_LM_MAIN_NAME=5852516D\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";
static_assert(sizeof(kConfigText) - 1 == 270, "configuration text length");

// A string shorter than n fails at its own NUL, which is no hexadecimal digit, so s[n] is read
// only when all n characters exist.
constexpr bool IsUpperHex(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F'))) return false;
  return s[n] == '\0';
}
static_assert(IsUpperHex(LM_ALGO_SIGNATURE, 58), "the signature is 58 upper-case hexadecimal digits");

// Put neither writes a terminator nor checks the space left. The record must be zero-filled
// beforehand and its array longer than the text.
struct Writer {
  char* out;
  size_t n;
  constexpr void Put(char c) { out[n++] = c; }
  constexpr void Put(const char* s) {
    while (*s) Put(*s++);
  }
};

// "April 26 2012 18:40:56" from the compiler's "Apr 26 2012" and "18:40:56".
constexpr void PutBuildDate(Writer& w) {
  constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
  const char* date = __DATE__;
  for (const char* m : kMonths)
    if (m[0] == date[0] && m[1] == date[1] && m[2] == date[2]) w.Put(m);
  w.Put(' ');
  // __DATE__ pads a one-digit day with a space, so "Apr  6 2012" becomes "April 6 2012" with a
  // single space.
  if (date[4] != ' ') w.Put(date[4]);
  w.Put(date[5]);
  w.Put(' ');
  for (int i = 7; i < 11; ++i) w.Put(date[i]);
  w.Put(' ');
  w.Put(__TIME__);
}

constexpr AlgoSignature MakeAlgoSignature() {
  AlgoSignature sig{};
  Writer banner{sig.banner, 0};
  banner.Put("Quentrix Corporation Algorithm");
  Writer w{sig.text, 0};
  w.Put("OS=OSE 4.3.1\nCompiler=" LM_COMPILER_NAME "\nBuilddate=");
  PutBuildDate(w);
  w.Put("\nEncryption=1\nSignature=" LM_ALGO_SIGNATURE);
  return sig;
}

constexpr LmConfiguration MakeConfiguration() {
  LmConfiguration c{};
  c.magic = LM_CONFIG_MAGIC;
  c.text_area_size = LM_CONFIG_TEXT_AREA;
  c.text_length = sizeof(kConfigText) - 1;
  Writer kind{c.kind, 0};
  kind.Put("OSE load module");
  Writer text{c.text, 0};
  text.Put(kConfigText);
  return c;
}

}  // namespace

// Not const, because g_self_set below writes the self field at start-up. The used attribute keeps
// the record in the image even if nothing refers to it.
LmConfiguration lm_configuration __attribute__((section(".lmcon"), used)) = MakeConfiguration();
const AlgoSignature algo_signature __attribute__((section(".algo_sig"), used)) = MakeAlgoSignature();

namespace {
// The target's loader relocates the header's own address into it; here start-up does.
const bool g_self_set = (lm_configuration.self = ULONG(uintptr_t(&lm_configuration)), true);
}  // namespace
