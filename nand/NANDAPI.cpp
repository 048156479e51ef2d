/*
 * Drives NAND devices in four sockets through an FPGA, either with single bus cycles from the
 * processor or with the FPGA's state machine working from its page RAM. Initialize comes first,
 * since it obtains the register addresses and settles which FPGA features may be used. InitPins
 * and SM_InitNandParameters then prepare the latch masks, switch masks and buffer offsets that
 * later operations share. A state machine operation loads page RAM and address, sets the switch
 * masks, starts, and is then polled for its result. Compare and status results are socket masks,
 * with bit 0 for the first socket.
 */
#include "nand/NANDAPI.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "NANDAPI";

// Register ids of the host's register table.
enum {
  REG_DUT1_DATA = 0, REG_PIN_CTRL = 4, REG_EXT_PIN_CFG = 5, REG_DATA_SEL = 7, REG_PIN_DIR = 8, REG_PIN_AUX = 9,
  REG_VERSION = 12, REG_DUT1_READ = 13, REG_PIN_MODE = 21, REG_PROG_CTRL = 26
};

const BusAddr kFreeRunCounter = 0xFA20099Cu;
const ULONG SM_START_PROG = 0x100, SM_START_COMP1 = 0x200, SM_START_COMP2 = 0x400, SM_RESET = 0x10000,
            SM_DATA_INPUT_SEL = 0x20000;
// This bit belongs to the start-address word, above its 16-bit unit count, and not to the control
// register like the constants before it.
const ULONG SM_BUFFER1 = 0x20000000u;
const ULONG SM_COUNT_INTERLEAVED = 0x20;
const USHORT PROGCTRL_PER_DUT_CE = 0x100;
const USHORT PROGCTRL_PER_DUT_COMPARE = 0x8;  // each DUT compares with its own data register
const ULONG PIN_DATA_CTRL = 0x40;
// Bounds of the wait for one tick of the board counter.
const int kCounterWaitReads = 1000000;

// This and the three helpers below read the register and write it back as two separate bus cycles,
// without a lock. A change made by anything else between the two would be lost.
void Set32(BusAddr a, ULONG bits) { BusWrite32(a, BusRead32(a) | bits); }
void Clr32(BusAddr a, ULONG bits) { BusWrite32(a, BusRead32(a) & ~bits); }
void Set16(BusAddr a, USHORT bits) { BusWrite16(a, USHORT(BusRead16(a) | bits)); }
void Clr16(BusAddr a, USHORT bits) { BusWrite16(a, USHORT(BusRead16(a) & ~bits)); }

// A library that is already initialised is left alone, and one that already knows a host just gets
// initialised. The api argument matters only in the remaining case, where it is registered.
void EnsureBinding(FlashProgAPI* api) {
  if (LM_Phapi::m_initialized) return;
  if (LM_Phapi::m_flashapi_p)
    theLM_Phapi.Initialize();
  else
    LM_Phapi::LMRegisterAPI(api);
}

// Software bus cycles move page data in runs of this many units.
const size_t kRunUnits = 256;

// The counting compare over 8- or 16-bit units (see DataCompareBuff8 with allowance).
template <typename T>
USHORT CountingCompare(NANDHardwareAPI& api, const T* buffer, ULONG length, int allowance, ULONG* record) {
  // A negative allowance would fail every socket, matching or not.
  const int limit = allowance < 0 ? 0 : allowance;
  // Counts differing bits per socket over the whole buffer. With an allowance of 1, expecting 0x0F
  // at unit 5 and reading 0x0C gives two wrong bits, so the socket fails and its record becomes 5
  // | 2 << 24, or 0x02000005. A socket that stays within the allowance leaves its record
  // untouched.
  int counter[4] = {0, 0, 0, 0};
  for (ULONG i = 0; i < length; ++i) {
    BusWrite16(api.m_COMP_DATA_REG, USHORT(buffer[i]));
    // This read is the bus cycle that fetches the next unit from the devices and also returns the
    // mismatch mask. It must happen once per unit, whatever the state of the counters.
    USHORT mismatch = BusRead16(api.m_GANG_SKT_p);
    if (!mismatch) continue;
    for (int d = 0; d < 4; ++d) {
      // A socket past its limit is no longer counted, which keeps its record at the unit where the
      // limit was first exceeded.
      if (!(mismatch & (1u << d)) || counter[d] > limit) continue;
      // The mask trims the difference to the width of T. For byte buffers the upper half of the
      // 16-bit read register would otherwise count as bit errors.
      USHORT diff = USHORT((buffer[i] ^ BusRead16(api.m_DUT_READ_REG[d])) & T(~T(0)));
      counter[d] += __builtin_popcount(diff);
      if (counter[d] > limit && record) record[d] = i | (ULONG(counter[d]) << 24);
    }
  }
  USHORT result = 0;
  for (int d = 0; d < 4; ++d)
    if (counter[d] > limit) result |= USHORT(1u << d);
  return result;
}

template <typename T>
USHORT PlainCompare(NANDHardwareAPI& api, const T* buffer, ULONG length) {
  // There is no early exit, so the devices are clocked through the full length even after a
  // mismatch. The bits are returned as read, without the trim to four that GangMismatch applies.
  USHORT result = 0;
  for (ULONG i = 0; i < length; ++i) {
    BusWrite16(api.m_COMP_DATA_REG, USHORT(buffer[i]));
    result |= BusRead16(api.m_GANG_SKT_p);
  }
  return result;
}
}  // namespace

// Ids 160 to 191 map to bits 0 to 31, so 0xB1, which is 177, gives bit 17 or 0x20000. Zero means
// the pin has no such bit, and InitPins rejects the pin on it.
ULONG GetAdxRegValue(PIN_NAME_E pin) {
  unsigned id = unsigned(pin);
  return (id >= 160 && id <= 191) ? (1u << (id - 160)) : 0;
}

// ---------------------------------------------------------------- object

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
  // The storage comes from the aligned allocator, so the object has to be released with DeleteObj
  // and not with delete. Null is returned when no memory is available.
  void* p = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
  return p ? new (p) NANDHardwareAPI : nullptr;
}

// The destructor runs before the memory is freed because it still needs the members to restore the
// hardware. The pointer is dead once this returns.
void NANDHardwareAPI::DeleteObj() {
  this->~NANDHardwareAPI();
  LM_Phapi::AlignedBufFree(this);
}

