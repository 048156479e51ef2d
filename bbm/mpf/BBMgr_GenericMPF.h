// "Generic Multiple Partition": the partitions of the Qualcomm template, placed and mapped the
// same way, but the host's sector map is rebuilt from the partitions (every block unused, then
// each partition's data blocks used) and the partitions' places are checked against the device.
// A public base: children call its constructor, destructor, Initialize, BadBlocksReadNotify and
// BlockNumTranslate and read its members.
#pragma once
#include "bbm/mpf/BBMgr_Qualcomm.h"
#include "bbm/mpf/QMPPartitionSet.h"

class BBMgr_GenericMPF : public BBMgr_Qualcomm, public QMPPartitionSet {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS);

  using BBMgr_Skip::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  bool BadBlocksReadNotify() override;
  // The short table applies to small-page devices only.
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  ~BBMgr_GenericMPF() override;

  // Rebuilds the four maps from the current bad lists; true when no socket is left.
  bool MapBlocks();
};
