/*
 * Simulates a NAND flash device at the level of bus cycles: Command, Address and the data calls
 * drive one state machine, and the confirm commands move a page between the page register and the
 * array. A page holds data only while its entry in m_page_state is set; otherwise it reads as
 * 0xFF, whatever its memory contains. The register is often just a reference to the erased pattern
 * or to an array page, so erases and raw writes detach it first, and it becomes a real copy on the
 * first write into it. Injected faults are consulted when an operation runs, and the bus traffic
 * can be condensed into a trace file that the devices share.
 */
#include "sim/SimNand.h"

#include <sys/mman.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sim/SimHost.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sim {

namespace {
// Polls answered busy by a healthy device after each operation.
const int kProgramPolls = 1, kErasePolls = 2, kReadPolls = 0, kResetPolls = 0;

// Puts b into each of the eight bytes, so 0x0F becomes 0x0F0F0F0F0F0F0F0F and a byte mask can be
// applied to 64 bits at once.
uint64_t Replicate(uint8_t b) { return 0x0101010101010101ull * b; }

// In a full job a programmed page is not read again until the array is far out of the caches:
// its lines go straight to memory, without first being fetched for the write. The streaming stores are weakly
// ordered only against other threads: every hand-over of a device between threads here goes
// through a lock, which orders them, and a job fences once when it ends.
void CopyToArray(uint8_t* dst, const uint8_t* src, size_t n) {
#if defined(__SSE2__)
  // Bytes up to the next 16-byte boundary, which the streaming store needs for its destination: an
  // address ending in 5 gives 11, an aligned one gives 0 thanks to the outer mask.
  const size_t lead = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
  if (lead >= n) return void(std::memcpy(dst, src, n));
  std::memcpy(dst, src, lead);
  size_t at = lead;
  for (; at + 16 <= n; at += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at)));
  // The fewer than 16 bytes left over go by an ordinary copy, since a full store would write past
  // dst + n.
  std::memcpy(dst + at, src + at, n - at);
#else
  std::memcpy(dst, src, n);
#endif
}

