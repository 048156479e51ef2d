// The base of the multiple-partition schemes: the partitions of QMPPartitionSet on the Qualcomm
// skip base, every operation the schemes share, configured by a style record: the prefix of
// the partition parameters, the rule that maps each partition, the set-up steps after the
// partitions are read, and when the special bad-block-mark table applies. A scheme is one
// BB_MPF_VARIANT statement with its style.
#pragma once
#include "bbm/mpf/BBMgr_Qualcomm.h"
#include "bbm/mpf/QMPPartitionSet.h"

class BBMgr_MPFCore : public BBMgr_Qualcomm, public QMPPartitionSet {
 public:
  struct MpfStyle {
    const char* m_prefix;             // "<prefix> Partition <n> Start/End/Length"
    const PartitionMapRule* m_rule;   // how a partition's blocks are mapped
    // The set-up steps after the partitions are read.
    void (*m_setup)(BBMgr_MPFCore& mgr, const char* source);
    bool m_mark_small_page_only;      // the special mark table applies to small-page devices only
    const char* m_source;             // source name in errors
    const BBParamDecl* m_extra;       // parameters the set-up steps read, with their count
    size_t m_extra_count;
  };

  BBMgr_MPFCore(const MpfStyle& style, BB_SCHEME_CTOR_PARAMS);
  // The partition parameters of a style, then the steps' and the base's.
  static BBParamList StyleParams(const MpfStyle& style);

  using BBMgr_Skip::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  ~BBMgr_MPFCore() override;

  // Rebuilds the four maps from the current bad lists; true when no socket is left.
  bool MapBlocks();

  // The set-up steps of the registered styles.
  static void SetUpContiguousWalk(BBMgr_MPFCore& mgr, const char* source);
  static void SetUpDataOnly(BBMgr_MPFCore& mgr, const char* source);

 protected:
  const MpfStyle& m_style;
};

// A multiple-partition scheme: the core with its style, in one statement in its source file:
//     BB_MPF_VARIANT(BBMgr_Foo, 0x42, "Display name", {"QMP", &rule, &setup, ...});
#define BB_MPF_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_MPFCore, BBMgr_MPFCore::MpfStyle, ID, NAME, "", __VA_ARGS__)

// The base of the skip-partition schemes, on the plain skip base: up to 28 partitions given in
// pages ("SMP Partition Number", "SMP Partition N Start/End/Length"; Start and End rounded down
// to blocks, Length up), each keeping its image blocks in order and skipping bad blocks inside
// itself, its blocks after the data absorbing them. A style record says what a scheme does
// differently: how many partitions it takes, which blocks it flags unused, whether partition 1
// holds copies of image block 0, whether a special range is mapped in pairs of blocks, or a
// fixed two-partition layout in place of the partition parameters. A scheme is one
// BB_SKIP_MPF_VARIANT statement with its style.
class BBMgr_SkipMPFCore : public BBMgr_Skip {
 public:
  static const ULONG SMP_MAX_PARTITIONS = 28;

  struct SkipMpfStyle {
    ULONG m_max_parts;           // partitions a job may give; 0: the fixed layout below
    bool m_flag_first_tail;      // partition 1's blocks after its data are flagged unused
    bool m_flag_outside;         // blocks outside every partition are flagged unused
    bool m_mark_table;           // the engine gets the special bad-block-mark table
    bool m_boot_copy;            // every used block of partition 1 holds image block 0
    bool m_pair_range;           // a special block range is mapped two blocks at a time
    const PartitionMapRule* m_rule;
    const char* m_source;        // source name in errors
    const char* m_construct_line;  // debug-console line of the constructor, or null
  };

  BBMgr_SkipMPFCore(const SkipMpfStyle& style, BB_SCHEME_CTOR_PARAMS);
  // The parameters of a style, then the base's.
  static BBParamList StyleParams(const SkipMpfStyle& style);

  using BBMgr_Skip::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  // The base check, then the maps unless it ended the power-up; true when no socket is left.
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  ~BBMgr_SkipMPFCore() override;

  // Rebuilds the four maps from the current bad lists; true when no socket is left.
  bool MapBlocks();
  // Partition j as the map builder takes it.
  PartitionSpan Span(ULONG j) const;

  ULONG m_part_start[SMP_MAX_PARTITIONS];
  ULONG m_part_end[SMP_MAX_PARTITIONS];
  ULONG m_part_length[SMP_MAX_PARTITIONS];
  ULONG m_part_size[SMP_MAX_PARTITIONS];
  ULONG m_part_bad_cnt[MAX_SOCKET_NUM][SMP_MAX_PARTITIONS];
  ULONG m_part_num;
  SpecialBBMarkTable* m_special_bb_mark;
  BBMarkTable m_mark_table;  // owns the table m_special_bb_mark points to
  ULONG m_part_gap[SMP_MAX_PARTITIONS];
  ULONG m_part_max_bad[SMP_MAX_PARTITIONS];  // bad blocks each partition absorbs
  PartitionBlockMap* m_blk_map[MAX_SOCKET_NUM];
  ULONG m_special_start, m_special_end;  // the range mapped in pairs, device blocks, inclusive
  UCHAR* m_boot_copy_p;                  // the host's work space holding image block 0
  char m_part_num_str[32];
  char m_part_length_str[SMP_MAX_PARTITIONS][32];
  char m_part_start_str[SMP_MAX_PARTITIONS][32];
  char m_part_end_str[SMP_MAX_PARTITIONS][32];

 protected:
  const SkipMpfStyle& m_style;

 private:
  void SetUpPartitions();
  void ReadPairRange();
  void ReadPartitions();
  void CheckLayout();
  void FlagUnused();
  void CopyBootBlock();
  void SetUpFixedLayout();
  PartitionTable Table() const { return {m_part_start, m_part_end, m_part_length, m_part_num}; }
};

// A skip-partition scheme: the core with its style, in one statement in its source file:
//     BB_SKIP_MPF_VARIANT(BBMgr_Foo, 0x42, "Display name", {28, true, ...});
#define BB_SKIP_MPF_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_SkipMPFCore, BBMgr_SkipMPFCore::SkipMpfStyle, ID, NAME, "", __VA_ARGS__)
