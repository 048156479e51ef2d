// The MTK V310 scheme on the simulated host: an IM file stated in a few lines (tests/tools/
// IMFile.h), the engine's side of the scan, and the scheme's tables.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "GeometryJob.h"
#include "bbm/fsimage/BBMgr_MTK_WCT_V310.h"
#include "tools/IMFile.h"

class V310Fixture : public BbmFixture {
 public:
  static constexpr ULONG kId = 0xe8;


 protected:
  void SetUp() override {
    BbmFixture::SetUp();
    file = imfile::Standard();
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
  // On a x16 part: the file says so, and the image holds each 16-bit pair exchanged.
  bool InitX16() {
    file.ioWidth = 16;
    image = file.Build();
    for (size_t i = 0; i + 1 < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    host().SetImage(image, imfile::kPage, imfile::kPages);
    return MakeInitialized(kId, geometry::SchemeParams(geometry::X16(), &host())) != nullptr &&
           host().Exceptions().empty();
  }
  std::string LastMessage() { return host().Exceptions().empty() ? "" : host().Exceptions().back().message; }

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
