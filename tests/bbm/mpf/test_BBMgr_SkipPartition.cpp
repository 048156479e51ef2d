// The skip-partition schemes on the simulated host: partitions in pages, the blocks each form
// flags unused, the fills (single and in pairs), the limits, the mark table and every refusal.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <string>

#include "MpfFixture.h"
#include "bbm/mpf/BBMgr_MPFCore.h"

namespace {
const ULONG kSMP = 0x42, kOMAP = 0x78, kNoOMAP = 0x95, kV21 = 0xd7, kPhoenix = 0xcb;
const ULONG N = 0xFFFFFFFFu;
const ULONG kPages = 64;

// A partition in pages, as the job gives it.
struct PagePart {
  ULONG start, end, length;
};
// A partition of whole blocks, in pages.
PagePart Blocks(ULONG first, ULONG last, ULONG data) { return {first * kPages, (last + 1) * kPages - 1, data * kPages}; }

std::string NotEnough(int part, int socket) {
  return "Not enough blocks in partition " + std::to_string(part) + " on DUT" + std::to_string(socket) + " \n";
}
}  // namespace

class SkipMpfTest : public MpfFixture {
 protected:
  BBMgr_SkipMPFCore* Smp() { return static_cast<BBMgr_SkipMPFCore*>(mgr); }
  void SetSmp(const std::vector<PagePart>& parts) {
    host().SetValue("SMP Partition Number", ULONG(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string pre = "SMP Partition " + std::to_string(i + 1);
      host().SetValue(pre + " Start", parts[i].start);
      host().SetValue(pre + " End", parts[i].end);
      host().SetValue(pre + " Length", parts[i].length);
    }
  }
  // As a job: an image (its block 0 for the boot copy) and every block used.
  BadBlockMgr* Setup(ULONG id, ULONG bad_max = 40) {
    host().SetImage(std::vector<uint8_t>(2112 * kPages, 0xA5), 2112, kPages);
    AllBlocksUsed();
    MakeInitialized(id, Params(bad_max));
    return mgr;
  }
  void SetupClean(ULONG id, ULONG bad_max = 40) {
    ASSERT_NE(Setup(id, bad_max), nullptr);
    ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  }
  std::vector<ULONG> MapOf(int dut, ULONG first, ULONG last) {
    std::vector<ULONG> out;
    for (ULONG b = first; b <= last; ++b) out.push_back(Translate(b)[size_t(dut)]);
    return out;
  }
  std::vector<std::string> NotEnoughLines() {
    std::vector<std::string> out;
    for (const auto& l : host().EventLog())
      if (l.rfind("Not enough blocks", 0) == 0) out.push_back(l);
    return out;
  }
};

// ---------------------------------------------------------------- pages to blocks

struct SmpRoundCase {
  PagePart pages;
  ULONG start, end, length;
};
std::ostream& operator<<(std::ostream& os, const SmpRoundCase& c) {
  return os << c.pages.start << "-" << c.pages.end << " length " << c.pages.length;
}
class SkipMpfRounding : public SkipMpfTest, public ::testing::WithParamInterface<SmpRoundCase> {};

TEST_P(SkipMpfRounding, StartAndEndRoundDownLengthUp) {
  const SmpRoundCase& c = GetParam();
  SetSmp({c.pages});
  SetupClean(kSMP);
  EXPECT_EQ(Smp()->m_part_start[0], c.start);
  EXPECT_EQ(Smp()->m_part_end[0], c.end);
  EXPECT_EQ(Smp()->m_part_length[0], c.length);
  EXPECT_EQ(Smp()->m_part_size[0], c.end - c.start + 1);
  EXPECT_EQ(Smp()->m_part_gap[0], c.end - c.start + 1 - c.length);
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipMpfRounding,
                         ::testing::Values(SmpRoundCase{{100, 639, 65}, 1, 9, 2},   // Start page 100 is block 1
                                           SmpRoundCase{{0, 63, 64}, 0, 0, 1},      // whole block
                                           SmpRoundCase{{64, 191, 1}, 1, 2, 1},     // one page takes a block
                                           SmpRoundCase{{0, 639, 0}, 0, 9, 0},      // no data
                                           SmpRoundCase{{0, 65535, 640}, 0, 1023, 10}));  // End in the last block

// ---------------------------------------------------------------- which blocks stay used

struct SmpUsedCase {
  const char* what;
  ULONG scheme;
  std::vector<PagePart> parts;
  ULONG phoenix_length;
  std::set<ULONG> unused;
};
std::ostream& operator<<(std::ostream& os, const SmpUsedCase& c) { return os << c.what; }
class SkipMpfUsed : public SkipMpfTest, public ::testing::WithParamInterface<SmpUsedCase> {};

TEST_P(SkipMpfUsed, FlagsExactlyTheBlocksOfItsForm) {
  const SmpUsedCase& c = GetParam();
  SetSmp(c.parts);
  host().SetValue("Phoenix FileSystem Partition Length", c.phoenix_length);
  SetupClean(c.scheme);
  EXPECT_EQ(UnusedBlocks(), c.unused);
  EXPECT_GE(host().BlockMapUpdates(), 1);
}

// Partitions 10-19 (6 data blocks) and 30-99 (50): blocks 0-9, 20-29 and 100-1023 lie outside.
const std::vector<PagePart> kTwo = {Blocks(10, 19, 6), Blocks(30, 99, 50)};

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipMpfUsed,
    ::testing::Values(
        SmpUsedCase{"smp_tails_and_outside", kSMP, kTwo, 0,
                 Union({BlockSet(0, 9), BlockSet(16, 29), BlockSet(80, 1023)})},
        SmpUsedCase{"v21_as_smp", kV21, kTwo, 0, Union({BlockSet(0, 9), BlockSet(16, 29), BlockSet(80, 1023)})},
        SmpUsedCase{"smp_no_partitions", kSMP, {}, 0, BlockSet(0, 1023)},
        // Partition 1 used up to its End - 1, its End unused; only later tails; nothing outside.
        SmpUsedCase{"omap", kOMAP, kTwo, 0, Union({{19}, BlockSet(80, 99)})},
        SmpUsedCase{"no_omap", kNoOMAP, kTwo, 0, BlockSet(80, 99)},
        SmpUsedCase{"phoenix", kPhoenix, {}, 100, BlockSet(104, 1023)},
        SmpUsedCase{"phoenix_whole", kPhoenix, {}, 1016, BlockSet(1020, 1023)}));

