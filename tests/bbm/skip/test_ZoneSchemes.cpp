// The zone skip schemes: zones of 1,024 blocks with 1,000 image blocks each, translated zone by
// zone, the zone check after the scan, and the first scheme's mark offset.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bbm/BbmFixture.h"

namespace {

const ULONG kFirst = 0x15, kSecond = 0x36;

std::vector<ULONG> Join(std::vector<ULONG> a, const std::vector<ULONG>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ZoneSchemeTest : public BbmFixture {
 protected:
  // This part with dev blocks, or the 2,048-block geometry.
  BadBlockMgr::BB_SCHEME_PARAMS Blocks(ULONG dev, ULONG bad_max = 20) {
    BadBlockMgr::BB_SCHEME_PARAMS p =
        geometry::SchemeParams(dev == 2048 ? geometry::Blocks2048() : sim::ProductGeometry(), &host());
    p.dev_blocks = p.img_blocks = dev;
    p.blk_bad_max = bad_max;
    return p;
  }
};

// ---------------------------------------------------------------- translation

struct ZoneTranslateCase {
  const char* what;
  ULONG scheme;
  ULONG dev;                            // device blocks; 2,048 is geometry::Blocks2048()
  std::vector<std::vector<ULONG>> bad;  // per DUT index
  ULONG blk;
  std::vector<ULONG> phys;              // per DUT; empty: error 40, no message
};

std::ostream& operator<<(std::ostream& os, const ZoneTranslateCase& c) { return os << c.what; }

const ZoneTranslateCase kZoneTranslateCases[] = {
    {"first: block 0", kFirst, 1024, {}, 0, {0, 0, 0, 0}},
    {"first: zone 0 holds image block 1000", kFirst, 1024, {}, 1000, {1000, 1000, 1000, 1000}},
    {"first: image block 1001 starts zone 1", kFirst, 2048, {}, 1001, {1024, 1024, 1024, 1024}},
    {"first: last of zone 1", kFirst, 2048, {}, 2000, {2023, 2023, 2023, 2023}},
    {"first: zone 2 of 3,072 blocks", kFirst, 3072, {}, 2001, {2048, 2048, 2048, 2048}},
    {"first: bad block 5 moves block 5", kFirst, 2048, {{5}}, 5, {6, 5, 5, 5}},
    {"first: bad block 5 leaves block 4", kFirst, 2048, {{5}}, 4, {4, 4, 4, 4}},
    {"first: a bad block of zone 0 does not move zone 1", kFirst, 2048, {{5, 1000}}, 1001, {1024, 1024, 1024, 1024}},
    {"first: bad blocks of zone 1 skipped from its start", kFirst, 2048, {{}, {1024, 1030}, {2040}}, 1007,
     {1030, 1032, 1030, 1030}},
    {"first: a run in zone 0", kFirst, 1024, {{}, {}, {}, {3, 4, 6}}, 3, {3, 3, 3, 5}},
    {"first: a run in zone 0, chained", kFirst, 1024, {{}, {}, {}, {3, 4, 5, 6}}, 3, {3, 3, 3, 7}},
    {"first: past the device", kFirst, 1024, {}, 1001, {}},
    {"first: last of zone 0 behind the maximum", kFirst, 1024, {{}, {}, Range(100, 20)}, 1000, {1000, 1000, 1020, 1000}},
    {"second: last of zone 0", kSecond, 1024, {}, 999, {999, 999, 999, 999}},
    {"second: image block 1000 starts zone 1", kSecond, 2048, {}, 1000, {1024, 1024, 1024, 1024}},
    {"second: last of zone 1", kSecond, 2048, {}, 1999, {2023, 2023, 2023, 2023}},
    {"second: bad block 5 moves block 5", kSecond, 2048, {{5}}, 5, {6, 5, 5, 5}},
    {"second: a bad block of zone 0 does not move zone 1", kSecond, 2048, {{}, {}, {1000, 1023}}, 1000,
     {1024, 1024, 1024, 1024}},
    {"second: bad blocks at the start of zone 1", kSecond, 2048, {{1024, 1025}}, 1000, {1026, 1024, 1024, 1024}},
    {"second: past the device", kSecond, 1024, {}, 1000, {}},
};

class ZoneTranslation : public ZoneSchemeTest, public ::testing::WithParamInterface<ZoneTranslateCase> {};

TEST_P(ZoneTranslation, SkipsFromTheZonesFirstBlock) {
  const ZoneTranslateCase& c = GetParam();
  ASSERT_NE(MakeInitialized(c.scheme, Blocks(c.dev, c.dev == 2048 ? 40 : 20)), nullptr);
  ASSERT_EQ(Feed(c.bad), 0);
  ULONG phys[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
  const bool ok = Run([&] { mgr->BlockNumTranslate(c.blk, phys); });
  if (c.phys.empty()) {
    ASSERT_FALSE(ok);
    ASSERT_FALSE(host().Exceptions().empty());
    EXPECT_EQ(host().Exceptions().back().code, 40u);
    EXPECT_FALSE(host().Exceptions().back().has_message);
    return;
  }
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), c.phys);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoneTranslation, ::testing::ValuesIn(kZoneTranslateCases));

// A socket that failed for its zone is out of the job: its blocks past the device stop nothing,
// the others' still do.
TEST_F(ZoneSchemeTest, OnlySocketsLeftInTheJobStopATranslationPastTheDevice) {
  ASSERT_NE(MakeInitialized(kFirst, Blocks(1024, 40)), nullptr);
  ASSERT_EQ(Feed({{}, Range(100, 30)}), 0);
  ASSERT_TRUE(host().SocketFailed(2));
  EXPECT_EQ(Translate(1000), (std::vector<ULONG>{1000, 1030, 1000, 1000}));
  ASSERT_TRUE(ReportByHand({{}, {}, Range(100, 30)}));
  EXPECT_FALSE(Run([&] { Translate(1000); }));
  EXPECT_EQ(host().Exceptions().back().code, 40u);
}

// ---------------------------------------------------------------- the zone check

struct ZoneCheckCase {
  const char* what;
  ULONG scheme;
  ULONG dev, bad_max, img;
  std::vector<std::vector<ULONG>> bad;  // per DUT index
  std::vector<std::string> lines;       // posted after the lists
  UCHAR failed;                         // DUT mask failed
};

std::ostream& operator<<(std::ostream& os, const ZoneCheckCase& c) { return os << c.what; }

std::vector<ZoneCheckCase> ZoneCheckCases() {
  std::vector<ZoneCheckCase> v;
  v.push_back({"first: 22 in zone 0 pass", kFirst, 1024, 30, 1024, {Range(1, 22)}, {}, 0});
  v.push_back({"first: 23 in zone 0 fail", kFirst, 1024, 30, 1024, {Range(1, 23)},
               {"Too many bad blocks in DUT1 (Zone 0: 23 blks)"}, 0x1});
  v.push_back({"first: 23 on a short image fail too", kFirst, 1024, 30, 100, {{}, {}, {}, Range(900, 23)},
               {"Too many bad blocks in DUT4 (Zone 0: 23 blks)"}, 0x8});
  // The base check fails the socket first and cuts its list to the maximum, which then passes.
  v.push_back({"first: the base check first", kFirst, 1024, 20, 1024, {Range(1, 23)},
               {"To many bad blocks on Skt4, need:22 blocks"}, 0x1});
  v.push_back({"first: zone 1 of 2,048 blocks, several sockets", kFirst, 2048, 60, 2048,
               {{}, Range(1100, 23), Range(1024, 22), Range(2000, 24)},
               {"Too many bad blocks in DUT2 (Zone 1: 23 blks)", "Too many bad blocks in DUT4 (Zone 1: 24 blks)"}, 0xA});
  v.push_back({"first: one line for a socket with two full zones", kFirst, 2048, 60, 2048,
               {{}, {}, Join(Range(10, 23), Range(1500, 23)), {}}, {"Too many bad blocks in DUT3 (Zone 0: 23 blks)"},
               0x4});
  // The second scheme: a zone whose 1,000 image blocks would reach the next zone.
  v.push_back({"second: 24 in zone 0 fit", kSecond, 1024, 30, 1024, {Range(1, 24)}, {}, 0});
  v.push_back({"second: 25 in zone 0 run past it", kSecond, 1024, 30, 1024, {Range(1, 25)},
               {"Too many bad blocks in DUT1 (Zone 0: 25 blks)"}, 0x1});
  v.push_back({"second: 25 in zone 1", kSecond, 2048, 60, 2048, {{}, {}, Range(1030, 25)},
               {"Too many bad blocks in DUT3 (Zone 1: 25 blks)"}, 0x4});
  v.push_back({"second: 25 above a short image fit", kSecond, 1024, 30, 500, {Range(600, 25)}, {}, 0});
  v.push_back({"second: 25 below the end of a short image fit", kSecond, 1024, 30, 999, {Range(100, 25)}, {}, 0});
  v.push_back({"second: 26 below the end of a short image", kSecond, 1024, 30, 999, {Range(100, 26)},
               {"Too many bad blocks in DUT1 (Zone 0: 26 blks)"}, 0x1});
  v.push_back({"second: 25 in a zone without image blocks", kSecond, 2048, 60, 900, {{}, Range(1100, 25)}, {}, 0});
  return v;
}

class ZoneCheck : public ZoneSchemeTest, public ::testing::WithParamInterface<ZoneCheckCase> {};

TEST_P(ZoneCheck, FailsTheSocketsOfFullZonesOnly) {
  const ZoneCheckCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Blocks(c.dev, c.bad_max);
  p.img_blocks = c.img;
  ASSERT_NE(MakeInitialized(c.scheme, p), nullptr);
  host().ClearLogs();
  ASSERT_EQ(Feed(c.bad), 0);
  EXPECT_EQ(LogAfterPostedLists(), c.lines);
  EXPECT_EQ(host().FailedDUTMask(), c.failed);
  for (const auto& f : host().Failures()) {
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
    EXPECT_EQ(f.address, 0u);
    EXPECT_EQ(f.data, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoneCheck, ::testing::ValuesIn(ZoneCheckCases()));

// The base check answering true (no socket left) ends the check before any zone.
TEST_F(ZoneSchemeTest, NoSocketLeftAfterTheBaseCheckEndsIt) {
  for (int socket = 1; socket <= 3; ++socket) host().SetSocketEnabled(socket, false);  // socket 4 alone
  ASSERT_NE(MakeInitialized(kFirst, Blocks(1024, 30)), nullptr);
  host().ClearLogs();
  EXPECT_EQ(Feed({Join({0}, Range(1, 23))}), 1);
  EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{"Block 0 is bad on Skt4"});
}

// The last socket failed for its zone: the answer is true.
class ZoneLastSocket : public ZoneSchemeTest, public ::testing::WithParamInterface<ULONG> {};

TEST_P(ZoneLastSocket, FailedForItsZoneAnswersTrue) {
  for (int socket = 2; socket <= 4; ++socket) host().SetSocketEnabled(socket, false);  // socket 1 alone
  ASSERT_NE(MakeInitialized(GetParam(), Blocks(1024, 30)), nullptr);
  EXPECT_EQ(Feed({{}, {}, {}, Range(1, 25)}), 1);
  EXPECT_TRUE(Logged("Too many bad blocks in DUT4 (Zone 0: 25 blks)"));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ZoneLastSocket, ::testing::Values(kFirst, kSecond));

// ---------------------------------------------------------------- set-up

TEST_F(ZoneSchemeTest, DevicesWithoutAWholeZoneAreRefused) {
  for (ULONG id : {kFirst, kSecond}) {
    for (ULONG dev : {1023u, 512u, 0u}) {
      SCOPED_TRACE(std::to_string(id) + " " + std::to_string(dev));
      ASSERT_NE(Make(id, Blocks(dev)), nullptr);
      EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
      ExpectLastError(553, "Device does not contain the correct number of blocks for this method");
      EXPECT_FALSE(mgr->m_initialized);
    }
  }
}

struct MarkerCase {
  ULONG scheme;
  bool given;
  ULONG value;
  bool large_pages;  // 4,096-byte pages
  int offset;        // -1: refused
};

TEST_F(ZoneSchemeTest, MarkerOffsetOneMovesTheMarkOnPagesOf2048Words) {
  const MarkerCase cases[] = {
      {kFirst, true, 1, false, 53}, {kFirst, true, 0, false, 0},  {kFirst, true, 2, false, 0},
      {kFirst, false, 0, false, 0}, {kFirst, true, 1, true, -1},  {kFirst, true, 2, true, 0},
      {kSecond, true, 1, false, 0}, {kSecond, true, 1, true, 0},
  };
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.scheme) + " value " + std::to_string(c.value) + (c.given ? "" : " absent") +
                 (c.large_pages ? " large pages" : ""));
    if (c.given)
      host().SetValue("Bad Block Marker Offset", c.value);
    else
      host().ClearValue("Bad Block Marker Offset");
    const BadBlockMgr::BB_SCHEME_PARAMS p =
        c.large_pages ? geometry::SchemeParams(geometry::LargePage(), &host()) : Params();
    const BadBlockMgr* made = Make(c.scheme, p);
    if (c.offset < 0) {
      EXPECT_EQ(made, nullptr);
      ExpectLastError(553, "Invalid setting for \"BB Marker Offset\"");
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), ULONG(c.offset));
  }
}

}  // namespace
