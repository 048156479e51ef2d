/*
 * Binds the algorithm to a host object: Initialize asks it for register addresses, recognises the
 * board from the memory controller and runs the registered callbacks. The Reg helpers touch no
 * register until then, and most free entry points trigger it on first use through
 * EnsureInitialized. Socket and board setters change single fields of those registers. Text goes
 * to the host's event log or the console, and a stack-like arena hands out memory that is released
 * newest first.
 */
#include "lm/LM_Phapi.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lm/Bus.h"
#include "lm/Platform.h"

using AlgorithmTypes::DEV_OP_E;

namespace {
const char kSrc[] = "lm\\LM_Phapi";

// Register ids of the host's register table.
enum { REG_SKT_MODE = 5, REG_DUT_MODE = 6, REG_OSC_CTRL = 8, REG_FPGA_VER = 12, REG_OSC_FREQ = 21, REG_NAND_CTRL = 26 };

const USHORT DUTMODE_MASK_BITS = 0xF000, DUTMODE_READ_BITS = 0x0300, DUTMODE_BYTE_SWAP = 0x0800;
const USHORT SKTMODE_GNG_WS = 0x0080, SKTMODE_SINGLE = 0x0200, SKTMODE_OSC_A31 = 0x1000;
const USHORT NANDCTRL_LEGACY = 0x0010, NANDCTRL_ADDR_SHIFT = 0x0002, NANDCTRL_ADDR_SHIFT32 = 0x0400;

// Registers are only touched once the binding knows their addresses.
USHORT Reg16(BusAddr a) { return (LM_Phapi::m_initialized && a) ? BusRead16(a) : 0; }
void Reg16Set(BusAddr a, USHORT v) { if (LM_Phapi::m_initialized && a) BusWrite16(a, v); }
ULONG Reg32(BusAddr a) { return (LM_Phapi::m_initialized && a) ? BusRead32(a) : 0; }
void Reg32Set(BusAddr a, ULONG v) { if (LM_Phapi::m_initialized && a) BusWrite32(a, v); }
void Reg16Bits(BusAddr a, USHORT bits, bool on) {
  USHORT v = Reg16(a);
  Reg16Set(a, on ? USHORT(v | bits) : USHORT(v & ~bits));
}

// Ready to act: initialises on first use when a host is registered.
bool EnsureInitialized() {
  if (!LM_Phapi::m_initialized && LM_Phapi::m_flashapi_p) theLM_Phapi.Initialize();
  return LM_Phapi::m_initialized;
}

// Arena.
alignas(16) unsigned char JqHeapBuff[LM_ARENA_SIZE];
// Boundary stack: entry i is where piece i starts, and entry pJQCurPtrNum is where the free space
// starts. Fourteen boundaries therefore describe at most 13 live pieces.
unsigned char* pJqElements[LM_ARENA_BOUNDS];
int pJQCurPtrNum = 0;

// Last clock reading and the wraps seen since start.
uint32_t g_last_us = 0;
uint32_t g_wraps = 0;
bool g_clock_started = false;

struct MallocRecord {
  uintptr_t p;
  int line;
  char source[101];
};
MallocRecord** g_malloc_info = nullptr;
USHORT g_malloc_count = 0;

char g_kx_buf[1000];

// Constant-initialised: hooks register from static initialisers of other files.
void (*g_job_reset_hooks[LM_MAX_JOB_RESET_HOOKS])() = {};
int g_num_job_reset_hooks = 0;
}  // namespace

LM_Phapi theLM_Phapi;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
bool LM_Phapi::m_initialized = false;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
// Constant initialisers here mean that a registration made by another file's static initialiser is
// not overwritten later during start-up.
void (*LM_Phapi::InitializeCallBacks[LM_MAX_INIT_CALLBACKS])() = {};
int LM_Phapi::nNumInitCB = 0;

// ---------------------------------------------------------------- initialisation

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
  // A null host is ignored. Once initialised, a later call only swaps the host pointer and keeps
  // the addresses already fetched.
  if (!api) return;
  m_flashapi_p = api;
  if (!m_initialized) theLM_Phapi.Initialize();
}

