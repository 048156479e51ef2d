#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "BbmFixture.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "lm/LM_Phapi.h"

class SchemeTest : public BbmFixture {
 protected:
  BBMgr_Skip* Skip() { return static_cast<BBMgr_Skip*>(mgr); }
};

// ---------------------------------------------------------------- skip translation

struct SkipCase {
  const char* what;
  std::vector<std::vector<ULONG>> bad;  // per DUT index
  ULONG start, blk;
  std::vector<ULONG> phys;              // per DUT; empty: error 40
};
std::ostream& operator<<(std::ostream& os, const SkipCase& c) { return os << c.what; }

class SkipTranslation : public SchemeTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipTranslation, LandsOnTheGoodBlockOfTheSameRank) {
  const SkipCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.blk_bad_max = 40;
  ASSERT_NE(MakeInitialized(1, p), nullptr);
  ASSERT_GE(Feed(c.bad), 0);
  ULONG phys[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
  bool ok = Run([&] { Skip()->BlockNumTranslate(c.blk, phys, c.start); });
  ULONG base[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
  bool base_ok = Run([&] { mgr->BlockNumTranslate_Skip(c.blk, base, c.start); });
  if (c.phys.empty()) {
    EXPECT_FALSE(ok);
    ExpectLastError(40, "");
    EXPECT_FALSE(host().Exceptions().back().has_message);
    EXPECT_FALSE(base_ok);  // every socket is active here
    return;
  }
  ASSERT_TRUE(ok);
  ASSERT_TRUE(base_ok);
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), c.phys);
  EXPECT_EQ(std::vector<ULONG>(base, base + 4), c.phys);
  if (c.start == 0) {
    ULONG two[4] = {};
    ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(c.blk, two); }));
    EXPECT_EQ(std::vector<ULONG>(two, two + 4), c.phys);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipTranslation,
    ::testing::Values(
        SkipCase{"no bad blocks", {}, 0, 7, {7, 7, 7, 7}},
        SkipCase{"run before", {{2, 3}}, 0, 1, {1, 1, 1, 1}},
        SkipCase{"run hit", {{2, 3}}, 0, 2, {4, 2, 2, 2}},
        SkipCase{"run after", {{2, 3}}, 0, 3, {5, 3, 3, 3}},
        SkipCase{"at the start", {{}, {0, 1, 2}}, 0, 0, {0, 3, 0, 0}},
        SkipCase{"chain", {{}, {}, {4, 6, 8}}, 0, 5, {5, 5, 7, 5}},
        SkipCase{"any order", {{}, {}, {}, {6, 5}}, 4, 5, {5, 5, 5, 7}},
        SkipCase{"from a start", {{5, 6}}, 4, 4, {4, 4, 4, 4}},
        SkipCase{"from a start, past a run", {{1, 5, 6}}, 4, 5, {7, 5, 5, 5}},
        SkipCase{"below the start", {{1, 2}}, 4, 2, {2, 2, 2, 2}},
        SkipCase{"last block", {{1, 2}}, 0, 1021, {1023, 1021, 1021, 1021}},
        SkipCase{"run at the end", {{}, {1022, 1023}}, 0, 1022, {}},
        SkipCase{"more than the device holds", {{}, {}, {}, {10, 11, 12, 13, 14}}, 0, 1020, {}}));

TEST_F(SchemeTest, BaseSkipChecksTheDeviceEndOnlyForActiveSockets) {
  host().SetSocketEnabled(1, false);  // DUT 4
  ASSERT_NE(MakeInitialized(1), nullptr);
  ASSERT_EQ(Feed({{}, {}, {}, {1000, 1001}}), 0);
  ULONG phys[4] = {};
  EXPECT_TRUE(Run([&] { mgr->BlockNumTranslate_Skip(1023, phys, 0); }));
  EXPECT_EQ(phys[0], 1023u);
  EXPECT_FALSE(Run([&] { Skip()->BlockNumTranslate(1023, phys, 0); }));
  ExpectLastError(40, "");
  host().SetSocketEnabled(1, true);
  EXPECT_FALSE(Run([&] { mgr->BlockNumTranslate_Skip(1023, phys, 0); }));
  ExpectLastError(40, "");
}

TEST_F(SchemeTest, BlockCounts) {
  const struct {
    ULONG id, dev, img, bad_max, prog, read;
  } cases[] = {{1, 1024, 1024, 20, 1004, 1004}, {1, 1024, 500, 20, 500, 500},
               {0, 1024, 1024, 20, 1024, 1024}, {0, 1000, 1024, 20, 1000, 1024}};
  for (const auto& c : cases) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.dev_blocks = c.dev, p.img_blocks = c.img, p.blk_bad_max = c.bad_max;
    ASSERT_NE(Make(c.id, p), nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), c.prog);
    EXPECT_EQ(mgr->NumBlocksReadGet(), c.read);
  }
}

// ---------------------------------------------------------------- None

