#include "bbm/remap/BBMgr_Datalight_v3.h"

#include <cstring>
#include <new>

#include "bbm/EccHamming.h"
#include "bbm/replace/ReservedArea.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"


namespace {
const char kSrc[] = "bbm\\remap\\BBMgr_Datalight_v3";

// The map pair needs two free reserved blocks besides the lowest, which it never takes.
const ULONG kMinReserve = 3;

// 16-bit devices: spare words 0 and 2 carry the factory mark, compared under mask 0xFF00.
const BBMarkTable::Layout kWideMark = {
    .entries = 7, .code = BBMarkTable::CODE_LOW_BYTE, .words = {0, 2}, .num_words = 2};

constexpr UCHAR CpEntry(unsigned v) {
  unsigned cp = 0, parity = 0;
  for (unsigned j = 0; j < 8; ++j) {
    const unsigned bit = (v >> j) & 1u;
    parity ^= bit;
    for (unsigned k = 0; k < 3; ++k) cp ^= bit << (2 * k + ((j >> k) & 1u));
  }
  return UCHAR(cp | parity << 6);
}

// The host-memory entry array of one map building, returned on every path.
class HostMapBuffer {
 public:
  HostMapBuffer(FlashProgAPI* api, ULONG bytes) : m_api(api), m_p(static_cast<ULONG*>(api->MemAlloc(bytes))) {}
  ~HostMapBuffer() {
    if (m_p) m_api->MemFree(m_p);
  }
  HostMapBuffer(const HostMapBuffer&) = delete;
  HostMapBuffer& operator=(const HostMapBuffer&) = delete;
  ULONG* get() const { return m_p; }

 private:
  FlashProgAPI* m_api;
  ULONG* m_p;
};
}  // namespace

BB_SCHEME_REGISTER(BBMgrDatalight_v3, 0x4c, "Datalight FlashFX Pro 3.0", "BBMgr_Datalight_v3", 0);

const UCHAR BBMgrDatalight_v3::ECC_CP_TABLE[256] = {
#define CP4(v) CpEntry(v), CpEntry(v + 1), CpEntry(v + 2), CpEntry(v + 3)
#define CP16(v) CP4(v), CP4(v + 4), CP4(v + 8), CP4(v + 12)
#define CP64(v) CP16(v), CP16(v + 16), CP16(v + 32), CP16(v + 48)
    CP64(0), CP64(64), CP64(128), CP64(192)
#undef CP64
#undef CP16
#undef CP4
};

BBMgrDatalight_v3::BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_rba_start(0),
      m_rba_blks(0),
      m_uba_start(0),
      m_bmp_img_blk(0),
      m_page_buf_bytes(0),
      m_blank_page(nullptr),
      m_bmp_phys_blk{},
      m_failed{},
      m_refused(false) {}

BBMgrDatalight_v3::~BBMgrDatalight_v3() {
  dbgprintf("%s", m_dtor_trace);
  FreeBuffers();
  m_special_bb_mark.Free();
}

void BBMgrDatalight_v3::FreeBuffers() {
  m_bmp_page.Free();
  delete[] m_blank_page;
  m_blank_page = nullptr;
}

// ---------------------------------------------------------------- set-up

void BBMgrDatalight_v3::Initialize() {
  const ULONG reserve = ULONG(uint64_t(m_dev_blocks) * RESERVE_PER_1024 / 1024);
  m_blk_bad_max = reserve;
  BadBlockMgr::Initialize();
  if (!CoreInitialize(reserve)) return;

  // The scan reads the table whenever the scheme says it has one.
  if (m_dev_word_size == 2 && !m_special_bb_mark.Table() && !m_special_bb_mark.Build(m_flashapi_p, kWideMark)) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Malloc is not successful.");
    return;
  }

  PostF("Max user data size = %llu bytes",
        static_cast<unsigned long long>(uint64_t(m_page_buf_bytes) * m_bmp_img_blk * m_pages_per_blk));
}

