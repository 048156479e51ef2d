/*
 * Places an image that brings its own partition table on the devices and supplies erase-counter
 * header pages for UBI blocks that start blank. Initialize comes first: it checks the table, marks
 * the image blocks used or unused, gives the free device blocks of UBI partitions a range of image
 * blocks, and prepares the header pages. After the bad blocks are read, BadBlocksReadNotify turns
 * table and ranges into the sockets' block maps. BlockNumTranslate then looks up a block's places
 * in those maps, while PageDataGet puts in the header page or drops the page, remembering from
 * page to page whether the current block began blank.
 */
#include "bbm/mpf/BBMgr_HUMAX_UBI.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/BBBytes.h"
#include "bbm/mpf/QMPPartitionSet.h"
#include "bbm/skip/SkipToolkit.h"
#include "ecc/Crc.h"
#include "ecc/EccBch.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;
const ULONG N = BBMgr_HUMAXUBI::kMaxParts;

const EccBchCore& SpareCode() {
  static const EccBch<14, 4> code(kBch14t4MsbFirst);
  return code;
}

const Crc& HeaderCrc() {
  static const Crc crc(kCrc32NoXorOut);
  return crc;
}

// Reverses the bytes of each 32-bit word.
void SwapBuff(UCHAR* data, ULONG length) {
  // A tail of one to three bytes would stay as it is; the header's 60 bytes are 15 whole words.
  for (ULONG i = 0; i + 4 <= length; i += 4) {
    std::swap(data[i], data[i + 3]);
    std::swap(data[i + 1], data[i + 2]);
  }
}

// The erase-counter header before its CRC, each 32-bit word with its bytes reversed: magic
// "UBI#", version 1, erase counter 0, VID header at 2,048, data at 4,096, then the image
// sequence number (bytes 24 to 27) and zeros.
const UCHAR kEcFields[24] = {0x23, 0x49, 0x42, 0x55, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0,
                             0,    0,    0,    0,    0x00, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_HUMAXUBI, 0xfa, "HUMAX UBI Style", kNames.m_file, 0);

// Every pointer starts null, so the destructor can run after an Initialize that stopped early.
BBMgr_HUMAXUBI::BBMgr_HUMAXUBI(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS),
      m_dwBlockMap{nullptr, nullptr, nullptr, nullptr},
      m_ec_page{},
      m_blank_page(nullptr),
      m_ubi_part{},
      m_Blank_info{},
      m_num_partitions(0),
      m_data_partitions(0),
      m_tot_img_blks(0),
      m_tot_real_img_blks(0),
      IsUBIFS{},
      blankdatacheck(0),
      currentblocknum(0),
      m_hdr_blocks(1) {}

BBMgr_HUMAXUBI::~BBMgr_HUMAXUBI() {
  FreePartitionMaps(m_flashapi_p, m_dwBlockMap);
  for (UCHAR*& page : m_ec_page) {
    if (page && m_flashapi_p) m_flashapi_p->MemFree(page);
    page = nullptr;
  }
  if (m_blank_page && m_flashapi_p) m_flashapi_p->MemFree(m_blank_page);
  m_blank_page = nullptr;
}

// ---------------------------------------------------------------- the codes

void BBMgr_HUMAXUBI::CalculateECC(const UCHAR* sector, UCHAR* parity) {
  // The message is 512 + 9 = 521 bytes. Four correctable errors over a 14-bit field take 4 * 14 =
  // 56 parity bits, which are the 7 bytes written to parity.
  UCHAR msg[kSector + kSectorPad];
  std::memcpy(msg, sector, kSector);
  std::memset(msg + kSector, 0xFF, kSectorPad);
  EccBchRemainder rem;
  SpareCode().Remainder(msg, sizeof msg, rem);
  SpareCode().PackRemainder(rem, parity, false, BCH_MSB_FIRST);
}

void BBMgr_HUMAXUBI::CalculateSpareData(const UCHAR* page, UCHAR* spare) {
  // The last sector reads main bytes 1,536 to 2,047 and writes spare bytes 57 to 63, hence the
  // need for 2,048 main and 64 spare bytes.
  for (ULONG i = 0; i < 4; ++i) CalculateECC(page + kSector * i, spare + kSpareStride * i + kCheckAt);
}

