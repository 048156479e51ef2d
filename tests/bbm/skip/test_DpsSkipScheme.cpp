// "Skip with DPS": placement with the boot blocks at the top, the boot table patched per socket
// by its rules, and the check bytes against known answers of the line-and-column code.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "LeBytes.h"
#include "bbm/BbmFixture.h"
#include "bbm/skip/BBMgr_Skip_DPS.h"
#include "tools/SkipReference.h"

namespace {

const ULONG kDps = 0x54;
const ULONG kPage = 2112, kPages = 64;

using skipref::DpsCheckCode;
using skipref::DpsEntryBlockAt;

class DpsSchemeTest : public BbmFixture {
 protected:
  BadBlockMgr::BB_SCHEME_PARAMS Blocks(ULONG img_blocks) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.img_blocks = img_blocks;
    return p;
  }
  // A window over image blocks first .. first + n - 1, every byte its own.
  void Window(ULONG first, ULONG n) {
    window.assign(size_t(n) * kPages * kPage, 0);
    for (size_t i = 0; i < window.size(); ++i) window[i] = uint8_t((i * 131 + first) >> 3);
    info = WindowOver(window);
    const uint64_t off = uint64_t(first) * kPages * kPage;
    info.ImageOffsetLo = ULONG(off);
    info.ImageOffsetHi = ULONG(off >> 32);
    window_first = first;
  }
  uint8_t* At(ULONG blk, ULONG page) { return window.data() + (size_t(blk - window_first) * kPages + page) * kPage; }

  std::vector<uint8_t> window;
  ImagePageInfo info{};
  ULONG window_first = 0;
};

// ---------------------------------------------------------------- placement

struct PlaceCase {
  const char* what;
  ULONG img_blocks;
  std::vector<std::vector<ULONG>> bad;
  ULONG blk;
  std::vector<ULONG> phys;  // per DUT index
};
std::ostream& operator<<(std::ostream& os, const PlaceCase& c) { return os << c.what; }

const PlaceCase kPlaceCases[] = {
    {"skip part, clean", 1024, {}, 999, {999, 999, 999, 999}},
    {"skip part past bad blocks", 1024, {{3, 10}}, 9, {11, 9, 9, 9}},
    {"first boot block, clean", 1024, {}, 1000, {1020, 1020, 1020, 1020}},
    {"last boot block, clean", 1024, {}, 1003, {1023, 1023, 1023, 1023}},
    {"1021 and 1022 bad: 1000", 1024, {{}, {1021, 1022}}, 1000, {1020, 1018, 1020, 1020}},
    {"1021 and 1022 bad: 1001", 1024, {{}, {1021, 1022}}, 1001, {1021, 1019, 1021, 1021}},
    {"1021 and 1022 bad: 1002", 1024, {{}, {1021, 1022}}, 1002, {1022, 1020, 1022, 1022}},
    {"1021 and 1022 bad: 1003", 1024, {{}, {1021, 1022}}, 1003, {1023, 1023, 1023, 1023}},
    {"top block bad", 1024, {{}, {}, {1023}}, 1003, {1023, 1023, 1022, 1023}},
    {"bad blocks below the top move nothing", 1024, {{500, 600}}, 1000, {1020, 1020, 1020, 1020}},
    {"100-block image: 96", 100, {}, 96, {1020, 1020, 1020, 1020}},
    {"100-block image: 99", 100, {}, 99, {1023, 1023, 1023, 1023}},
    {"100-block image: 95 by the skip rule", 100, {{1}}, 95, {96, 95, 95, 95}},
};

class DpsPlacement : public DpsSchemeTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(DpsPlacement, LastFourOnTheHighestGoodBlocks) {
  const PlaceCase& c = GetParam();
  ASSERT_NE(MakeInitialized(kDps, Blocks(c.img_blocks)), nullptr);
  ASSERT_EQ(Feed(c.bad), 0);
  std::vector<ULONG> phys;
  ASSERT_TRUE(Run([&] { phys = Translate(c.blk); }));
  EXPECT_EQ(phys, c.phys);
}

INSTANTIATE_TEST_SUITE_P(Cases, DpsPlacement, ::testing::ValuesIn(kPlaceCases));

TEST_F(DpsSchemeTest, CountsLeaveTheBootBlocksOutOfReads) {
  ASSERT_NE(MakeInitialized(kDps), nullptr);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1004u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1000u);
  ASSERT_NE(MakeInitialized(kDps, Blocks(100)), nullptr);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 100u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 96u);
  // Fewer than four programmed blocks: all of them are boot blocks, none is read.
  ASSERT_NE(MakeInitialized(kDps, Blocks(3)), nullptr);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 0u);
  ASSERT_TRUE(Run([&] { EXPECT_EQ(Translate(0), (std::vector<ULONG>{1021, 1021, 1021, 1021})); }));
}