void LM_Phapi::Initialize() {
  FlashProgAPI* api = m_flashapi_p;
  if (!api) {
    ExceptionThrow(ERR_ASSERT, __LINE__, kSrc, "assert failed: m_flashapi_p");
    return;
  }
  m_DUTModeReg_p = api->RegisterAddrGet(REG_DUT_MODE);
  m_SktModeReg_p = api->RegisterAddrGet(REG_SKT_MODE);
  m_NandCtrlReg_p = api->RegisterAddrGet(REG_NAND_CTRL);
  m_FPGAVerReg_p = api->RegisterAddrGet(REG_FPGA_VER);
  // No id is used for the scope register: it shares the upper address bits of the DUT mode
  // register, with 0x000C as the low 16 bits.
  m_ScopeReg_p = (m_DUTModeReg_p & ~BusAddr(0xFFFF)) | 0x000C;

  m_SingleSktBase_p = api->SingleSktBaseAddrGet();
  m_GangSktBase_p = api->GangSktBaseAddrGet();
  m_CompDataReg_p = api->CompareDataAddrGet();
  m_CompMaskReg_p = api->CompareMaskAddrGet();
  m_OscCtrlReg_p = api->RegisterAddrGet(REG_OSC_CTRL);
  m_OscFreqReg_p = api->RegisterAddrGet(REG_OSC_FREQ);

  // Board type from the processor's memory controller: which chip select maps the FPGA.
  BusAddr immr = Platform().SprRead(LM_SPR_IMMR) & 0xFFFF0000u;
  // Reg32 would still answer 0 here, so the bus is read directly. Only the top 12 bits count: any
  // base register value of the form 0xFA4xxxxx matches. The wait states are bits 4 to 7 of the
  // paired option register.
  const ULONG top12 = 0xFFF00000u;
  if ((BusRead32(immr + LM_MEMC_BR3) & top12) == (LM_FPGA_CS_BASE & top12)) {
    m_BoardType = 1;
    m_SavedWS = (BusRead32(immr + LM_MEMC_OR3) >> 4) & 0xF;
  } else if ((BusRead32(immr + LM_MEMC_BR0) & top12) == (LM_FPGA_CS_BASE & top12)) {
    m_BoardType = 2;
    m_SavedWS = (BusRead32(immr + LM_MEMC_OR0) >> 4) & 0xF;
  } else {
    // If the host's report does not return, m_initialized stays false and a later entry point
    // tries again. If it returns, start-up goes on with board type 0, which SetFPGAAccessWS
    // refuses.
    m_BoardType = 0;
    ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kSrc, "unable to determine Controller Board type");
  }

  ULONG dbg = 0;
  m_DebugToEvtLog = api->SFValueGet("Debug Messages in Eventlog", &dbg) && dbg != 0;

  for (auto& f : m_Fail) f = {AlgorithmTypes::DEV_OP_NONE, 0};
  // Set before the callbacks run, so that they can use the registers and do not start a second
  // initialisation through EnsureInitialized.
  m_initialized = true;

  for (int i = 0; i < nNumInitCB; ++i) {
    dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
    InitializeCallBacks[i]();
  }
}

void LM_Phapi::InitCallbackSet(void (*callback)()) {
  // Callbacks run in registration order, duplicates included; one added after Initialize has run
  // waits for the next Initialize.
  if (nNumInitCB >= LM_MAX_INIT_CALLBACKS) {
    dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
    return;
  }
  InitializeCallBacks[nNumInitCB++] = callback;
}

void LM_Phapi::RegisterAPI(BadBlockMgr* mgr) { m_BBMgr_p = mgr; }

void LM_Phapi::AddJobResetHook(void (*hook)()) {
  if (!hook) return;
  for (int i = 0; i < g_num_job_reset_hooks; ++i)
    if (g_job_reset_hooks[i] == hook) return;
  if (g_num_job_reset_hooks >= LM_MAX_JOB_RESET_HOOKS) {
    dbgprintf("LM_Phapi::AddJobResetHook: Max exceeded\n");
    return;
  }
  g_job_reset_hooks[g_num_job_reset_hooks++] = hook;
}

void LM_Phapi::RunJobResetHooks() {
  for (int i = 0; i < g_num_job_reset_hooks; ++i) g_job_reset_hooks[i]();
}

void LM_Phapi::ResetForSimulation() {
  m_flashapi_p = nullptr;
  m_initialized = false;
  m_BBMgr_p = nullptr;
  nNumInitCB = 0;
  for (auto& cb : InitializeCallBacks) cb = nullptr;
  // This resets only the instance members, such as register addresses, board type and failure
  // records; statics, arena and clock need their own lines.
  theLM_Phapi = LM_Phapi();
  pJQCurPtrNum = 0;
  g_last_us = 0;
  g_wraps = 0;
  g_clock_started = false;
  // Hooks run last, when the binding is back at its start-up state. Their list is kept, because
  // static initialisers register them only once per process.
  RunJobResetHooks();
}

