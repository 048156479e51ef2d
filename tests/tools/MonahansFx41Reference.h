// What a device must hold after a "Monahans_FX41_MIX" job, worked out from the two sub-schemes'
// rules (no scheme code). With `mon` Monahans blocks at the front and `res` reserved blocks at the
// end, the FlashFX 4.1 sub-scheme serves device blocks mon to blocks - res - 1 as its 0 on: a
// reserve of n x 24 / 1024 of its n blocks, its map pair at its first two reserved image blocks.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FlashFXReference.h"
#include "ReplaceReference.h"

namespace mixfxref {

using replref::Bytes;

struct MixLayout {
  bool ok = false;
  std::vector<std::string> rba_lines;  // the FlashFX sub-scheme's lines of its bad reserved blocks
  e2e::Device dev;
};

// The device of user socket s; `check` writes the relocation table page's check bytes (null:
// none).
inline MixLayout Mix(const Bytes& img, const std::set<uint32_t>& bad, int s, uint32_t mon, uint32_t res,
                     replref::CheckFn check) {
  const ffxref::Area area = {mon, e2e::kBlocks - res - mon};
  // This scheme's image block of map copy 0: the FlashFX area's first reserved block.
  const uint32_t map_block = mon + area.blocks - area.blocks * 24 / 1024;
  // The Monahans sub-scheme sees every bad block: its table lists them all, each with its pool
  // replacement (FFFF inside the pool), and it places the blocks of its own area.
  const replref::MonLayout monl = replref::Monahans(img, bad, res, e2e::kBlocks, check, false);
  // The FlashFX sub-scheme places the rest in its own numbering, shifted by mon.
  const ffxref::Layout ffx = ffxref::FlashFX(img, bad, s, ffxref::V41Spare(), area);
  MixLayout l;
  l.ok = monl.ok && ffx.ok;
  l.rba_lines = ffx.rba_lines;
  l.dev = ffx.dev;
  for (const auto& h : monl.dev.holds)
    if (h.second < mon) l.dev.holds[h.first] = h.second;
  l.dev.pages[e2e::kPages - 1] = monl.dev.pages.at(e2e::kPages - 1);
  // Spare bytes 0 to 7 of both map pages as the target's loader expects them.
  for (uint32_t copy = 0; copy < 2; ++copy) {
    Bytes& map = l.dev.pages.at((map_block + copy) * e2e::kPages);
    const uint8_t spare[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    std::copy(spare, spare + 8, map.begin() + e2e::kMain);
  }
  return l;
}

}  // namespace mixfxref
