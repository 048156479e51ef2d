/*
 * Places the blocks of an MTK NAND image on each socket's device and rewrites the pages that
 * record where they went. Initialize checks the parameters, takes the buffers and flags the image
 * blocks to program. After a scan, BadBlocksReadNotify checks the bad-block counts and fills one
 * block map per socket, by skipping, in a fixed row or from a list in the image. PageDataGet finds
 * the rule for a page and builds it from that map, so mapping must come first. The style selects
 * the variant; m_fdm sends start-up, mapping and rules down the Fdm path, while region placement
 * and page building stay shared.
 */
#include "bbm/fsimage/BBMgr_MTK_WCT.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_MTK_WCT, 0xb2, "MTK WCT/SE2/CS5 Style", "BBMgr_MTK_WCT", 0);

// "MTK Partition <n> Start/Size/Attribute/Max Blks" for n = 0 to 15, absent ones 0, the count
// "Max Partitions" (read among the settings); a Start past the device other than -1 is refused
// as it is read.
const PartitionSetDesc BBMgr_MTK_WCT::kPartitions = {
    .m_pattern = "MTK Partition %u %s",
    .m_first = 0,
    .m_fields = PartBit(PART_START) | PartBit(PART_SIZE) | PartBit(PART_ATTRIBUTE) | PartBit(PART_MAX_BLKS),
    .m_mandatory = false,
    .m_count = BB_OPTIONAL("Max Partitions", .m_max = 16,
                           .m_range_text = "Max Partitions exceeds the 16 partitions the scheme holds."),
    .m_count_text = "Image Error: Number of Partitions set to 0.",
    .m_absent = true,
    .m_read_checks = {{&partition_checks::StartOnDevice, "Partition Address exceeds device size."}}};

namespace {
const char kSrc[] = "bbm\\fsimage\\BBMgr_MTK_WCT";

const BBMgr_MTK_WCT::WctStyle kWctStyle = {
    .m_class_name = "BBMgr_MTK_WCT", .m_pages = &kMTKWctPageStyle, .m_trace = true};

// Read in this order; slot i of the settings' values is parameter i.
enum {
  P_FMD, P_ECC, P_FEATURE, P_MAP_TABLE, P_EX_BLOCK, P_EX_ADDR, P_FS_START, P_FS_START_P, P_FS_BLOCKS, P_MAX_PARTS,
  P_COUNT
};
// A new setting goes at the same place here and in the enum, before P_COUNT. The last entry is
// taken from kPartitions, which is therefore defined further up: objects of one source file are
// initialised in the order they are written.
const BBParamDecl kParams[P_COUNT] = {
    BB_OPTIONAL("FMD Version"),
    BB_OPTIONAL("ECC Version"),
    BB_OPTIONAL("Feature set"),
    BB_OPTIONAL("Map Table Offset"),
    BB_OPTIONAL("Ex-Header Block"),
    BB_OPTIONAL("Ex-Header Addr"),
    BB_OPTIONAL("FielSystem Start Block"),
    BB_OPTIONAL("FielSystem Start Physical Block"),
    BB_OPTIONAL("FileSystem Physical number of Blocks"),
    BBMgr_MTK_WCT::kPartitions.m_count,
};

// Second link of the parameter chain: the settings, then the partition fields, then the base
// scheme's own list. The list is built from a pointer into the vector, so the vector is held by
// reference; a local copy would be gone on return.
BBParamList PartitionParamList() {
  const std::vector<BBParamDecl>& decls = PartitionSet::FieldParams(BBMgr_MTK_WCT::kPartitions);
  return {decls.data(), decls.size(), &BBMgr_Qualcomm::DeclaredParams};
}

// The same bits as the 0xFF fill of the buffers, so a freshly taken map already reads as unmapped.
const ULONG kUnmapped = 0xFFFFFFFFu;
// Twelve little-endian words; the region's block list starts right behind them.
const ULONG kRegionHeaderBytes = 48;
const ULONG kPatternBias = 12;     // the pattern page's value: the region's bad blocks + 12
const ULONG kPartition3Gap = 5;    // device positions left free before partition 3 in mode 1
const ULONG kBootHeaderCopies = 8;
const ULONG kBootHeaderBytes = 64;
// A byte offset within the 64-byte copy, not a word index.
const ULONG kBootFoldAt = 24;      // the copy's word that the ex-header folds into
// Also a byte offset: six entries of two bytes take bytes 50 to 61, which still lies inside the
// 64-byte copy.
const ULONG kBootBlocksAt = 50;    // six LE16 device blocks of the first code blocks
}  // namespace

// Uses m_style, so it works inside member functions only. With tracing off the arguments are not
// evaluated, so they must not have side effects that the code relies on. The do-while makes it a
// single statement, which the unbraced loops and conditions below need.
#define WCT_TRACE(...)                         \
  do {                                         \
    if (m_style.m_trace) dbgprintf(__VA_ARGS__); \
  } while (0)

// The delegated constructor runs to its end first, its trace line included; only then is the flag
// set that makes the destructor print its own line.
BBMgr_MTK_WCT::BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS) : BBMgr_MTK_WCT(kWctStyle, BB_SCHEME_CTOR_ARGS) {
  m_own_dtor_line = true;
}

BBParamList BBMgr_MTK_WCT::DeclaredParams() { return {kParams, P_COUNT, &PartitionParamList}; }

// A style must supply m_pages, which is dereferenced here; m_source may be null, and kSrc then
// names the source in reports. The plain buffer pointers start as null so that FreeBuffers can run
// before anything was taken.
BBMgr_MTK_WCT::BBMgr_MTK_WCT(const WctStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS),
      m_ECCVersion(0),
      m_FMDVersion(0),
      m_Feature(0),
      m_num_code_partitions(0),
      m_num_fs_partitions(0),
      m_MapTableOffset(0),
      m_page_buf{},
      m_pattern_data(nullptr),
      m_ex_header_data{},
      m_FS_Start_L(0),
      m_FS_Start_P(0),
      m_FS_Phys_Blks(0),
      m_region_num(0),
      m_logical_blk_num(0),
      m_header_blks(0),
      m_BadBlksInRegion{},
      m_bFSExist(false),
      m_ex_header0(0),
      m_ex_header1(0),
      m_ex_addr(0),
      m_logical_remap_blk(nullptr),
      m_remap_cnt{},
      m_UImagePartition(-1),
      m_style(style),
      m_src(style.m_source ? style.m_source : kSrc),
      m_pages(*style.m_pages) {
  if (m_style.m_trace || m_style.m_ctor_trace) dbgprintf("%s: ctor\n", m_style.m_class_name);
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT() {
  if (m_own_dtor_line) dbgprintf("%s: dtor\n", m_style.m_class_name);
  FreeBuffers();
  // Not part of FreeBuffers: MakeFSData fills this table before AllocBuffers runs, and
  // AllocBuffers begins with FreeBuffers, which would throw the fresh table away.
  if (m_logical_remap_blk) m_flashapi_p->MemFree(m_logical_remap_blk);
}

// ---------------------------------------------------------------- buffers

void BBMgr_MTK_WCT::FreeBuffers() {
  // May run any number of times, as the raw pointers are set back to null after their release.
  // PageDataGet also relies on this: a null m_page_buf[0] tells it that no page can be built.
  m_dwBlockMap.Free();
  m_dwListIndexMap.Free();
  m_remap_data.Free();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    delete[] m_page_buf[s];
    delete[] m_ex_header_data[s];
    delete[] m_BadBlksInRegion[s];
    m_BadBlksInRegion[s] = nullptr;
    m_page_buf[s] = m_ex_header_data[s] = nullptr;
  }
  delete[] m_pattern_data;
  m_pattern_data = nullptr;
}

// Runs after the parameters and, for FMD version 5, the regions are read, because the feature
// mode, the FMD version, the file-system flag and the region count decide what is taken and how
// large it is. It starts by releasing the buffers of an earlier job.
void BBMgr_MTK_WCT::AllocBuffers() {
  FreeBuffers();
  // Host memory, filled with 0xFF.
  auto take = [&](auto& buffers, int dut, size_t count, const char* what) {
    // The byte count must fit in 32 bits. A count of 0, possible when no bad blocks are allowed,
    // still takes one element so that the pointer is usable.
    if (count * sizeof(*buffers[0]) <= 0xFFFFFFFFu && buffers.Take(m_flashapi_p, dut, count ? count : 1, 0xFF)) return;
    ReportErrorF(ERR_PARAM, __LINE__, m_src, "Allocation of %s Failed.", what);
  };
  const ULONG page_bytes = m_pages.PageBytes();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    take(m_dwBlockMap, s, m_dev_blocks, "block map");
    m_page_buf[s] = new UCHAR[page_bytes];
    std::memset(m_page_buf[s], 0xFF, page_bytes);
    if (FMD5())
      take(m_dwListIndexMap, s, m_dev_blocks, "list index map");
    // The ex-header records of feature mode 1 (the FDM layout has none).
    const bool ex_header = !m_style.m_fdm && FeatureMode() == 1;
    // Built on demand, a record serves one socket at a time, so slot 0 alone is taken and the
    // others stay null. Without that setting each socket keeps a record of its own, filled after
    // mapping by MakeExHeaderPage.
    if (ex_header && m_style.m_ex_header_on_demand && s == 0) {
      m_ex_header_data[0] = new UCHAR[MTKHeaderPages::kExHeaderBytes];  // the one scratch record
      std::memset(m_ex_header_data[0], 0xFF, MTKHeaderPages::kExHeaderBytes);
    } else if (ex_header && !m_style.m_ex_header_on_demand) {
      m_ex_header_data[s] = new UCHAR[MTKHeaderPages::kExHeaderBytes]();
    }
    // The two kinds of file system need different notes: version 5 keeps one record per replaced
    // block, at most m_blk_bad_max of them, which MapFMD5Regions enforces; the other kind keeps a
    // bad-block count per region for the pattern pages.
    if (!m_bFSExist) continue;
    if (FMD5())
      take(m_remap_data, s, m_blk_bad_max, "FS remap records");
    else
      m_BadBlksInRegion[s] = new ULONG[m_region_num ? m_region_num : 1]();
  }
}