TEST_F(SkipMpfTest, OmapFlagsPartitionOneUsedEvenWhereTheHostHadItUnused) {
  SetSmp({Blocks(0, 3, 1)});
  host().SetImage(std::vector<uint8_t>(2112 * kPages, 0xA5), 2112, kPages);
  host().ImageBlockUsedSet(1, 2, false);
  MakeInitialized(kOMAP, Params());
  EXPECT_TRUE(host().BlockUsed(1, 2));
  EXPECT_FALSE(host().BlockUsed(1, 3));
  EXPECT_EQ(Smp()->m_part_length[0], 3u);
}

// ---------------------------------------------------------------- fills

struct SmpFillCase {
  const char* what;
  ULONG scheme;
  std::vector<PagePart> parts;
  ULONG range_start, range_end;  // V21's special range
  std::vector<ULONG> bad;        // on DUT 0
  ULONG first, last;             // image blocks looked at
  std::vector<ULONG> map;        // their device blocks on DUT 0
};
std::ostream& operator<<(std::ostream& os, const SmpFillCase& c) { return os << c.what; }
class SkipMpfFill : public SkipMpfTest, public ::testing::WithParamInterface<SmpFillCase> {};

TEST_P(SkipMpfFill, MapsEachImageBlockOntoItsGoodBlock) {
  const SmpFillCase& c = GetParam();
  SetSmp(c.parts);
  host().SetValue("SWP: Special Range Start Block", c.range_start);
  host().SetValue("SWP: Special Range End Block", c.range_end);
  SetupClean(c.scheme);
  ASSERT_EQ(Feed({c.bad, {}, {}, {}}), 0);
  EXPECT_EQ(MapOf(0, c.first, c.last), c.map);
  // A socket without bad blocks keeps every image block in place.
  for (ULONG b = c.first; b <= c.last; ++b)
    if (c.map[b - c.first] != N) {
      EXPECT_EQ(Translate(b)[1], b);
    }
}

