// The partition map builder shared by every scheme that skips bad blocks inside partitions.
// A scheme describes its partitions as spans (in device blocks, whatever unit its parameters
// use) and names its messages in a rule; the builder fills one PartitionBlockMap per socket,
// counts each partition's bad blocks and fails the sockets whose partitions run out of spare
// blocks.
#pragma once
#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"

// One 32-bit entry per image block: the device block that receives it, all ones outside
// every partition.
typedef ULONG PartitionBlockMap;

const ULONG PARTITION_MAP_NONE = 0xFFFFFFFFu;

struct PartitionSpan {
  bool present;
  ULONG start, end;   // device blocks whose bad blocks the partition absorbs, end inclusive
  ULONG img_first;    // first map entry the partition fills; it fills img_first..end
  ULONG dev_first;    // device block that receives img_first when no block is bad
  int64_t spare;      // bad blocks the partition absorbs; more fail the socket
  // Counted and checked only: the scheme places the partition's blocks itself (MapTopDown).
  bool count_only = false;
  // Entries pair_first..pair_last (an even count inside img_first..end) are filled two at a
  // time: each image pair goes onto the next two consecutive good blocks.
  bool pairs = false;
  ULONG pair_first = 0, pair_last = 0;
  // Image numbering ahead of the device's by img_shift blocks: entries img_first to
  // end + img_shift are filled (entries past the map are left out).
  ULONG img_shift = 0;
  // One to one with holes: entry k is device block dev_first + (k - img_first) itself, all ones
  // where that block is bad on the socket; nothing is skipped, counted or checked.
  bool one_to_one = false;
  // In place by groups: entries img_first..end are their own device blocks, walked in groups
  // of group blocks from img_first (0: the whole span one group; the last group ends at end).
  // An entry is all ones where its block is bad or, with group_whole, where its group holds a
  // bad block. A group left with no block fails the socket (with any_group: only when every
  // group is), and so does an empty span (end below img_first, or all ones). Nothing beyond
  // the map is written.
  bool in_place = false;
  ULONG group = 0;
  bool group_whole = false;
  bool any_group = false;
  // Spans of one zone (nonzero): after an in-place span fails a socket, the later spans of its
  // zone are left all ones on that socket.
  ULONG zone = 0;
  // Entries above checked_last are the scheme's own (it places them after the fill): a used one
  // is not failed for landing past the span's End.
  ULONG checked_last = PARTITION_MAP_NONE;
  // The skip fill over entries of its own count: with img_count nonzero it fills entries
  // img_first to img_first + img_count - 1 (whatever end and img_shift say), after passing over
  // the first skip_good good blocks from dev_first. With holes_past_end an entry whose block
  // would lie past end stays all ones: a hole of the rule, never a shortage.
  ULONG img_count = 0;
  ULONG skip_good = 0;
  bool holes_past_end = false;
};

struct PartitionMapRule {
  const char* not_enough;   // event-log line: partition index from 0, socket number
  const char* end_check;    // code 32 texts of the two invariants of a span
  const char* start_check;
  // Every entry starts as its own block rather than all ones (blocks outside the partitions
  // stay where they are).
  bool start_identity = false;
  // A device block each counted partition needs good: when it is bad on a socket, the line
  // (socket number) is posted and the socket fails, after that partition's count check.
  ULONG required_good = PARTITION_MAP_NONE;
  const char* required_bad_line = nullptr;
  // Partitions in a numbering of their own (image blocks are that numbering's blocks): the bad
  // blocks are taken in it (to_own of each device block), spans are walked in it, and each map
  // value is the device block of the own block (to_device). Both null: device numbering.
  ULONG (*to_own)(const BadBlockMgr& mgr, ULONG dev_block) = nullptr;
  ULONG (*to_device)(const BadBlockMgr& mgr, ULONG own_block) = nullptr;
};

// "Not enough blocks in partition %d on DUT%d \n" and the partition set's invariant texts.
extern const PartitionMapRule kPartitionRuleDUT;
// The same with the "SKT %d" form of the line.
extern const PartitionMapRule kPartitionRuleSKT;
// "Not enough blocks in partition %d on skt %d \n" and the invariant texts with spaces around
// their operators.
extern const PartitionMapRule kPartitionRuleSpacedSkt;

// Spare blocks of a partition of size blocks holding length data blocks, compared as the
// Qualcomm scheme (0x1a) compares them: unsigned, so a length above the size never fails a socket.
inline int64_t PartitionSpareUnsigned(ULONG size, ULONG length) { return int64_t(ULONG(size - length)); }

// Builds every socket's map (maps[s], m_dev_blocks entries; a null map is passed over) over
// count spans and stores partition j's bad-block count in bad_cnt[s][j]. A block the job
// programs (used in the host's map) must land inside the partition that mapped it last: one
// that lands past its End fails the socket with the partition's line, as too few spare blocks
// do, once per partition. Answers true when a failed socket was the last one the job had.
bool BuildPartitionMaps(BadBlockMgr& mgr, const PartitionSpan* spans, ULONG count, PartitionBlockMap* const maps[4],
                        ULONG* const bad_cnt[4], const PartitionMapRule& rule, const char* source);

// Socket s's stored bad blocks, ascending and each once, whatever order they were reported in.
std::vector<ULONG> SortedBadBlocks(const BadBlockMgr& mgr, int s);
// The same in a numbering of the partitions' own (to_own of each), ascending.
std::vector<ULONG> SortedOwnBadBlocks(const BadBlockMgr& mgr, int s, ULONG (*to_own)(const BadBlockMgr&, ULONG));

// One image block placed from the top of the device down, and the highest device block it may take.
struct TopDownBlock {
  ULONG img;
  ULONG ceiling;
};
// Places blocks[0..count-1] in order into map: each takes the highest good device block (not in
// sorted_bad) at or below its ceiling and below the block taken before it, at or above floor, and
// at most max_shift below its own number. Answers how many were placed before one found none.
ULONG MapTopDown(const std::vector<ULONG>& sorted_bad, const TopDownBlock* blocks, ULONG count, ULONG floor,
                 ULONG max_shift, PartitionBlockMap* map);

// phys[s] = entry blk of socket s's map (entries long); all ones where a map is missing or
// blk lies beyond it, which the engine refuses as a block outside the device.
void PartitionMapTranslate(PartitionBlockMap* const maps[4], ULONG entries, ULONG blk, ULONG phys[4]);
