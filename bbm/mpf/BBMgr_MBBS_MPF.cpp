#include "bbm/mpf/BBMgr_MBBS_MPF.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const ULONG kParts = QMPPartitionSet::QMP_MAX_PARTITIONS;
const char kTooSmall[] = "Partition size too small for data.";
const char kOverlapText[] = "Partition overlap.";
const char kZoneOrder[] = "BBS Partition index error.";
const char kOddPairs[] = "BBS 2 must be aligned to 2.";

bool LengthInSize(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  if (set.m_part_length[i] <= set.m_part_size[i]) return true;
  mgr.ReportError(ERR_PARAM, __LINE__, source, text);
  return false;
}

// Partition i starts after every earlier present one ends (summed in 64 bits); the flagging
// walk also needs the partition before it present from partition 2 on.
bool AfterEarlier(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source) {
  if (set.Absent(i)) return true;
  bool clear = !(i >= 2 && set.Absent(i - 1));
  for (ULONG j = 0; clear && j < i; ++j)
    clear = set.Absent(j) || uint64_t(set.m_part_start[j]) + set.m_part_size[j] <= set.m_part_start[i];
  if (clear) return true;
  mgr.ReportError(ERR_PARAM, __LINE__, source, text);
  return false;
}

}  // namespace

const PartitionSetDesc kMbbsPartitions = {.m_pattern = "ALG_MBBS: Partition %u %s",
                                          .m_first = 0,
                                          .m_fields = PartBit(PART_START) | PartBit(PART_LENGTH) | PartBit(PART_SIZE),
                                          .m_mandatory = false,
                                          .m_absent = true,
                                          .m_all_or_absent = true,
                                          .m_layout_checks = {{&LengthInSize, kTooSmall}, {&AfterEarlier, kOverlapText}}};

namespace {

const BBParamDecl kParams[5] = {
    BB_OPTIONAL("ALG_MBBS: BBS 0 partition"), BB_OPTIONAL("ALG_MBBS: BBS 1 partition"),
    QMPPartitionSet::kSpareMarkParams[0],      QMPPartitionSet::kSpareMarkParams[1],
    QMPPartitionSet::kSpareMarkParams[2],
};

const BBMgr_MPFCore::MpfStyle kStyle = BBWithSource(
    BBMgr_MPFCore::MpfStyle{.m_set = &kMbbsPartitions, .m_rule = &kPartitionRuleSKT,
                            .m_setup = &BBMgr_MBBS_MPF::SetUp, .m_extra = kParams, .m_extra_count = 5},
    kNames.m_source);
}  // namespace

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF, 0xf3, "Multi bad block scheme multi partition style", kNames.m_file, 0);

BBParamList BBMgr_MBBS_MPF::DeclaredParams() { return StyleParams(kStyle); }

BBMgr_MBBSCore::BBMgr_MBBSCore(const MpfStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_MPFCore(style, BB_SCHEME_CTOR_ARGS), m_bbs_part{0, 1} {}

BBMgr_MBBS_MPF::BBMgr_MBBS_MPF(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS) {}

void BBMgr_MBBSCore::SetPartitionEnds() {
  for (ULONG i = 0; i < kParts; ++i)
    if (Present(i)) m_part_end[i] = m_part_start[i] + m_part_size[i] - 1;
}

void BBMgr_MBBS_MPF::SetUp(BBMgr_MPFCore& core, const char* source) {
  BBMgr_MBBS_MPF& mgr = static_cast<BBMgr_MBBS_MPF&>(core);
  FlashProgAPI* api = mgr.m_flashapi_p;
  mgr.SetPartitionEnds();
  for (ULONG j = 0; j < 2; ++j) {
    mgr.m_bbs_part[j] = j;
    mgr.ReadParams(&kParams[j], 1, source, &mgr.m_bbs_part[j]);
    api->ImageBlockMapUpdate();
  }
  // Zones follow each other: a second limit below the first would map partitions twice.
  if (mgr.m_bbs_part[1] < mgr.m_bbs_part[0]) return mgr.ReportError(ERR_PARAM, __LINE__, source, kZoneOrder);
  // A pair must never reach past its partition's End.
  for (ULONG i = mgr.m_bbs_part[0] + 1; i <= mgr.m_bbs_part[1] && i < kParts; ++i)
    if (mgr.Present(i) && mgr.m_part_size[i] % 2 != 0) return mgr.ReportError(ERR_PARAM, __LINE__, source, kOddPairs);
  mgr.FlagOutsideData(mgr, true, true);
  mgr.AllocBlockMaps(mgr, source);
  mgr.BuildSpareMarkTable(mgr, mgr.m_spare_sz * mgr.m_dev_word_size, source);
}

void BBMgr_MBBSCore::ZoneSpans(PartitionSpan spans[kParts], ULONG group) const {
  for (ULONG i = 0; i < kParts; ++i) {
    spans[i] = Span(i);
    if (i > m_bbs_part[1]) continue;  // the skip zone
    const bool pairs = i > m_bbs_part[0];
    spans[i].in_place = true;
    spans[i].group = pairs ? 2 : group;
    spans[i].group_whole = spans[i].any_group = pairs;
    spans[i].zone = pairs ? 2 : 1;
  }
}

bool BBMgr_MBBS_MPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  PartitionSpan spans[kParts];
  ZoneSpans(spans, 0);
  return MapSpans(*this, spans, kParts, m_blk_map, *m_style.m_rule, m_style.m_source);
}

ULONG BBMgr_MBBSCore::InPlacePartition(ULONG blk) const {
  for (ULONG i = 0; i <= m_bbs_part[1] && i < kParts; ++i)
    if (Present(i) && blk >= m_part_start[i] && blk <= m_part_end[i]) return i;
  return kParts;
}

// A block left out in place stays where it is on the socket, which writes nothing into it.
void BBMgr_MBBSCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  TranslateFromMaps(*this, blk, phys);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_blk_map[s] && phys[s] == PARTITION_MAP_NONE && InPlacePartition(blk) < kParts) phys[s] = blk;
}

bool BBMgr_MBBSCore::PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) {
  return dut < MAX_SOCKET_NUM && m_blk_map[dut] && blk < m_dev_blocks && phys == blk &&
         m_blk_map[dut][blk] == PARTITION_MAP_NONE && InPlacePartition(blk) < kParts;
}

void BBMgr_MBBSCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BBMgr_MPFCore::PageDataGet(blk, page, mode, data, info);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_blk_map[s] || blk >= m_dev_blocks || m_blk_map[s][blk] != PARTITION_MAP_NONE) continue;
    mode = DATA_MODE_PER_DUT;
    data[s] = nullptr;
  }
}
