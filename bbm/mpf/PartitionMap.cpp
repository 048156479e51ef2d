#include "bbm/mpf/PartitionMap.h"

#include <algorithm>
#include <vector>

#include "lm/LM_Phapi.h"

const PartitionMapRule kPartitionRuleDUT = {.not_enough = "Not enough blocks in partition %d on DUT%d \n",
                                            .end_check = "assert failed: endPart<m_dev_blocks",
                                            .start_check = "assert failed: logBlock>=0"};
const PartitionMapRule kPartitionRuleSKT = {.not_enough = "Not enough blocks in partition %d on SKT %d \n",
                                            .end_check = "assert failed: endPart<m_dev_blocks",
                                            .start_check = "assert failed: logBlock>=0"};
const PartitionMapRule kPartitionRuleSpacedSkt = {.not_enough = "Not enough blocks in partition %d on skt %d \n",
                                                  .end_check = "assert failed: endPart < m_dev_blocks",
                                                  .start_check = "assert failed: logBlock >= 0"};

namespace {
// The in-place fill of a span (PartitionSpan::in_place); false when the socket must fail.
bool FillInPlace(const PartitionSpan& p, const std::vector<ULONG>& sorted, ULONG entries, PartitionBlockMap* map,
                 LONG* owner) {
  if (p.end == PARTITION_MAP_NONE || p.end < p.img_first) return false;
  const uint64_t size = uint64_t(p.end) - p.img_first + 1;
  const uint64_t group = p.group ? p.group : size;
  bool every = true, some = false;
  // Groups past the map hold no device block: the walk stops at the device's end.
  for (uint64_t g = p.img_first; g <= p.end && g < entries; g += group) {
    const uint64_t last = std::min<uint64_t>(g + group - 1, p.end);
    const auto from = std::lower_bound(sorted.begin(), sorted.end(), g);
    const uint64_t bad = uint64_t(std::upper_bound(from, sorted.end(), last) - from);
    const bool kept = p.group_whole ? bad == 0 : bad < last - g + 1;
    every = every && kept;
    some = some || kept;
    for (uint64_t b = g; b <= last && b < entries; ++b) {
      const bool drop = p.group_whole ? bad != 0 : std::binary_search(sorted.begin(), sorted.end(), ULONG(b));
      map[b] = drop ? PARTITION_MAP_NONE : ULONG(b);
      owner[b] = -2;  // a hole is the rule here, never a shortage
    }
  }
  return p.any_group ? some : every;
}
}  // namespace