// ---------------------------------------------------------------- parameters

void BBMgr_MTK_WCT::ReadParameters() {
  // Parameters the job does not give are 0, "FielSystem Start Block" -1 (no file system).
  ULONG v[P_COUNT] = {};
  // Set before the read, since ReadParams is handed the defaults in the array; left at 0, a
  // missing start would look like a file system at block 0.
  v[P_FS_START] = 0xFFFFFFFFu;
  if (!ReadParams(kParams, m_src, v)) return;

  m_FMDVersion = v[P_FMD];
  m_ECCVersion = v[P_ECC];
  m_Feature = v[P_FEATURE];
  m_MapTableOffset = v[P_MAP_TABLE];
  WCT_TRACE("m_Feature = 0x%4X\n", unsigned(m_Feature));
  WCT_TRACE("FMD Version = 0x%4X\n", unsigned(m_FMDVersion));
  const ULONG mode = FeatureMode();
  if (mode == 0)
    return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                        "Feature set 0x%X gives feature mode 0, which places no code block: use 1, 2 or 3.",
                        unsigned(m_Feature));
  // The page builder needs both versions, so this has to follow their assignment and come before
  // PageBytes is used for buffer sizes and image offsets.
  m_pages.Configure(m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size, m_ECCVersion, m_FMDVersion);

  m_bFSExist = false;
  // Without a file system the code area reaches to the device end: later code takes m_FS_Start_L
  // as the limit of the last code partition. These members are set again on each call, so values
  // of an earlier job do not survive.
  m_FS_Start_L = m_dev_blocks;
  m_logical_blk_num = m_region_num = 0;
  m_FS_Start_P = v[P_FS_START_P];
  ULONG fs_start = 0xFFFFFFFFu;
  if (mode == 1) {
    const ULONG ex = v[P_EX_BLOCK];
    // One parameter carries two block numbers: 0x00120011 gives block 0x11 from the low half and
    // block 0x12 from the high half.
    m_ex_header0 = USHORT(ex);
    m_ex_header1 = USHORT(ex >> 16);
    m_ex_addr = v[P_EX_ADDR];
    WCT_TRACE("m_ex_header0 = 0x%4X\n", unsigned(m_ex_header0));
    WCT_TRACE("m_ex_header1 = 0x%4X\n", unsigned(m_ex_header1));
    WCT_TRACE("m_ex_addr = 0x%4X\n", unsigned(m_ex_addr));
    // The record may cross a page boundary, which RuleFor handles, but not a block boundary. With
    // 64 pages of 2048 bytes a block has 0x20000 main bytes, so 0x1FF80 is the highest address
    // accepted. The sum is made in 64 bits so that a huge address cannot wrap.
    if (uint64_t(m_ex_addr) + MTKHeaderPages::kExHeaderBytes > uint64_t(m_mainarea_sz_bytes) * m_pages_per_blk)
      return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                          "Ex-Header Addr 0x%X: the 128-byte ex-header runs past the end of its block.",
                          unsigned(m_ex_addr));
  } else {
    // Modes 2 and 3 take the file system from these settings. In mode 1 fs_start stays -1 and the
    // file system is found by a partition attribute instead.
    fs_start = v[P_FS_START];
    m_FS_Phys_Blks = v[P_FS_BLOCKS];
  }

  const ULONG max = v[P_MAX_PARTS];
  // In mode 1 the count is settled while the partitions are read, by the first one marked as file
  // system. If none is marked it stays 0 and is refused below, unless the style counts all
  // partitions as code in that case. The other modes count all of them as code from the start.
  m_num_code_partitions = mode == 1 && !m_style.m_all_code_until_fs ? 0 : max;
  m_UImagePartition = -1;
  bool fs_partition = false;
  // The partitions the job configures; the others stay 0.
  const bool read = ReadPartitions(*this, kPartitions, max, m_src, [&](ULONG i) {
    // The first marked partition alone draws the line; later marks change nothing. With the mark
    // on partition 5 of 7, partitions 0 to 4 are code and 5 and 6 are file system.
    if (mode == 1 && !fs_partition && (m_part_attr[i] & kAttrFirstFS)) {
      m_num_code_partitions = i;
      fs_partition = m_bFSExist = true;
    }
    WCT_TRACE("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", int(i), unsigned(m_part_max_blks[i]),
              unsigned(m_part_attr[i] & 0x01));
  });
  if (!read) return;
  m_num_fs_partitions = max - m_num_code_partitions;
  WCT_TRACE("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n", int(max),
            int(m_num_code_partitions), int(m_num_fs_partitions));
  m_header_blks = m_part_start[0];

  // The list pages count partitions past the first ones: the counts must not go below 0.
  const ULONG n = m_num_code_partitions;
  const ULONG last_attr = m_style.m_pages->m_last_image_attr;
  const bool last_image = CodeTable().LastHas(last_attr);
  // The least number of code partitions per mode: 1 in mode 3, 2 in mode 2, and 3 in mode 1, or 4
  // if its last code partition carries the last-image attribute.
  const ULONG need = mode == 3 ? 1 : mode == 2 ? 2 : last_image ? 4 : 3;
  if (n < need)
    return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                        "Max Partitions: feature mode %u needs at least %u code partitions%s%s, the job gives %u.",
                        unsigned(mode), unsigned(need), mode == 1 && last_image ? " with a " : "",
                        mode == 1 && last_image ? m_style.m_last_image_name : "", unsigned(n));
  if (mode == 1)
    for (ULONG i = 0; i + 1 < n; ++i) {
      // The last-image attribute is allowed on the last code partition only; the loop stops one
      // short of it, so a hit here is misplaced.
      if (m_part_attr[i] & last_attr) return ReportError(ERR_PARAM, __LINE__, m_src, m_style.m_last_image_text);
      if (!(m_part_attr[i] & m_style.m_apart_attr)) continue;
      if (!last_image) return ReportError(ERR_PARAM, __LINE__, m_src, "U-Image is not the last code image");
      // A partition listed apart is accepted only in front of a last image. If several are marked,
      // the highest index is the one kept.
      m_UImagePartition = LONG(i);
    }
  // A partition listed apart lowers the counts once more.
  if (m_UImagePartition > 0 && n < need + 1)
    return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                        "Max Partitions: feature mode 1 needs at least %u code partitions with a U-image before "
                        "the %s, the job gives %u.",
                        unsigned(need + 1), m_style.m_last_image_name, unsigned(n));

  if (mode != 1 && fs_start != 0xFFFFFFFFu) {
    m_bFSExist = true;
    m_FS_Start_L = fs_start;
  }
  if (!m_bFSExist) return;
  if (FMD5()) {
    if (mode != 1)
      return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                          "Feature set 0x%X: an FMD Version 0x500 file system is laid out in feature mode 1 only.",
                          unsigned(m_Feature));
    return;
  }
  if (mode == 1) return;  // refused per socket when the blocks are mapped

  // FMD version 4: the count of file-system blocks at "Map Table Offset", their positions after it.
  UCHAR word[4];
  // ImageBufGet receives the address of p and may point it at memory other than word, so the value
  // is read through p afterwards. The same holds for the other reads of this kind in this file.
  UCHAR* p = word;
  if (m_flashapi_p->ImageBufGet(m_MapTableOffset, &p, 4) < 4)
    return ReportErrorF(ERR_PARAM, __LINE__, m_src, "Map Table Offset 0x%X lies past the end of the image.",
                        unsigned(m_MapTableOffset));
  m_logical_blk_num = GetLE32(p);
  // Only whole regions of 256 blocks count: 1100 blocks give 4 regions and the last 76 blocks stay
  // out. The cast drops high bits, so the next test repeats the division to catch quotients above
  // 0xFFFF.
  m_region_num = USHORT(m_FS_Phys_Blks / kRegionBlocks);
  if (m_FS_Phys_Blks / kRegionBlocks > 0xFFFF ||
      uint64_t(m_FS_Start_P) + uint64_t(kRegionBlocks) * m_region_num > m_dev_blocks)
    return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                        "FileSystem Physical number of Blocks %u from block %u exceeds device size.",
                        unsigned(m_FS_Phys_Blks), unsigned(m_FS_Start_P));
  // In the image the PatternBlocks follow directly on the file-system blocks, one for each region,
  // so both together have to fit below the device end: the block map has one entry per device
  // block.
  if (uint64_t(m_FS_Start_L) + m_logical_blk_num + m_region_num > m_dev_blocks)
    return ReportErrorF(
        ERR_PARAM, __LINE__, m_src,
        "FielSystem Start Block %u: the file system's %u blocks and %u PatternBlocks exceed device size.",
        unsigned(m_FS_Start_L), unsigned(m_logical_blk_num), unsigned(m_region_num));
  // Read once per job; MapFMD4Regions then uses the same positions for each socket.
  m_fs_positions.assign(m_logical_blk_num, 0);
  for (ULONG l = 0; l < m_logical_blk_num; ++l)
    if (!GetPhyBlkForFS(m_MapTableOffset + 4, l, &m_fs_positions[l]))
      return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                          "Map Table Offset 0x%X: the image ends inside the list of %u file-system blocks.",
                          unsigned(m_MapTableOffset), unsigned(m_logical_blk_num));
  const ULONG page_bytes = m_pages.PageBytes();
  // The pattern page is the page directly in front of the map table, and Initialize subtracts a
  // page from the offset to reach it; a smaller offset would wrap below 0.
  if (m_MapTableOffset < page_bytes)
    return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                        "Map Table Offset 0x%X lies in the image's first page: no pattern page precedes it.",
                        unsigned(m_MapTableOffset));
}

// ---------------------------------------------------------------- Initialize