// ---------------------------------------------------------------- errors

void LM_Phapi::ExceptionThrow(ULONG code, int line, const char* source, const char* message) {
  if (m_flashapi_p) m_flashapi_p->ExceptionThrow(code, line, source, message);
  if (message)
    dbgprintf("Error at %s line %d: %s\n", source, line, message);
  else
    dbgprintf("Error at %s line %d\n", source, line);
}

void ExcErrorMsg(ULONG code, int line, const char* source, const char* message) {
  EnsureInitialized();
  LM_Phapi::ExceptionThrow(code, line, source, message);
}

int SysEvtChk() {
  if (!EnsureInitialized()) return 0;
  return LM_Phapi::m_flashapi_p->SysEvtChk();
}

// ---------------------------------------------------------------- sockets

UCHAR LM_Phapi::DUTMaskOf(USHORT mode) { return UCHAR((mode & DUTMODE_MASK_BITS) >> 12); }

USHORT LM_Phapi::ActiveDUTMaskGet() { return DUTMaskOf(Reg16(theLM_Phapi.m_DUTModeReg_p)); }

// Sockets are numbered in the opposite direction to DUTs, so the four bits are mirrored: DUT mask
// 0x3 gives socket mask 0xC.
USHORT LM_Phapi::ActiveSocketMaskGet() {
  USHORT dut = ActiveDUTMaskGet(), skt = 0;
  for (int k = 0; k < 4; ++k)
    if (dut & (1u << k)) skt |= USHORT(1u << (3 - k));
  return skt;
}