// The null host pointer makes RestoreHWDefaults return at once, so an object that was never
// initialised can be destroyed without touching a register at address zero.
NANDHardwareAPI::NANDHardwareAPI()
    : m_SINGLE_SKT_p(0), m_GANG_SKT_p(0), m_COMP_DATA_REG(0), m_PIN_CTRL_REG(0), m_DUT_DATA_REG{0, 0, 0, 0},
      m_DUT_READ_REG{0, 0, 0, 0}, m_DUT_DATA_SEL_REG(0), m_PROG_CTRL_REG(0), m_PIN_MODE_REG(0), m_PIN_DIR_REG(0),
      m_PIN_AUX_REG(0), m_EXT_PIN_CFG_REG(0), m_EXT_PIN_REG(0), m_FPGA_BRAM_p(0), m_SM_ADDR_RAM_p(0),
      m_FPGA_BRAM3_p(0), m_SM_CTRL_REG(0), m_SM_COUNT_REG(0), m_SM_START_ADDR_REG(0), m_SM_SWITCH_MASK_REG{0, 0, 0},
      m_SM_PIN_SEL_REG(0), m_SM_COMP_Q_REG(0), m_SM_BITERR_REG(0), m_SM_BUSYWAIT_REG(0), m_MS_CTRL_REG(0),
      m_MS_COUNT_REG{0, 0}, m_MS_BRAM_ADDR_REG(0), m_SM_BRAM_ADDR_REG(0), m_rd_half_offset(0), m_switch_mask{0, 0, 0},
      m_ale_mask(0), m_cle_mask(0), m_second_buf_offset(0), m_flashapi_p(nullptr), m_pin_ce(PIN_NONE),
      m_pin_we(PIN_NONE), m_pin_oe(PIN_NONE), m_pin_ale(PIN_NONE), m_pin_cle(PIN_NONE), m_fpga_version(12),
      m_fpga_revision(0), m_rd_revision(0), m_data_width(8), m_dut_specific_ce(false), m_speedup(false) {}

NANDHardwareAPI::~NANDHardwareAPI() { RestoreHWDefaults(); }

void NANDHardwareAPI::ExceptionThrow(unsigned int code, USHORT line, const char* source, const char* message) {
  if (m_flashapi_p)
    m_flashapi_p->ExceptionThrow(code, line, source, message);
  else
    LM_Phapi::ExceptionThrow(code, line, source, message);
}

void NANDHardwareAPI::Fail(unsigned int code, int line, const char* message) {
  ExceptionThrow(code, USHORT(line), kSrc, message);
}

// Without a host the text is dropped silently.
void NANDHardwareAPI::Post(const char* text) {
  if (m_flashapi_p) m_flashapi_p->Post2EvtLog(text);
}

void NANDHardwareAPI::FailF(unsigned int code, int line, const char* format, ...) {
  FORMATTED_TEXT(message, format);
  Fail(code, line, message.c_str());
}

void NANDHardwareAPI::PostF(const char* format, ...) {
  FORMATTED_TEXT(text, format);
  Post(text.c_str());
}

// ---------------------------------------------------------------- set-up

bool NANDHardwareAPI::AcceptSpeedUp(const char* line_format, UCHAR revision, UCHAR lowest) {
  // line_format must take the version and the revision as two integer arguments. m_speedup stays
  // false for a revision below lowest, which also keeps RestoreHWDefaults away from the state
  // machine registers.
  PostF(line_format, m_fpga_version, revision);
  m_speedup = revision >= lowest;
  if (m_speedup) return true;
  const std::string line = FormatText("obsolete FPGA revision 0x%X", revision);
  dbgprintf("%s", line.c_str());
  Fail(ERR_ASSERT, __LINE__, line.c_str());
  return false;
}