void BBMgr_MTK_WCT::FlagBlocks(ULONG from, ULONG to, bool used) {
  // The range includes from and excludes to. It is cut at the device end, and nothing is flagged
  // when to is not above from, so callers may pass an absent start of 0xFFFFFFFF or an empty gap
  // as it is. The map is refreshed once after the whole range.
  const ULONG end = std::min(to, m_dev_blocks);
  for (ULONG b = from; b < end; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, used);
  m_flashapi_p->ImageBlockMapUpdate();
}

// The order matters: parameters first, then the regions, whose start is the first partition after
// the code, then the buffers sized from both, and last the flags of the image blocks. The FDM
// variants share only the base call and have their own sequence.
void BBMgr_MTK_WCT::Initialize() {
  BBMgr_Qualcomm::Initialize();
  if (m_style.m_fdm) return InitializeFdm();
  ReadParameters();
  const ULONG mode = FeatureMode();
  const ULONG n = m_num_code_partitions;
  const ULONG* start = m_part_start.data();
  // FMD5MapBlocks reads the list again only when it finds it empty, so a list left from an earlier
  // job would otherwise place this one.
  m_code_list.clear();  // read again from this job's image
  if (m_bFSExist && FMD5()) {
    m_FS_Start_L = start[n];
    WCT_TRACE("Make MakeFSData\n");
    MakeFSData();  // reads every region first: a broken header changes nothing
  }
  AllocBuffers();

  if (m_bFSExist && !FMD5() && mode != 1) {
    const ULONG page_bytes = m_pages.PageBytes();
    m_pattern_data = new UCHAR[page_bytes];
    UCHAR* p = m_pattern_data;
    WCT_TRACE("Make m_pattern_data : %4X\n", unsigned(m_MapTableOffset - page_bytes));
    if (m_flashapi_p->ImageBufGet(m_MapTableOffset - page_bytes, &p, page_bytes) < page_bytes) {
      ReportError(ERR_PARAM, __LINE__, m_src, "Map Table Offset: the image ends inside the pattern page before it.");
      return;
    }
    // The page outlives this call, so it is copied into the member buffer if ImageBufGet pointed p
    // elsewhere.
    if (p != m_pattern_data) std::memmove(m_pattern_data, p, page_bytes);
  }

  for (ULONG b = 0; b < start[0] && b < m_dev_blocks; ++b) WCT_TRACE("header_blk = %d does not programmed\n", int(b));
  FlagBlocks(0, start[0], false);
  if (m_bFSExist && FMD5()) {
    // Only the regions' table and data blocks go to the devices.
    std::vector<bool> placed(m_dev_blocks, false);
    // Marks the table block at Base() and the data_num blocks behind it. The bound tested in
    // ReadRegion is what keeps the index inside the vector.
    for (const Region& r : m_regions)
      for (ULONG b = r.Base(); b <= r.Base() + r.data_num; ++b) placed[b] = true;
    for (const Region& r : m_regions) {
      // The blocks from the region header up to the table block are read by the host and are not
      // placed. The table block is flagged on whatever its flag was, as its pages are patched per
      // socket.
      FlagBlocks(r.b, r.Base(), false);
      FlagBlocks(r.Base(), r.Base() + 1, true);
    }
    // This pass only clears flags: a data block of a region keeps the flag it had, so a block
    // flagged unused there stays unused.
    for (ULONG b = std::min(m_FS_Start_L, m_dev_blocks); b < m_dev_blocks; ++b)
      if (!placed[b]) m_flashapi_p->ImageBlockUsedSet(1, b, false);
    m_flashapi_p->ImageBlockMapUpdate();
  } else if (m_bFSExist && mode != 1) {
    const ULONG patterns = m_FS_Start_L + m_logical_blk_num;
    for (ULONG r = 0; r < m_region_num; ++r) WCT_TRACE("pattern block %d programmed\n", int(patterns + r));
    // PatternBlocks are flagged on because their first page is built here, not taken from the
    // image; what lies behind the last one is flagged off.
    FlagBlocks(patterns, patterns + m_region_num, true);
    FlagBlocks(patterns + m_region_num, m_dev_blocks, false);
  }
  WCT_TRACE("Make m_dwReMapIndex\n");

  for (ULONG i = 0; i < n; ++i) {
    if (start[i] == 0xFFFFFFFFu) continue;
    const ULONG next = i + 1 < n ? start[i + 1] : m_FS_Start_L;
    WCT_TRACE("m_dwPartitionStartBlock %d programmed\n", int(start[i]));
    WCT_TRACE("part_end = %d ~ next_st = %d does not programmed\n", int(start[i] + m_part_size[i]), int(next));
    // The first block of a partition can hold tables built here, so it is flagged on; the gap up
    // to the next partition is flagged off. For start 10, size 4 and a next start of 20, block 10
    // goes on and blocks 14 to 19 go off.
    FlagBlocks(start[i], start[i] + 1, true);
    FlagBlocks(start[i] + m_part_size[i], next, false);
  }
  if (mode == 1) {
    // A trial read whose data is dropped. The ex-header is fetched again when the records are
    // built, and a failed read is not reported there, so a short image has to be caught here.
    UCHAR probe[MTKHeaderPages::kExHeaderBytes];
    if (!m_pages.GetExtBlkData(m_flashapi_p, m_pages_per_blk, m_ex_header0, m_ex_addr, probe)) {
      ReportErrorF(ERR_PARAM, __LINE__, m_src, "Ex-Header Block %u: the image ends before its ex-header at 0x%X.",
                   unsigned(m_ex_header0), unsigned(m_ex_addr));
      return;
    }
  }
  WCT_TRACE("end of BBMgr_MTK_WCT: Initialize\n");
}

// ---------------------------------------------------------------- FMD version 5 regions

void BBMgr_MTK_WCT::ReadRegion(ULONG b, ULONG r, Region* region) {
  // Puts the region and its image block in front of each message. The line number is an argument
  // because __LINE__ written inside the lambda would name the lambda's own line. The extra
  // arguments must match the format handed in, in type and order.
  auto refuse = [&](int line, const char* format, auto... args) {
    const std::string with_region = std::string("Region %u at image block %u: ") + format;
    ReportErrorF(ERR_PARAM, line, m_src, with_region.c_str(), unsigned(r), unsigned(b), args...);
  };
  // Computed in 64 bits since ImageBufGet takes a 32-bit offset: an offset beyond that range is
  // refused as lying past the image, not cut down to a wrong place.
  const uint64_t offset = uint64_t(b) * m_pages_per_blk * m_pages.PageBytes();
  UCHAR header[kRegionHeaderBytes];
  UCHAR* p = header;
  if (offset > 0xFFFFFFFFull || m_flashapi_p->ImageBufGet(ULONG(offset), &p, kRegionHeaderBytes) < kRegionHeaderBytes)
    return refuse(__LINE__, "the image ends inside its header.");
  ULONG w[12];
  // Words 4 and 8 to 11 are decoded with the rest but not kept in the region.
  for (int i = 0; i < 12; ++i) w[i] = GetLE32(p + 4 * i);
  *region = Region{b, w[0], w[1], w[2], w[3], w[5], w[6], w[7], false, {}};
  // MapFMD5Regions keeps one spare cursor per group in an array of kMaxGroups, so a larger count
  // would run over it.
  if (region->groups == 0 || region->groups > kMaxGroups)
    return refuse(__LINE__, "GroupNum 0x%X is not 1 to 8.", unsigned(region->groups));
  if (region->phys_num > m_dev_blocks)
    return refuse(__LINE__, "PhysicalBlkNum 0x%X exceeds device size.", unsigned(region->phys_num));
  // The home of data block i is entry i of the list, so the list needs at least data_num entries.
  if (region->data_num > region->phys_num)
    return refuse(__LINE__, "DataBlknum %u exceeds PhysicalBlkNum %u.", unsigned(region->data_num),
                  unsigned(region->phys_num));
  // The table block comes first and the data blocks behind it, so the last block is b + table_off
  // + data_num. For b = 100, an offset of 2 and 50 data blocks that is block 152, and the device
  // needs at least 153 blocks.
  if (uint64_t(b) + region->table_off + region->data_num >= m_dev_blocks)
    return refuse(__LINE__, "its table block 0x%X on and %u data blocks run past the device end.",
                  unsigned(region->table_off), unsigned(region->data_num));
  std::vector<UCHAR> bytes(size_t(region->phys_num) * 4);
  UCHAR* q = bytes.data();
  const uint64_t list_at = offset + kRegionHeaderBytes;
  if (!bytes.empty() && (list_at > 0xFFFFFFFFull ||
                         m_flashapi_p->ImageBufGet(ULONG(list_at), &q, ULONG(bytes.size())) < bytes.size()))
    return refuse(__LINE__, "%s", "the image ends inside its block list.");
  region->list.resize(region->phys_num);
  for (ULONG e = 0; e < region->phys_num; ++e) region->list[e] = GetLE32(q + 4 * e);
}

