// The MTK WCT scheme on the simulated host: its partition parameters from a short list, an
// image built in place (raw pages of 2,048 + 64 bytes), and the engine's side of the scan.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "ScanFeed.h"
#include "bbm/fsimage/BBMgr_MTK_WCT.h"

struct WctPart {
  ULONG start, size, attr, max_blks;
};

class WctFixture : public BbmFixture {
 public:
  static constexpr ULONG kId = 0xb2;
  static constexpr ULONG kMain = 2048, kPage = 2112, kPages = 64;
  static constexpr size_t kBlockBytes = size_t(kPage) * kPages;

 protected:

  void SetParts(const std::vector<WctPart>& parts) {
    host().SetValue("Max Partitions", ULONG(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string pre = "MTK Partition " + std::to_string(i);
      host().SetValue(pre + " Start", parts[i].start);
      host().SetValue(pre + " Size", parts[i].size);
      host().SetValue(pre + " Attribute", parts[i].attr);
      host().SetValue(pre + " Max Blks", parts[i].max_blks);
    }
  }
  // An erased image of `blocks` blocks; every block starts used, as the host marks a data file.
  void NewImage(ULONG blocks) { image.assign(blocks * kBlockBytes, 0xFF); }
  void Put32(size_t offset, ULONG v) {
    for (int i = 0; i < 4; ++i) image[offset + size_t(i)] = UCHAR(v >> (8 * i));
  }
  // At a main-area byte address: the spare areas of the pages crossed do not count.
  void PutMain32(size_t addr, ULONG v) {
    for (int i = 0; i < 4; ++i) image[(addr + size_t(i)) / kMain * kPage + (addr + size_t(i)) % kMain] = UCHAR(v >> (8 * i));
  }
  // An FMD version 5 region at image block b: header words and its block list.
  void PutRegion(ULONG b, std::vector<ULONG> words, const std::vector<ULONG>& list) {
    words.resize(12, 0);
    for (size_t i = 0; i < 12; ++i) Put32(b * kBlockBytes + 4 * i, words[i]);
    for (size_t e = 0; e < list.size(); ++e) Put32(b * kBlockBytes + 48 + 4 * e, list[e]);
  }
  void LoadImage() { host().SetImage(image, kPage, kPages); }

  BBMgr_MTK_WCT* Wct() { return static_cast<BBMgr_MTK_WCT*>(mgr); }
  BadBlockMgr::BB_SCHEME_PARAMS Params(ULONG bad_max = 20) {
    BadBlockMgr::BB_SCHEME_PARAMS p = BbmFixture::Params();
    p.blk_bad_max = bad_max;
    return p;
  }
  bool Init(ULONG bad_max = 20) {
    LoadImage();
    return MakeInitialized(kId, Params(bad_max)) != nullptr && host().Exceptions().empty();
  }
  // The scan's bad blocks of DUT index k in per_dut[k], as the engine hands them over. Answers
  // BadBlocksReadNotify (1: the host refused a failure); -1 when unwound.
  int Scan(const std::vector<std::vector<ULONG>>& per_dut) {
    std::vector<ULONG> bad[4];
    for (size_t k = 0; k < per_dut.size(); ++k) bad[k] = per_dut[k];
    StdNand::HAND_OVER_E answer = StdNand::HAND_OVER_DONE;
    if (!Run([&] { answer = scanfeed::Feed(mgr, bad); })) return -1;
    return answer == StdNand::HAND_OVER_REFUSED ? 1 : 0;
  }
  std::vector<uint8_t> image;
};
