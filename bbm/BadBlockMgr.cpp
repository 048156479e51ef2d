// The base of every scheme: construction and lifetime, the reports, the bad-block bookkeeping,
// page data, the defaults that change nothing and the placement guard. The parameter reader is in
// BBParams.cpp, the registry in BBRegistry.cpp, the byte helpers in BBBytes.cpp and the skip
// translation in skip/SkipTranslate.cpp.
#include "bbm/BadBlockMgr.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\BadBlockMgr";

// Longest text the event log takes in one line.
const int kLogLine = 85;

// The decimal number of a device-parameter string; missing or no digits gives 0, and a value
// beyond 32 bits saturates so that it fails every size check instead of wrapping.
ULONG ParseDecimal(const char* text) {
  // Parsing ends at the first character that is not a digit, so "4096 bytes" gives 4096.
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  uint64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + ULONG(*text - '0');
    // Testing after each digit keeps v far below the 64-bit limit, however long the string is.
    // "4294967296" is one too large for 32 bits and returns 0xFFFFFFFF.
    if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return ULONG(v);
}

// Options 0 to 5 have a name; anything larger gets the fallback text and never indexes past the
// array.
const char* SpareAreaOptionName(ULONG option) {
  static const char* const names[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31"};
  return option < sizeof names / sizeof names[0] ? names[option] : "unkonw option";
}
}  // namespace

// ---------------------------------------------------------------- construction and lifetime

