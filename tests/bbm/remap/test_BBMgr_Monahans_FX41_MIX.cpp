// "Monahans_FX41_MIX": the two sub-schemes it builds through the registry and how it routes the
// engine's questions to them by block range. Numbers below are worked out from the layout on
// 1024 blocks with 6 Monahans blocks and 5 reserved: the FlashFX sub-scheme serves device blocks
// 6 to 1018 as its blocks 0 to 1012, with a reserve of 1013 x 24 / 1024 = 23 blocks (its 990 to
// 1012, device 996 to 1018) and its map positions at its image blocks 990 and 991, so that F =
// 992 + 6 = 998 and the map pages are this scheme's image blocks 996 and 997.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "bbm/remap/BBMgr_Datalight_v41.h"
#include "bbm/remap/BBMgr_MonahansCore.h"
#include "bbm/remap/BBMgr_Monahans_FX41_MIX.h"
#include "lm/LM_Phapi.h"

namespace {

using Bytes = std::vector<uint8_t>;
using List = std::vector<ULONG>;
using Values = std::vector<std::pair<std::string, ULONG>>;

const ULONG kMix = 0xec;
const ULONG kPages = 64;
const ULONG kF = 998;

// A registered scheme that misbehaves on request: no name, or no construct function.
enum Misbehave { kWellBehaved, kNoName, kNoConstruct };
Misbehave g_misbehave = kWellBehaved;
const ULONG kOddId = 0x3E5;
bool OddQuery(BadBlockMgr::BB_SUPPORT_QUERY_E code, void** out) {
  if (code == BadBlockMgr::BB_QUERY_NAME && g_misbehave == kNoName) return false;
  if (code == BadBlockMgr::BB_QUERY_CONSTRUCT && g_misbehave == kNoConstruct) return false;
  BadBlockMgr::BB_QUERY_FUNC none = nullptr;
  void* ctor = nullptr;
  if (BadBlockMgr::GetBBSchemeCallBack(0, &none)) none(BadBlockMgr::BB_QUERY_CONSTRUCT, &ctor);
  return BBSchemeQueryAnswer(code, out, "Composite test scheme", kOddId, "TestScheme_Composite",
                             reinterpret_cast<BadBlockMgr::BB_CONSTRUCT_FUNC>(ctor));
}

}  // namespace

class MixTest : public BbmFixture {
 protected:
  BBMgr_Monahans_FX41_MIX* Mix() { return static_cast<BBMgr_Monahans_FX41_MIX*>(mgr); }
  BBMgr_MonahansCore* Mon() { return static_cast<BBMgr_MonahansCore*>(Mix()->m_mon_bbm); }
  BBMgrDatalight_v41* Ffx() { return static_cast<BBMgrDatalight_v41*>(Mix()->m_ffx_bbm); }

  // Two blocks of random image pages; every block flagged used, as the host does.
  void LoadImage() {
    std::mt19937 rng(5);
    image.resize(size_t(2) * kPages * 2112);
    for (auto& b : image) b = uint8_t(rng());
    host().SetImage(image, 2112, kPages);
    for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(1, b, true);
  }
  BadBlockMgr* Start(const Values& values = {{"MON: Number of Reserved blocks", 5}},
                     BadBlockMgr::BB_SCHEME_PARAMS p = BadBlockMgr::BB_SCHEME_PARAMS{}) {
    if (image.empty()) LoadImage();
    if (p.dev_blocks == 0) p = Params();
    for (const auto& v : values) host().SetValue(v.first, v.second);
    return Make(kMix, p) && Run([&] { mgr->Initialize(); }) ? mgr : nullptr;
  }
  bool Scan(const std::vector<List>& per_dut) {
    const int fed = Feed(per_dut);
    EXPECT_GE(fed, 0);
    return fed == 1;
  }
  List Stored(BadBlockMgr* m, int dut) {
    List out;
    for (ULONG i = 0; i < m->m_bad_blk_cnt[dut]; ++i) out.push_back(m->m_bad_blk_table[dut][i].BlkNum);
    return out;
  }
  struct PageOut {
    bool ok = false;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
  };
  PageOut Page(ULONG blk, ULONG page) {
    PageOut o;
    ImagePageInfo info = host().ImageWindow();
    o.ok = Run([&] { mgr->PageDataGet(blk, page, o.mode, o.data, info); });
    return o;
  }