// The bus trace's file, shared by every device of the process, and the devices' numbering.
struct TraceSink {
  // Stays -1 when the variable is unset or empty or the file cannot be opened; devices then get no
  // trace number.
  int fd = -1;
  uint32_t devices = 0;
  std::string buffer;
  TraceSink() {
    if (const char* path = std::getenv("NAND_SIM_BUS_TRACE"); path && *path)
      fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  ~TraceSink() { Drain(); }
  // A write may take fewer bytes than offered, hence the loop. After an error the rest is dropped,
  // so the buffer starts empty again either way.
  void Drain() {
    size_t at = 0;
    while (fd >= 0 && at < buffer.size()) {
      const ssize_t n = ::write(fd, buffer.data() + at, buffer.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    buffer.clear();
  }
  void Line(const char* text) {
    buffer += text;
    if (buffer.size() > (1u << 20)) Drain();
  }
};

// Built on first use, so the environment variable is read once, when the first device is
// constructed.
TraceSink& Trace() {
  static TraceSink sink;
  return sink;
}

// FNV-1a with the running hash passed in: feeding a run in pieces gives the same result as feeding
// it whole, which lets byte cycles and block transfers produce equal trace lines.
uint64_t Fnv(uint64_t h, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}
}  // namespace

// The parameters count words, the geometry counts bytes: at a 16-bit width the unit is 2, so 1,024
// main words become 2,048 bytes.
NandGeometry ProductGeometry() {
  const ULONG unit = _parms.DataWidth / 8u;
  return NandGeometry{_parms.DataWidth,          alg_params.MainWords * unit, alg_params.SpareWords * unit,
                      alg_params.PagesPerBlock, alg_params.DevBlocks,       alg_params.MaxBadBlocks};
}

SimNand::SimNand(SimClock* clock) : SimNand(clock, ProductGeometry()) {}

// Page states start at 0, so a new device reads as erased without its array being mapped; PagePtr
// maps it on first need.
SimNand::SimNand(SimClock* clock, const NandGeometry& geometry)
    : m_clock(clock), m_geo(geometry), m_page_bytes(geometry.PageBytes()), m_page_state(geometry.Pages(), 0),
      m_otp_data(size_t(kOtpPages) * geometry.PageBytes(), 0xFF), m_reg(geometry.PageBytes(), 0xFF),
      m_erased(geometry.PageBytes(), 0xFF),
      m_fail_program(geometry.Pages(), 0), m_fail_erase(geometry.blocks, 0), m_factory_bad(geometry.blocks, 0) {
  // Numbers start at 1, leaving 0 to mean that the device is not traced.
  if (Trace().fd >= 0) m_trace_id = ++Trace().devices;
  // The column cycles carry as many bits as the page's units need; a x16 device counts words.
  const uint32_t units = m_page_bytes / m_geo.UnitBytes();
  // Rounds the page's units up to a power of two: 2,112 bytes give 4,096 and a mask of 0xFFF,
  // 1,056 words give 0x7FF. A masked column can therefore still lie past the page's end, so the
  // data calls check it.
  uint32_t mask = 1;
  while (mask < units) mask <<= 1;
  m_col_mask = mask - 1;
}

// The run being gathered lives in the object, so it has to be turned into a line before the object
// goes.
SimNand::~SimNand() {
  TraceFlush();
  if (m_trace_id) Trace().Drain();
}

// ---------------------------------------------------------------- bus trace

void SimNand::TraceFlush() const {
  // Ends the run being gathered and writes it as one line: a value and its repeat count for status
  // reads, a length and hash for data. Does nothing when no run is open.
  if (!m_trace_id || m_trace_kind == TRACE_NONE) return;
  char line[96];
  if (m_trace_kind == TRACE_STATUS)
    std::snprintf(line, sizeof line, "%u S %02X x%llu\n", m_trace_id, m_trace_status,
                  (unsigned long long)m_trace_count);
  else
    std::snprintf(line, sizeof line, "%u %c n=%llu h=%016llX\n", m_trace_id, char(m_trace_kind),
                  (unsigned long long)m_trace_count, (unsigned long long)m_trace_hash);
  Trace().Line(line);
  m_trace_kind = TRACE_NONE;
}

void SimNand::TraceEvent(char what, uint8_t value) const {
  if (!m_trace_id) return;
  // Closing the open run first keeps the lines in bus order.
  TraceFlush();
  char line[32];
  std::snprintf(line, sizeof line, "%u %c %02X\n", m_trace_id, what, value);
  Trace().Line(line);
}

// Successive bytes in one direction extend a single run, however they are split over calls; a
// change of kind closes the old run and restarts the hash.
void SimNand::TraceData(TraceKind kind, const uint8_t* bytes, size_t count) const {
  if (!m_trace_id) return;
  if (m_trace_kind != kind) {
    TraceFlush();
    m_trace_kind = kind;
    m_trace_count = 0;
    m_trace_hash = 0xCBF29CE484222325ull;
  }
  m_trace_count += count;
  m_trace_hash = Fnv(m_trace_hash, bytes, count);
}

// Equal status values in a row are only counted, so a long polling loop takes one line; a
// different value starts a new one.
void SimNand::TraceStatusRead(uint8_t value) const {
  if (!m_trace_id) return;
  if (m_trace_kind != TRACE_STATUS || m_trace_status != value) {
    TraceFlush();
    m_trace_kind = TRACE_STATUS;
    m_trace_status = value;
    m_trace_count = 0;
  }
  ++m_trace_count;
}

// Only counts the error and keeps the latest text. Whether the offending cycle is then ignored is
// up to the caller.
void SimNand::ProtocolError(const std::string& what) {
  ++m_protocol_errors;
  m_last_error = what;
}

void SimNand::EnsureStorage() {
  // Left uninitialised: pages count only once programmed, so untouched memory is never mapped.
  if (m_data) return;
  const size_t bytes = size_t(m_geo.DeviceBytes());
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // A full job touches every page: huge pages take one fault and one zeroing per 2 MiB instead
  // of 512 of each. Where the kernel gives none the mapping works as before.
  madvise(p, bytes, MADV_HUGEPAGE);
  // The deleter carries the length because munmap needs it.
  m_data = std::unique_ptr<uint8_t[], Unmap>(static_cast<uint8_t*>(p), Unmap{bytes});
}

void SimNand::Unmap::operator()(uint8_t* p) const {
  if (p) munmap(p, bytes);
}

// The pointer holds only until the register's source changes, and with REG_PAGE it points straight
// into the array.
const uint8_t* SimNand::RegData() const {
  if (m_reg_source == REG_ERASED) return m_erased.data();
  if (m_reg_source == REG_PAGE) return m_data.get() + uint64_t(m_reg_page) * m_page_bytes;
  return m_reg.data();
}

// Copy on first write: the current contents must be copied before the source is switched, because
// RegData would otherwise return m_reg itself.
uint8_t* SimNand::RegOwn() {
  if (m_reg_source != REG_OWN) {
    std::memcpy(m_reg.data(), RegData(), m_page_bytes);
    m_reg_source = REG_OWN;
  }
  return m_reg.data();
}

// Must run before the array pages change, so that the register keeps what it had loaded. The
// unsigned subtraction tests both bounds: for pages 64 to 127, register page 70 gives 6 and is
// detached, while page 10 wraps to a huge number and is left alone.
void SimNand::RegDetach(uint32_t first_page, uint32_t pages) {
  if (m_reg_source == REG_PAGE && m_reg_page - first_page < pages) RegOwn();
}

uint8_t* SimNand::PagePtr(uint32_t page) {
  EnsureStorage();
  return m_data.get() + uint64_t(page) * m_page_bytes;
}

// Busy ends when the polls are used up or when the clock reaches the end time, whichever comes
// first. Under an injected busy fault the clock does not count, and a poll count of -1 never runs
// out.
bool SimNand::Ready() {
  if (m_busy_polls == 0) return true;
  if (m_busy_timed && m_clock && m_clock->us >= m_busy_end_us) m_busy_polls = 0;
  return m_busy_polls == 0;
}

// Looks at the status without using up a busy poll, unlike a status read over the bus, and is
// traced with its own letter.
uint8_t SimNand::Status() const {
  const uint8_t s = StatusNow();
  TraceEvent('s', s);
  return s;
}

// The ready bit follows m_busy_polls, since the operations already store it as set in m_status.
// The clock is not consulted here; Ready does that.
uint8_t SimNand::StatusNow() const {
  uint8_t s = uint8_t(m_status & ~kStatusReady);
  return m_busy_polls == 0 ? uint8_t(s | kStatusReady) : s;
}

// A fault value of -2 means none is injected. Any other replaces the usual poll count and switches
// the timed end off: with 5, five status reads answer busy and the sixth ready.
void SimNand::StartBusy(int normal_polls, uint32_t us) {
  m_started_us = us;
  if (m_busy_fault != -2) {
    m_busy_polls = m_busy_fault;
    m_busy_timed = false;
  } else {
    m_busy_polls = normal_polls;
    m_busy_timed = true;
  }
  m_busy_end_us = (m_clock ? m_clock->us : 0) + us;
}

// Hands over the duration of the last started operation once; a second call before another start
// returns 0.
uint32_t SimNand::TakeStartedUs() {
  uint32_t us = m_started_us;
  m_started_us = 0;
  return us;
}

// For reads and programs only, where the row follows two column cycles, low byte first: 0x40 then
// 0x01 is row 0x0140, page 320. An erase sends no column, so EraseBlock decodes its row itself.
uint32_t SimNand::Row() const {
  uint32_t row = uint32_t(m_addr[2]) | uint32_t(m_addr[3]) << 8;
  return m_geo.RowCycles() == 3 ? row | uint32_t(m_addr[4]) << 16 : row;
}

// Turns a column in units into a byte offset: on a x16 device column 1,024 is byte 2,048.
uint32_t SimNand::ColumnFromAddress() const {
  return ((uint32_t(m_addr[0]) | uint32_t(m_addr[1]) << 8) & m_col_mask) * m_geo.UnitBytes();
}

// ---------------------------------------------------------------- cycles

void SimNand::Command(uint8_t cmd) {
  TraceEvent('C', cmd);
  // A command that continues the OTP entry sequence is swallowed, without the busy check or its
  // normal effect; the last one switches OTP mode on. Any other command restarts the matching and
  // is handled normally.
  if (!m_otp_entry.empty() && m_otp_progress < m_otp_entry.size() && cmd == m_otp_entry[m_otp_progress]) {
    if (++m_otp_progress == m_otp_entry.size()) {
      m_otp = true;
      m_otp_progress = 0;
      m_state = IDLE;
    }
    return;
  }
  m_otp_progress = 0;
  // Only status read and reset get through while busy. Other commands are recorded as errors and
  // leave the state as it was.
  if (!Ready() && cmd != 0x70 && cmd != 0xFF) {
    ProtocolError("command while busy");
    return;
  }
  switch (cmd) {
    case 0xFF:
      // A reset also leaves OTP mode and drops a fail bit left by an earlier program or erase.
      m_state = IDLE;
      m_otp = false;
      m_status = kStatusReady | kStatusNotProtected;
      StartBusy(kResetPolls, kResetUs);
      break;
    case 0x70:
      if (m_state != STATUS) m_before_status = m_state;
      m_state = STATUS;
      break;
    case 0x90:
      m_state = ID_ADDR;
      break;
    case 0x00:
      // Followed by no address cycles, this resumes data output at the current column after status
      // reads: the output calls treat READ_ADDR with zero cycles as READ_DATA.
      m_state = READ_ADDR;
      m_addr_cycles = 0;
      break;
    case 0x30:
      if (m_state == READ_ADDR && m_addr_cycles == 0) {
        m_state = READ_DATA;  // a repeated confirm after the status reads: stay in data output
      } else if (m_state == READ_ADDR && m_addr_cycles >= int(2 + m_geo.RowCycles())) {
        LoadPage();
        StartBusy(kReadPolls, kReadUs);
      } else {
        ProtocolError("read confirm without address");
      }
      break;
    case 0x05:
      m_state = RANDOM_ADDR;
      m_addr_cycles = 0;
      break;
    case 0xE0:
      if (m_state == RANDOM_ADDR && m_addr_cycles == 2) {
        m_col = ColumnFromAddress();
        m_state = READ_DATA;
      } else {
        ProtocolError("random output confirm without column");
      }
      break;
    case 0x80:
      m_state = PROG_ADDR;
      m_addr_cycles = 0;
      m_reg_source = REG_ERASED;  // filled with 0xFF when first written in part
      break;
    case 0x10:
      // PROG_ADDR here means that no data was sent; the page is then programmed with 0xFF and
      // still counts as programmed.
      if ((m_state == PROG_ADDR || m_state == PROG_DATA) && m_addr_cycles >= int(2 + m_geo.RowCycles())) {
        ProgramPage();
        StartBusy(kProgramPolls, kProgramUs);
      } else {
        ProtocolError("program confirm without address");
      }
      m_state = IDLE;
      break;
    case 0x60:
      m_state = ERASE_ADDR;
      m_addr_cycles = 0;
      break;
    case 0xD0:
      if (m_state == ERASE_ADDR && m_addr_cycles >= int(m_geo.RowCycles())) {
        EraseBlock();
        StartBusy(kErasePolls, kEraseUs);
      } else {
        ProtocolError("erase confirm without row");
      }
      m_state = IDLE;
      break;
    default:
      ProtocolError("unknown command");
      m_state = IDLE;
      break;
  }
}

void SimNand::Address(uint8_t value) {
  TraceEvent('A', value);
  if (!Ready()) return ProtocolError("address while busy");
  switch (m_state) {
    case ID_ADDR:
      if (value != 0x00) ProtocolError("unsupported ID address");
      m_id_pos = 0;
      m_state = ID_DATA;
      return;
    case READ_ADDR:
    case PROG_ADDR:
    case RANDOM_ADDR:
    case ERASE_ADDR:
      break;
    default:
      return ProtocolError("address cycle out of sequence");
  }
  if (m_addr_cycles >= 5) return ProtocolError("too many address cycles");
  m_addr[m_addr_cycles++] = value;
  // The cycle after the last row cycle must be zero; a row past the last page is refused.
  const int rows = int(m_geo.RowCycles()), first_row = m_state == ERASE_ADDR ? 0 : 2;
  // With two row cycles this is the fifth cycle of a read or program, or the third of an erase.
  if (m_addr_cycles == first_row + rows + 1 && value != 0) ProtocolError("row beyond the device");
  // The row is checked once its last cycle is in, because the array operations index by it without
  // checking again. Clearing its top byte brings it back: with 131,072 pages, row 0x021234 becomes
  // 0x001234.
  if (m_addr_cycles == first_row + rows) {
    uint32_t row = 0;
    for (int k = rows - 1; k >= 0; --k) row = row << 8 | m_addr[first_row + k];
    if (row >= m_geo.Pages()) {
      ProtocolError("row beyond the device");
      m_addr[first_row + rows - 1] = 0;
    }
  }
  // Data input starts at this column. An erase is left out since its second cycle belongs to the
  // row.
  if (m_addr_cycles == 2 && m_state != ERASE_ADDR) m_col = ColumnFromAddress();
}

void SimNand::DataIn(uint8_t value) {
  TraceData(TRACE_IN, &value, 1);
  if (m_state == PROG_ADDR && m_addr_cycles >= 4) m_state = PROG_DATA;
  if (m_state != PROG_DATA) return;  // a strobe outside data input does nothing
  // Bytes past the page's end are dropped while the column goes on counting. Columns never written
  // keep the 0xFF that RegOwn copied in, so programming leaves those bytes unchanged.
  if (m_col < m_page_bytes) RegOwn()[m_col] = value;
  ++m_col;
}

void SimNand::DataInWord(uint16_t value) {
  if (!Wide()) return DataIn(uint8_t(value));
  const uint8_t pair[2] = {uint8_t(value), uint8_t(value >> 8)};
  TraceData(TRACE_IN, pair, 2);
  if (m_state == PROG_ADDR && m_addr_cycles >= 4) m_state = PROG_DATA;
  if (m_state != PROG_DATA) return;
  // The first assignment calls RegOwn, which makes m_reg the live register, so the second can
  // index it directly.
  if (m_col + 1 < m_page_bytes) RegOwn()[m_col] = uint8_t(value), m_reg[m_col + 1] = uint8_t(value >> 8);
  m_col += 2;
}

uint16_t SimNand::DataOutWord(uint16_t high) {
  if (!Wide()) return uint16_t((high & 0xFF00) | DataOut());
  // A x16 device drives its upper lines low for the ID and status bytes.
  if (m_state != READ_DATA && !(m_state == READ_ADDR && m_addr_cycles == 0)) return DataOut();
  // Read in a statement of its own so that the low byte surely comes first; both calls advance the
  // column.
  const uint8_t low = DataOut();
  return uint16_t(low | DataOut() << 8);
}

void SimNand::DataInBlock(const uint8_t* src, size_t count) {
  TraceData(TRACE_IN, src, count);
  if (m_state == PROG_ADDR && m_addr_cycles >= 4) m_state = PROG_DATA;
  if (m_state != PROG_DATA) return;
  if (m_col == 0 && count >= m_page_bytes && m_reg_source != REG_OWN) {
    // The whole page in one run: nothing of the register's earlier bytes is left.
    std::memcpy(m_reg.data(), src, m_page_bytes);
    m_reg_source = REG_OWN;
  } else if (m_col < m_page_bytes) {
    std::memcpy(RegOwn() + m_col, src, std::min<size_t>(count, m_page_bytes - m_col));
  }
  // Advances by the full count even when the copy was cut short, as single byte cycles would.
  m_col += uint32_t(count);
}

uint8_t SimNand::DataOut() {
  const bool status = m_state == STATUS;
  const uint8_t value = DataOutCycle();
  if (status)
    TraceStatusRead(value);
  else
    TraceData(TRACE_OUT, &value, 1);
  return value;
}

uint8_t SimNand::DataOutCycle() {
  switch (m_state) {
    case STATUS: {
      bool ready = Ready();
      // The read that finds the device busy uses up one poll and still answers busy, so a program
      // with one poll answers busy once, then ready. A count of -1 is not touched and stays busy.
      if (!ready && m_busy_polls > 0) --m_busy_polls;
      return ready ? StatusNow() : uint8_t(m_status & ~kStatusReady);
    }
    case ID_DATA:
      return m_id_pos < m_id.size() ? m_id[m_id_pos++] : 0x00;
    case READ_ADDR:
      if (m_addr_cycles != 0) break;
      m_state = READ_DATA;
      // fall through
    case READ_DATA:
      if (!Ready()) ProtocolError("data output while busy");
      return m_col < m_page_bytes ? RegData()[m_col++] : (++m_col, 0xFF);
    default:
      break;
  }
  return 0xFF;
}

// Gives the same bytes as count single cycles, but in one copy. Outside page output it goes byte
// by byte, because ID and status reads change state with each cycle.
void SimNand::DataOutBlock(uint8_t* dst, size_t count) {
  if (m_state == READ_ADDR && m_addr_cycles == 0) m_state = READ_DATA;
  if (m_state != READ_DATA) {
    for (size_t i = 0; i < count; ++i) dst[i] = DataOut();
    return;
  }
  if (!Ready()) ProtocolError("data output while busy");
  // Bytes the page can still supply: at column 2,100 of a 2,112-byte page, a request for 20 gets
  // 12 from the register and 8 of 0xFF.
  size_t n = m_col < m_page_bytes ? std::min<size_t>(count, m_page_bytes - m_col) : 0;
  // A run of no bytes may come with no buffer.
  if (n) std::memcpy(dst, RegData() + m_col, n);
  if (count > n) std::memset(dst + n, 0xFF, count - n);
  TraceData(TRACE_OUT, dst, count);
  m_col += uint32_t(count);
}

// Reads like DataOutBlock, but returns how many bits differ from expected under the care mask
// instead of handing the bytes over: 0xF0 against 0xFF with care 0x03 counts 2.
uint32_t SimNand::DataOutCompare(const uint8_t* expected, size_t count, uint8_t care) {
  if (m_state == READ_ADDR && m_addr_cycles == 0) m_state = READ_DATA;
  if (m_state != READ_DATA) {
    uint32_t bits = 0;
    for (size_t i = 0; i < count; ++i) bits += __builtin_popcount((DataOut() ^ expected[i]) & care);
    return bits;
  }
  if (!Ready()) ProtocolError("data output while busy");
  size_t n = m_col < m_page_bytes ? std::min<size_t>(count, m_page_bytes - m_col) : 0;
  const uint8_t* got = RegData() + m_col;
  const uint64_t care64 = Replicate(care);
  uint32_t bits = 0;
  size_t i = 0;
  // Pages mostly read back unchanged: bits are counted only where the bytes differ.
  if (n && std::memcmp(got, expected, n) == 0) i = n;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, got + i, 8);
    std::memcpy(&b, expected + i, 8);
    if (const uint64_t x = (a ^ b) & care64) bits += uint32_t(__builtin_popcountll(x));
  }
  for (; i < n; ++i) bits += __builtin_popcount((got[i] ^ expected[i]) & care);
  // Past the page's end the device sends 0xFF, so the rest of expected is compared with that.
  for (; i < count; ++i) bits += __builtin_popcount((0xFF ^ expected[i]) & care);
  // Traces the bytes the device sent, not the expected ones, so the line matches that of a plain
  // read.
  if (m_trace_id) {
    TraceData(TRACE_OUT, got, n);
    const uint8_t erased = 0xFF;
    for (size_t k = n; k < count; ++k) TraceData(TRACE_OUT, &erased, 1);
  }
  m_col += uint32_t(count);
  return bits;
}

