// "Qualcomm Multiple Partition style": the image is a picture of the whole device and each of up
// to 16 partitions keeps its data blocks in order, skipping bad blocks only inside itself; the
// blocks after a partition's data are its spare blocks. Every block that carries no partition
// data is flagged unused, so the engine walks the whole device and touches only data blocks.
#pragma once
#include "bbm/mpf/BBMgr_Qualcomm.h"
#include "bbm/mpf/QMPPartitionSet.h"

class BBMgr_QualcommMPF : public BBMgr_Qualcomm, public QMPPartitionSet {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS);

  using BBMgr_Skip::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  ~BBMgr_QualcommMPF() override;

  // Rebuilds the four maps from the current bad lists; true when no socket is left.
  bool MapBlocks();
};
