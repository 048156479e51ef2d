/*
 * Models the NAND controller as a bus target: WindowOf sorts each address, and the access then
 * becomes a device cycle, a control register action or a plain memory access. Software cycles
 * through the gang and single windows take their kind, DUT selection and compare values from
 * registers the host has set beforehand. A start bit in the state machine's control register runs
 * a whole page program or compare at once, inside that write. Streaming loads fill a ring in block
 * RAM, from which the state machine takes its page data on the Nand-RD variant. Cycles and busy
 * times add up along all these paths to the simulated job time.
 */
#include "sim/SimFpga.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sim/SimAddressMap.h"
#include "sim/SimBoard.h"
#include "sim/SimHost.h"

namespace sim {

namespace {
// Equal to the board's own page size, which the cached m_regs and m_brams pointers and the
// single-page block copies depend on.
const uint32_t kPage = 0x10000;
// Register ids with a meaning for the model.
const int kIdPinCtrl = 4, kIdDutMode = 6, kIdDataSel = 7, kIdPinDir = 8, kIdVersion = 12, kIdReadBack = 13,
          kIdProgCtrl = 26;
const uint16_t kProgCtrlPerDutCE = 0x100, kProgCtrlPerDutCompare = 0x8;
const uint32_t kPinDirDataDrive = 0x40;
// kSmStartCompare covers two bits, and either one starts a compare. kSmReset is also one of the
// kSmLatched bits, so it stays readable after the reset has been done.
const uint32_t kSmStartProgram = 0x100, kSmStartCompare = 0x600, kSmReset = 0x10000, kSmLatched = 0x30000;
const uint32_t kSmTimeout = 0x01;
const uint32_t kStartBuffer1 = 0x20000000u;
const size_t kChunk = 4096;
// Streaming control register bits.
const uint32_t kMsBusy = 0x400, kMsErrors = 0x3800, kMsStart = 0x20000, kMsWrap = 0x800000, kMsCurBuffer = 0x4000;
const uint32_t kMsUnit = 512;
}  // namespace

SimFpga::SimFpga(SimBoard* board, SimNand* duts) : m_board(board) {
  for (int d = 0; d < 4; ++d) m_duts[d] = &duts[d];
  // These pointers can be kept for the model's lifetime because the board never moves a page once
  // it exists. They must be set before SetVersion, which stores through m_regs.
  m_regs = board->Mem(kFpgaBase, kPage);
  m_brams = board->Mem(kFpgaBase + kPage, kPage);
  board->MapDevice(kFpgaBase, kFpgaRegionSize, this);
  board->MapDevice(kFreeRunCounter & ~BusAddr(3), 4, this);
  board->MapDevice(kMsCtrl, 4, this);
  board->MapDevice(kRingReadPort, kRdBramSize, this);
  SetVersion(kVersionAccel, 6);
}

SimFpga::~SimFpga() { m_board->UnmapDevice(this); }

void SimFpga::SetVersion(uint16_t version, uint8_t revision) {
  Store32(RegisterAddr(kIdVersion) - kFpgaBase, uint32_t(revision) << 24 | version);
}

void SimFpga::StickBits(BusAddr addr, uint32_t mask, uint32_t value) {
  uint32_t off = uint32_t(addr - kFpgaBase) & ~3u;
  // The value is masked here so that ApplyStuck can simply OR it in. The call below makes the
  // stuck bits visible at once, without waiting for the next store.
  m_stuck[off] = {mask, value & mask};
  ApplyStuck(off, 4);
}

void SimFpga::ProtocolError(const std::string& what) {
  // An error only counts up and replaces the previous text; the simulation runs on, and the caller
  // decides what becomes of the access.
  ++m_protocol_errors;
  m_last_error = what;
}

// ---------------------------------------------------------------- storage

SimFpga::Window SimFpga::WindowOf(BusAddr addr) const {
  // These range tests need unsigned subtraction: an address below the base wraps to a huge
  // distance and fails the test.
  if (addr - (kFreeRunCounter & ~BusAddr(3)) < 4) return COUNTER;
  if (addr - BusAddr(kMsCtrl) < 4) return MS_CTRL;
  if (addr - BusAddr(kRingReadPort) < kRdBramSize) return RING_PORT;
  BusAddr off = addr - kFpgaBase;
  if (off >= kGangWindow - kFpgaBase && off < kGangWindow - kFpgaBase + kPage) return GANG;
  if (off >= kSingleWindow - kFpgaBase && off < kSingleWindow - kFpgaBase + kPage) return SINGLE;
  return PLAIN;
}

uint8_t* SimFpga::RegPtr(uint32_t offset) {
  if (offset < kPage) return m_regs + offset;
  // Offsets past the two cached pages, such as the compare registers at 0x40000, are looked up
  // through the board.
  if (offset - kPage < kPage) return m_brams + (offset - kPage);
  return m_board->Mem(kFpgaBase + offset, 4);
}
uint8_t* SimFpga::PlainPtr(BusAddr addr) { return RegPtr(uint32_t(addr - kFpgaBase)); }
uint32_t SimFpga::Reg32(uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, RegPtr(offset), 4);
  return v;
}
uint16_t SimFpga::Reg16(uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, RegPtr(offset), 2);
  return v;
}
uint16_t SimFpga::IdReg16(int id) { return Reg16(RegisterAddr(id) - kFpgaBase); }

