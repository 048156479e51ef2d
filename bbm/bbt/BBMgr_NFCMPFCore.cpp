/*
 * Runs the multi-partition NFC schemes, whose differences sit in the NfcStyle record m_nfc.
 * Initialize reads parameters and partitions, flags the image blocks and sets identity maps;
 * BadBlocksReadNotify then fills the maps that BlockNumTranslate answers from, and PageDataGet
 * builds the table pages from the bad-block lists as they stand. The read-back path goes the other
 * way: BB_InitialHandleBBMark clears the results, BB_TableAnalyzeResult collects bad blocks from
 * tables found on the devices, and BB_GetBadBlockInfo hands them over. Both paths share the one
 * page per socket in m_bbt_page, so its contents last only until the next build or read.
 */
#include "bbm/bbt/BBMgr_NFCMPFCore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/bbt/EccRsNfc.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {

const char kNoMemory[] = "Malloc is not successful.";
const char kEndExceeds[] = "Partition End Address exceeds device size.";
const char kStartAfterEnd[] = "Partition Start address exceeds end address.";
const char kOverlap[] = "Partition overlap.";
const char kWrongBlock[] = "Wrong Block # Passed In";
const char kBadSelfCheck[] = "Bbt0 Signature has wrong ECC value.";
const char kNoPlaceholder[] = "Bbt0 Signature not found in image.bin";
const char kTooBig[] = "The bad-block table page cannot hold every block of this device.";
const char kDebugParam[] = "Debug Messages in Eventlog";
const ULONG kNone = QMPPartitionSet::PART_ABSENT;
// BuildTableD requires these six bytes at the start of the image's placeholder page.
const UCHAR kMainSig[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
// The head of the page template of layout A: signature, version, FF FF; the check bytes of an
// empty table follow in the scheme's code.
const UCHAR kTemplateHead[2][7] = {{'B', 'b', 't', '0', 0x01, 0xFF, 0xFF}, {'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF}};

// The level of the scheme whose traces follow the module: the value last read in this job, at
// first 0.
ULONG g_alg_debug = 0;
void ResetModuleDebugLevel() { g_alg_debug = 0; }
// The level is a file-wide variable that outlives any scheme object, so it has to be reset between
// jobs.
const LmJobResetHook kResetModuleDebugLevel(&ResetModuleDebugLevel);

}  // namespace

// Row 0 goes with the main signature and row 1 with the mirror's. BuildTableA recomputes the row
// from the template, so a change to kTemplateHead or to the check code needs matching rows here.
const BBMgr_NFCMPFCore::EmptyCheck BBMgr_NFCMPFCore::kRsEmptyCheck = {
    {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}, {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}};

#define NFC_MARK_PARAMS \
  BB_OPTIONAL("Special BB Mark Valid"), BB_OPTIONAL("Bad Block Marker Offset"), BB_OPTIONAL("Bad Block Mark Masks")
const BBParamDecl BBMgr_NFCMPFCore::kBbtParams[5] = {BB_OPTIONAL("BBT Enabled"), BB_OPTIONAL(kDebugParam),
                                                     NFC_MARK_PARAMS};
const BBParamDecl BBMgr_NFCMPFCore::kIntEccParams[5] = {BB_OPTIONAL("Internal ECC Starting Block #"),
                                                        BB_OPTIONAL(kDebugParam), NFC_MARK_PARAMS};
const BBParamDecl BBMgr_NFCMPFCore::kModuleParams[4] = {BB_OPTIONAL(kDebugParam), NFC_MARK_PARAMS};
const BBParamDecl BBMgr_NFCMPFCore::kOffsetParams[1] = {BB_OPTIONAL("Bad Block Marker Offset")};
#undef NFC_MARK_PARAMS

BBMgr_NFCMPFCore::BBMgr_NFCMPFCore(const NfcStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_MPFCore(style.m_mpf, BB_SCHEME_CTOR_ARGS),
      m_bbt_found_page(-1),
      m_bbt_bad_map(nullptr),
      m_bbt_found_blk{},
      m_num_parts(0),
      m_bbt_in_image(0),
      m_debug_level(1),
      m_nfc(style) {}

BBMgr_NFCMPFCore::~BBMgr_NFCMPFCore() {
  // The map came from the host's MemAlloc and must go back through the same interface.
  if (m_bbt_bad_map && m_flashapi_p) m_flashapi_p->MemFree(m_bbt_bad_map);
  m_bbt_bad_map = nullptr;
}

// ---------------------------------------------------------------- traces

ULONG BBMgr_NFCMPFCore::DebugLevel() {
  // The parameter is looked up again on each call, so this style follows a level changed during
  // the job. The other styles use the value Initialize stored, or the constructor's 1 when they
  // read no parameters.
  if (m_nfc.m_trace == NFC_TRACE_MODULE) {
    m_flashapi_p->SFValueGet(kDebugParam, &g_alg_debug);
    return g_alg_debug;
  }
  return m_debug_level;
}

void BBMgr_NFCMPFCore::Trace(ULONG min_level, const char* fmt, ...) {
  // A style that traces to the debug output ignores the level altogether; for the others a
  // min_level of 0 always passes.
  if (m_nfc.m_trace != NFC_TRACE_DEBUG_OUT && DebugLevel() < min_level) return;
  FORMATTED_TEXT(msg, fmt);
  if (m_nfc.m_trace == NFC_TRACE_DEBUG_OUT) {
    dbgprintf("%s\n", msg.c_str());
  } else {
    m_flashapi_p->Post2EvtLog(msg.c_str());
  }
}

// ---------------------------------------------------------------- set-up

void BBMgr_NFCMPFCore::Initialize() {
  const char* src = m_nfc.m_source;
  if (m_nfc.m_params != NFC_PARAMS_NONE) {
    const bool bbt = m_nfc.m_params == NFC_PARAMS_BBT;
    const BBParamDecl decls[2] = {BB_OPTIONAL(bbt ? "BBT Enabled" : "Internal ECC Starting Block #"),
                                  BB_OPTIONAL(kDebugParam)};
    ULONG v[2] = {0, 1};  // an absent "BBT Enabled" is 0
    if (!ReadParams(decls, src, v)) return;
    // The field has two meanings. For the table styles it is a yes or no, so "BBT Enabled" = 5 is
    // stored as 1; for the internal-ECC style it keeps the starting block number itself, so 5
    // stays 5 and QueryExpOnChipECCState compares against it.
    m_bbt_in_image = bbt ? (v[0] != 0) : v[0];
    m_debug_level = v[1];
    PostF(m_nfc.m_built_on, __DATE__, __TIME__, int(m_bbt_in_image), int(m_debug_level));
  } else if (m_nfc.m_built_on) {
    PostF(m_nfc.m_built_on, __DATE__, __TIME__);
  }
  BadBlockMgr::Initialize();

  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_bbt_page.Take(m_flashapi_p, s, m_page_sz_bytes, 0xFF))
      return ReportError(ERR_PARAM, __LINE__, src, kNoMemory);
  // One byte per device block, with bit s set when socket s's table lists the block. A repeated
  // Initialize keeps the buffer; BB_InitialHandleBBMark is what clears it for a new read-back.
  if (!m_bbt_bad_map) {
    m_bbt_bad_map = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_dev_blocks));
    if (!m_bbt_bad_map) return ReportError(ERR_PARAM, __LINE__, src, kNoMemory);
    std::memset(m_bbt_bad_map, 0, m_dev_blocks);
  }

  // A copy is needed because the shared description has no text for the Length check. The text
  // must be filled in before ReadPartitions runs the checks.
  m_partitions = kPartitions;  // with the scheme's Length text
  for (PartitionCheck& check : m_partitions.m_layout_checks)
    if (check.m_check == &partition_checks::Length) check.m_text = m_nfc.m_length_text;
  ReadPartitions(*this, m_partitions, src);
  // This becomes the highest used index plus one, not a count: with only partitions 0 and 2 used
  // it is 3. Loops up to m_num_parts therefore still have to test IsPartitionUsed.
  m_num_parts = 0;
  for (ULONG i = 0; i < QMP_MAX_PARTITIONS; ++i)
    if (IsPartitionUsed(i)) m_num_parts = i + 1;
  // FlagBlocks needs m_num_parts to find the last partition, and SetIdentity needs the maps that
  // AllocBlockMaps creates, so this order matters.
  FlagBlocks();
  AllocBlockMaps(*this, src, kNoMemory);
  SetIdentity();
  BuildSpareMarkTable(*this, 64, src, m_nfc.m_mark_rule, m_nfc.m_width_text);
}