  Bytes image;
};

// ---------------------------------------------------------------- set-up

TEST_F(MixTest, DefaultsSplitTheDeviceIntoThreeAreas) {
  host().ClearLogs();
  LoadImage();
  host().ImageBlockUsedSet(1, 990, false);  // the FlashFX sub-scheme's own numbers of its map
  host().ImageBlockUsedSet(1, 991, false);
  const int live = LM_Phapi::AlignedBufLiveCount();
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live + 3);
  EXPECT_EQ(Mix()->m_mon_blks, 6u);
  EXPECT_EQ(Mix()->m_rba_blks, 5u);
  ASSERT_NE(Mix()->m_mon_bbm, nullptr);
  ASSERT_NE(Mix()->m_ffx_bbm, nullptr);
  EXPECT_STREQ(Mix()->m_mon_bbm->m_scheme_class, "BBMgr_Monahans");
  EXPECT_STREQ(Mix()->m_ffx_bbm->m_scheme_class, "BBMgrDatalight_v41");
  EXPECT_EQ(Mon()->m_dev_blocks, 1024u);
  EXPECT_EQ(Mon()->m_rba_blks, 5u);
  EXPECT_EQ(Ffx()->m_dev_blocks, 1013u);
  EXPECT_EQ(Ffx()->m_img_blocks, 1013u);
  EXPECT_EQ(Ffx()->m_rba_blks, 23u);
  EXPECT_EQ(Ffx()->m_bmp_img_blk, 990u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), kF);
  EXPECT_EQ(mgr->NumBlocksReadGet(), kF);
  // The map positions in this scheme's numbering; the pool out of the walk.
  for (ULONG b = 0; b < 1024; ++b)
    ASSERT_EQ(host().BlockUsed(1, b), b != 990 && b != 991 && b < 1019) << b;
  EXPECT_EQ(LM_Phapi::m_BBMgr_p, mgr);  // the current scheme again after the sub-schemes' set-up
  const auto& log = host().EventLog();
  const std::vector<std::string> want = {
      "Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 blocks for BB(at the end of "
      "the chip)\n",
      "Bad blocking scheme = Monahans BBM", "Bad blocking scheme = Datalight FlashFX Pro 4.1"};
  size_t at = 0;
  for (const auto& l : log)
    if (at < want.size() && l == want[at]) ++at;
  EXPECT_EQ(at, want.size());
  for (int blk : {0, 5}) EXPECT_EQ(mgr->QueryExpOnChipECCState(blk), 0) << blk;
  for (int blk : {6, 500, 1018, 1019, 1023}) EXPECT_EQ(mgr->QueryExpOnChipECCState(blk), 15) << blk;
}

TEST_F(MixTest, AnotherSplitFromTheParameters) {
  ASSERT_NE(Start({{"MONFX41_MIX: Monahans blocks", 10}, {"MON: Number of Reserved blocks", 8}}), nullptr);
  // FlashFX: 1006 blocks, reserve 1006 x 24 / 1024 = 23, map at its 983 and 984 = 993 and 994.
  EXPECT_EQ(Ffx()->m_dev_blocks, 1006u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 995u);
  EXPECT_TRUE(host().BlockUsed(1, 993));
  EXPECT_TRUE(host().BlockUsed(1, 994));
  EXPECT_FALSE(host().BlockUsed(1, 1016));
  EXPECT_TRUE(host().BlockUsed(1, 1015));
}

struct MixErrorCase {
  const char* what;
  Values values;
  ULONG page_words, spare_words;  // 0: the device's
  const char* error;
};

