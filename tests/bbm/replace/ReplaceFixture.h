// Schemes of the reserved-area family against the simulated host, fed the scan's bad blocks
// through the engine's hand-over.
#pragma once
#include <string>
#include <vector>

#include "../BbmFixture.h"

class ReplaceFixture : public BbmFixture {
 protected:
  // per_dut[k]: the bad blocks of DUT index k. Answers BadBlocksReadNotify; false when unwound.
  bool Scan(const std::vector<std::vector<ULONG>>& per_dut, bool* answer = nullptr) {
    const int fed = Feed(per_dut);
    if (answer) *answer = fed == 1;
    return fed >= 0;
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