// The QMP partitions, then the family's checks: a partition with an End (a Start needs one)
// on the device, not before its Start, its Length within its size and after the previous End.
const PartitionSetDesc BBMgr_NFCMPFCore::kPartitions = {
    .m_absent = true,
    .m_no_end_text = kEndExceeds,
    .m_read_checks = {{&partition_checks::EndOnDevice, kEndExceeds}},
    .m_layout_checks = {{&partition_checks::EndOnDevice, kEndExceeds},
                        {&partition_checks::StartNotAfterEnd, kStartAfterEnd},
                        {&partition_checks::Length, nullptr},  // the scheme's m_length_text
                        {&partition_checks::AfterPrevious, kOverlap}}};

bool BBMgr_NFCMPFCore::HasTablePartition() const {
  if (m_num_parts == 0 || m_nfc.m_table == NFC_TABLE_NONE) return false;
  // Only NFC_PAGES_A lets the image bring its own table; its last partition is then mapped and
  // flagged as plain data. The other table styles have a table partition whenever any partition is
  // used.
  return m_nfc.m_pages != NFC_PAGES_A || m_bbt_in_image == 0;
}

void BBMgr_NFCMPFCore::FlagBlocks() {
  FlashProgAPI* api = m_flashapi_p;
  for (ULONG b = 0; b < m_dev_blocks; ++b) api->ImageBlockUsedSet(1, b, false);
  // Without partitions this wraps to the largest ULONG, but the loop below then has no pass and
  // HasTablePartition is false.
  const ULONG last = m_num_parts - 1;
  const bool top = m_nfc.m_flag != NFC_FLAG_DATA && HasTablePartition();
  for (ULONG i = 0; i < m_num_parts; ++i) {
    if (!IsPartitionUsed(i)) continue;
    // With NFC_FLAG_TABLE_TOP the table partition is flagged only from its End downward: Start
    // 100, End 199 and Length 10 flag blocks 190 to 199 instead of 100 to 109.
    if (!(m_nfc.m_flag == NFC_FLAG_TABLE_TOP && top && i == last))
      for (ULONG b = m_part_start[i]; b < m_part_start[i] + m_part_length[i]; ++b) api->ImageBlockUsedSet(1, b, true);
    if (top && i == last)
      for (ULONG k = 0; k < m_part_length[i]; ++k) api->ImageBlockUsedSet(1, m_part_end[i] - k, true);
  }
  // These blocks are flagged whatever the partition lengths say. On a device with fewer than four
  // blocks the range starts at 0 instead of wrapping.
  if (m_nfc.m_flag == NFC_FLAG_TOP_FOUR && m_num_parts > 0)
    for (ULONG b = m_dev_blocks >= 4 ? m_dev_blocks - 4 : 0; b < m_dev_blocks; ++b) api->ImageBlockUsedSet(1, b, true);
  api->ImageBlockMapUpdate();
}