// A page outside the OTP area is ignored and leaves dst untouched.
void SimNand::ReadOtpRaw(uint32_t page, uint8_t* dst) const {
  if (page < kOtpPages) std::memcpy(dst, OtpPage(page), m_page_bytes);
}

void SimNand::WriteOtpRaw(uint32_t page, const uint8_t* src) {
  if (page < kOtpPages) std::memcpy(OtpPage(page), src, m_page_bytes);
}

// ---------------------------------------------------------------- array operations

void SimNand::LoadPage() {
  ++m_reads;
  uint32_t page = Row();
  m_row = page;
  m_state = READ_DATA;
  if (m_otp) {
    m_reg_source = REG_OWN;
    if (page >= kOtpPages) {
      ProtocolError("OTP page beyond the area");
      std::fill(m_reg.begin(), m_reg.end(), 0xFF);
    } else {
      std::memcpy(m_reg.data(), OtpPage(page), m_page_bytes);
    }
    return;
  }
  // No bytes are copied: the register just refers to the array page, or to the erased pattern when
  // the page holds no data.
  m_reg_source = m_page_state[page] ? REG_PAGE : REG_ERASED;
  m_reg_page = page;
  // Reads mostly walk the pages in turn: the next page's bytes are on their way from memory
  // while this one is sent.
  if (page + 1 < m_geo.Pages() && m_page_state[page + 1]) {
    const uint8_t* next = PagePtr(page + 1);
    for (uint32_t at = 0; at < m_page_bytes; at += 64) __builtin_prefetch(next + at);
  }
  // The flips go into the register's own copy, so the array stays intact and the same bits flip
  // again on the next read.
  for (const Flip& f : m_flips)
    if (f.page == page && f.column < m_page_bytes) RegOwn()[f.column] ^= f.bits;
}