BadBlockMgr::BadBlockMgr(ULONG dev_blocks, ULONG img_blocks, ULONG pages_per_blk, ULONG blk_bad_max,
                         ULONG page_size, ULONG spare_size, FlashProgAPI* flash_api_p, UCHAR data_width,
                         ULONG die_avail_start, ULONG die_img_start, ULONG die_avail_end, ULONG die_img_end,
                         ULONG dev_avail_size, ULONG bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_avail_start(die_avail_start),
      m_die_img_start(die_img_start),
      m_dev_avail_size(dev_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_img_end(die_img_end),
      m_pages_per_blk(pages_per_blk),
      m_page_size(page_size),
      m_mainarea_sz(page_size),
      m_spare_sz(spare_size),
      m_page_sz(page_size + spare_size),
      m_mainarea_sz_bytes(page_size * data_width / 8),
      m_spare_sz_bytes(spare_size * data_width / 8),
      m_page_bytes((page_size + spare_size) * data_width / 8),
      m_page_sz_bytes((page_size + spare_size) * data_width / 8),
      m_dev_word_size(data_width / 8),
      m_data_width(data_width),
      m_spare_area_used(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_initialized(false),
      m_flashapi_p(flash_api_p),
      m_bad_blk_table{nullptr, nullptr, nullptr, nullptr},
      m_bad_blk_list(nullptr),
      m_bad_blk_cnt{0, 0, 0, 0},
      m_bad_blk_found{0, 0, 0, 0},
      m_bad_blk_mark_offset(bb_mark_offset),
      m_post_info_cnt(0),
      m_scheme_class(nullptr),
      m_whole_device(true) {}

// Takes the object's memory from the arena of LM_Phapi. It has to go back there through one of the
// operators below or DeleteObj, not to the ordinary heap.
void* BadBlockMgr::operator new(size_t size, ALIGNED_BUF_E) {
  void* p = LM_Phapi::AlignedBufGet(unsigned(size));
  // Only without a host does the arena answer null rather than unwind; never construct there.
  if (!p) throw std::bad_alloc();
  return p;
}

// The language calls this form by itself when a constructor throws after the matching operator
// new.
void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) { LM_Phapi::AlignedBufFree(p); }

void BadBlockMgr::operator delete(void* p) { LM_Phapi::AlignedBufFree(p); }

// Fits only objects whose memory came from AlignedBufGet. The address is saved first, because the
// object must not be used once its destructor has run.
void BadBlockMgr::DeleteObj() {
  void* self = this;
  this->~BadBlockMgr();
  LM_Phapi::AlignedBufFree(self);
}

void BadBlockMgr::TraceDestructor(const char* class_name) { dbgprintf("%s: dtor\n", class_name); }

BadBlockMgr::~BadBlockMgr() {
  dbgprintf("BadBlockMgr: dtor\n");
  FreeTables();
  // Another manager may have taken the global pointer in the meantime; it is cleared only if it
  // still names this object.
  if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = nullptr;
}

// Runs from both Initialize and the destructor, so the pointers are set to null to make a repeated
// call do nothing. Each allocation record is removed while its address is still valid, before the
// delete.
void BadBlockMgr::FreeTables() {
  for (auto& t : m_bad_blk_table) {
    if (t) RemoveMallocInfo(t);
    delete[] t;
    t = nullptr;
  }
  if (m_bad_blk_list) RemoveMallocInfo(m_bad_blk_list);
  delete[] m_bad_blk_list;
  m_bad_blk_list = nullptr;
}

// ---------------------------------------------------------------- reports

void BadBlockMgr::ReportError(FlashProgAPI* api, ULONG code, int line, const char* source, const char* message) {
  // Both receivers get the report. Without a host the first is skipped, so errors can be raised
  // before an API pointer exists.
  if (api) api->ExceptionThrow(code, line, source, message);
  LM_Phapi::ExceptionThrow(code, line, source, message);
}

// NAME: the text of format and the variadic values that follow it.
#define BB_FORMATTED(NAME, FORMAT)        \
  std::string NAME;                        \
  {                                        \
    va_list args_;                         \
    va_start(args_, FORMAT);               \
    NAME = VFormatText(FORMAT, args_);     \
    va_end(args_);                         \
  }                                        \
  static_assert(true, "")

// The macro ends the argument list before the text is used, so the string stays valid
// independently of the arguments.
std::string BBFormat(const char* format, ...) {
  BB_FORMATTED(text, format);
  return text;
}

// dut is the zero-based socket index and becomes a one-bit mask: 2 gives 0x04. The result is true
// when the host refused, not when the socket was failed. An index out of range is reported and
// gives false; a null line skips the log entry.
bool BadBlockMgr::FailSocket(ULONG dut, const char* line, ULONG data, AlgorithmTypes::DEV_OP_E op, ULONG value) {
  if (dut >= ULONG(MAX_SOCKET_NUM)) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: dut < MAX_SOCKET_NUM");
    return false;
  }
  if (line) m_flashapi_p->Post2EvtLog(line);
  // The host's answer is a flag: a zero low byte means it refused (no socket left).
  return (m_flashapi_p->DUTFailStatusSet(op, UCHAR(1u << dut), value, data) & 0xFF) == 0;
}

// Variadic values cannot be passed on as they are, so the text is completed here and handed over
// as one string. It lives until ReportError returns.
void BadBlockMgr::ReportErrorF(FlashProgAPI* api, ULONG code, int line, const char* source, const char* format, ...) {
  BB_FORMATTED(message, format);
  ReportError(api, code, line, source, message.c_str());
}

void BadBlockMgr::ReportErrorF(ULONG code, int line, const char* source, const char* format, ...) {
  BB_FORMATTED(message, format);
  ReportError(m_flashapi_p, code, line, source, message.c_str());
}

bool BadBlockMgr::FailSocketF(ULONG dut, const char* format, ...) {
  BB_FORMATTED(line, format);
  return FailSocket(dut, line.c_str());
}

// Failure data comes in one structure, leaving the format and its values at the end of the
// parameter list.
bool BadBlockMgr::FailSocketF(const SocketFailure& failure, const char* format, ...) {
  BB_FORMATTED(line, format);
  return FailSocket(failure.dut, line.c_str(), failure.data, failure.op, failure.value);
}

void BadBlockMgr::PostF(const char* format, ...) {
  BB_FORMATTED(line, format);
  m_flashapi_p->Post2EvtLog(line.c_str());
}

// ---------------------------------------------------------------- bookkeeping

void BadBlockMgr::Initialize() {
  ULONG start = 0, size = 0;
  // A manager that does not cover the whole device ignores both settings. A failed query also
  // resets the variable, so the area falls back to start 0 and size 0, which holds no block.
  if (!m_whole_device || !m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_start, &start)) start = 0;
  if (!m_whole_device || !m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_size, &size)) size = 0;
  m_needed_good_blk_start = start;
  m_needed_good_blk_size = size;
  // The sum is formed in 64 bits. In 32 bits a start of 0xFFFFFFFF and a size of 2 would wrap to 1
  // and pass. The error return comes before the tables are allocated and before m_initialized is
  // set.
  if (uint64_t(start) + size > m_dev_blocks) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "NeededGoodBlock area exceeds device size.");
    return;
  }
  m_spare_area_used = 1;

  ULONG spare = 0;
  // This setting is read for the log alone; the value of m_spare_area_used set above does not
  // depend on it.
  if (m_flashapi_p->SFValueGet(m_spec_func_spare_area_type, &spare)) {
    PostF("Spare Area settings = %s", SpareAreaOptionName(spare));
    dbgprintf("Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n");
  }
  dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

  // Initialize may run again on the same object, so the old arrays are released before new ones
  // replace them.
  FreeTables();
  // One entry more than the permitted maximum leaves room to record the block that breaks the
  // limit. With a maximum of 20 there are 21 entries, and a count of 21 tells CheckBadBlockLimits
  // that the limit was passed.
  size_t entries = size_t(m_blk_bad_max) + 1;
  for (auto& t : m_bad_blk_table) {
    t = new BadBlkTable[entries]();
    AddMallocInfo(t, __LINE__, kSrc);
  }
  m_bad_blk_list = new ULONG[entries]();
  AddMallocInfo(m_bad_blk_list, __LINE__, kSrc);
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) m_bad_blk_cnt[k] = m_bad_blk_found[k] = 0;
  m_post_info_cnt = 0;
  m_initialized = true;

  if (!LM_Phapi::m_initialized) {
    if (LM_Phapi::m_flashapi_p)
      theLM_Phapi.Initialize();
    else
      LM_Phapi::LMRegisterAPI(m_flashapi_p);
  }
  // The manager is handed over last, when its tables exist and m_initialized is set.
  LM_Phapi::RegisterAPI(this);
}