void SimFpga::ApplyStuck(uint32_t offset, size_t bytes) {
  if (m_stuck.empty()) return;
  // The search starts at the word that contains the offset, so narrow stores are covered too: a
  // 2-byte store at 0x82 checks the word at 0x80 and stops before 0x84.
  for (auto it = m_stuck.lower_bound(offset & ~3u); it != m_stuck.end() && it->first < offset + bytes; ++it) {
    uint8_t* p = m_board->Mem(kFpgaBase + it->first, 4);
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = (v & ~it->second.first) | it->second.second;
    std::memcpy(p, &v, 4);
  }
}

void SimFpga::Store32(uint32_t offset, uint32_t value) {
  // Goes straight to memory, past the checks in Write32. The model can therefore update result
  // registers that the bus may not write, and stuck bits still hold.
  std::memcpy(RegPtr(offset), &value, 4);
  ApplyStuck(offset, 4);
}
void SimFpga::Store16(uint32_t offset, uint16_t value) {
  std::memcpy(RegPtr(offset), &value, 2);
  ApplyStuck(offset, 2);
}

// ---------------------------------------------------------------- BusTarget

uint8_t SimFpga::Read8(BusAddr addr) {
  switch (WindowOf(addr)) {
    case GANG: return uint8_t(GangRead());
    case SINGLE: return uint8_t(SingleRead());
    case COUNTER: return uint8_t(Read16(addr));
    // Picks the addressed byte, lowest first. Each narrow read is a full status read and uses up
    // one pending busy read.
    case MS_CTRL: return uint8_t(MsCtrlRead() >> (8 * (addr - kMsCtrl)));
    case RING_PORT: {
      uint8_t b;
      RingRead(uint32_t(addr - kRingReadPort), &b, 1);
      return b;
    }
    default: return *PlainPtr(addr);
  }
}

uint16_t SimFpga::Read16(BusAddr addr) {
  switch (WindowOf(addr)) {
    case GANG: return GangRead();
    case SINGLE: return SingleRead();
    case COUNTER:
      // Time passes between two reads of the counter.
      if (!m_counter_stuck) ++m_counter;
      return m_counter;
    case MS_CTRL: return uint16_t(MsCtrlRead() >> (8 * (addr - kMsCtrl)));
    case RING_PORT: {
      uint16_t v;
      RingRead(uint32_t(addr - kRingReadPort), reinterpret_cast<uint8_t*>(&v), 2);
      return v;
    }
    default: {
      uint16_t v;
      std::memcpy(&v, PlainPtr(addr), 2);
      return v;
    }
  }
}

