// Skip_iMX51_2Kpage at scheme level: the byte-addressed partitions as blocks flagged in the
// host's map, the two table pages per socket (two bits per block, signature, BCH t = 4 check
// bytes) on the socket's two highest good blocks, and every refusal with its code and message.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "ScanFeed.h"
#include "bbm/BbmFixture.h"
#include "bbm/bbt/DpsImage.h"

namespace {

const ULONG kId = 0xc5, kB = 64 * 2048, kD = 1024;

struct Part {
  ULONG start, end, length;  // bytes
};

class Imx51Table : public BbmFixture {
 protected:
  void SetParts(const std::vector<Part>& parts, ULONG count = ~0u) {
    host().SetValue("SMP Partition Number", count == ~0u ? ULONG(parts.size()) : count);
    for (size_t n = 0; n < parts.size(); ++n) {
      const std::string pre = "SMP Partition " + std::to_string(n + 1);
      host().SetValue(pre + " Start", parts[n].start);
      host().SetValue(pre + " End", parts[n].end);
      host().SetValue(pre + " Length", parts[n].length);
    }
  }
  bool Setup(const std::vector<Part>& parts) {
    SetParts(parts);
    const size_t errors = host().Exceptions().size();
    return MakeInitialized(kId) && host().Exceptions().size() == errors;
  }
  void Feed(const std::vector<ULONG> (&bad)[4]) { ASSERT_TRUE(Run([&] { scanfeed::Feed(mgr, bad); })); }
  // Page 0 of image block blk as served, per DUT.
  std::vector<std::vector<uint8_t>> Served(ULONG blk, BadBlockMgr::DATA_MODE_E* mode_out = nullptr) {
    image.assign(2 * 64 * 2112, 0x5A);
    ImagePageInfo info = WindowOver(image);
    info.ImageOffsetLo = (kD - 2) * 64 * 2112;
    BadBlockMgr::DATA_MODE_E mode{};
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, 0, mode, data, info); }));
    if (mode_out) *mode_out = mode;
    std::vector<std::vector<uint8_t>> out;
    for (UCHAR* p : data) out.emplace_back(p, p + 2112);
    return out;
  }
  // The table page a socket must get: bad blocks 00 in the table, the signature, check bytes.
  static std::vector<uint8_t> Want(bool main, const std::set<ULONG>& bad) {
    return dpsref::Imx51TablePage({bad.begin(), bad.end()}, !main);
  }
  std::vector<uint8_t> image;
};

TEST_F(Imx51Table, TablePagesWithoutBadBlocksKeepTheCheckBytesOfInitialize) {
  ASSERT_TRUE(Setup({{0, 4 * kB - 1, kB}}));
  const auto before_main = Served(kD - 1), before_mirror = Served(kD - 2);
  Feed({{}, {}, {}, {}});
  BadBlockMgr::DATA_MODE_E mode{};
  const auto main = Served(kD - 1, &mode), mirror = Served(kD - 2);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(main[size_t(s)], Want(true, {})) << s;
    EXPECT_EQ(mirror[size_t(s)], Want(false, {})) << s;
    EXPECT_EQ(main[size_t(s)], before_main[size_t(s)]) << s;
    EXPECT_EQ(mirror[size_t(s)], before_mirror[size_t(s)]) << s;
  }
}

