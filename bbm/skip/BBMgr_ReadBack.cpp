// "BBM_ReadBack": reads a range of device blocks into the image for read jobs and master loads,
// without skipping bad blocks: either at their own block positions or moved down to image block
// 0. Pages of bad blocks are left out unless the job asks to read them too; the scan may use one
// mark word of the job's choosing instead of the default mark. Nothing is checked after the
// scan and no socket is ever failed; settings out of range are adjusted and the event log tells
// what the scheme will do.
#include <cstdint>

#include "bbm/BBMarkTable.h"
#include "bbm/BadBlockMgr.h"
#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\skip\\BBMgr_ReadBack";

enum { P_READ_BAD, P_MOVE, P_FROM, P_TOTAL, P_STYLE, P_COUNT };
const BBParamDecl kParams[P_COUNT] = {
    BB_OPTIONAL("BBM RB: Read Bad Blocks"),
    BB_OPTIONAL("BBM RB: Move Read Blocks"),
    BB_OPTIONAL("BBM RB: Read Chip Blocks From"),
    BB_OPTIONAL("BBM RB: Total Read Blocks"),
    // The style is the mark code of the one mark word: codes 1 to 6 mark, any other is refused.
    BB_OPTIONAL("BBM RB: BB Mark Style", .m_max = BBMarkTable::CODE_HIGH_BYTE_REQUIRED,
                .m_range_text = "'BBM RB: BB Mark Style' has bad value"),
};
// Read only when a mark style is set.
const BBParamDecl kLocation[] = {
    BB_MANDATORY("BBM RB: BB Mark Location", .m_missing_text = "'BBM RB: BB Mark Location' missed"),
};
const BBParamDecl kDeclared[] = {kParams[0], kParams[1], kParams[2], kParams[3], kParams[4], kLocation[0]};
}  // namespace

class BBMgr_ReadBack final : public BBSchemeTraced<BBMgr_ReadBack, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams() { return {kDeclared, P_COUNT + 1, &BadBlockMgr::DeclaredParams}; }
  using BBSchemeTraced::BBSchemeTraced;

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override { return m_move_blocks ? m_total_blks : WholeImage(); }
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override { return false; }
  bool HasSpecialBBmark() override { return !m_default_mark; }
  SpecialBBMarkTable* GetSpecialBBmark() override { return m_special_bb_mark.Table(); }

 private:
  ULONG WholeImage() const { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
  // The device block image block blk is read from.
  uint64_t DeviceBlock(ULONG blk) const { return m_move_blocks ? uint64_t(m_from_blk) + blk : blk; }
  // The first socket whose stored list holds the device block of image block blk; -1 when none
  // does or bad blocks are read too.
  int BadOn(ULONG blk) const;
  void SetFromAndTotal(bool from_given, ULONG from, bool total_given, ULONG total);
  // False when an error was reported.
  bool TakeMarkTable(ULONG style);

  bool m_read_bad = false;
  bool m_move_blocks = false;
  ULONG m_from_blk = 0;
  ULONG m_total_blks = 0;
  bool m_default_mark = true;
  BBMarkTable m_special_bb_mark;
};

BB_SCHEME_REGISTER(BBMgr_ReadBack, 0x8C, "BBM_ReadBack", "BBMgr_ReadBack", 0);