void BBMgr_NFCMPFCore::SetIdentity() {
  for (PartitionBlockMap* map : m_blk_map)
    if (map)
      for (ULONG b = 0; b < m_dev_blocks; ++b) map[b] = b;
}

void BBMgr_NFCMPFCore::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  // The replacements of the previous devices must not apply to the new ones, so the maps return to
  // identity until BadBlocksReadNotify fills them again.
  SetIdentity();
}

// ---------------------------------------------------------------- mapping

bool BBMgr_NFCMPFCore::MapBlocks() {
  // The index of the partition that MapTablePartition places from the top; QMP_MAX_PARTITIONS
  // stands for none.
  const ULONG table = HasTablePartition() ? m_num_parts - 1 : QMP_MAX_PARTITIONS;
  // The style's rule is shared and constant, so the family's two settings go into a local copy.
  PartitionMapRule rule = *m_nfc.m_mpf.m_rule;
  rule.start_identity = true;
  rule.end_check = m_nfc.m_assert_end;
  bool none_left = MapPartitions(*this, rule, m_nfc.m_source, table);
  // A failing socket does not end the loop: each socket gets its table mapping, and one true
  // answer is enough for the result.
  if (table < QMP_MAX_PARTITIONS)
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      if (MapTablePartition(s)) none_left = true;
  return none_left;
}

