#include "bbm/fsimage/BBMgr_ICERA.h"

#include <cstdint>
#include <cstring>

#include "bbm/fsimage/EccIcera.h"
#include "bbm/replace/ReservedArea.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_ICERA, 0x98, "BBM ICERA", "..\\BBMgr_ICERA", 0);

namespace {
const char kSrc[] = "bbm\\fsimage\\BBMgr_ICERA";
}  // namespace


namespace {
typedef BBMgr_ICERA I;
const BBParamDecl kParams[] = {
    BB_OPTIONAL(I::m_spec_func_header_copies, .m_target = BB_PARAM_AT(I, m_dwNumHeaderCpy)),
    BB_OPTIONAL(I::m_spec_func_header_max_bb, .m_target = BB_PARAM_AT(I, m_dwMaxBBallowedWithinHeaderArea)),
    BB_OPTIONAL(I::m_spec_func_boot_blocks, .m_target = BB_PARAM_AT(I, m_dwBootCodeBlocks)),
    BB_OPTIONAL(I::m_spec_func_boot_copies, .m_target = BB_PARAM_AT(I, m_dwBootCodeCopies)),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_START_BLK[0], .m_target = BB_PARAM_AT(I, m_dwImageFSStartBlock)),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_START_BLK[1]),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_START_BLK[2]),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_START_BLK[3]),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_START_BLK[4]),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_DATABLKs[0]),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_DATABLKs[1]),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_DATABLKs[2]),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_DATABLKs[3]),
    BB_OPTIONAL(I::SPNAMEs_FILESYSTEMPRTs_DATABLKs[4]),
};
const size_t kParamCount = sizeof kParams / sizeof kParams[0];
const size_t kStartAt = 4;   // kParams[kStartAt + p]: start of partition p (p >= 1)
const size_t kBlocksAt = 9;  // kParams[kBlocksAt + p]: data blocks of partition p
}  // namespace

BBParamList BBMgr_ICERA::DeclaredParams() { return {kParams, kParamCount, &BadBlockMgr::DeclaredParams}; }

BBMgr_ICERA::BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_dwNumHeaderCpy(4),
      m_dwMaxBBallowedWithinHeaderArea(0),
      m_dwBootCodeBlocks(1),
      m_dwBootCodeCopies(4),
      m_dwImageFSStartBlock(16),
      m_dwBootSpareBlocks(0),
      m_fs{},
      m_BadBlockInfo_p(nullptr),
      m_last_good_copy(-1),
      m_page_buf_bytes(0),
      m_read_words_p(nullptr),
      m_fs_given{} {}

BBMgr_ICERA::~BBMgr_ICERA() {
  dbgprintf("BBMgr_ICERA: dtor\n");
  BuffersFree();
}

// ---------------------------------------------------------------- set-up

bool BBMgr_ICERA::ParamsRead() {
  ULONG value[kParamCount] = {0};
  bool found[kParamCount] = {false};
  if (!ReadParams(kParams, kSrc, value, found)) return false;
  for (int p = 0; p < FS_PARTITIONS; ++p) {
    FSGiven& g = m_fs_given[p];
    g.start_given = p > 0 && found[kStartAt + p];
    g.start = value[kStartAt + p];
    g.blocks_given = found[kBlocksAt + p];
    g.blocks = value[kBlocksAt + p];
  }
  return true;
}

