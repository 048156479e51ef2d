// "Skip MPF BTSS": the partitions of the Qualcomm template with an Attribute each, the host's
// sector map rebuilt from their data blocks (block 0 always used), the standard bad-block mark,
// and in the first four pages of device block 0 of every socket the pages its target reads at
// boot: a bad-block list page (pages 0 to 2) and a status page (page 3), built per socket in the
// host's work space after each scan, each carrying a CRC-16 and a BCH code per 512-byte sector
// in its spare area.
#include <algorithm>

#include "bbm/mpf/BBMgr_MPFCore.h"
#include "bbm/skip/SkipToolkit.h"
#include "ecc/Crc.h"
#include "ecc/EccBch.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};

const PartitionSetDesc kBtssPartitions = {.m_fields = kPartStartEndLength | PartBit(PART_ATTRIBUTE),
                                          .m_absent = true,
                                          .m_read_checks = {{&partition_checks::EndOnDevice,
                                                             partition_texts::kEndBeyond}}};

// The pages' check: 0x8005 most significant bit first from 0x4F4E, stored low byte first.
const CrcParams kCrcBtss = {.m_width = 16, .m_poly = 0x8005u, .m_init = 0x4F4Eu};

const UCHAR kListSignature[4] = {0xBA, 0xDD, 0xB1, 0x0C};
const UCHAR kStatusSignature[4] = {'S', 'T', 'A', 'T'};
const ULONG kPagesBuilt = 2;                  // a list page and a status page a socket
const ULONG kMainBytes = 2048;                // the page layouts' main area
const ULONG kSector = 512, kCheckBytes = 13;  // one BCH code a sector
const ULONG kCheckAt = 4, kCheckStride = 14;  // sector k's code at spare byte 4 + 14k
const ULONG kListPages = 3;                   // pages 0 to 2 of block 0 hold the list page
}  // namespace

// The sector code: the remainder's 13 bytes from the highest power down.
const EccBch<13, 8>& BtssBch() {
  static const EccBch<13, 8> code(kBch13t8MsbFirst);
  return code;
}
void bch_compute_checks(const UCHAR* data, UCHAR* out) {
  EccBchRemainder rem;
  BtssBch().Remainder(data, kSector, rem);
  BtssBch().PackRemainder(rem, out, false, BCH_MSB_FIRST);
}
ULONG BtssCrc16(const UCHAR* data, ULONG len) {
  static const Crc crc(kCrcBtss);
  return crc.Compute(data, len);
}

class BBMgr_MPF_BTTS final : public BBSchemeTraced<BBMgr_MPF_BTTS, BBMgr_MPFCore> {
 public:
  BB_SCHEME_DECLARE();
  static const MpfStyle kStyle;
  static BBParamList DeclaredParams() { return StyleParams(kStyle); }

  BBMgr_MPF_BTTS(BB_SCHEME_CTOR_PARAMS)
      : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS),
        m_pg_main_bytes(m_page_size * m_dev_word_size),
        m_pg_spare_bytes(m_spare_sz * m_dev_word_size),
        m_pg_bytes(m_pg_main_bytes + m_pg_spare_bytes),
        m_blk_bytes(m_pages_per_blk * m_pg_bytes) {}

  using BBMgr_MPFCore::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  const ULONG m_pg_main_bytes, m_pg_spare_bytes, m_pg_bytes, m_blk_bytes;
  ULONG m_ws_size = 0;
  UCHAR* m_ws_p = nullptr;  // the host's; never freed here

 private:
  static void SetUp(BBMgr_MPFCore& mgr, const char* source);
  UCHAR* ListPage(int s) const { return m_ws_p + kPagesBuilt * ULONG(s) * m_pg_bytes; }
  UCHAR* StatusPage(int s) const { return ListPage(s) + m_pg_bytes; }
  void BuildPages();
  // The four sectors' codes into the page's spare area.
  void PutChecks(UCHAR* page) const;
};