bool BBMgr_NFCMPFCore::MapTablePartition(int s) {
  // A socket without a map or outside the active mask has nothing to place and does not count as a
  // failure.
  if (!m_blk_map[s] || !(LM_Phapi::ActiveDUTMaskGet() & (1u << s))) return false;
  const ULONG p = m_num_parts - 1, start = m_part_start[p], end = m_part_end[p], top = m_dev_blocks - 1;
  const int socket = int(SocketNumChange(ULONG(s) + 1));
  std::vector<TopDownBlock> blocks;
  ULONG floor = start, max_shift = 0xFFFFFFFFu, need = 0;
  // A table partition whose End equals its Start gets no placement and fails the socket below.
  bool room = end > start;
  if (m_nfc.m_table == NFC_TABLE_TOP_FOUR) {
    // The last four image blocks from the top, none more than four blocks down.
    room = start < top;
    floor = 0;
    max_shift = 4;
    // When start is 0, l >= start holds for any unsigned l, so the loop cannot rely on it alone to
    // stop.
    for (ULONG l = top; l + 4 > top && l >= start && l != kNone; --l) blocks.push_back({l, l});
    // Four is required even when the list is shorter. With D = 1024 and a partition starting at
    // 1022 only 1023 and 1022 are listed, so at most two are placed and the socket fails.
    need = 4;
  } else {
    // The main table from End down; every other flagged block of the partition below it.
    blocks.push_back({top, end});
    // The top block is already in the list, so the walk starts at End, or just below the top when
    // End is the top block. With D = 1024 and End = 900, image block 1023 looks for its place from
    // 900 down, and then 900, 899 and so on follow if flagged.
    for (ULONG l = end < top ? end : top - 1; l >= start && l != kNone; --l)
      if (l != top && m_flashapi_p->ImageBlockUsedGet(1, l)) blocks.push_back({l, l});
    need = ULONG(blocks.size());
  }
  const ULONG placed = room ? MapTopDown(SortedBadBlocks(*this, s), blocks.data(), ULONG(blocks.size()), floor,
                                         max_shift, m_blk_map[s])
                            : 0;
  for (ULONG k = 0; k < placed && m_nfc.m_table == NFC_TABLE_TOP_FOUR; ++k)
    if (m_blk_map[s][blocks[k].img] != blocks[k].img)
      Trace(0, m_nfc.m_mapped_text, socket, int(blocks[k].img), int(m_blk_map[s][blocks[k].img]));
  if (placed > 0 && m_nfc.m_table == NFC_TABLE_TOP && m_blk_map[s][top] != top)
    PostF(m_nfc.m_mapped_text, socket, int(m_blk_map[s][top]));
  // Anything short of a full placement fails the socket, and the host's answer to that failure
  // becomes the result MapBlocks passes on.
  if (room && placed == need) return false;
  return FailSocketF({.dut = ULONG(s), .data = 0x4444, .value = m_part_bad_cnt[s][p]}, m_nfc.m_too_many,
                     int(m_part_bad_cnt[s][p]), int(p), socket);
}

bool BBMgr_NFCMPFCore::BadBlocksReadNotify() {
  const bool base = BadBlockMgr::BadBlocksReadNotify();
  // When the base already answers true the maps stay as they were, and nothing is printed.
  if (base) return true;
  const bool none_left = MapBlocks();
  if (m_nfc.m_print_maps && (m_nfc.m_trace != NFC_TRACE_MODULE || DebugLevel() != 0)) {
    const USHORT active = LM_Phapi::ActiveDUTMaskGet();
    for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s)
      if (active & (1u << s))
        for (ULONG p = 0; p < m_num_parts; ++p) PrintPartitionTable(s, p);
    for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s)
      if (active & (1u << s)) PrintMappedBlocks(s);
  }
  return none_left;
}

void BBMgr_NFCMPFCore::PrintPartitionTable(int dut, ULONG p) {
  // The heading goes out before the used test, so it appears even when partition 0 is unused.
  if (p == 0) m_flashapi_p->Post2EvtLog("Skt P StartB EndB Size BB");
  if (!IsPartitionUsed(p)) return;
  PostF("%3X %1X %4d %4d %4d %4d", unsigned(SocketNumChange(ULONG(dut) + 1)), unsigned(p), int(m_part_start[p]),
        int(m_part_end[p]), int(m_part_length[p]), int(m_part_bad_cnt[dut][p]));
}

void BBMgr_NFCMPFCore::PrintMappedBlocks(int dut) {
  if (!m_blk_map[dut]) return;
  for (ULONG j = 0; j < m_bad_blk_cnt[dut] && j < m_dev_blocks; ++j)
    PostF("SKT:%d, Blocks mapped %d --> %d", int(SocketNumChange(ULONG(dut) + 1)), int(j), int(m_blk_map[dut][j]));
}