// Empties the lists for the next set of devices but keeps their memory, so results of the previous
// devices do not carry over. Initialize must have run first.
void BadBlockMgr::NewDevicesNotify() {
  if (!m_initialized) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return;
  }
  size_t entries = size_t(m_blk_bad_max) + 1;
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    // Clearing by bytes requires BadBlkTable to remain a plain data type.
    std::memset(m_bad_blk_table[k], 0, entries * sizeof(BadBlkTable));
    m_bad_blk_cnt[k] = m_bad_blk_found[k] = 0;
  }
}

// Appends blk to the list of each socket whose bit is set in dut_mask. Duplicates are not
// filtered: a block reported twice takes two entries.
int BadBlockMgr::ReportBadBlock(USHORT dut_mask, ULONG blk) {
  if (!m_initialized) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return 0;
  }
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    if (!(dut_mask & (1u << k))) continue;
    // The comparison includes the maximum, which fills the one extra entry and then stops. With a
    // maximum of 2 and four bad blocks, three are stored while m_bad_blk_found reaches 4.
    if (m_bad_blk_cnt[k] <= m_blk_bad_max) m_bad_blk_table[k][m_bad_blk_cnt[k]++].BlkNum = blk;
    ++m_bad_blk_found[k];
  }
  return 0;
}

int BadBlockMgr::ReportBackBadBlock(UCHAR*) { return 0; }

bool BadBlockMgr::BadBlocksReadNotify() { return CheckBadBlockLimits(true); }