void SimNand::ProgramPage() {
  ++m_programs;
  uint32_t page = Row();
  const uint8_t* reg = RegData();
  m_status = kStatusReady | kStatusNotProtected;
  if (m_otp) {
    if (page >= kOtpPages) return ProtocolError("OTP page beyond the area");
    // Programming can only clear bits, hence the AND: 0xF0 programmed with 0x3C leaves 0x30.
    for (uint32_t i = 0; i < m_page_bytes; ++i) OtpPage(page)[i] &= reg[i];
    return;
  }
  if (m_fail_program[page]) {
    // A failed program touches neither the array nor the page state; only the status tells.
    m_status |= kStatusFail;
    return;
  }
  uint8_t* p = PagePtr(page);
  if (m_page_state[page]) {
    // Programming a page again without an erase is allowed but logged, and the old and new bytes
    // are ANDed.
    m_double_programs.push_back({page});
    for (uint32_t i = 0; i < m_page_bytes; ++i) p[i] &= reg[i];
  } else {
    // Memory of an unprogrammed page may still hold bytes from before an erase, so it must be
    // overwritten whole, not ANDed.
    CopyToArray(p, reg, m_page_bytes);
    m_page_state[page] = 1;
  }
}

void SimNand::EraseBlock() {
  ++m_erases;
  // An erase sends only row cycles, so the row starts at m_addr[0]. The page part drops out in the
  // division: with 64 pages per block, row 325 is block 5.
  uint32_t row = uint32_t(m_addr[0]) | uint32_t(m_addr[1]) << 8;
  if (m_geo.RowCycles() == 3) row |= uint32_t(m_addr[2]) << 16;
  const uint32_t ppb = m_geo.pages_per_block, block = row / ppb;
  m_status = kStatusReady | kStatusNotProtected;
  if (m_otp) return ProtocolError("erase in OTP mode");
  if (m_fail_erase[block]) {
    m_status |= kStatusFail;
    return;
  }
  // The register may refer to a page of this block and must keep its bytes once that memory is
  // programmed anew.
  RegDetach(block * ppb, ppb);
  // Erasing only clears the page states; the old bytes stay in memory but are no longer read.
  std::fill(m_page_state.begin() + block * ppb, m_page_state.begin() + (block + 1) * ppb, 0);
  // A factory-bad block erases, but its marks come back: they are what a re-scan reads.
  if (m_factory_bad[block]) WriteFactoryMarks(block);
}