bool BBMgrDatalight_v3::CoreInitialize(ULONG reserve) {
  for (ULONG& c : m_bad_blk_cnt) c = 0;

  m_page_buf_bytes = (m_page_size + m_spare_sz) * m_dev_word_size;
  FreeBuffers();
  bool taken = (m_blank_page = new (std::nothrow) UCHAR[m_page_buf_bytes]) != nullptr;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    taken = m_bmp_page.Take(m_flashapi_p, s, 2 * size_t(m_page_buf_bytes), 0xFF) && taken;
  if (!taken) {
    FreeBuffers();
    ReportError(ERR_PARAM, __LINE__, kSrc, "Malloc is not successful.");
    return false;
  }
  std::memset(m_blank_page, 0xFF, m_page_buf_bytes);

  m_rba_start = m_dev_blocks - reserve;
  m_rba_blks = reserve;
  m_uba_start = 0;
  const char* fault = nullptr;
  if (m_img_blocks > m_dev_blocks)
    fault = ReservedArea::kImageExceedsDevice;
  else if (m_uba_start >= m_dev_blocks)
    fault = ReservedArea::kUBAExceedsDevice;
  else if (uint64_t(m_rba_start) + m_rba_blks > m_dev_blocks)
    fault = ReservedArea::kRBAExceedsDevice;
  else if (m_rba_start <= m_uba_start && m_uba_start <= m_rba_start + m_rba_blks)
    fault = ReservedArea::kUBAInRBA;
  if (fault) {
    ReportError(ERR_PARAM, __LINE__, kSrc, fault);
    return false;
  }
  // Counts that would leave no room for the map pair, or put it outside the image or the map.
  if (m_rba_blks < kMinReserve) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc,
                 "Reserve of %d blocks on a device of %d blocks leaves no room for the block map", int(m_rba_blks),
                 int(m_dev_blocks));
    return false;
  }
  if (m_img_blocks - m_uba_start < m_rba_blks) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Image of %d blocks is smaller than the reserve of %d blocks",
                 int(m_img_blocks), int(m_rba_blks));
    return false;
  }
  if (m_rba_blks > FlashFXBMP::EntryCount(m_mainarea_sz_bytes)) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Reserve of %d blocks exceeds the %d entries of the block map",
                        int(m_rba_blks), int(FlashFXBMP::EntryCount(m_mainarea_sz_bytes)));
    return false;
  }
  m_bmp_img_blk = m_uba_start < m_rba_start ? m_img_blocks - m_uba_start - m_rba_blks : m_img_blocks - m_uba_start;

  m_flashapi_p->ImageBlockUsedSet(1, m_bmp_img_blk, true);
  m_flashapi_p->ImageBlockUsedSet(1, m_bmp_img_blk + 1, true);
  m_flashapi_p->ImageBlockMapUpdate();
  return true;
}

// ---------------------------------------------------------------- placement

ULONG BBMgrDatalight_v3::NumBlocksProgGet() { return m_bmp_img_blk + 2; }

ULONG BBMgrDatalight_v3::NumBlocksReadGet() { return m_bmp_img_blk; }

ULONG BBMgrDatalight_v3::NumWordsProgPerPageGet(ULONG blk, ULONG) {
  return m_page_size + (m_spare_area_used || blk >= m_bmp_img_blk ? m_spare_sz : 0);
}

ULONG BBMgrDatalight_v3::NumWordsReadPerPageGet(ULONG, ULONG) {
  return m_page_size + (m_spare_area_used ? m_spare_sz : 0);
}

void BBMgrDatalight_v3::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  if (blk == m_bmp_img_blk || blk == m_bmp_img_blk + 1) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_bmp_phys_blk[s] + (blk - m_bmp_img_blk);
    return;
  }
  ULONG d = blk + m_uba_start;
  if (m_uba_start <= m_rba_start && m_rba_start <= d) d += m_rba_blks;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = StoredReplacement(s, d);
}

void BBMgrDatalight_v3::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (blk < m_bmp_img_blk) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    return;
  }
  if (page != 0) {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank_page;
    return;
  }
  const ULONG copy = blk - m_bmp_img_blk;
  if (copy >= 2) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: bmp_copy<2 && bmp_copy>=0");
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    data[s] = MapPageOf(s, int(copy));
    MapPageSpareAdd(s, int(copy), data[s]);
  }
}

void BBMgrDatalight_v3::MapPageSpareAdd(int, int, UCHAR*) {}

void BBMgrDatalight_v3::NewImageDataNotify() {}

