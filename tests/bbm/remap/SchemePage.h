// A page as a scheme hands it to the engine: its data mode and the four socket entries.
#pragma once
#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/SimHost.h"

struct SchemePage {
  bool ok = false;  // false: the call was unwound
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  UCHAR* data[4] = {};
  std::vector<uint8_t> Of(int dut, size_t bytes) const { return std::vector<uint8_t>(data[dut], data[dut] + bytes); }
};

// The scheme's PageDataGet over the host's image window, at the operation boundary.
inline SchemePage PageOf(BadBlockMgr* mgr, sim::SimHost& host, ULONG blk, ULONG page) {
  SchemePage o;
  ImagePageInfo info = host.ImageWindow();
  o.ok = host.Call("op", [&] {
    mgr->PageDataGet(blk, page, o.mode, o.data, info);
    return 0;
  }) == 0;
  return o;
}
