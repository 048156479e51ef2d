// Schemes of the reserved-area family against the simulated host.
#pragma once
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../BbmFixture.h"

class ReplaceFixture : public BbmFixture {
 protected:
  static std::vector<UCHAR> Bytes(const UCHAR* p, size_t n) { return std::vector<UCHAR>(p, p + n); }

  // Event-log lines that begin with prefix.
  std::vector<std::string> LogLines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : host().EventLog())
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
};