bool BBMgrDatalight_v3::HasSpecialBBmark() { return m_dev_word_size == 2; }

SpecialBBMarkTable* BBMgrDatalight_v3::GetSpecialBBmark() { return m_special_bb_mark.Table(); }

// ---------------------------------------------------------------- the map pages

bool BBMgrDatalight_v3::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate();
}

void BBMgrDatalight_v3::SocketFail(int dut, const char* line) {
  if (m_failed[dut] || !(LM_Phapi::ActiveDUTMaskGet() & (1u << dut))) return;
  m_failed[dut] = true;
  if (FailSocket(ULONG(dut), line)) m_refused = true;
}

FlashFXBMP::Header BBMgrDatalight_v3::MapHeader() const {
  return {.main_blocks = m_dev_blocks - m_rba_blks,
          .blk_size_code = FlashFXBMP::BlockSizeCode(m_mainarea_sz_bytes * m_pages_per_blk),
          .rsv_blocks = USHORT(m_rba_blks)};
}

bool BBMgrDatalight_v3::BMPBufferGenerate() {
  if (!m_blank_page) {
    ReportError(ERR_ASSERT, __LINE__, kSrc, "not intialized");
    return false;
  }
  const ULONG map_bytes = FlashFXBMP::MapBytes(m_mainarea_sz_bytes);
  HostMapBuffer map(m_flashapi_p, map_bytes);
  if (!map.get()) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Malloc is not successful.");
    return false;
  }
  m_refused = false;
  for (bool& f : m_failed) f = false;
  const FlashFXBMP::Header header = MapHeader();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const ULONG n = m_bad_blk_cnt[s];
    if (n > m_blk_bad_max || n > m_rba_blks - 2) {
      m_failed[s] = true;
      if (FailSocketF(ULONG(s), "Reserved block array too small, need:%d blocks on DUT%d \n", int(n), s + 1))
        m_refused = true;
    }
    if (!FlashFXBMP::MapFits(m_mainarea_sz_bytes, n)) {
      m_failed[s] = true;
      if (FailSocketF(ULONG(s), ReservedArea::kMapTooSmall, int(n), s + 1)) m_refused = true;
    }
    m_bmp_phys_blk[s] = BlockMapGenerate(s, map.get(), true) - 1;
    for (int copy = 0; copy < 2; ++copy)
      FlashFXBMP::Build(m_flashapi_p, header, map.get(), m_mainarea_sz_bytes, m_spare_sz_bytes, copy,
                        m_dev_word_size == 2, MapPageOf(s, copy));
  }
  return m_refused;
}

ULONG BBMgrDatalight_v3::BlockMapGenerate(int socket, ULONG* map, bool from_top) {
  const ULONG reserve = m_blk_bad_max;
  const ULONG low = m_dev_blocks - reserve;
  std::memset(map, 0xFF, FlashFXBMP::MapBytes(m_mainarea_sz_bytes));
  BadBlkTable* list = m_bad_blk_table[socket];
  const ULONG n = m_bad_blk_cnt[socket];
  const int skt = int(SocketNumChange(ULONG(socket) + 1));

  for (ULONG j = n; j-- > 0 && list[j].BlkNum >= low;) {
    const ULONG e = EntryOf(list[j].BlkNum);
    map[e] = FlashFXBMP::ENTRY_BAD;
    PostF("RBA area bad blocks - Skt:%X Index:%X", unsigned(socket), unsigned(e));
  }

  ULONG upper = m_dev_blocks - 1;
  bool paired = false;
  for (ULONG i = 0; i + 2 < reserve && !paired; ++i)
    if (map[i] == FlashFXBMP::ENTRY_FREE && map[i + 1] == FlashFXBMP::ENTRY_FREE) {
      map[i] = map[i + 1] = FlashFXBMP::ENTRY_MAP;
      upper = m_dev_blocks - 1 - i;
      paired = true;
    }
  if (!paired)
    SocketFail(socket, FormatText("No two adjacent free reserved blocks for the block map on Skt%d", skt).c_str());

  ULONG c = from_top ? m_dev_blocks - 1 : upper - 2;
  for (ULONG j = 0; j < n; ++j) {
    const ULONG b = list[j].BlkNum;
    if (b >= low) continue;
    while (c >= low && map[EntryOf(c)] != FlashFXBMP::ENTRY_FREE) --c;
    if (c < low) {
      SocketFail(socket, FormatText("No free reserved block left for bad block %d on Skt%d", int(b), skt).c_str());
      break;
    }
    list[j].ReplBlk = c;
    map[EntryOf(c)] = b | FlashFXBMP::ENTRY_REPLACES;
    --c;
  }
  return upper;
}