void BBMgr_ReadBack::Initialize() {
  for (const char* line :
       {"BBMgr_ReadBack::Initialize()\n", "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Quentrix Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n"})
    m_flashapi_p->Post2EvtLog(line);
  BadBlockMgr::Initialize();
  m_read_bad = false;
  m_move_blocks = false;
  m_from_blk = 0;
  m_total_blks = WholeImage();
  m_default_mark = true;
  // A job without a mark style never scans by a previous job's table.
  m_special_bb_mark.Free();

  ULONG v[P_COUNT] = {};
  bool found[P_COUNT] = {};
  if (!ReadParams(kParams, kSrc, v, found)) return;
  m_read_bad = found[P_READ_BAD] && v[P_READ_BAD] != 0;
  m_move_blocks = found[P_MOVE] && v[P_MOVE] != 0;
  SetFromAndTotal(found[P_FROM], v[P_FROM], found[P_TOTAL], v[P_TOTAL]);
  // The scan leaves its default mark only for a table that stands.
  if (found[P_STYLE] && v[P_STYLE] != 0) {
    if (!TakeMarkTable(v[P_STYLE])) return;
    m_default_mark = false;
  }

  PostF("\nAccording the default settings and/or the special feature settings, \n");
  PostF("This BBM will work as below information: \n");
  if (m_read_bad) {
    PostF("As enabled to read the bad block, Please pay attention to the below settings:\n");
    PostF("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
    PostF("___2nd, Verify may have errors because of the error-bits;\n\n");
  }
  const int first = int(m_from_blk), last = int(m_from_blk + m_total_blks - 1);
  PostF("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is meaningless\n",
        first, last);
  if (m_move_blocks)
    PostF("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n", first, last,
          int(m_total_blks - 1));
  else
    PostF("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n", first, last);
  PostF("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n");
}

// A start past the range is 0; a total that is 0 or runs past the range is the rest of the
// range from the start (moved reading also never more than the image holds). Moved reading
// without a total reads the rest of the device from the start, never past it. Sums are taken
// without wrapping, so a huge total is out of range rather than small.
void BBMgr_ReadBack::SetFromAndTotal(bool from_given, ULONG from, bool total_given, ULONG total) {
  if (from_given) m_from_blk = from < (m_move_blocks ? m_dev_blocks : m_total_blks) ? from : 0;
  if (!total_given && !m_move_blocks) return;
  if (!total_given) total = 0;
  const uint64_t end = uint64_t(total) + m_from_blk;
  if (m_move_blocks) {
    m_total_blks = total != 0 && total <= m_img_blocks && end <= m_dev_blocks ? total : m_dev_blocks - m_from_blk;
    if (m_total_blks > m_img_blocks) m_total_blks = m_img_blocks;
  } else {
    m_total_blks = total != 0 && end <= m_total_blks ? total : m_total_blks - m_from_blk;
  }
}

// One mark word at the location, the style as its code, the table ending right after it.
bool BBMgr_ReadBack::TakeMarkTable(ULONG style) {
  ULONG loc = 0;
  if (!ReadParams(kLocation, kSrc, &loc)) return false;
  if (loc >= m_spare_sz) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "'BBM RB: BB Mark Location' has bad value");
    return false;
  }
  const BBMarkTable::Layout layout{
      .entries = loc + 2, .code = USHORT(style), .words = {loc}, .num_words = 1};
  if (!m_special_bb_mark.Build(m_flashapi_p, layout)) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "No enough memory allocated for the BB mark table");
    return false;
  }
  PostF("BB mark located at #%dth of spare area, style is 0x%X\n", int(loc), unsigned(style));
  return true;
}

int BBMgr_ReadBack::BadOn(ULONG blk) const {
  if (m_read_bad) return -1;
  const uint64_t dev = DeviceBlock(blk);
  if (dev > 0xFFFFFFFFu) return -1;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (IsStoredBad(s, ULONG(dev))) return s;
  return -1;
}

// Every socket reads the same device block; a block bad on a socket is read there from block 0
// instead (its pages are left out of the image for all sockets).
void BBMgr_ReadBack::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  const ULONG dev = ULONG(DeviceBlock(blk));
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = dev;
    if (m_read_bad || !IsStoredBad(s, dev)) continue;
    phys[s] = 0;
    dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", s, int(blk));
  }
}

void BBMgr_ReadBack::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  UCHAR* one = nullptr;
  PageDataGetRead(blk, page, one, info);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = one;
}

// The page's place in the image window (a page not wholly inside it is ERR_OUT_OF_RANGE); null
// for a block outside the range read or, unless bad blocks are read, bad on any socket.
void BBMgr_ReadBack::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
  data = nullptr;
  const uint64_t offset = (uint64_t(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
  const uint64_t window = info.ImageOffset();
  const uint64_t span = uint64_t(info.BufEnd - info.BufStart);
  if (!info.BufStart || info.BufEnd < info.BufStart || offset < window || m_page_sz_bytes == 0 ||
      offset - window > span || m_page_sz_bytes - 1 > span - (offset - window)) {
    ReportError(ERR_OUT_OF_RANGE, __LINE__, kSrc, nullptr);
    return;
  }
  const bool outside = m_move_blocks ? blk >= m_total_blks : blk < m_from_blk || blk - m_from_blk >= m_total_blks;
  if (outside) {
    if (page == 0) dbgprintf("PageDataGetRead Block #%d over range %c\n", int(blk), m_move_blocks ? 'B' : 'A');
    return;
  }
  const int bad = BadOn(blk);
  if (bad >= 0) {
    if (page == 0) dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", bad, int(blk));
    return;
  }
  data = info.BufStart + (offset - window);
}