const BBMgr_MPFCore::MpfStyle BBMgr_MPF_BTTS::kStyle = BBWithSource(
    MpfStyle{.m_set = &kBtssPartitions, .m_setup = &BBMgr_MPF_BTTS::SetUp, .m_mark_pages = MARK_PAGES_NONE},
    kNames.m_source);

void BBMgr_MPF_BTTS::SetUp(BBMgr_MPFCore& mgr, const char* source) {
  auto& self = static_cast<BBMgr_MPF_BTTS&>(mgr);
  // The page layouts are those of 2,048 data bytes in four sectors.
  if (self.m_pg_main_bytes != kMainBytes || self.m_pg_spare_bytes < kCheckAt + 4 * kCheckStride)
    return self.ReportErrorF(ERR_PARAM, __LINE__, source,
                             "The bad-block list pages need pages of %u + %u bytes, not %u + %u.", unsigned(kMainBytes),
                             unsigned(kCheckAt + 4 * kCheckStride), unsigned(self.m_pg_main_bytes),
                             unsigned(self.m_pg_spare_bytes));
  self.FlagOnlyData(self, source);
  self.m_flashapi_p->ImageBlockUsedSet(1, 0, true);
  self.m_flashapi_p->ImageBlockMapUpdate();
  self.m_ws_size = self.m_flashapi_p->WorkSpaceGet(&self.m_ws_p);
  const ULONG need = kPagesBuilt * MAX_SOCKET_NUM * self.m_pg_bytes;
  if (!self.m_ws_p || self.m_ws_size < need) {
    self.m_ws_p = nullptr;
    return self.ReportError(ERR_WORK_SPACE, __LINE__, source, "Work Space not large enough, check Database !!!");
  }
  self.AllocBlockMaps(self, source);
}

void BBMgr_MPF_BTTS::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  TranslateFromMaps(*this, blk, phys);
  // Image block 0 carries the list and status pages: device block 0 on every socket, also when
  // no partition covers it.
  if (blk == 0) std::fill(phys, phys + MAX_SOCKET_NUM, 0);
}

bool BBMgr_MPF_BTTS::BadBlocksReadNotify() {
  const bool none_left = CheckThenMap(*this, *m_style.m_rule, m_style.m_source);
  if (m_ws_p) BuildPages();  // for every socket, failed ones included
  return none_left;
}

void BBMgr_MPF_BTTS::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (blk != 0 || page > kListPages || !m_ws_p) return BBMgr_MPFCore::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = page < kListPages ? ListPage(s) : StatusPage(s);
}

void BBMgr_MPF_BTTS::BuildPages() {
  std::fill(m_ws_p, m_ws_p + m_ws_size, UCHAR(0xFF));
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const ULONG n = m_bad_blk_cnt[s];
    UCHAR* list = ListPage(s);
    std::copy(kListSignature, kListSignature + 4, list);
    PutTableBE16(list + 4, n);
    for (ULONG i = 0; i < n; ++i) PutTableBE16(list + 6 + 2 * i, m_bad_blk_table[s][i].BlkNum);
    PutTableLE16(list + 6 + 2 * n, BtssCrc16(list, 6 + 2 * n));

    UCHAR* status = StatusPage(s);
    std::copy(kStatusSignature, kStatusSignature + 4, status);
    PutTableBE16(status + 4, n);
    PutTableBE16(status + 6, 1);
    PutTableBE16(status + 8, 1);
    std::fill(status + 10, status + 16, UCHAR(0));
    std::fill(status + 1266, status + 1270, UCHAR(0));
    PutTableLE16(status + 2020, BtssCrc16(status, 2020));

    // The codes cover the checks.
    PutChecks(list);
    PutChecks(status);
  }
}

void BBMgr_MPF_BTTS::PutChecks(UCHAR* page) const {
  for (ULONG k = 0; k < kMainBytes / kSector; ++k)
    bch_compute_checks(page + k * kSector, page + m_pg_main_bytes + kCheckAt + k * kCheckStride);
}

BB_SCHEME_REGISTER(BBMgr_MPF_BTTS, 0xed, "Skip MPF BTSS", kNames.m_file, 0);
