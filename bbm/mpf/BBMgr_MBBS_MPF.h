// "Multi bad block scheme multi partition style": up to 16 partitions, numbered from 0, each
// handling bad blocks in one of three zones chosen by two zone limits: the partitions up to the
// first keep every block in place (a bad block is not programmed), those after it up to the
// second keep blocks in place by pairs (a pair holding a bad block is not programmed at all),
// and the rest skip bad blocks inside themselves. A block a socket leaves out gets no page data
// there: the socket passes over it, as the blank check does.
#pragma once
#include "bbm/mpf/BBMgr_MPFCore.h"

// "ALG_MBBS: Partition <n> Start/Length/Size" of partitions 0 to 15, all optional: a partition
// lacking one is absent. Each one's Length fits its Size and it starts after every earlier
// present one.
extern const PartitionSetDesc kMbbsPartitions;

// What the multi-bad-block schemes share: the zones over the partitions, the translation that
// leaves a block left out in place where it is, and its page data null there.
class BBMgr_MBBSCore : public BBMgr_MPFCore {
 public:
  BBMgr_MBBSCore(const MpfStyle& style, BB_SCHEME_CTOR_PARAMS);

  using BBMgr_MPFCore::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BBMDisturbBlankCheck() override { return true; }
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) override;

  // The partition of an in-place or pairwise zone holding device block blk; 16 when none does.
  ULONG InPlacePartition(ULONG blk) const;

  ULONG m_bbs_part[2];  // last partition of the in-place zone and of the pairwise zone

 protected:
  // End = Start + Size - 1 of every present partition.
  void SetPartitionEnds();
  // The spans of the three zones: the in-place partitions walked in groups of group blocks
  // (0: the whole partition one group), each group keeping its good blocks; the pairwise ones
  // dropping a pair with a bad block; the rest skipping.
  void ZoneSpans(PartitionSpan spans[QMPPartitionSet::QMP_MAX_PARTITIONS], ULONG group) const;
};

class BBMgr_MBBS_MPF : public BBSchemeTraced<BBMgr_MBBS_MPF, BBMgr_MBBSCore> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  explicit BBMgr_MBBS_MPF(BB_SCHEME_CTOR_PARAMS);

  bool BadBlocksReadNotify() override;

  // The set-up after the partitions are read: the zone limits, the flagging walk, the maps
  // and the mark table.
  static void SetUp(BBMgr_MPFCore& mgr, const char* source);
};