// Fails each socket at most once, with too many bad blocks taking precedence over a bad block in a
// forbidden place. The loop goes on after a refusal so that the other sockets are still checked.
// The result is true if the host refused at least once.
bool BadBlockMgr::CheckBadBlockLimits(bool block0_rule) {
  bool no_socket_left = false;
  const uint64_t area_end = uint64_t(m_needed_good_blk_start) + m_needed_good_blk_size;
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    // Printed socket numbers run against the index: index 0 is Skt4 and index 3 is Skt1.
    const int skt = 4 - k;
    bool refused = false;
    if (m_bad_blk_cnt[k] > m_blk_bad_max) {
      const int need = int(m_bad_blk_cnt[k] + 1);
      // Cutting the count drops the extra entry, so later readers see no more than the maximum,
      // and a second call no longer finds an excess. The number for the message is taken
      // beforehand, and m_bad_blk_found keeps the full total.
      m_bad_blk_cnt[k] = m_blk_bad_max;
      refused = FailSocketF(ULONG(k), "To many bad blocks on Skt%d, need:%d blocks", skt, need);
    } else {
      bool block0 = false, in_area = false;
      // Stops at the first offending block. The needed area excludes its end: start 10 and size 5
      // cover blocks 10 to 14, and size 0 covers none. Managers for part of a device skip both
      // tests.
      for (ULONG i = 0; i < m_bad_blk_cnt[k] && m_whole_device && !block0 && !in_area; ++i) {
        ULONG b = m_bad_blk_table[k][i].BlkNum;
        if (b == 0)
          block0 = block0_rule;
        else if (b >= m_needed_good_blk_start && b < area_end)
          in_area = true;
      }
      if (block0)
        refused = FailSocketF(ULONG(k), "Block 0 is bad on Skt%d", skt);
      else if (in_area)
        refused = FailSocketF(ULONG(k), "Bad block in Required good block area on Skt%d", skt);
    }
    if (refused) no_socket_left = true;
  }
  return no_socket_left;
}

// A word size other than two bytes gives false before the host is asked for the option.
bool BadBlockMgr::WordBytesExchanged() { return m_dev_word_size == 2 && !m_flashapi_p->OptionFlagGet(8); }

// Logs one list per socket, inactive sockets included. Lists can be far longer than a log line, so
// the text goes through MgrLogMsg, which splits it.
void BadBlockMgr::PostBadBlockInfo() {
  ++m_post_info_cnt;
  ULONG longest = 0;
  for (ULONG c : m_bad_blk_cnt) longest = c > longest ? c : longest;
  // Room for the longest list: its head and, per entry, a block number of up to five digits
  // with its space and comma.
  const size_t buf_len = 8 * size_t(longest) + 60;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();

  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    std::string msg = BBFormat("Skt%d bad blocks= ", 4 - k);
    if (active & (1u << k)) {
      msg += BBFormat("<%2d>", int(m_bad_blk_found[k]));
      // Happens when more blocks were found than the table may hold, for example 25 found and 20
      // listed.
      if (m_bad_blk_cnt[k] < m_bad_blk_found[k]) msg += BBFormat(" found(only %2d listed)", int(m_bad_blk_cnt[k]));
    } else {
      msg += "<disabled> ";
    }
    for (ULONG i = 0; i < m_bad_blk_cnt[k]; ++i) {
      // Ends the list with a report when fewer than 7 characters remain below the limit.
      if (msg.size() + 6 >= buf_len) {
        ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: strlen(msg)+6 < buf_len");
        break;
      }
      msg += BBFormat(" %d,", int(m_bad_blk_table[k][i].BlkNum));
    }
    MgrLogMsg(msg.c_str(), int(msg.size()));
  }
}

// A positive buf_len bounds how far text is read, so it need not be terminated within that length.
// Zero or less posts the terminated text whole, without splitting.
void BadBlockMgr::MgrLogMsg(const char* text, int buf_len) {
  if (!text) return;
  if (buf_len <= 0) {
    m_flashapi_p->Post2EvtLog(text);
    return;
  }
  size_t len = strnlen(text, size_t(buf_len));
  if (len <= size_t(kLogLine)) {
    m_flashapi_p->Post2EvtLog(std::string(text, len).c_str());
    return;
  }
  size_t pos = 0;
  while (len - pos > size_t(kLogLine)) {
    size_t cut = pos + kLogLine;  // no comma in the window: cut at the line's length
    // Searches backwards for the last comma that fits, and cuts behind it so that no block number
    // is torn apart. For 100 characters with that comma at index 83, the first line takes 84
    // characters and the second 16. Stopping above pos means that every pass moves forward.
    for (size_t i = pos + kLogLine - 1; i > pos; --i) {
      if (text[i] == ',') {
        cut = i + 1;
        break;
      }
    }
    m_flashapi_p->Post2EvtLog(std::string(text + pos, cut - pos).c_str());
    pos = cut;
  }
  m_flashapi_p->Post2EvtLog(std::string(text + pos, len - pos).c_str());
}