bool BuildPartitionMaps(BadBlockMgr& mgr, const PartitionSpan* spans, ULONG count, PartitionBlockMap* const maps[4],
                        ULONG* const bad_cnt[4], const PartitionMapRule& rule, const char* source) {
  bool no_socket_left = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    PartitionBlockMap* map = maps[s];
    if (!map) continue;
    if (rule.start_identity) {
      for (ULONG b = 0; b < mgr.m_dev_blocks; ++b) map[b] = b;
    } else {
      std::fill(map, map + mgr.m_dev_blocks, PARTITION_MAP_NONE);
    }
    for (ULONG j = 0; j < count; ++j) bad_cnt[s][j] = 0;

    const BadBlockMgr::BadBlkTable* table = mgr.m_bad_blk_table[s];
    const ULONG stored = table ? mgr.m_bad_blk_cnt[s] : 0;
    // The scan reports bad blocks in ascending order; the fill walks a sorted copy so that a
    // list in any other order still never maps an image block onto a bad block.
    const bool own = rule.to_own && rule.to_device;
    const std::vector<ULONG> sorted = own ? SortedOwnBadBlocks(mgr, s, rule.to_own) : SortedBadBlocks(mgr, s);

    // The span that wrote each entry last, and the partitions whose line has been posted.
    std::vector<LONG> owner(mgr.m_dev_blocks, -1);
    std::vector<bool> short_part(count, false);
    auto fail = [&](ULONG j) {
      short_part[j] = true;
      if (mgr.FailSocketF(ULONG(s), rule.not_enough, int(j), int(BadBlockMgr::SocketNumChange(ULONG(s) + 1))))
        no_socket_left = true;
    };
    ULONG failed_zone = 0;
    for (ULONG j = 0; j < count; ++j) {
      const PartitionSpan& p = spans[j];
      if (!p.present || (p.zone && p.zone == failed_zone)) continue;
      if (p.in_place) {
        if (!FillInPlace(p, sorted, mgr.m_dev_blocks, map, owner.data())) {
          fail(j);
          failed_zone = p.zone;
        }
        continue;
      }
      if (p.one_to_one) {
        for (uint64_t k = p.img_first, d = p.dev_first; k <= uint64_t(p.end) + p.img_shift && k < mgr.m_dev_blocks;
             ++k, ++d) {
          map[k] = std::binary_search(sorted.begin(), sorted.end(), ULONG(d)) ? PARTITION_MAP_NONE : ULONG(d);
          owner[k] = -2;  // a hole is the rule here, never a shortage
        }
        continue;
      }
      ULONG n = 0;
      if (own)
        n = ULONG(std::upper_bound(sorted.begin(), sorted.end(), p.end) -
                  std::lower_bound(sorted.begin(), sorted.end(), p.start));
      for (ULONG i = 0; !own && i < stored; ++i)
        if (table[i].BlkNum >= p.start && table[i].BlkNum <= p.end) ++n;
      bad_cnt[s][j] = n;
      if (int64_t(n) > p.spare) fail(j);
      if (rule.required_bad_line && std::binary_search(sorted.begin(), sorted.end(), rule.required_good) &&
          mgr.FailSocketF(ULONG(s), rule.required_bad_line, int(BadBlockMgr::SocketNumChange(ULONG(s) + 1))))
        no_socket_left = true;
      if (p.count_only) continue;
      if (!(p.end < mgr.m_dev_blocks)) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, source, rule.end_check);
        continue;
      }
      if (LONG(p.img_first) < 0) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, source, rule.start_check);
        continue;
      }
      // Entry k is the (k - img_first + 1)-th good block from dev_first on; in the pair range
      // each pair takes the next two consecutive good blocks from the current candidate.
      uint64_t m = p.dev_first;
      size_t l = 0;
      auto bad = [&](uint64_t b) {
        while (l < sorted.size() && sorted[l] < b) ++l;
        return l < sorted.size() && sorted[l] == b;
      };
      auto put = [&](uint64_t k, uint64_t block) {
        map[k] = block > 0xFFFFFFFFull ? PARTITION_MAP_NONE : own ? rule.to_device(mgr, ULONG(block)) : ULONG(block);
        owner[k] = LONG(j);
      };
      for (ULONG g = 0; g < p.skip_good; ++g, ++m)
        while (bad(m)) ++m;
      const uint64_t last = p.img_count ? uint64_t(p.img_first) + p.img_count - 1 : uint64_t(p.end) + p.img_shift;
      for (uint64_t k = p.img_first; k <= last && k < mgr.m_dev_blocks; ++k) {
        if (p.pairs && k >= p.pair_first && k < p.pair_last) {
          while (bad(m) || bad(m + 1)) m += 2;
          put(k, m);
          put(k + 1, m + 1);
          ++k;
          m += 2;
          continue;
        }
        while (bad(m)) ++m;
        if (p.holes_past_end && m > p.end) {
          map[k] = PARTITION_MAP_NONE;
          owner[k] = -2;
          continue;
        }
        put(k, m);
        ++m;
      }
    }
    for (ULONG k = 0; k < mgr.m_dev_blocks; ++k) {
      if (owner[k] < 0 || short_part[ULONG(owner[k])] || k > spans[owner[k]].checked_last ||
          !mgr.m_flashapi_p->ImageBlockUsedGet(1, k))
        continue;
      const ULONG at = own && map[k] != PARTITION_MAP_NONE ? rule.to_own(mgr, map[k]) : map[k];
      if (map[k] == PARTITION_MAP_NONE || at > spans[owner[k]].end) fail(ULONG(owner[k]));
    }
  }
  return no_socket_left;
}

std::vector<ULONG> SortedBadBlocks(const BadBlockMgr& mgr, int s) {
  const BadBlockMgr::BadBlkTable* table = mgr.m_bad_blk_table[s];
  const ULONG stored = table ? mgr.m_bad_blk_cnt[s] : 0;
  std::vector<ULONG> sorted(stored);
  for (ULONG i = 0; i < stored; ++i) sorted[i] = table[i].BlkNum;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

std::vector<ULONG> SortedOwnBadBlocks(const BadBlockMgr& mgr, int s, ULONG (*to_own)(const BadBlockMgr&, ULONG)) {
  std::vector<ULONG> own = SortedBadBlocks(mgr, s);
  for (ULONG& b : own) b = to_own(mgr, b);
  std::sort(own.begin(), own.end());
  return own;
}

ULONG MapTopDown(const std::vector<ULONG>& sorted_bad, const TopDownBlock* blocks, ULONG count, ULONG floor,
                 ULONG max_shift, PartitionBlockMap* map) {
  int64_t below = INT64_MAX;  // the block taken before, exclusive
  for (ULONG k = 0; k < count; ++k) {
    int64_t d = std::min<int64_t>(blocks[k].ceiling, below - 1);
    while (d >= int64_t(floor) && std::binary_search(sorted_bad.begin(), sorted_bad.end(), ULONG(d))) --d;
    if (d < int64_t(floor) || int64_t(blocks[k].img) - d > int64_t(max_shift)) return k;
    map[blocks[k].img] = ULONG(d);
    below = d;
  }
  return count;
}

void PartitionMapTranslate(PartitionBlockMap* const maps[4], ULONG entries, ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = maps[s] && blk < entries ? maps[s][blk] : PARTITION_MAP_NONE;
}