const std::vector<PagePart> kFrom8 = {Blocks(0, 7, 8), Blocks(8, 63, 40)};
const std::vector<PagePart> k0to15 = {Blocks(0, 15, 8), Blocks(16, 63, 40)};

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipMpfFill,
    ::testing::Values(
        SmpFillCase{"bad_10_11", kSMP, kFrom8, 0, 1, {10, 11}, 8, 11, {8, 9, 12, 13}},
        SmpFillCase{"bad_at_start", kSMP, kFrom8, 0, 1, {8, 9}, 7, 10, {7, 10, 11, 12}},
        SmpFillCase{"outside_none", kSMP, {Blocks(8, 63, 40)}, 0, 1, {}, 6, 8, {N, N, 8}},
        // The earlier partition's bad blocks never shift a later one.
        SmpFillCase{"own_partition_only", kSMP, {Blocks(1, 7, 4), Blocks(8, 63, 40)}, 0, 1, {2, 3}, 1, 9,
                 {1, 4, 5, 6, 7, 8, 9, 8, 9}},
        // Pairs: 4-7 inside partition 0-15.
        SmpFillCase{"pair_5_bad", kV21, k0to15, 4, 7, {5}, 0, 8, {0, 1, 2, 3, 6, 7, 8, 9, 10}},
        // A bad first block of a pair costs the whole pair: the next pair starts two blocks on.
        SmpFillCase{"pair_first_bad", kV21, k0to15, 4, 7, {4}, 3, 8, {3, 6, 7, 8, 9, 10}},
        SmpFillCase{"pair_4_5_bad", kV21, k0to15, 4, 7, {4, 5, 12}, 4, 13, {6, 7, 8, 9, 10, 11, 13, 14, 15, 16}},
        SmpFillCase{"pair_bad_before_range_shifts_pairs", kV21, k0to15, 4, 7, {2}, 1, 8, {1, 3, 4, 5, 6, 7, 8, 9}},
        SmpFillCase{"pair_range_pairs_from_candidate", kV21, k0to15, 4, 7, {3, 6}, 2, 8, {2, 4, 7, 8, 9, 10, 11}},
        // A run over the range's last block and the one after: the pair moves past the run.
        SmpFillCase{"pair_run_across_range_end", kV21, k0to15, 4, 7, {7, 8}, 3, 8, {3, 4, 5, 10, 11, 12}},
        // A run from just before the range into it: the first pair starts after the run.
        SmpFillCase{"pair_run_into_range", kV21, k0to15, 4, 7, {3, 4}, 2, 8, {2, 5, 6, 7, 8, 9, 10}},
        SmpFillCase{"pair_range_across_partition_single", kV21, k0to15, 14, 17, {15}, 13, 17, {13, 14, 16, 16, 17}},
        SmpFillCase{"v21_default_range_single", kV21, k0to15, 509, 3708, {5}, 4, 7, {4, 6, 7, 8}},
        SmpFillCase{"no_omap_single", kNoOMAP, kFrom8, 0, 1, {1}, 0, 3, {0, 2, 3, 4}}));

TEST_F(SkipMpfTest, V21DefaultRangeIsUsedWhenNotGiven) {
  SetSmp(k0to15);
  SetupClean(kV21);
  EXPECT_EQ(Smp()->m_special_start, 509u);
  EXPECT_EQ(Smp()->m_special_end, 3708u);
}

TEST_F(SkipMpfTest, PhoenixImageBlocksFourOnGoToTheFileSystemFromBlockEight) {
  host().SetValue("Phoenix FileSystem Partition Length", 100);
  SetupClean(kPhoenix);
  ASSERT_EQ(Feed({{2, 9}, {}, {}, {}}), 0);
  EXPECT_EQ(MapOf(0, 0, 5), (std::vector<ULONG>{0, 1, 3, 4, 8, 10}));
  EXPECT_EQ(MapOf(1, 0, 5), (std::vector<ULONG>{0, 1, 2, 3, 8, 9}));
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1024u);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
}