void BBMgr_HUMAXUBI::BuildEcPage(const UCHAR seq[4], UCHAR* page, ULONG main_bytes, ULONG page_bytes) {
  // The whole page is set to 0xFF first, so what the header and the check bytes do not cover stays
  // in the erased state.
  std::memset(page, 0xFF, page_bytes);
  std::memcpy(page, kEcFields, sizeof kEcFields);
  std::memcpy(page + sizeof kEcFields, seq, 4);
  std::memset(page + sizeof kEcFields + 4, 0, kEcCrcOffset - sizeof kEcFields - 4);
  // The CRC runs over the header as it is read, every word reversed back.
  UCHAR hdr[kEcCrcOffset];
  // The words are reversed in a copy, because the page itself must keep its stored byte order.
  std::memcpy(hdr, page, kEcCrcOffset);
  SwapBuff(hdr, kEcCrcOffset);
  const uint32_t crc = HeaderCrc().Compute(hdr, kEcCrcOffset);
  // Stored low byte first, the CRC reads high byte first once its word is reversed like the
  // others.
  PutLE32(page + kEcCrcOffset, crc);
  // This comes last because the first sector's check bytes also cover the CRC at bytes 60 to 63.
  CalculateSpareData(page, page + main_bytes);
}

// ---------------------------------------------------------------- set-up

bool BBMgr_HUMAXUBI::ReadHeader() {
  UCHAR hdr[kHeaderBytes];
  // Bytes that the read does not fill stay 0xFF; a count left that way is far above 15 and is
  // refused below.
  std::memset(hdr, 0xFF, sizeof hdr);
  UCHAR* buf = hdr;
  m_flashapi_p->ImageBufGet(0, &buf, kHeaderBytes);
  m_num_partitions = GetLE32(hdr + kCountOffset);
  dbgprintf("m_num_partitions = %d\n", int(m_num_partitions));
  // On a 16-bit bus the table's bytes are exchanged in pairs before its values are read: bytes
  // b0 b1 b2 b3 give b2 b3 b0 b1, most significant first. The count is read as it stands.
  UCHAR* table = hdr + kTableOffset;
  // The 15 entries of 16 bytes fill bytes 512 to 751, so the exchange ends just before the flags
  // at 752, which are read as they stand.
  if (m_dev_word_size == 2) SwapWordBytes(table, kMaxParts * 16);
  dbgprintf("IsUBIFS = ");
  for (ULONG p = 0; p < kMaxParts; ++p) {
    IsUBIFS[p] = hdr[kFlagsOffset + p];
    dbgprintf("0x%X ", unsigned(IsUBIFS[p]));
  }
  dbgprintf("\n");
  for (ULONG p = 0; p < kMaxParts; ++p) {
    const UCHAR* e = table + 16 * p;
    m_ubi_part[p] = {GetLE32(e), GetLE32(e + 4), GetLE32(e + 8), GetLE32(e + 12)};
  }
  if (m_num_partitions == 0) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Image Error: Number of Partitions set to 0.");
    return false;
  }
  // The count bounds loops over arrays of kMaxParts entries, so a larger one would run past their
  // ends.
  if (m_num_partitions > kMaxParts) {
    ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Image Error: Number of Partitions %u is more than %u.",
                 unsigned(m_num_partitions), unsigned(kMaxParts));
    return false;
  }
  return CheckHeader();
}

