// "Multi-Partition w NFC an BBT": up to 16 partitions, each skipping its bad blocks, and page 0
// of every programmed block of the last partition carries the socket's linear bad-block table
// (the single-page layout, main copy only) with the controller's Reed-Solomon check bytes of
// its first unit. A job with a single partition has no table pages. Bad blocks are filled with
// zeros and the scan also looks at the controller's mark position.
#include <algorithm>

#include "bbm/SocketBuffers.h"
#include "bbm/bbt/EccRsNfc.h"
#include "bbm/bbt/LinBBTPage.h"
#include "bbm/bbt/NfcControllerMark.h"
#include "bbm/mpf/BBMgr_MPFCore.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\bbt\\BBMgr_NFC_GMPF_LinBBT";
const char kNoMemory[] = "No Enough memory allocated\n";
const char kTooBig[] = "The bad-block table page cannot hold every block of this device.";

// The QMP partitions; those present must follow each other in ascending order.
const PartitionSetDesc kLinBbtPartitions = {
    .m_absent = true,
    .m_read_checks = {{&partition_checks::EndOnDevice, partition_texts::kEndBeyond}},
    .m_layout_checks = {{&partition_checks::Ascending, partition_texts::kOrder},
                        {&partition_checks::Overlap, partition_texts::kOverlap}}};
const BBMgr_MPFCore::MpfStyle kStyle = {
    .m_set = &kLinBbtPartitions, .m_setup = &BBMgr_MPFCore::SetUpDataOnly, .m_source = kSrc};
}  // namespace

class BBMgr_NFC_GMPF_LinBBT final : public BBSchemeTraced<BBMgr_NFC_GMPF_LinBBT, BBMgr_MPFCore> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams() { return StyleParams(kStyle); }
  BBMgr_NFC_GMPF_LinBBT(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS), m_bbt_start_blk(0) {}

  using BBMgr_MPFCore::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool FillBadBlocksWithZeros() override { return true; }
  bool HasSpecialBBmark() override { return true; }
  SpecialBBMarkTable* GetSpecialBBmark() override { return m_nfc_mark.Table(); }

 private:
  LinBBTGeometry Geometry() const { return {m_dev_blocks, m_page_size, unsigned(m_data_width)}; }

  ULONG m_bbt_start_blk;  // the first image block whose page 0 carries the table
  SocketBuffers<UCHAR> m_bbt_page;
  BBMarkTable m_nfc_mark;
};

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
  BBMgr_MPFCore::Initialize();
  if (m_dev_blocks > LinBBTPage::Capacity(kLinBBTLayoutC, Geometry()))
    return ReportError(ERR_PARAM, __LINE__, kSrc, kTooBig);
  // The table goes into the highest present partition, unless it is also the first.
  ULONG first = QMP_MAX_PARTITIONS, last = QMP_MAX_PARTITIONS;
  for (ULONG i = 0; i < QMP_MAX_PARTITIONS; ++i)
    if (IsPartitionUsed(i)) {
      if (first == QMP_MAX_PARTITIONS) first = i;
      last = i;
    }
  m_bbt_start_blk = last != first ? m_part_start[last] : m_dev_blocks;
  // The page writer fills a whole 2048 + 64-byte page whatever the part's page.
  const ULONG bytes = std::max<ULONG>(m_page_sz_bytes, ULONG(LinBBTPage::kPageBytes));
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_bbt_page.Take(m_flashapi_p, s, bytes, 0xFF)) return ReportError(ERR_PARAM, __LINE__, kSrc, kNoMemory);
  BuildNfcControllerMark(*this, m_nfc_mark, kSrc);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  TranslateFromMaps(*this, blk, phys);
  // An image block outside every partition has no device block.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (phys[s] >= m_dev_blocks)
      return ReportErrorF(ERR_OUT_OF_RANGE, __LINE__, kSrc, "Image block %u lies in no partition on DUT%d",
                          unsigned(blk), int(SocketNumChange(ULONG(s) + 1)));
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                        ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
    return ReportErrorF(ERR_OUT_OF_RANGE, __LINE__, kSrc, "Page %u of block %u lies beyond the device", unsigned(page),
                        unsigned(blk));
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (page != 0 || blk < m_bbt_start_blk) return;
  dbgprintf("\n Location of BBT is Block# %d; page %d\n", int(blk), int(page));
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_bbt_page[s];
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
  dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const int socket = int(SocketNumChange(ULONG(s) + 1));
    // The base check has cut every list to the limit already.
    if (m_bad_blk_cnt[s] > m_blk_bad_max) {
      refused = FailSocketF(ULONG(s), "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                            int(m_bad_blk_cnt[s]), socket, int(m_blk_bad_max)) ||
                refused;
      continue;
    }
    UCHAR* page = m_bbt_page[s];
    if (!page) continue;
    if (!LinBBTPage::Write(kLinBBTLayoutC, LINBBT_MAIN, Geometry(), m_bad_blk_table[s], m_bad_blk_cnt[s], page)) {
      ReportError(ERR_PARAM, __LINE__, kSrc, kTooBig);
      return true;
    }
    dbgprintf("\n ECC for Socket# %d: ", socket);
    for (ULONG k = 0; k < EccRsNfc::kCheckBytes; ++k) dbgprintf("%02X ", page[NFCSector::kCheckOffset + k]);
    dbgprintf("\n");
  }
  dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
  dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
  return MapBlocks() || refused;
}

BB_SCHEME_REGISTER(BBMgr_NFC_GMPF_LinBBT, 0xa0, "Multi-Partition w NFC an BBT", "..\\BBMgr_NFC_GMPF_LinBBT", 0);