// The returned list belongs to the manager and is shared by all sockets: the next call overwrites
// it, whichever socket it asks for. Callers must copy what they want to keep and must not free it.
ULONG BadBlockMgr::GetBadBlockTable(ULONG dut, ULONG** out) {
  if (!out) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: pBBTable != NULL");
    return 0;
  }
  if (dut >= ULONG(MAX_SOCKET_NUM)) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: nDUT < MAX_SOCKET_NUM");
    return 0;
  }
  *out = m_bad_blk_list;
  // Before Initialize has allocated the list, the caller gets a null pointer and a count of 0.
  if (!m_bad_blk_list) return 0;
  // Entries behind the count read as 0, not as leftovers from another socket. Since 0 is also a
  // valid block number, the returned count decides where the list ends.
  std::memset(m_bad_blk_list, 0, (size_t(m_blk_bad_max) + 1) * sizeof(ULONG));
  for (ULONG i = 0; i < m_bad_blk_cnt[dut]; ++i) m_bad_blk_list[i] = m_bad_blk_table[dut][i].BlkNum;
  return m_bad_blk_cnt[dut];
}

// dut must be below MAX_SOCKET_NUM. The search is linear and returns the first match; the pointer
// refers into the table and is lost when the tables are freed.
const BadBlockMgr::BadBlkTable* BadBlockMgr::FindStored(int dut, ULONG blk) const {
  const BadBlkTable* table = m_bad_blk_table[dut];
  if (!table) return nullptr;
  for (ULONG i = 0; i < m_bad_blk_cnt[dut]; ++i)
    if (table[i].BlkNum == blk) return &table[i];
  return nullptr;
}

bool BadBlockMgr::IsStoredBad(int dut, ULONG blk) const { return FindStored(dut, blk) != nullptr; }

// A block that is not listed as bad stands for itself. An entry fresh from ReportBadBlock has the
// ReplBlk that clearing the table left, so a scheme must assign replacements before this answer
// means anything for a bad block.
ULONG BadBlockMgr::StoredReplacement(int dut, ULONG blk) const {
  const BadBlkTable* e = FindStored(dut, blk);
  return e ? e->ReplBlk : blk;
}

// end is exclusive and doubles as the answer for "none left", so callers compare the result with
// it. With blocks 5 and 6 bad, a search from 5 to 10 returns 7.
ULONG BadBlockMgr::NextGoodBlock(int dut, ULONG from, ULONG end) const {
  for (ULONG b = from; b < end; ++b)
    if (!IsStoredBad(dut, b)) return b;
  return end;
}

// Reports at most one violation, the first in the order below, and returns the image size whether
// or not it fits.
ULONG BadBlockMgr::UserDataSizeCheck(ULONG max_bytes) {
  const ULONG provided = ParseDecimal(m_flashapi_p->DevParmStringGet(18));
  const ULONG die_avail = m_die_avail_end - m_die_avail_start;
  const ULONG die_img = m_die_img_end - m_die_img_start;
  const char* text = nullptr;
  ULONG a = 0, b = 0;
  // A device size of 0 leaves the scheme's own maximum as the single limit; the die ranges are
  // then not compared.
  if (m_dev_avail_size == 0) {
    if (provided > max_bytes) text = "User data image size exceeds maximum available size", a = provided, b = max_bytes;
  } else if (provided > m_dev_avail_size) {
    text = "Whole user data image size exceeds whole maximum available size on the devic";
    a = provided, b = m_dev_avail_size;
  } else if (die_img > die_avail) {
    text = "User data image size for the Die exceeds maximum available size on the Die";
    a = die_img, b = die_avail;
  } else if (die_avail > max_bytes || provided > max_bytes) {
    // The die limits alone would let an image larger than the scheme's maximum through.
    text = "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme";
    // The message names the value that broke the limit. With a maximum of 1000, a die of 900 and
    // an image of 1200, it reports 1200 against 1000.
    a = die_avail > max_bytes ? die_avail : provided, b = max_bytes;
  }
  if (text)
    ReportErrorF(ERR_IMAGE_TOO_LARGE, __LINE__, kSrc, "%s (%u bytes provided, %u bytes max)", text, unsigned(a),
                 unsigned(b));
  return provided;
}

