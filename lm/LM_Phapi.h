// The static binding between the algorithm and the programmer: the host object, the FPGA's
// socket and board registers, socket masks and modes, per-socket failure records, the console and
// event-log paths, error reports, a milliseconds clock, FPGA wait states and the object arena.
#pragma once
#include "include/AlgorithmTypes.h"
#include "include/ErrorCodes.h"
#include "include/FlashProgAPI.h"

class BadBlockMgr;

// Bytes of the object arena that holds the algorithm, its driver and the scheme object.
const size_t LM_ARENA_SIZE = 14336;
// Live pieces the arena's boundary stack can describe (boundaries = pieces + 1).
const int LM_ARENA_BOUNDS = 14;
// Arena pieces start and end on this granule (the Part's 4 bytes widened to pointer alignment).
const size_t LM_ARENA_GRANULE = sizeof(void*) > 4 ? sizeof(void*) : 4;
const int LM_MAX_INIT_CALLBACKS = 10;
const int LM_MAX_JOB_RESET_HOOKS = 8;

// Board address of the FPGA chip select (top 12 bits compared).
const ULONG LM_FPGA_CS_BASE = 0xFA400000u;
// Offsets of the memory controller registers from the processor's internal register base.
const ULONG LM_MEMC_BR0 = 0x100, LM_MEMC_OR0 = 0x104, LM_MEMC_BR3 = 0x118, LM_MEMC_OR3 = 0x11C;
const unsigned LM_SPR_IMMR = 638;

class LM_Phapi {
 public:
  struct FailRecord {
    AlgorithmTypes::DEV_OP_E op;
    uint64_t address;
  };

  constexpr LM_Phapi() {}

  // Initialisation and registration.
  static void LMRegisterAPI(FlashProgAPI* api);
  void Initialize();
  static void InitCallbackSet(void (*callback)());
  static void RegisterAPI(BadBlockMgr* mgr);

  // Error report: through the host (no return) or, without one, a console line.
  static void ExceptionThrow(ULONG code, int line, const char* source, const char* message);

  // Sockets.
  static USHORT ActiveDUTMaskGet();
  static USHORT ActiveSocketMaskGet();
  static bool ActiveReadDUTGet(USHORT* dut);
  static bool ActiveReadSocketGet(USHORT* socket);
  static void SetGangSktMode(USHORT mask);
  static void SetSingleSktMode(USHORT dut);
  static void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, UCHAR dut_mask, uint64_t address);
  static void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, uint64_t& address);
  static void SocketFailStatusClear();
  static BusAddr SingleSktBaseAddrGet();
  static BusAddr GangSktBaseAddrGet();

  // Registers and board.
  static void SetNandLegacyMode(bool on);
  static void EnableHWByteSwap(bool on);
  static void EnableAddressShift(bool on);
  static void Set32BitAddressShift(int mode);
  static void SetGNGWSBit(bool on);
  static void ScopePinSet(bool on);
  static void OSC_Control_A31(bool enable, AlgorithmTypes::OSC_FREQ_E code);
  static USHORT FPGAVerGet();
  static void SetFPGAAccessWS(int ws);
  static ULONG ClockMS();
  static ULONG BoardTypeGet();

  // Arena.
  static void* AlignedBufGet(unsigned size);
  static void AlignedBufFree(void* buf);
  static int AlignedBufLiveCount();
  static size_t AlignedBufUsedBytes();

  static FlashProgAPI* m_flashapi_p;
  static bool m_initialized;
  static BadBlockMgr* m_BBMgr_p;
  static void (*InitializeCallBacks[LM_MAX_INIT_CALLBACKS])();
  static int nNumInitCB;

  // Module-wide state that belongs to one job: each module that keeps some registers a hook that
  // returns it to its start-up value (once, from a static initialiser: LmJobResetHook). The
  // engine runs them at the start of every job; ResetForSimulation runs them too.
  static void AddJobResetHook(void (*hook)());
  static void RunJobResetHooks();

  // Returns the binding to its start-up state (host, registers, arena, callbacks, clock) and runs
  // the job reset hooks: for the simulated programmer, which runs many jobs and tests in one
  // process.
  static void ResetForSimulation();

 private:
  static UCHAR DUTMaskOf(USHORT mode);
  static void OptionRegWS(ULONG or_offset, int ws);

  LONG m_SavedWS = 8;
  ULONG m_BoardType = 0;
  BusAddr m_DUTModeReg_p = 0;     // id 6
  BusAddr m_SktModeReg_p = 0;     // id 5
  BusAddr m_OscCtrlReg_p = 0;     // id 8
  BusAddr m_OscFreqReg_p = 0;     // id 21
  BusAddr m_NandCtrlReg_p = 0;    // id 26
  BusAddr m_FPGAVerReg_p = 0;     // id 12
  BusAddr m_ScopeReg_p = 0;
  BusAddr m_SingleSktBase_p = 0;
  BusAddr m_GangSktBase_p = 0;
  BusAddr m_CompDataReg_p = 0;
  BusAddr m_CompMaskReg_p = 0;
  bool m_DebugToEvtLog = false;
  FailRecord m_Fail[MAX_SOCKET_NUM] = {{AlgorithmTypes::DEV_OP_NONE, 0}, {AlgorithmTypes::DEV_OP_NONE, 0},
                                       {AlgorithmTypes::DEV_OP_NONE, 0}, {AlgorithmTypes::DEV_OP_NONE, 0}};

  friend int kx_printf(const char* format, ...);
};

extern LM_Phapi theLM_Phapi;

// Registers a job reset hook from a static initialiser:
//     const LmJobResetHook kResetLevel(&ResetLevel);
struct LmJobResetHook {
  explicit LmJobResetHook(void (*hook)()) { LM_Phapi::AddJobResetHook(hook); }
};

// Free entry points: each makes sure the binding is initialised before it acts; without a host
// they take the console path and answer a safe value.
void ExcErrorMsg(ULONG code, int line, const char* source, const char* message);
int SysEvtChk();
USHORT ActiveDUTMaskGet();
USHORT ActiveSocketMaskGet();
BusAddr SingleSktBaseAddrGet();
BusAddr GangSktBaseAddrGet();
void ScopePinSet(bool on);
void Post2EvtLog(const char* text);
int kx_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Debug list of tracked allocations.
void AddMallocInfo(void* p, int line, const char* source);
void RemoveMallocInfo(void* p);
void DumpMallocInfo();
int MallocInfoCount();
void MallocInfoRelease();

// Invariant check of the system's own state: error 32 "assert failed: <expression>".
#define LM_ASSERT(expr, source)                                      \
  do {                                                               \
    if (!(expr)) ExcErrorMsg(ERR_ASSERT, __LINE__, source, "assert failed: " #expr); \
  } while (0)