// ---------------------------------------------------------------- limits

struct SmpLimitCase {
  const char* what;
  ULONG scheme;
  std::vector<PagePart> parts;
  ULONG phoenix_length;
  std::vector<ULONG> bad;  // on DUT 0 (socket 4)
  int failing_part;        // -1: passes
  const char* line;        // the line when it is not the DUT form
};
std::ostream& operator<<(std::ostream& os, const SmpLimitCase& c) { return os << c.what; }
class SkipMpfLimit : public SkipMpfTest, public ::testing::WithParamInterface<SmpLimitCase> {};

TEST_P(SkipMpfLimit, ExactlyTheSpareCountPassesOneMoreFailsThatSocketAlone) {
  const SmpLimitCase& c = GetParam();
  SetSmp(c.parts);
  host().SetValue("Phoenix FileSystem Partition Length", c.phoenix_length);
  host().SetValue("SWP: Special Range Start Block", 4);
  host().SetValue("SWP: Special Range End Block", 7);
  SetupClean(c.scheme, 40);
  host().ClearLogs();
  ASSERT_EQ(Feed({c.bad, {}, {900}, {}}), 0);
  if (c.failing_part < 0) {
    EXPECT_TRUE(NotEnoughLines().empty());
    EXPECT_EQ(host().FailedDUTMask(), 0);
  } else {
    const std::string line = c.line ? c.line : NotEnough(c.failing_part, 4);
    EXPECT_EQ(NotEnoughLines(), std::vector<std::string>{line});
    EXPECT_EQ(host().FailedDUTMask(), 0x1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipMpfLimit,
    ::testing::Values(
        SmpLimitCase{"smp_at_spare", kSMP, kFrom8, 0, {8, 20, 30}, -1, nullptr},  // partition 1: 40 of 56, 16 spare
        SmpLimitCase{"smp_spare_run", kSMP, {Blocks(0, 3, 2), Blocks(4, 63, 10)}, 0, {1, 2}, -1, nullptr},
        SmpLimitCase{"smp_one_more", kSMP, {Blocks(0, 3, 2), Blocks(4, 63, 10)}, 0, {1, 2, 3}, 0, nullptr},
        SmpLimitCase{"smp_second_partition", kSMP, {Blocks(0, 3, 2), Blocks(4, 9, 4)}, 0, {5, 6, 9}, 1, nullptr},
        SmpLimitCase{"omap_one_bad", kOMAP, {Blocks(0, 3, 1)}, 0, {1}, -1, nullptr},
        SmpLimitCase{"omap_two_bad", kOMAP, {Blocks(0, 3, 1)}, 0, {1, 3}, 0, nullptr},
        // 0x95's partition-1 tail is used: a bad block there sends a used block past the End.
        SmpLimitCase{"no_omap_used_tail_past_end", kNoOMAP, {Blocks(0, 3, 2), Blocks(4, 63, 10)}, 0, {1}, 0, nullptr},
        SmpLimitCase{"no_omap_clean", kNoOMAP, {Blocks(0, 3, 2), Blocks(4, 63, 10)}, 0, {5}, -1, nullptr},
        // V21: two single bad blocks in the range cost two pairs; the count check alone passes.
        SmpLimitCase{"v21_pairs_past_end", kV21, {Blocks(0, 11, 9)}, 0, {4, 6}, 0, nullptr},
        SmpLimitCase{"v21_pairs_fit", kV21, {Blocks(0, 11, 8)}, 0, {4, 6}, -1, nullptr},
        SmpLimitCase{"phoenix_boot_four", kPhoenix, {}, 100, {1, 2, 4, 7}, -1, nullptr},
        SmpLimitCase{"phoenix_boot_five", kPhoenix, {}, 100, {1, 2, 4, 5, 7}, 0,
                  "Not enough blocks in partition 0 on skt 4 \n"},
        // A Length of 1000 leaves 16 spare blocks; 17 bad fail.
        SmpLimitCase{"phoenix_fs_16", kPhoenix, {}, 1000, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
                  -1, nullptr},
        SmpLimitCase{"phoenix_fs_17", kPhoenix, {}, 1000,
                  {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, 1,
                  "Not enough blocks in partition 1 on skt 4 \n"}));

TEST_F(SkipMpfTest, PhoenixLimitIsTheDevicesBelowTwentySpareBlocks) {
  host().SetValue("Phoenix FileSystem Partition Length", 1000);
  SetupClean(kPhoenix, 30);
  EXPECT_EQ(Smp()->m_part_max_bad[1], 16u);
  host().SetValue("Phoenix FileSystem Partition Length", 900);
  SetupClean(kPhoenix, 30);
  EXPECT_EQ(Smp()->m_part_max_bad[1], 30u);
  EXPECT_EQ(Smp()->m_part_max_bad[0], 4u);
}

struct SmpLastSocketCase {
  const char* what;
  ULONG scheme;
  std::vector<PagePart> parts;
  std::vector<ULONG> bad;  // on DUT 0 (socket 4): one bad block too many
};
std::ostream& operator<<(std::ostream& os, const SmpLastSocketCase& c) { return os << c.what; }
class SkipMpfLastSocket : public SkipMpfTest, public ::testing::WithParamInterface<SmpLastSocketCase> {};

TEST_P(SkipMpfLastSocket, AnswersTrueWhenTheFailedSocketWasTheLast) {
  const SmpLastSocketCase& c = GetParam();
  SetSmp(c.parts);
  host().SetValue("Phoenix FileSystem Partition Length", 100);
  SetupClean(c.scheme);
  for (int socket = 1; socket <= 3; ++socket) host().SetSocketEnabled(socket, false);  // socket 4 alone
  EXPECT_EQ(Feed({c.bad, {}, {}, {}}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipMpfLastSocket,
    ::testing::Values(SmpLastSocketCase{"smp", kSMP, {Blocks(0, 3, 2), Blocks(4, 63, 10)}, {1, 2, 3}},
                      SmpLastSocketCase{"omap", kOMAP, {Blocks(0, 3, 1), Blocks(4, 63, 10)}, {1, 3}},
                      SmpLastSocketCase{"no_omap", kNoOMAP, {Blocks(0, 3, 2), Blocks(4, 63, 10)}, {1, 2, 3}},
                      SmpLastSocketCase{"v21", kV21, {Blocks(0, 3, 2), Blocks(4, 63, 10)}, {1, 2, 3}},
                      SmpLastSocketCase{"phoenix", kPhoenix, {}, {0, 1, 2, 3, 4}}));

// Entries of the bad list past its stored count are left from an earlier scan: the maps read
// only the stored ones, so a socket found clean keeps every image block in place.
TEST_F(SkipMpfTest, MapsReadTheBadListOnlyToItsStoredCount) {
  SetSmp({Blocks(0, 15, 8), Blocks(16, 63, 40)});
  host().SetValue("SWP: Special Range Start Block", 4);
  host().SetValue("SWP: Special Range End Block", 7);
  for (ULONG id : {kSMP, kV21}) {
    SCOPED_TRACE(id);
    SetupClean(id);
    ASSERT_EQ(Feed({{0, 1, 5, 16}, {}, {}, {}}), 0);
    ASSERT_EQ(MapOf(0, 0, 3), (std::vector<ULONG>{2, 3, 4, 6}));
    ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
    ASSERT_EQ(mgr->m_bad_blk_cnt[0], 0u);
    std::vector<ULONG> identity;
    for (ULONG b = 0; b <= 20; ++b) identity.push_back(b);
    EXPECT_EQ(MapOf(0, 0, 20), identity);
    EXPECT_EQ(Smp()->m_part_bad_cnt[0][0], 0u);
    EXPECT_EQ(Smp()->m_part_bad_cnt[0][1], 0u);
  }
}

TEST_F(SkipMpfTest, NoPartitionsLeaveEveryMapEntryOutside) {
  SetSmp({});
  SetupClean(kSMP);
  ASSERT_EQ(Feed({{3}, {}, {}, {}}), 0);
  for (ULONG b : {0u, 3u, 512u, 1023u}) EXPECT_EQ(Translate(b), (std::vector<ULONG>{N, N, N, N})) << b;
}

TEST_F(SkipMpfTest, PhoenixConsoleLines) {
  host().SetValue("Phoenix FileSystem Partition Length", 100);
  platform().ClearConsole();
  ASSERT_NE(Make(kPhoenix, Params()), nullptr);
  EXPECT_EQ(platform().Console(), "BBMgr_PhoenixSkipType: construct\n");
  platform().ClearConsole();
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  // First "*******StdNand was built at hh:mm:ss*******************\n", then the base's lines.
  const std::string console = platform().Console(), head = "*******StdNand was built at ";
  const std::string line = console.substr(0, console.find('\n') + 1);
  const std::string tail = "*******************\n";
  ASSERT_EQ(line.size(), head.size() + 8 + tail.size()) << line;
  EXPECT_EQ(line.substr(0, head.size()), head);
  EXPECT_EQ(line.substr(head.size() + 8), tail);
  const std::string time = line.substr(head.size(), 8);
  for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(i % 3 == 2 ? time[i] == ':' : std::isdigit(static_cast<unsigned char>(time[i])) != 0) << time;
}

// ---------------------------------------------------------------- the boot copy

TEST_F(SkipMpfTest, OmapServesImageBlockZeroForEveryBlockOfPartitionOne) {
  const ULONG page = 2112, blk = page * kPages;
  std::vector<uint8_t> image(blk * 8);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + i / blk);
  host().SetImage(image, page, kPages);
  SetSmp({Blocks(0, 3, 1), Blocks(4, 7, 4)});
  MakeInitialized(kOMAP, Params());
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  ImagePageInfo info = WindowOver(image);
  for (ULONG b : {0u, 2u, 3u}) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    mgr->PageDataGet(b, 5, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int k = 0; k < 4; ++k) {
      ASSERT_NE(data[k], nullptr);
      EXPECT_TRUE(std::equal(data[k], data[k] + page, image.begin() + 5 * page)) << "block " << b;
    }
  }
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4] = {};
  mgr->PageDataGet(4, 5, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0], image.data() + 4 * blk + 5 * page);
}

TEST_F(SkipMpfTest, OmapRefusesAWorkSpaceSmallerThanABlockAndAShortCopy) {
  SetSmp({Blocks(0, 3, 1)});
  host().SetImage(std::vector<uint8_t>(2112 * 64 * 2, 0x5A), 2112, kPages);
  host().SetWorkSpaceSize(2112 * 64 - 1);
  EXPECT_EQ(MakeInitialized(kOMAP, Params()) ? 0 : 1, 0);
  ExpectLastError(553, "The host's work space (135167 bytes) cannot hold image block 0 (135168 bytes).");
  host().SetWorkSpaceSize(2112 * 64);
  host().SetImage(std::vector<uint8_t>(2112 * 10, 0x5A), 2112, kPages);
  MakeInitialized(kOMAP, Params());
  ExpectLastError(553, "Only 21120 of the 135168 bytes of image block 0 could be copied from the image.");
}

// ---------------------------------------------------------------- the mark table

TEST_F(SkipMpfTest, MarkTableOfSixtyFourWords) {
  SetSmp(kTwo);
  SetupClean(kSMP);
  ASSERT_TRUE(mgr->HasSpecialBBmark());
  std::vector<USHORT> want(64, 0);
  want[0] = 3;
  want[63] = 15;
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), 64), want);
  host().SetValue("Special BB Mark Valid", 1);
  host().SetValue("Bad Block Marker Offset", 62);
  SetupClean(kV21);
  want[62] = 3;
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), 64), want);
  for (ULONG id : {kOMAP, kNoOMAP, kPhoenix}) {
    host().SetValue("Phoenix FileSystem Partition Length", 10);
    SetupClean(id);
    EXPECT_FALSE(mgr->HasSpecialBBmark()) << id;
  }
}

