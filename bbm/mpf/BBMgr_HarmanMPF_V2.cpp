// "Harman Multiple Partition V2 style": the Harman partition scheme, and for each of the
// consecutive used partitions from the fifth on the number of its pages that hold image data
// ("QMP Partition <n> validpagecnt", mandatory for those partitions only). While programming
// and verifying, the pages of such a partition's last data block after its last valid page are
// left out on every socket; reading gives every page.
#include "bbm/mpf/BBMgr_MPFCore.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const ULONG kFirstCounted = 5;  // the first partition with a valid-page count

#define BB_VALID_PAGES(n) "QMP Partition " #n " validpagecnt"
const char* const kValidPageNames[16 - kFirstCounted + 1] = {
    BB_VALID_PAGES(5),  BB_VALID_PAGES(6),  BB_VALID_PAGES(7),  BB_VALID_PAGES(8),
    BB_VALID_PAGES(9),  BB_VALID_PAGES(10), BB_VALID_PAGES(11), BB_VALID_PAGES(12),
    BB_VALID_PAGES(13), BB_VALID_PAGES(14), BB_VALID_PAGES(15), BB_VALID_PAGES(16)};
#undef BB_VALID_PAGES

// Read for the counted partitions; declared optional, as a job with fewer of them leaves the
// rest out.
#define BB_VALID_PAGE_DECLS(KIND)                                                                        \
  {KIND(kValidPageNames[0]), KIND(kValidPageNames[1]), KIND(kValidPageNames[2]),  KIND(kValidPageNames[3]), \
   KIND(kValidPageNames[4]), KIND(kValidPageNames[5]), KIND(kValidPageNames[6]),  KIND(kValidPageNames[7]), \
   KIND(kValidPageNames[8]), KIND(kValidPageNames[9]), KIND(kValidPageNames[10]), KIND(kValidPageNames[11])}
const BBParamDecl kValidPagesRead[12] = BB_VALID_PAGE_DECLS(BB_MANDATORY);
const BBParamDecl kValidPagesDeclared[15] = {
    BBMgr_MPFCore::kSpareMarkParams[0], BBMgr_MPFCore::kSpareMarkParams[1], BBMgr_MPFCore::kSpareMarkParams[2],
    BB_OPTIONAL(kValidPageNames[0]),    BB_OPTIONAL(kValidPageNames[1]),    BB_OPTIONAL(kValidPageNames[2]),
    BB_OPTIONAL(kValidPageNames[3]),    BB_OPTIONAL(kValidPageNames[4]),    BB_OPTIONAL(kValidPageNames[5]),
    BB_OPTIONAL(kValidPageNames[6]),    BB_OPTIONAL(kValidPageNames[7]),    BB_OPTIONAL(kValidPageNames[8]),
    BB_OPTIONAL(kValidPageNames[9]),    BB_OPTIONAL(kValidPageNames[10]),   BB_OPTIONAL(kValidPageNames[11])};
#undef BB_VALID_PAGE_DECLS
}  // namespace

class BBMgr_HarmanMPF_V2 final : public BBSchemeTraced<BBMgr_HarmanMPF_V2, BBMgr_MPFCore> {
 public:
  BB_SCHEME_DECLARE();
  static const MpfStyle kStyle;
  static BBParamList DeclaredParams() { return StyleParams(kStyle); }

  BBMgr_HarmanMPF_V2(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS) {}

  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;

  ULONG m_part_valid_pages[QMP_MAX_PARTITIONS] = {};  // partitions 5 to m_part_used_cnt (index from 0)
  ULONG m_part_used_cnt = 0;                          // consecutive used partitions from partition 1 on

 private:
  // The valid-page counts, then the partition core's set-up.
  static void SetUp(BBMgr_MPFCore& mgr, const char* source);
};

const BBMgr_MPFCore::MpfStyle BBMgr_HarmanMPF_V2::kStyle =
    BBWithSource(MpfStyle{.m_setup = &BBMgr_HarmanMPF_V2::SetUp,
                          .m_extra = kValidPagesDeclared,
                          .m_extra_count = 15,
                          .m_mark_entries = 64},
                 kNames.m_source);

void BBMgr_HarmanMPF_V2::SetUp(BBMgr_MPFCore& mgr, const char* source) {
  auto& self = static_cast<BBMgr_HarmanMPF_V2&>(mgr);
  self.m_part_used_cnt = 0;
  while (self.m_part_used_cnt < QMP_MAX_PARTITIONS && self.IsPartitionUsed(self.m_part_used_cnt))
    ++self.m_part_used_cnt;
  if (self.m_part_used_cnt >= kFirstCounted &&
      !self.ReadParams(kValidPagesRead, self.m_part_used_cnt - kFirstCounted + 1, source,
                       &self.m_part_valid_pages[kFirstCounted - 1]))
    return;
  SetUpContiguousWalk(mgr, source);
}

void BBMgr_HarmanMPF_V2::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  for (ULONG i = kFirstCounted - 1; i < m_part_used_cnt; ++i) {
    // A partition without data has no last data block.
    if (m_part_length[i] == 0 || blk != m_part_start[i] + m_part_length[i] - 1) continue;
    // The valid page in this block, very large when they end before it; page r itself is
    // programmed.
    const ULONG r = m_part_valid_pages[i] - (m_part_length[i] - 1) * m_pages_per_blk;
    if (r < page && page < m_pages_per_blk) {
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
      return;
    }
  }
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

BB_SCHEME_REGISTER(BBMgr_HarmanMPF_V2, 0xdd, "Harman Multiple Partition V2 style", kNames.m_file, 0);
