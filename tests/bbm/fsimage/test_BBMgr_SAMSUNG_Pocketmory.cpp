// The PocketMory scheme at scheme level: the End check, the reserved list's size, the VFL
// context against the reference for none, some and the most bad blocks with one and two planes,
// the placement of every partition role, every failure line, the records rebuilt at each device
// set, the generated and left-out pages, and the layouts of other geometries (the flag page on
// 128 pages a block, the 4,096-byte spare layout, two and four banks).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "bbm/fsimage/BBMgr_SAMSUNG_Pocketmory.h"
#include "tools/PocketmoryReference.h"

namespace {

const ULONG kPocketmory = 0x6f;
typedef BBMgr_SAMSUNG_Pocketmory PM;
using Bytes = std::vector<uint8_t>;

// One bank's partitions on few blocks: system 0, TOC 1-2, pairs 3-6, data 7-8, context
// candidates 9-10, reserved 11-13, data 14-15.
const pmref::Layout kSmall = {{0, 0, 1, 3, 7, 9, 11, 14}, {0, 0, 2, 6, 8, 10, 13, 15}, {0, 1, 1, 2, 2, 1, 0, 2}};
// The same with the reserved area and the last data partition above half the device.
const pmref::Layout kWide = {{0, 0, 1, 3, 7, 9, 600, 610}, {0, 0, 2, 6, 8, 12, 609, 1023}, {0, 1, 1, 2, 2, 1, 0, 4}};

const ULONG kTwoBanks = 0x01000000u, kFourBanks = 0x11000000u, kTwoPlanes = 0x00010000u;

sim::NandGeometry Pages128() { return {8, 2048, 64, 128, 1024, 20}; }

std::string Line(const char* format, int socket) {
  std::string s = format;
  const size_t at = s.find("%d");
  if (at != std::string::npos) s.replace(at, 2, std::to_string(socket));
  return s;
}

}  // namespace

class PocketmoryTest : public BbmFixture {
 protected:
  void SetLayout(const pmref::Layout& l, ULONG option) {
    for (int n = 1; n <= 7; ++n) {
      const std::string pre = "PocketMory " + std::to_string(n) + " ";
      host().SetValue(pre + "Start", l.S[n]);
      host().SetValue(pre + "End", l.E[n]);
      host().SetValue(pre + "Length", l.L[n]);
      host().SetValue(pre + "Option", n == 1 ? option : 0);
    }
  }
  // The scheme set up over an image of `blocks` blocks of geometry g, every page holding data.
  PM* Start(const pmref::Layout& l, ULONG option = 0, const sim::NandGeometry& g = sim::ProductGeometry(),
            ULONG blocks = 16) {
    SetLayout(l, option);
    geo = g;
    image.assign(size_t(blocks) * g.pages_per_block * g.PageBytes(), 0);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 9));
    host().SetImage(image, g.PageBytes(), g.pages_per_block);
    window = host().ImageWindow();
    for (ULONG b = 0; b < blocks; ++b) host().ImageBlockUsedSet(1, b, true);
    return static_cast<PM*>(MakeInitialized(kPocketmory, geometry::SchemeParams(g, &host())));
  }
  PM* Pm() { return static_cast<PM*>(mgr); }

  Bytes ContextBytes(int dut, ULONG bank) {
    Bytes b(VFLCxt::BYTES);
    VFLCxtWrite(Pm()->Context(dut, bank), b.data());
    return b;
  }
  struct Got {
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
  };
  Got Page(ULONG blk, ULONG page) {
    Got g{BadBlockMgr::DATA_MODE_COMMON, {}};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, g.mode, g.data, window); }));
    return g;
  }
  bool Failed(int dut) const {
    const auto& f = const_cast<PocketmoryTest*>(this)->host().Failures();
    return std::any_of(f.begin(), f.end(), [&](const auto& r) { return r.dut_mask & (1u << dut); });
  }

  sim::NandGeometry geo = sim::ProductGeometry();
  std::vector<uint8_t> image;
  ImagePageInfo window{};
};

