// The two Voicemate2 layouts on small-block devices large enough for their groups: translation,
// management entries, re-pointed address tables, the language count, and the set-up refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/BbmFixture.h"
#include "bbm/EccHamming.h"
#include "tools/Voicemate2Reference.h"

namespace {
const ULONG k33 = 0x33, k41 = 0x41;
// 512 + 16-byte pages, four a block: a block's addresses step by 2,048 bytes.
sim::NandGeometry Geo(ULONG blocks) { return {8, 512, 16, 4, blocks, 40}; }
const ULONG kBlockBytes = 4 * 528;
typedef std::vector<uint8_t> Bytes;

// ---------------------------------------------------------------- check word

TEST(Voicemate2CheckWord, WorkedValues) {
  struct Case {
    Bytes data;
    ULONG word;
  };
  Bytes one(128, 0);
  one[0] = 1;
  const Case cases[] = {{Bytes(128, 0), 0}, {Bytes(128, 0xFF), 0}, {one, 0x00151555}, {{0x61, 0x62, 0x63, 0x00}, 0x000F0003}};
  for (const Case& c : cases) {
    Bytes d = c.data;
    EXPECT_EQ(tools_calculate_ecc(d.data(), UCHAR(d.size())), c.word) << d.size() << " bytes";
    EXPECT_EQ(vm2ref::CheckWord(d.data(), d.size()), c.word);  // the tests' own code agrees
  }
  // Random data against the bit-by-bit reference.
  Bytes r(128);
  for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 37 + (i >> 3) * 11);
  EXPECT_EQ(tools_calculate_ecc(r.data(), 128), vm2ref::CheckWord(r.data(), 128));
  EXPECT_EQ(tools_calculate_ecc(r.data() + 9, 4), vm2ref::CheckWord(r.data() + 9, 4));
}

// ---------------------------------------------------------------- the scheme

class Voicemate2 : public BbmFixture {
 protected:
  // The scheme on a device of `blocks` blocks with a work space of ws_blocks blocks, the image
  // (erased when empty; the whole device otherwise) and the bad blocks per DUT index.
  bool SetUpScheme(ULONG id, ULONG blocks, ULONG ws_blocks, const std::vector<std::vector<ULONG>>& bad = {},
                   ULONG languages = 4) {
    if (image.empty()) image.assign(size_t(blocks) * kBlockBytes, 0xFF);
    host().SetImage(image, 528, 4);
    host().SetWorkSpaceSize(size_t(ws_blocks) * kBlockBytes);
    if (id == k41) host().SetValue("Voicemate2 - language cnt", languages);
    const size_t errors = host().Exceptions().size();
    if (!MakeInitialized(id, geometry::SchemeParams(Geo(blocks), &host())) || host().Exceptions().size() != errors)
      return false;
    return Feed(bad) == 0;
  }
  vm2ref::Socket Ref(ULONG id, ULONG blocks, const std::vector<ULONG>& bad = {}, ULONG languages = 4) {
    vm2ref::Socket s{id == k41, blocks, languages, 4, 512, 528, {}};
    s.bad.insert(bad.begin(), bad.end());
    return s;
  }
  Bytes Page(UCHAR* p) { return Bytes(p, p + 528); }
  UCHAR* Mgmt(int dut) {
    ULONG b = 0, pg = 0;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    ImagePageInfo info = host().ImageWindow();
    Run([&] { mgr->PageDataGet(b, pg, mode, data, info); });
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return data[dut];
  }
  void PutWord(ULONG blk, ULONG off, uint32_t w) { vm2ref::PutBe(&image[blk * kBlockBytes + off], w); }
  Bytes ImageBlock(ULONG blk) {
    return Bytes(image.begin() + long(blk * kBlockBytes), image.begin() + long((blk + 1) * kBlockBytes));
  }
  // The block as the scheme serves it to DUT index dut, page by page.
  Bytes Served(ULONG blk, int dut) {
    Bytes out;
    ImagePageInfo info = host().ImageWindow();
    for (ULONG p = 0; p < 4; ++p) {
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
      UCHAR* data[4] = {};
      Run([&] { mgr->PageDataGet(blk, p, mode, data, info); });
      UCHAR* d = mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[dut] : data[0];
      out.insert(out.end(), d, d + 528);
    }
    return out;
  }
  Bytes image;
};