void BBMgr_NFCMPFCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  // After this error phys is left unwritten.
  if (blk > m_dev_blocks - 1) return ReportError(ERR_CANNOT_RUN, __LINE__, m_nfc.m_source, kWrongBlock);
  TranslateFromMaps(*this, blk, phys);
}

ULONG BBMgr_NFCMPFCore::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_NFCMPFCore::HasSpecialBBmark() { return true; }

int BBMgr_NFCMPFCore::QueryExpOnChipECCState(int blk) {
  if (m_nfc.m_params != NFC_PARAMS_INT_ECC) return BadBlockMgr::QueryExpOnChipECCState(blk);
  // Here the field is the first block with on-chip ECC. A setting of 10 answers 0 for block 9 and
  // 15 for block 10; an absent parameter reads as 0, so every block answers 15.
  return ULONG(blk) < m_bbt_in_image ? 0 : 15;
}

// ---------------------------------------------------------------- table pages

LinBBTGeometry BBMgr_NFCMPFCore::Geometry() const {
  return LinBBTGeometry{m_dev_blocks, m_page_size, unsigned(m_data_width)};
}

void BBMgr_NFCMPFCore::SwapEndianBuff(UCHAR* buf, ULONG bytes) {
  // The bound leaves the last byte of an odd length in place.
  for (ULONG i = 0; i + 1 < bytes; i += 2) {
    const UCHAR t = buf[i];
    buf[i] = buf[i + 1];
    buf[i + 1] = t;
  }
}

void BBMgr_NFCMPFCore::Flexmemcpy(UCHAR* dst, const UCHAR* src, ULONG words, UCHAR width) {
  if (!CopyTableWords(dst, src, words, width)) ReportError(ERR_PARAM, __LINE__, m_nfc.m_source, "Flexmemcpy Error\n");
}

void BBMgr_NFCMPFCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  // The base call comes first because it supplies the image's page: layout D reads its placeholder
  // from data[0], and pages that are not replaced below go out as the base set them.
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  const ULONG top = m_dev_blocks - 1;
  switch (m_nfc.m_pages) {
    case NFC_PAGES_NONE:
      return;
    case NFC_PAGES_D_FROM_IMAGE:
      if (blk == top && page == 0 && data[0]) {
        mode = DATA_MODE_PER_DUT;
        // data[0] is both the source page and an output. The pointer is passed by value, and
        // BuildTableD copies the page for every socket before it changes data, so the source is
        // not lost.
        BuildTableD(data[0], data);
      }
      return;
    case NFC_PAGES_A:
    case NFC_PAGES_A_ALWAYS:
      break;
  }
  if (blk != top && blk != top - 1) return;
  const bool always = m_nfc.m_pages == NFC_PAGES_A_ALWAYS;
  if (page != 0) {
    // Only the NFC_PAGES_A_ALWAYS style blanks pages 1 and up; for NFC_PAGES_A the image's own
    // pages stay.
    if (!always) return;
    // The table blocks' other pages are erased.
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      std::memset(m_bbt_page[s], 0xFF, m_page_sz_bytes);
      data[s] = m_bbt_page[s];
    }
    return;
  }
  if (always) {
    Trace(0, "PageDataGet Blk:%d P:%d S:%d", int(blk), int(page), int(m_page_sz_bytes));
  } else if (m_nfc.m_pagedata_line_always || m_bbt_in_image == 0) {
    PostF("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", int(blk), int(page), int(m_page_sz_bytes),
          unsigned(m_bbt_in_image));
  }
  // The image brings its own table, so its page is served unchanged.
  if (!always && m_bbt_in_image) return;
  mode = DATA_MODE_PER_DUT;
  BuildTableA(blk, blk == top ? LINBBT_MAIN : LINBBT_MIRROR, data);
}

