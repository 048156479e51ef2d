// The multi-bad-block schemes on the simulated host: their partitions ("ALG_MBBS: Partition <n>
// Start/Length/Size", numbered from 0, a field left out when all ones) and their map entries.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "MpfFixture.h"

struct MbbsPart {
  ULONG start, length, size;
};

class MbbsFixture : public MpfFixture {
 protected:
  static const ULONG kNotGiven = 0xFFFFFFFFu;
  void SetMbbs(const std::vector<MbbsPart>& parts) {
    for (unsigned i = 0; i < parts.size(); ++i) {
      const std::string pre = "ALG_MBBS: Partition " + std::to_string(i);
      if (parts[i].start != kNotGiven) host().SetValue(pre + " Start", parts[i].start);
      if (parts[i].length != kNotGiven) host().SetValue(pre + " Length", parts[i].length);
      if (parts[i].size != kNotGiven) host().SetValue(pre + " Size", parts[i].size);
    }
  }
  // Entries first to first + n - 1 of DUT index dut's map.
  std::vector<ULONG> Entries(int dut, ULONG first, ULONG n) {
    const PartitionBlockMap* map = dynamic_cast<QMPPartitionSet&>(*mgr).m_blk_map[dut];
    return std::vector<ULONG>(map + first, map + first + n);
  }
};

// first, first + 1, ... n of them.
inline std::vector<ULONG> Seq(ULONG first, ULONG n) {
  std::vector<ULONG> out;
  for (ULONG k = 0; k < n; ++k) out.push_back(first + k);
  return out;
}
// v with the entries at the given places replaced.
inline std::vector<ULONG> With(std::vector<ULONG> v, std::initializer_list<std::pair<ULONG, ULONG>> at) {
  for (auto [k, value] : at) v[k] = value;
  return v;
}
