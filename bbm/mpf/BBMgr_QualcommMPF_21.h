// The counted partition schemes: the job gives the number of partitions ("QMP Max Partitions",
// their names numbered from 0) and a data offset of whole blocks before the device's data in the
// image ("QMP Data Offset"): image block offset + d carries device block d's data. Each partition
// keeps its data blocks in order on the good blocks of its Start..End, its blocks after the data
// absorbing its bad blocks; every other block is flagged unused, so the engine walks the whole
// device. The special mark table is 64 words: the default mark word and "BB Mark position".
// A style may map the first partition one to one instead, a bad block there a hole on that
// socket alone, and require block 7 good.
#pragma once
#include <vector>

#include "bbm/mpf/BBMgr_Qualcomm.h"
#include "bbm/mpf/QMPPartitionSet.h"

// The maps and the mark table are the QMP set's; the partitions are read by a record of their own.
class BBMgr_CountedQMPCore : public BBMgr_Qualcomm, public QMPPartitionSet {
 public:
  // Written by field name, naming only what differs from these defaults.
  struct CountedStyle {
    // The first partition is mapped one to one without skipping (a bad block is a hole that
    // socket leaves unprogrammed), and a bad block 7 fails the socket once for each further
    // present partition.
    bool m_first_one_to_one = false;
    const char* m_source = nullptr;  // source name in errors
  };

  BBMgr_CountedQMPCore(const CountedStyle& style, BB_SCHEME_CTOR_PARAMS);
  static BBParamList StyleParams(const CountedStyle& style);

  using BBMgr_Skip::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  // The base check, then the maps unless it ended the power-up; true when no socket is left.
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  bool BBMDisturbBlankCheck() override;
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) override;
  ~BBMgr_CountedQMPCore() override;

  // Rebuilds the four maps from the current bad lists; true when no socket is left.
  bool MapBlocks();
  // Partition index from 0, up to the count the job gives.
  bool IsPartitionUsed(ULONG index) const { return Present(index); }
  // Image block blk is a hole on DUT index dut: in the one-to-one partition, on a block bad there.
  bool IsHole(int dut, ULONG blk) const;

  ULONG m_data_offset;       // "QMP Data Offset", in bytes of the image's page stride
  ULONG m_data_offset_blks;  // the same in blocks

 protected:
  const CountedStyle& m_style;

 private:
  std::vector<PartitionSpan> m_spans;  // one for each partition the job gives
  bool ReadLayout();
  void FlagOutsideData();
};

// A counted partition scheme: the core with its style, in one statement in its source file.
#define BB_COUNTED_QMP_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_CountedQMPCore, BBMgr_CountedQMPCore::CountedStyle, ID, NAME, "", __VA_ARGS__)
