// The FlashFX Pro schemes against the simulated host: built through the registry, initialised
// with a small image, scanned as the engine scans, and their map pages read back as entries.
#pragma once
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../replace/ReplaceFixture.h"
#include "ScanFeed.h"
#include "bbm/remap/BBMgr_Datalight_v3.h"
#include "tools/FlashFXReference.h"

namespace ffx {
const ULONG kV3 = 0x4c, kV41 = 0xd2, kOmap = 0xd4;
const ULONG kMain = 2048, kSpare = 64, kPage = kMain + kSpare, kPages = 64;
const ULONG kFree = 0xFFFFFFFFu, kBad = 0x7FFFFFFEu, kMapBlk = 0x7FFFFFFFu;

using ffxref::DclReference;
}  // namespace ffx

class DatalightFixture : public ReplaceFixture {
 protected:
  BBMgrDatalight_v3* V3() { return static_cast<BBMgrDatalight_v3*>(mgr); }

  // per_dut[k]: the bad blocks of DUT index k, handed over as the engine does after its scan.
  // Answers whether the scheme asked to end power-up; false when unwound.
  bool Scan(const std::vector<std::vector<ULONG>>& per_dut, bool* answer = nullptr) {
    std::vector<ULONG> bad[4];
    for (size_t k = 0; k < per_dut.size() && k < 4; ++k) bad[k] = per_dut[k];
    StdNand::HAND_OVER_E result = StdNand::HAND_OVER_DONE;
    const bool ok = Run([&] { result = scanfeed::Feed(mgr, bad); });
    if (answer) *answer = result == StdNand::HAND_OVER_REFUSED;
    return ok;
  }

  // This part, or the same page on a 16-bit bus (1024 + 32 words).
  BadBlockMgr::BB_SCHEME_PARAMS Geometry(bool wide = false) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    if (wide) p.data_width = 16, p.page_size = 1024, p.spare_size = 32;
    return p;
  }

  // Two blocks of random image pages with the given named values; the scheme initialised.
  BadBlockMgr* Start(ULONG id, const std::map<std::string, ULONG>& values = {},
                     BadBlockMgr::BB_SCHEME_PARAMS p = BadBlockMgr::BB_SCHEME_PARAMS{}) {
    if (!p.flash_api_p) p = Geometry();
    std::mt19937 rng(7);
    image.assign(size_t(2) * ffx::kPages * ffx::kPage, 0);
    for (auto& b : image) b = UCHAR(rng());
    host().SetImage(image, ffx::kPage, ffx::kPages);
    for (const auto& v : values) host().SetValue(v.first, v.second);
    return MakeInitialized(id, p);
  }

  // Map page copy of DUT index dut as the engine receives it.
  std::vector<UCHAR> MapPage(int dut, int copy) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    ImagePageInfo info = WindowOver(image);
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(V3()->m_bmp_img_blk + ULONG(copy), 0, mode, data, info); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    if (!data[dut]) return {};
    return std::vector<UCHAR>(data[dut], data[dut] + V3()->m_page_buf_bytes);
  }

  static ULONG Entry(const std::vector<UCHAR>& page, ULONG k) {
    const UCHAR* p = page.data() + 32 + 4 * k;
    return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16 | ULONG(p[3]) << 24;
  }

  // Every entry of the page: the given ones, all others free.
  static void ExpectEntries(const std::vector<UCHAR>& page, const std::map<ULONG, ULONG>& entries, int copy) {
    ASSERT_EQ(page.size(), ffx::kPage);
    for (ULONG k = 0; k < 504; ++k) {
      const auto it = entries.find(k);
      ASSERT_EQ(Entry(page, k), it == entries.end() ? ffx::kFree : it->second) << "copy " << copy << " entry " << k;
    }
  }

  // Failures the host recorded for DUT index dut.
  int FailuresOf(int dut) {
    int n = 0;
    for (const auto& f : host().Failures()) n += (f.dut_mask >> dut) & 1;
    return n;
  }

  std::vector<UCHAR> image;
};
