// Partition schemes on the simulated host: the 48 partition parameters from a short list, the
// host's sector map.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "bbm/mpf/QMPPartitionSet.h"

struct Part {
  ULONG start, end, length;
};
// A partition that the job leaves out.
const Part kAbsent = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};

inline std::set<ULONG> BlockSet(ULONG first, ULONG last) {
  std::set<ULONG> out;
  for (ULONG b = first; b <= last; ++b) out.insert(b);
  return out;
}
inline std::set<ULONG> Union(std::initializer_list<std::set<ULONG>> sets) {
  std::set<ULONG> out;
  for (const auto& s : sets) out.insert(s.begin(), s.end());
  return out;
}

class MpfFixture : public BbmFixture {
 protected:
  // Partitions 1 to parts.size() as given, the rest absent, named "<prefix> Partition <n> ...".
  void SetPartitions(const std::vector<Part>& parts, const std::string& prefix = "QMP") {
    for (unsigned n = 1; n <= 16; ++n) {
      const Part p = n <= parts.size() ? parts[n - 1] : kAbsent;
      const std::string pre = prefix + " Partition " + std::to_string(n);
      host().SetValue(pre + " Start", p.start);
      host().SetValue(pre + " End", p.end);
      host().SetValue(pre + " Length", p.length);
    }
  }
  // Every block used, as a host map before the scheme touches it.
  void AllBlocksUsed(ULONG blocks = 1024) {
    for (ULONG b = 0; b < blocks; ++b) host().ImageBlockUsedSet(1, b, true);
  }
  std::set<ULONG> UnusedBlocks(ULONG blocks = 1024) {
    std::set<ULONG> out;
    for (ULONG b = 0; b < blocks; ++b)
      if (!host().BlockUsed(1, b)) out.insert(b);
    return out;
  }
  BadBlockMgr::BB_SCHEME_PARAMS Params(ULONG bad_max = 40) {
    BadBlockMgr::BB_SCHEME_PARAMS p = BbmFixture::Params();
    p.blk_bad_max = bad_max;
    return p;
  }
  // Builds the scheme over a host map of used blocks and runs Initialize: with message null it
  // must take the job, else end it with 553 and that message before any block is flagged (with
  // before_flagging; else at any step).
  void ExpectInitialize(ULONG id, const BadBlockMgr::BB_SCHEME_PARAMS& p, const char* message,
                        bool before_flagging = true) {
    AllBlocksUsed();
    ASSERT_NE(Make(id, p), nullptr);
    const bool ok = Run([&] { mgr->Initialize(); });
    if (!message) {
      EXPECT_TRUE(ok) << host().Exceptions().back().message;
      return;
    }
    EXPECT_FALSE(ok);
    ExpectLastError(553, message);
    if (before_flagging) {
      EXPECT_TRUE(UnusedBlocks().empty());
    }
  }
  std::vector<USHORT> Table(const SpecialBBMarkTable* t, size_t n) {
    return t ? std::vector<USHORT>(t, t + n) : std::vector<USHORT>();
  }
};