TEST_F(SkipMpfTest, SecondInitializeKeepsTheTableAndTheMaps) {
  SetSmp(kTwo);
  SetupClean(kSMP);
  SpecialBBMarkTable* table = mgr->GetSpecialBBmark();
  PartitionBlockMap* map = Smp()->m_blk_map[2];
  const size_t mem = host().MemLiveBlocks();
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(mgr->GetSpecialBBmark(), table);
  EXPECT_EQ(Smp()->m_blk_map[2], map);
  EXPECT_EQ(host().MemLiveBlocks(), mem);
}

// ---------------------------------------------------------------- refusals

struct SmpRefusalCase {
  const char* what;
  ULONG scheme;
  std::vector<PagePart> parts;
  std::map<std::string, ULONG> extra;  // further parameters; a value of N drops it
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const SmpRefusalCase& c) { return os << c.what; }
class SkipMpfRefusal : public SkipMpfTest, public ::testing::WithParamInterface<SmpRefusalCase> {};

TEST_P(SkipMpfRefusal, InitializeStopsWith553) {
  const SmpRefusalCase& c = GetParam();
  SetSmp(c.parts);
  for (const auto& e : c.extra)
    if (e.second == N)
      host().ClearValue(e.first);
    else
      host().SetValue(e.first, e.second);
  host().ClearLogs();
  Setup(c.scheme);
  ExpectLastError(553, c.message);
}