// Every entry is checked before any is used: a wrong table would place data over other data,
// past the device or twice.
bool BBMgr_HUMAXUBI::CheckHeader() {
  // Data sizes 5, 3, 0, 0 give two data partitions. Sizes 5, 0, 3 are refused below, since the
  // rest of the class stops at the first empty entry and would miss the third.
  m_data_partitions = m_num_partitions;
  for (ULONG p = 0; p < m_num_partitions; ++p)
    if (m_ubi_part[p].LSize == 0) {
      m_data_partitions = p;
      break;
    }
  for (ULONG p = m_data_partitions + 1; p < m_num_partitions; ++p)
    if (m_ubi_part[p].LSize != 0) {
      ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Image Error: Partition %u holds data after partition %u, which holds none.",
                   unsigned(p), unsigned(m_data_partitions));
      return false;
    }
  // LStart does not count the header block: sizes 10 and 4 need LStart 0 and 10, which are image
  // blocks 1 to 10 and 11 to 14. The sum is 64 bits wide so that large sizes cannot wrap round to
  // a matching start.
  uint64_t next = 0;  // the data follow each other from image block 1
  for (ULONG p = 0; p < m_data_partitions; ++p) {
    const UbiPartition& u = m_ubi_part[p];
    if (u.LStart != next) {
      ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Image Error: Partition %u starts at LStart %u, not at %llu after the data before it.",
                   unsigned(p), unsigned(u.LStart), static_cast<unsigned long long>(next));
      return false;
    }
    next += u.LSize;
    // Later code subtracts LSize from PSize without a sign, which relies on this check. It also
    // makes PSize at least 1, so a partition's last block, PStart + PSize - 1, exists.
    if (u.PSize < u.LSize) {
      ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Image Error: Partition %u: LSize %u is more than PSize %u.", unsigned(p),
                   unsigned(u.LSize), unsigned(u.PSize));
      return false;
    }
    const uint64_t end = uint64_t(u.PStart) + u.PSize;
    if (end > m_dev_blocks) {
      ReportErrorF(ERR_PARAM, __LINE__, kSrc,
                   "Image Error: Partition %u: device blocks %u to %llu lie beyond the device's %u blocks.", unsigned(p),
                   unsigned(u.PStart), static_cast<unsigned long long>(end - 1), unsigned(m_dev_blocks));
      return false;
    }
    // Ends are exclusive: ranges 10 to 19 and 20 to 29 pass, because 20 < 20 is false. Comparing
    // with the earlier entries alone covers each pair once.
    for (ULONG q = 0; q < p; ++q) {
      const UbiPartition& o = m_ubi_part[q];
      if (u.PStart < uint64_t(o.PStart) + o.PSize && o.PStart < end) {
        ReportErrorF(ERR_PARAM, __LINE__, kSrc, "Image Error: Partitions %u and %u overlap on the device.", unsigned(q),
                     unsigned(p));
        return false;
      }
    }
  }
  return true;
}

