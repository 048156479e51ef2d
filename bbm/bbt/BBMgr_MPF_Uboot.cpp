// "Multiple Partition Uboot": the generic multiple-partition placement, and in page 0 of the
// device's last two blocks the boot loader's bad-block tables (main in the last block, mirror
// in the one before), built per socket in linear order, given the controller's Reed-Solomon
// check bytes per unit and converted to its unit order. The other pages of those blocks are
// erased. A bad block among the last four fails its socket. A re-programming job finds bad
// blocks by the page check: a block is bad where page 0 reads other than erased at all three
// of bytes 512 and 517 (the first unit's spare bytes in the controller's order) and 2048 (the
// factory mark).
#include <cstring>
#include <vector>

#include "bbm/SocketBuffers.h"
#include "bbm/bbt/LinBBTPage.h"
#include "bbm/mpf/BBMgr_GenericMPF.h"

namespace {
const char kSrc[] = "bbm\\bbt\\BBMgr_MPF_Uboot";
const char kNoMemory[] = "Not Enough Available memory.";
const char kTableTooLarge[] = "Bad block manager does not support creating tables larger than 1 page.";
const char kPageForm[] = "Multiple Partition Uboot builds its tables for 8-bit parts with pages of 2048 + 64 bytes only.";
const char kTableArea[] = "Device failed due to bad block in table area: skt:%d blkNum:%d";
// The words the page check reads.
const ULONG kCheckWords[3] = {512, 517, 2048};
const ULONG kTableArea4 = 4;  // the last four blocks must be good
}  // namespace

class BBMgr_MPF_Uboot final : public BBSchemeTraced<BBMgr_MPF_Uboot, BBMgr_GenericMPF> {
 public:
  BB_SCHEME_DECLARE();
  BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS);

  using BBMgr_GenericMPF::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  bool BB_InitialHandleBBMark(int arg) override;
  int BB_MarkQueryPage(int index, int blk, int& page, USHORT* expected, USHORT* mask) override;
  USHORT BB_MarkAnalyzePageResult(int index, int blk, USHORT* result) override;
  int BB_MarkGetNumPages(int) override { return 1; }
  bool BB_GetBadBlockInfo(UCHAR* table) override;

 private:
  ULONG FirstTableBlock() const { return m_dev_blocks - 2; }

  std::vector<UCHAR> m_blank_page;
  SocketBuffers<UCHAR> m_bbt_page;
  std::vector<USHORT> m_mark_expect, m_mark_mask;
  std::vector<UCHAR> m_mark_result;  // per device block, the sockets whose page check found it bad
};

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS),
      m_blank_page(m_page_sz_bytes, 0xFF),
      m_mark_expect(m_page_sz, 0x00FF),
      m_mark_mask(m_page_sz, 0x00FF),
      m_mark_result(m_dev_blocks, 0) {
  // An 8-bit part does not drive the upper data lines: only the low byte of the three words
  // is compared. Words past the page are left out (Initialize refuses such a part).
  for (ULONG w : kCheckWords)
    if (w < m_page_sz) m_mark_mask[w] = 0xFF00;
}

void BBMgr_MPF_Uboot::Initialize() {
  BBMgr_GenericMPF::Initialize();
  if (m_mainarea_sz_bytes < m_dev_blocks / 4) return ReportError(ERR_PARAM, __LINE__, kSrc, kTableTooLarge);
  // The unit conversion and the page check's words are those of an 8-bit 2048 + 64-byte page.
  if (m_dev_word_size != 1 || m_page_sz_bytes != LinBBTPage::kPageBytes)
    return ReportError(ERR_PARAM, __LINE__, kSrc, kPageForm);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_bbt_page.Take(m_flashapi_p, s, m_page_sz_bytes, 0xFF)) return ReportError(ERR_PARAM, __LINE__, kSrc, kNoMemory);
  for (ULONG b = FirstTableBlock(); b < m_dev_blocks; ++b) {
    m_flashapi_p->ImageBlockUsedSet(1, b, true);
    m_flashapi_p->ImageBlockMapUpdate();
  }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  if (blk < FirstTableBlock()) return BBMgr_GenericMPF::BlockNumTranslate(blk, phys);
  // The tables stay on the last two blocks; a socket with one of them bad is failed.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
}

void BBMgr_MPF_Uboot::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (blk < FirstTableBlock()) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (page != 0) {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank_page.data();
    return;
  }
  // Rebuilt at every request from the socket's list as it stands.
  const LINBBT_COPY_E copy = blk == m_dev_blocks - 1 ? LINBBT_MAIN : LINBBT_MIRROR;
  const LinBBTGeometry g{m_dev_blocks, m_page_size, unsigned(m_data_width)};
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!LinBBTPage::Write(kLinBBTLayoutB, copy, g, m_bad_blk_table[s], m_bad_blk_cnt[s], m_bbt_page[s]))
      return ReportError(ERR_PARAM, __LINE__, kSrc, kTableTooLarge);
    data[s] = m_bbt_page[s];
  }
}

bool BBMgr_MPF_Uboot::BadBlocksReadNotify() {
  if (BBMgr_GenericMPF::BadBlocksReadNotify()) return true;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    for (ULONG i = 0; i < m_bad_blk_cnt[s]; ++i) {
      const ULONG b = m_bad_blk_table[s][i].BlkNum;
      if (b + kTableArea4 < m_dev_blocks) continue;
      // The socket index, as the target's tools count sockets.
      refused = FailSocketF({.dut = ULONG(s), .data = 0, .op = AlgorithmTypes::DEV_OP_BBSCAN_INCOMPLETE}, kTableArea,
                            s, int(b)) ||
                refused;
      break;
    }
  return refused;
}

bool BBMgr_MPF_Uboot::BB_InitialHandleBBMark(int) {
  m_mark_result.assign(m_dev_blocks, 0);
  return true;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int, int& page, USHORT* expected, USHORT* mask) {
  page = index;
  std::memcpy(expected, m_mark_expect.data(), m_mark_expect.size() * sizeof(USHORT));
  std::memcpy(mask, m_mark_mask.data(), m_mark_mask.size() * sizeof(USHORT));
  return 1;
}

USHORT BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int blk, USHORT* result) {
  if (blk < 0 || ULONG(blk) >= m_mark_result.size() || m_page_sz <= kCheckWords[2]) return 0;
  // Bad only where all three words differ.
  const USHORT v = USHORT(result[kCheckWords[0]] & result[kCheckWords[1]] & result[kCheckWords[2]]);
  if (v) m_mark_result[ULONG(blk)] = UCHAR(v);
  return 0;
}

bool BBMgr_MPF_Uboot::BB_GetBadBlockInfo(UCHAR* table) {
  if (!table) return false;
  std::memcpy(table, m_mark_result.data(), m_mark_result.size());
  return true;
}

BB_SCHEME_REGISTER(BBMgr_MPF_Uboot, 0xb8, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot", 0);
