// "Skip with mixed ECC": three fixed partitions from their start parameters, skipping inside
// themselves; the host's program map, the on-chip ECC state per block, reads and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "bbm/FailureRecords.h"
#include "bbm/BbmFixture.h"
#include "bbm/skip/BBMgr_Skip_MixedECC.h"

namespace {

const ULONG kMixed = 0x103;
const ULONG kPage = 2112, kPages = 64, kBlocks = 1024;

struct Starts {
  ULONG xloader, boot, os;
};

class MixedEccTest : public BbmFixture {
 protected:
  // The starts, and an image source whose every block the host holds used.
  void Set(const Starts& s) {
    host().SetValue("XLoader_Start", s.xloader);
    host().SetValue("BootLoader_Start", s.boot);
    host().SetValue("OSimage_Start", s.os);
    host().SetImageSource([](uint64_t, uint8_t* dst, size_t len) { std::fill(dst, dst + len, 0x5A); },
                          uint64_t(kBlocks) * kPages * kPage, kPage, kPages);
  }
  BBMgr_Skip_MixedECC* Mixed() { return dynamic_cast<BBMgr_Skip_MixedECC*>(mgr); }
};

// ---------------------------------------------------------------- maps

struct MapCase {
  const char* what;
  Starts starts;
  std::vector<std::vector<ULONG>> bad;            // per DUT index
  std::map<ULONG, std::vector<ULONG>> translate;  // image block -> per DUT index
  std::map<ULONG, ULONG> entry_dut2;              // map entries of DUT index 2 outside the data
};
std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.what; }

std::vector<MapCase> MapCases() {
  const Starts standard{0, 1, 100};
  std::vector<MapCase> v;
  v.push_back({"clean device: every block in place",
               standard,
               {},
               {{0, {0, 0, 0, 0}},
                {1, {1, 1, 1, 1}},
                {30, {30, 30, 30, 30}},
                {100, {100, 100, 100, 100}},
                {739, {739, 739, 739, 739}}},
               {{31, 31}, {99, 99}, {900, 900}}});
  // Socket 2 is DUT index 2: image blocks 5 to 99 move one block up there.
  v.push_back({"bad block 5 on socket 2",
               standard,
               {{}, {}, {5}},
               {{4, {4, 4, 4, 4}}, {5, {5, 5, 6, 5}}, {30, {30, 30, 31, 30}}, {100, {100, 100, 100, 100}}},
               {{31, 32}, {99, 100}}});
  v.push_back({"bad blocks in the OS image",
               standard,
               {{105, 300}, {}, {}, {99}},
               {{104, {104, 104, 104, 104}},
                {105, {106, 105, 105, 105}},
                {299, {301, 299, 299, 299}},
                {300, {302, 300, 300, 300}},
                {739, {741, 739, 739, 739}},
                {30, {30, 30, 30, 30}}},
               {{900, 900}}});
  v.push_back({"other starts",
               {0, 50, 200},
               {{}, {60}},
               {{50, {50, 50, 50, 50}},
                {60, {60, 61, 60, 60}},
                {79, {79, 80, 79, 79}},
                {200, {200, 200, 200, 200}},
                {839, {839, 839, 839, 839}},
                {1, {1, 1, 1, 1}},
                {100, {100, 100, 100, 100}}},
               {{1, 0xFFFFFFFFu}, {49, 0xFFFFFFFFu}, {199, 0xFFFFFFFFu}, {901, 0xFFFFFFFFu}}});
  return v;
}

class MixedEccMaps : public MixedEccTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MixedEccMaps, EachPartitionSkipsInsideItself) {
  const MapCase& c = GetParam();
  Set(c.starts);
  ASSERT_NE(MakeInitialized(kMixed), nullptr);
  ASSERT_EQ(Feed(c.bad), 0);
  EXPECT_TRUE(host().Failures().empty());
  for (const auto& t : c.translate) {
    std::vector<ULONG> phys;
    ASSERT_TRUE(Run([&] { phys = Translate(t.first); }));
    EXPECT_EQ(phys, t.second) << "image block " << t.first;
  }
  for (const auto& e : c.entry_dut2) EXPECT_EQ(Mixed()->m_blk_map[2][e.first], e.second) << "entry " << e.first;
}

