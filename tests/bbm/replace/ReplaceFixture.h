// Schemes of the reserved-area family against the simulated host, with the engine's side of
// the bad-block scan: new devices, each bad block once in ascending order with the mask of the
// sockets it is bad on, then the check after the scan.
#pragma once
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../BbmFixture.h"

class ReplaceFixture : public BbmFixture {
 protected:
  // per_dut[k]: the bad blocks of DUT index k. Answers BadBlocksReadNotify; false when unwound.
  bool Scan(const std::vector<std::vector<ULONG>>& per_dut, bool* answer = nullptr) {
    std::set<ULONG> blocks;
    for (const auto& v : per_dut) blocks.insert(v.begin(), v.end());
    bool result = false;
    bool ok = Run([&] {
      mgr->NewDevicesNotify();
      for (ULONG b : blocks) {
        USHORT mask = 0;
        for (size_t k = 0; k < per_dut.size(); ++k)
          if (std::count(per_dut[k].begin(), per_dut[k].end(), b)) mask |= USHORT(1u << k);
        mgr->ReportBadBlock(mask, b);
      }
      result = mgr->BadBlocksReadNotify();
    });
    if (answer) *answer = result;
    return ok;
  }

  static std::vector<ULONG> Range(ULONG first, ULONG n) {
    std::vector<ULONG> v;
    for (ULONG i = 0; i < n; ++i) v.push_back(first + i);
    return v;
  }

  static std::vector<UCHAR> Bytes(const UCHAR* p, size_t n) { return std::vector<UCHAR>(p, p + n); }

  // Event-log lines that begin with prefix.
  std::vector<std::string> LogLines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : host().EventLog())
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
};