TEST_F(Imx51Table, EachSocketsTableOnItsTwoHighestGoodBlocks) {
  ASSERT_TRUE(Setup({{0, 4 * kB - 1, kB}}));
  Feed({{}, {4, 5, 6}, {1023}, {1022, 1020, 9}});
  const auto main = Served(kD - 1), mirror = Served(kD - 2);
  const std::set<ULONG> bad[4] = {{}, {4, 5, 6}, {1023}, {9, 1020, 1022}};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(main[size_t(s)], Want(true, bad[s])) << s;
    EXPECT_EQ(mirror[size_t(s)], Want(false, bad[s])) << s;
  }
  EXPECT_EQ(main[1][1], 0xC0);
  EXPECT_EQ(mirror[1][1], 0xC0);
  EXPECT_EQ(main[0][1], 0xFF);
  ULONG phys[4];
  mgr->BlockNumTranslate(kD - 1, phys);
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{1023, 1023, 1022, 1023}));
  mgr->BlockNumTranslate(kD - 2, phys);
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{1022, 1022, 1021, 1021}));
  mgr->BlockNumTranslate(10, phys);  // the skip placement, whatever the partitions
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{10, 13, 10, 11}));
  mgr->BlockNumTranslate(kD - 3, phys);
  EXPECT_EQ(phys[0], 0xFFFFFFFFu);
  BadBlockMgr::DATA_MODE_E mode{};
  UCHAR* data[4] = {};
  ImagePageInfo info = WindowOver(image);
  info.ImageOffsetLo = (kD - 2) * 64 * 2112;
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(kD - 1, 1, mode, data, info); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
}

// The table pages' check bytes as known answers (BCH t = 4 over bytes 0 to 519, worked out apart
// from the scheme's encoder): the socket's table, the signature, 01 FF FF FF.
struct KnownCase {
  const char* name;
  std::vector<ULONG> bad;  // DUT 1's; the other DUTs have none
  uint8_t byte1;
  std::vector<uint8_t> mirror, main;  // bytes 520 to 527
};

class Imx51Known : public Imx51Table, public ::testing::WithParamInterface<KnownCase> {};