// Returns 0 on success and 1 on failure. The host pointer is stored before anything can go wrong,
// because Post and the error path report through it.
int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool dut_specific_ce) {
  m_dut_specific_ce = dut_specific_ce;
  m_flashapi_p = api;
  if (!api) return 1;

  m_SINGLE_SKT_p = api->SingleSktBaseAddrGet();
  m_GANG_SKT_p = api->GangSktBaseAddrGet();
  m_COMP_DATA_REG = api->CompareDataAddrGet();
  m_PIN_CTRL_REG = api->RegisterAddrGet(REG_PIN_CTRL);
  for (int d = 0; d < 4; ++d) m_DUT_DATA_REG[d] = api->RegisterAddrGet(REG_DUT1_DATA + d);
  for (int d = 0; d < 4; ++d) m_DUT_READ_REG[d] = api->RegisterAddrGet(REG_DUT1_READ + d);
  m_DUT_DATA_SEL_REG = api->RegisterAddrGet(REG_DATA_SEL);
  m_PROG_CTRL_REG = api->RegisterAddrGet(REG_PROG_CTRL);
  m_PIN_MODE_REG = api->RegisterAddrGet(REG_PIN_MODE);
  m_PIN_DIR_REG = api->RegisterAddrGet(REG_PIN_DIR);
  m_PIN_AUX_REG = api->RegisterAddrGet(REG_PIN_AUX);
  m_EXT_PIN_CFG_REG = api->RegisterAddrGet(REG_EXT_PIN_CFG);

  // The remaining registers and RAMs lie at fixed offsets in the same 64 KB-aligned window. A pin
  // control register at 0xFA801234 would give the base 0xFA800000 and put the page RAM at
  // 0xFA810000.
  const BusAddr base = m_PIN_CTRL_REG & ~BusAddr(0xFFFF);
  m_EXT_PIN_REG = base + 0xA8;
  m_FPGA_BRAM_p = base + 0x10000;
  m_SM_ADDR_RAM_p = base + 0x12000;
  m_FPGA_BRAM3_p = base + 0x14000;
  m_SM_CTRL_REG = base + 0x80;
  m_SM_COUNT_REG = base + 0x84;
  m_SM_START_ADDR_REG = base + 0x88;
  m_SM_COMP_Q_REG = base + 0x8C;
  for (int k = 0; k < 3; ++k) m_SM_SWITCH_MASK_REG[k] = base + 0x90 + 4 * k;
  m_SM_PIN_SEL_REG = base + 0xA0;
  m_SM_BITERR_REG = base + 0xA4;
  m_SM_BUSYWAIT_REG = base + 0xAC;
  m_SM_BRAM_ADDR_REG = base + 0xB0;
  m_MS_BRAM_ADDR_REG = base + 0x250;
  // These three addresses are absolute and do not follow the base worked out above.
  m_MS_CTRL_REG = 0xFA800218u;
  m_MS_COUNT_REG[0] = 0xFA800228u;
  m_MS_COUNT_REG[1] = 0xFA800240u;

  const ULONG ver = BusRead32(api->RegisterAddrGet(REG_VERSION));
  // The version is the low half of the word and the revision its top byte: 0x0500F110 is version
  // 0xF110, revision 5. Bits 16 to 23 are ignored.
  m_fpga_version = USHORT(ver & 0xFFFF);
  m_fpga_revision = UCHAR(ver >> 24);
  const std::string line = FormatText("FPGA version (0x%X; revision %d)\n", m_fpga_version, m_fpga_revision);
  dbgprintf("%s", line.c_str());
  Post(line.c_str());

  const USHORT v = m_fpga_version;
  if (v <= 7) {
    PostF("I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", v);
    Fail(ERR_PARAM, __LINE__, "wrong FPGA version");
    return 1;
  }
  // Versions above 0x0FFF are matched one by one. A number that matches none of them goes on
  // without the speed-up.
  if (v <= 0x0FFF) {
    PostF("Using standard FPGA (0x%X)\n", v);
  } else if (v == 0xF019) {
    PostF("Using Nandx16 TSOP FPGA (0x%X)\n", v);
  } else if (v == 0xF110 || v == 0xF111) {
    if (!AcceptSpeedUp("Using Nand accelerated FPGA (0x%X; revision %d)\n", m_fpga_revision, 3)) return 1;
  } else if (v == 0xF112) {
    // The Nand-RD revision is kept apart and the general one set to zero, so tests such as
    // m_fpga_revision > 3 do not take the branches meant for the other accelerated FPGAs. Code
    // that needs to tell this FPGA apart asks IsRD.
    m_rd_revision = m_fpga_revision;
    m_fpga_revision = 0;
    if (!AcceptSpeedUp("Using Nand-RD FPGA (0x%X; revision %d)\n", m_rd_revision, 2)) return 1;
    // This FPGA has one page RAM at another offset. Its two buffers are the halves of that RAM,
    // where the others use a separate RAM or a 4096-byte step.
    m_FPGA_BRAM_p = base + 0x18000;
    m_FPGA_BRAM3_p = m_FPGA_BRAM_p + RD_PAGE_RAM_SIZE / 2;
  }

  EnsureBinding(api);
  LM_Phapi::SetFPGAAccessWS(-1);
  // The self tests write to the registers and RAMs located above and allocate through the host, so
  // they come last.
  if (m_speedup) FPGARegisterTest();
  return 0;
}

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
  m_pin_ce = ce, m_pin_we = we, m_pin_oe = oe, m_pin_ale = ale, m_pin_cle = cle;
  // Word 0 is left alone because SM_InitNandParameters sets it from the data width. The pin select
  // register is cleared as well, since the branches below only add bits to it.
  m_switch_mask[1] = m_switch_mask[2] = 0;
  BusWrite32(m_SM_PIN_SEL_REG, 0);
  if (m_flashapi_p) m_flashapi_p->NandPinsInit(16, we, oe, ale, cle);

  if (m_dut_specific_ce) {
    LM_Phapi::SetNandLegacyMode(true);
    // Bits 0 to 3 belong to the four chip enables that PinSet switches, and 0x10 and 0x20 are the
    // CLE and ALE masks set below. Bits 6 and 7 are cleared; SetDataPins raises bit 6 just for the
    // length of its own cycle.
    BusWrite32(m_PIN_DIR_REG, (BusRead32(m_PIN_DIR_REG) | 0x0F | 0x30) & ~0xC0u);
    Clr16(m_PIN_AUX_REG, 0x3);
    m_cle_mask = 0x10;
    m_ale_mask = 0x20;
    Set16(m_PROG_CTRL_REG, PROGCTRL_PER_DUT_CE);
    m_switch_mask[1] = 0xF0;
    m_switch_mask[2] = 0;
    if (we != PIN_WE || oe != PIN_OE || ale != PIN_ALE || cle != PIN_CLE) Fail(ERR_ASSERT, __LINE__, nullptr);
  } else {
    // For pin ids from 160 up, the bit in mask word 1 is the id less 160. OE on 0xBB, which is
    // 187, gives bit 27 or 0x8000000, and WE on 0xBA gives bit 26. The low ids use word 2 instead,
    // where two ids share one bit.
    const unsigned o = oe, w = we;
    if (o == 5 || o == 9) {
      m_switch_mask[2] |= 0x1;
    } else if (o == 0xBB) {
      BusWrite16(m_PIN_MODE_REG, USHORT((BusRead16(m_PIN_MODE_REG) & 0xF000) | 0x800));
      m_switch_mask[1] |= 0x8000000;
      Set32(m_SM_PIN_SEL_REG, 0x400000);
    } else {
      Fail(ERR_UNSUPPORTED, __LINE__, "unsupported setting for OE pin");
    }
    if (w == 6 || w == 10) {
      m_switch_mask[2] |= 0x2;
    } else if (w == 0xBA) {
      BusWrite16(m_PIN_MODE_REG, USHORT((BusRead16(m_PIN_MODE_REG) & 0xFC00) | 0x100));
      m_switch_mask[1] |= 0x4000000;
    } else {
      Fail(ERR_UNSUPPORTED, __LINE__, "unsupported setting for WE pin");
    }
    // The state machine has to drive the latch pins itself, so their masks also go into switch
    // mask word 1 and just the listed pins are accepted. Without the speed-up, software drives the
    // latches through the pin control register, and ids from 160 to 191 will do.
    if (m_speedup) {
      switch (unsigned(ale)) {
        case 0xB2: m_ale_mask = 0x40000; break;
        case 0xBC: m_ale_mask = 0x10000000; Set32(m_SM_PIN_SEL_REG, 0x2000000); break;
        case 0xBE: m_ale_mask = 0x40000000; Set32(m_SM_PIN_SEL_REG, 0x20000000); break;
        default: Fail(ERR_UNSUPPORTED, __LINE__, "unsupported setting for ALE pin");
      }
      m_switch_mask[1] |= m_ale_mask;
      switch (unsigned(cle)) {
        case 0xB1: m_cle_mask = 0x20000; break;
        case 0xBD: m_cle_mask = 0x20000000; Set32(m_SM_PIN_SEL_REG, 0xC000000); break;
        default: Fail(ERR_UNSUPPORTED, __LINE__, "unsupported setting for CLE pin");
      }
      m_switch_mask[1] |= m_cle_mask;
    } else {
      m_ale_mask = GetAdxRegValue(ale);
      if (!m_ale_mask) Fail(ERR_UNSUPPORTED, __LINE__, "unsupported setting for ALE pin");
      m_cle_mask = GetAdxRegValue(cle);
      if (!m_cle_mask) Fail(ERR_UNSUPPORTED, __LINE__, "unsupported setting for CLE pin");
    }
    if (m_flashapi_p) {
      m_flashapi_p->PinConfigSet(ale, 1, 0);
      m_flashapi_p->PinConfigSet(cle, 1, 0);
      m_flashapi_p->PinConfigSet(ce, 1, 1);
      m_flashapi_p->PinConfigSet(we, 4, 1);
      m_flashapi_p->PinConfigSet(oe, 4, 1);
    }
  }
  // Both latches end low, so the first bus cycle after set-up counts as data and not as a command
  // or address.
  Clr32(m_PIN_CTRL_REG, m_cle_mask | m_ale_mask);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
  if (m_dut_specific_ce && pin == PIN_CE) {
    // Lowering selects just the active sockets, while raising deselects all four. With an active
    // mask of 0x5, bits 0 and 2 are cleared and the other two sockets keep their level.
    if (level == PIN_LOW)
      Clr32(m_PIN_CTRL_REG, LM_Phapi::ActiveDUTMaskGet() & 0xF);
    else if (level == PIN_HIGH)
      Set32(m_PIN_CTRL_REG, 0xF);
    else
      Fail(ERR_PARAM, __LINE__, nullptr);
    return;
  }
  if (m_flashapi_p) m_flashapi_p->PinDriveSet(pin, level, 0, 0);
}