// ---------------------------------------------------------------- page data

ULONG BadBlockMgr::NumWordsProgPerPageGet(ULONG, ULONG) { return m_page_size + (m_spare_area_used ? m_spare_sz : 0); }

ULONG BadBlockMgr::NumWordsReadPerPageGet(ULONG blk, ULONG page) { return NumWordsProgPerPageGet(blk, page); }

// Finds the page inside the part of the image that info currently holds in memory. All four
// sockets get the same address, as the common data mode requires. The pointers are cleared first,
// so an error leaves null in each.
void BadBlockMgr::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) data[k] = nullptr;

  // Computed in 64 bits, because the page index times the page size can exceed 32 bits on large
  // devices.
  const uint64_t index = uint64_t(blk) * m_pages_per_blk + page;
  const uint64_t img_pages = uint64_t(m_img_blocks) * m_pages_per_blk;
  const uint64_t stride = m_page_sz_bytes;
  // page is checked on its own since a page too high would slip into the next block: with 64 pages
  // per block, block 2 page 64 has the same index as block 3 page 0. The block may lie in either
  // the program or the read range. A zero stride is ruled out before it is used as a divisor.
  if (page >= m_pages_per_blk || index >= img_pages || (blk >= NumBlocksProgGet() && blk >= NumBlocksReadGet()) ||
      stride == 0 || index > UINT64_MAX / stride) {
    ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  const uint64_t offset = index * stride;
  const uint64_t window_offset = info.ImageOffset();
  const uintptr_t start = reinterpret_cast<uintptr_t>(info.BufStart);
  // BufEnd is the address of the last byte, so the test below compares with stride - 1. In a
  // window of 4224 bytes, a 2112-byte page at offset 2112 has 2111 bytes after its first one and
  // just fits.
  const uintptr_t last = reinterpret_cast<uintptr_t>(info.BufEnd);
  // The page must lie wholly inside [BufStart, BufEnd].
  if (!info.BufStart || last < start || offset < window_offset || offset - window_offset > uint64_t(last - start) ||
      stride - 1 > uint64_t(last - start) - (offset - window_offset)) {
    ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  UCHAR* addr = info.BufStart + uintptr_t(offset - window_offset);
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) data[k] = addr;
}

// The qualified call uses the base lookup even if a scheme overrides PageDataGet. One pointer is
// enough, as that lookup gives all sockets the same address; it is null after an error.
void BadBlockMgr::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
  DATA_MODE_E mode;
  UCHAR* pages[4];
  BadBlockMgr::PageDataGet(blk, page, mode, pages, info);
  data = pages[0];
}

// ---------------------------------------------------------------- defaults that change nothing