void BBMgr_HUMAXUBI::Initialize() {
  dbgprintf("BBMgr_HUMAXUBI::Initialize\n");
  BadBlockMgr::Initialize();
  // A zeroed entry has start equal to end, so EmptyAreaOf finds no block in it; entries of
  // partitions without UBI stay that way.
  std::memset(m_Blank_info, 0, sizeof m_Blank_info);
  blankdatacheck = currentblocknum = 0;
  dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", int(blankdatacheck), int(currentblocknum));
  if (!ReadHeader()) return;
  FlashProgAPI* api = m_flashapi_p;
  m_hdr_blocks = 1;
  m_tot_img_blks = m_hdr_blocks;
  for (ULONG p = 0; p < m_data_partitions; ++p) {
    const UbiPartition& u = m_ubi_part[p];
    dbgprintf("ubi: %d, LStart = %d, LSize = %d, PStart = %d, PSize = %d\n", int(p), int(u.LStart), int(u.LSize),
              int(u.PStart), int(u.PSize));
    // The sum cannot wrap: the device ranges do not overlap and hold at least their data, so it
    // stays within the device's blocks plus the header block.
    m_tot_img_blks += u.LSize;
  }
  // The data end here for good, while m_tot_img_blks moves on below as the empty areas are added.
  // PageDataGet tells data blocks from empty ones by this border.
  m_tot_real_img_blks = m_tot_img_blks;
  // The block after the last partition's data (its LStart + LSize + 1) must lie below the
  // device's size, as the maps assume.
  if (!(m_tot_real_img_blks < m_dev_blocks))
    return ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: endPart<m_dev_blocks");
  api->ImageBlockUsedSet(1, 0, false);
  api->ImageBlockMapUpdate();
  for (ULONG p = 0; p < m_data_partitions; ++p) {
    if (!IsUbi(p)) continue;
    const UbiPartition& u = m_ubi_part[p];
    // Data blocks of a UBI partition are marked used even where the image is blank, since
    // PageDataGet still has a header page to put in them.
    for (ULONG b = u.LStart + 1; b <= u.LStart + u.LSize; ++b) api->ImageBlockUsedSet(1, b, true);
    api->ImageBlockMapUpdate();
    // With data ending before image block 15 and two UBI partitions of PSize 16 and 8 and LSize 10
    // and 4, the areas are blocks 15 to 20 and 21 to 24. A partition full of data gets an empty
    // range.
    const ULONG st = m_tot_img_blks, end = m_tot_img_blks + u.PSize - u.LSize;
    if (!(st < m_img_blocks)) return ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: dwSt < m_img_blocks");
    if (!(end < m_img_blocks)) return ReportError(ERR_ASSERT, __LINE__, kSrc, "assert failed: dwEnd < m_img_blocks");
    m_Blank_info[p][0] = st;
    m_Blank_info[p][1] = end;
    dbgprintf("ubi: %d, dwSt = %d, PSize = %d, LSize = %d, dwEnd = %d\n", int(p), int(st), int(u.PSize), int(u.LSize),
              int(end));
    for (ULONG b = st; b < end; ++b) api->ImageBlockUsedSet(1, b, true);
    api->ImageBlockMapUpdate();
    m_tot_img_blks = end;
  }
  // Past the partitions' areas the image holds nothing the devices receive.
  for (ULONG b = m_tot_img_blks; b < m_img_blocks; ++b) api->ImageBlockUsedSet(1, b, false);
  api->ImageBlockMapUpdate();
  for (ULONG p = 0; p < kMaxParts; ++p)
    dbgprintf("m_Blank_info[%d] start = %d, end = %d\n", int(p), int(m_Blank_info[p][0]), int(m_Blank_info[p][1]));
  dbgprintf("m_tot_img_blks = %d\n", int(m_tot_img_blks));
  dbgprintf("m_tot_real_img_blks = %d\n", int(m_tot_real_img_blks));
  // The header page's four sectors and their check bytes must fit in a page.
  if (m_mainarea_sz_bytes < 4 * kSector || m_page_sz_bytes - m_mainarea_sz_bytes < 4 * kSpareStride)
    return ReportErrorF(ERR_PARAM, __LINE__, kSrc,
                        "Pages of %u + %u bytes cannot hold the UBI header page (at least %u + %u bytes).",
                        unsigned(m_mainarea_sz_bytes), unsigned(m_page_sz_bytes - m_mainarea_sz_bytes),
                        unsigned(4 * kSector), unsigned(4 * kSpareStride));
  if (!AllocPartitionMaps(*this, m_dwBlockMap, kSrc)) return;
  const uint64_t block_bytes = uint64_t(m_pages_per_blk) * m_page_sz_bytes;
  for (ULONG p = 0; p < m_data_partitions; ++p) {
    if (!IsUbi(p)) {
      dbgprintf("UBIFSNONE[%d]\n", int(p));
      continue;
    }
    // These bytes stand in the header page when the image's own are not read, as when their offset
    // does not fit in 32 bits.
    UCHAR seq[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    UCHAR* buf = seq;
    // Image offsets count spare bytes too. With 64 pages of 2,112 bytes a block has 135,168 bytes,
    // so LStart 0 puts the sequence bytes at 135,192.
    const uint64_t at = (uint64_t(m_ubi_part[p].LStart) + 1) * block_bytes + kSeqOffset;
    if (at <= 0xFFFFFFFFull) api->ImageBufGet(ULONG(at), &buf, 4);
    dbgprintf("UBI[%d]'s img_seq = %02X%02X%02X%02X\n", int(p), seq[0], seq[1], seq[2], seq[3]);
    if (m_ec_page[p]) continue;
    m_ec_page[p] = static_cast<UCHAR*>(api->MemAlloc(m_page_sz_bytes));
    if (!m_ec_page[p]) return ReportError(ERR_PARAM, __LINE__, kSrc, "No Enough Memory!");
    BuildEcPage(seq, m_ec_page[p], m_mainarea_sz_bytes, m_page_sz_bytes);
    // The exchange takes in the spare area and must follow the building, because CRC and check
    // bytes are computed over the page before it.
    if (m_dev_word_size == 2) SwapWordBytes(m_ec_page[p], m_page_sz_bytes);
  }
  dbgprintf("UBI Loading complite\n");
  if (!m_blank_page) {
    m_blank_page = static_cast<UCHAR*>(api->MemAlloc(m_page_sz_bytes));
    if (!m_blank_page) return ReportError(ERR_PARAM, __LINE__, kSrc, "No Enough Memory!");
    std::memset(m_blank_page, 0xFF, m_page_sz_bytes);
  }
}

// ---------------------------------------------------------------- the maps

bool BBMgr_HUMAXUBI::BadBlocksReadNotify() {
  dbgprintf("BBMgr_HUMAXUBI::BadBlocksReadNotify\n");
  bool no_socket_left = BadBlockMgr::BadBlocksReadNotify();
  // The maps need the bad lists, so they are built after the base class has dealt with them, and
  // not at all when it leaves no socket.
  if (!no_socket_left) no_socket_left = MapBlocks();
  blankdatacheck = currentblocknum = 0;
  dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", int(blankdatacheck), int(currentblocknum));
  return no_socket_left;
}

// Each partition's data are the skip fill from its PStart; a UBI partition's empty area goes on
// with the same fill over the good blocks after the data, its entries past the partition left
// out. Spans 0 to 14 are the data (a shortage names the partition), 15 on the empty areas.
bool BBMgr_HUMAXUBI::MapBlocks() {
  dbgprintf("BBMgr_HUMAXUBI::MapBlocks \n");
  PartitionSpan spans[2 * N] = {};
  for (ULONG p = 0; p < m_data_partitions; ++p) {
    const UbiPartition& u = m_ubi_part[p];
    const ULONG end = u.PStart + u.PSize - 1;
    spans[p] = {.present = true, .start = u.PStart, .end = end, .img_first = u.LStart + 1, .dev_first = u.PStart,
                .spare = PartitionSpareUnsigned(u.PSize, u.LSize), .img_count = u.LSize};
    // A partition full of data has no empty area, and its second span stays absent.
    if (!IsUbi(p) || u.PSize == u.LSize) continue;
    // Take PStart 100, PSize 16, LSize 10 and bad block 103. The data fill 100 to 110 without 103,
    // and the six empty blocks go on at 111. Five fit up to 115 and the sixth gets no place. The
    // unlimited spare keeps these spans from counting as short, as bad blocks merely use up empty
    // ones.
    spans[N + p] = {.present = true, .start = u.PStart, .end = end, .img_first = m_Blank_info[p][0],
                    .dev_first = u.PStart, .spare = INT64_MAX, .img_count = u.PSize - u.LSize, .skip_good = u.LSize,
                    .holes_past_end = true};
  }
  ULONG counts[MAX_SOCKET_NUM][2 * N];
  ULONG* const bad_cnt[MAX_SOCKET_NUM] = {counts[0], counts[1], counts[2], counts[3]};
  return BuildPartitionMaps(*this, spans, 2 * N, m_dwBlockMap, bad_cnt, kPartitionRuleSKT, kSrc);
}

ULONG BBMgr_HUMAXUBI::NumBlocksProgGet() { return m_img_blocks; }

ULONG BBMgr_HUMAXUBI::DataPartitionOf(ULONG blk) const {
  // The first comparison keeps the subtraction from wrapping. LStart 10 and LSize 4 match blocks
  // 11 to 14.
  for (ULONG p = 0; p < m_data_partitions; ++p)
    if (IsUbi(p) && blk > m_ubi_part[p].LStart && blk - m_ubi_part[p].LStart <= m_ubi_part[p].LSize) return p;
  return kNone;
}

ULONG BBMgr_HUMAXUBI::EmptyAreaOf(ULONG blk) const {
  for (ULONG p = 0; p < m_data_partitions; ++p)
    if (IsUbi(p) && blk >= m_Blank_info[p][0] && blk < m_Blank_info[p][1]) return p;
  return kNone;
}

ULONG BBMgr_HUMAXUBI::LeftOutBlock(int s, ULONG p, ULONG blk) const {
  const PartitionBlockMap* map = m_dwBlockMap[s];
  ULONG k = 0;
  // Counts the blocks without a place ahead of blk in its area, which gives blk's rank among them.
  // The map is read unguarded, so callers first make sure that the socket has one and that blk is
  // below m_dev_blocks.
  for (ULONG b = m_Blank_info[p][0]; b < blk; ++b) k += map[b] == PARTITION_MAP_NONE;
  const UbiPartition& u = m_ubi_part[p];
  for (ULONG bad : SortedBadBlocks(*this, s))
    if (bad >= u.PStart && bad - u.PStart < u.PSize && k-- == 0) return bad;
  return PARTITION_MAP_NONE;
}

// An empty block a socket leaves out stays where nothing else goes: on one of its partition's
// bad blocks there, which it never writes.
void BBMgr_HUMAXUBI::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  PartitionMapTranslate(m_dwBlockMap, m_dev_blocks, blk, phys);
  const ULONG p = EmptyAreaOf(blk);
  if (blk + 9 >= m_tot_img_blks)
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      dbgprintf("skt = %d, blk = %d, actual blk = %d\n", s, int(blk), int(phys[s]));
  // The lookup below indexes the maps by image block, so blocks outside the empty areas or at
  // m_dev_blocks and above keep the plain translation.
  if (p == kNone || blk >= m_dev_blocks) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_dwBlockMap[s] && phys[s] == PARTITION_MAP_NONE) phys[s] = LeftOutBlock(s, p, blk);
}