// For each active socket this lays down the template, proves the check code against it, writes the
// bad blocks and computes the check bytes again. PageDataGet does not look at the answer; a
// failure reaches the host through ReportError.
bool BBMgr_NFCMPFCore::BuildTableA(ULONG blk, LINBBT_COPY_E copy, UCHAR* data[4]) {
  const char* src = m_nfc.m_source;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  const bool always = m_nfc.m_pages == NFC_PAGES_A_ALWAYS;
  const LinBBTGeometry g = Geometry();
  const ULONG sig = LinBBTPage::SigOffset(kLinBBTLayoutA, g);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(m_bbt_page[s], 0xFF, m_page_sz_bytes);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    UCHAR* buf = m_bbt_page[s];
    if (!(active & (1u << s))) {
      // An inactive socket gets an FF page in the always-built style; otherwise its pointer stays
      // as the base set it.
      if (always) data[s] = buf;
      continue;
    }
    // The template must carry the check bytes this scheme's code gives it, or every table
    // would go out with wrong ones.
    const int which = copy == LINBBT_MAIN ? 0 : 1;
    std::memcpy(buf + sig, kTemplateHead[which], sizeof kTemplateHead[0]);
    // Half of EmptyCheck is one row of nine bytes, placed directly after the seven head bytes.
    std::memcpy(buf + sig + sizeof kTemplateHead[0], (*m_nfc.m_empty_check)[which], sizeof(EmptyCheck) / 2);
    UCHAR check[9];
    // A code may fill fewer than nine bytes, as the 4-byte ComputeECC_V1 does. The rest must then
    // read FF to match the FF bytes in that scheme's row.
    std::memset(check, 0xFF, sizeof check);
    // The first check byte is FF while the code runs, so the result cannot depend on the value
    // stored there. It is put back afterwards because the loop below compares it.
    const UCHAR kept = buf[NFCSector::kCheckOffset];
    buf[NFCSector::kCheckOffset] = 0xFF;
    m_nfc.m_check(buf, check, 0);
    buf[NFCSector::kCheckOffset] = kept;
    if (m_nfc.m_trace != NFC_TRACE_DEBUG_OUT)
      Trace(1, "ecc-SanityChk %X %X %X %X %X %X %X %X %X", check[0], check[1], check[2], check[3], check[4], check[5],
            check[6], check[7], check[8]);
    for (unsigned k = 0; k < 9; ++k) {
      const ULONG at = NFCSector::kCheckOffset + k;
      if (buf[at] == check[k]) continue;
      PostF("BB-TABLE ECC Calculation Error! %X %X %X ", unsigned(at), buf[at], check[k]);
      ReportError(ERR_CANNOT_RUN, __LINE__, src, kBadSelfCheck);
      return false;
    }
    if (!LinBBTPage::Write(kLinBBTLayoutA, copy, g, m_bad_blk_table[s], m_bad_blk_cnt[s], buf)) {
      ReportError(ERR_PARAM, __LINE__, src, kTooBig);
      return false;
    }
    // Units 0 and 1 carry the check bytes of the scheme's code (the writer's Reed-Solomon bytes
    // again when that is the code); the bytes a shorter code leaves stay FF.
    for (unsigned u = 0; u < 2; ++u) {
      UCHAR* unit = buf + u * NFCSector::kBytes;
      std::memset(check, 0xFF, sizeof check);
      // This has to follow LinBBTPage::Write: the bad-block entries change the bytes the code
      // covers, so the check bytes of the empty template no longer fit.
      m_nfc.m_check(unit, check, 0);
      std::memcpy(unit + NFCSector::kCheckOffset, check, sizeof check);
    }
    for (ULONG i = 0; i < m_bad_blk_cnt[s] && m_nfc.m_trace != NFC_TRACE_MODULE; ++i) {
      const ULONG b = m_bad_blk_table[s][i].BlkNum, at = LinBBTPage::TableBytePos(kLinBBTLayoutA, b / 4);
      Trace(2, m_nfc.m_adding_text, s, unsigned(copy), int(b), unsigned(at), unsigned(b % 4), buf[at]);
    }
    if (m_nfc.m_trace != NFC_TRACE_DEBUG_OUT) {
      const UCHAR* c0 = buf + NFCSector::kCheckOffset;
      const UCHAR* c1 = buf + NFCSector::kBytes + NFCSector::kCheckOffset;
      Trace(2, "ecc-tbl0Check %X %X %X %X %X %X %X %X %X", c0[0], c0[1], c0[2], c0[3], c0[4], c0[5], c0[6], c0[7], c0[8]);
      Trace(1, "ecc-tbl1Check %X %X %X %X %X %X %X %X %X", c1[0], c1[1], c1[2], c1[3], c1[4], c1[5], c1[6], c1[7], c1[8]);
    }
    data[s] = buf;
  }
  Trace(1, "Added BB-TABLE in image.bin %d %d %x %x", int(blk), int(copy), unsigned(active), unsigned(sig));
  return true;
}