bool BBMgr_ICERA::PartitionsDerive() {
  const ULONG n = NumBlocksProgGet();
  for (int p = 0; p < FS_PARTITIONS; ++p) {
    FSPartition& f = m_fs[p];
    const FSGiven& g = m_fs_given[p];
    if (p == 0)
      f.start = m_dwImageFSStartBlock;
    else
      f.start = g.start_given && g.start > m_fs[p - 1].start && g.start < n ? g.start : n;
    f.data_blocks = f.start < n ? n - f.start : 0;
    if (g.blocks_given && g.blocks != 0 && g.blocks < f.data_blocks) f.data_blocks = g.blocks;
    f.present = f.start < n && f.data_blocks != 0;
  }
  for (int p = 0; p < FS_PARTITIONS; ++p) {
    FSPartition& f = m_fs[p];
    f.bb_max = m_blk_bad_max;
    if (!f.present) continue;
    for (int q = 0; q < FS_PARTITIONS; ++q) {
      if (m_fs[q].start >= n || m_fs[q].start <= f.start) continue;
      f.bb_max = (long long)m_fs[q].start - ((long long)f.start + f.data_blocks);
      if (f.bb_max < 0) {
        dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", p,
                  int(f.start), int(f.data_blocks), int(f.bb_max));
        dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", q, int(m_fs[q].start));
        ReportError(ERR_PARAM, __LINE__, kSrc, "FS partition settings overlapped!");
        return false;
      }
      break;
    }
  }
  return true;
}

void BBMgr_ICERA::Initialize() {
  BadBlockMgr::Initialize();
  dbgprintf("%s::Initialize ()\n", ClassName());
  dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n", int(m_mainarea_sz_bytes),
            int(m_spare_sz_bytes), int(m_page_sz_bytes));
  // The runs and their check bytes cover exactly one 2,048 + 64-byte page.
  if (m_page_sz_bytes != IceraCodes::kPageBytes) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "ICERA pages must be %u bytes (main + spare), the device has %u",
                 unsigned(IceraCodes::kPageBytes), unsigned(m_page_sz_bytes));
    return;
  }

  if (!ParamsRead()) return;
  // A table scan trusts the bitmaps only when every copy reads back, so at least one header
  // copy must be good on every socket: fewer than H - 1 bad ones, without unsigned wrap.
  if ((long long)m_dwMaxBBallowedWithinHeaderArea >= (long long)m_dwNumHeaderCpy - 1) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Too many BB allowed in header area!");
    return;
  }
  if (!PartitionsDerive()) return;

  const uint64_t boot_end = uint64_t(m_dwNumHeaderCpy) + uint64_t(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
  if (m_dwImageFSStartBlock < boot_end) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Filesystem start block error");
    return;
  }
  m_dwBootSpareBlocks = ULONG(m_dwImageFSStartBlock - boot_end);
  BuffersTake();

  // The boot spare blocks and the blocks between partitions carry no image data; the engine
  // walks no block from N on.
  const ULONG n = NumBlocksProgGet();
  for (ULONG b = ULONG(boot_end); b < m_dwImageFSStartBlock && b < n; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  for (ULONG b = m_dwImageFSStartBlock; b < n; ++b) {
    bool in_data = false;
    for (int p = 0; p < FS_PARTITIONS && !in_data; ++p) in_data = InPartitionData(p, b);
    if (!in_data) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  }
  for (auto& c : m_bad_blk_cnt) c = 0;

  // The reserved area is the bad-block maximum at the device end; the user area starts at 0.
  const char* fault = nullptr;
  if (m_img_blocks > m_dev_blocks)
    fault = ReservedArea::kImageExceedsDevice;
  else if (m_dev_blocks == 0)
    fault = ReservedArea::kUBAExceedsDevice;
  else if (m_blk_bad_max > m_dev_blocks)
    fault = ReservedArea::kRBAExceedsDevice;
  else if (m_blk_bad_max == m_dev_blocks)
    fault = ReservedArea::kUBAInRBA;
  if (fault) {
    ReportError(ERR_PARAM, __LINE__, kSrc, fault);
    return;
  }

  m_flashapi_p->ImageBlockMapUpdate();
  if (!m_BadBlockInfo_p) m_BadBlockInfo_p = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_dev_blocks));
  if (!m_BadBlockInfo_p) {
    ExcErrorMsg(ERR_ASSERT, __LINE__, kSrc, "assert failed: m_BadBlockInfo_p");
    return;
  }
  std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);

  dbgprintf("%s:\n", ClassName());
  dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", int(m_dwNumHeaderCpy),
            int(m_dwMaxBBallowedWithinHeaderArea));
  dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
            int(m_dwBootCodeBlocks), int(m_dwBootCodeCopies), int(m_dwImageFSStartBlock));
  for (int p = 0; p < FS_PARTITIONS; ++p)
    if (m_fs[p].present)
      dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", p, int(m_fs[p].start),
                int(m_fs[p].data_blocks), int(m_fs[p].bb_max));
}