// Walks the file-system partitions, each a chain of regions, and reads all of them into m_regions.
// From these it makes the table that RuleFor and MakeMappingTablePage use to find a region's
// mapping table.
void BBMgr_MTK_WCT::MakeFSData() {
  WCT_TRACE("BBMgr_MTK_WCT: MakeFSData\n");
  const ULONG max = m_num_code_partitions + m_num_fs_partitions;
  WCT_TRACE("disk_loop = %d\n", int(m_num_fs_partitions));
  m_regions.clear();
  bool first_disk = true;
  for (ULONG d = m_num_code_partitions; d < max; ++d) {
    const ULONG disk_start = m_part_start[d], disk_blocks = m_part_size[d];
    if (disk_start == 0xFFFFFFFFu) continue;
    WCT_TRACE("disk_start = %d, disk_num_blks = %d, \n", int(disk_start), int(disk_blocks));
    for (uint64_t idx = 0; idx < disk_blocks;) {
      Region r;
      ReadRegion(ULONG(disk_start + idx), ULONG(m_regions.size()), &r);
      r.first_disk = first_disk;
      // The next header follows the region's last data block. With a table offset of 1 and 200
      // data blocks it lies 202 blocks on. The added 1 is the table block itself, and it also
      // makes the loop advance for an empty region.
      idx += uint64_t(r.table_off) + r.data_num + 1;
      WCT_TRACE("logical_blk_idx = %d \n", int(idx));
      m_regions.push_back(std::move(r));
    }
    // Reached only for a partition that is present, as absent ones are skipped above; the first
    // present one is the one whose start MapFMD5Regions compares with m_FS_Start_P.
    first_disk = false;
  }
  m_region_num = USHORT(m_regions.size());
  WCT_TRACE("m_region_num = %d \n", int(m_region_num));
  if (m_logical_remap_blk) m_flashapi_p->MemFree(m_logical_remap_blk);
  // Eight bytes per region and one record more, so the request is never empty; that extra record
  // keeps its 0xFF fill.
  m_logical_remap_blk = static_cast<LogicalRemapBlk*>(m_flashapi_p->MemAlloc(ULONG(8 * (m_regions.size() + 1))));
  if (!m_logical_remap_blk) {
    ReportError(ERR_PARAM, __LINE__, m_src, "Allocation of FS mapping table list Failed.");
    return;
  }
  std::memset(m_logical_remap_blk, 0xFF, 8 * (m_regions.size() + 1));
  for (size_t r = 0; r < m_regions.size(); ++r) {
    m_logical_remap_blk[r] = {m_regions[r].Base(), m_regions[r].table_size};
    WCT_TRACE("region_num = %d \n", int(r));
    WCT_TRACE("m_logical_remap_blk[%d].log_blk_num = %d \n", int(r), int(m_logical_remap_blk[r].log_blk_num));
    WCT_TRACE("m_logical_remap_blk[%d].mapping_table_size = %d \n", int(r),
              int(m_logical_remap_blk[r].mapping_table_size));
  }
}

// ---------------------------------------------------------------- image words

bool BBMgr_MTK_WCT::GetBlkDataInFile(ULONG i, ULONG* word) {
  // Reads word i of the code block list, which starts 4 bytes after Map Table Offset. A false
  // return means the image has ended, and FMD5MapBlocks takes that as the end of the list.
  UCHAR b[4];
  if (!m_pages.MainAreaRead(m_flashapi_p, 0, uint64_t(m_MapTableOffset) + 4 + 4 * uint64_t(i), b, 4)) return false;
  // On a 16-bit device the image holds each byte pair swapped: the bytes 12 34 00 00 become 34 12
  // 00 00 and read as 0x1234.
  if (m_dev_word_size == 2) std::swap(b[0], b[1]), std::swap(b[2], b[3]);
  *word = GetLE32(b);
  return true;
}

bool BBMgr_MTK_WCT::GetPhyBlkForFS(ULONG base, ULONG index, ULONG* word) {
  const uint64_t offset = uint64_t(base) + 4 * uint64_t(index);
  UCHAR b[4];
  UCHAR* p = b;
  if (offset > 0xFFFFFFFFull || m_flashapi_p->ImageBufGet(ULONG(offset), &p, 4) < 4) return false;
  // The bytes are copied before the swap, since p may point into memory that belongs to the image
  // reader and must stay unchanged.
  UCHAR v[4] = {p[0], p[1], p[2], p[3]};
  if (m_dev_word_size == 2) std::swap(v[0], v[1]), std::swap(v[2], v[3]);
  *word = GetLE32(v);
  return true;
}

// ---------------------------------------------------------------- placement

bool BBMgr_MTK_WCT::IsBad(int dut, uint64_t dev) const {
  // A socket without a table has no bad blocks. A position past the device end is not expected in
  // the table and so counts as good, which ends the skip loops there; Place then deals with the
  // overrun.
  const BadBlkTable* t = m_bad_blk_table[dut];
  for (ULONG i = 0; t && i < m_bad_blk_cnt[dut]; ++i)
    if (t[i].BlkNum == dev) return true;
  return false;
}

bool BBMgr_MTK_WCT::Fail(int dut, bool* failed, const char* format, ...) {
  // Reports through two channels: failed tells the caller to stop working on this socket, while
  // the return value of FailSocket is what the mapping functions gather in refused and pass up to
  // BadBlocksReadNotify.
  FORMATTED_TEXT(line, format);
  *failed = true;
  return FailSocket(ULONG(dut), line.c_str());
}

// Enters one image block in the socket's map. The result is true only when FailSocket returned
// true for it, so callers can collect it over a whole loop without stopping at the first block.
bool BBMgr_MTK_WCT::Place(int dut, ULONG blk, uint64_t dev, bool* failed) {
  if (blk >= m_dev_blocks) return false;
  if (dev < m_dev_blocks) {
    m_dwBlockMap[dut][blk] = ULONG(dev);
    return false;
  }
  // A position past the device end matters only for a block that would be programmed. An unused
  // block, or one beyond the programmable range, is left unmapped without an error, which lets
  // callers run through whole ranges, gaps included.
  if (blk >= NumBlocksProgGet() || !m_flashapi_p->ImageBlockUsedGet(1, blk)) return false;
  return Fail(dut, failed, "Image block %u does not fit on the device on DUT%d \n", unsigned(blk),
              int(SocketNumChange(ULONG(dut) + 1)));
}

// Places code in two parts. Up to partition j, the first with Max Blks among those that may have
// one, blocks are skipped past bad blocks from device block 0. From j on PlaceRow gives each
// partition its own reserved stretch. Without such a partition, and in mode 3, skipping runs up to
// the file system.
bool BBMgr_MTK_WCT::MapCodeArea(int dut, bool* failed) {
  const ULONG mode = FeatureMode(), n = m_num_code_partitions;
  const ULONG* start = m_part_start.data();
  const ULONG p0 = start[0];
  bool refused = false;
  // The skipped area: device position of an image block, five more from partition 3 on in mode 1.
  auto position = [&](ULONG b) {
    uint64_t v = b >= p0 ? b - p0 : 0;
    // With partition 0 at image block 1 and partition 3 at block 20, block 19 goes to position 18
    // but block 20 to position 24. Bad blocks then shift these positions further.
    if (mode == 1 && b >= start[3]) v += kPartition3Gap;
    return v;
  };
  ULONG j = n;
  if (mode != 3)
    for (ULONG k = mode == 2 ? 2 : 4; k < n; ++k)
      if (m_part_max_blks[k]) {
        j = k;
        break;
      }
  const ULONG skip_end = std::min(j == n ? m_FS_Start_L : start[j], m_dev_blocks);
  for (ULONG b = p0; b < skip_end; ++b) refused |= Place(dut, b, SkipPosition(dut, position(b), 0), failed);
  if (j >= n) return refused;

  // PlaceRow continues from where the partition before the row begins and ends. An empty partition
  // gets an end one below its start, so that the row goes on exactly at that start.
  const uint64_t first = SkipPosition(dut, position(start[j - 1]), 0);
  const uint64_t last =
      m_part_size[j - 1] ? SkipPosition(dut, position(start[j - 1] + m_part_size[j - 1] - 1), 0) : first - 1;
  // PlaceRow stands on the left on purpose: the other way round, an earlier refusal would skip it
  // and leave the row unmapped.
  return PlaceRow(dut, j - 1, j, n, first, last, failed) || refused;
}

// Each partition begins at the previous one's first block plus its Max Blks, or, if that is 0,
// right after its last block. With a first block of 40 and a last of 52, a maximum of 30 leads to
// block 70 and a maximum of 0 to block 53.
bool BBMgr_MTK_WCT::PlaceRow(int dut, ULONG prev, ULONG j, ULONG end, uint64_t first, uint64_t last, bool* failed) {
  bool refused = false;
  for (ULONG k = j; k < end; ++k) {
    if (m_style.m_fdm && !Present(k)) continue;  // a partition left out takes no place in the row
    const ULONG prev_max = m_part_max_blks[prev];
    uint64_t d = prev_max ? first + prev_max : last + 1;
    // Preset for a partition without blocks: the next one then starts at the same place.
    first = d, last = d - 1;
    for (ULONG i = 0; i < m_part_size[k]; ++i, ++d) {
      while (IsBad(dut, d)) ++d;
      // The reservation counts from the first good block. If block 70 is bad the partition starts
      // at 71, and with a maximum of 10 the next one starts at 81.
      if (i == 0) first = d;
      last = d;
      refused |= Place(dut, m_part_start[k] + i, d, failed);
    }
    prev = k;
  }
  return refused;
}

bool BBMgr_MTK_WCT::MapFMD4Regions(int dut, bool* failed) {
  WCT_TRACE("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n", int(m_FS_Start_L),
            int(m_logical_blk_num), int(m_FS_Start_P));
  bool refused = false;
  std::vector<int64_t> offset(m_region_num);
  int64_t sum = 0;
  // The entries of offset are running totals of the usable blocks, 244 less the bad ones per
  // region. With 3 bad blocks in region 0 and none in region 1 they are 241 and 485. The counts
  // are also kept for the pattern pages.
  for (ULONG r = 0; r < m_region_num; ++r) {
    const uint64_t first = m_FS_Start_P + uint64_t(kRegionBlocks) * r;
    ULONG bad = 0;
    for (ULONG i = 0; i < m_bad_blk_cnt[dut]; ++i)
      if (m_bad_blk_table[dut][i].BlkNum >= first && m_bad_blk_table[dut][i].BlkNum < first + kRegionBlocks) ++bad;
    m_BadBlksInRegion[dut][r] = bad;
    sum += int64_t(kRegionDataBlocks) - bad;
    offset[r] = sum;
    if (m_style.m_trace || m_style.m_file_trans_trace) dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", dut, int(r), int(bad));
    WCT_TRACE("logical_blk_Offset[%d] = %d\n", int(r), int(sum));
    WCT_TRACE("region_start[%d] = %d\n", int(r), int(first));
    // Every region has its PatternBlock, its first good block.
    refused |= Place(dut, m_FS_Start_L + m_logical_blk_num + r, SkipPosition(dut, first, first), failed);
    if (m_style.m_file_trans_trace)
      dbgprintf("Make Pattern blk %d ==> %d\n", int(m_FS_Start_L + m_logical_blk_num + r), int(SkipPosition(dut, first, first)));
  }
  ULONG prev = 0xFFFFFFFFu, count = 0;
  for (ULONG l = 0; l < m_logical_blk_num; ++l) {
    // The position only selects the region, the first whose running total lies above it: with
    // totals of 241 and 485, position 240 is in region 0 and 241 in region 1. A position at or
    // above the last total has no region and fails the socket.
    const int64_t pos = int64_t(m_fs_positions[l]);
    ULONG region = 0;
    while (region < m_region_num && offset[region] <= pos) ++region;
    if (region >= m_region_num)
      return Fail(dut, failed, "File system block %u at position %u lies past the last region on DUT%d \n",
                  unsigned(l), unsigned(pos), int(SocketNumChange(ULONG(dut) + 1))) ||
             refused;
    // Within a region blocks are packed in list order, starting one past the PatternBlock. The
    // count restarts when the region changes, so the list has to keep a region's blocks together;
    // coming back to a region would map two image blocks to one device block.
    if (region != prev) count = 0, prev = region;
    const uint64_t first = m_FS_Start_P + uint64_t(kRegionBlocks) * region;
    refused |= Place(dut, m_FS_Start_L + l, SkipPosition(dut, first + ++count, first), failed);
  }
  return refused;
}

