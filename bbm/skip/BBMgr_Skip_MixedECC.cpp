#include "bbm/skip/BBMgr_Skip_MixedECC.h"

#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\skip\\BBMgr_Skip_MixedECC";

const BBParamDecl kParams[] = {
    BB_MANDATORY("XLoader_Start", .m_missing_text = "Data base Error: XLoader_Start not exist!"),
    BB_MANDATORY("BootLoader_Start", .m_missing_text = "Data base Error: BootLoader_Start not exist!"),
    BB_MANDATORY("OSimage_Start"),
};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_Skip_MixedECC, 0x103, "Skip with mixed ECC", "BBMgr_Skip_MixedECC", 0);

BBParamList BBMgr_Skip_MixedECC::DeclaredParams() {
  return {kParams, BBMgr_Skip_MixedECC::kParts, &BadBlockMgr::DeclaredParams};
}

BBMgr_Skip_MixedECC::BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS), m_part_bad_cnt{}, m_part_start{} {
  dbgprintf("BBMgr_Skip_MixedECC: ctor\n");
}

void BBMgr_Skip_MixedECC::Initialize() {
  BadBlockMgr::Initialize();
  dbgprintf("BBMgr_Skip_MixedECC::Initialize()\n");
  ULONG start[kParts] = {};
  if (!ReadParams(kParams, kSrc, start)) return;
  // A start inside its partition and past the one before keeps every partition's blocks its own.
  for (ULONG p = 0; p < kParts; ++p) {
    const ULONG low = p == 0 ? 0 : kEnd[p - 1] + 1;
    if (start[p] < low || start[p] > kEnd[p]) {
      ReportErrorF(ERR_PARAM, __LINE__, kSrc, "%s = %u lies outside its partition (blocks %u to %u)", kParams[p].m_name,
                   unsigned(start[p]), unsigned(low), unsigned(kEnd[p]));
      return;
    }
    m_part_start[p] = start[p];
  }

  for (ULONG b = 0; b < m_dev_blocks; ++b)
    if (!InData(b)) m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockMapUpdate();

  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    m_blk_map.Take(m_flashapi_p, s, m_dev_blocks, 0xFF);  // all ones: no block mapped yet

  PostF(
      "Please note X-loader partition and Bootloader partition isn't continuously allocated, Please padding dummy "
      "data!!!!\n");
  if (m_dev_word_size != 2) PostF("Initialize:: Warning! Current only support 16 bit device\n");
}

bool BBMgr_Skip_MixedECC::InData(ULONG blk) const {
  for (ULONG p = 0; p < kParts; ++p)
    if (blk >= m_part_start[p] && uint64_t(blk) < uint64_t(m_part_start[p]) + kLength[p]) return true;
  return false;
}

void BBMgr_Skip_MixedECC::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  if (!InData(blk)) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
    return;
  }
  PartitionBlockMap* const maps[4] = {m_blk_map[0], m_blk_map[1], m_blk_map[2], m_blk_map[3]};
  PartitionMapTranslate(maps, m_dev_blocks, blk, phys);
}

void BBMgr_Skip_MixedECC::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
  data = nullptr;
  if (InData(blk)) BadBlockMgr::PageDataGetRead(blk, page, data, info);
}

bool BBMgr_Skip_MixedECC::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return MapBlocks();
}

bool BBMgr_Skip_MixedECC::MapBlocks() {
  PartitionSpan spans[kParts];
  for (ULONG p = 0; p < kParts; ++p) {
    const ULONG start = m_part_start[p], size = kEnd[p] - start + 1;
    spans[p] = PartitionSpan{.present = true,
                             .start = start,
                             .end = kEnd[p],
                             .img_first = start,
                             .dev_first = start,
                             .spare = int64_t(size) - int64_t(kLength[p])};
  }
  PartitionBlockMap* const maps[4] = {m_blk_map[0], m_blk_map[1], m_blk_map[2], m_blk_map[3]};
  ULONG* const counts[4] = {m_part_bad_cnt[0], m_part_bad_cnt[1], m_part_bad_cnt[2], m_part_bad_cnt[3]};
  return BuildPartitionMaps(*this, spans, kParts, maps, counts, kPartitionRuleDUT, kSrc);
}