void BBMgr_ICERA::BuffersTake() {
  m_page_buf_bytes = m_page_sz_bytes;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_header_page.Take(m_flashapi_p, s, m_page_buf_bytes, -1) ||
        !m_bitmap_page.Take(m_flashapi_p, s, m_page_buf_bytes, -1) ||
        !m_read_page.Take(m_flashapi_p, s, m_page_buf_bytes, -1)) {
      ReportError(ERR_PARAM, __LINE__, kSrc, "Allocation of ICERA page buffers failed.");
      return;
    }
  if (!m_read_words_p) m_read_words_p = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(2 * m_page_sz));
  if (!m_read_words_p) ReportError(ERR_PARAM, __LINE__, kSrc, "Allocation of ICERA page buffers failed.");
}

void BBMgr_ICERA::BuffersFree() {
  m_header_page.Free();
  m_bitmap_page.Free();
  m_read_page.Free();
  for (UCHAR** p : {&m_read_words_p, &m_BadBlockInfo_p}) {
    if (*p) m_flashapi_p->MemFree(*p);
    *p = nullptr;
  }
}

// ---------------------------------------------------------------- placement

ULONG BBMgr_ICERA::NumBlocksProgGet() {
  const ULONG room = m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
  return m_img_blocks < room ? m_img_blocks : room;
}

ULONG BBMgr_ICERA::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_ICERA::InPartitionData(int p, ULONG blk) const {
  const FSPartition& f = m_fs[p];
  return f.present && blk >= f.start && uint64_t(blk) < uint64_t(f.start) + f.data_blocks;
}

void BBMgr_ICERA::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  if (blk < m_dwNumHeaderCpy) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
    return;
  }
  ULONG start = blk < m_dwImageFSStartBlock ? m_dwNumHeaderCpy : m_dwImageFSStartBlock;
  for (int p = 0; p < FS_PARTITIONS && blk >= m_dwImageFSStartBlock; ++p)
    if (InPartitionData(p, blk)) start = m_fs[p].start;
  BlockNumTranslate_Skip(blk, phys, start);
}