bool BBMgr_MTK_WCT::FMD4MapBlocks() {
  WCT_TRACE("BBMgr_MTK_WCT: FMD4MapBlocks\n");
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // The map starts out unmapped for each scan, so no entry of the previous devices survives.
    std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, kUnmapped);
    bool failed = false;
    refused |= MapCodeArea(s, &failed);
    // A failed socket is left half mapped, and the loop goes on so that the other sockets are
    // mapped and reported too.
    if (!m_bFSExist || failed) continue;
    const int skt = int(SocketNumChange(ULONG(s) + 1));
    if (FeatureMode() == 1) {
      refused |= Fail(s, &failed, "%s", "Format 3 does not use FMD4x \n");
      continue;
    }
    // Skipped bad blocks push code upwards, so the highest block really used is compared with the
    // file system's first block. With the file system at 512, code may reach 511; at 512 the
    // socket fails.
    int64_t highest = -1;
    for (ULONG b = m_part_start[0]; b < std::min(m_FS_Start_L, m_dev_blocks); ++b)
      if (m_dwBlockMap[s][b] != kUnmapped) highest = std::max<int64_t>(highest, m_dwBlockMap[s][b]);
    if (highest >= 0 && int64_t(m_FS_Start_P) <= highest) {
      refused |= Fail(s, &failed, "FS Image start after %d, on DUT%d, currently %d \n", int(m_FS_Start_P), skt,
                      int(highest));
      continue;
    }
    refused |= MapFMD4Regions(s, &failed);
  }
  return refused;
}

bool BBMgr_MTK_WCT::FMD5MapBlocks() {
  WCT_TRACE("BBMgr_MTK_WCT: FMD5MapBlocks\n");
  // The list belongs to the image, not to the devices, so it is read for the first scan of a job
  // and kept for later ones.
  if (m_code_list.empty()) {
    // The list ends where the image does, and never holds more words than the device has blocks.
    ULONG w;
    for (ULONG i = 0; i < m_dev_blocks && GetBlkDataInFile(i, &w); ++i) m_code_list.push_back(w);
  }
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, kUnmapped);
    // Beside the device block, the index of the list entry used is kept for each image block.
    // Recorded hands these indices to the tables when the FMD version is 5.
    std::fill(m_dwListIndexMap[s], m_dwListIndexMap[s] + m_dev_blocks, kUnmapped);
    bool failed = false;
    refused |= MapFMD5CodeArea(s, &failed);
    if (m_bFSExist && !failed) refused |= MapFMD5Regions(s, &failed);
  }
  return refused;
}

bool BBMgr_MTK_WCT::MapFMD5CodeArea(int dut, bool* failed) {
  const ULONG* start = m_part_start.data();
  const ULONG* size = m_part_size.data();
  const int skt = int(SocketNumChange(ULONG(dut) + 1));
  bool refused = false;
  // Partition 0 is skipped past bad blocks from device block 0 and does not use the list; the
  // partitions after it take their device blocks from the list, in order.
  for (ULONG i = 0; i < size[0]; ++i) {
    refused |= Place(dut, start[0] + i, SkipPosition(dut, i, 0), failed);
    WCT_TRACE("m_dwBlockMap[%d][%d] = %d \n", dut, int(start[0] + i), int(SkipPosition(dut, i, 0)));
  }
  ULONG idx = 0;
  if (size[0]) {
    // The list's first words describe partition 0 on the reference device.
    const uint64_t last = SkipPosition(dut, size[0] - 1, 0);
    while (idx < m_code_list.size() && m_code_list[idx] != last) ++idx;
    if (idx >= m_code_list.size())
      return Fail(dut, failed, "Block list has no entry for block %d, the last of partition 0, on DUT%d \n", int(last),
                  skt) ||
             refused;
    ++idx;
  }
  WCT_TRACE("remap_idx = %d, m_dwPartitionStartBlock[1] = %d, fs_start_blk = %d \n", int(idx), int(start[1]),
            int(m_FS_Start_L));
  for (ULONG k = 1; k < m_num_code_partitions; ++k) {
    const ULONG prev_max = m_part_max_blks[k - 1];
    // A previous partition with Max Blks reserves list entries, not device blocks: if its first
    // image block was recorded at entry 10 and the maximum is 30, this partition starts at entry
    // 40. Partition 0 has no recorded entries, hence k from 2 on.
    if (k >= 2 && prev_max && start[k - 1] < m_dev_blocks && m_dwListIndexMap[dut][start[k - 1]] != kUnmapped)
      idx = m_dwListIndexMap[dut][start[k - 1]] + prev_max;
    // The list's counterpart of the gap in MapCodeArea: five entries are passed over when the
    // partition before this one ends where partition 3 starts. It comes after the step above,
    // which would otherwise overwrite it.
    if (uint64_t(start[3]) == uint64_t(start[k - 1]) + size[k - 1]) idx += kPartition3Gap;
    for (ULONG i = 0; i < size[k]; ++i) {
      while (idx < m_code_list.size() && IsBad(dut, m_code_list[idx])) ++idx;
      if (idx >= m_code_list.size())
        return Fail(dut, failed, "Block list ends before block %d of partition %d is placed on DUT%d \n", int(i),
                    int(k), skt) ||
               refused;
      const ULONG a = start[k] + i;
      refused |= Place(dut, a, m_code_list[idx], failed);
      if (a < m_dev_blocks) m_dwListIndexMap[dut][a] = idx;
      ++idx;
    }
    // Moves the first device block to the end: image blocks placed on 20, 21 and 22 end up on 21,
    // 22 and 20. Both maps turn together, so that an image block's device block and its list index
    // still belong to each other.
    if ((m_part_attr[k] & m_style.m_rotate_attr) && size[k] > 1 && uint64_t(start[k]) + size[k] <= m_dev_blocks) {
      std::rotate(m_dwBlockMap[dut] + start[k], m_dwBlockMap[dut] + start[k] + 1, m_dwBlockMap[dut] + start[k] + size[k]);
      std::rotate(m_dwListIndexMap[dut] + start[k], m_dwListIndexMap[dut] + start[k] + 1,
                  m_dwListIndexMap[dut] + start[k] + size[k]);
    }
  }
  return refused;
}

