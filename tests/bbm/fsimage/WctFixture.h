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
  // FMD version 5 in mode 1: partition 0 on image blocks 1-2, partitions 1 to 3 on 3-4, 5 and 6,
  // the file system a disk of 5 blocks from image block 8 with one region: block 8 before the
  // table block 9, data blocks 10 to 12, groups 0 and 1, spares from list entry 5 (device blocks
  // 200 to 204, then 210 to 216). The code list (device blocks 0 to 15) lies in block 7.
  void Fmd5RegionJob(const std::vector<ULONG>& list = {}) {
    NewImage(16);
    host().SetValue("FMD Version", 0x500);
    host().SetValue("Feature set", 1);
    SetParts({{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 1, 0, 0}, {6, 1, 0, 0}, {8, 5, 0x04, 0}});
    const ULONG table = 7 * kPages * kMain;  // main-area address
    host().SetValue("Map Table Offset", table);
    for (ULONG i = 0; i < 16; ++i) PutMain32(table + 4 + 4 * i, i);
    const std::vector<ULONG> groups = {0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::vector<ULONG> entries;
    for (ULONG e = 0; e < 12; ++e) entries.push_back((e < 5 ? 200 + e : 205 + e) * 256 + groups[e]);
    PutRegion(8, {1, 2, 12, 3, 0, 5, 0, 64}, list.empty() ? entries : list);
  }

  BBMgr_MTK_WCT* Wct() { return static_cast<BBMgr_MTK_WCT*>(mgr); }
  BadBlockMgr::BB_SCHEME_PARAMS Params(ULONG bad_max = 20) {
    BadBlockMgr::BB_SCHEME_PARAMS p = BbmFixture::Params();
    p.blk_bad_max = bad_max;
    return p;
  }
  bool Init(ULONG bad_max = 20) {
    LoadImage();
    return MakeInitialized(scheme, Params(bad_max)) != nullptr && host().Exceptions().empty();
  }
  // Initialize on the loaded image: with `error`, refused with 553 and that text (answers
  // false); without, set up (answers true).
  bool InitializeRefusing(const char* error, const char* what) {
    if (Make(scheme, Params()) == nullptr) {
      ADD_FAILURE() << what << ": not built";
      return false;
    }
    const bool ok = Run([&] { mgr->Initialize(); });
    if (error) {
      EXPECT_FALSE(ok) << what;
      ExpectLastError(553, error);
      return false;
    }
    EXPECT_TRUE(ok) << what;
    return ok;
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
  ULONG scheme = kId;  // the revision a test runs
};