uint32_t SimFpga::Read32(BusAddr addr) {
  switch (WindowOf(addr)) {
    case PLAIN: {
      uint32_t v;
      std::memcpy(&v, PlainPtr(addr), 4);
      return v;
    }
    case MS_CTRL: return MsCtrlRead();
    case RING_PORT: {
      uint32_t v;
      RingRead(uint32_t(addr - kRingReadPort), reinterpret_cast<uint8_t*>(&v), 4);
      return v;
    }
    // The gang and single windows and the counter are 16 bits wide, so a 32-bit read makes one
    // access and leaves the upper half zero.
    default: return Read16(addr);
  }
}

void SimFpga::Write8(BusAddr addr, uint8_t value) {
  switch (WindowOf(addr)) {
    case GANG: return GangWrite(value);
    case SINGLE: return SingleWrite(value);
    case COUNTER:
    case RING_PORT: return;  // the ring's processor port only reads
    case MS_CTRL: return ProtocolError("streaming control register written in bytes");
    default:
      *PlainPtr(addr) = value;
      ApplyStuck(uint32_t(addr - kFpgaBase), 1);
  }
}

void SimFpga::Write16(BusAddr addr, uint16_t value) {
  switch (WindowOf(addr)) {
    case GANG: return GangWrite(value);
    case SINGLE: return SingleWrite(value);
    case COUNTER:
    case RING_PORT: return;
    case MS_CTRL: return ProtocolError("streaming control register written in halfwords");
    default:
      // The halfword is joined with the stored upper half, so the latched bits survive and a start
      // bit in the lower half still takes effect.
      if (addr == kFpgaBase + kSmCtrl) return SmCtrlWrite((Reg32(kSmCtrl) & 0xFFFF0000u) | value);
      Store16(uint32_t(addr - kFpgaBase), value);
  }
}

void SimFpga::Write32(BusAddr addr, uint32_t value) {
  switch (WindowOf(addr)) {
    case GANG: return GangWrite(uint16_t(value));
    case SINGLE: return SingleWrite(uint16_t(value));
    case COUNTER:
    case RING_PORT: return;
    case MS_CTRL: return MsCtrlWrite(value);
    default:
      if (addr == kFpgaBase + kSmCtrl) return SmCtrlWrite(value);
      if (addr == kFpgaBase + kSmCompQ || addr == kFpgaBase + kSmBitErr) return;  // results are read-only
      Store32(uint32_t(addr - kFpgaBase), value);
  }
}

void SimFpga::ReadBlock(BusAddr addr, void* dst, size_t bytes) {
  if (WindowOf(addr) == RING_PORT && bytes <= kRdBramSize - (addr - kRingReadPort))
    return RingRead(uint32_t(addr - kRingReadPort), static_cast<uint8_t*>(dst), bytes);
  // A direct copy is possible only if both ends are plain and lie in one page, because Mem's
  // pointer is good for a single page.
  if (WindowOf(addr) != PLAIN || WindowOf(addr + bytes - 1) != PLAIN || (addr & ~BusAddr(kPage - 1)) !=
      ((addr + bytes - 1) & ~BusAddr(kPage - 1)))
    return BusTarget::ReadBlock(addr, dst, bytes);
  std::memcpy(dst, m_board->Mem(addr, bytes), bytes);
}

void SimFpga::WriteBlock(BusAddr addr, const void* src, size_t bytes) {
  // A block that covers the state machine's control register may not be copied directly: the bytes
  // would reach memory without SmCtrlWrite seeing a start or reset bit.
  if (WindowOf(addr) != PLAIN || WindowOf(addr + bytes - 1) != PLAIN || (addr & ~BusAddr(kPage - 1)) !=
      ((addr + bytes - 1) & ~BusAddr(kPage - 1)) || (addr <= kFpgaBase + kSmCtrl && addr + bytes > kFpgaBase + kSmCtrl))
    return BusTarget::WriteBlock(addr, src, bytes);
  std::memcpy(m_board->Mem(addr, bytes), src, bytes);
  ApplyStuck(uint32_t(addr - kFpgaBase), bytes);
}