TEST_F(MixTest, SetUpErrors) {
  const MixErrorCase cases[] = {
      {"no reserved count", {}, 0, 0, "Missed Special Feature 'MON: Number of Reserved blocks'"},
      {"512-byte pages", {{"MON: Number of Reserved blocks", 5}}, 256, 8,
       "Only 2048 page devices supportted by this BBM now"},
      {"no Monahans blocks", {{"MONFX41_MIX: Monahans blocks", 0}, {"MON: Number of Reserved blocks", 5}}, 0, 0,
       "'MONFX41_MIX: Monahans blocks' = 0 and 'MON: Number of Reserved blocks' = 5 leave no FlashFX area on a device "
       "of 1024 blocks"},
      {"no Monahans blocks, default reserve", {{"MONFX41_MIX: Monahans blocks", 0}}, 0, 0,
       "'MONFX41_MIX: Monahans blocks' = 0 and 'MON: Number of Reserved blocks' = 4294967295 leave no FlashFX area on "
       "a device of 1024 blocks"},
      {"areas filling the device", {{"MONFX41_MIX: Monahans blocks", 1000}, {"MON: Number of Reserved blocks", 24}}, 0,
       0,
       "'MONFX41_MIX: Monahans blocks' = 1000 and 'MON: Number of Reserved blocks' = 24 leave no FlashFX area on a "
       "device of 1024 blocks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : {"MONFX41_MIX: Monahans blocks", "MON: Number of Reserved blocks"}) host().ClearValue(n);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    if (c.page_words) p.page_size = c.page_words, p.spare_size = c.spare_words;
    const int live = LM_Phapi::AlignedBufLiveCount();
    const size_t mem = host().MemLiveBlocks();
    EXPECT_EQ(Start(c.values, p), nullptr);
    ExpectLastError(553, c.error);
    // Before any sub-scheme: only the composite's geometry errors; the Monahans one is built.
    const bool built = std::string(c.what) == "no reserved count";
    EXPECT_EQ(Mix()->m_mon_bbm != nullptr, built);
    Release();
    EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live);
    EXPECT_EQ(host().MemLiveBlocks(), mem);
  }
}

TEST_F(MixTest, ConstructReportsRegistryFailures) {
  static const int registered = BadBlockMgr::AddBBScheme(&OddQuery);
  ASSERT_GT(registered, 0);
  ASSERT_NE(Start(), nullptr);
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  const struct {
    int id;
    Misbehave how;
    const char* error;
  } cases[] = {
      {0x3E4, kWellBehaved, "Unsupported  ID=0x3E4"},
      {int(kOddId), kNoName, "Error, BBM not contructed"},
      {int(kOddId), kNoConstruct, "Error, BBM not contructed"},
  };
  for (const auto& c : cases) {
    g_misbehave = c.how;
    BadBlockMgr* made = reinterpret_cast<BadBlockMgr*>(1);
    EXPECT_FALSE(Run([&] { made = Mix()->Construct(&p, c.id); }));
    ExpectLastError(553, c.error);
  }
  g_misbehave = kWellBehaved;
  // A scheme it can build is posted by name and handed back (the newest arena piece, released first).
  host().ClearLogs();
  BadBlockMgr* made = nullptr;
  EXPECT_TRUE(Run([&] { made = Mix()->Construct(&p, 0x1); }));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(host().EventLog(), std::vector<std::string>{"Bad blocking scheme = Skip Bad Blocks"});
  made->DeleteObj();
}

TEST_F(MixTest, DestroyedBeforeSetUpOrAfterItTheArenaIsBackAtItsStart) {
  const int live = LM_Phapi::AlignedBufLiveCount();
  const size_t used = LM_Phapi::AlignedBufUsedBytes();
  ASSERT_NE(Make(kMix), nullptr);
  platform().ClearConsole();
  Release();
  EXPECT_EQ(platform().Console(), "BBMgr_Monahans_FX41_MIX: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(LM_Phapi::AlignedBufUsedBytes(), used);
  ASSERT_NE(Start(), nullptr);
  EXPECT_FALSE(Scan({{3, 500}}));
  Release();
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live);
  EXPECT_EQ(LM_Phapi::AlignedBufUsedBytes(), used);
}