const char kEndMsg[] = "Partition End Address exceeds device size.";
const char kLengthMsg[] = "Partition Length is invalid value.";
const char kStartMsg[] = "Partition Start Address is invalid value.";
const char kOverlapMsg[] = "Partitions overlap.";
const char kOrderMsg[] = "Partitions must follow each other in ascending order from partition 1 on.";

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipMpfRefusal,
    ::testing::Values(
        SmpRefusalCase{"number_29", kSMP, {}, {{"SMP Partition Number", 29}},
                    "SMP Partition Number: 29 is above the largest value 28"},
        SmpRefusalCase{"number_17_omap", kOMAP, {}, {{"SMP Partition Number", 17}},
                    "SMP Partition Number: 17 is above the largest value 16"},
        SmpRefusalCase{"number_17_no_omap", kNoOMAP, {}, {{"SMP Partition Number", 17}},
                    "SMP Partition Number: 17 is above the largest value 16"},
        SmpRefusalCase{"number_missing", kSMP, {}, {{"SMP Partition Number", N}}, "Missing parameter: SMP Partition Number"},
        SmpRefusalCase{"length_missing", kSMP, {Blocks(0, 9, 2)}, {{"SMP Partition 1 Length", N}},
                    "Missing parameter: SMP Partition 1 Length"},
        SmpRefusalCase{"end_one_block_beyond", kSMP, {{0, 65536, 64}}, {}, kEndMsg},
        SmpRefusalCase{"length_longer", kSMP, {Blocks(0, 9, 10), {640, 703, 65}}, {}, kLengthMsg},
        SmpRefusalCase{"start_after_end", kNoOMAP, {{640, 100, 0}}, {}, kStartMsg},
        SmpRefusalCase{"out_of_order", kSMP, {Blocks(20, 29, 2), Blocks(0, 9, 2)}, {}, kOrderMsg},
        SmpRefusalCase{"overlap", kV21, {Blocks(0, 20, 2), Blocks(20, 29, 2)}, {}, kOverlapMsg},
        SmpRefusalCase{"offset_63", kSMP, {Blocks(0, 9, 2)}, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
                    "\"Bad Block Marker Offset\" lies beyond the bad-block mark table."},
        SmpRefusalCase{"odd_range", kV21, {Blocks(0, 9, 2)},
                    {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 12}},
                    "The special Range must have even number of blocks!"},
        SmpRefusalCase{"phoenix_missing", kPhoenix, {}, {{"Phoenix FileSystem Partition Length", N}},
                    "Missing parameter: Phoenix FileSystem Partition Length"},
        SmpRefusalCase{"phoenix_too_long", kPhoenix, {}, {{"Phoenix FileSystem Partition Length", 1017}},
                    "Phoenix FileSystem Partition Length: 1017 is above the 1016 blocks after the boot partition"}));