// ---------------------------------------------------------------- contents

void SimNand::ReadRaw(uint32_t page, uint8_t* dst) const {
  // The state is tested first because the array may not be mapped yet, and then no page is marked
  // as programmed.
  if (m_page_state[page])
    std::memcpy(dst, m_data.get() + uint64_t(page) * m_page_bytes, m_page_bytes);
  else
    std::memset(dst, 0xFF, m_page_bytes);
}

// Replaces the page outright, without the AND, the counters or the failure checks of ProgramPage.
// The caller must keep page within the device.
void SimNand::WriteRaw(uint32_t page, const uint8_t* src) {
  RegDetach(page, 1);
  std::memcpy(PagePtr(page), src, m_page_bytes);
  m_page_state[page] = 1;
}

void SimNand::EraseAll() {
  RegDetach(0, m_geo.Pages());
  std::fill(m_page_state.begin(), m_page_state.end(), 0);
}

// ---------------------------------------------------------------- faults

void SimNand::SetFactoryBad(uint32_t block) {
  // The flag outlives the marks' bytes, so that EraseBlock knows to write them back.
  m_factory_bad[block] |= kFactoryMark;
  WriteFactoryMarks(block);
}

bool SimNand::SetFactoryBytes(uint32_t page, uint32_t offset, const std::vector<uint8_t>& bytes) {
  // The order matters: once offset is known not to exceed the page, the subtraction cannot wrap.
  // At offset 2,110 of 2,112 bytes, two bytes fit.
  if (page >= m_geo.Pages() || offset > m_page_bytes || bytes.size() > m_page_bytes - offset) return false;
  const uint32_t block = page / m_geo.pages_per_block;
  m_factory_bad[block] |= kFactoryBytes;
  m_factory_bytes.push_back({page, offset, bytes});
  WriteFactoryMarks(block);
  return true;
}