// Stores the read DUT as 1 to 4 and answers whether single-socket mode is on. A DUT mode register
// of 0x4200 has 2 in bits 8 and 9, giving DUT 3, which ActiveReadSocketGet turns into socket 2.
bool LM_Phapi::ActiveReadDUTGet(USHORT* dut) {
  *dut = USHORT(((Reg16(theLM_Phapi.m_DUTModeReg_p) & DUTMODE_READ_BITS) >> 8) + 1);
  return (Reg16(theLM_Phapi.m_SktModeReg_p) & SKTMODE_SINGLE) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(USHORT* socket) {
  USHORT dut = 0;
  bool single = ActiveReadDUTGet(&dut);
  *socket = USHORT(5 - dut);
  return single;
}

// Mask bits 0 to 3 select DUTs 1 to 4, and the register's low 12 bits are kept: 0x0123 with mask 5
// becomes 0x5123.
void LM_Phapi::SetGangSktMode(USHORT mask) {
  if (mask > 15) {
    ExceptionThrow(ERR_ARG_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  Reg16Bits(theLM_Phapi.m_SktModeReg_p, SKTMODE_SINGLE, false);
  USHORT v = Reg16(theLM_Phapi.m_DUTModeReg_p);
  Reg16Set(theLM_Phapi.m_DUTModeReg_p, USHORT((v & 0x0FFF) | (mask << 12)));
}

// DUTs count from 1; 0 selects none and clears the read field. DUT 3 sets read bits 0x0200 and
// mask bit 0x4000, so both fields name the same DUT.
void LM_Phapi::SetSingleSktMode(USHORT dut) {
  if (dut > 4) {
    ExceptionThrow(ERR_ARG_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  Reg16Bits(theLM_Phapi.m_SktModeReg_p, SKTMODE_SINGLE, true);
  USHORT v = USHORT(Reg16(theLM_Phapi.m_DUTModeReg_p) & ~(DUTMODE_MASK_BITS | DUTMODE_READ_BITS));
  if (dut >= 1) v = USHORT(v | ((dut - 1) << 8) | (1u << (12 + dut - 1)));
  Reg16Set(theLM_Phapi.m_DUTModeReg_p, v);
}

void LM_Phapi::SocketFailStatusSet(DEV_OP_E op, UCHAR dut_mask, uint64_t address) {
  for (int k = 0; k < MAX_SOCKET_NUM; ++k)
    if (dut_mask & (1u << k)) theLM_Phapi.m_Fail[k] = {op, address};
}

// Here dut counts from 0, unlike in SetSingleSktMode. When it is out of range, op and address are
// left unwritten.
void LM_Phapi::SocketFailStatusGet(int dut, DEV_OP_E& op, uint64_t& address) {
  if (dut < 0) {
    ExceptionThrow(ERR_ASSERT, __LINE__, kSrc, "assert failed: nDUT>=0");
    return;
  }
  if (dut > 3) {
    ExceptionThrow(ERR_ASSERT, __LINE__, kSrc, "assert failed: nDUT<MAX_SOCKET_NUM");
    return;
  }
  op = theLM_Phapi.m_Fail[dut].op;
  address = theLM_Phapi.m_Fail[dut].address;
}

void LM_Phapi::SocketFailStatusClear() {
  for (auto& f : theLM_Phapi.m_Fail) f = {AlgorithmTypes::DEV_OP_NONE, 0};
}

BusAddr LM_Phapi::SingleSktBaseAddrGet() { return theLM_Phapi.m_SingleSktBase_p; }
BusAddr LM_Phapi::GangSktBaseAddrGet() { return theLM_Phapi.m_GangSktBase_p; }

USHORT ActiveDUTMaskGet() {
  EnsureInitialized();
  return LM_Phapi::ActiveDUTMaskGet();
}

USHORT ActiveSocketMaskGet() {
  EnsureInitialized();
  return LM_Phapi::ActiveSocketMaskGet();
}

BusAddr SingleSktBaseAddrGet() {
  EnsureInitialized();
  return LM_Phapi::SingleSktBaseAddrGet();
}

BusAddr GangSktBaseAddrGet() {
  EnsureInitialized();
  return LM_Phapi::GangSktBaseAddrGet();
}

// ---------------------------------------------------------------- registers and board

void LM_Phapi::SetNandLegacyMode(bool on) { Reg16Bits(theLM_Phapi.m_NandCtrlReg_p, NANDCTRL_LEGACY, on); }

void LM_Phapi::EnableHWByteSwap(bool on) { Reg16Bits(theLM_Phapi.m_DUTModeReg_p, DUTMODE_BYTE_SWAP, on); }

void LM_Phapi::EnableAddressShift(bool on) {
  // The byte swap inverts the sense of the shift bit: it is set for on with swap, or off without.
  // The swap bit is sampled only here, so EnableHWByteSwap has to come first.
  bool swap = (Reg16(theLM_Phapi.m_DUTModeReg_p) & DUTMODE_BYTE_SWAP) != 0;
  Reg16Bits(theLM_Phapi.m_NandCtrlReg_p, NANDCTRL_ADDR_SHIFT, on == swap);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
  // Clearing both shift bits first leaves at most one set: mode 1 sets 0x0400, mode 0 sets 0x0002,
  // and other values leave both off.
  USHORT v = USHORT(Reg16(theLM_Phapi.m_NandCtrlReg_p) & ~(NANDCTRL_ADDR_SHIFT32 | NANDCTRL_ADDR_SHIFT));
  if (mode == 1) v |= NANDCTRL_ADDR_SHIFT32;
  else if (mode == 0) v |= NANDCTRL_ADDR_SHIFT;
  Reg16Set(theLM_Phapi.m_NandCtrlReg_p, v);
}

void LM_Phapi::SetGNGWSBit(bool on) { Reg16Bits(theLM_Phapi.m_SktModeReg_p, SKTMODE_GNG_WS, on); }

void LM_Phapi::ScopePinSet(bool on) { Reg16Bits(theLM_Phapi.m_ScopeReg_p, 0x0080, on); }

void ScopePinSet(bool on) {
  EnsureInitialized();
  LM_Phapi::ScopePinSet(on);
}

void LM_Phapi::OSC_Control_A31(bool enable, AlgorithmTypes::OSC_FREQ_E code) {
  LM_Phapi& b = theLM_Phapi;
  if (enable) {
    // Control and frequency are written before the socket mode bit is set; disabling clears that
    // bit first. Only bits 16 to 23 of the frequency register change: code 0x12 gives 0x00120000.
    Reg32Set(b.m_OscCtrlReg_p, Reg32(b.m_OscCtrlReg_p) & ~0x80000000u);
    Reg32Set(b.m_OscFreqReg_p, (Reg32(b.m_OscFreqReg_p) & ~0x00FF0000u) | ((ULONG(code) & 0xFF) << 16));
    Reg16Bits(b.m_SktModeReg_p, SKTMODE_OSC_A31, true);
  } else {
    Reg16Bits(b.m_SktModeReg_p, SKTMODE_OSC_A31, false);
    Reg32Set(b.m_OscCtrlReg_p, Reg32(b.m_OscCtrlReg_p) | 0x80000000u);
  }
}

USHORT LM_Phapi::FPGAVerGet() { return USHORT(Reg32(theLM_Phapi.m_FPGAVerReg_p) & 0xFFFF); }

ULONG LM_Phapi::BoardTypeGet() { return theLM_Phapi.m_BoardType; }

// The caller must pass ws as 0 to 15, since it is not masked here: 8 gives 0x80, while 16 would
// reach bit 8, outside the field.
void LM_Phapi::OptionRegWS(ULONG or_offset, int ws) {
  BusAddr reg = (Platform().SprRead(LM_SPR_IMMR) & 0xFFFF0000u) + or_offset;
  ULONG v = (BusRead32(reg) & ~0xF0u) | (ULONG(ws) << 4);
  BusWrite32(reg, v);
  if (theLM_Phapi.m_BoardType == 1 && (v & 0x8000u)) {
    dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
    BusWrite32(reg, v & ~0x8000u);
  }
}

void LM_Phapi::SetFPGAAccessWS(int ws) {
  LM_Phapi& b = theLM_Phapi;
  if (b.m_BoardType == 0) {
    ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kSrc, "unknown Controller Board type");
    return;
  }
  // -1 restores the wait states that Initialize read from the option register.
  int v = (ws == -1) ? b.m_SavedWS : ws;
  if (v < 0 || v > 15) {
    ExceptionThrow(ERR_ARG_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  OptionRegWS(b.m_BoardType == 1 ? LM_MEMC_OR3 : LM_MEMC_OR0, v);
}

ULONG LM_Phapi::ClockMS() {
  uint32_t now = Platform().MicroSecClock();
  // A reading below the last one counts as one wrap, so calls must come less than 2^32
  // microseconds, about 71 minutes, apart. Last 4294967290 and now 2000 give 2 + 4294967 = 4294969
  // ms.
  if (g_clock_started && now < g_last_us) ++g_wraps;
  g_clock_started = true;
  g_last_us = now;
  return now / 1000u + g_wraps * 4294967u;
}

// ---------------------------------------------------------------- output

void Post2EvtLog(const char* text) {
  if (!text) return;
  bool host = EnsureInitialized();
  size_t len = std::strlen(text);
  std::vector<char> copy(text, text + len + 1);
  char* line = copy.data();
  char* end = copy.data() + len;
  while (line) {
    char* brk = std::strchr(line, '\n');
    if (!brk) brk = std::strchr(line, '\r');
    char* next = nullptr;
    if (brk) {
      // The whole run of breaks is consumed, so empty lines are not posted, and a trailing break
      // leaves next null, which ends the loop.
      char* p = brk;
      while (p < end && (*p == '\n' || *p == '\r')) *p++ = '\0';
      next = p < end ? p : nullptr;
    }
    size_t n = std::strlen(line);
    // The host gets at most 85 characters per call: a 200-character line is posted as 85, 85 and
    // 30.
    for (size_t off = 0; off < n; off += 85) {
      char piece[86];
      size_t k = n - off > 85 ? 85 : n - off;
      std::memcpy(piece, line + off, k);
      piece[k] = '\0';
      if (host) {
        LM_Phapi::m_flashapi_p->Post2EvtLog(piece);
      } else {
        dbgprintf("%s\n", piece);
      }
    }
    line = next;
  }
}

// Calls share g_kx_buf, so each overwrites the previous text. Output is cut to 999 characters and
// the returned count is clamped to match.
int kx_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(g_kx_buf, sizeof g_kx_buf, format, ap);
  va_end(ap);
  if (n > int(sizeof g_kx_buf) - 1) n = int(sizeof g_kx_buf) - 1;
  if (LM_Phapi::m_initialized && theLM_Phapi.m_DebugToEvtLog)
    Post2EvtLog(g_kx_buf);
  else
    Platform().ConsoleWrite(g_kx_buf);
  return n;
}

// ---------------------------------------------------------------- arena

void* LM_Phapi::AlignedBufGet(unsigned size) {
  const uintptr_t g = LM_ARENA_GRANULE;
  // An empty arena gets its first boundary, the buffer start rounded up to the granule; later
  // pieces inherit their alignment from it.
  if (pJQCurPtrNum == 0) {
    uintptr_t s = (reinterpret_cast<uintptr_t>(JqHeapBuff) + g - 1) & ~(g - 1);
    pJqElements[0] = reinterpret_cast<unsigned char*>(s);
  }
  if (pJQCurPtrNum + 1 >= LM_ARENA_BOUNDS) {
    ExceptionThrow(ERR_ALLOC, __LINE__, kSrc, "too many elements allocated");
    return nullptr;
  }
  // A zero-size request still takes one granule, so live pieces never share an address.
  if (size == 0) size = 1;
  unsigned char* start = pJqElements[pJQCurPtrNum];
  uintptr_t room = reinterpret_cast<uintptr_t>(JqHeapBuff + LM_ARENA_SIZE) - reinterpret_cast<uintptr_t>(start);
  // Rounding up keeps the next start aligned: 13 bytes with a granule of 8 take 16.
  uintptr_t need = (uintptr_t(size) + g - 1) & ~(g - 1);
  if (need > room) {
    ExceptionThrow(ERR_ALLOC, __LINE__, kSrc, FormatText("unable to alloc %d bytes", int(size)).c_str());
    return nullptr;
  }
  pJqElements[++pJQCurPtrNum] = start + need;
  return start;
}

void LM_Phapi::AlignedBufFree(void* buf) {
  if (pJQCurPtrNum == 0) {
    dbgprintf("LM_Phapi::AlignedBufFree: no piece to release\n");
    return;
  }
  // The pointer serves only this check, and the newest piece is released either way, so callers
  // must free in reverse order of allocation.
  if (buf != pJqElements[pJQCurPtrNum - 1])
    dbgprintf("LM_Phapi::AlignedBufFree: %p is not the newest piece; releasing the newest\n", buf);
  --pJQCurPtrNum;
}

int LM_Phapi::AlignedBufLiveCount() { return pJQCurPtrNum; }

size_t LM_Phapi::AlignedBufUsedBytes() {
  return pJQCurPtrNum == 0 ? 0 : size_t(pJqElements[pJQCurPtrNum] - pJqElements[0]);
}

// ---------------------------------------------------------------- allocation tracking

void AddMallocInfo(void* p, int line, const char* source) {
  MallocRecord* rec = static_cast<MallocRecord*>(std::calloc(1, sizeof(MallocRecord)));
  MallocRecord** grown =
      static_cast<MallocRecord**>(std::realloc(g_malloc_info, sizeof(MallocRecord*) * (g_malloc_count + 1u)));
  if (!rec || !grown) {
    std::free(rec);
    // A successful realloc has already released the old array, so the new pointer must be kept
    // even when no record is added.
    if (grown) g_malloc_info = grown;
    return;
  }
  g_malloc_info = grown;
  rec->p = reinterpret_cast<uintptr_t>(p);
  rec->line = line;
  // calloc left byte 100 zero, so a name cut at 100 characters is still terminated.
  std::strncpy(rec->source, source ? source : "", 100);
  g_malloc_info[g_malloc_count++] = rec;
}

// Drops the first record with this address and closes the gap, keeping the others in the order
// they were added. An unknown address is ignored.
void RemoveMallocInfo(void* p) {
  for (USHORT i = 0; i < g_malloc_count; ++i) {
    if (g_malloc_info[i]->p == reinterpret_cast<uintptr_t>(p)) {
      std::free(g_malloc_info[i]);
      for (USHORT j = i; j + 1 < g_malloc_count; ++j) g_malloc_info[j] = g_malloc_info[j + 1];
      --g_malloc_count;
      return;
    }
  }
}

void DumpMallocInfo() {
  dbgprintf("DumpMallocInfo:\n");
  for (USHORT i = 0; i < g_malloc_count; ++i)
    dbgprintf("MALLOC: p=0x%" PRIXPTR ", %s line %d\n", g_malloc_info[i]->p, g_malloc_info[i]->source,
              g_malloc_info[i]->line);
}

int MallocInfoCount() { return g_malloc_count; }

void MallocInfoRelease() {
  for (USHORT i = 0; i < g_malloc_count; ++i) std::free(g_malloc_info[i]);
  std::free(g_malloc_info);
  g_malloc_info = nullptr;
  g_malloc_count = 0;
}

namespace {
// Releases the tracking list when the module ends.
struct MallocInfoAtExit {
  ~MallocInfoAtExit() { MallocInfoRelease(); }
} g_malloc_info_at_exit;
}  // namespace