TEST_F(SkipMpfTest, OtherBusWidthRefusedAfterTheMapsAreThere) {
  SetSmp(kTwo);
  for (ULONG id : {kSMP, kV21}) {
    SCOPED_TRACE(id);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.data_width = 32;
    ASSERT_NE(Make(id, p), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, "device data width specified niether 16 nor 8!?");
    for (int s = 0; s < 4; ++s) EXPECT_NE(Smp()->m_blk_map[s], nullptr) << s;
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  }
}

TEST_F(SkipMpfTest, NoHostMemoryForAMapOrTheTable) {
  SetSmp(kTwo);
  host().SetValue("Phoenix FileSystem Partition Length", 100);
  for (ULONG id : {kSMP, kOMAP, kNoOMAP, kV21, kPhoenix}) {
    SCOPED_TRACE(id);
    host().SetMemAllocLimit(3 * 4096);  // three maps of 1024 entries
    ASSERT_NE(Make(id, Params()), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, "Unable to allocate the partition block map.");
    Release();
    EXPECT_EQ(host().MemLiveBlocks(), 0u);
  }
  host().SetMemAllocLimit(4 * 4096 + 127);  // the maps, not the 64 words of the table
  ASSERT_NE(Make(kSMP, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Unable to allocate the special bad-block mark table.");
  Release();
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

// The partition forms walk every device block; the fixed layout no further than the image.
TEST_F(SkipMpfTest, BlockCounts) {
  SetSmp(kTwo);
  host().SetValue("Phoenix FileSystem Partition Length", 100);
  for (ULONG id : {kSMP, kOMAP, kNoOMAP, kV21, kPhoenix}) {
    SCOPED_TRACE(id);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.img_blocks = 300;
    ASSERT_NE(Make(id, p), nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), id == kPhoenix ? 300u : 1024u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), id == kPhoenix ? 300u : 1024u);
    p.img_blocks = 2048;
    ASSERT_NE(Make(id, p), nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 1024u);
  }
}

TEST_F(SkipMpfTest, AboveTheLimitNoPartitionIsRead) {
  SetSmp({Blocks(10, 19, 2)});
  host().SetValue("SMP Partition Number", 29);
  ASSERT_NE(Make(kSMP, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(Smp()->m_part_num, 0u);
  EXPECT_EQ(Smp()->m_part_start[0], 0u);
}

TEST_F(SkipMpfTest, EvenRangeIsTaken) {
  SetSmp({Blocks(0, 15, 8)});
  host().SetValue("SWP: Special Range Start Block", 10);
  host().SetValue("SWP: Special Range End Block", 13);
  SetupClean(kV21);
}

// ---------------------------------------------------------------- other geometries

TEST_F(SkipMpfTest, SixtyFourWordTableOnEveryGeometryAndTheSixteenBitWarning) {
  SetSmp({Blocks(0, 9, 2)});
  host().SetValue("Special BB Mark Valid", 1);
  host().SetValue("Bad Block Marker Offset", 7);
  host().SetValue("Bad Block Mark Masks", 2);
  MakeInitialized(kSMP, geometry::SchemeParams(geometry::X16(), &host()));
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  std::vector<USHORT> want(64, 0);
  want[0] = want[7] = 5;  // the mask compares only the high byte of each mark word
  want[63] = 15;
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), 64), want);
  // 224 spare bytes a page: still 64 words, the mark in word 0 and the given one.
  host().SetValue("Bad Block Mark Masks", 0);
  MakeInitialized(kSMP, geometry::SchemeParams(geometry::LargePage(), &host()));
  want[0] = want[7] = 3;
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), 64), want);

  host().SetValue("Phoenix FileSystem Partition Length", 10);
  host().ClearLogs();
  MakeInitialized(kPhoenix, geometry::SchemeParams(geometry::X16(), &host()));
  EXPECT_EQ(host().EventLog().back(),
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
            "under 16bit mode.\n");
}