// ---------------------------------------------------------------- routing

TEST_F(MixTest, BadBlocksGoToTheSubSchemesByRange) {
  ASSERT_NE(Start(), nullptr);
  //   3: Monahans area; 6: the FlashFX sub-scheme's block 0; 500: as 494; 1018: its last (1012);
  //   1020: the pool, Monahans only.
  host().ClearLogs();
  EXPECT_FALSE(Scan({{3}, {6, 500}, {1018, 1020}, {}}));
  EXPECT_EQ(Stored(mgr, 0), (List{3}));
  EXPECT_EQ(Stored(Mon(), 0), (List{3}));
  EXPECT_EQ(Stored(Ffx(), 0), (List{}));
  EXPECT_EQ(Stored(Mon(), 1), (List{6, 500}));
  EXPECT_EQ(Stored(Ffx(), 1), (List{0, 494}));
  EXPECT_EQ(Stored(Mon(), 2), (List{1018, 1020}));
  EXPECT_EQ(Stored(Ffx(), 2), (List{1012}));
  EXPECT_EQ(Stored(mgr, 2), (List{1018, 1020}));
  // The FlashFX sub-scheme's block 0 is device block 6: no socket fails for it.
  EXPECT_TRUE(host().Failures().empty());
  for (const auto& l : LogAfterPostedLists()) EXPECT_EQ(l.find("Block 0 is bad"), std::string::npos) << l;
  // New devices clear all three.
  EXPECT_FALSE(Scan({{}, {}, {}, {7}}));
  EXPECT_EQ(Stored(Mon(), 1), (List{}));
  EXPECT_EQ(Stored(Ffx(), 1), (List{}));
  EXPECT_EQ(Stored(Ffx(), 3), (List{1}));
}

TEST_F(MixTest, ReportsStopAtTheFirstNonzeroAnswer) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(Run([&] { mgr->NewDevicesNotify(); }));
  int r = -1;
  ASSERT_TRUE(Run([&] { r = mgr->ReportBadBlock(0x1, 500); }));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Stored(Ffx(), 0), (List{494}));
}

TEST_F(MixTest, TranslationByRange) {
  ASSERT_NE(Start(), nullptr);
  // DUT 0: 3 (Monahans, rank 1: 1023) and 500 (FlashFX 494: its first free reserved block below
  // the map pair 1012/1011 is 1010, device 1016). DUT 1: 1017 is FlashFX 1011, so the map pair
  // moves down to its 1010/1009, device 1016/1015.
  EXPECT_FALSE(Scan({{3, 500}, {1017}, {}, {}}));
  const struct {
    ULONG blk;
    std::vector<ULONG> phys;
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {3, {1023, 3, 3, 3}},
      {5, {5, 5, 5, 5}},
      {6, {6, 6, 6, 6}},
      {500, {1016, 500, 500, 500}},
      {995, {995, 995, 995, 995}},
      {996, {1017, 1015, 1017, 1017}},  // map copy 0
      {997, {1018, 1016, 1018, 1018}},  // map copy 1
  };
  for (const auto& c : cases) EXPECT_EQ(Translate(c.blk), c.phys) << c.blk;
  ULONG phys[4];
  for (ULONG blk : {1019u, 1023u}) {
    EXPECT_FALSE(Run([&] { mgr->BlockNumTranslate(blk, phys); }));
    ExpectLastError(553, "BlockNumTranslate() blk over range!");
  }
}