void SimFpga::ReadRepeat16(BusAddr addr, uint16_t* dst, size_t count) {
  if (WindowOf(addr) != SINGLE) return BusTarget::ReadRepeat16(addr, dst, count);
  int dut = ReadDUT();
  if (dut < 0 || m_duts[dut]->Wide()) return BusTarget::ReadRepeat16(addr, dst, count);
  uint8_t buf[kChunk];
  // An 8-bit device drives only the low byte; the upper lines keep the last value driven. With
  // 0xFF70 held, a data byte 0x12 reads as 0xFF12.
  uint16_t high = m_hold[dut] & 0xFF00;
  while (count) {
    size_t n = std::min(count, kChunk);
    m_duts[dut]->DataOutBlock(buf, n);
    for (size_t i = 0; i < n; ++i) dst[i] = uint16_t(high | buf[i]);
    m_cycles += n, dst += n, count -= n;
  }
}

void SimFpga::WriteRepeat16(BusAddr addr, const uint16_t* src, size_t count) {
  // The fast path: page data on the gang window, every DUT taking the written value.
  if (WindowOf(addr) != GANG || CycleKind() != DATA || IdReg16(kIdDataSel) != 0 || DriveOnly() ||
      !SoftwareCycleAllowed() || m_duts[0]->Wide())
    return BusTarget::WriteRepeat16(addr, src, count);
  UCHAR sel = Selected();
  uint8_t buf[kChunk];
  while (count) {
    size_t n = std::min(count, kChunk);
    for (size_t i = 0; i < n; ++i) buf[i] = uint8_t(src[i]);
    for (int d = 0; d < 4; ++d)
      if (sel & (1u << d)) m_duts[d]->DataInBlock(buf, n), m_hold[d] = src[n - 1];
    m_cycles += n, src += n, count -= n;
  }
}

// ---------------------------------------------------------------- software cycles

UCHAR SimFpga::Selected() {
  // Bits 12-15 of the mode register select the DUTs. With mode 0xF000 and pin bits 0x5 in per-DUT
  // chip-enable mode, the result is 0xA: the DUTs with index 1 and 3.
  UCHAR mask = UCHAR((IdReg16(kIdDutMode) >> 12) & 0xF);
  // In per-DUT chip-enable mode, bits 0-3 of the pin control register are the chip enables (1 = high).
  if (IdReg16(kIdProgCtrl) & kProgCtrlPerDutCE) mask &= UCHAR(~Reg32(RegisterAddr(kIdPinCtrl) - kFpgaBase) & 0xF);
  return mask;
}

bool SimFpga::SoftwareCycleAllowed() {
  // Software may use the pins only while all three switch masks are zero. Otherwise the error is
  // recorded here and callers drop the cycle.
  if (Reg32(kSmSwitchMask0) == 0 && Reg32(kSmSwitchMask1) == 0 && Reg32(kSmSwitchMask2) == 0) return true;
  ProtocolError("software bus cycle while the state machine holds the pins");
  return false;
}

bool SimFpga::DriveOnly() {
  // In this state a gang write only sets the levels on the data lines: m_hold changes for all four
  // DUTs, but no device sees a cycle.
  return (IdReg16(kIdProgCtrl) & kProgCtrlPerDutCE) && (Reg32(RegisterAddr(kIdPinDir) - kFpgaBase) & kPinDirDataDrive);
}

SimFpga::Cycle SimFpga::CycleKind() {
  uint32_t pins = Reg32(RegisterAddr(kIdPinCtrl) - kFpgaBase);
  bool cle = (pins & m_cle_bits) != 0, ale = (pins & m_ale_bits) != 0;
  if (cle && ale) ProtocolError("CLE and ALE both high");
  // With neither pin high it is a data cycle; with both high, the command wins after the error is
  // recorded.
  return cle ? CMD : ale ? ADDR : DATA;
}