TEST_F(SchemeTest, NoneMapsBlockForBlockAndFailsNothing) {
  ASSERT_NE(MakeInitialized(0), nullptr);
  ULONG phys[4] = {};
  mgr->BlockNumTranslate(1500, phys);  // no range check
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{1500, 1500, 1500, 1500}));
  host().ClearLogs();
  const int fed = Feed({{0}, {0}, {0}, {0}});
  ASSERT_GE(fed, 0);
  EXPECT_FALSE(fed == 1);
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_TRUE(LogAfterPostedLists().empty());
  EXPECT_EQ(mgr->m_bad_blk_cnt[0], 1u);
}

TEST_F(SchemeTest, NoneMarkerOffsetSetting) {
  const struct {
    bool present;
    ULONG value, page_size, offset;
    bool ok;
  } cases[] = {{false, 0, 2048, 0, true}, {true, 0, 2048, 0, true}, {true, 2, 2048, 0, true},
               {true, 1, 2048, 48, true}, {true, 1, 512, 0, false}};
  for (const auto& c : cases) {
    if (c.present)
      host().SetValue("Bad Block Marker Offset", c.value);
    else
      host().ClearValue("Bad Block Marker Offset");
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.page_size = c.page_size;
    Release();
    const int live = LM_Phapi::AlignedBufLiveCount();
    Make(0, p);
    if (c.ok) {
      ASSERT_NE(mgr, nullptr);
      EXPECT_EQ(mgr->GetBadBlockMarkOffset(), c.offset);
    } else {
      EXPECT_EQ(mgr, nullptr);
      ExpectLastError(553, "Invalid setting for \"BB Marker Offset\"");
      EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live);  // the unwound object's piece is back
    }
  }
}

// ---------------------------------------------------------------- page data

struct PageCase {
  const char* what;
  ULONG blk, page;
  uint64_t window_offset;  // image offset of BufStart
  size_t window_bytes;
  long long expect;        // byte offset from BufStart; -1: error 40
};
std::ostream& operator<<(std::ostream& os, const PageCase& c) { return os << c.what; }

class PageData : public SchemeTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageData, AddressInsideTheWindow) {
  const PageCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.dev_blocks = p.img_blocks = 40000;  // an image larger than 4 GiB
  ASSERT_NE(MakeInitialized(0, p), nullptr);
  std::vector<UCHAR> window(c.window_bytes);
  ImagePageInfo info{};
  info.BufStart = window.data();
  info.BufEnd = window.data() + window.size() - 1;
  info.ImageOffsetLo = ULONG(c.window_offset);
  info.ImageOffsetHi = ULONG(c.window_offset >> 32);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  UCHAR* data[4] = {};
  bool ok = Run([&] { mgr->PageDataGet(c.blk, c.page, mode, data, info); });
  UCHAR* read = nullptr;
  bool read_ok = Run([&] { mgr->PageDataGetRead(c.blk, c.page, read, info); });
  if (c.expect < 0) {
    EXPECT_FALSE(ok);
    EXPECT_FALSE(read_ok);
    ExpectLastError(40, "");
    return;
  }
  ASSERT_TRUE(ok);
  ASSERT_TRUE(read_ok);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (UCHAR* d : data) EXPECT_EQ(d, window.data() + c.expect);
  EXPECT_EQ(read, window.data() + c.expect);
}

constexpr uint64_t kBlockBytes = 64 * 2112;

INSTANTIATE_TEST_SUITE_P(
    Cases, PageData,
    ::testing::Values(
        PageCase{"first page", 0, 0, 0, 2112, 0},
        PageCase{"block 3 page 5", 3, 5, 405504, 20000, 10560},
        PageCase{"ends on BufEnd", 3, 5, 405504, 10560 + 2112, 10560},
        PageCase{"one past BufEnd", 3, 5, 405504, 10560 + 2111, -1},
        PageCase{"starts before the window", 3, 5, 416064 + 1, 20000, -1},
        PageCase{"page beyond the block", 3, 64, 0, 1000000, -1},
        PageCase{"block beyond the image", 40000, 0, 0, 1000000, -1},
        PageCase{"beyond 4 GiB", 31800, 2, 31800 * kBlockBytes, 3 * 2112, 2 * 2112},
        PageCase{"beyond 4 GiB, window below", 31800, 2, (31800 * kBlockBytes) & 0xFFFFFFFFu, 3 * 2112, -1}));

// The read path uses the base page even when a scheme serves its own pages.
class OwnPages : public BBMgr_None {
 public:
  using BBMgr_None::BBMgr_None;
  void PageDataGet(ULONG, ULONG, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo&) override {
    mode = DATA_MODE_PER_DUT;
    for (int k = 0; k < 4; ++k) data[k] = nullptr;
  }
};

TEST_F(SchemeTest, ReadPageComesFromTheBaseService) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  OwnPages* own = new (BadBlockMgr::ALIGNED_BUF)
      OwnPages(p.dev_blocks, p.img_blocks, p.pages_per_blk, p.blk_bad_max, p.page_size, p.spare_size, &host(),
               p.data_width, 0, 0, 0, 0, 0, 0);
  mgr = own;
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  std::vector<UCHAR> window(3 * 2112);
  ImagePageInfo info{};
  info.BufStart = window.data();
  info.BufEnd = window.data() + window.size() - 1;
  UCHAR* read = nullptr;
  ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(0, 2, read, info); }));
  EXPECT_EQ(read, window.data() + 2 * 2112);
}