TEST_P(Imx51Known, TablePagesCarryTheKnownCheckBytes) {
  const KnownCase& c = GetParam();
  ASSERT_TRUE(Setup({{0, 4 * kB - 1, kB}}));
  Feed({c.bad, {}, {}, {}});
  const auto main = Served(kD - 1), mirror = Served(kD - 2);
  EXPECT_EQ(main[0][1], c.byte1);
  EXPECT_EQ(mirror[0][1], c.byte1);
  EXPECT_EQ(std::vector<uint8_t>(mirror[0].begin() + 512, mirror[0].begin() + 520),
            (std::vector<uint8_t>{'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(main[0].begin() + 512, main[0].begin() + 520),
            (std::vector<uint8_t>{'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(mirror[0].begin() + 520, mirror[0].begin() + 528), c.mirror);
  EXPECT_EQ(std::vector<uint8_t>(main[0].begin() + 520, main[0].begin() + 528), c.main);
  EXPECT_EQ(main[1][1], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Imx51Known,
    ::testing::Values(KnownCase{"no_bad_blocks", {}, 0xFF,
                                {0x25, 0x50, 0x13, 0xAD, 0x3D, 0x2D, 0xFF, 0x4F},
                                {0x53, 0x63, 0xF5, 0x8A, 0xC1, 0x18, 0xFF, 0x8F}},
                      KnownCase{"bad_4_5_6", {4, 5, 6}, 0xC0,
                                {0x4B, 0xE3, 0x80, 0x46, 0x44, 0x82, 0xFF, 0x2F},
                                {0x3D, 0xD0, 0x66, 0x61, 0xB8, 0xB7, 0xFF, 0xEF}}),
    [](const ::testing::TestParamInfo<KnownCase>& i) { return std::string(i.param.name); });

struct FlagCase {
  const char* name;
  std::vector<Part> parts;
  std::set<ULONG> used;  // blocks from the first partition's start up to D - 1 flagged used
  ULONG first;           // first partition's start block: blocks below keep the host's flags
};

class Imx51Flags : public Imx51Table, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(Imx51Flags, PartitionsBecomeBlocksFlaggedInTheHostsMap) {
  const FlagCase& c = GetParam();
  for (ULONG b = 0; b < kD; ++b) host().ImageBlockUsedSet(1, b, b % 3 == 0);
  ASSERT_TRUE(Setup(c.parts));
  std::set<ULONG> used = c.used;
  used.insert({kD - 2, kD - 1});
  for (ULONG b = 0; b < kD; ++b) {
    const bool want = b < c.first ? b % 3 == 0 : used.count(b) > 0;
    ASSERT_EQ(host().ImageBlockUsedGet(1, b), want) << b;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Imx51Flags,
    ::testing::Values(
        // Length rounded up to whole blocks; End + 1 on a block boundary ends the partition there.
        FlagCase{"length_rounded_up", {{0, 4 * kB - 1, kB + 1}}, {0, 1}, 0},
        FlagCase{"start_inside_a_block", {{3 * kB + 100, 6 * kB - 1, 2 * kB}}, {3, 4}, 3},
        FlagCase{"two_adjacent", {{2 * kB, 5 * kB - 1, kB}, {5 * kB, 9 * kB - 1, 3 * kB - 5}}, {2, 5, 6, 7}, 2},
        // An End that is not one byte before a block boundary ends the partition a block earlier.
        FlagCase{"end_mid_block", {{0, 4 * kB + 10, 0}}, {}, 0},
        FlagCase{"length_past_the_end", {{0, 2 * kB - 1, 3 * kB}}, {0, 1, 2}, 0},
        // Spare blocks up to the device's last block: the two table blocks are used all the same.
        FlagCase{"to_the_last_block", {{0, kD * kB - 1, 3 * kB}}, {0, 1, 2}, 0},
        FlagCase{"data_to_the_last_block", {{1000 * kB, kD * kB - 1, 24 * kB}},
                 {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011,
                  1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021},
                 1000}),
    [](const ::testing::TestParamInfo<FlagCase>& i) { return std::string(i.param.name); });

TEST_F(Imx51Flags, BlocksBetweenPartitionsKeepTheHostsFlags) {
  for (ULONG b = 0; b < kD; ++b) host().ImageBlockUsedSet(1, b, true);
  ASSERT_TRUE(Setup({{2 * kB, 5 * kB - 1, kB}, {10 * kB, 14 * kB - 1, kB}}));
  for (ULONG b : {0u, 1u, 5u, 9u}) EXPECT_TRUE(host().ImageBlockUsedGet(1, b)) << b;
  for (ULONG b : {3u, 4u, 11u, 14u, 1000u, 1021u}) EXPECT_FALSE(host().ImageBlockUsedGet(1, b)) << b;
}

struct ErrorCase {
  const char* name;
  std::vector<Part> parts;
  ULONG count;  // ~0: the number of parts
  ULONG code;
  const char* message;
};

class Imx51Errors : public Imx51Table, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Imx51Errors, InitializeStopsNamingTheParameter) {
  const ErrorCase& c = GetParam();
  SetParts(c.parts, c.count);
  ASSERT_NE(Make(kId), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(c.code, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Imx51Errors,
    ::testing::Values(
        ErrorCase{"count_0", {}, 0, 553, "SMP Partition Number: 0 partitions, 1 to 16 are possible"},
        ErrorCase{"count_17", {}, 17, 553, "SMP Partition Number: 17 partitions, 1 to 16 are possible"},
        ErrorCase{"missing_partition", {{0, kB - 1, 1}}, 2, 553, "Missing parameter: SMP Partition 2 Start"},
        ErrorCase{"end_below_first_block", {{0, kB - 2, 1}}, ~0u, 553,
                  "SMP Partition 1 End: 131070 ends before the device's first block does"},
        ErrorCase{"end_all_ones", {{0, 0xFFFFFFFFu, 1}}, ~0u, 553,
                  "SMP Partition 1 End: 4294967295 ends before the device's first block does"},
        ErrorCase{"end_beyond_device", {{0, kB - 1, 1}, {kB, 1025 * kB - 1, 1}}, ~0u, 553,
                  "SMP Partition 2 End: Partition End Address exceeds device size."},
        ErrorCase{"length_beyond_device", {{1000 * kB, 1024 * kB - 1, 25 * kB}}, ~0u, 553,
                  "SMP Partition 1 Length: 25 blocks from block 1000 exceed the device's 1024 blocks"},
        ErrorCase{"not_ascending", {{10 * kB, 20 * kB - 1, kB}, {19 * kB, 30 * kB - 1, kB}}, ~0u, 553,
                  "SMP Partition 2 Start: block 19 is not after the previous partition (to block 19)"},
        ErrorCase{"inside_previous_length", {{10 * kB, 12 * kB - 1, 5 * kB}, {13 * kB, 30 * kB - 1, kB}}, ~0u, 553,
                  "SMP Partition 2 Start: block 13 is not after the previous partition (to block 14)"}),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST_F(Imx51Table, RefusesOtherPagesAndDevicesTheTableCannotHold) {
  SetParts({{0, 4 * 64 * 4096 - 1, 1}});
  ASSERT_NE(Make(kId, geometry::SchemeParams(geometry::LargePage(), &host())), nullptr);
  platform().ClearConsole();
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(40, "");
  EXPECT_NE(platform().Console().find("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n"),
            std::string::npos);

  SetParts({{0, 4 * kB - 1, 1}});
  EXPECT_TRUE(MakeInitialized(kId, geometry::SchemeParams(geometry::Blocks2048(), &host())));
  BadBlockMgr::BB_SCHEME_PARAMS big = geometry::SchemeParams(geometry::Blocks2048(), &host());
  big.dev_blocks = big.img_blocks = 2049;
  ASSERT_NE(Make(kId, big), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Device of 2049 blocks: the bad-block table holds 2048");
}

// A used data block that the skip placement puts on one of the table's blocks fails that socket
// alone, naming both; the others go on.
TEST_F(Imx51Table, DataOnATableBlockFailsTheSocket) {
  ASSERT_TRUE(Setup({{0, 1004 * kB - 1, 1004 * kB}}));
  std::vector<ULONG> twenty;
  for (ULONG b = 1; b <= 20; ++b) twenty.push_back(b);
  Feed({{}, twenty, {}, {}});
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(host().EventLog().back(), "Image block 1002 lands on device block 1022, the bad-block table's, on Skt3");
}

// The host refuses the failure (no socket left): the scan's hand-over answers so.
TEST_F(Imx51Table, RefusedFailureIsAnsweredToTheEngine) {
  for (int socket : {1, 2, 4}) host().SetSocketEnabled(socket, false);  // DUT 2 alone
  ASSERT_TRUE(Setup({{0, 1004 * kB - 1, 1004 * kB}}));
  std::vector<ULONG> twenty;
  for (ULONG b = 1; b <= 20; ++b) twenty.push_back(b);
  const std::vector<ULONG> bad[4] = {{}, twenty, {}, {}};
  StdNand::HAND_OVER_E got = StdNand::HAND_OVER_DONE;
  ASSERT_TRUE(Run([&] { got = scanfeed::Feed(mgr, bad); }));
  EXPECT_EQ(got, StdNand::HAND_OVER_REFUSED);
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(host().Failures()[0].op, AlgorithmTypes::DEV_OP_E(6));
}

// Set-up refusals of the device itself: too few blocks for the tables and the reserve, and host
// memory that cannot hold the maps.
TEST_F(Imx51Table, RefusesATinyDeviceAndShortMemory) {
  SetParts({{0, 2 * kB - 1, 1}});
  BadBlockMgr::BB_SCHEME_PARAMS tiny = Params();
  tiny.dev_blocks = tiny.img_blocks = 21;
  ASSERT_NE(Make(kId, tiny), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Device too small for the bad-block table and the bad block reserve");

  ASSERT_NE(Make(kId), nullptr);
  host().SetMemAllocLimit(host().MemLiveBytes() + 100);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "No Enough memory allocated\n");
}

}  // namespace