void SimFpga::CycleOn(int dut, Cycle kind, uint16_t value) {
  // The whole word is held even for commands and addresses, which pass only their low byte on,
  // since later reads may need the upper lines.
  m_hold[dut] = value;
  SimNand& n = *m_duts[dut];
  if (kind == CMD) n.Command(uint8_t(value));
  else if (kind == ADDR) n.Address(uint8_t(value));
  else n.DataInWord(value);
}

// Devices work in parallel: the gang's time is the longest operation started.
void SimFpga::CollectBusy() {
  uint32_t longest = 0;
  // Every device is asked, selected or not. Started times of 200, 0, 700 and 650 us add 700 us to
  // the job.
  for (SimNand* n : m_duts) longest = std::max(longest, n->TakeStartedUs());
  m_busy_us += longest;
}

void SimFpga::GangWrite(uint16_t value) {
  if (!SoftwareCycleAllowed()) return;
  if (DriveOnly()) {
    for (uint16_t& h : m_hold) h = value;
    return;
  }
  // One bus cycle reaches all selected DUTs together, so it counts once however many there are.
  ++m_cycles;
  Cycle kind = CycleKind();
  UCHAR sel = Selected();
  uint16_t data_sel = IdReg16(kIdDataSel);
  // Bits set in the data select come from the DUT's own register (ids 0-3), the rest from the bus:
  // 0x1234 with select 0x00FF and register 0xABCD gives 0x12CD.
  for (int d = 0; d < 4; ++d)
    if (sel & (1u << d)) CycleOn(d, kind, uint16_t((value & ~data_sel) | (IdReg16(d) & data_sel)));
  if (kind == CMD) CollectBusy();
}

uint16_t SimFpga::GangRead() {
  if (!SoftwareCycleAllowed() || DriveOnly()) return 0;
  ++m_cycles;
  UCHAR sel = Selected();
  bool per_dut = (IdReg16(kIdProgCtrl) & kProgCtrlPerDutCompare) != 0;
  // Bits set in the mask register are left out of the compare: a read word 0xFF5A matches an
  // expected 0x005A when the mask is 0xFF00.
  uint16_t expected = Reg16(kCompareData - kFpgaBase), ignored = Reg16(kCompareMask - kFpgaBase);
  uint16_t mismatch = 0;
  for (int d = 0; d < 4; ++d) {
    if (!(sel & (1u << d))) continue;
    uint16_t word = m_duts[d]->DataOutWord(m_hold[d]);
    // Each DUT's word is kept in its own read-back register, so the host can see what was read and
    // not just the verdict.
    Store16(RegisterAddr(kIdReadBack + d) - kFpgaBase, word);
    uint16_t exp = per_dut ? IdReg16(d) : expected;
    if ((word ^ exp) & ~ignored) mismatch |= uint16_t(1u << d);
  }
  // Bit d is set for a DUT that differs. Zero means no selected DUT differed, which is also the
  // answer when none is selected.
  return mismatch;
}

int SimFpga::ReadDUT() {
  // Bits 8-9 of the mode register name the DUT. Its selection matters only in per-DUT chip-enable
  // mode: mode 0x1100 gives DUT index 1 normally, but -1 in that mode, since only index 0 is
  // selected.
  int dut = (IdReg16(kIdDutMode) >> 8) & 3;
  return (Selected() & (1u << dut)) || !(IdReg16(kIdProgCtrl) & kProgCtrlPerDutCE) ? dut : -1;
}

void SimFpga::SingleWrite(uint16_t value) {
  if (!SoftwareCycleAllowed()) return;
  int dut = ReadDUT();
  if (dut < 0) return;
  ++m_cycles;
  Cycle kind = CycleKind();
  CycleOn(dut, kind, value);
  if (kind == CMD) CollectBusy();
}

