// "Skip BBT": the plain skip placement, with image block 0, which lands on each socket's first
// good block, replaced by the socket's block map: for each logical block the device block that
// holds it, 16-bit big-endian, as many a page as its main area holds. "Special partition end
// block" leaves the image blocks from it on unprogrammed.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/skip/SkipToolkit.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  using BBMgr_Skip::BBMgr_Skip;
  // Its own trace line is that of the scheme it derives from, before that scheme's own.
  ~BBMgr_Skip_BBT() override;
  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  // The base check's answer; the maps are filled for every socket whatever it was.
  bool BadBlocksReadNotify() override;

  // Entries a map page holds.
  ULONG EntriesPerPage() const { return m_mainarea_sz_bytes / 2; }

  USHORT m_map_end_blk = 0;      // the first image block left unprogrammed
  ULONG m_map_entries = 0;       // N: the device's blocks less the bad-block reserve
  SocketBuffers<USHORT> m_blk_map16;  // per socket: entry i = the device block of logical block i
  SocketBuffers<UCHAR> m_map_page;
};