// The walks ask only for blocks below the count; any other is past the boot area.
TEST_F(DpsSchemeTest, BlockPastTheCountIsError40) {
  ASSERT_NE(MakeInitialized(kDps), nullptr);
  ASSERT_EQ(Feed({}), 0);
  EXPECT_FALSE(Run([&] { Translate(1004); }));
  ExpectLastError(40, "");
  EXPECT_FALSE(host().Exceptions().back().has_message);
}

// ---------------------------------------------------------------- the mark table and set-up

TEST_F(DpsSchemeTest, MarksInSpareBytesZeroAndFiftyThree) {
  ASSERT_NE(MakeInitialized(kDps), nullptr);
  ASSERT_TRUE(mgr->HasSpecialBBmark());
  const SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  for (ULONG i = 0; i < 54; ++i) EXPECT_EQ(t[i], (i == 0 || i == 53) ? 3 : 0) << i;
  EXPECT_EQ(t[54], 15);
  EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
}

TEST_F(DpsSchemeTest, RefusesOtherWidthsAndPages) {
  BadBlockMgr::BB_SCHEME_PARAMS wide = Params();
  wide.data_width = 16, wide.page_size = 1024, wide.spare_size = 32;
  ASSERT_NE(Make(kDps, wide), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "device data width specified niether 16 nor 8!?");

  ASSERT_NE(Make(kDps, geometry::SchemeParams(geometry::LargePage(), &host())), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Skip with DPS needs pages of 2048 + 64 bytes, not 4096 + 224");
}

TEST_F(DpsSchemeTest, PageBufferTheHostCannotGiveIs553) {
  const size_t live = host().MemLiveBytes();
  host().SetMemAllocLimit(live + 2 * BBMgr_Skip_DPS::kMarkEntries + 2 * kPage);
  ASSERT_NE(Make(kDps), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Allocation of DPS Failed.");
  Release();
  EXPECT_EQ(host().MemLiveBytes(), live);
}

// ---------------------------------------------------------------- check bytes

TEST_F(DpsSchemeTest, CheckCodeKnownAnswers) {
  const struct {
    const char* what;
    std::vector<std::pair<size_t, uint8_t>> bytes;  // over a unit of zeros
    uint8_t fill;
    ULONG code;
  } cases[] = {
      {"zeros", {}, 0x00, 0xFFFFFF},
      {"all ones", {}, 0xFF, 0xFFFFFF},
      {"bit 0 of word 0", {{0, 0x01}}, 0x00, 0xAAAAAA},
      {"bit 15 of word 0", {{1, 0x80}}, 0x00, 0x55AAAA},
      {"bit 0 of word 255", {{510, 0x01}}, 0x00, 0xAA5555},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> unit(512, c.fill);
    for (const auto& b : c.bytes) unit[b.first] = b.second;
    EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(unit.data()), c.code) << c.what;
    EXPECT_EQ(DpsCheckCode(unit.data()), c.code) << c.what;
  }
  std::vector<uint8_t> unit(512);
  for (size_t i = 0; i < unit.size(); ++i) unit[i] = uint8_t(i * 37 + 11);
  EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(unit.data()), DpsCheckCode(unit.data()));
}

// ---------------------------------------------------------------- the patch

struct PatchCase {
  const char* what;
  std::vector<ULONG> bad;  // on DUT index 1, ascending as the scan reports them
  ULONG field52, want52;
  std::vector<ULONG> entries;  // 16 block numbers
  std::vector<ULONG> want;
};
std::ostream& operator<<(std::ostream& os, const PatchCase& c) { return os << c.what; }

std::vector<ULONG> Entries(std::initializer_list<ULONG> head, ULONG rest, ULONG last) {
  std::vector<ULONG> e(head);
  while (e.size() < 15) e.push_back(rest);
  e.push_back(last);
  return e;
}
std::vector<ULONG> Steps(ULONG step, ULONG upto, ULONG last) {
  std::vector<ULONG> e;
  for (ULONG k = 0; k <= upto; ++k) e.push_back(k * step);
  e.push_back(last);
  return e;
}