// Gives each data block its home from the region's list. If that is bad, the next spare of the
// same group replaces it and the exchange is recorded for the mapping-table page. The table block
// itself is chosen last, from what the spares left over.
bool BBMgr_MTK_WCT::MapFMD5Regions(int dut, bool* failed) {
  const int skt = int(SocketNumChange(ULONG(dut) + 1));
  bool refused = false;
  m_remap_cnt[dut] = 0;
  // Cleared on each mapping, unless the style has NewDevicesNotify do it once for a set of
  // devices; the count above restarts in both cases.
  if (!m_style.m_remap_cleared_per_device_set)
    std::memset(m_remap_data[dut], 0xFF, size_t(m_blk_bad_max) * sizeof(MTKRemapRecord));
  for (ULONG r = 0; r < m_regions.size(); ++r) {
    const Region& g = m_regions[r];
    const ULONG base = g.Base();
    WCT_TRACE("Region.GroupNum = %d\n", int(g.groups));
    WCT_TRACE("PhysicalBlkNum = %d, DataBlknum = %d\n", int(g.phys_num), int(g.data_num));
    WCT_TRACE("RvdBlkStartLogAddr = %d, RvdBlkStartAddr = %d\n", int(g.rvd_log), int(g.rvd_start));
    ULONG rvd[kMaxGroups];
    for (ULONG i = 0; i < g.groups; ++i) rvd[i] = g.rvd_start;
    for (ULONG i = 0; i < g.data_num; ++i) {
      // A list entry holds the device block times 256 plus the group: 0x3402 is device block 0x34
      // in group 2.
      const ULONG home = g.list[i];
      const ULONG group = home % 256;
      ULONG dev = home / 256;
      // A loop, not a single test, since the spare may be bad as well; each bad block met takes
      // one more spare and one more record.
      while (IsBad(dut, dev)) {
        // The group is tested only when a spare is needed, because it then indexes the cursors, of
        // which just g.groups are set.
        if (group >= g.groups)
          return Fail(dut, failed, "Region %d: the bad home of data block %d is in group %d, not below GroupNum %d, on DUT%d \n",
                      int(r), int(i), int(group), int(g.groups), skt) ||
                 refused;
        // A reference, so the cursor stays advanced for later data blocks and a spare is not
        // handed out twice within the region.
        ULONG& slot = rvd[group];
        while (slot < g.phys_num && g.list[slot] % 256 != group) ++slot;
        if (slot >= g.phys_num)
          return Fail(dut, failed, "Region %d has no spare block left in group %d for data block %d on DUT%d \n", int(r),
                      int(group), int(i), skt) ||
                 refused;
        // The record array has m_blk_bad_max entries for all regions of the socket together; the
        // count does not restart per region.
        if (m_remap_cnt[dut] >= m_blk_bad_max)
          return Fail(dut, failed, "Region %d: more than %d replaced blocks on DUT%d \n", int(r), int(m_blk_bad_max),
                      skt) ||
                 refused;
        dev = g.list[slot] / 256;
        m_remap_data[dut][m_remap_cnt[dut]++] = MTKRemapRecordMake(r, i, group, slot, g.groups);
        ++slot;
      }
      refused |= Place(dut, base + 1 + i, dev, failed);
      if (g.first_disk && i == 0 && dev < m_FS_Start_P)
        refused |= Fail(dut, failed, "FS Image start after %d, on DUT%d, currently %d \n", int(m_FS_Start_P), skt,
                        int(dev));
    }
    // The mapping-table block: the highest good group-0 entry above group 0's next spare.
    ULONG table = kUnmapped;
    // The test compares before the decrement, so with 256 entries and the cursor at 250 entries
    // 255 down to 251 are tried. Searching from the top keeps the table block away from the spares
    // taken from below.
    for (ULONG j = g.phys_num; j-- > rvd[0] + 1;) {
      WCT_TRACE("remap_idx = %d  RvdBlkIdx[0]  = %d \n", int(j), int(rvd[0]));
      if (g.list[j] % 256 == 0 && !IsBad(dut, g.list[j] / 256)) {
        table = g.list[j] / 256;
        WCT_TRACE("physical_blk = %d  \n", int(g.list[j]));
        break;
      }
    }
    if (table == kUnmapped)
      return Fail(dut, failed, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", skt) || refused;
    refused |= Place(dut, base, table, failed);
    WCT_TRACE("FS map block : m_dwBlockMap[%d][%d] = %d  \n", dut, int(base), int(table));
  }
  return refused;
}

// ---------------------------------------------------------------- after the scan

bool BBMgr_MTK_WCT::BadBlocksReadNotify() {
  // A true result turns the devices down. The counts of all sockets are checked first, and one
  // refusal there returns before any mapping, so the maps then still hold what an earlier scan
  // left.
  if (BBMgr_Qualcomm::BadBlocksReadNotify()) return true;
  bool refused = false;
  const ULONG mode = FeatureMode();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const int skt = int(SocketNumChange(ULONG(s) + 1));
    bool failed = false;
    if (m_bad_blk_cnt[s] > m_blk_bad_max) {
      refused |= Fail(s, &failed, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(m_bad_blk_cnt[s]),
                      skt, int(m_blk_bad_max));
    } else if (m_bFSExist && (m_style.m_fdm || mode != 1)) {
      const uint64_t first = m_FS_Start_P, end = first + uint64_t(kRegionBlocks) * m_region_num;
      ULONG count = 0;
      for (ULONG i = 0; i < m_bad_blk_cnt[s]; ++i)
        if (m_bad_blk_table[s][i].BlkNum >= first && m_bad_blk_table[s][i].BlkNum < end) ++count;
      // Each region offers 244 blocks: 4 regions with 900 image blocks leave 976 - 900 = 76 bad
      // blocks to absorb. The sum is signed, as more image blocks than space would otherwise turn
      // into a huge allowance.
      const int64_t allowed = int64_t(m_region_num) * kRegionDataBlocks - int64_t(m_logical_blk_num);
      if (int64_t(count) > allowed)
        refused |= Fail(s, &failed, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                        int(count), skt, int(allowed));
    }
  }
  if (refused) return true;
  refused = m_style.m_fdm ? FdmMapBlocks() : FMD5() ? FMD5MapBlocks() : FMD4MapBlocks();
  // Has to follow the mapping, since the records name the places of the blocks just mapped. Styles
  // that build them on demand do so in BuildPage.
  if (!m_style.m_fdm && mode == 1 && !refused && !m_style.m_ex_header_on_demand) MakeExHeaderPage();
  return refused;
}

void BBMgr_MTK_WCT::NewDevicesNotify() {
  BBMgr_Qualcomm::NewDevicesNotify();
  // Takes over the clearing that MapFMD5Regions leaves out for this style, so entries beyond the
  // current count last until new devices come.
  if (!m_style.m_remap_cleared_per_device_set || !FMD5()) return;
  // The whole array, whatever the size of a record.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_remap_data[s]) std::memset(m_remap_data[s], 0xFF, size_t(m_blk_bad_max) * sizeof(MTKRemapRecord));
}

// ---------------------------------------------------------------- translation

void BBMgr_MTK_WCT::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const ULONG v = m_dwBlockMap[s] && blk < m_dev_blocks ? m_dwBlockMap[s][blk] : kUnmapped;
    // An unmapped block, or one past the map, is answered with the device's last block, so the
    // caller gets a number inside the device and no marker value.
    phys[s] = v == kUnmapped ? m_dev_blocks - 1 : v;
    if (v == kUnmapped && s == 0) WCT_TRACE("unused %d blk has called\n", int(blk));
  }
}

// Keeps as many blocks back as may be bad: 4096 blocks with 80 allowed give 4016. The test
// prevents an unsigned wrap when the allowance is as large as the device. Place uses this limit to
// decide whether an overrun matters.
ULONG BBMgr_MTK_WCT::NumBlocksProgGet() { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }

// ---------------------------------------------------------------- page contents

MTKCodeTable BBMgr_MTK_WCT::CodeTable() const {
  // A view made of pointers into the partition arrays, valid as long as those are not resized; it
  // is made anew for each use.
  return MTKCodeTable{m_part_start.data(), m_part_size.data(), m_part_attr.data(), m_part_max_blks.data(),
                      m_num_code_partitions};
}

MTKRecorded BBMgr_MTK_WCT::Recorded(int dut) const {
  // What the tables write down for a block: the index of its list entry with FMD version 5, the
  // device block itself otherwise. Callers need not tell the two apart.
  return MTKRecorded{FMD5() ? m_dwListIndexMap[dut] : m_dwBlockMap[dut], m_dev_blocks};
}

void BBMgr_MTK_WCT::MakeListPage(UCHAR* page, int dut) {
  m_pages.MakeListPage(page, m_pages.WctListForm(ListMode(), CodeTable(), m_UImagePartition), CodeTable(),
                       Recorded(dut));
}

void BBMgr_MTK_WCT::MakeSpacePage(UCHAR* page, int dut) {
  m_pages.MakeSpacePage(page, m_pages.WctSpaceForm(ListMode(), CodeTable(), m_UImagePartition), CodeTable(),
                        Recorded(dut));
}

void BBMgr_MTK_WCT::PatchExHeader(UCHAR* record, int dut) const {
  const ULONG* start = m_part_start.data();
  // The range runs to the end of partition 1: start 5 and size 10 give 14 as the last block. It
  // starts at partition 1, or at 0 if the first ex-header block is 0. The signed type lets an
  // empty partition at block 0 give -1.
  const int64_t first = m_ex_header0 ? int64_t(start[1]) : 0;
  const int64_t last = int64_t(start[1]) + int64_t(m_part_size[1]) - 1;
  m_pages.MakeExHeaderRecord(record, first, last, Recorded(dut));
}

void BBMgr_MTK_WCT::MakeExHeaderPage() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* rec = m_ex_header_data[s];
    if (!rec) continue;
    // Initialize has already tried this read; should it fail now, the record is patched on zeros
    // and not on bytes left from the previous scan.
    if (!m_pages.GetExtBlkData(m_flashapi_p, m_pages_per_blk, m_ex_header0, m_ex_addr, rec))
      std::memset(rec, 0, MTKHeaderPages::kExHeaderBytes);
    PatchExHeader(rec, s);
  }
}

const UCHAR* BBMgr_MTK_WCT::ExHeaderRecord(int dut) {
  if (!m_style.m_ex_header_on_demand) return m_ex_header_data[dut];
  // Each call rebuilds the one scratch record for the socket given, so the pointer is good only
  // until the next call. It must be used up before the next socket's turn, as BuildPage does.
  UCHAR* rec = m_ex_header_data[0];
  if (!rec) return nullptr;
  std::memset(rec, 0xFF, MTKHeaderPages::kExHeaderBytes);
  m_pages.GetExtBlkData(m_flashapi_p, m_pages_per_blk, m_ex_header0, m_ex_addr, rec);
  PatchExHeader(rec, dut);
  return rec;
}

void BBMgr_MTK_WCT::MakeMappingTablePage(UCHAR* page, int dut, ULONG page_num, ULONG region) {
  MTKPatchMappingTable(page, m_mainarea_sz_bytes, m_logical_remap_blk[region].mapping_table_size, page_num, region,
                       m_remap_data[dut], m_remap_cnt[dut], ULONG(dut), m_style.m_trace);
  // Comes after the patch because the spare area is made for the main bytes as they finally stand.
  m_pages.SpareWrite(page, true, 0);
}

// Decides whether a page of a partition's first block holds that partition's block table, and from
// which entry on. Callers pass the first partition that may have one, which keeps the partitions
// used for other pages out.
BBMgr_MTK_WCT::PageRule BBMgr_MTK_WCT::BlockTableRule(ULONG blk, ULONG page, ULONG first_k) const {
  for (ULONG k = first_k; k < m_num_code_partitions; ++k) {
    if (blk != m_part_start[k] || !m_style.m_pages->Enfb(m_part_attr[k])) continue;
    if (m_style.m_fdm && m_part_code[k] != 1) continue;
    const bool from_page1 = !m_style.m_fdm && FeatureMode() == 1 && (m_part_attr[k] & kAttrTableFromPage1);
    if (from_page1 && page == 0) return {RULE_NONE, 0, 0};
    // With 512 entries a page, page 1 starts at entry 512. If the table begins on page 1, page 0
    // is left as in the image and page 1 starts at entry 0.
    const uint64_t lo = uint64_t(page - (from_page1 ? 1 : 0)) * TableEntries();
    // BuildPage subtracts lo from the partition size, so a larger lo has to end here or the
    // unsigned count would wrap.
    if (lo > m_part_size[k]) return {RULE_NONE, 0, 0};
    return {RULE_BLOCK_TABLE, k, ULONG(lo)};
  }
  return {RULE_NONE, 0, 0};
}

