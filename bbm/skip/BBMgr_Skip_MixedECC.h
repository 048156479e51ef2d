// "Skip with mixed ECC": three partitions of fixed size whose first blocks the job gives, an
// X-Loader block, a boot loader and an OS image, each skipping the bad blocks inside itself; the
// blocks outside the partitions' data are not programmed. The device's on-chip ECC is off below
// the boot loader's start and on from there upward.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"
#include "bbm/mpf/PartitionMap.h"

class BBMgr_Skip_MixedECC : public BBSchemeTraced<BBMgr_Skip_MixedECC, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  static const ULONG kParts = 3;
  static const ULONG kBootLoader = 1;
  // Last block and data blocks of each partition.
  static constexpr ULONG kEnd[kParts] = {0, 99, 900};
  static constexpr ULONG kLength[kParts] = {1, 30, 640};
  static const int ECC_OFF = 0, ECC_ON = 15;

  BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  // Blocks outside the partitions' data are never programmed or read: each answers itself.
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // A read takes the partitions' data blocks only.
  void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  int QueryExpOnChipECCState(int blk) override { return ULONG(blk) < m_part_start[kBootLoader] ? ECC_OFF : ECC_ON; }

  // Image block blk is one of a partition's data blocks.
  bool InData(ULONG blk) const;

  // ---- data, after the base's
  SocketBuffers<PartitionBlockMap> m_blk_map;
  ULONG m_part_bad_cnt[MAX_SOCKET_NUM][kParts];
  ULONG m_part_start[kParts];

 private:
  // Builds every socket's map after the scan; true when a failed socket was the last one.
  bool MapBlocks();
};