// Does nothing without per-socket chip enables. The single gang cycle between setting and clearing
// the direction bit is what acts on the pins, so the value read in the other case is thrown away.
// The bit in the pin control register stays set afterwards.
void NANDHardwareAPI::SetDataPins(USHORT value, bool drive) {
  if (!m_dut_specific_ce) return;
  Set32(m_PIN_CTRL_REG, PIN_DATA_CTRL);
  Set32(m_PIN_DIR_REG, PIN_DATA_CTRL);
  if (drive)
    BusWrite16(m_GANG_SKT_p, value);
  else
    (void)BusRead16(m_GANG_SKT_p);
  Clr32(m_PIN_DIR_REG, PIN_DATA_CTRL);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, UCHAR dut_mask) {
  if (!IsDUTSpecificCESupported()) return Fail(ERR_ASSERT, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
  // Each pin owns a group of four bits, one per socket. Pin 227 with a socket mask of 0x5 changes
  // the bits 0x500. Ids 4 and 8 share one group.
  int shift;
  switch (unsigned(pin)) {
    case 225: shift = 0; break;
    case 226: shift = 4; break;
    case 227: shift = 8; break;
    case 228: shift = 12; break;
    case 4:
    case 8: shift = 16; break;
    case 26: shift = 20; break;
    default: return Fail(ERR_ARG_RANGE, __LINE__, nullptr);
  }
  const ULONG bits = ULONG(dut_mask & 0xF) << shift;
  if (level == PIN_HIGH)
    Set32(m_EXT_PIN_REG, bits);
  else if (level == PIN_LOW)
    Clr32(m_EXT_PIN_REG, bits);
  else
    Fail(ERR_ARG_RANGE, __LINE__, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
  if (!IsDUTSpecificCESupported()) return Fail(ERR_ASSERT, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
  if (!on) return Clr16(m_EXT_PIN_CFG_REG, 0x4000);
  // Pairs a configuration bit, which tells that a pin is wired, with that pin's group of four
  // level bits as used by ExtPinSet. A configuration of 0x18 selects 0x0F and 0xF0, so the levels
  // become 0xFF.
  static const struct {
    USHORT wired;
    ULONG levels;
  } kPins[] = {{0x4, 0xF0000}, {0x8, 0xF}, {0x10, 0xF0}, {0x20, 0xF00}, {0x40, 0xF000}, {0x8000, 0xF00000}};
  const USHORT cfg = BusRead16(m_EXT_PIN_CFG_REG);
  ULONG levels = 0;
  for (const auto& p : kPins)
    if (cfg & p.wired) levels |= p.levels;
  // The levels are written before the enable bit, so the wired pins come up high instead of
  // showing whatever the register held before.
  BusWrite32(m_EXT_PIN_REG, levels);
  Set16(m_EXT_PIN_CFG_REG, 0x4000);
}

void NANDHardwareAPI::RestoreHWDefaults() {
  // Without a host the register map was never set up: there is no hardware to restore.
  if (!m_flashapi_p) return;
  // Initialize can give up on the FPGA version before it reaches its own binding step, and the
  // destructor still comes through here, so the library has to be bound before it is used.
  EnsureBinding(m_flashapi_p);
  LM_Phapi::SetNandLegacyMode(false);
  LM_Phapi::SetFPGAAccessWS(-1);
  m_flashapi_p->HWModeSet(0);
  Clr16(m_PROG_CTRL_REG, PROGCTRL_PER_DUT_CE);
  if (m_speedup) {
    SM_ResetSwitchMask();
    SM_Clear();
  }
}

void NANDHardwareAPI::SetFPGADefaults() {
  const BusAddr regs[] = {m_SM_COUNT_REG, m_SM_START_ADDR_REG, m_SM_SWITCH_MASK_REG[0], m_SM_SWITCH_MASK_REG[1],
                          m_SM_SWITCH_MASK_REG[2], m_SM_PIN_SEL_REG};
  for (BusAddr r : regs) BusWrite32(r, 0);
  SM_Clear();
  if (IsDUTSpecificCESupported()) ExtPinEnable(false);
  // The read-back waits until every register has been written and the state machine reset, so it
  // also catches a register that a later step disturbed.
  for (BusAddr r : regs)
    if (BusRead32(r) != 0) return Fail(ERR_ASSERT, __LINE__, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS* parms) {
  m_switch_mask[0] = 0;
  // Collects the whole configuration word: address count in bits 0 to 2, two-byte read in bit 4,
  // width in bits 8 to 10, wait states in bits 12 to 14. Five address bytes, two-byte read, 8-bit
  // data and 2 wait states give 0x2315.
  ULONG config = (parms->NumAddrBytes & 7) | (parms->TwoByteReadCmd ? 16 : 0);
  m_data_width = UCHAR(parms->DataWidth);
  if (parms->DataWidth == 8) {
    m_switch_mask[0] = 0xFF;
    // Offsets are in data units, not bytes. Up to revision 3 the second buffer starts 4096 bytes
    // in, which is 0x1000 units at 8 bits and 0x800 at 16. The same holds for the half offset,
    // 9216 against 4608.
    m_second_buf_offset = m_fpga_revision > 3 ? 0x4000 : 0x1000;
    m_rd_half_offset = 9216;
    config |= 0x300;
  } else if (parms->DataWidth == 16) {
    m_switch_mask[0] = 0xFFFF;
    m_second_buf_offset = m_fpga_revision > 3 ? 0x1000 : 0x800;
    m_rd_half_offset = 4608;
    config |= 0x400;
  } else {
    return Fail(ERR_ASSERT, __LINE__, "unsupported data width");
  }
  config |= (parms->WaitStates << 12) & 0x7000;
  BusWrite32(m_SM_COUNT_REG, config);
  BusWrite32(m_FPGA_BRAM_p, 0);  // another bus cycle between the write and its read-back
  const ULONG count = BusRead32(m_SM_COUNT_REG);
  if (count != config) return Fail(ERR_ASSERT, __LINE__, "SM_COUNT_REG verify fail");
  BusWrite32(m_SM_START_ADDR_REG, parms->PageSize & 0xFFFF);
  BusWrite32(m_FPGA_BRAM_p, 0);
  const ULONG start = BusRead32(m_SM_START_ADDR_REG);
  if (start != (parms->PageSize & 0xFFFF)) return Fail(ERR_ASSERT, __LINE__, "m_SM_START_ADDR_REG verify fail");
  dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n", int(start & 0xFFFF),
            int(count & 7), int((count >> 4) & 1), int((count >> 12) & 7));
  const bool accelerated = m_speedup && (m_fpga_version == 0xF110 || m_fpga_version == 0xF111);
  if (accelerated && m_fpga_revision >= 6) {
    // The register counts clocks at 48 MHz, so a delay of 10 microseconds is written as 480.
    // Nand-RD never gets here, as its general revision is zero.
    BusWrite32(m_SM_BUSYWAIT_REG, parms->uSdelayBusyPoll * 48);
    dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", int(BusRead32(m_SM_BUSYWAIT_REG)));
  } else if (parms->uSdelayBusyPoll) {
    dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
              int(parms->uSdelayBusyPoll));
  }
}

// ---------------------------------------------------------------- self tests

void NANDHardwareAPI::FPGARegisterTest() {
  dbgprintf("FPGARegisterTest\n");
  const BusAddr regs[7] = {m_COMP_DATA_REG,  m_DUT_DATA_REG[0], m_DUT_DATA_REG[1], m_DUT_DATA_REG[2],
                           m_DUT_DATA_REG[3], m_DUT_DATA_SEL_REG, m_PIN_AUX_REG};
  // The patterns move on from one run to the next.
  static USHORT s_patterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                  0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
  // These are live registers, so their contents are saved here and put back before the result is
  // judged.
  USHORT saved[7];
  for (int r = 0; r < 7; ++r) saved[r] = BusRead16(regs[r]);
  int code = 0;
  for (int pass = 0; pass < 1000; ++pass) {
    for (int k = 0; k < 4; ++k) {
      // All seven registers are written before any is read, each with a different entry of the
      // table, so that two registers answering to the same address show up. The index k + r
      // reaches 9 at most.
      for (int r = 0; r < 7; ++r) BusWrite16(regs[r], s_patterns[k + r]);
      for (int r = 0; r < 7; ++r) {
        // In the last register, the pin auxiliary one, just the low byte is compared.
        const USHORT mask = r == 6 ? 0x00FF : 0xFFFF;
        // The code is the register's position plus one. The loops do not stop on an error, so it
        // names the last mismatch found.
        if ((BusRead16(regs[r]) ^ s_patterns[k + r]) & mask) code = r + 1;
      }
    }
    for (USHORT& p : s_patterns) ++p;
  }
  for (int r = 0; r < 7; ++r) BusWrite16(regs[r], saved[r]);
  if (code) {
    return FailF(ERR_ASSERT, __LINE__, "FPGARegisterTest failed - code %d\n", code);
  }
  FPGATest_BRAM();
}

// Tests the page RAMs with multiples of the word index, then with fixed fills that random
// additions keep changing. The code in the report names the RAM. Codes 1 and 50 are the first page
// RAM, 51 is the address RAM, and 2 and 52 the second page RAM, while on Nand-RD codes 2 and 3
// both mean its single RAM.
void NANDHardwareAPI::FPGATest_BRAM() {
  dbgprintf("FPGATest_BRAM\n");
  const bool rd = IsRD();
  const ULONG bytes = rd ? RD_PAGE_RAM_SIZE : 16384;
  ULONG* buf = static_cast<ULONG*>(m_flashapi_p->MemAlloc(bytes));
  if (!buf) return Fail(ERR_ASSERT, __LINE__, "FPGATest_BRAM: unable to allocate the test buffer");
  static const ULONG kFill[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                 0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
  const ULONG words = bytes / 4;
  for (ULONG j = 0; j < words; ++j) buf[j] = kFill[j % 8];

  const bool two_rams = !rd && m_fpga_revision >= 4;
  const ULONG ram_words = rd ? RD_PAGE_RAM_SIZE / 4 : 2048;
  // Both vectors hold one RAM's worth of words, so roundtrip must not be given more than
  // ram_words.
  std::vector<ULONG> out(ram_words), back(ram_words);
  // Writes `src` into a RAM and reads it back: true when it came back unchanged.
  auto roundtrip = [&](BusAddr ram, const ULONG* src, ULONG n) {
    BusWriteBlock(ram, src, n * 4);
    BusReadBlock(ram, back.data(), n * 4);
    return std::memcmp(src, back.data(), n * 4) == 0;
  };

  int code = 0;
  for (ULONG i = 0; i < 1000 && !code; ++i) {
    for (ULONG j = 0; j < ram_words; ++j) out[j] = j * i;
    if (!roundtrip(m_FPGA_BRAM_p, out.data(), ram_words)) {
      code = rd ? 2 : 1;
      break;
    }
    if (two_rams) {
      for (ULONG j = 0; j < ram_words; ++j) out[j] = j * (i + 1);
      if (!roundtrip(m_FPGA_BRAM3_p, out.data(), ram_words)) code = 2;
    }
  }
  for (int it = 0; it < 100 && !code; ++it) {
    if (rd) {
      if (!roundtrip(m_FPGA_BRAM_p, buf, words)) code = 3;
    } else {
      if (!roundtrip(m_FPGA_BRAM_p, buf, 2048)) code = 50;
      else if (!roundtrip(m_SM_ADDR_RAM_p, buf, 16)) code = 51;
      else if (two_rams && !roundtrip(m_FPGA_BRAM3_p, buf + 2048, 2048)) code = 52;
    }
    for (ULONG j = 0; j < words; ++j) buf[j] += ULONG(std::rand());
  }

  // The RAMs are left zeroed after a failure as well as after a pass, and the test buffer is
  // returned before the failure is reported.
  std::fill(out.begin(), out.end(), 0);
  BusWriteBlock(m_FPGA_BRAM_p, out.data(), ram_words * 4);
  if (two_rams) BusWriteBlock(m_FPGA_BRAM3_p, out.data(), ram_words * 4);
  BusWriteBlock(m_SM_ADDR_RAM_p, out.data(), 16 * 4);
  m_flashapi_p->MemFree(buf);
  if (code) {
    FailF(ERR_ASSERT, __LINE__, "Reset to solve: BRAM failed - code %d", code);
  }
}

// ---------------------------------------------------------------- software bus cycles

void NANDHardwareAPI::SetCLE(bool on) { on ? Set32(m_PIN_CTRL_REG, m_cle_mask) : Clr32(m_PIN_CTRL_REG, m_cle_mask); }

void NANDHardwareAPI::SetALE(bool on) { on ? Set32(m_PIN_CTRL_REG, m_ale_mask) : Clr32(m_PIN_CTRL_REG, m_ale_mask); }

// The gang address reaches all sockets in one cycle. CLE is high for just that cycle, so the next
// write is data again.
void NANDHardwareAPI::CommandWrite(USHORT cmd) {
  SetCLE(true);
  BusWrite16(m_GANG_SKT_p, cmd);
  SetCLE(false);
}

void NANDHardwareAPI::AddressWrite(USHORT value) {
  SetALE(true);
  BusWrite16(m_GANG_SKT_p, value);
  SetALE(false);
}

void NANDHardwareAPI::GangWrite(USHORT value) { BusWrite16(m_GANG_SKT_p, value); }

// The read is itself a bus cycle: the devices output a unit, and the answer tells which sockets
// differ from the value last given to CompareDataSet.
USHORT NANDHardwareAPI::GangMismatch() { return USHORT(BusRead16(m_GANG_SKT_p) & 0x0F); }

void NANDHardwareAPI::CompareDataSet(USHORT value) { BusWrite16(m_COMP_DATA_REG, value); }

USHORT NANDHardwareAPI::CompareDataGet() { return BusRead16(m_COMP_DATA_REG); }

USHORT NANDHardwareAPI::SingleRead() { return BusRead16(m_SINGLE_SKT_p); }

void NANDHardwareAPI::SingleReadRepeat(USHORT* dst, ULONG count) { BusReadRepeat16(m_SINGLE_SKT_p, dst, count); }

// Selecting all ones makes a gang write take each socket's data from its own register. The
// returned selection has to be handed to PerDutRestore, or later gang writes would go on using
// those registers.
USHORT NANDHardwareAPI::PerDutSelect() {
  const USHORT sel = BusRead16(m_DUT_DATA_SEL_REG);
  BusWrite16(m_DUT_DATA_SEL_REG, 0xFFFF);
  return sel;
}

void NANDHardwareAPI::PerDutCycle(const USHORT units[4]) {
  for (int d = 0; d < 4; ++d) BusWrite16(m_DUT_DATA_REG[d], units[d]);
  // This write just supplies the strobe; the data comes from the four registers loaded above.
  BusWrite16(m_GANG_SKT_p, 0);
}

void NANDHardwareAPI::PerDutRestore(USHORT selection) {
  BusWrite16(m_DUT_DATA_SEL_REG, selection);
  PerDutClear();
}

USHORT NANDHardwareAPI::ProgCtrlGet() { return BusRead16(m_PROG_CTRL_REG); }

// ctrl is the value from ProgCtrlGet, which the caller can read once for many compares. The
// per-socket compare bit is on for a single read and then removed. The expected values stay in the
// data registers until PerDutClear.
USHORT NANDHardwareAPI::PerDutCompare(const USHORT expected[4], USHORT ctrl) {
  for (int d = 0; d < 4; ++d) BusWrite16(m_DUT_DATA_REG[d], expected[d]);
  BusWrite16(m_PROG_CTRL_REG, USHORT(ctrl | PROGCTRL_PER_DUT_COMPARE));
  const USHORT mismatch = GangMismatch();
  BusWrite16(m_PROG_CTRL_REG, ctrl);
  return mismatch;
}

void NANDHardwareAPI::PerDutClear() {
  for (int d = 0; d < 4; ++d) BusWrite16(m_DUT_DATA_REG[d], 0);
}

ULONG NANDHardwareAPI::SM_BitErrorsGet() { return BusRead32(m_SM_BITERR_REG); }

// One address cycle that gives each socket its own value, so the sockets can work on different
// addresses. A full address takes one call per cycle. The selection is saved and restored here, so
// PerDutSelect is not needed around it.
void NANDHardwareAPI::AddrWriteSet(const USHORT* values) {
  for (int d = 0; d < 4; ++d) BusWrite16(m_DUT_DATA_REG[d], values[d]);
  const USHORT sel = BusRead16(m_DUT_DATA_SEL_REG);
  BusWrite16(m_DUT_DATA_SEL_REG, 0xFFFF);
  SetALE(true);
  BusWrite16(m_GANG_SKT_p, 0);
  SetALE(false);
  BusWrite16(m_DUT_DATA_SEL_REG, sel);
  for (int d = 0; d < 4; ++d) BusWrite16(m_DUT_DATA_REG[d], 0);
}

void NANDHardwareAPI::DataWriteBuff8(const UCHAR* buffer, ULONG length) {
  USHORT run[kRunUnits];
  for (ULONG i = 0; i < length;) {
    // Bytes are widened to 16-bit units in a buffer on the stack, 256 at a time: 600 bytes go out
    // as 256, 256 and 88. A length of zero causes no bus cycle.
    const ULONG n = length - i < kRunUnits ? length - i : ULONG(kRunUnits);
    for (ULONG k = 0; k < n; ++k) run[k] = buffer[i + k];
    BusWriteRepeat16(m_GANG_SKT_p, run, n);
    i += n;
  }
}

void NANDHardwareAPI::DataWriteBuff16(const USHORT* buffer, ULONG length) {
  BusWriteRepeat16(m_GANG_SKT_p, buffer, length);
}

USHORT NANDHardwareAPI::DataCompareBuff8(const UCHAR* buffer, ULONG length) {
  return PlainCompare(*this, buffer, length);
}

USHORT NANDHardwareAPI::DataCompareBuff16(const USHORT* buffer, ULONG length) {
  return PlainCompare(*this, buffer, length);
}

USHORT NANDHardwareAPI::DataCompareBuff8(const UCHAR* buffer, ULONG length, int allowance, ULONG* record) {
  return CountingCompare(*this, buffer, length, allowance, record);
}

USHORT NANDHardwareAPI::DataCompareBuff16(const USHORT* buffer, ULONG length, int allowance, ULONG* record) {
  return CountingCompare(*this, buffer, length, allowance, record);
}

// ---------------------------------------------------------------- block RAM and state machine

BusAddr NANDHardwareAPI::PageBuffer(bool buffer1) const {
  if (!buffer1) return m_FPGA_BRAM_p;
  // Where both buffers share one RAM, the second starts 4096 bytes in, so data longer than that in
  // the first buffer would overwrite it.
  return (m_fpga_revision > 3 || IsRD()) ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p + 4096;
}

void NANDHardwareAPI::CopyData2BRAM(const UCHAR* buffer, bool buffer1, ULONG length) {
  const BusAddr dst = PageBuffer(buffer1);
  // For 2114 bytes, 2112 go as a block, and the last two are sent in one more word filled up with
  // 0xFF, the erased state, so the padding programs nothing.
  const ULONG whole = length & ~3u;
  BusWriteBlock(dst, buffer, whole);
  if (whole != length) {
    // The RAM takes whole words; the bytes past the caller's data go out erased.
    UCHAR tail[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(tail, buffer + whole, length - whole);
    BusWriteBlock(dst + whole, tail, 4);
  }
}

// Copies the masks prepared by InitPins and SM_InitNandParameters into the FPGA, so both must have
// run before.
void NANDHardwareAPI::SM_SetSwitchMask(int bram_mux, int data_input_sel) {
  for (int k = 0; k < 3; ++k) BusWrite32(m_SM_SWITCH_MASK_REG[k], m_switch_mask[k]);
  RD_DataInputSel(data_input_sel);
  RD_SetBRAM_Mux(bram_mux);
}

// Clears the registers but keeps the prepared masks in the object, so SM_SetSwitchMask can put
// them back without a new set-up.
void NANDHardwareAPI::SM_ResetSwitchMask() {
  for (int k = 0; k < 3; ++k) BusWrite32(m_SM_SWITCH_MASK_REG[k], 0);
  RD_DataInputSel(0);
  RD_SetBRAM_Mux(0);
}

void NANDHardwareAPI::RD_DataInputSel(int sel) {
  if (sel == 0)
    Clr32(m_SM_CTRL_REG, SM_DATA_INPUT_SEL);
  else if (sel == 1)
    Set32(m_SM_CTRL_REG, SM_DATA_INPUT_SEL);
  else
    Fail(ERR_ASSERT, __LINE__, "assert failed: false");
}

// The mode is a two-bit field at the top of the register. It is cleared first so that bits of the
// former mode cannot remain, then mode 2 sets bit 31.
void NANDHardwareAPI::RD_SetBRAM_Mux(int mode) {
  if (mode != 0 && mode != 2) return Fail(ERR_ASSERT, __LINE__, "assert failed: false");
  Clr32(m_MS_CTRL_REG, 0xC0000000u);
  if (mode == 2) Set32(m_MS_CTRL_REG, 0x80000000u);
}

// Resets the state machine and proves it. Compare and bit error results are lost as well, so they
// must be fetched before this call.
void NANDHardwareAPI::SM_Clear() {
  Set32(m_SM_CTRL_REG, SM_RESET);
  // Hold the reset for one tick of the board counter (bounded, should the counter stand still).
  const USHORT t0 = BusRead16(kFreeRunCounter);
  for (int i = 0; i < kCounterWaitReads && BusRead16(kFreeRunCounter) == t0; ++i) {
  }
  BusWrite32(m_SM_CTRL_REG, 0);
  BusWrite32(m_SM_START_ADDR_REG, 0);
  const ULONG ctrl = BusRead32(m_SM_CTRL_REG);
  // The busy bit is tested ahead of the whole register to give the more exact message.
  if (ctrl & 1) return Fail(ERR_ASSERT, __LINE__, "Clear: SM busy fail");
  if (ctrl != 0) return Fail(ERR_ASSERT, __LINE__, "Clear: SM reset failed");
  if (BusRead32(m_SM_COMP_Q_REG) != 0) return Fail(ERR_ASSERT, __LINE__, "Clear: Compare result reset failed");
  if (BusRead32(m_SM_BITERR_REG) != 0) return Fail(ERR_ASSERT, __LINE__, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetNandAddr(const ULONG* addr, bool set1) {
  // Copies five words, so addr must point to at least that many. The second set starts at word 8,
  // which is byte 32 of the address RAM.
  BusWriteBlock(m_SM_ADDR_RAM_p + (set1 ? 8 * 4 : 0), addr, 5 * sizeof(ULONG));
}

void NANDHardwareAPI::SmStart(ULONG units, bool buffer1, ULONG start_bit) {
  // The second buffer's word carries its offset in the upper half. For 2048 units and an offset of
  // 0x1000 it is 0x30000800, against 0x00000800 for the first buffer. The units are added unmasked
  // there and must fit in 16 bits.
  const ULONG word = buffer1 ? ((units + SM_BUFFER1) | (m_second_buf_offset << 16)) : (units & 0xFFFF);
  BusWrite32(m_SM_START_ADDR_REG, word);
  if (IsRD()) BusWrite32(m_SM_BRAM_ADDR_REG, buffer1 ? m_rd_half_offset : 0);
  // The start bit goes last, because the operation begins with whatever the other registers hold
  // then. Nothing waits here; the GetResult methods do.
  Set32(m_SM_CTRL_REG, start_bit);
}

void NANDHardwareAPI::SM_DataWriteBuff8(ULONG units, bool buffer1) { SmStart(units, buffer1, SM_START_PROG); }

// The return value is 0 in all cases and says nothing about the data. SM_VerData_GetResult
// delivers the outcome.
int NANDHardwareAPI::SM_DataCompareBuff8(ULONG units, bool buffer1, bool first_form) {
  SmStart(units, buffer1, first_form ? SM_START_COMP1 : SM_START_COMP2);
  return 0;
}

// Turns the control register into a failure mask, so it must run before the reset pulse changes
// that register. A socket timeout is repeated in both halves of the byte: sockets 0 and 1 give
// 0x33. A machine that is still busy counts as a failure of all sockets, 0xFF.
UCHAR NANDHardwareAPI::SmFailure(const char* prefix) {
  const ULONG ctrl = BusRead32(m_SM_CTRL_REG);
  if (ctrl & 1) {
    dbgprintf("%sSM timeout\n", prefix);
    return 0xFF;
  }
  const UCHAR m = UCHAR((ctrl >> 4) & 0xF);
  if (m) {
    dbgprintf("%sDUT timeout, mask 0x%X\n", prefix, m);
    return UCHAR(m | (m << 4));
  }
  dbgprintf("%sunexpected failure \n", prefix);
  return 0xFF;
}

// Unlike SM_Clear, this keeps the other control bits, such as the data input selection, and
// neither waits nor checks.
void NANDHardwareAPI::SmPulseReset() {
  Set32(m_SM_CTRL_REG, SM_RESET);
  Clr32(m_SM_CTRL_REG, SM_RESET);
}

namespace {
// The limit is a number of reads, not a time. The low byte holds the busy bit and the four socket
// timeout bits, so a timed-out socket also uses up the polls before false is returned.
bool SmDone(BusAddr ctrl, long polls) {
  for (long i = 0; i < polls; ++i)
    if ((BusRead32(ctrl) & 0xFF) == 0) return true;
  return false;
}
}  // namespace

UCHAR NANDHardwareAPI::SM_ProgData_GetResult() {
  if (SmDone(m_SM_CTRL_REG, 1000001)) return 0;
  const UCHAR result = SmFailure("ProgData_GetResult: ");
  SmPulseReset();
  return result;
}

UCHAR NANDHardwareAPI::SM_VerData_GetResult() {
  ULONG result = 0;
  if (!SmDone(m_SM_CTRL_REG, 100001)) {
    result = SmFailure("VerData_GetResult: ");
    // The compare result is collected before the reset pulse, because a reset clears it.
    result |= BusRead32(m_SM_COMP_Q_REG);
    SmPulseReset();
  }
  result |= BusRead32(m_SM_COMP_Q_REG);
  // Eight bits are valid. A larger value is reported, and its low byte is still returned.
  if (result > 0xFF) {
    dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", unsigned(result));
    Fail(ERR_ASSERT, __LINE__, "VerData_GetResult: invalid SM_COMP_Q_REG");
  }
  return UCHAR(result);
}

// The bit shares its register with the word SM_InitNandParameters writes whole, so this has to be
// set again after each call of that method.
void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
  on ? Set32(m_SM_COUNT_REG, SM_COUNT_INTERLEAVED) : Clr32(m_SM_COUNT_REG, SM_COUNT_INTERLEAVED);
}

// ---------------------------------------------------------------- streaming interface (Nand-RD)

namespace {
const ULONG MS_BUSY = 0x400, MS_CUR_BUFFER = 0x4000, MS_START = 0x20000,
            MS_WRAP = 0x800000, MS_UNITS = 0x3F000000u;
// The processor's read port of the streaming ring.
const BusAddr kRingReadPort = 0xFA824000u;
const long kMsDonePolls = 750002;
}  // namespace

// Starts a program or compare on data in the streaming ring. Here set1 picks the address set,
// while ring_addr gives the data position.
void NANDHardwareAPI::RD_StartOp(AlgorithmTypes::DEV_OP_E op, ULONG units, ULONG ring_addr, bool first_form,
                                 bool write_counts, bool set1) {
  if (BusRead32(m_SM_CTRL_REG) & 1) return Fail(ERR_ASSERT, __LINE__, "RD_StartOp: SM is busy!");
  const bool wide = m_data_width == 16;
  if (write_counts) {
    // The streaming counters take bytes while the state machine takes units, so 1024 units of 16
    // bits are written as 2048.
    const ULONG bytes = wide ? units * 2 : units;
    BusWrite32(m_MS_COUNT_REG[0], bytes);
    BusWrite32(m_MS_COUNT_REG[1], bytes);
  }
  BusWrite32(m_SM_START_ADDR_REG, (units & 0xFFFF) + (set1 ? SM_BUFFER1 : 0));
  // Callers may let the address grow past the end of the ring. An address 64 bytes beyond one full
  // turn becomes 64, or 32 for 16-bit units.
  const ULONG ring = ring_addr % RD_PAGE_RAM_SIZE;
  BusWrite32(m_SM_BRAM_ADDR_REG, wide ? ring / 2 : ring);
  if (op == AlgorithmTypes::DEV_OP_PROGRAM)
    Set32(m_SM_CTRL_REG, SM_START_PROG);
  else
    Set32(m_SM_CTRL_REG, first_form ? SM_START_COMP1 : SM_START_COMP2);
}

void NANDHardwareAPI::RD_CopyBRAMBuffer(UCHAR* dst, ULONG bytes, ULONG ring_addr, bool write_counts) {
  if (bytes % 4) return Fail(ERR_ASSERT, __LINE__, "assert failed: (nBytes%4)==0");
  if (ring_addr % 4) return Fail(ERR_ASSERT, __LINE__, "assert failed: (byte_addr%4)==0");
  if (write_counts) {
    BusWrite32(m_MS_COUNT_REG[0], bytes);
    BusWrite32(m_MS_COUNT_REG[1], bytes);
  }
  for (ULONG k = 0; k < bytes / 4; ++k) {
    // The wrap is applied to each word, so a copy of 16 bytes that starts 8 before the end takes
    // its last two words from the start of the ring. The memcpy spares dst any alignment.
    const ULONG word = BusRead32(kRingReadPort + (ring_addr + 4 * k) % RD_PAGE_RAM_SIZE);
    std::memcpy(dst + 4 * k, &word, 4);
  }
}

void NANDHardwareAPI::SD_MassStorageWaitDone() {
  ULONG ctrl = BusRead32(m_MS_CTRL_REG);
  for (long i = 1; i < kMsDonePolls && (ctrl & MS_BUSY); ++i) ctrl = BusRead32(m_MS_CTRL_REG);
  if (ctrl & MS_BUSY) return Fail(ERR_PARAM, __LINE__, nullptr);
  // The three bits from 0x800 to 0x2000 are failure flags, taken from the same read that showed
  // the transfer finished.
  for (ULONG bit = 0x800; bit <= 0x2000; bit <<= 1)
    if (ctrl & bit) return Fail(ERR_PARAM, __LINE__, nullptr);
}

ULONG NANDHardwareAPI::MsUnitsField(int units, int line) {
  // The field holds units less one in six bits: a count outside 1 to 64 would spill into the
  // neighbouring control bits.
  if (units < 1 || units > 64) Fail(ERR_ASSERT, line, "assert failed: (nNumPages_MS >= 1) && (nNumPages_MS <= 64)");
  // 16 pages give 15 << 24, or 0x0F000000. The line argument is the caller's, so a report points
  // there.
  return ULONG(units - 1) << 24;
}

void NANDHardwareAPI::SD_MassStorageLoad(int units) {
  const ULONG ctrl = BusRead32(m_MS_CTRL_REG);
  if (ctrl & MS_BUSY) return Fail(ERR_PARAM, __LINE__, nullptr);
  // Count and start bit go out in one write, so the transfer cannot begin with the former count.
  BusWrite32(m_MS_CTRL_REG, (ctrl & ~MS_UNITS) | MsUnitsField(units, __LINE__) | MS_START);
}

// The argument's type chooses the overload: true selects the second buffer, while 1 means a count
// of one page. This form keeps the count already in the register, as set by
// SD_MassStorageSetNumPages, and does not check for a running transfer.
void NANDHardwareAPI::SD_MassStorageLoad(bool buffer1) {
  const ULONG ctrl = BusRead32(m_MS_CTRL_REG);
  BusWrite32(m_MS_CTRL_REG, (buffer1 ? ctrl | MS_CUR_BUFFER : ctrl & ~MS_CUR_BUFFER) | MS_START);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int units) {
  const ULONG field = MsUnitsField(units, __LINE__);
  BusWrite32(m_MS_CTRL_REG, (BusRead32(m_MS_CTRL_REG) & ~MS_UNITS) | field);
}

void NANDHardwareAPI::RD_MassStorageSetAddrWrapMode(int on) {
  on ? Set32(m_MS_CTRL_REG, MS_WRAP) : Clr32(m_MS_CTRL_REG, MS_WRAP);
}

bool NANDHardwareAPI::RD_MassStorageGetCurrentBRAMBuffer() { return (BusRead32(m_MS_CTRL_REG) & MS_CUR_BUFFER) != 0; }

void NANDHardwareAPI::RD_MassStorageSetBRAMAddr(ULONG byte_addr) {
  if (BusRead32(m_MS_CTRL_REG) & MS_BUSY) return Fail(ERR_PARAM, __LINE__, "SM_BUSY\n");
  // The register holds twice the byte address, so 0x1000 is written as 0x2000.
  const ULONG value = byte_addr * 2;
  BusWrite32(m_MS_BRAM_ADDR_REG, value);
  // Ten further reads make sure that the streaming side did not turn busy as the address was
  // written.
  for (int i = 0; i < 10; ++i) {
    if (!(BusRead32(m_MS_CTRL_REG) & MS_BUSY)) continue;
    return FailF(ERR_PARAM, __LINE__, "SM_BUSY: i=%03d\n", i);
  }
  for (int i = 0; i < 10000; ++i) {
    // The low three bits are left out of the comparison, which amounts to byte addresses less than
    // 4 apart. The value has to hold for all 10000 reads; a single deviation is reported with its
    // index.
    if (((BusRead32(m_MS_BRAM_ADDR_REG) ^ value) & ~7u) == 0) continue;
    return FailF(ERR_PARAM, __LINE__, "i=%03d\n", i);
  }
}

// Puts back the streaming settings: no address wrap, pins released from the state machine, 16
// pages per transfer. It does not reset the state machine; SM_Clear does that.
void NANDHardwareAPI::RD_Reset() {
  RD_MassStorageSetAddrWrapMode(0);
  SM_ResetSwitchMask();
  SD_MassStorageSetNumPages(16);
}