INSTANTIATE_TEST_SUITE_P(Cases, MixedEccMaps, ::testing::ValuesIn(MapCases()));

// Only the partitions' data blocks stay used in the host's program map; blocks outside them
// translate to themselves and are never read.
TEST_F(MixedEccTest, HostMapReadsAndOnChipEccPerBlock) {
  Set({0, 1, 100});
  ASSERT_NE(MakeInitialized(kMixed), nullptr);
  ASSERT_EQ(Feed({}), 0);
  std::vector<UCHAR> page(kPage, 0x33);
  ImagePageInfo info = WindowOver(page);
  for (ULONG b = 0; b < kBlocks; ++b) {
    const bool data = b <= 30 || (b >= 100 && b <= 739);
    EXPECT_EQ(host().ImageBlockUsedGet(1, b), data) << b;
    EXPECT_EQ(mgr->QueryExpOnChipECCState(int(b)), b == 0 ? 0 : 15) << b;
    if (!data) {
      UCHAR* got = page.data();
      ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(b, 3, got, info); }));
      EXPECT_EQ(got, nullptr) << b;
    }
  }
  // A data block's page comes from the image.
  info.ImageOffsetLo = 30 * kPages * kPage;
  UCHAR* got = nullptr;
  ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(30, 0, got, info); }));
  EXPECT_EQ(got, page.data());
  EXPECT_EQ(mgr->NumBlocksProgGet(), kBlocks);
  EXPECT_EQ(mgr->NumBlocksReadGet(), kBlocks);
}

TEST_F(MixedEccTest, OnChipEccOffBelowTheBootLoadersStart) {
  Set({0, 40, 100});
  ASSERT_NE(MakeInitialized(kMixed), nullptr);
  for (int b : {0, 1, 39}) EXPECT_EQ(mgr->QueryExpOnChipECCState(b), 0) << b;
  for (int b : {40, 41, 100, 1023}) EXPECT_EQ(mgr->QueryExpOnChipECCState(b), 15) << b;
}

// ---------------------------------------------------------------- partitions short of blocks

TEST_F(MixedEccTest, BootLoaderRangeTooSmallFailsEverySocket) {
  Set({0, 80, 100});
  ASSERT_NE(MakeInitialized(kMixed), nullptr);
  // The last socket's failure leaves the job without a socket: the hand-over is refused.
  EXPECT_EQ(Feed({}), 1);
  EXPECT_EQ(LogAfterPostedLists(),
            (std::vector<std::string>{
                "Not enough blocks in partition 1 on DUT4 \n", "Not enough blocks in partition 1 on DUT3 \n",
                "Not enough blocks in partition 1 on DUT2 \n", "Not enough blocks in partition 1 on DUT1 \n"}));
  EXPECT_EQ(failures::Recorded(host(), AlgorithmTypes::READ),
            (std::vector<failures::Failure>{{1, 0, 1}, {2, 0, 1}, {4, 0, 1}, {8, 0, 1}}));
}

TEST_F(MixedEccTest, OneBadBlockTooManyFailsOnlyItsSocket) {
  Set({0, 70, 100});  // the boot loader fills its range: no spare block
  ASSERT_NE(MakeInitialized(kMixed), nullptr);
  EXPECT_EQ(Feed({{}, {75}}), 0);
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Not enough blocks in partition 1 on DUT3 \n"}));
  EXPECT_EQ(failures::Recorded(host(), AlgorithmTypes::READ), (std::vector<failures::Failure>{{2, 0, 1}}));
  EXPECT_EQ(Mixed()->m_part_bad_cnt[1][1], 1u);
  std::vector<ULONG> phys;
  ASSERT_TRUE(Run([&] { phys = Translate(70); }));
  EXPECT_EQ(phys, (std::vector<ULONG>{70, 70, 70, 70}));
}