ULONG BBMgrDatalight_v3TopRun::BlockMapGenerate(int socket, ULONG* map, bool) {
  std::memset(map, 0xFF, FlashFXBMP::MapBytes(m_mainarea_sz_bytes));
  BadBlkTable* list = m_bad_blk_table[socket];
  const ULONG n = m_bad_blk_cnt[socket];
  const int64_t top = int64_t(m_dev_blocks) - 1;
  const int64_t low = int64_t(m_dev_blocks) - int64_t(ReserveLimit());
  const ULONG entries = FlashFXBMP::EntryCount(m_mainarea_sz_bytes);
  // Entries are written only inside the map and the reserve; a layout that runs past them
  // fails the socket below.
  auto mark = [&](int64_t blk, FlashFXBlockMap value) {
    if (blk >= low && ULONG(top - blk) < entries) map[top - blk] = value;
  };

  int64_t t = top, used = 2;
  for (ULONG j = n; j-- > 0;) {
    const int64_t b = list[j].BlkNum;
    if (b == t) {
      mark(t, FlashFXBMP::ENTRY_BAD);
      t -= 1, used += 1;
    } else if (b == t - 1) {
      mark(t, FlashFXBMP::ENTRY_BAD);
      mark(t - 1, FlashFXBMP::ENTRY_BAD);
      t -= 2, used += 2;
    } else {
      break;
    }
  }
  mark(t, FlashFXBMP::ENTRY_MAP);
  mark(t - 1, FlashFXBMP::ENTRY_MAP);

  // Each replacement directly below the pair and the ones before it, past the bad candidates met.
  const int64_t main_end = int64_t(m_dev_blocks) - int64_t(m_blk_bad_max);
  int64_t lowest = t - 1, given = 0, passed = 0;
  for (ULONG j = 0; j < n; ++j) {
    const ULONG b = list[j].BlkNum;
    if (int64_t(b) >= main_end || b < ReplacedFrom()) continue;
    int64_t c = top - used - given - passed;
    for (ULONG k = n; k-- > 0;)
      if (c == int64_t(list[k].BlkNum)) {
        mark(c, FlashFXBMP::ENTRY_BAD);
        ++passed, --c;
      }
    lowest = c;
    if (c >= low) {
      list[j].ReplBlk = ULONG(c);
      mark(c, ReplacementEntry(b));
    }
    ++given;
  }
  if (lowest < low)
    SocketFail(socket, FormatText("Reserved block array too small, need:%d blocks on DUT%d \n",
                                  int(top + 1 - lowest), socket + 1)
                           .c_str());
  return ULONG(t);
}

// ---------------------------------------------------------------- check bytes

ULONG BBMgrDatalight_v3::DclEccGenerate(const UCHAR* data, ULONG n) {
  UCHAR col = 0xFF;
  ULONG odd_set = 0xFFFFFFFFu, odd_clear = 0xFFFFFFFFu;  // NOT LP(2k+1) and NOT LP(2k) in bit k
  for (ULONG i = 0; i < n; ++i) {
    const UCHAR t = ECC_CP_TABLE[data[i]];
    col ^= t;
    if (t & 0x40) {
      odd_set ^= i;
      odd_clear ^= ~i;
    }
  }
  ULONG code = col & 0x3Fu;
  for (unsigned k = 0; k < 13; ++k) {
    code |= ((odd_clear >> k) & 1u) << (6 + 2 * k);
    code |= ((odd_set >> k) & 1u) << (7 + 2 * k);
  }
  return code;
}

void BBMgrDatalight_v3::SetSpareAreaValues(const UCHAR* data, UCHAR* spare) {
  std::memset(spare, 0xFF, 13);
  EccGen3(data, false);
  std::memcpy(spare + 13, ecc_gen, 3);
}