// Reads each marked page, changes only the mark and writes it back, so other bytes survive. The
// page then counts as programmed, even right after an erase, so programming it is logged as a
// double program.
void SimNand::WriteFactoryMarks(uint32_t block) {
  std::vector<uint8_t> raw(m_page_bytes);
  if (m_factory_bad[block] & kFactoryMark)
    for (uint32_t p = 0; p < 2; ++p) {
      uint32_t page = block * m_geo.pages_per_block + p;
      ReadRaw(page, raw.data());
      // The first spare unit: a x16 device's mark is a whole word.
      for (uint32_t k = 0; k < m_geo.UnitBytes(); ++k) raw[m_geo.page_data + k] = 0x00;
      WriteRaw(page, raw.data());
    }
  if (m_factory_bad[block] & kFactoryBytes)
    for (const FactoryBytes& f : m_factory_bytes) {
      if (f.page / m_geo.pages_per_block != block) continue;
      ReadRaw(f.page, raw.data());
      std::copy(f.bytes.begin(), f.bytes.end(), raw.begin() + f.offset);
      WriteRaw(f.page, raw.data());
    }
}

// A negative page marks the whole block. The flags hold for every later program until ClearFaults.
void SimNand::FailProgram(uint32_t block, int page) {
  for (uint32_t p = 0; p < m_geo.pages_per_block; ++p)
    if (page < 0 || uint32_t(page) == p) m_fail_program[block * m_geo.pages_per_block + p] = 1;
}

void SimNand::FailErase(uint32_t block) { m_fail_erase[block] = 1; }

// Every negative value becomes -1, busy for good, so a caller cannot hit -2, which stands for no
// fault. It takes effect when the next operation starts.
void SimNand::SetBusyPolls(int polls) { m_busy_fault = polls < 0 ? -1 : polls; }

void SimNand::FlipOnRead(uint32_t page, uint32_t column, uint8_t bits) { m_flips.push_back({page, column, bits}); }

// Factory marks are not removed, while the ID goes back to its default along with the faults.
void SimNand::ClearFaults() {
  std::fill(m_fail_program.begin(), m_fail_program.end(), 0);
  std::fill(m_fail_erase.begin(), m_fail_erase.end(), 0);
  m_flips.clear();
  m_busy_fault = -2;
  m_id = {0x20, 0xF1, 0x00, 0x1D};
}

}  // namespace sim
