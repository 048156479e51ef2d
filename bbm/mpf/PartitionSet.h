// The partitions a job gives as one described set. A PartitionSetDesc record states the set:
// the parameter names and their numbering, the fields each partition has and whether they are
// mandatory, the count parameter and the largest count, the unit with its rounding to blocks,
// and the layout checks with their texts. A PartitionSet reads a record's parameters (through
// ReadParams), runs its checks and hands the map builder its spans.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/mpf/PartitionMap.h"

class PartitionSet;

// The fields a partition may have; a set reads its fields in this order.
// Read in this order for each partition. PART_CODE is a flag word read before the attribute
// (a code partition's flag), named by the record.
enum PART_FIELD_E { PART_START, PART_END, PART_LENGTH, PART_SIZE, PART_CODE, PART_ATTRIBUTE, PART_MAX_BLKS, PART_FIELD_COUNT };
constexpr unsigned PartBit(PART_FIELD_E f) { return 1u << f; }
constexpr unsigned kPartStartEndLength = PartBit(PART_START) | PartBit(PART_END) | PartBit(PART_LENGTH);

// The unit of Start, End and Length, and how each becomes a block.
enum PART_UNIT_E {
  PART_UNIT_BLOCKS,  // taken as given
  PART_UNIT_PAGES,   // Start and End: the block holding that page; Length: whole blocks, rounded up
  PART_UNIT_BYTES,   // Start: the block holding it; End (a last byte): the last block wholly up to it,
                     // all ones when none is; Length: whole blocks, rounded up
};

// One layout check of partition i; a refusal is error 553 with text, formatted with the values
// the check names; false then.
typedef bool (*PartitionCheckFn)(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text,
                                 const char* source);
struct PartitionCheck {
  PartitionCheckFn m_check = nullptr;
  const char* m_text = nullptr;
};

// A described set, written by field name with only what differs from these defaults (the
// 16 "QMP Partition <n> Start/End/Length" in blocks, all mandatory).
struct PartitionSetDesc {
  const char* m_pattern = "QMP Partition %u %s";  // a parameter's name: the partition's number, the field's
  ULONG m_first = 1;                              // number of the first partition
  unsigned m_fields = kPartStartEndLength;        // PartBit of each field
  bool m_mandatory = true;                        // every field must be given; else an absent one is 0
  // Largest count, and the partitions the declared parameter list (FieldParams) names.
  ULONG m_max = 16;
  // The count may go up to the device's block count instead; the partitions beyond m_max are
  // named as they are read.
  bool m_max_dev_blocks = false;
  // The count parameter; without a name every set has m_max partitions.
  BBParamDecl m_count = {.m_name = nullptr, .m_mandatory = false};
  const char* m_count_text = nullptr;  // refuses a count of 0 or above m_max: count, m_max
  PART_UNIT_E m_unit = PART_UNIT_BLOCKS;
  bool m_absent = false;  // a Start of all ones leaves a partition out
  // Given with m_absent: a partition lacking one of its fields is left out, every field all
  // ones; the fields after the missing one are not read.
  bool m_all_or_absent = false;
  // A field's word in the parameter names where it differs from the default one (Start, End,
  // Length, Size, Code, Attribute, Max Blks); null: the default.
  const char* m_words[PART_FIELD_COUNT] = {};
  // Given: the layout checks pass over a partition whose End is all ones, and refuse one that
  // has a Start without an End with this text.
  const char* m_no_end_text = nullptr;
  PartitionCheck m_read_checks[4] = {};    // each partition as soon as it is read, in order
  PartitionCheck m_layout_checks[5] = {};  // after every partition is read, partition by partition
};

// The texts the QMP and SMP sets share.
namespace partition_texts {
inline constexpr char kStartInvalid[] = "Partition Start Address is invalid value.";
inline constexpr char kLengthInvalid[] = "Partition Length is invalid value.";
inline constexpr char kOverlap[] = "Partitions overlap.";
inline constexpr char kOrder[] = "Partitions must follow each other in ascending order from partition 1 on.";
inline constexpr char kEndBeyond[] = "Partition End Address exceeds device size.";
inline constexpr char kNoPartitionTable[] = "Unable to allocate the partition table for %u partitions.";
}  // namespace partition_texts

// The layout checks of the partition sets; the values each text is given follow the check.
namespace partition_checks {
// Start on the device (Start of an absent partition passes).
bool StartOnDevice(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source);
// The data (Start + Length) ending on the device: Length's name, Length, Start, the device's blocks.
bool DataOnDevice(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source);
// End on the device (an End of all ones passes in a set with absent partitions): End's name.
bool EndOnDevice(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source);
// End not all ones, the rounding's mark of an End before the first whole block: End's name, End as given.
bool EndCoversABlock(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source);
// Length within End - Start + 1.
bool Length(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source);
// Partition i, data beyond its End included, clear of every present partition before it.
bool Overlap(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source);
// Start after the last block partition i - 1 claims (its End or its data's last block, whichever
// is later): Start's name, Start, that block.
bool AfterPrevious(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source);
// Partitions 0 to i in ascending order of Start (those left out aside).
bool Ascending(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source);
// Start not after End.
bool StartNotAfterEnd(BadBlockMgr& mgr, const PartitionSet& set, ULONG i, const char* text, const char* source);
}  // namespace partition_checks

