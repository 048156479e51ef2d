// The members and steps shared by the 16-partition schemes of the Qualcomm family: the
// partitions of a QMP set (kQmpPartitions, or a record of the same names with checks of its
// own), their layout checks, the two ways of preparing the host's sector map, the per-socket
// block maps and the special bad-block-mark tables. A scheme class derives from its scheme base
// and from this set and picks the steps its Initialize runs; each step takes the scheme object
// for the host, the geometry and the bad-block lists.
#pragma once
#include "bbm/BBMarkTable.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/mpf/PartitionMap.h"
#include "bbm/mpf/PartitionSet.h"

// The 16 "QMP Partition <n> Start/End/Length" in blocks, all mandatory, Start -1 = absent; an End
// at or beyond the device, other than -1, is refused as it is read.
extern const PartitionSetDesc kQmpPartitions;

class QMPPartitionSet : public PartitionSet {
 public:
  static const ULONG QMP_MAX_PARTITIONS = 16;
  // The optional parameters of the per-byte spare mark table (BuildSpareMarkTable).
  static const BBParamDecl kSpareMarkParams[3];

  // Where the spare mark table puts its marks.
  enum SPARE_MARK_RULE_E {
    MARK_RULE_QMP,     // word 0 (and 5 on small pages), and the offset "Special BB Mark Valid" turns on
    MARK_RULE_NFC,     // as MARK_RULE_QMP, but an 8-bit part with 512-byte pages has word 5 alone
    MARK_RULE_OFFSET,  // the default word and "Bad Block Marker Offset" (on a 16-bit part offset / 2),
                       // always; the offset defaults to 5 on an 8-bit part with 512-byte pages
  };

  // A fixed special mark table: its layout on an 8-bit and on a 16-bit bus.
  struct FixedMarkTable {
    BBMarkTable::Layout m_x8, m_x16;
  };
  // Marks in spare words 0 and 5, the end code at word 6.
  static const FixedMarkTable kShortMarks;

  QMPPartitionSet();
  QMPPartitionSet(const QMPPartitionSet&) = delete;
  QMPPartitionSet& operator=(const QMPPartitionSet&) = delete;

  // Partition index 0 to 15.
  bool IsPartitionUsed(ULONG index) const { return index < QMP_MAX_PARTITIONS && Present(index); }

  SpecialBBMarkTable* m_special_bb_mark;
  BBMarkTable m_mark_table;  // owns the table m_special_bb_mark points to
  PartitionBlockMap* m_blk_map[MAX_SOCKET_NUM];

 protected:
  // A present partition's Start must lie on the device and its data must end on it.
  bool CheckPartitionRange(BadBlockMgr& mgr, ULONG index, const char* source);
  // A present partition, data beyond its End included, must not share a block with an earlier one.
  void CheckPartitionOverlap(BadBlockMgr& mgr, ULONG index, const char* source);
  // What the flagging walk relies on: partitions 1 to k present and no other, ascending, each
  // on the device and clear of the others.
  void CheckContiguousLayout(BadBlockMgr& mgr, const char* source);

  // Walk from partition 16 down to 1 flagging every block outside the partitions' data unused,
  // highest block first, and counting in m_part_gap the blocks before each partition. With
  // device_tail the blocks after partition 16's data are flagged too; with map_update each step
  // ends with the host's map update.
  void FlagOutsideData(BadBlockMgr& mgr, bool device_tail, bool map_update);
  // Every block unused, then each present partition's data blocks used (checked as they come).
  void FlagOnlyData(BadBlockMgr& mgr, const char* source);

  // Gets the maps that are not there yet; a failure is 553 with no_memory (null: the set's text).
  void AllocBlockMaps(BadBlockMgr& mgr, const char* source, const char* no_memory = nullptr);
  // Per-byte mark table with the "Special BB Mark Valid" rules, when there is none yet.
  void BuildSpareMarkTable(BadBlockMgr& mgr, ULONG entries, const char* source, SPARE_MARK_RULE_E rule = MARK_RULE_QMP,
                           const char* width_text = nullptr);
  // Fixed 9-entry table: marks in spare words 0 and 5, when there is none yet.
  void BuildShortMarkTable(BadBlockMgr& mgr, const char* source) { BuildFixedMarkTable(mgr, kShortMarks, source); }
  // The fixed table of the bus width, when there is none yet; another width is 553.
  void BuildFixedMarkTable(BadBlockMgr& mgr, const FixedMarkTable& marks, const char* source);

  // The maps of the present partitions; true when a failed socket was the job's last. The
  // partition at table_index (when below 16) is counted and checked but left to the caller.
  bool MapPartitions(BadBlockMgr& mgr, const PartitionMapRule& rule, const char* source,
                     ULONG table_index = QMP_MAX_PARTITIONS);
  // After a scan: the base check, then the maps unless it ended the power-up; true when no
  // socket is left.
  bool CheckThenMap(BadBlockMgr& mgr, const PartitionMapRule& rule, const char* source) {
    return mgr.BadBlockMgr::BadBlocksReadNotify() || MapPartitions(mgr, rule, source);
  }
  void TranslateFromMaps(const BadBlockMgr& mgr, ULONG blk, ULONG phys[4]) {
    PartitionMapTranslate(m_blk_map, mgr.m_dev_blocks, blk, phys);
  }
  // Gives the maps and the table back to the host.
  void FreePartitionMemory(FlashProgAPI* api);

 private:
  void Flag(BadBlockMgr& mgr, ULONG below, ULONG from) const;  // from - 1 down to below
};

// The per-byte spare mark table of the partition schemes, entries long, with the "Special BB
// Mark Valid" rules (or the offset rule); owned by table. Null after an error (a bus of another
// width is 553 with width_text, null: the set's text).
SpecialBBMarkTable* BuildPartitionSpareMarkTable(BadBlockMgr& mgr, BBMarkTable& table, ULONG entries,
                                                 const char* source,
                                                 QMPPartitionSet::SPARE_MARK_RULE_E rule = QMPPartitionSet::MARK_RULE_QMP,
                                                 const char* width_text = nullptr,
                                                 const BBParamDecl* offset_param = nullptr);
// The offset rule's further mark read under "BB Mark position" (optional) in place of "Bad Block
// Marker Offset".
extern const BBParamDecl kBBMarkPositionParam;
// Gets each of the four maps that is not there yet (m_dev_blocks entries); false after an error,
// 553 with no_memory (null: the set's text).
bool AllocPartitionMaps(BadBlockMgr& mgr, PartitionBlockMap* maps[4], const char* source,
                        const char* no_memory = nullptr);
void FreePartitionMaps(FlashProgAPI* api, PartitionBlockMap* maps[4]);