uint16_t SimFpga::SingleRead() {
  if (!SoftwareCycleAllowed()) return 0;
  int dut = ReadDUT();
  // With no DUT enabled the read gives all ones and counts no cycle.
  if (dut < 0) return 0xFFFF;
  ++m_cycles;
  return m_duts[dut]->DataOutWord(m_hold[dut]);
}

// ---------------------------------------------------------------- page state machine

void SimFpga::SmCtrlWrite(uint32_t value) {
  // The reset comes before the store below, so the register already reads back without the old
  // failure bits.
  if (value & kSmReset) {
    m_sm_status = 0;
    Store32(kSmCompQ, 0);
    Store32(kSmBitErr, 0);
  }
  Store32(kSmCtrl, (value & kSmLatched) | m_sm_status);
  uint32_t start = value & (kSmStartProgram | kSmStartCompare);
  // A write that carries the reset bit never starts an operation, even with start bits set; the
  // start needs a write of its own.
  if (!start || (value & kSmReset)) return;
  if (m_sm_status) return ProtocolError("state machine started before its failure was reset");
  SmRun(start);
  // Stored a second time because SmRun has just set a new status. The start bits themselves are
  // never kept.
  Store32(kSmCtrl, (value & kSmLatched) | m_sm_status);
}

bool SimFpga::SmWaitReady(SimNand& nand) {
  nand.Command(0x70);
  // A device that never becomes ready uses all 4096 polls, 102.4 us at 25 ns each, and then counts
  // as failed.
  for (int i = 0; i < kSmReadyPolls; ++i) {
    ++m_cycles;
    if (nand.DataOut() & SimNand::kStatusReady) return true;
  }
  return false;
}

bool SimFpga::SmLoadPage(SimNand& nand, int dut, const uint32_t* addr_words, int cycles, bool two_byte) {
  nand.Command(0x00);
  // Each address word holds one byte for each DUT, lowest byte first: 0x44332211 sends 0x33 to DUT
  // index 2.
  for (int k = 0; k < cycles; ++k) nand.Address(uint8_t(addr_words[k] >> (8 * dut)));
  if (two_byte) nand.Command(0x30);
  m_cycles += 2 + cycles;
  if (!SmWaitReady(nand)) return false;
  nand.Command(0x00);  // back to data output after the status polls
  return true;
}