// The base check refusing the devices (no socket left) ends the hand-over before any map.
TEST_F(MixedEccTest, BadBlockZeroFailsBeforeAnyMap) {
  Set({0, 1, 100});
  ASSERT_NE(MakeInitialized(kMixed), nullptr);
  EXPECT_EQ(Feed({{0}, {0}, {0}, {0}}), 1);
  for (const std::string& line : LogAfterPostedLists()) EXPECT_EQ(line.find("Not enough blocks"), std::string::npos);
  EXPECT_EQ(host().Failures().size(), 4u);
  std::vector<ULONG> phys;
  ASSERT_TRUE(Run([&] { phys = Translate(1); }));
  EXPECT_EQ(phys, (std::vector<ULONG>(4, 0xFFFFFFFFu)));
}

// ---------------------------------------------------------------- set-up

TEST_F(MixedEccTest, RefusalsNameTheParameter) {
  const struct {
    const char* what;
    Starts starts;
    const char* missing;
    const char* message;
  } cases[] = {
      {"no X-Loader start", {0, 1, 100}, "XLoader_Start", "Data base Error: XLoader_Start not exist!"},
      {"no boot loader start", {0, 1, 100}, "BootLoader_Start", "Data base Error: BootLoader_Start not exist!"},
      {"no OS start", {0, 1, 100}, "OSimage_Start", "Missing parameter: OSimage_Start"},
      {"X-Loader past its block", {1, 2, 100}, nullptr, "XLoader_Start = 1 lies outside its partition (blocks 0 to 0)"},
      {"boot on X-Loader", {0, 0, 100}, nullptr, "BootLoader_Start = 0 lies outside its partition (blocks 1 to 99)"},
      {"boot past end", {0, 100, 200}, nullptr, "BootLoader_Start = 100 lies outside its partition (blocks 1 to 99)"},
      {"OS on boot", {0, 1, 99}, nullptr, "OSimage_Start = 99 lies outside its partition (blocks 100 to 900)"},
      {"OS past end", {0, 1, 901}, nullptr, "OSimage_Start = 901 lies outside its partition (blocks 100 to 900)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Set(c.starts);
    if (c.missing) host().ClearValue(c.missing);
    ASSERT_NE(Make(kMixed), nullptr);
    const size_t mem = host().MemLiveBlocks();
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, c.message);
    EXPECT_EQ(host().MemLiveBlocks(), mem);                                    // no map taken
    for (ULONG b : {31u, 1023u}) EXPECT_TRUE(host().ImageBlockUsedGet(1, b));  // the host's map untouched
  }
}

TEST_F(MixedEccTest, NotesAndTheSixteenBitWarning) {
  const std::string note =
      "Please note X-loader partition and Bootloader partition isn't continuously allocated, Please padding dummy "
      "data!!!!\n";
  const std::string warning = "Initialize:: Warning! Current only support 16 bit device\n";
  Set({0, 1, 100});
  platform().ClearConsole();
  ASSERT_NE(MakeInitialized(kMixed), nullptr);
  EXPECT_TRUE(Logged(note));
  EXPECT_TRUE(Logged(warning));
  EXPECT_NE(platform().Console().find("BBMgr_Skip_MixedECC: ctor\n"), std::string::npos);
  EXPECT_NE(platform().Console().find("BBMgr_Skip_MixedECC::Initialize()\n"), std::string::npos);

  const size_t from = host().EventLog().size();
  BadBlockMgr::BB_SCHEME_PARAMS wide = Params();
  wide.data_width = 16, wide.page_size = 1024, wide.spare_size = 32;
  ASSERT_NE(MakeInitialized(kMixed, wide), nullptr);
  const std::vector<std::string> lines(host().EventLog().begin() + long(from), host().EventLog().end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), note), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), warning), lines.end());
}

}  // namespace
