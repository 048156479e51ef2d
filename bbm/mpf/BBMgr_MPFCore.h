// The base of the multiple-partition schemes: the partitions of QMPPartitionSet on the Qualcomm
// skip base, every operation the schemes share, configured by a style record: the partition
// set it reads, the rule that maps each partition, the set-up steps after the
// partitions are read, and when the special bad-block-mark table applies. A scheme is one
// BB_MPF_VARIANT statement with its style.
// The contiguous walk's set-up takes its choices from the style too (the device tail, the map
// updates, the mark table), and a style may leave blank pages out while programming.
#pragma once
#include "bbm/mpf/BBMgr_Qualcomm.h"
#include "bbm/mpf/QMPPartitionSet.h"

class BBMgr_MPFCore : public BBMgr_Qualcomm, public QMPPartitionSet {
 public:
  // The page sizes on which the special bad-block-mark table applies.
  enum MARK_PAGES_E {
    MARK_PAGES_ALL,    // every page size
    MARK_PAGES_SMALL,  // main areas of at most 512 words
    MARK_PAGES_LARGE,  // main areas above 512 words
    MARK_PAGES_NONE,   // none: the scan reads the standard mark
  };

  // Written by field name, naming only what differs from these defaults.
  struct MpfStyle {
    const PartitionSetDesc* m_set = &kQmpPartitions;      // the partitions it reads
    const PartitionMapRule* m_rule = &kPartitionRuleDUT;  // how a partition's blocks are mapped
    // The set-up steps after the partitions are read.
    void (*m_setup)(BBMgr_MPFCore& mgr, const char* source) = nullptr;
    MARK_PAGES_E m_mark_pages = MARK_PAGES_ALL;  // where the special mark table applies
    const char* m_source = nullptr;        // source name in errors
    const BBParamDecl* m_extra = nullptr;  // parameters the set-up steps read, with their count
    size_t m_extra_count = 0;
    // The contiguous walk (SetUpContiguousWalk): whether it flags the blocks after partition
    // 16's data, and whether each of its steps ends with the host's map update.
    bool m_walk_tail = true;
    bool m_walk_map_update = true;
    // Its special mark table: a fixed one by bus width, or (null) the per-byte spare table of
    // m_mark_entries codes (0: one a spare byte).
    const QMPPartitionSet::FixedMarkTable* m_fixed_marks = nullptr;
    ULONG m_mark_entries = 0;
    // Its entries by the main area's bytes instead (MarkEntriesByPage); another size is 553.
    bool m_marks_by_page = false;
    // While programming, a page whose image data is all 0xFF stays erased.
    bool m_blank_pages = false;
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
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  ~BBMgr_MPFCore() override;

  // Rebuilds the four maps from the current bad lists; true when no socket is left.
  bool MapBlocks();

  // The set-up steps of the registered styles.
  static void SetUpContiguousWalk(BBMgr_MPFCore& mgr, const char* source);
  static void SetUpDataOnly(BBMgr_MPFCore& mgr, const char* source);

  // The mark table's entries for a main area of this many bytes: 16, 64 or 224 for 512, 2,048
  // or 4,096; 0 for any other size.
  static ULONG MarkEntriesByPage(ULONG main_bytes);

 protected:
  const MpfStyle& m_style;
};

// A multiple-partition scheme: the core with its style, in one statement in its source file:
//     BB_MPF_VARIANT(BBMgr_Foo, 0x42, "Display name", {.m_setup = &BBMgr_MPFCore::SetUpDataOnly});
#define BB_MPF_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_MPFCore, BBMgr_MPFCore::MpfStyle, ID, NAME, "", __VA_ARGS__)

// The skip-partition sets: "SMP Partition Number" (at most 28, or 16), then Start, End and
// Length of partitions 1 on in pages, all mandatory; an End at or beyond the device is refused
// as it is read, and after every partition is read each one's Start not after its End, Length
// within End - Start + 1, the Starts ascending and no overlap.
extern const PartitionSetDesc kSmpPartitions;
extern const PartitionSetDesc kSmpPartitions16;

// The base of the skip-partition schemes, on the plain skip base: the partitions of a skip-
// partition set, Start and End rounded down to blocks, Length up, each keeping its image blocks
// in order and skipping bad blocks inside itself, its blocks after the data absorbing them. A
// style record says what a scheme does differently: its set, which blocks it flags unused,
// whether partition 1 holds copies of image block 0, whether a special range is mapped in pairs
// of blocks, or a fixed two-partition layout in place of the partition parameters. A scheme is
// one BB_SKIP_MPF_VARIANT statement with its style.
class BBMgr_SkipMPFCore : public BBMgr_Skip, public PartitionSet {
 public:
  // Written by field name, naming only what differs from these defaults.
  struct SkipMpfStyle {
    const PartitionSetDesc* m_set = &kSmpPartitions;  // the partitions a job gives
    bool m_fixed_layout = false;                      // no partition parameters: the fixed two-partition layout
    bool m_flag_first_tail = false;                   // partition 1's blocks after its data are flagged unused
    bool m_flag_outside = false;                      // blocks outside every partition are flagged unused
    bool m_mark_table = false;                        // the engine gets the special bad-block-mark table
    bool m_boot_copy = false;                         // every used block of partition 1 holds image block 0
    bool m_pair_range = false;                        // a special block range is mapped two blocks at a time
    const PartitionMapRule* m_rule = &kPartitionRuleDUT;
    const char* m_source = nullptr;          // source name in errors
    const char* m_construct_line = nullptr;  // debug-console line of the constructor, or null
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

  SpecialBBMarkTable* m_special_bb_mark;
  BBMarkTable m_mark_table;  // owns the table m_special_bb_mark points to
  ULONG m_part_max_bad[kMaxPartitions];  // bad blocks each partition absorbs
  PartitionBlockMap* m_blk_map[MAX_SOCKET_NUM];
  ULONG m_special_start, m_special_end;  // the range mapped in pairs, device blocks, inclusive
  UCHAR* m_boot_copy_p;                  // the host's work space holding image block 0

 protected:
  const SkipMpfStyle& m_style;

 private:
  void SetUpPartitions();
  void ReadPairRange();
  void FlagUnused();
  void CopyBootBlock();
  void SetUpFixedLayout();
};

// A skip-partition scheme: the core with its style, in one statement in its source file:
//     BB_SKIP_MPF_VARIANT(BBMgr_Foo, 0x42, "Display name", {.m_set = &kSmpPartitions16, .m_boot_copy = true});
#define BB_SKIP_MPF_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_SkipMPFCore, BBMgr_SkipMPFCore::SkipMpfStyle, ID, NAME, "", __VA_ARGS__)