void BadBlockMgr::NewImageDataNotify() {}
ULONG BadBlockMgr::GetBadBlockMarkOffset() { return m_bad_blk_mark_offset; }
int BadBlockMgr::GetBlocksToMarkBad(int*, ULONG**, UCHAR*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, ULONG**) {}
bool BadBlockMgr::FillBadBlocksWithZeros() { return false; }
bool BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return false; }
bool BadBlockMgr::HasSpecialBBmark() { return false; }
SpecialBBMarkTable* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
int BadBlockMgr::GetNumBlocksPreProg() { return 0; }
ULONG BadBlockMgr::GetPreProgBlock(ULONG, ULONG*) { return 0xFFFFFFFFu; }
bool BadBlockMgr::BBMDisturbBlankCheck() { return false; }
int BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
bool BadBlockMgr::BB_InitialHandleBBMark(int) { return true; }
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, USHORT*, USHORT*) { return 0; }
USHORT BadBlockMgr::BB_MarkAnalyzePageResult(int, int, USHORT*) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
int BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
bool BadBlockMgr::BB_TableAnalyzeResult(int, USHORT**) { return false; }
int BadBlockMgr::BB_TableGetNumPages() { return 0; }
bool BadBlockMgr::BB_GetBadBlockInfo(UCHAR*) { return false; }
int BadBlockMgr::GetPIValue(ULONG*, ULONG) { return 0; }
int BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }
bool BadBlockMgr::NeedBBMStyleErase() { return false; }
int BadBlockMgr::ErrorBitsAllowedPerSector(int) { return -1; }
int BadBlockMgr::TotallyErrorBitsAllowedInBlock(int) { return -1; }

// By default a used image block on a bad device block is a fault in PlacementGuard; a scheme that
// accepts this overrides the answer.
bool BadBlockMgr::PlacementOnBadBlockIntended(ULONG, ULONG, ULONG) { return false; }

// ---------------------------------------------------------------- placement guard

bool BadBlockMgr::PlacementGuard(const UCHAR* scan, ULONG sector_offset, AlgorithmTypes::DEV_OP_E op) {
  // Tries the translation of all used image blocks and looks, per active socket, for two image
  // blocks on one device block or a block on a bad one. scan holds a byte per device block with
  // one bit per socket; a null scan leaves only the first check. The result is true when the host
  // refuses to go on, not whenever a fault is found.
  const ULONG blocks = NumBlocksProgGet();
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  // Image block numbers stay below blocks, so none of them can equal this marker.
  const ULONG kFree = ~ULONG(0);
  // Per socket, the image block that holds each device block so far.
  std::vector<ULONG> holder[MAX_SOCKET_NUM];
  bool faulted[MAX_SOCKET_NUM] = {};
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    if (active & (1u << d)) holder[d].assign(m_dev_blocks, kFree);
  for (ULONG b = 0; b < blocks; ++b) {
    // Unused image blocks are not counted as occupying a device block.
    if (!m_flashapi_p->ImageBlockUsedGet(1, b + sector_offset)) continue;
    // Preset to the same number, so a socket whose entry the translation leaves alone counts as
    // unmoved.
    ULONG phys[MAX_SOCKET_NUM] = {b, b, b, b};
    BlockNumTranslate(b, phys);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      // A faulted socket is passed over, which limits it to one report. The range test also
      // protects the indexing of holder and scan below; inactive sockets have an empty holder.
      if (!(active & (1u << d)) || faulted[d] || phys[d] >= m_dev_blocks) continue;
      const ULONG p = phys[d];
      const ULONG before = holder[d][p];
      // The scheme is asked last, and only about a block that is free so far and that the scan
      // shows as bad.
      const bool on_bad =
          before == kFree && scan && (scan[p] & (1u << d)) && !PlacementOnBadBlockIntended(b, ULONG(d), p);
      holder[d][p] = b;
      if (before == kFree && !on_bad) continue;
      faulted[d] = true;
      const int skt = int(SocketNumChange(ULONG(d) + 1));
      if (before != kFree)
        PostF("Skt%d: image blocks %u and %u both land on device block %u\n", skt, unsigned(before), unsigned(b),
              unsigned(p));
      else
        PostF("Skt%d: image block %u lands on bad device block %u\n", skt, unsigned(b), unsigned(p));
      LM_Phapi::SocketFailStatusSet(op, UCHAR(1u << d), uint64_t(b) << 12);
      // As in FailSocket, a zero low byte is the host's refusal, and checking further sockets
      // would serve no purpose.
      if ((m_flashapi_p->DUTFailStatusSet(op, UCHAR(1u << d), ULONG(b) << 12, 0) & 0xFF) == 0) return true;
    }
  }
  return false;
}