bool BBMgr_HUMAXUBI::PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) {
  if (dut >= MAX_SOCKET_NUM || !m_dwBlockMap[dut] || blk >= m_dev_blocks) return false;
  const ULONG p = EmptyAreaOf(blk);
  // Only the exact block that BlockNumTranslate hands out counts as intended. The test against
  // PARTITION_MAP_NONE keeps a failed lookup from matching an equally missing place.
  return p != kNone && m_dwBlockMap[dut][blk] == PARTITION_MAP_NONE && phys != PARTITION_MAP_NONE &&
         phys == LeftOutBlock(int(dut), p, blk);
}

// ---------------------------------------------------------------- page data

void BBMgr_HUMAXUBI::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  auto all = [&](UCHAR* to) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = to;
  };
  // A socket whose map has no place for the block gets a null page, and the mode becomes per
  // socket because the sockets no longer share the same data.
  auto leave_out_unmapped = [&] {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (!m_dwBlockMap[s] || blk >= m_dev_blocks || m_dwBlockMap[s][blk] != PARTITION_MAP_NONE) continue;
      mode = DATA_MODE_PER_DUT;
      data[s] = nullptr;
    }
  };
  // The comparison spans main and spare bytes, and a page for which the base class gave no data
  // does not count as blank.
  const bool blank = data[0] && m_blank_page && std::memcmp(data[0], m_blank_page, m_page_sz_bytes) == 0;
  if (blk < m_tot_real_img_blks) {
    const ULONG p = DataPartitionOf(blk);
    // Blocks of partitions without UBI leave here with the base class's data unchanged.
    if (p == kNone) return;
    // The decision is taken afresh at page 0 of every block and holds for its later pages.
    if (page == 0) {
      blankdatacheck = blank ? 1 : 0;
      currentblocknum = blk;
    } else if (currentblocknum != blk) {
      // A later page of a block whose page 0 was not seen drops the old decision, so that one
      // block's blank start cannot suppress another block's data.
      blankdatacheck = currentblocknum = 0;
    }
    if (blankdatacheck) all(page == 0 ? m_ec_page[p] : nullptr);
    // This must follow the replacement above, which sets all four pointers and would undo a
    // socket's null.
    return leave_out_unmapped();
  }
  if (blk >= m_tot_img_blks) return;
  const ULONG p = EmptyAreaOf(blk);
  if (p == kNone) return;
  // In an empty area only page 0 can carry data, and only where the image page is blank; otherwise
  // all sockets get null.
  if (page != 0 || !blank) return all(nullptr);
  all(m_ec_page[p]);
  leave_out_unmapped();
}