bool BBMgr_NFCMPFCore::BuildTableD(UCHAR* image_page, UCHAR* data[4]) {
  const LinBBTGeometry g = Geometry();
  // The image holds a placeholder page where the table goes.
  if (std::memcmp(image_page, kMainSig, sizeof kMainSig) != 0) {
    m_flashapi_p->Post2EvtLog("BB-TABLE not found in image.bin - 0");
    ReportError(ERR_CANNOT_RUN, __LINE__, m_nfc.m_source, kNoPlaceholder);
    return false;
  }
  // All copies are made before the loop below redirects data[0]. Unlike BuildTableA, this serves
  // inactive sockets too.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(m_bbt_page[s], image_page, m_page_sz_bytes);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!LinBBTPage::Write(kLinBBTLayoutD, LINBBT_MAIN, g, m_bad_blk_table[s], m_bad_blk_cnt[s], m_bbt_page[s], true)) {
      ReportError(ERR_PARAM, __LINE__, m_nfc.m_source, kTooBig);
      return false;
    }
    data[s] = m_bbt_page[s];
  }
  return true;
}

int BBMgr_NFCMPFCore::GetNumBlocksPreProg() {
  // Just one block, the device's top one with the main table; a mirror is not counted here.
  return m_nfc.m_pages == NFC_PAGES_NONE ? BadBlockMgr::GetNumBlocksPreProg() : 1;
}

ULONG BBMgr_NFCMPFCore::GetPreProgBlock(ULONG index, ULONG phys[4]) {
  if (m_nfc.m_pages == NFC_PAGES_NONE) return BadBlockMgr::GetPreProgBlock(index, phys);
  const ULONG blk = m_dev_blocks - 1;
  // phys receives each socket's mapped place of the top block, while the return value is the image
  // block number. index is ignored, as there is only one such block.
  BlockNumTranslate(blk, phys);
  if (m_nfc.m_trace == NFC_TRACE_DEBUG_OUT) {
    Trace(0, m_nfc.m_preprog_text, int(blk));
  } else {
    PostF(m_nfc.m_preprog_text, int(blk));
  }
  return blk;
}

// ---------------------------------------------------------------- table read-back

int BBMgr_NFCMPFCore::BB_QueryStyle() { return BBMARK_TABLE; }

bool BBMgr_NFCMPFCore::BB_InitialHandleBBMark(int arg) {
  if (m_nfc.m_pages == NFC_PAGES_NONE) return BadBlockMgr::BB_InitialHandleBBMark(arg);
  // -1 means that no socket has shown a table yet; BB_GetBadBlockInfo then answers false.
  m_bbt_found_page = -1;
  // A table found on the device of an earlier job says nothing of this one.
  for (ULONG& b : m_bbt_found_blk) b = 0;
  if (m_bbt_bad_map) std::memset(m_bbt_bad_map, 0, m_dev_blocks);
  return true;
}

int BBMgr_NFCMPFCore::BB_TableQueryPage(int index, int& blk, int& page) {
  if (index < 0 || index >= 4) return 0;
  // Indexes 0 to 3 walk the last four blocks upward: on 1024 blocks they are 1020 to 1023.
  // BB_TableAnalyzeResult derives the same number from the index, so the two must change together.
  blk = int(m_dev_blocks) - 4 + index;
  page = 0;
  return 1;
}

int BBMgr_NFCMPFCore::BB_TableGetNumPages() {
  return m_nfc.m_pages == NFC_PAGES_NONE ? BadBlockMgr::BB_TableGetNumPages() : 4;
}

void BBMgr_NFCMPFCore::FlagTableBlock(ULONG blk, bool used) {
  // Both flag sets change together, and the update follows once both are written.
  m_flashapi_p->ImageBlockUsedSet(0, blk, used);
  m_flashapi_p->ImageBlockUsedSet(1, blk, used);
  m_flashapi_p->ImageBlockMapUpdate();
}