// Image block -> device block without bad blocks and with them, both schemes: the regions, their
// clamped ends, the dynamic regions and the groups.
TEST_F(Voicemate2, TranslationTable) {
  struct Case {
    ULONG id;
    std::vector<ULONG> bad;
    std::vector<std::pair<ULONG, ULONG>> blocks;  // image block, device block
  };
  const Case cases[] = {
      {k33, {}, {{0, 0}, {1, 1}, {64, 64}, {65, 65}, {78, 78}, {81, 81}, {82, 192}, {100, 192}, {192, 192},
                 {193, 193}, {448, 448}, {449, 449}, {512, 512}, {513, 513}, {523, 523}, {524, 524}, {600, 600},
                 {1717, 1717}, {1718, 1718}, {2047, 2047}}},
      // Bad 66: the first region moves to 67, 68 and every later one by two.
      {k33, {66}, {{65, 67}, {66, 68}, {67, 69}, {78, 80}, {79, 81}, {81, 83}, {82, 192}}},
      // A bad block inside a fixed region: the blocks after it move up, the last ones onto its end.
      {k33, {10, 200, 500, 600, 1800}, {{9, 9}, {10, 11}, {63, 64}, {64, 64}, {199, 199}, {200, 201}, {448, 448},
                                       {499, 499}, {500, 501}, {512, 512}, {1799, 1799}, {1800, 1801}, {2047, 2047}}},
      // Group 0 of 0x33 at 524: bad 525 puts R1 at 526, R2 at 528; its area from R2 + 2 ends at 591.
      {k33, {525, 600}, {{524, 526}, {525, 527}, {526, 528}, {527, 529}, {528, 530}, {591, 591}, {592, 592},
                         {599, 599}, {600, 601}, {921, 921}, {922, 922}}},
      {k41, {}, {{0, 0}, {64, 64}, {65, 65}, {66, 66}, {79, 79}, {80, 80}, {87, 87}, {88, 128}, {128, 128},
                 {129, 129}, {384, 384}, {385, 385}, {448, 448}, {449, 449}, {455, 455}, {456, 456}, {2047, 2047}}},
      // Bad 65: B on 66, the pairs from 67 on; bad 82: I from 83.
      {k41, {65, 82}, {{65, 66}, {66, 67}, {79, 80}, {80, 83}, {83, 86}, {84, 87}, {87, 90}, {88, 128}}},
      {k41, {460}, {{455, 455}, {456, 456}, {457, 457}, {458, 458}, {459, 459}, {460, 461}, {461, 462}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " bad " << c.bad.size());
    ASSERT_TRUE(SetUpScheme(c.id, 2048, c.id == k33 ? 100 : 140, {c.bad})) << host().Exceptions().size();
    const vm2ref::Socket ref = Ref(c.id, 2048, c.bad);
    for (const auto& b : c.blocks) {
      EXPECT_EQ(Dev(0, b.first), b.second) << "image block " << b.first;
      EXPECT_EQ(ref.Translate(b.first), b.second) << "reference, image block " << b.first;
      EXPECT_EQ(Dev(1, b.first), Ref(c.id, 2048).Translate(b.first)) << "good DUT, image block " << b.first;
    }
    // Every image block against the reference.
    for (ULONG a = 0; a < 2048; ++a) ASSERT_EQ(Dev(0, a), ref.Translate(a)) << "image block " << a;
  }
}

// Every management entry of both schemes, no bad blocks and bad blocks in a dynamic region, a
// group's pairs and its areas: against the worked-out page, with both check words.
TEST_F(Voicemate2, ManagementPageEntries) {
  struct Case {
    ULONG id;
    std::vector<ULONG> bad;
    std::vector<std::pair<ULONG, ULONG>> entries;  // entry, block: a few spelled out
  };
  const Case cases[] = {
      {k33, {}, {{0, 1}, {1, 65}, {2, 65}, {3, 67}, {15, 79}, {16, 79}, {17, 82}, {18, 82}, {19, 193}, {20, 193},
                 {21, 449}, {22, 449}, {23, 513}, {24, 1718}, {25, 2048}, {100, 524}, {101, 526}, {102, 592},
                 {103, 592}, {104, 593}, {105, 922}, {110, 991}, {114, 1388}, {117, 1718}}},
      {k33, {1, 66, 194, 449}, {{0, 2}, {2, 67}, {3, 69}, {16, 81}, {17, 84}, {18, 84}, {20, 193}, {22, 450},
                                {21, 449}, {200, 1}, {201, 66}, {202, 194}, {203, 449}}},
      // Group 0: bad 524 and 527 (R1 = 525, R2 = 528), bad 592 and 594 (first good 593, then 595).
      {k33, {524, 527, 592, 594}, {{100, 525}, {101, 528}, {102, 592}, {103, 593}, {104, 595}, {105, 922}}},
      {k41, {}, {{0, 1}, {1, 65}, {2, 65}, {3, 66}, {4, 68}, {15, 78}, {16, 80}, {17, 80}, {18, 84}, {19, 84},
                 {20, 88}, {21, 88}, {22, 129}, {23, 129}, {24, 385}, {25, 385}, {26, 449}, {100, 456}, {101, 458},
                 {102, 524}, {103, 524}, {104, 525}, {105, 854}, {123, 2048}}},
      {k41, {65, 129, 385, 1652}, {{2, 66}, {3, 67}, {4, 69}, {22, 129}, {23, 130}, {25, 386}, {118, 1650}, {119, 1653}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " bad " << c.bad.size());
    ASSERT_TRUE(SetUpScheme(c.id, 2048, c.id == k33 ? 100 : 140, {c.bad}));
    const vm2ref::Socket ref = Ref(c.id, 2048, c.bad);
    const Bytes page = Page(Mgmt(0));
    EXPECT_EQ(page, ref.ManagementPage());
    EXPECT_EQ(Page(Mgmt(1)), Ref(c.id, 2048).ManagementPage()) << "a socket without bad blocks";
    EXPECT_EQ(std::string(page.begin(), page.begin() + 10), "Voicemate2");
    for (const auto& e : c.entries) {
      const ULONG at = e.first < 100 ? 10 + 4 * e.first : e.first < 200 ? 128 + 4 * (e.first - 100) : 256 + 4 * (e.first - 200);
      EXPECT_EQ(vm2ref::GetBe(&page[at]), e.second * 2048) << "entry " << e.first;
    }
    // Each check word over its half, its own bytes FF.
    for (ULONG half : {0u, 128u}) {
      Bytes h(page.begin() + half, page.begin() + half + 128);
      std::fill(h.begin() + 124, h.end(), 0xFF);
      EXPECT_EQ(vm2ref::GetBe(&page[half + 124]), vm2ref::CheckWord(h.data(), 128)) << "half at " << half;
    }
    // The bad-block list from entry 200 is outside the check words: after it, FF.
    EXPECT_EQ(vm2ref::GetBe(&page[256 + 4 * c.bad.size()]), 0xFFFFFFFFu);
  }
}

// Re-pointed words with their check words, FFFFFFFF and unmoved words left alone, in a group's
// table blocks and in the special table block of each scheme.
TEST_F(Voicemate2, AddressTablesRepointed) {
  struct Word {
    ULONG blk, off;
    uint32_t w;
  };
  struct Case {
    ULONG id;
    std::vector<ULONG> bad;
    std::vector<Word> words;
    std::vector<Word> want;  // in the copy of DUT index 0; check words at the same offset of blk + 2 / + 1
  };
  const uint32_t S = 2048;  // bytes a block
  const Case cases[] = {
      // 0x33 group 0 (524): bad 525, so 524 -> 526 and block 530 -> 532; block 100 goes to 192,
      // where its region puts it; FFFFFFFF stays, and addresses whose block does not move.
      {k33, {525}, {{524, 0, 524 * S + 7}, {524, 4, 530 * S}, {524, 8, 100 * S}, {524, 12, 0xFFFFFFFF},
                    {525, 2100, 600 * S + 5}, {592, 1000, 66 * S}},
       {{524, 0, 526 * S + 7}, {524, 4, 532 * S}, {524, 8, 192 * S}, {524, 12, 0xFFFFFFFF}, {525, 2100, 600 * S + 5},
        {592, 1000, 66 * S}}},
      // Bad 66 moves the dynamic regions: a group address of block 66 goes to 68; table 79's
      // addresses all go to M + 2 = 83.
      {k33, {66}, {{592, 1000, 66 * S + 1}, {79, 0, 79 * S}, {79, 40, 83 * S + 3}, {79, 2108, 5 * S}},
       {{592, 1000, 68 * S + 1}, {79, 0, 83 * S}, {79, 40, 83 * S + 3}, {79, 2108, 83 * S}}},
      // Without bad blocks only the fixed-region rule moves an address: table 79's into 81.
      {k33, {}, {{79, 0, 79 * S}, {79, 4, 81 * S}, {524, 0, 524 * S}}, {{79, 0, 81 * S}, {79, 4, 81 * S}, {524, 0, 524 * S}}},
      // 0x41: table 80 into I + 2 (82), table 84 into J + 2 (86); group 0 at 456.
      {k41, {}, {{80, 0, 10 * S}, {84, 8, 86 * S}, {84, 12, 90 * S}, {457, 0, 460 * S}},
       {{80, 0, 82 * S}, {84, 8, 86 * S}, {84, 12, 86 * S}, {457, 0, 460 * S}}},
      {k41, {81, 457}, {{80, 0, 10 * S}, {84, 8, 86 * S}, {456, 0, 456 * S}, {457, 4, 460 * S}},
       {{80, 0, 84 * S}, {84, 8, 88 * S}, {456, 0, 458 * S}, {457, 4, 462 * S}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " bad " << c.bad.size());
    image.assign(2048 * kBlockBytes, 0xFF);
    for (const Word& w : c.words) PutWord(w.blk, w.off, w.w);
    // The check blocks hold a pattern, so words kept are seen kept.
    const ULONG checks[] = {526, 527, 593, 80, 81, 85, 458, 459};
    for (ULONG b : checks)
      if (!(c.id == k41 && b == 80))
        for (ULONG i = 0; i < kBlockBytes; ++i) image[b * kBlockBytes + i] = uint8_t(0x5A ^ i);
    ASSERT_TRUE(SetUpScheme(c.id, 2048, c.id == k33 ? 100 : 140, {c.bad}));
    const vm2ref::Socket ref = Ref(c.id, 2048, c.bad);
    for (const Word& w : c.want) {
      const Bytes copy = Served(w.blk, 0);
      EXPECT_EQ(vm2ref::GetBe(&copy[w.off]), w.w) << "block " << w.blk << " offset " << w.off;
    }
    // Whole copies against the reference, table and check blocks, both sockets.
    for (const auto& t : ref.Tables()) {
      const Bytes table = ImageBlock(std::get<0>(t));
      Bytes copy, check = ImageBlock(std::get<1>(t));
      ref.Repoint(table, copy, check, std::get<2>(t));
      EXPECT_EQ(Served(std::get<0>(t), 0), copy) << "table " << std::get<0>(t);
      EXPECT_EQ(Served(std::get<1>(t), 0), check) << "check block " << std::get<1>(t);
      EXPECT_EQ(Served(std::get<1>(t), 0) == ImageBlock(std::get<1>(t)),
                Served(std::get<0>(t), 0) == ImageBlock(std::get<0>(t)))
          << "a check block changes exactly when its table does, table " << std::get<0>(t);
    }
  }
}

// Image blocks past a region's end that carry data land on its last block: the placement guard
// fails the sockets where two of them meet or one lands on a bad block, with a line each; blank
// blocks past the end and the other sockets stay as they are.
struct GuardCase {
  const char* name;
  std::vector<std::vector<ULONG>> bad;
  std::vector<ULONG> used;
  std::vector<int> failed;  // DUT indexes
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }
class Voicemate2Guard : public Voicemate2, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(Voicemate2Guard, PastARegionsEnd) {
  const GuardCase& c = GetParam();
  ASSERT_TRUE(SetUpScheme(k33, 2048, 100, c.bad));
  host().ClearLogs();
  for (ULONG b = 0; b < 2048; ++b)
    host().ImageBlockUsedSet(1, b, std::find(c.used.begin(), c.used.end(), b) != c.used.end());
  std::vector<UCHAR> scan(2048, 0);
  for (size_t d = 0; d < c.bad.size(); ++d)
    for (ULONG b : c.bad[d]) scan[b] |= UCHAR(1u << d);
  bool refused = true;
  ASSERT_TRUE(Run([&] { refused = mgr->PlacementGuard(scan.data(), 0, AlgorithmTypes::DEV_OP_PROGRAM); }));
  EXPECT_EQ(refused, c.failed.size() == 4);  // the host refuses the failure of its last socket
  std::vector<int> failed;
  for (int d = 0; d < 4; ++d)
    if (host().SocketFailed(d + 1)) failed.push_back(d);
  EXPECT_EQ(failed, c.failed);
  EXPECT_EQ(host().EventLog().size(), c.failed.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Voicemate2Guard,
    ::testing::Values(GuardCase{"two_onto_the_last", {{10}}, {62, 63, 64}, {0}},
                      GuardCase{"onto_a_bad_last", {{64}}, {62, 64}, {0}},
                      GuardCase{"blank_past_the_end", {{10}}, {62, 64}, {}},
                      GuardCase{"82_to_192", {}, {82, 83}, {0, 1, 2, 3}},
                      GuardCase{"dynamic_regions_move_whole", {{}, {66}}, {65, 66, 81}, {}}),
    [](const ::testing::TestParamInfo<GuardCase>& i) { return std::string("c") + std::to_string(i.index); });

// Page 0 of blocks 0 and 65 per socket; a table block's pages per socket; other pages common.
TEST_F(Voicemate2, PagesServed) {
  ASSERT_TRUE(SetUpScheme(k33, 2048, 100, {{66}}));
  ImagePageInfo info = host().ImageWindow();
  struct Case {
    ULONG blk, page;
    bool per_dut;
  };
  const Case cases[] = {{0, 0, true}, {0, 1, false}, {65, 0, true}, {65, 3, false}, {79, 2, true},
                        {80, 0, true}, {524, 1, true}, {593, 3, true}, {594, 0, false}, {1, 0, false}};
  for (const Case& c : cases) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(c.blk, c.page, mode, data, info); }));
    EXPECT_EQ(mode == BadBlockMgr::DATA_MODE_PER_DUT, c.per_dut) << c.blk << "/" << c.page;
    if (c.per_dut) {
      EXPECT_NE(data[0], data[1]);
    }
  }
  EXPECT_EQ(Page(Mgmt(0)), Ref(k33, 2048, {66}).ManagementPage());
  // Block 65 is flagged used even in an erased image.
  EXPECT_TRUE(host().ImageBlockUsedGet(1, 65));
}