TEST_F(MixTest, PagesByRange) {
  ASSERT_NE(Start(), nullptr);
  EXPECT_FALSE(Scan({{3}, {}, {}, {}}));
  const ImagePageInfo info = host().ImageWindow();
  // Image pages, the FlashFX area's included, through the Monahans sub-scheme.
  PageOut img = Page(1, 7);
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(img.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(img.data[2], info.BufStart + (kPages + 7) * 2112);
  // The relocation table in the last page of block 0: DUT 0 lists 3 -> 1023.
  PageOut table = Page(0, kPages - 1);
  ASSERT_TRUE(table.ok);
  EXPECT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(Bytes(table.data[0], table.data[0] + 8), (Bytes{0x4E, 0x52, 1, 0, 3, 0, 0xFF, 0x03}));
  EXPECT_EQ(Bytes(table.data[1], table.data[1] + 4), (Bytes{0x4E, 0x52, 0, 0}));
  // The map pages: the FlashFX sub-scheme's, with spare bytes 0 to 7 set.
  const Bytes sig = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
  const Bytes spare = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
  for (ULONG copy = 0; copy < 2; ++copy) {
    PageOut map = Page(kF - 2 + copy, 0);
    ASSERT_TRUE(map.ok);
    EXPECT_EQ(map.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(map.data[k], Ffx()->MapPageOf(k, int(copy)));
      EXPECT_EQ(Bytes(map.data[k], map.data[k] + 8), sig);
      // Main-area blocks 1013 - 23 = 990 = 3DE: eight ones, so the parity bit is set.
      EXPECT_EQ(Bytes(map.data[k] + 8, map.data[k] + 12), (Bytes{0xDE, 0x03, 0x00, 0x80}));
      EXPECT_EQ(Bytes(map.data[k] + 14, map.data[k] + 16), copy ? (Bytes{0xFF, 0xFF}) : (Bytes{0x00, 0x00}));
      EXPECT_EQ(Bytes(map.data[k] + 2048, map.data[k] + 2056), spare);
    }
    // The other pages of the map blocks are erased pages, not the image's.
    for (ULONG page : {1u, 40u, 63u}) {
      PageOut blank = Page(kF - 2 + copy, page);
      ASSERT_TRUE(blank.ok);
      EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_TRUE(std::all_of(blank.data[0], blank.data[0] + 2112, [](UCHAR b) { return b == 0xFF; })) << page;
    }
  }
  // Asked again, the map page carries the same bytes.
  PageOut again = Page(kF - 2, 0);
  EXPECT_EQ(Bytes(again.data[3] + 2048, again.data[3] + 2056), spare);
  for (const auto& bad : std::vector<std::pair<ULONG, ULONG>>{{kF, 0}, {0, kPages}, {1019, 0}}) {
    EXPECT_FALSE(Page(bad.first, bad.second).ok);
    ExpectLastError(40, "");
  }
}

// The required-good area and block 0 are device blocks: this scheme's own check applies them; the
// FlashFX sub-scheme, whose numbers start at device block 6, does not.
TEST_F(MixTest, RequiredGoodAreaNearTheDeviceEndIsTheCompositesCheck) {
  host().SetValue("Required good block area: Start block", 1010);
  host().SetValue("Required good block area: Number of blocks", 10);  // past the FlashFX sub-scheme's 1013
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(Ffx()->m_needed_good_blk_size, 0u);
  EXPECT_EQ(mgr->m_needed_good_blk_start, 1010u);
  host().ClearLogs();
  EXPECT_FALSE(Scan({{1012}, {6}, {}, {}}));
  EXPECT_EQ(host().FailedDUTMask(), 0x01);
  const auto lines = LogAfterPostedLists();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Bad block in Required good block area on Skt4");
  for (const auto& l : lines) EXPECT_EQ(l.find("Skt3"), std::string::npos) << l;
}

TEST_F(MixTest, AHostsRefusalEndsTheCheckAfterTheScan) {
  ASSERT_NE(Start(), nullptr);
  host().ClearLogs();
  EXPECT_TRUE(Scan({{0}, {0}, {0}, {0}}));
  // Only this scheme's own check ran: one line per socket, none from the sub-schemes.
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Block 0 is bad on Skt4", "Block 0 is bad on Skt3",
                                                             "Block 0 is bad on Skt2", "Block 0 is bad on Skt1"}));
}