TEST_F(PocketmoryTest, Registered) {
  ExpectRegistered(kPocketmory, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory");
  EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
  EXPECT_STREQ(mgr->m_scheme_class, "BBMgr_SAMSUNG_Pocketmory");
}

// ---------------------------------------------------------------- set-up checks

struct PmEndCase {
  const char* name;
  ULONG e3;
  bool passes;
};
class PocketmoryEnd : public PocketmoryTest, public ::testing::WithParamInterface<PmEndCase> {};

TEST_P(PocketmoryEnd, EndCheck) {
  pmref::Layout l = kSmall;
  l.E[3] = GetParam().e3;
  const size_t errors = host().Exceptions().size();
  Start(l);
  if (GetParam().passes) {
    EXPECT_EQ(host().Exceptions().size(), errors);
  } else {
    ExpectLastError(553, "Partition End Address exceeds device size.");
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, PocketmoryEnd,
                         ::testing::Values(PmEndCase{"block_count", 1024, true}, PmEndCase{"one_above", 1025, false},
                                           PmEndCase{"all_ones", 0xFFFFFFFFu, true}),
                         [](const ::testing::TestParamInfo<PmEndCase>& i) { return std::string(i.param.name); });

TEST_F(PocketmoryTest, ReservedListHoldsAtMost800Blocks) {
  pmref::Layout l = kSmall;
  l.S[6] = 20, l.E[6] = 30, l.S[7] = 820, l.E[7] = 830;
  const size_t errors = host().Exceptions().size();
  Start(l);
  EXPECT_EQ(host().Exceptions().size(), errors);
  l.S[7] = 821;
  Start(l);
  ExpectLastError(553, "VFS reserved area exceeds 800 blocks.");
}

TEST_F(PocketmoryTest, HostMapLeavesTheGapsOut) {
  ASSERT_NE(Start(kSmall, 0, sim::ProductGeometry(), 20), nullptr);
  // Gaps: 2 (TOC), 5-6 (pairs), 10 (context), 11-13 (reserved); 16-19 past partition 7's data
  // up to its End 15 are the host's own.
  const std::set<ULONG> unused = {2, 5, 6, 10, 11, 12, 13};
  for (ULONG b = 0; b < 20; ++b) EXPECT_EQ(host().ImageBlockUsedGet(1, b), !unused.count(b)) << b;
  EXPECT_EQ(Pm()->m_dwTotBankNum, 1u);
  EXPECT_EQ(Pm()->m_dwPad[0], 0u);
}

// ---------------------------------------------------------------- the context

struct PmContextCase {
  const char* name;
  ULONG option;
  std::set<uint32_t> bad;
  uint16_t count, count_planes;
  uint32_t slot;
};
class PocketmoryContext : public PocketmoryTest, public ::testing::WithParamInterface<PmContextCase> {};

// On kWide: reserved 600-609, data 7-8 and 610 on; candidates 9-12 (P = 1) or 9 and 11 (P = 2).
TEST_P(PocketmoryContext, FieldsAgainstTheReference) {
  const PmContextCase& c = GetParam();
  ASSERT_NE(Start(kWide, c.option), nullptr);
  const std::vector<ULONG> bad(c.bad.begin(), c.bad.end());
  ASSERT_EQ(Feed({bad}), 0);
  pmref::Layout l = kWide;
  l.P = c.option & kTwoPlanes ? 2 : 1;
  const pmref::Socket want = pmref::Place(l, c.bad);
  const Bytes got = ContextBytes(0, 0);
  EXPECT_EQ(got, want.context);
  EXPECT_EQ(got[144] | got[145] << 8, c.count);
  EXPECT_EQ(got[150] | got[151] << 8, c.count_planes);
  EXPECT_EQ(ULONG(got[140]), c.slot);
  // Entries 0-9 are S_7 / P + i.
  EXPECT_EQ(got[4] | got[5] << 8, int(610 / l.P));
  // Another socket without bad blocks has its own, empty record.
  EXPECT_EQ(ContextBytes(1, 0), pmref::Place(l, {}).context);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PocketmoryContext,
    ::testing::Values(PmContextCase{"none", 0, {}, 0, 0, 3},
                      // A reserved block, two data blocks (one above half), the first candidate.
                      PmContextCase{"some", 0, {9, 603, 8, 700}, 4, 4, 0},
                      PmContextCase{"some_two_planes", kTwoPlanes, {9, 603, 8, 700}, 4, 2, 0},
                      // 20, the most a socket may have: all but the last candidate, blocks
                      // between the candidates, the reserved area and data.
                      PmContextCase{"most", 0, {7, 8, 9, 10, 11, 600, 601, 602, 603, 604, 605, 606, 607, 608, 610, 611, 700, 800, 900, 1000}, 20, 20, 2},
                      PmContextCase{"most_two_planes", kTwoPlanes,
                                  {7, 8, 9, 10, 600, 601, 602, 603, 604, 605, 606, 607, 608, 610, 611, 612, 700, 800, 900, 1000},
                                  19, 10, 0}),
    [](const ::testing::TestParamInfo<PmContextCase>& i) { return std::string(i.param.name); });

// The bitmap and list literally: block 700 is byte 10, bit 7 - (87 mod 8) = 0; block 8 byte 0 bit 6.
TEST_F(PocketmoryTest, BitmapAndListLiterally) {
  ASSERT_NE(Start(kWide), nullptr);
  ASSERT_EQ(Feed({{8, 603, 700}}), 0);
  const Bytes c = ContextBytes(0, 0);
  EXPECT_EQ(c[1752 + 0], 0xBF);
  EXPECT_EQ(c[1752 + 10], 0xFE);
  EXPECT_EQ(c[1752 + 9], 0xFF);  // a reserved bad block is not in the bitmap
  // The list: 8, 700, then reserved 602 (0), 603 (0xFFFF), 604 (0) ..., 0xFFFF past the area.
  auto entry = [&](int j) { return c[152 + 2 * j] | c[153 + 2 * j] << 8; };
  EXPECT_EQ(entry(0), 8);
  EXPECT_EQ(entry(1), 700);
  EXPECT_EQ(entry(2), 0);
  EXPECT_EQ(entry(3), 0xFFFF);
  EXPECT_EQ(entry(9), 0);
  EXPECT_EQ(entry(10), 0xFFFF);
  EXPECT_EQ(Bytes(c.begin() + 134, c.begin() + 144), (Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}));
  EXPECT_EQ(Bytes(c.begin() + 2008, c.end()), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Dev(0, 8), 600u);
}

// ---------------------------------------------------------------- placement

struct PmPlaceCase {
  const char* name;
  std::set<uint32_t> bad;
};
class PocketmoryPlace : public PocketmoryTest, public ::testing::WithParamInterface<PmPlaceCase> {};

TEST_P(PocketmoryPlace, EveryRoleAgainstTheReference) {
  ASSERT_NE(Start(kWide), nullptr);
  const std::vector<ULONG> bad(GetParam().bad.begin(), GetParam().bad.end());
  ASSERT_EQ(Feed({bad}), 0);
  const pmref::Socket want = pmref::Place(kWide, GetParam().bad);
  ASSERT_TRUE(want.fail.empty());
  EXPECT_FALSE(Failed(0));
  for (ULONG b = 0; b < 1024; ++b) {
    const auto at = want.dev.find(b);
    ASSERT_EQ(Dev(0, b), at == want.dev.end() ? b : at->second) << GetParam().name << " image block " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PocketmoryPlace,
                         ::testing::Values(PmPlaceCase{"none", {}},
                                           PmPlaceCase{"toc_first_bad", {1}},
                                           PmPlaceCase{"every_role_at_once", {1, 4, 8, 10, 605, 612}},
                                           PmPlaceCase{"pair_broken", {4}},
                                           PmPlaceCase{"data_replaced_in_order", {7, 8, 611, 1000}},
                                           PmPlaceCase{"context_third_candidate", {9, 10}},
                                           PmPlaceCase{"reserved_bad_kept_in_list", {600, 8}}),
                         [](const ::testing::TestParamInfo<PmPlaceCase>& i) { return std::string(i.param.name); });

TEST_F(PocketmoryTest, ThirdBadDataBlockGoesToS6Plus2) {
  ASSERT_NE(Start(kWide), nullptr);
  ASSERT_EQ(Feed({{7, 612, 8}}), 0);
  EXPECT_EQ(Dev(0, 7), 600u);
  EXPECT_EQ(Dev(0, 8), 601u);
  EXPECT_EQ(Dev(0, 612), 602u);
  // The context went to the first candidate: slot 3.
  EXPECT_EQ(Dev(0, 9), 9u);
  EXPECT_EQ(ContextBytes(0, 0)[140], 3);
}

// Each socket's records and map come from a fresh fill at every device set.
TEST_F(PocketmoryTest, NothingOfThePreviousDevicesShowsThrough) {
  ASSERT_NE(Start(kWide), nullptr);
  ASSERT_EQ(Feed({{7, 9, 10, 603, 700}}), 0);
  ASSERT_EQ(Feed({{8}}), 0);
  EXPECT_EQ(ContextBytes(0, 0), pmref::Place(kWide, {8}).context);
  EXPECT_EQ(Dev(0, 7), 7u);
  EXPECT_EQ(Dev(0, 8), 600u);
  EXPECT_EQ(Dev(0, 9), 9u);
}

// ---------------------------------------------------------------- failures

struct PmFailCase {
  const char* name;
  pmref::Layout layout;
  std::set<uint32_t> bad;
  const char* line;
};
class PocketmoryFail : public PocketmoryTest, public ::testing::WithParamInterface<PmFailCase> {};

TEST_P(PocketmoryFail, SocketFailsAloneWithItsLine) {
  const PmFailCase& c = GetParam();
  ASSERT_NE(Start(c.layout), nullptr);
  const std::vector<ULONG> bad(c.bad.begin(), c.bad.end());
  // DUT index 1 is socket 3.
  ASSERT_EQ(Feed({{}, bad}), 0);
  EXPECT_TRUE(Logged(Line(c.line, 3))) << c.name;
  EXPECT_TRUE(Failed(1));
  EXPECT_FALSE(Failed(0));
  EXPECT_FALSE(Failed(2));
  // The reference agrees on the lines of the scheme's own checks.
  if (std::string(c.line).rfind("System", 0) != 0) {
    EXPECT_EQ(pmref::Place(c.layout, c.bad).fail, c.line);
  }
}

pmref::Layout LongPairs() {
  pmref::Layout l = kWide;
  l.L[3] = 4;
  return l;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PocketmoryFail,
    ::testing::Values(PmFailCase{"toc", kWide, {1, 2}, PM::kNoTocText},
                      // 10 reserved blocks: 11 bad data blocks are too many.
                      PmFailCase{"reserved", kWide, {7, 8, 610, 611, 612, 613, 700, 701, 702, 703, 704}, PM::kNoReservedText},
                      // Pairs 3-4 and 5-6 for four blocks: one bad block leaves too few.
                      PmFailCase{"pairs", LongPairs(), {5}, PM::kNoPairsText},
                      PmFailCase{"context", kWide, {9, 10, 11, 12}, PM::kNoContextText},
                      PmFailCase{"system_block", kSmall, {0}, "System block is bad, 0 bad block in socket 3 \n"}),
    [](const ::testing::TestParamInfo<PmFailCase>& i) { return std::string(i.param.name); });

TEST_F(PocketmoryTest, SystemBlockLinePostedBesideTheBlock0Line) {
  ASSERT_NE(Start(kSmall), nullptr);
  ASSERT_EQ(Feed({{0}}), 0);
  const auto lines = LogAfterPostedLists();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Block 0 is bad on Skt4"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "System block is bad, 0 bad block in socket 4 \n"), lines.end());
}

// ---------------------------------------------------------------- pages

TEST_F(PocketmoryTest, ContextPagePerSocketAndErasedPagesLeftOut) {
  ASSERT_NE(Start(kSmall, 0, sim::ProductGeometry(), 16), nullptr);
  ASSERT_EQ(Feed({{}, {9}, {7}}), 0);
  const Got g = Page(9, 0);
  ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    const std::set<uint32_t> bad = s == 1 ? std::set<uint32_t>{9} : s == 2 ? std::set<uint32_t>{7} : std::set<uint32_t>{};
    pmref::Layout l = kSmall;
    const Bytes want = pmref::ContextPage(pmref::Place(l, bad).context);
    ASSERT_NE(g.data[s], nullptr);
    EXPECT_EQ(Bytes(g.data[s], g.data[s] + 2112), want) << s;
  }
  // With 64 pages no flag page: page 1 of block 9 and page 0 of block 0 are the image's.
  const Got p = Page(0, 0);
  EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(p.data[0], window.BufStart);
  // An erased image page is not programmed; an erased context page still is.
  std::fill(image.begin(), image.begin() + 2112, 0xFF);
  std::fill(image.begin() + 9 * 64 * 2112, image.begin() + 9 * 64 * 2112 + 2112, 0xFF);
  host().SetImage(image, 2112, 64);
  window = host().ImageWindow();
  EXPECT_EQ(Page(0, 0).data[0], nullptr);
  EXPECT_NE(Page(0, 1).data[0], nullptr);
  EXPECT_NE(Page(9, 0).data[0], nullptr);
}

// 128 pages a block: page 126 of the bank's first block carries the candidate flags.
TEST_F(PocketmoryTest, FlagPageOn128PagesABlock) {
  ASSERT_NE(Start(kSmall, 0, Pages128(), 10), nullptr);
  ASSERT_EQ(Feed({{}, {9}}), 0);
  const Got g = Page(0, 126);
  ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 2; ++s) {
    Bytes want(2048, 0xFF);
    want[0] = s == 1 ? 1 : 0;
    want[1] = s == 1 ? 0 : 0;
    want[2] = want[3] = 0xFF;  // candidates 11 and 12 lie past S_6
    const Bytes spare = pmref::Spare(want.data(), false);
    want.insert(want.end(), spare.begin(), spare.end());
    EXPECT_EQ(Bytes(g.data[s], g.data[s] + 2112), want) << s;
  }
  EXPECT_EQ(Page(0, 125).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(Dev(1, 9), 10u);
}

// A 4,096-byte main area: eight sector codes from spare byte 24, the spare code at 88 and 96.
TEST_F(PocketmoryTest, ContextPageOnA4096ByteMainArea) {
  ASSERT_NE(Start(kSmall, 0, geometry::LargePage(), 10), nullptr);
  ASSERT_EQ(Feed({{8}}), 0);
  const Got g = Page(9, 0);
  ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes cxt = pmref::Place(kSmall, {8}).context;
  Bytes want(4096, 0x00);
  std::copy(cxt.begin(), cxt.end(), want.begin());
  const Bytes spare = pmref::Spare(want.data(), true, 4096);
  want.insert(want.end(), spare.begin(), spare.end());
  EXPECT_EQ(Bytes(g.data[0], g.data[0] + 4096 + 224), want);
}

// ---------------------------------------------------------------- banks

struct PmBankCase {
  const char* name;
  ULONG option;
  ULONG banks;
};
class PocketmoryBanks : public PocketmoryTest, public ::testing::WithParamInterface<PmBankCase> {};

// Each bank is placed with its own blocks and carries its own context and flag page.
TEST_P(PocketmoryBanks, EveryBankOnItsOwnBlocks) {
  const PmBankCase& c = GetParam();
  const ULONG per = 1024 / c.banks, pad = kSmall.E[7] + 1;
  ASSERT_NE(Start(kSmall, c.option, Pages128(), pad * c.banks), nullptr);
  ASSERT_EQ(Pm()->m_dwTotBankNum, c.banks);
  // Bank k's bad blocks (bank-relative): k = 1 its TOC block and a data block, the last bank
  // its first context candidate and a pair block.
  std::set<uint32_t> rel[4];
  rel[1] = {1, 8};
  rel[c.banks - 1].insert({9, 4});
  std::vector<ULONG> bad;
  for (ULONG k = 0; k < c.banks; ++k)
    for (uint32_t u : rel[k]) bad.push_back(k * per + u);
  ASSERT_EQ(Feed({bad}), 0);
  EXPECT_FALSE(Failed(0));
  for (ULONG k = 0; k < c.banks; ++k) {
    EXPECT_EQ(Pm()->m_dwBankStart[k], k * per);
    EXPECT_EQ(Pm()->m_dwPad[k], k * pad);
    EXPECT_TRUE(host().ImageBlockUsedGet(1, k * pad)) << k;
    EXPECT_TRUE(host().ImageBlockUsedGet(1, k * pad + kSmall.S[5])) << k;
    const pmref::Socket want = pmref::Place(kSmall, rel[k], k);
    EXPECT_EQ(ContextBytes(0, k), want.context) << k;
    for (ULONG u = 0; u <= kSmall.E[7]; ++u) {
      const auto at = want.dev.find(u);
      EXPECT_EQ(Dev(0, k * pad + u), k * per + (at == want.dev.end() ? u : at->second)) << "bank " << k << " " << u;
    }
    const Got f = Page(k * pad, 126);
    ASSERT_EQ(f.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Bytes(f.data[0], f.data[0] + 4), Bytes(want.context.begin() + 2008, want.context.end())) << k;
    const Got x = Page(k * pad + kSmall.S[5], 0);
    ASSERT_EQ(x.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Bytes(x.data[0], x.data[0] + VFLCxt::BYTES), want.context) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PocketmoryBanks,
                         ::testing::Values(PmBankCase{"two", kTwoBanks, 2}, PmBankCase{"two_from_the_high_bits", 0x20000000u, 2},
                                           PmBankCase{"four", kFourBanks, 4}),
                         [](const ::testing::TestParamInfo<PmBankCase>& i) { return std::string(i.param.name); });