class PartitionSet {
 public:
  // The largest count of a record with a fixed limit, and the partitions every set holds from
  // the start; a set of more grows its storage to its count as it reads them.
  static const ULONG kMaxPartitions = 28;
  static const ULONG PART_ABSENT = 0xFFFFFFFFu;

  // The field parameters of a record's m_max partitions, field by field and partition by
  // partition in reading order, mandatory as the record says; built once for each pattern,
  // numbering, fields and count. The second form names at least count partitions.
  static const std::vector<BBParamDecl>& FieldParams(const PartitionSetDesc& desc);
  static const std::vector<BBParamDecl>& FieldParams(const PartitionSetDesc& desc, ULONG count);
  static const char* ParamName(const PartitionSetDesc& desc, ULONG i, PART_FIELD_E field);

  // Reads the count (the record's count parameter, or m_max) and the partitions, then runs the
  // layout checks; false after an error.
  bool ReadPartitions(BadBlockMgr& mgr, const PartitionSetDesc& desc, const char* source);
  // The same for a count the scheme read itself; each partition, read and checked, is handed to
  // read_one (when given) before the next one is read.
  bool ReadPartitions(BadBlockMgr& mgr, const PartitionSetDesc& desc, ULONG count, const char* source,
                      const std::function<void(ULONG)>& read_one = nullptr);

  // Storage for count partitions (never fewer than kMaxPartitions), the values kept; a failed
  // allocation is 553 with kNoPartitionTable. False then.
  bool Hold(BadBlockMgr& mgr, ULONG count, const char* source);

  // Partition i (from 0) read and not left out.
  bool Present(ULONG i) const {
    return i < m_part_num && !(m_desc && m_desc->m_absent && m_part_start[i] == PART_ABSENT);
  }
  // A partition with the record's absent Start.
  bool Absent(ULONG i) const { return m_desc && m_desc->m_absent && m_part_start[i] == PART_ABSENT; }
  const char* Name(ULONG i, PART_FIELD_E field) const { return ParamName(*m_desc, i, field); }
  uint64_t DataEnd(ULONG i) const { return uint64_t(m_part_start[i]) + m_part_length[i]; }
  // The last block partition i claims: its End or its data's last block, whichever is later.
  int64_t LastClaimed(ULONG i) const;

  // Partition i as the map builder takes it: its blocks Start to End, filled from Start, with
  // the unsigned End - Start + 1 - Length spare blocks.
  PartitionSpan Span(ULONG i) const;
  // Every socket's map over the spans, the bad-block counts into m_part_bad_cnt; true when a
  // failed socket was the job's last.
  bool MapSpans(BadBlockMgr& mgr, const PartitionSpan* spans, ULONG count, PartitionBlockMap* const maps[4],
                const PartitionMapRule& rule, const char* source);

  const PartitionSetDesc* m_desc = nullptr;  // the record last read
  ULONG m_part_num = 0;                      // partitions read
  // In blocks; Size: End - Start + 1 when the record has an End, else as given. Each holds
  // kMaxPartitions entries, or the count read when that is more.
  std::vector<ULONG> m_part_start = std::vector<ULONG>(kMaxPartitions);
  std::vector<ULONG> m_part_end = std::vector<ULONG>(kMaxPartitions);
  std::vector<ULONG> m_part_length = std::vector<ULONG>(kMaxPartitions);
  std::vector<ULONG> m_part_size = std::vector<ULONG>(kMaxPartitions);
  std::vector<ULONG> m_part_code = std::vector<ULONG>(kMaxPartitions);
  std::vector<ULONG> m_part_attr = std::vector<ULONG>(kMaxPartitions);
  std::vector<ULONG> m_part_max_blks = std::vector<ULONG>(kMaxPartitions);
  // The values as the job gave them.
  std::vector<std::array<ULONG, PART_FIELD_COUNT>> m_part_given =
      std::vector<std::array<ULONG, PART_FIELD_COUNT>>(kMaxPartitions);
  std::vector<ULONG> m_part_bad_cnt[MAX_SOCKET_NUM] = {
      std::vector<ULONG>(kMaxPartitions), std::vector<ULONG>(kMaxPartitions), std::vector<ULONG>(kMaxPartitions),
      std::vector<ULONG>(kMaxPartitions)};
  std::vector<ULONG> m_part_gap = std::vector<ULONG>(kMaxPartitions);

 private:
  bool Run(BadBlockMgr& mgr, const PartitionCheck* checks, size_t n, ULONG i, const char* source) const;
  std::vector<ULONG>& Field(PART_FIELD_E field);
};