std::vector<PatchCase> PatchCases() {
  std::vector<PatchCase> v;
  v.push_back({"bad 3 and 10", {3, 10}, 5, 6, Entries({0, 2, 5, 9, 1}, 1, 500), Entries({0, 2, 6, 11, 1}, 1, 500)});
  v.push_back({"forward rule stops at the first bad block above",
               {3, 4, 10},
               3,
               5,
               Entries({2, 3, 0}, 0, 900),
               Entries({2, 5, 0}, 0, 900)});
  v.push_back({"entry 15: top block bad", {1023}, 0, 0, Entries({7}, 0, 1023), Entries({7}, 0, 1022)});
  v.push_back({"entry 15: two top blocks bad", {1022, 1023}, 0, 0, Entries({7}, 0, 1023), Entries({7}, 0, 1021)});
  v.push_back({"entry 15 counts down for every bad block at or above it",
               {950, 1022},
               0,
               0,
               Entries({7}, 0, 900),
               Entries({7}, 0, 898)});
  v.push_back({"entry 15 above the bad blocks stays", {500, 600}, 0, 0, Entries({7}, 0, 1023), Entries({7}, 0, 1023)});
  // Increasing through entry 14: the run still ends at entry 13.
  std::vector<ULONG> in = Steps(10, 14, 1000), want = in;
  for (ULONG k = 1; k <= 13; ++k) want[k] += 1;
  v.push_back({"leading run ends at entry 13", {5}, 0, 0, in, want});
  v.push_back({"no bad blocks: fields kept", {}, 5, 5, Entries({0, 2, 5, 9}, 1, 1023), Entries({0, 2, 5, 9}, 1, 1023)});
  return v;
}

class DpsPatch : public DpsSchemeTest, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(DpsPatch, EachSocketsTableByItsRules) {
  const PatchCase& c = GetParam();
  ASSERT_NE(MakeInitialized(kDps), nullptr);
  ASSERT_EQ(Feed({{}, c.bad}), 0);
  Window(1000, 1);
  uint8_t* src = At(1000, 0);
  std::vector<uint8_t> image(src, src + kPage);
  lebytes::Put32(image, 52, c.field52);
  for (uint32_t k = 0; k < 16; ++k) lebytes::Put32(image, DpsEntryBlockAt(k), c.entries[k]);
  std::copy(image.begin(), image.end(), src);

  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  UCHAR* data[4] = {};
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(1000, 0, mode, data, info); }));
  ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    ASSERT_NE(data[s], nullptr);
    for (int t = 0; t < s; ++t) EXPECT_NE(data[s], data[t]);
    const bool patched = s == 1;
    std::vector<uint8_t> want = image;
    lebytes::Put32(want, 52, patched ? c.want52 : c.field52);
    lebytes::Put32(want, 68, patched ? ULONG(c.bad.size()) : 0);
    for (uint32_t k = 0; k < 16; ++k) lebytes::Put32(want, DpsEntryBlockAt(k), patched ? c.want[k] : c.entries[k]);
    // Every unit's check bytes are made again, whether its fields changed or not.
    for (uint32_t u = 0; u < 4; ++u) {
      const ULONG code = DpsCheckCode(&want[528 * u]);
      for (uint32_t i = 0; i < 3; ++i) want[528 * u + 518 + i] = uint8_t(code >> (8 * i));
    }
    EXPECT_EQ(std::vector<uint8_t>(data[s], data[s] + kPage), want);
    // The end-to-end reference gives the same page.
    const std::set<uint32_t> bad = patched ? std::set<uint32_t>(c.bad.begin(), c.bad.end()) : std::set<uint32_t>{};
    EXPECT_EQ(skipref::DpsPatchedPage(image, bad), want);
  }
  // The image itself is not touched.
  EXPECT_EQ(std::vector<uint8_t>(src, src + kPage), image);
}

INSTANTIATE_TEST_SUITE_P(Cases, DpsPatch, ::testing::ValuesIn(PatchCases()));

TEST_F(DpsSchemeTest, OtherPagesAndReadsAreTheImages) {
  ASSERT_NE(MakeInitialized(kDps), nullptr);
  ASSERT_EQ(Feed({{3}, {1021}}), 0);
  Window(999, 5);
  const struct { ULONG blk, page; } cases[] = {{1000, 1}, {1003, 63}, {999, 0}, {0 + 999, 5}};
  for (const auto& c : cases) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* data[4] = {};
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(c.blk, c.page, mode, data, info); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON) << c.blk << "/" << c.page;
    EXPECT_EQ(data[0], At(c.blk, c.page)) << c.blk << "/" << c.page;
  }
  for (ULONG blk : {1000u, 1003u}) {
    UCHAR* data = nullptr;
    ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(blk, 0, data, info); }));
    EXPECT_EQ(data, At(blk, 0));
  }
  // Each boot block's page 0 is patched afresh from its own image page.
  for (ULONG blk : {1001u, 1003u}) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(blk, 0, mode, data, info); }));
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[2][100], At(blk, 0)[100]);
    EXPECT_EQ(lebytes::Get32(std::vector<uint8_t>(data[0], data[0] + kPage), 68), 1u);
  }
}

}  // namespace
