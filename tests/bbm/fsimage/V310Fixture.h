// The MTK V310 scheme on the simulated host: an IM file stated in a few lines (tests/tools/
// IMFile.h), the engine's side of the scan, and the scheme's tables.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "bbm/fsimage/BBMgr_MTK_WCT_V310.h"
#include "tools/IMFile.h"

class V310Fixture : public BbmFixture {
 public:
  static constexpr ULONG kId = 0xe8;

  // Boot regions 1-2 and 3 (two list positions reserved); code images 4-6 (the code header
  // block, five reserved), 7-8 (a mapping table), 9-11 (rotated, a mapping table), 12 (U-image),
  // 13 (B-image); an FS image from block 16 with two regions. The list: device blocks 0-3, then
  // 204, 205, ... so that list positions and device blocks differ behind the boot regions.
  static imfile::File StandardFile() {
    imfile::File f;
    f.blocks = 28;
    f.boot = {{1, 2, 0, 0}, {3, 1, 0, 2}};
    f.images = {{4, 3, 0, 5}, {7, 2, 0x01, 0}, {9, 3, 0x40, 0}, {12, 1, 0x10, 0}, {13, 1, 0x80, 0}, {16, 9, 0x04, 0}};
    for (uint32_t i = 0; i < 100; ++i) f.ctrl.push_back(i < 4 ? i : 200 + i);
    // Region A: header block 16, data 17-18 (66 pages), mapped 19-21, groups 0 and 1 alternating
    // over device blocks 500-539, slots from 20. Region B: header 22, data 23, mapped 24, one
    // group over 600-609, slots from 4.
    imfile::Region a{16, 1, 2, 3, 20, 66 * 2048, {}};
    for (uint32_t e = 0; e < 40; ++e) a.map.push_back((500 + e) << 8 | (e % 2));
    imfile::Region b{22, 1, 1, 1, 4, 1000, {}};
    for (uint32_t e = 0; e < 10; ++e) b.map.push_back((600 + e) << 8);
    f.regions = {a, b};
    return f;
  }

 protected:
  void SetUp() override {
    BbmFixture::SetUp();
    file = StandardFile();
  }

  BBMgr_MTK_WCT_V310* V310() { return static_cast<BBMgr_MTK_WCT_V310*>(mgr); }
  BadBlockMgr::BB_SCHEME_PARAMS Params(ULONG bad_max = 20) {
    BadBlockMgr::BB_SCHEME_PARAMS p = BbmFixture::Params();
    p.blk_bad_max = bad_max;
    return p;
  }
  // Loads the file and sets the scheme up; false when that stopped.
  bool Init(BadBlockMgr::BB_SCHEME_PARAMS p) {
    image = file.Build();
    host().SetImage(image, imfile::kPage, imfile::kPages);
    return MakeInitialized(kId, p) != nullptr && host().Exceptions().empty();
  }
  bool Init() { return Init(Params()); }
  std::string LastMessage() { return host().Exceptions().empty() ? "" : host().Exceptions().back().message; }

  ULONG Dev(int dut, ULONG blk) {
    ULONG phys[4];
    mgr->BlockNumTranslate(blk, phys);
    return phys[dut];
  }
  std::vector<ULONG> Devs(int dut, ULONG first, ULONG n) {
    std::vector<ULONG> out;
    for (ULONG b = first; b < first + n; ++b) out.push_back(Dev(dut, b));
    return out;
  }
  bool Logged(const std::string& line) {
    const auto& log = host().EventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  imfile::Bytes ImagePage(ULONG blk, ULONG page) const {
    const auto at = image.begin() + long(blk * imfile::kBlock + page * imfile::kPage);
    return imfile::Bytes(at, at + imfile::kPage);
  }
  // The page the scheme hands out for a socket, and the mode.
  imfile::Bytes Served(ULONG blk, ULONG page, int dut, BadBlockMgr::DATA_MODE_E* mode = nullptr) {
    ImagePageInfo info = WindowOver(image);
    UCHAR* data[4] = {};
    BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_COMMON;
    if (!Run([&] { mgr->PageDataGet(blk, page, m, data, info); }) || !data[dut]) return {};
    if (mode) *mode = m;
    return imfile::Bytes(data[dut], data[dut] + imfile::kPage);
  }

  imfile::File file;
  imfile::Bytes image;
};