// Tells which pages are not sent as the image has them. Tests run from special to general: the
// boot header, then per mode the ex-header and list pages, then the block tables; past the
// file-system start come mapping tables or pattern pages. Each page gets one rule at most.
BBMgr_MTK_WCT::PageRule BBMgr_MTK_WCT::RuleFor(ULONG blk, ULONG page) const {
  const ULONG* start = m_part_start.data();
  const ULONG mode = FeatureMode();
  const ULONG main = m_mainarea_sz_bytes;
  if (blk == start[0] && page == 0) {
    WCT_TRACE("blk == 0 &&  page_num == 0\n");
    return {RULE_BOOT_HEADER, 0, 0};
  }
  // The first three pages of partition k's first block are the list header, the space page and the
  // list. Other pages fall through to the block tables, which start two partitions further on.
  auto list_block = [&](ULONG k) -> PageRule {
    if (blk == start[k] && page < 3)
      return {page == 0 ? RULE_LIST_HEADER : page == 1 ? RULE_SPACE : RULE_LIST, 0, 0};
    return BlockTableRule(blk, page, k + 2);
  };
  if (blk < m_FS_Start_L) {
    switch (mode) {
      case 3:
        if (blk == start[1] && page == m_pages_per_blk - 1) return {RULE_LIST, 0, 0};
        return BlockTableRule(blk, page, 2);
      case 2:
        return list_block(1);
      case 1:
        if (blk == m_ex_header0 || blk == m_ex_header1) {
          // With 2048-byte pages, a record at address 1984 covers bytes 1984 to 2111 and so pages
          // 0 and 1. If it fits in one page both numbers are equal, and the test for the first
          // page wins.
          const ULONG first = m_ex_addr / main, second = (m_ex_addr + MTKHeaderPages::kExHeaderBytes - 1) / main;
          if (page == first) return {RULE_EX_HEADER, 0, 0};
          if (page == second) return {RULE_EX_HEADER, 1, 0};
          return {RULE_NONE, 0, 0};
        }
        return list_block(2);
      default:
        return {RULE_NONE, 0, 0};
    }
  }
  if (mode == 1) {
    for (ULONG r = 0; FMD5() && m_logical_remap_blk && r < m_region_num; ++r) {
      if (m_logical_remap_blk[r].log_blk_num != blk) continue;
      // The table fills whole pages from page 0 on until its size is covered; later pages of the
      // block stay as in the image.
      if (uint64_t(page) * main >= m_logical_remap_blk[r].mapping_table_size) return {RULE_NONE, 0, 0};
      WCT_TRACE("block_num = %d page_num = %d is m_logical_remap_blk[%d].log_blk_num\n", int(blk), int(page), int(r));
      return {RULE_MAPPING_TABLE, r, 0};
    }
    return {RULE_NONE, 0, 0};
  }
  const uint64_t patterns = uint64_t(m_FS_Start_L) + m_logical_blk_num;
  if (m_bFSExist && !FMD5() && page == 0 && blk >= patterns && blk < patterns + m_region_num)
    return {RULE_PATTERN, ULONG(blk - patterns), 0};
  return {RULE_NONE, 0, 0};
}

// The buffer arrives holding a copy of the image page, so a rule changes just its own fields and
// then has the spare area rewritten, as the old one no longer fits the main bytes.
void BBMgr_MTK_WCT::BuildPage(int dut, const PageRule& rule, ULONG page, UCHAR* buf) {
  const ULONG main = m_mainarea_sz_bytes;
  const ULONG* start = m_part_start.data();
  switch (rule.kind) {
    case RULE_BOOT_HEADER: {
      const UCHAR* ex = !m_style.m_fdm && FeatureMode() == 1 ? ExHeaderRecord(dut) : nullptr;
      for (ULONG c = 0; c < kBootHeaderCopies; ++c) {
        UCHAR* copy = buf + kBootHeaderBytes * c;
        if (ex) {
          // The 32 words of the patched ex-header are folded by exclusive-or into the word already
          // in the copy. They differ between sockets, so the word does too.
          ULONG v = GetLE32(copy + kBootFoldAt);
          for (ULONG w = 0; w < MTKHeaderPages::kExHeaderBytes; w += 4) v ^= GetLE32(ex + w);
          PutLE32(copy + kBootFoldAt, v);
        }
        for (ULONG k = 1; k <= 6; ++k) {
          // The FDM layout's boot header is image block 0, its first partition's blocks those below Size[0].
          const uint64_t b = m_style.m_fdm ? k : uint64_t(start[0]) + k;
          const bool listed = m_style.m_fdm ? k < m_part_size[0] : b < start[1];
          // Blocks past the partition's end give 0, whereas a listed block without a place gives
          // 0xFFFF, the low half of kUnmapped. Just the low 16 bits of a device block are stored.
          const ULONG v = listed && b < m_dev_blocks ? m_dwBlockMap[dut][b] : 0;
          PutLE16(copy + kBootBlocksAt + 2 * (k - 1), v & 0xFFFF);
        }
      }
      m_pages.SpareWrite(buf, false, 0);
      return;
    }
    case RULE_LIST_HEADER:
      m_pages.MakeListHeaderPage(buf);
      return;
    case RULE_SPACE:
      MakeSpacePage(buf, dut);
      return;
    case RULE_LIST:
      MakeListPage(buf, dut);
      return;
    case RULE_EX_HEADER: {
      UCHAR* rec = m_ex_header_data[m_style.m_ex_header_on_demand ? 0 : dut];
      const ULONG o = m_ex_addr % main;
      // How much of the record lies in its first page. At address 1984 with 2048-byte pages that
      // is 64 bytes; the second page takes the other 64 from its very beginning.
      const ULONG head = std::min(MTKHeaderPages::kExHeaderBytes, main - o);
      if (!rec) return;
      // The part of the record in this page; built on demand, it is this page's own bytes patched.
      UCHAR* in_page = rule.index == 0 ? buf + o : buf;
      UCHAR* in_record = rule.index == 0 ? rec : rec + head;
      const ULONG part = rule.index == 0 ? head : MTKHeaderPages::kExHeaderBytes - head;
      if (m_style.m_ex_header_on_demand) {
        std::memcpy(in_record, in_page, part);
        // The whole record is patched even if this page holds only part of it, and just that part
        // is copied back; the rest of the scratch record has no meaning here.
        PatchExHeader(rec, dut);
      }
      std::memcpy(in_page, in_record, part);
      m_pages.SpareWrite(buf, false, 0);
      return;
    }
    case RULE_BLOCK_TABLE: {
      const ULONG k = rule.index;
      const ULONG entries = TableEntries();
      // The last table page may be partly filled; the bytes after its entries stay as the image
      // has them.
      const ULONG count = std::min(entries, m_part_size[k] - rule.lo);
      const MTKRecorded rec = Recorded(dut);
      // The table starts with the partition's second block, as the first one holds the table. On a
      // page with lo = 512, entry 0 therefore describes image block start + 513.
      for (ULONG j = 0; j < count; ++j) PutLE32(buf + 4 * j, rec.At(int64_t(start[k]) + 1 + rule.lo + j));
      m_pages.SpareWrite(buf, false, 0);
      return;
    }
    case RULE_MAPPING_TABLE:
      MakeMappingTablePage(buf, dut, page, rule.index);
      return;
    case RULE_PATTERN: {
      // The FDM layout's pattern page is the PatternBlock's own image page.
      if (!m_style.m_fdm) std::memcpy(buf, m_pattern_data, m_pages.PageBytes());
      // A region with 3 bad blocks gets the value 15. The count is the one MapFMD4Regions stored
      // for this socket.
      const ULONG v = m_BadBlksInRegion[dut][rule.index] + kPatternBias;
      if (m_style.m_file_trans_trace)
        dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", dut, int(rule.index), int(v - kPatternBias), int(v));
      m_pages.MakePatternPage(buf, v);
      return;
    }
    case RULE_NONE:
      return;
  }
}

// Lets the base class fetch the image page and leaves it alone if no rule applies or no buffers
// exist. Otherwise each socket gets a patched copy in its own buffer.
void BBMgr_MTK_WCT::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (!data[0] || !m_page_buf[0]) return;
  const PageRule rule = m_style.m_fdm ? FdmRuleFor(blk, page) : RuleFor(blk, page);
  if (rule.kind == RULE_NONE) return;
  const bool swap = m_dev_word_size == 2 && !m_style.m_fdm;  // the FDM layout builds on the image's bytes
  const ULONG bytes = m_pages.PageBytes();
  // Kept apart because the loop overwrites data[0] in its first round; the later sockets must
  // still copy from the image's page.
  const UCHAR* image = data[0];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* buf = m_page_buf[s];
    std::memcpy(buf, image, bytes);
    // The builders work on bytes in the target's order, so on a 16-bit device the page is swapped
    // before and swapped back after. An odd last byte is left out.
    if (swap) BBMgr_SwapEndian(buf, bytes & ~1u, nullptr, 16);
    BuildPage(s, rule, page, buf);
    if (swap) BBMgr_SwapEndian(buf, bytes & ~1u, nullptr, 16);
    data[s] = buf;
  }
  // Needed since the four pointers now lead to pages that differ from socket to socket.
  mode = DATA_MODE_PER_DUT;
}

// ---------------------------------------------------------------- the FDM 4.5 layout

// A partition left out (Start -1) passes; any other lies on the device with its data: the tables
// would otherwise read the block map past its end.
static bool PartitionOnDevice(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text,
                              const char* source) {
  if (set.Absent(i)) return true;
  // The start is tested by itself as well, since an empty partition starting exactly at the device
  // end would pass the sum and still index the block map one past its end.
  if (set.m_part_start[i] < mgr.m_dev_blocks && uint64_t(set.m_part_start[i]) + set.m_part_size[i] <= mgr.m_dev_blocks)
    return true;
  mgr.ReportError(ERR_PARAM, __LINE__, source, text);
  return false;
}