bool BBMgr_ICERA::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  const uint64_t boot_start = m_dwNumHeaderCpy;
  bool refused = false;
  for (int u = 0; u < MAX_SOCKET_NUM; ++u) {
    if (!(active & (1u << u))) continue;
    const int skt = int(SocketNumChange(ULONG(u + 1)));
    const ULONG cnt = m_bad_blk_cnt[u];
    if (cnt > m_blk_bad_max) {
      if (FailSocketF(ULONG(u), "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(cnt), skt,
                      int(m_blk_bad_max)))
        refused = true;
      continue;
    }
    if (refused) continue;

    ULONG header = 0, boot = 0, part[FS_PARTITIONS] = {0};
    for (ULONG i = 0; i < cnt; ++i) {
      const uint64_t b = m_bad_blk_table[u][i].BlkNum;
      if (b < boot_start) ++header;
      else if (b < m_dwImageFSStartBlock) ++boot;
      for (int p = 0; p < FS_PARTITIONS; ++p) {
        const FSPartition& f = m_fs[p];
        if (f.present && b >= f.start && (long long)b < (long long)f.start + f.data_blocks + f.bb_max) ++part[p];
      }
    }
    if (header > m_dwMaxBBallowedWithinHeaderArea) {
      if (FailSocketF(ULONG(u),
                      "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                      int(header), skt, int(m_dwMaxBBallowedWithinHeaderArea)))
        refused = true;
    } else if (boot > m_dwBootSpareBlocks) {
      if (FailSocketF(ULONG(u),
                      "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                      int(boot), skt, int(m_dwBootSpareBlocks)))
        refused = true;
    } else {
      for (int p = 0; p < FS_PARTITIONS && !refused; ++p) {
        if (!m_fs[p].present || (long long)part[p] <= m_fs[p].bb_max) continue;
        if (FailSocketF(ULONG(u),
                        "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                        int(part[p]), p, skt, int(m_fs[p].bb_max)))
          refused = true;
      }
    }
  }
  return refused;
}

// ---------------------------------------------------------------- pages

void BBMgr_ICERA::TargetViewSwap(UCHAR* page) {
  if (m_dev_word_size == 2) BBMgr_SwapEndian(page, m_page_buf_bytes, nullptr, 16);
}

void BBMgr_ICERA::CheckBytesWrite(UCHAR* page) { Calculate14bitECC(page); }

void BBMgr_ICERA::HeaderPageBuild(ULONG k, int dut, const UCHAR* image_page, UCHAR* page) {
  typedef ICERAHeaderPage H;
  std::memcpy(page, image_page, m_page_buf_bytes);
  TargetViewSwap(page);
  PutLE32(page + H::DEV_BLOCKS, m_dev_blocks);
  PutLE32(page + H::COPY_INDEX, k & 0xFF);
  // The first blocks of boot copies 1 to 4, whatever the number of copies.
  for (ULONG j = 0; j < H::BOOT_COPIES_NAMED; ++j) {
    ULONG phys[MAX_SOCKET_NUM];
    BlockNumTranslate(m_dwNumHeaderCpy + j * m_dwBootCodeBlocks, phys);
    PutLE32(page + H::BOOT_COPY_BLOCKS + 4 * j, phys[dut]);
  }
  HeaderTailPut(page, dut);
  PutLE32(page + H::CHECKSUM, CalculateChecksumI4(page + H::CHECKSUMMED, int(H::CHECKSUMMED_BYTES)));
  CheckBytesWrite(page);
  TargetViewSwap(page);
}

void BBMgr_ICERA::BitmapPageBuild(int dut, UCHAR* page) {
  std::memset(page, ICERABBBitmapPage::MAIN_FILL, m_mainarea_sz_bytes);
  std::memset(page + m_mainarea_sz_bytes, ICERABBBitmapPage::SPARE_FILL, m_page_buf_bytes - m_mainarea_sz_bytes);
  for (ULONG i = 0; i < m_bad_blk_cnt[dut]; ++i) {
    const ULONG b = m_bad_blk_table[dut][i].BlkNum;
    if (b / 8 < m_mainarea_sz_bytes) page[b / 8] |= UCHAR(1u << (b % 8));
  }
  CheckBytesWrite(page);
  TargetViewSwap(page);
}

void BBMgr_ICERA::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk >= m_dwNumHeaderCpy || !data[0]) return;
  UCHAR* image = data[0];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // A bad header block that the socket may have gets nothing at all.
    if (m_dwMaxBBallowedWithinHeaderArea != 0 && IsStoredBad(s, blk)) {
      data[s] = nullptr;
      mode = DATA_MODE_PER_DUT;
    } else if (page == 0) {
      HeaderPageBuild(blk, s, image, m_header_page[s]);
      data[s] = m_header_page[s];
      mode = DATA_MODE_PER_DUT;
    } else if (page == 1) {
      BitmapPageBuild(s, m_bitmap_page[s]);
      data[s] = m_bitmap_page[s];
      mode = DATA_MODE_PER_DUT;
    }
  }
}

// Header copies stay in place; a bad one the socket may have gets no page at all.
bool BBMgr_ICERA::PlacementOnBadBlockIntended(ULONG blk, ULONG, ULONG phys) {
  return m_dwMaxBBallowedWithinHeaderArea != 0 && blk < m_dwNumHeaderCpy && phys == blk;
}

bool BBMgr_ICERA::BBMDisturbBlankCheck() { return m_dwMaxBBallowedWithinHeaderArea != 0; }

// ---------------------------------------------------------------- re-programming scan

int BBMgr_ICERA::BB_QueryStyle() { return BBMARK_TABLE; }

int BBMgr_ICERA::BB_TableGetNumPages() { return int(m_dwNumHeaderCpy); }

int BBMgr_ICERA::BB_TableQueryPage(int index, int& blk, int& page) {
  if (index < 0 || ULONG(index) >= m_dwNumHeaderCpy) return 0;
  blk = index;
  page = 1;
  return 1;
}

bool BBMgr_ICERA::BB_InitialHandleBBMark(int) {
  m_last_good_copy = -1;
  if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return true;
}

void BBMgr_ICERA::ReadPageBytes(int dut, const USHORT* words) {
  // The engine hands the words as the bus carried them. The table copy keeps each value's low
  // byte on an 8-bit bus and copies a 16-bit page byte for byte, so those words go in
  // big-endian, which leaves the page in the target's view.
  for (ULONG w = 0; w < m_page_sz; ++w) {
    if (m_data_width == 16) {
      PutBE16(m_read_words_p + 2 * w, words[w]);
    } else {
      std::memcpy(m_read_words_p + 2 * w, &words[w], sizeof words[w]);
    }
  }
  BBTable_Flexmemcpy(m_read_page[dut], m_read_words_p, m_page_sz, UCHAR(m_data_width));
}

bool BBMgr_ICERA::CheckBytesVerify(int index, int dut, const UCHAR* page) {
  using namespace IceraCodes;
  std::memcpy(m_read_words_p, page, m_page_buf_bytes);
  for (ULONG j = 0; j < kRuns; ++j) {
    UCHAR* check = m_read_words_p + kCheckFirst + kCheckStride * j;
    const ULONG stored = GetLE16(check);
    check[0] = check[1] = 0;
    const ULONG real = mphalnand_ECCCalculate(m_read_words_p + kRunBytes * j, kRunBytes);
    PutLE16(check, stored);
    if (stored != real) {
      dbgprintf("%s::BB_TableAnalyzeResult pageindex = #%d\n", ClassName(), index);
      dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", dut + 1, unsigned(j),
                int(kCheckFirst + kCheckStride * j), int(kRunBytes * j));
      dbgprintf("ecc = 0x%X, realecc = 0x%X\n", unsigned(stored), unsigned(real));
      return false;
    }
  }
  return true;
}

bool BBMgr_ICERA::BB_TableAnalyzeResult(int index, USHORT** data) {
  if (index < 0 || ULONG(index) >= m_dwNumHeaderCpy || !m_BadBlockInfo_p || !m_read_words_p) return false;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int u = 0; u < MAX_SOCKET_NUM; ++u) {
    if (!(active & (1u << u)) || !data[u]) continue;
    ReadPageBytes(u, data[u]);
    const UCHAR* page = m_read_page[u];
    if (!CheckBytesVerify(index, u, page)) {
      m_flashapi_p->Post2EvtLog("BB_TableAnalyzeResult ECC mismatch!\n");
      return false;
    }
    // Bits past the device end belong to no block.
    for (ULONG i = 0; i < m_mainarea_sz_bytes && 8 * i < m_dev_blocks; ++i)
      for (ULONG b = 0; b < 8 && 8 * i + b < m_dev_blocks; ++b)
        if (page[i] & (1u << b)) m_BadBlockInfo_p[8 * i + b] |= UCHAR(1u << u);
  }
  m_last_good_copy = index;
  return true;
}

bool BBMgr_ICERA::BB_GetBadBlockInfo(UCHAR* table) {
  if (!table || !m_BadBlockInfo_p || m_last_good_copy != int(m_dwNumHeaderCpy) - 1) return false;
  std::memcpy(table, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}