// "Voicemate2 - language cnt": 3 and 6 refused with the message, 4 and 5 placing the first group
// at D - 398 x count; a missing count refused by name.
TEST_F(Voicemate2, LanguageCount) {
  struct Case {
    ULONG count;
    bool ok;
    ULONG first_group;
  };
  const Case cases[] = {{3, false, 0}, {4, true, 2560 - 1592}, {5, true, 2560 - 1990}, {6, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    image.clear();
    EXPECT_EQ(SetUpScheme(k41, 2560, 20 + 30 * 5, {}, c.count), c.ok);
    if (!c.ok) {
      ExpectLastError(553, "Parameter out of range: Voicemate2 - language cnt ");
      continue;
    }
    const ULONG g = c.first_group;
    EXPECT_EQ(vm2ref::GetBe(&Page(Mgmt(0))[128]), g * 2048);
    EXPECT_EQ(Page(Mgmt(2)), Ref(k41, 2560, {}, c.count).ManagementPage());
  }
  host().ClearValue("Voicemate2 - language cnt");
  host().SetWorkSpaceSize(170 * kBlockBytes);
  const size_t errors = host().Exceptions().size();
  MakeInitialized(k41, geometry::SchemeParams(Geo(2560), &host()));
  EXPECT_EQ(host().Exceptions().size(), errors + 1);
  ExpectLastError(553, "Missing parameter: Voicemate2 - language cnt");
}

// Set-up refusals: a device whose groups would not start above the fixed regions (checked after
// the language count, before the work space), then a work space below the layout's, before any
// image block is read.
TEST_F(Voicemate2, SetUpRefusals) {
  struct Case {
    ULONG id, blocks, ws_blocks, languages;
    ULONG code;  // 0: sets up
    std::string message;
  };
  const Case cases[] = {
      {k33, 2036, 0, 4, 553, "Device has 2036 blocks, the Voicemate2 layout needs at least 2037"},
      {k33, 1024, 100, 4, 553, "Device has 1024 blocks, the Voicemate2 layout needs at least 2037"},
      {k33, 2037, 100, 4, 0, ""},
      {k33, 2037, 99, 4, 545, "Work Space not large enough, check Database !!!"},
      {k41, 2040, 140, 4, 553, "Device has 2040 blocks, the Voicemate2 layout needs at least 2041"},
      {k41, 2041, 140, 4, 0, ""},
      {k41, 2041, 139, 4, 545, "Work Space not large enough, check Database !!!"},
      {k41, 2438, 170, 5, 553, "Device has 2438 blocks, the Voicemate2 layout needs at least 2439"},
      {k41, 2439, 169, 5, 545, "Work Space not large enough, check Database !!!"},
      {k41, 1024, 0, 6, 553, "Parameter out of range: Voicemate2 - language cnt "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " " << c.blocks << " " << c.ws_blocks);
    image.assign(size_t(c.blocks) * kBlockBytes, 0x00);  // every image word an address
    const bool ok = SetUpScheme(c.id, c.blocks, c.ws_blocks, {}, c.languages);
    EXPECT_EQ(ok, c.code == 0);
    if (c.code) {
      ExpectLastError(c.code, c.message);
      UCHAR* ws = nullptr;
      const ULONG n = host().WorkSpaceGet(&ws);
      for (ULONG i = 0; i < n; ++i) ASSERT_EQ(ws[i], 0) << "work space written at " << i;
    }
  }
}

}  // namespace
