// "Multi bad block scheme multi partition style": up to 16 partitions, numbered from 0, each
// handling bad blocks in one of three zones chosen by two zone limits: the partitions up to the
// first keep every block in place (a bad block is not programmed), those after it up to the
// second keep blocks in place by pairs (a pair holding a bad block is not programmed at all),
// and the rest skip bad blocks inside themselves. A block a socket leaves out gets no page data
// there: the socket passes over it, as the blank check does.
#pragma once
#include "bbm/mpf/BBMgr_MPFCore.h"

class BBMgr_MBBS_MPF : public BBSchemeTraced<BBMgr_MBBS_MPF, BBMgr_MPFCore> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  explicit BBMgr_MBBS_MPF(BB_SCHEME_CTOR_PARAMS);

  using BBMgr_MPFCore::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override { return true; }
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) override;

  // The partition of an in-place or pairwise zone holding device block blk; 16 when none does.
  ULONG InPlacePartition(ULONG blk) const;

  ULONG m_bbs_part[2];  // last partition of the in-place zone and of the pairwise zone

  // The set-up after the partitions are read: the zone limits, the flagging walk, the maps
  // and the mark table.
  static void SetUp(BBMgr_MPFCore& mgr, const char* source);
};
