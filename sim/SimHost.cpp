/*
 * Answers an algorithm's host calls from job data held in memory and keeps what it did for later
 * inspection. Set-up fills the parameters, sockets and image first; Call then runs one operation
 * and turns an ExceptionThrow inside it into a recorded error and -1. Enabled sockets, failed DUTs
 * and DUT states together give the active mask, which SyncDUTMask writes to the board after a
 * failure or state change and before an operation. Buffer reads and the mass storage stream both
 * take image bytes through ImageRead, so they see the same data and the same erased tail.
 */
#include "sim/SimHost.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "sim/SimAddressMap.h"
#include "sim/SimBoard.h"
#include "sim/SimFpga.h"

namespace sim {

HostException::HostException(ULONG c, int l, std::string s, std::string m, bool has)
    : std::runtime_error("error " + std::to_string(c) + " at " + s + " line " + std::to_string(l) + (has ? ": " + m : "")),
      code(c),
      line(l),
      source(std::move(s)),
      message(std::move(m)),
      has_message(has) {}

SimHost::SimHost(SimClock* clock, SimBoard* board) : m_clock(clock), m_board(board) {
  m_workspace.assign(kDefaultWorkSpace, 0);
}

SimHost::~SimHost() {
  // Blocks the algorithm never gave back are released with the host.
  for (auto& b : m_mem_live) std::free(b.first);
}

void SimHost::Record(const std::string& call) { m_calls.push_back(call); }

// Clears the records only. Failed DUTs, DUT states and the stream mismatch count stay, so a socket
// can still be failed with no failure record left.
void SimHost::ClearLogs() {
  m_event_log.clear();
  m_calls.clear();
  m_exceptions.clear();
  m_failures.clear();
  m_stream_calls.clear();
}

UCHAR SimHost::EnabledDUTMask() const {
  UCHAR m = 0;
  // DUTs and sockets count in opposite directions: DUT d is socket 5 - d, at array index 4 - d.
  // Sockets 1 and 4 enabled are DUTs 4 and 1, which gives mask 0x9.
  for (int dut = 1; dut <= 4; ++dut)
    if (m_socket_enabled[(5 - dut) - 1]) m |= UCHAR(1u << (dut - 1));
  return m;
}

void SimHost::SyncDUTMask() {
  if (!m_board) return;
  UCHAR active = EnabledDUTMask() & UCHAR(~m_failed_duts);
  for (int dut = 1; dut <= 4; ++dut)
    if (m_dut_state[(5 - dut) - 1] == 4) active &= UCHAR(~(1u << (dut - 1)));
  BusAddr reg = RegisterAddr(6);
  uint16_t v = m_board->Peek16(reg);
  // Only the top four bits are replaced, because the register's other fields belong to other code:
  // active 0x9 over 0xF123 writes 0x9123.
  m_board->Poke16(reg, uint16_t((v & 0x0FFF) | (active << 12)));
}

void SimHost::SetImage(std::vector<uint8_t> image, ULONG page_bytes, ULONG pages_per_block) {
  m_image = std::move(image);
  // The host's image size falls back to what was loaded, so SetImageSize has to come after this
  // call to have an effect.
  m_image_bytes = m_image_size = m_image.size();
  // The reader keeps a bare pointer into m_image. It stays valid because whatever replaces m_image
  // also replaces the reader.
  const uint8_t* data = m_image.data();
  m_image_reader = [data](uint64_t offset, uint8_t* dst, size_t len) { std::memcpy(dst, data + offset, len); };
  // Needs m_image_bytes already set, since the block count comes from it.
  MarkAllBlocksUsed(page_bytes, pages_per_block);
  m_image_block_bytes = uint64_t(page_bytes) * pages_per_block;
}

void SimHost::SetImageSource(ImageReader read, uint64_t bytes, ULONG page_bytes, ULONG pages_per_block) {
  m_image.clear();
  m_image_reader = std::move(read);
  m_image_bytes = m_image_size = bytes;
  MarkAllBlocksUsed(page_bytes, pages_per_block);
  m_image_block_bytes = uint64_t(page_bytes) * pages_per_block;
}

void SimHost::SetImageSize(uint64_t bytes) {
  // The size can't go below the loaded bytes. The maps only grow here, and the added blocks start
  // unused while existing flags are kept.
  m_image_size = std::max(bytes, m_image_bytes);
  if (!m_image_block_bytes) return;
  const size_t blocks = size_t((m_image_size + m_image_block_bytes - 1) / m_image_block_bytes);
  for (auto& map : m_block_used)
    if (map.size() < blocks) map.resize(blocks, false);
}

void SimHost::ImageRead(uint64_t offset, uint8_t* dst, size_t len) {
  size_t n = 0;
  if (m_image_reader && offset < m_image_bytes) {
    // The reader is asked only for bytes inside the loaded image. For 100 bytes starting 30 before
    // its end, it fills 30 and the memset below fills the other 70 with 0xFF.
    n = size_t(std::min<uint64_t>(len, m_image_bytes - offset));
    m_image_reader(offset, dst, n);
  }
  std::memset(dst + n, 0xFF, len - n);
}

void SimHost::MarkAllBlocksUsed(ULONG page_bytes, ULONG pages_per_block) {
  const uint64_t block_bytes = uint64_t(page_bytes) * pages_per_block;
  // A partly filled last block counts as a whole one; a block size of zero gives empty maps
  // instead of a division by zero.
  const size_t blocks = block_bytes ? size_t((m_image_bytes + block_bytes - 1) / block_bytes) : 0;
  for (auto& map : m_block_used) map.assign(blocks, true);
}

ImagePageInfo SimHost::ImageWindow() {
  ImagePageInfo info{};
  info.BufStart = m_image.data();
  // BufEnd is the last byte itself, not one past it. After SetImageSource m_image is empty, so
  // both ends are equal although NumBlks still counts the blocks, and the caller has to put in its
  // own buffer.
  info.BufEnd = m_image.empty() ? m_image.data() : m_image.data() + m_image.size() - 1;
  info.ImageOffsetLo = 0;
  info.ImageOffsetHi = 0;
  info.StartBlk = 0;
  info.NumBlks = m_image_block_bytes ? ULONG((m_image_bytes + m_image_block_bytes - 1) / m_image_block_bytes) : 0;
  info.SourceMode = 0;
  info.StreamPosHi = info.StreamPosLo = 0xFFFFFFFFu;
  return info;
}

int SimHost::Call(const std::string& op, const std::function<int()>& f) {
  Record("call " + op);
  // SetSocketEnabled doesn't touch the board, so the mask is brought up to date here before the
  // operation can read it.
  SyncDUTMask();
  try {
    return f();
  } catch (const HostException& e) {
    // Only HostException stops here; other exceptions pass through. An operation may itself answer
    // -1, so a grown exception list is what tells an unwound one apart.
    m_exceptions.push_back(e);
    return -1;
  }
}

size_t SimHost::MemLiveBytes() const {
  size_t n = 0;
  for (auto& b : m_mem_live) n += b.second;
  return n;
}

bool SimHost::BlockUsed(int map, ULONG sector) const {
  const auto& m = m_block_used[map ? 1 : 0];
  // A block beyond the map's end counts as unused.
  return sector < m.size() && m[sector];
}

// ---------------------------------------------------------------- power and pins

void SimHost::PowerSupply1Set(USHORT level, int flag) { Record("PowerSupply1Set " + std::to_string(level) + " " + std::to_string(flag)); }
void SimHost::PowerSupply2Set(USHORT level, int flag) { Record("PowerSupply2Set " + std::to_string(level) + " " + std::to_string(flag)); }
void SimHost::PowerSupply3Set(USHORT level, int flag) { Record("PowerSupply3Set " + std::to_string(level) + " " + std::to_string(flag)); }

void SimHost::PinDriveSet(ULONG pin, int level, int a, int b) {
  Record("PinDriveSet " + std::to_string(pin) + " " + std::to_string(level) + " " + std::to_string(a) + " " + std::to_string(b));
}

void SimHost::PinConfigSet(ULONG pin, int mode, int flag) {
  Record("PinConfigSet " + std::to_string(pin) + " " + std::to_string(mode) + " " + std::to_string(flag));
}

void SimHost::NandPinsInit(int count, ULONG we, ULONG oe, ULONG ale, ULONG cle) {
  Record("NandPinsInit " + std::to_string(count) + " " + std::to_string(we) + " " + std::to_string(oe) + " " +
         std::to_string(ale) + " " + std::to_string(cle));
}

bool SimHost::PinAvailableGet(ULONG) { return true; }
void SimHost::HWModeSet(int mode) { Record("HWModeSet " + std::to_string(mode)); }
void SimHost::SktModeSet(int mode) {
  Record("SktModeSet " + std::to_string(mode));
  if (!m_board) return;
  // Single-socket mode reads the first DUT of the job that has not failed (DUT 1, socket 4,
  // when all are in); gang mode clears the single-socket bit again.
  const BusAddr skt_mode = RegisterAddr(5), dut_mode = RegisterAddr(6);
  uint16_t skt = m_board->Peek16(skt_mode), dut = m_board->Peek16(dut_mode);
  if (mode == 2) {
    for (int d = 1; d <= 4; ++d) {
      if (m_socket_enabled[(5 - d) - 1] && !SocketFailed(d)) {
        // The DUT number goes into bits 8-9 counted from zero, so DUT 3 writes 0x0200. With no
        // socket left the field keeps its old value.
        dut = uint16_t((dut & ~0x0300) | ((d - 1) << 8));
        break;
      }
    }
    skt |= 0x0200;
  } else {
    skt &= uint16_t(~0x0200);
  }
  m_board->Poke16(skt_mode, skt);
  m_board->Poke16(dut_mode, dut);
}
void SimHost::BBScanDoneSet(bool done) { m_bbscan_done = done; }
void SimHost::DevicePoweredSet(bool powered) {
  m_device_powered = powered;
  Record(std::string("DevicePoweredSet ") + (powered ? "1" : "0"));
}

// ---------------------------------------------------------------- time and events

int SimHost::SysEvtChk() {
  // The hook runs before the answer is chosen, so a hook that calls SetSysEvt affects this very
  // poll. With after_calls at 2, two polls answer 0 and the third gives the set answer.
  if (m_event_hook) m_event_hook();
  if (m_sysevt_after > 0) {
    --m_sysevt_after;
    return 0;
  }
  return m_sysevt_answer;
}

void SimHost::MicroSecWait(ULONG us) { m_clock->Advance(us); }
void SimHost::MilliSecWait(ULONG ms) { m_clock->Advance(uint64_t(ms) * 1000); }

// ---------------------------------------------------------------- addresses

BusAddr SimHost::DUTBaseAddrGet() { return kDUTBase; }
BusAddr SimHost::GangSktBaseAddrGet() { return kGangWindow; }
BusAddr SimHost::CompareDataAddrGet() { return kCompareData; }
BusAddr SimHost::CompareMaskAddrGet() { return kCompareMask; }
BusAddr SimHost::SingleSktBaseAddrGet() { return kSingleWindow; }
BusAddr SimHost::RegisterAddrGet(int id) { return (id >= 0 && id < kRegIdCount) ? RegisterAddr(id) : 0; }

// ---------------------------------------------------------------- job facts

const char* SimHost::DevParmStringGet(int index) {
  auto it = m_devparm_strings.find(index);
  return it == m_devparm_strings.end() ? nullptr : it->second.c_str();
}

bool SimHost::OptionFlagGet(int option) {
  auto it = m_options.find(option);
  return it != m_options.end() && it->second;
}

bool SimHost::SFValueGet(const char* name, ULONG* value) {
  auto it = m_values.find(name ? name : "");
  if (it == m_values.end()) {
    // Held as text only: the job gave words where the system needs a number.
    auto text = m_strings.find(name ? name : "");
    // Each name is noted once however often it is asked, and *value stays untouched on failure.
    if (text != m_strings.end() &&
        std::none_of(m_text_for_number.begin(), m_text_for_number.end(),
                     [&](const std::pair<std::string, std::string>& t) { return t.first == text->first; }))
      m_text_for_number.emplace_back(text->first, text->second);
    return false;
  }
  *value = it->second;
  return true;
}

bool SimHost::SFStringGet(const char* name, char** text) {
  auto it = m_strings.find(name ? name : "");
  if (it == m_strings.end()) return false;
  // Each name has its own writable, zero-terminated copy, so changes by the caller don't reach the
  // job's text. Asking for the same name again refills that buffer and can invalidate the earlier
  // pointer.
  auto& buf = m_string_bufs[it->first];
  buf.assign(it->second.begin(), it->second.end());
  buf.push_back('\0');
  *text = buf.data();
  return true;
}

int* SimHost::CurrentOpGet() { return &m_current_op; }
int SimHost::JobTypeGet() { return m_job_type; }
// In the job and not failed: the programmer firmware stops reporting a socket once it failed.
int SimHost::SocketEnabledGet(int socket) {
  if (socket < 1 || socket > 4 || !m_socket_enabled[socket - 1]) return 0;
  return SocketFailed(5 - socket) ? 0 : 1;
}

// ---------------------------------------------------------------- sockets

int SimHost::DUTFailStatusSet(AlgorithmTypes::DEV_OP_E op, UCHAR dut_mask, ULONG address, ULONG data) {
  // The record keeps the mask as given, while only its low four bits mark DUTs as failed, and
  // those add up over calls. With four sockets enabled, mask 0x3 leaves 0xC, so the answer is 1;
  // it becomes 0 once no enabled DUT is left.
  m_failures.push_back({op, dut_mask, address, data});
  m_failed_duts |= UCHAR(dut_mask & 0x0F);
  SyncDUTMask();
  UCHAR left = EnabledDUTMask() & UCHAR(~m_failed_duts);
  return left ? 1 : 0;
}

void SimHost::DUTStateSet(int state, int socket) {
  Record("DUTStateSet " + std::to_string(state) + " " + std::to_string(socket));
  // A socket outside 1-4 is logged but changes no state.
  if (socket >= 1 && socket <= 4) m_dut_state[socket - 1] = state;
  SyncDUTMask();
}

// ---------------------------------------------------------------- image and maps

bool SimHost::ImageBlockUsedGet(int map, ULONG sector) { return BlockUsed(map, sector); }

void SimHost::ImageBlockUsedSet(int map, ULONG sector, bool used) {
  auto& m = m_block_used[map ? 1 : 0];
  // The map grows to reach the sector, and the blocks skipped over become unused.
  if (sector >= m.size()) m.resize(sector + 1, false);
  m[sector] = used;
}

void SimHost::ImageBlockMapUpdate() { ++m_map_updates; }

ULONG SimHost::ImageBufGet(ULONG offset, UCHAR** buffer, ULONG length) {
  if (!buffer || !*buffer || !m_image_reader || offset >= m_image_size) return 0;
  // Limited by the host's image size, not the loaded bytes: erased bytes past the loaded data
  // count as delivered.
  const ULONG n = ULONG(std::min<uint64_t>(length, m_image_size - offset));
  ImageRead(offset, *buffer, n);
  return n;
}

ULONG SimHost::WorkSpaceGet(UCHAR** buffer) {
  *buffer = m_workspace.data();
  return ULONG(m_workspace.size());
}

// ---------------------------------------------------------------- mass storage stream

void SimHost::StreamFetch(uint8_t* dst, size_t bytes) {
  ImageRead(m_stream_fetch, dst, bytes);
  // Moves on by the full length even past the image's end, where the bytes read 0xFF.
  m_stream_fetch += bytes;
}

// The host places the first bytes from its position in the controller's current ring buffer
// itself; the controller's loads go on after them.
void SimHost::StreamPrefill() {
  // Fetching restarts at the stream position and ends kStreamPrefill further on, even with no
  // controller attached. The ring's second buffer starts at offset kStreamPrefill.
  m_stream_fetch = m_stream_pos;
  std::vector<uint8_t> head(kStreamPrefill);
  StreamFetch(head.data(), head.size());
  if (m_fpga) m_fpga->RingWrite(m_fpga->RingCurrentBuffer() ? kStreamPrefill : 0, head.data(), head.size());
}

int SimHost::StreamSeeks() const {
  int n = 0;
  for (const auto& c : m_stream_calls) n += c.command == 3 && c.answer;
  return n;
}

bool SimHost::MassStorageStreamCtl(int command, uint64_t* state, uint64_t* position, uint64_t) {
  bool answer = false;
  switch (command) {
    case 1:  // query
      if (state) *state = m_stream_state;
      if (position) *position = m_stream_pos;
      // A query also rewinds the fetch position to the stream position and refills the ring, so it
      // is more than a read of the state.
      if (m_stream_state == 1) StreamPrefill();
      answer = true;
      break;
    case 3:  // seek
      // Both the caller's state and the host's must be 1; a refused seek leaves position and ring
      // as they were.
      if (!m_stream_refuse_seek && state && position && *state == 1 && m_stream_state == 1) {
        m_stream_pos = *position;
        StreamPrefill();
        answer = true;
      }
      break;
    case 2:  // advance: the position the loads reached, not counting the host's own prefill
      if (position) {
        // From position 0 the prefill puts the fetch at kStreamPrefill, and loads of 8192 bytes
        // carry it 8192 further, so a reported 8192 matches. A mismatch is counted, yet the
        // reported position is still adopted.
        if (*position + kStreamPrefill != m_stream_fetch) ++m_stream_mismatches;
        m_stream_pos = m_stream_fetch = *position + kStreamPrefill;
        answer = true;
      }
      break;
    default:
      break;
  }
  // Logged after the switch, so a query's record holds the values it answered; null pointers are
  // logged as 0.
  m_stream_calls.push_back({command, state ? *state : 0, position ? *position : 0, answer});
  return answer;
}

// ---------------------------------------------------------------- memory

void* SimHost::MemAlloc(ULONG bytes) {
  if (MemLiveBytes() + bytes > m_mem_limit) return nullptr;
  // A request for zero bytes still gets a block of its own, so null means only that the limit or
  // the heap refused.
  void* p = std::calloc(1, bytes ? bytes : 1);
  if (!p) return nullptr;
  m_mem_live[p] = bytes;
  ++m_mem_allocs;
  return p;
}

void SimHost::MemFree(void* block) {
  auto it = m_mem_live.find(block);
  // A block not in the live list, such as one already freed, is logged and not passed to free;
  // null is ignored silently.
  if (it == m_mem_live.end()) {
    if (block) Record("MemFree of an unknown block");
    return;
  }
  std::free(block);
  m_mem_live.erase(it);
}

// ---------------------------------------------------------------- reporting

void SimHost::Post2EvtLog(const char* text) { m_event_log.push_back(text ? text : ""); }

void SimHost::ExceptionThrow(ULONG code, int line, const char* source, const char* message) {
  // A null message and an empty one both store an empty text; the last argument keeps them
  // distinct.
  throw HostException(code, line, source ? source : "", message ? message : "", message != nullptr);
}

}  // namespace sim
