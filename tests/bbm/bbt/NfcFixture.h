// The controller partition schemes on the simulated host: set up over a partition list, the
// scan's bad blocks handed over, image pages fetched, the event log and the host's map read.
#pragma once
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../mpf/MpfFixture.h"
#include "ScanFeed.h"

class NfcFixture : public MpfFixture {
 protected:
  static constexpr ULONG kPageBytes = 2112;

  // Built and set up over parts; false when Initialize was refused.
  bool SetUpScheme(ULONG id, const std::vector<Part>& parts, const BadBlockMgr::BB_SCHEME_PARAMS& p) {
    SetPartitions(parts);
    AllBlocksUsed();
    if (!Make(id, p)) return false;
    return Run([&] { mgr->Initialize(); });
  }
  bool SetUpScheme(ULONG id, const std::vector<Part>& parts) { return SetUpScheme(id, parts, Params()); }
  // The scan's bad blocks handed over with the scheme's notification: 1 when it said no socket
  // is left, -1 when it was unwound.
  int Scan(const std::vector<ULONG> (&bad)[4]) {
    StdNand::HAND_OVER_E r = StdNand::HAND_OVER_DONE;
    if (!Run([&] { r = scanfeed::Feed(mgr, bad); })) return -1;
    return r == StdNand::HAND_OVER_REFUSED ? 1 : 0;
  }
  std::set<ULONG> Used() {
    std::set<ULONG> out;
    for (ULONG b = 0; b < 1024; ++b)
      if (host().BlockUsed(1, b)) out.insert(b);
    return out;
  }
  bool Logged(const std::string& line) {
    const auto& log = host().EventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // Page `page` of image block blk with the image's bytes `image` (one page).
  bool Page(ULONG blk, ULONG page, std::vector<UCHAR>& image, BadBlockMgr::DATA_MODE_E& mode, UCHAR* data[4]) {
    ImagePageInfo info = WindowOver(image);
    const uint64_t at = (uint64_t(blk) * 64 + page) * kPageBytes;
    info.ImageOffsetLo = ULONG(at);
    info.ImageOffsetHi = ULONG(at >> 32);
    return Run([&] { mgr->PageDataGet(blk, page, mode, data, info); });
  }
};
