// "QMP with Special BB Mark": the Qualcomm partition scheme (0x1a) unchanged, and, when the job sets
// "bad block detection", a scan of its own: a block is bad on a socket when any mark byte in the
// main area of any of the chosen pages reads other than 0xFF. It serves devices that already
// carry this target's main-area marks; spare-area marks do not count then.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "bbm/mpf/BBMgr_QualcommMPF.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
const char* const kSrc = kNames.m_source;

// All optional; a value out of its range is passed over and the default kept.
const BBParamDecl kMarkParams[4] = {
    BB_OPTIONAL("BBM location Page within Block"),
    BB_OPTIONAL("BBM location Pages"),
    BB_OPTIONAL("BBM location in Main Area"),
    BB_OPTIONAL("BBM bytes in Main Area"),
};
enum { PARAM_START_PAGE, PARAM_PAGES, PARAM_OFFSET, PARAM_BYTES };
}  // namespace

class BBMgr_QMP_spBBM final : public BBMgr_QualcommMPF {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams() { return {kMarkParams, 4, &BBMgr_QualcommMPF::DeclaredParams}; }

  BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS) {
    dbgprintf("BBMgr_QMP_spBBM construct\n");
  }
  ~BBMgr_QMP_spBBM() override {
    dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
    m_BBTable.reset();
  }

  void Initialize() override;
  int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  bool BB_InitialHandleBBMark(int) override;
  int BB_MarkGetNumPages(int) override { return m_bbm_num_pages; }
  int BB_MarkQueryPage(int index, int blk, int& page, USHORT* expected, USHORT* mask) override;
  USHORT BB_MarkAnalyzePageResult(int index, int blk, USHORT* result) override;
  bool BB_GetBadBlockInfo(UCHAR* table) override;

 private:
  // The page words holding the mark, each with its compare mask (bits set are ignored); false
  // (553) on a bus of another width.
  bool MarkWords(std::vector<std::pair<ULONG, USHORT>>& words);

  std::unique_ptr<UCHAR[]> m_BBTable;  // per device block: bit s set = bad on socket s
  USHORT m_bbm_start_page = 0;         // first page of each block checked
  USHORT m_bbm_num_pages = 2;          // pages checked from it
  USHORT m_bbm_main_offset = 0;        // first mark byte (8-bit bus) or word (16-bit bus) of the main area
  USHORT m_bbm_main_bytes = 0;         // mark length in bytes
};

void BBMgr_QMP_spBBM::Initialize() {
  dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
  BBMgr_QualcommMPF::Initialize();
  if (!m_BBTable) {
    m_BBTable.reset(new (std::nothrow) UCHAR[m_dev_blocks]);
    if (!m_BBTable) return ReportError(ERR_PARAM, __LINE__, kSrc, "Not Enough Available Memory., NULL == m_BBTable\n");
  }
  ULONG v[4] = {0, 0, 0, 0};
  bool given[4] = {false, false, false, false};
  ReadParams(kMarkParams, 4, kSrc, v, given);
  auto take = [&](int i, ULONG def, bool accepted) { return ULONG(given[i] && accepted ? v[i] : def); };
  m_bbm_start_page = USHORT(take(PARAM_START_PAGE, 0, v[PARAM_START_PAGE] < m_pages_per_blk));
  m_bbm_num_pages = USHORT(take(PARAM_PAGES, 2, v[PARAM_PAGES] <= m_pages_per_blk - m_bbm_start_page));
  // The default count must not reach past the block either: the pages beyond it are another block's.
  m_bbm_num_pages = USHORT(std::min<ULONG>(m_bbm_num_pages, m_pages_per_blk - m_bbm_start_page));
  m_bbm_main_offset = USHORT(take(PARAM_OFFSET, 0, v[PARAM_OFFSET] < m_mainarea_sz));
  m_bbm_main_bytes = USHORT(take(PARAM_BYTES, m_dev_word_size,
                                 v[PARAM_BYTES] <= uint64_t(m_mainarea_sz - m_bbm_main_offset) * m_dev_word_size));
  PostF("If use the BBM specified BBM detection, then:\n");
  PostF("BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
        int(m_bbm_main_offset), int(m_bbm_main_bytes));
  PostF("In page #%d to #%d, (0 based) of each block\n", int(m_bbm_start_page),
        int(m_bbm_start_page) + int(m_bbm_num_pages) - 1);
  PostF("----------------------------------------------\n");
}

bool BBMgr_QMP_spBBM::BB_InitialHandleBBMark(int) {
  if (m_BBTable) std::memset(m_BBTable.get(), 0, m_dev_blocks);
  return true;
}

bool BBMgr_QMP_spBBM::MarkWords(std::vector<std::pair<ULONG, USHORT>>& words) {
  words.clear();
  if (m_dev_word_size == 1) {
    // One byte a bus word: its low byte is compared.
    for (ULONG j = 0; j < m_bbm_main_bytes; ++j) words.emplace_back(m_bbm_main_offset + j, 0xFF00);
  } else if (m_dev_word_size == 2) {
    // Whole words, and the low byte alone of the last one when the length is odd.
    for (ULONG j = 0; j < m_bbm_main_bytes; j += 2)
      words.emplace_back(m_bbm_main_offset + j / 2, j + 1 < m_bbm_main_bytes ? 0x0000 : 0xFF00);
  } else {
    ReportError(ERR_PARAM, __LINE__, kSrc, "DEVICE WIDTH not supported!\n");
    return false;
  }
  return true;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int, int& page, USHORT* expected, USHORT* mask) {
  page = m_bbm_start_page + index;
  // Every word erased and ignored, then the mark words compared.
  std::fill(expected, expected + m_page_sz, USHORT(0xFFFF));
  std::fill(mask, mask + m_page_sz, USHORT(0xFFFF));
  std::vector<std::pair<ULONG, USHORT>> words;
  if (!MarkWords(words)) return 0;
  for (const auto& w : words) mask[w.first] = w.second;
  return 1;
}

USHORT BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int blk, USHORT* result) {
  std::vector<std::pair<ULONG, USHORT>> words;
  if (!MarkWords(words)) return 0;
  USHORT bad = 0;
  for (const auto& w : words) bad |= result[w.first];
  bad &= 0x0F;  // one bit a socket
  if (m_BBTable && blk >= 0 && ULONG(blk) < m_dev_blocks) m_BBTable[ULONG(blk)] |= UCHAR(bad);
  return bad;
}

bool BBMgr_QMP_spBBM::BB_GetBadBlockInfo(UCHAR* table) {
  if (!m_BBTable) return false;  // no table of its own: the engine falls back or fails the scan
  std::memcpy(table, m_BBTable.get(), m_dev_blocks);
  return true;
}

BB_SCHEME_REGISTER(BBMgr_QMP_spBBM, 0xdb, "QMP with Special BB Mark", kNames.m_file, 0);