bool BBMgr_NFCMPFCore::BB_TableAnalyzeResult(int index, USHORT** data) {
  if (m_nfc.m_pages == NFC_PAGES_NONE) return BadBlockMgr::BB_TableAnalyzeResult(index, data);
  if (index < 0 || index >= 4 || !m_bbt_bad_map) return false;
  const ULONG read_blk = m_dev_blocks - 4 + ULONG(index);
  const bool layout_d = m_nfc.m_pages == NFC_PAGES_D_FROM_IMAGE;
  const LinBBTLayout& layout = layout_d ? kLinBBTLayoutD : kLinBBTLayoutA;
  const LinBBTGeometry g = Geometry();
  const ULONG sig = LinBBTPage::SigOffset(layout, g);
  const char* pre = m_nfc.m_trace_prefix;
  if (layout_d) {
    if (index == 0) Trace(0, "%s Searching BBTABLE pageindex:#%d %x", pre, index, unsigned(read_blk));
  } else if (m_nfc.m_trace != NFC_TRACE_DEBUG_OUT) {
    if (index == 0) Trace(1, "%s Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", pre, index, unsigned(read_blk),
                          unsigned(m_page_sz_bytes));
    if (index < 10) Trace(3, "%s Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", pre, index, unsigned(read_blk),
                          unsigned(m_page_sz_bytes));
  }
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!(active & (1u << s)) || !data[s]) continue;
    UCHAR* buf = m_bbt_page[s];
    Flexmemcpy(buf, reinterpret_cast<const UCHAR*>(data[s]), 0, 0);
    // The words of a 16-bit part are turned into the byte order LinBBTPage::Read is given on 8-bit
    // parts.
    if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, m_page_sz_bytes, nullptr, 16);
    if (!layout_d)
      Trace(2, "%s Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", pre, s, 0u, index,
            unsigned(m_page_sz_bytes), unsigned(active), 1u << s, buf[sig], buf[sig + 1]);
    std::vector<ULONG> bad;
    // A page without a table is no error: the socket's m_bbt_found_blk stays unchanged, and 0
    // there later marks the device as fresh.
    if (!LinBBTPage::Read(layout, g, buf, bad)) continue;
    for (ULONG b : bad) {
      if (b != read_blk) {
        // Results add up over the sockets and over all tables found: socket 2 sets bit value 4,
        // and a block listed in either of two tables counts as bad.
        m_bbt_bad_map[b] |= UCHAR(1u << s);
        continue;
      }
      // The table marks its own block bad.
      if (m_nfc.m_pages == NFC_PAGES_A_ALWAYS) {
        Trace(0, "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", s, int(b), index);
        FlagTableBlock(read_blk, true);
      } else if (layout_d) {
        // The debug level decides more than the traces here: 0 leaves the block flags alone, 1
        // clears those of the top block, and 2 or more sets them.
        const ULONG level = DebugLevel();
        if (level == 1) {
          Trace(1, "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.", s, int(b), index);
          FlagTableBlock(m_dev_blocks - 1, false);
        } else if (level >= 2) {
          Trace(2, "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", s, int(b), index);
          FlagTableBlock(m_dev_blocks - 1, true);
        }
      } else if (DebugLevel() != 0) {
        Trace(1, "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", s, int(b), index);
        FlagTableBlock(m_dev_blocks - 1, true);
      }
    }
    // Blocks are read in ascending order, so with several tables the highest block is the one
    // remembered.
    m_bbt_found_blk[s] = read_blk;
    m_bbt_found_page = index;
    Trace(layout_d ? 2 : 1, "BB-Signature found in device: %d  block: %d  index: %d",
          int(SocketNumChange(ULONG(s) + 1)), int(read_blk), index);
  }
  // True says the page was handled, not that a table was found.
  return true;
}

bool BBMgr_NFCMPFCore::BB_GetBadBlockInfo(UCHAR* table) {
  if (m_nfc.m_pages == NFC_PAGES_NONE) return BadBlockMgr::BB_GetBadBlockInfo(table);
  if (m_bbt_found_page == -1 || !table || !m_bbt_bad_map) return false;
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // At least one socket has a table by now, so an active one without any is a fresh device among
    // programmed ones. With sockets 0 and 1 active and a table only in socket 0, socket 1 is
    // failed and the text shows 2.
    if (!(active & (1u << s)) || m_bbt_found_blk[s] != 0) continue;
    FailSocketF({.dut = ULONG(s), .value = 0x4242}, "Fresh and Reprogram devices are mixed %x", 1u << s);
  }
  // The caller's buffer must hold one byte per device block. The copy is made even when sockets
  // were failed above.
  std::memcpy(table, m_bbt_bad_map, m_dev_blocks);
  return true;
}