const PartitionSetDesc BBMgr_MTK_WCT::kFdm45Partitions = {
    .m_pattern = "MTK Partition %u %s",
    .m_fields = PartBit(PART_START) | PartBit(PART_SIZE) | PartBit(PART_CODE) | PartBit(PART_ATTRIBUTE) |
                PartBit(PART_MAX_BLKS),
    .m_absent = true,
    .m_words = {nullptr, nullptr, nullptr, nullptr, "CodeFlag", "MRFlag", "Max blocks"},
    .m_read_checks = {{&PartitionOnDevice, "Partition Address exceeds device size."}}};

// Has no Max blocks field, unlike the set above; the file system's image blocks come from the
// attribute through m_fs_blocks_in_attr.
const PartitionSetDesc BBMgr_MTK_WCT::kFileTransPartitions = {
    .m_pattern = "MTK Partition %u %s",
    .m_fields = PartBit(PART_START) | PartBit(PART_SIZE) | PartBit(PART_CODE) | PartBit(PART_ATTRIBUTE),
    .m_absent = true,
    .m_words = {nullptr, nullptr, nullptr, nullptr, "CodeFlag", "MFlag", nullptr},
    .m_read_checks = {{&PartitionOnDevice, "Partition Address exceeds device size."}}};

namespace {
// The order counts: InitializeFdm takes slot 0 as the version and slot 1 as the feature set.
const BBParamDecl kFdmSettings[] = {BB_MANDATORY("Version"), BB_MANDATORY("Feature set")};
BBParamList FieldList(const PartitionSetDesc& set) {
  const std::vector<BBParamDecl>& decls = PartitionSet::FieldParams(set);
  return {decls.data(), decls.size(), &BBMgr_Qualcomm::DeclaredParams};
}
BBParamList Fdm45Fields() { return FieldList(BBMgr_MTK_WCT::kFdm45Partitions); }
}  // namespace

// Settings first, then the partition fields and the base scheme's list. The file-transfer variant
// below has no settings and starts with the fields.
BBParamList BBMgr_MTK_WCT::Fdm45Params() { return {kFdmSettings, 2, &Fdm45Fields}; }
BBParamList BBMgr_MTK_WCT::FileTransParams() { return FieldList(kFileTransPartitions); }

// Start-up of the FDM variants: sets defaults, reads the partitions and derives the code and
// file-system areas from their code flags. After that it follows the same order as the other path,
// with the page settings before the offsets, the buffers next and the block flags last.
void BBMgr_MTK_WCT::InitializeFdm() {
  m_ECCVersion = m_FMDVersion = 0;
  m_Feature = 1;  // without "Feature set": all code blocks by skip placement
  m_bFSExist = false;
  m_FS_Start_L = m_FS_Start_P = m_dev_blocks;
  m_region_num = 0;
  m_logical_blk_num = 0;
  m_fs_positions.clear();
  if (!ReadPartitions(*this, *m_style.m_set, m_src)) return;
  ULONG n = 0;
  while (n < m_part_num && m_part_code[n] == 1) ++n;
  // Only the unbroken run of code partitions from the first one on counts; a code partition behind
  // another kind is not included.
  m_num_code_partitions = n;
  ULONG fs = 0;
  while (fs < m_part_num && m_part_code[fs] != 0) ++fs;
  if (fs < m_part_num && Present(fs)) {
    m_bFSExist = true;
    // Image and device use the same start here, whereas the other path reads two separate
    // settings.
    m_FS_Start_L = m_FS_Start_P = m_part_start[fs];
    m_region_num = USHORT(m_part_size[fs] / kRegionBlocks);
    // The number of file-system image blocks has no field of its own and sits in the attribute or
    // in Max blocks, as the style says.
    m_logical_blk_num = m_style.m_fs_blocks_in_attr ? m_part_attr[fs] : m_part_max_blks[fs];
    if (m_style.m_file_trans_trace)
      dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", int(m_region_num),
                int(m_logical_blk_num), int(n));
  }
  if (m_style.m_fdm_settings) {
    ULONG v[2] = {};
    if (!ReadParams(kFdmSettings, m_src, v)) return;
    m_ECCVersion = v[0];
    m_Feature = v[1];
  }
  m_pages.Configure(m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size, m_ECCVersion, m_FMDVersion);
  if (m_bFSExist) {
    // Each region holds 244 blocks less its bad ones: the allowance must not go below 0.
    const int64_t allowed = int64_t(m_region_num) * kRegionDataBlocks - int64_t(m_logical_blk_num);
    // Two regions hold 488 blocks, so 500 image blocks are refused even without a bad block. A
    // partition below 256 blocks gives no region at all.
    if (m_region_num == 0 || allowed < 0)
      return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                          "MTK Partition %u: a file system of %u blocks gives %u regions of %u blocks for its %u "
                          "image blocks.",
                          unsigned(fs + 1), unsigned(m_part_size[fs]), unsigned(m_region_num),
                          unsigned(kRegionDataBlocks), unsigned(m_logical_blk_num));
    // The positions of the file-system blocks lie in the image right after the PatternBlocks.
    const uint64_t list = (uint64_t(m_FS_Start_L) + m_logical_blk_num + m_region_num) * m_pages_per_blk *
                          m_pages.PageBytes();
    m_fs_positions.assign(m_logical_blk_num, 0);
    for (ULONG l = 0; l < m_logical_blk_num; ++l)
      if (list > 0xFFFFFFFFu || !GetPhyBlkForFS(ULONG(list), l, &m_fs_positions[l]))
        return ReportErrorF(ERR_PARAM, __LINE__, m_src,
                            "MTK Partition %u: the image ends inside the positions of its %u file-system blocks.",
                            unsigned(fs + 1), unsigned(m_logical_blk_num));
  }
  AllocBuffers();

  ULONG code_end = 0;  // after the last code partition's data
  for (ULONG k = 0; k < n; ++k) {
    if (!Present(k)) continue;
    FlagBlocks(m_part_start[k], m_part_start[k] + 1, true);
    // Overwritten by each partition present, so the last one decides; the blocks from here to the
    // file system are flagged off below.
    code_end = m_part_start[k] + m_part_size[k];
  }
  if (!m_bFSExist) return;
  const ULONG patterns = m_FS_Start_L + m_logical_blk_num;
  FlagBlocks(patterns, patterns + m_region_num, true);
  if (m_style.m_file_trans_trace) dbgprintf("nBlk = %d, m_FS_Start = %d\n", int(code_end), int(m_FS_Start_L));
  FlagBlocks(code_end, m_FS_Start_L, false);
  if (m_style.m_file_trans_trace) dbgprintf("nBlk = %d, m_dev_blocks = %d\n", int(patterns + m_region_num), int(m_dev_blocks));
  FlagBlocks(patterns + m_region_num, m_dev_blocks, false);
}

// Fills the maps for the FDM layout. Image block numbers are device positions here, counted from
// block 0, without the shift by partition 0 or the gap of MapCodeArea. The regions are placed by
// the same code as for FMD version 4.
bool BBMgr_MTK_WCT::FdmMapBlocks() {
  bool refused = false;
  const ULONG* start = m_part_start.data();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, kUnmapped);
    bool failed = false;
    // The fixed row: from the first partition from 2 on with Max blocks, up to the first from 2
    // on that is no code partition.
    ULONG c = 2;
    while (c < m_part_num && m_part_code[c] == 1) ++c;
    ULONG j = c;
    if (!(m_Feature & 1))
      for (ULONG k = 2; k < c; ++k)
        if (Present(k) && m_part_max_blks[k]) {
          j = k;
          break;
        }
    // If j equals c there is no row, and skipping runs up to the file system; otherwise it stops
    // where the row's first partition starts in the image.
    const ULONG skip_end = std::min((m_Feature & 1) || j == c ? m_FS_Start_L : start[j], m_dev_blocks);
    for (ULONG b = 0; b < skip_end; ++b) refused |= Place(s, b, SkipPosition(s, b, 0), &failed);
    if (j < c) {
      // The row continues from the nearest partition before it that is present, since an absent
      // one has no start to count from. The search ends at partition 0 at the latest.
      ULONG prev = j - 1;
      while (prev > 0 && !Present(prev)) --prev;
      const uint64_t first = SkipPosition(s, start[prev], 0);
      const uint64_t last = m_part_size[prev] ? SkipPosition(s, uint64_t(start[prev]) + m_part_size[prev] - 1, 0) : first - 1;
      refused |= PlaceRow(s, prev, j, c, first, last, &failed);
    }
    if (m_bFSExist && !failed) refused |= MapFMD4Regions(s, &failed);
  }
  return refused;
}

// The FDM counterpart of RuleFor. Feature bit 0 moves the list to the last page of the second
// partition's first block; without it the first three pages are used. The block tables may belong
// to any code partition here, so the search starts at 0.
BBMgr_MTK_WCT::PageRule BBMgr_MTK_WCT::FdmRuleFor(ULONG blk, ULONG page) const {
  if (blk == 0 && page == 0) return {RULE_BOOT_HEADER, 0, 0};
  if (blk < m_FS_Start_L) {
    if (blk == m_part_start[1]) {
      if ((m_Feature & 1) && page == m_pages_per_blk - 1) return {RULE_LIST, 0, 0};
      if (!(m_Feature & 1) && page < 3) return {page == 0 ? RULE_LIST_HEADER : page == 1 ? RULE_SPACE : RULE_LIST, 0, 0};
    }
    return BlockTableRule(blk, page, 0);
  }
  const uint64_t patterns = uint64_t(m_FS_Start_L) + m_logical_blk_num;
  if (m_bFSExist && page == 0 && blk >= patterns && blk < patterns + m_region_num)
    return {RULE_PATTERN, ULONG(blk - patterns), 0};
  return {RULE_NONE, 0, 0};
}
