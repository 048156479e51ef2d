// The FlashFX Pro 3.3 schemes against the simulated host: set up with named values, scanned as
// the engine scans, and their header pages read back through a window over the header block.
#pragma once
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../replace/ReplaceFixture.h"
#include "bbm/remap/BBMgr_Datalight_v33.h"
#include "tools/FlashFXReference.h"

namespace ffx33 {
const ULONG kV33 = 0xce, kBcm = 0xd0;
}  // namespace ffx33

class DatalightV33Fixture : public ReplaceFixture {
 protected:
  BBMgrDatalight_v33* V33() { return static_cast<BBMgrDatalight_v33*>(mgr); }

  BadBlockMgr* Start(ULONG id, const std::map<std::string, ULONG>& values = {},
                     BadBlockMgr::BB_SCHEME_PARAMS p = BadBlockMgr::BB_SCHEME_PARAMS{}) {
    if (!p.flash_api_p) p = Params();
    for (const auto& v : values) host().SetValue(v.first, v.second);
    m_page_bytes = (p.page_size + p.spare_size) * (p.data_width / 8);
    m_pages = p.pages_per_blk;
    return MakeInitialized(id, p);
  }

  // The image block's pages (random bytes, the spare included), as the window the engine gives.
  std::vector<UCHAR>& BlockImage(ULONG blk) {
    auto& b = m_blocks[blk];
    if (b.empty()) {
      std::mt19937 rng(blk);
      b.resize(size_t(m_page_bytes) * m_pages);
      for (auto& v : b) v = UCHAR(rng());
    }
    return b;
  }
  std::vector<UCHAR> ImagePage(ULONG blk, ULONG page) {
    const auto& b = BlockImage(blk);
    return std::vector<UCHAR>(b.begin() + long(page * m_page_bytes), b.begin() + long((page + 1) * m_page_bytes));
  }

  // The page as the engine receives it for DUT index dut; mode answered in *mode.
  std::vector<UCHAR> Page(ULONG blk, ULONG page, int dut, BadBlockMgr::DATA_MODE_E* mode = nullptr) {
    std::vector<UCHAR>& bytes = BlockImage(blk);
    ImagePageInfo info = WindowOver(bytes);
    const uint64_t offset = uint64_t(blk) * m_pages * m_page_bytes;
    info.ImageOffsetLo = ULONG(offset), info.ImageOffsetHi = ULONG(offset >> 32);
    BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, m, data, info); }));
    if (mode) *mode = m;
    const UCHAR* p = data[m == BadBlockMgr::DATA_MODE_PER_DUT ? dut : 0];
    return p ? std::vector<UCHAR>(p, p + m_page_bytes) : std::vector<UCHAR>{};
  }
  std::vector<UCHAR> HeaderPage(int dut) { return Page(mgr->m_img_blocks - 2, 0, dut); }

  int FailuresOf(int dut) {
    int n = 0;
    for (const auto& f : host().Failures()) n += (f.dut_mask >> dut) & 1;
    return n;
  }

  ULONG m_page_bytes = 2112, m_pages = 64;
  std::map<ULONG, std::vector<UCHAR>> m_blocks;
};