void SimFpga::SmRun(uint32_t op) {
  ++m_sm_ops;
  if (Reg32(kSmSwitchMask0) == 0) {
    ProtocolError("state machine started without the data lines");
    m_sm_status = kSmTimeout;
    return;
  }
  uint32_t count = Reg32(kSmCount);
  // Bits 0-2 give the address cycles, bit 4 the two-byte read, bit 5 the verify after programming.
  // A count of 0x335 means five cycles with both options and passes the width check below.
  int cycles = int(count & 7);
  bool two_byte = (count & 0x10) != 0, interleaved = (count & 0x20) != 0;
  if (((count >> 8) & 7) != 3) {
    ProtocolError("state machine bus width other than 8 bits on x8 devices");
    m_sm_status = kSmTimeout;
    return;
  }
  uint32_t start = Reg32(kSmStartAddr);
  uint32_t units = start & 0xFFFF;
  bool buf1 = (start & kStartBuffer1) != 0;
  bool rd = uint16_t(Reg32(RegisterAddr(kIdVersion) - kFpgaBase)) == kVersionRD;
  // The upper half of the start address counts only when bit 29 is set, and that bit is masked out
  // of the offset: 0x60000800 gives 2048 bytes at 0x14000.
  uint32_t data_off = rd ? kRdBram + Reg32(kSmBramAddr) : kBram0 + (buf1 ? ((start >> 16) & 0xDFFF) : 0);
  // On Nand-RD the page runs through the ring: its address wraps at the ring's end.
  bool inside = rd ? Reg32(kSmBramAddr) < kRdBramSize && units <= kRdBramSize
                   : (data_off + units <= kBram0 + kBramSize) ||
                         (data_off >= kBram3 && data_off + units <= kBram3 + kBramSize);
  if (!inside) {
    ProtocolError("state machine transfer outside the block RAM");
    m_sm_status = kSmTimeout;
    return;
  }
  const uint8_t* data = m_brams + (data_off - kPage);
  // A page that runs over the ring's end is first joined into one piece, since the devices take
  // one continuous buffer. For 0x840 bytes at 0x4400, 0x400 come from the end and 0x440 from the
  // start.
  if (rd && Reg32(kSmBramAddr) + units > kRdBramSize) {
    m_ring_page.resize(units);
    RingRead(Reg32(kSmBramAddr), m_ring_page.data(), units);
    data = m_ring_page.data();
  }
  uint32_t addr_words[5];
  // The address RAM holds two sets of address words, 32 bytes apart, so each buffer has its own
  // page address.
  std::memcpy(addr_words, m_brams + (kAddrRam - kPage) + (buf1 ? 32 : 0), sizeof addr_words);
  uint16_t ignored = Reg16(kCompareMask - kFpgaBase);
  uint8_t care = uint8_t(~ignored);
  // Whole microseconds only: a register value of 4800 adds 100, and one below 48 adds nothing.
  m_busy_us += Reg32(kSmBusyWait) / 48;

  UCHAR sel = Selected();
  uint32_t fail = 0, comp_q = 0, bit_err = 0, prog_us = 0, read_us = 0;
  // The DUTs run side by side: the operation takes the cycles of the longest.
  const uint64_t start_cycles = m_cycles;
  uint64_t longest = 0;
  for (int d = 0; d < 4; ++d) {
    if (!(sel & (1u << d))) continue;
    // Each DUT counts from the common start, and only the largest count is kept: DUTs that need
    // 2119 and 6200 cycles advance the total by 6200.
    m_cycles = start_cycles;
    SimNand& nand = *m_duts[d];
    bool ok = true, compare = (op & kSmStartCompare) != 0;
    if (op & kSmStartProgram) {
      nand.Command(0x80);
      for (int k = 0; k < cycles; ++k) nand.Address(uint8_t(addr_words[k] >> (8 * d)));
      nand.DataInBlock(data, units);
      nand.Command(0x10);
      m_cycles += 2 + cycles + units;
      // Taken before the verify starts its read, so that program and read times are each reduced
      // to the slowest DUT separately.
      prog_us = std::max(prog_us, nand.TakeStartedUs());
      ok = SmWaitReady(nand) && !(nand.Status() & SimNand::kStatusFail);
      // For a program, the count register's interleave bit alone decides on a verify, and a failed
      // or timed-out program skips it.
      compare = ok && interleaved;
    }
    if (ok && compare) {
      ok = SmLoadPage(nand, d, addr_words, cycles, two_byte);
      read_us = std::max(read_us, nand.TakeStartedUs());
      if (ok) {
        uint32_t bits = nand.DataOutCompare(data, units, care);
        m_cycles += units;
        if (bits) {
          comp_q |= 1u << d;
          // Each DUT has a 4-bit field, so the value is capped at 15 to keep it out of its
          // neighbour's: 20 on DUT index 2 gives 0xF00.
          bit_err |= std::min<uint32_t>(bits, 15) << (4 * d);
          // The program result is read from the status bits alone: a page that fails its
          // interleaved verify fails the DUT there too.
          if (op & kSmStartProgram) ok = false;
        }
      }
    }
    // In a plain compare, differing data shows up only in the compare results; this bit is then
    // set only if the page load timed out.
    if (!ok) fail |= 1u << d;
    longest = std::max(longest, m_cycles - start_cycles);
  }
  m_cycles = start_cycles + longest;
  m_busy_us += prog_us + read_us;
  // Failures of the DUTs with index 0 and 2 give status 0x50, which blocks further starts until a
  // reset.
  m_sm_status = uint8_t(fail << 4);
  Store32(kSmCompQ, comp_q);
  Store32(kSmBitErr, bit_err);
}

// ---------------------------------------------------------------- streaming interface

// Ring copies run in pieces up to the ring's end, then on from its start.
void SimFpga::RingWrite(uint32_t ring_addr, const uint8_t* src, size_t bytes) {
  uint8_t* ring = m_brams + (kRdBram - kPage);
  // The modulo lets callers pass an address that has run past the end. With more bytes than the
  // ring holds, later ones overwrite earlier ones.
  for (size_t at = ring_addr % kRdBramSize; bytes;) {
    const size_t n = std::min<size_t>(bytes, kRdBramSize - at);
    std::memcpy(ring + at, src, n);
    src += n, bytes -= n, at = 0;
  }
}

void SimFpga::RingRead(uint32_t ring_addr, uint8_t* dst, size_t bytes) {
  const uint8_t* ring = m_brams + (kRdBram - kPage);
  for (size_t at = ring_addr % kRdBramSize; bytes;) {
    const size_t n = std::min<size_t>(bytes, kRdBramSize - at);
    std::memcpy(dst, ring + at, n);
    dst += n, bytes -= n, at = 0;
  }
}

// Looks at the stored bits instead of calling MsCtrlRead, so no pending busy read is used up.
bool SimFpga::RingCurrentBuffer() { return (m_ms_ctrl & kMsCurBuffer) != 0; }

uint32_t SimFpga::MsCtrlRead() {
  uint32_t v = m_ms_ctrl | m_ms_error_bits;
  if (m_ms_busy_reads != 0) {
    v |= kMsBusy;
    // A positive count runs down with each read: after SetStreamBusy(2), two reads show busy and
    // the third does not. A negative count stays as it is.
    if (m_ms_busy_reads > 0) --m_ms_busy_reads;
  }
  return v;
}

void SimFpga::MsCtrlWrite(uint32_t value) {
  // Busy and error bits are status; the start bit does not stay set.
  m_ms_ctrl = value & ~(kMsBusy | kMsErrors | kMsStart);
  if (!(value & kMsStart)) return;
  if (m_ms_busy_reads != 0) return ProtocolError("streaming load started while busy");
  // The 6-bit field holds the unit count less one, for 1 to 64 units: 0x0F020000 loads 16 units,
  // or 8192 bytes.
  MsLoad(((value >> 24) & 0x3F) + 1);
}

void SimFpga::MsLoad(uint32_t units) {
  // Counted before the range check, so a rejected load shows up in the totals too.
  ++m_ms_loads;
  m_ms_units += units;
  const uint32_t reg_off = kMsBramAddr;
  const uint32_t addr = Reg32(reg_off) / 2;  // the register holds 16-bit word addresses
  const uint32_t bytes = units * kMsUnit;
  const bool wrap = (m_ms_ctrl & kMsWrap) != 0;
  if (addr >= kRdBramSize || (!wrap && addr + bytes > kRdBramSize)) {
    ProtocolError("streaming load beyond the ring without wrap");
    return;
  }
  // A load that does not wrap goes straight into the ring.
  const bool wraps = addr + bytes > kRdBramSize;
  if (wraps) m_ring_page.resize(bytes);
  uint8_t* dst = wraps ? m_ring_page.data() : m_brams + (kRdBram - kPage) + addr;
  if (m_mass_storage) {
    m_mass_storage->StreamFetch(dst, bytes);
  } else {
    ProtocolError("streaming load without mass storage");
    // The ring still gets defined contents and the address still moves on, so the run continues
    // after the error.
    std::memset(dst, 0xFF, bytes);
  }
  if (wraps) RingWrite(addr, dst, bytes);
  // The address moves on by itself, ready for the next load: 0x8000 with 8 units and wrap starts
  // at byte 0x4000, ends at 0x800 and is stored as 0x1000.
  Store32(reg_off, ((addr + bytes) % kRdBramSize) * 2);
  // Four bytes count as one cycle, so 8192 bytes add 2048.
  m_cycles += bytes / 4;
}

}  // namespace sim
