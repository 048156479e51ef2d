// The copies of the Qualcomm partition scheme (0x1a): Marvell (0x69), main-area marks (0xdb), BRCM
// (0xe7), Infinion (0x88) and MLC (0x99); the mark tables and lines of Harman (0xbe, 0xdd) and
// of the Qualcomm scheme under 0xd9. What each flags, its mark table, its messages, the
// main-area page checks and the blank pages; what they share with the Qualcomm scheme is tested on
// it (test_BBMgr_QualcommMPF.cpp) and through their rows in tests/bbm/SchemeTable.cpp.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "MpfFixture.h"
#include "bbm/mpf/BBMgr_MPFCore.h"

namespace {
// The scheme numbers are what Make receives to choose the manager under test. Hex also turns them
// into test names, so a failing case can be traced back to its scheme by number.
const ULONG kQMP = 0x1a, kMarvell = 0x69, kSpBBM = 0xdb, kBrcm = 0xe7, kInfinion = 0x88, kMlc = 0x99;
const ULONG kHarman = 0xbe, kHarmanV2 = 0xdd, kOmap = 0xd9;
// These four texts are expected as the last error of a refused Initialize. They are shared because
// several schemes must refuse with the same wording.
const char kOrderMsg[] = "Partitions must follow each other in ascending order from partition 1 on.";
const char kOverlapMsg[] = "Partitions overlap.";
const char kEndMsg[] = "Partition End Address exceeds device size.";
const char kWidthMsg[] = "device data width specified niether 16 nor 8!?";

// The closing str() works only where inserting into a temporary stream gives back the
// ostringstream itself, as current standard libraries do, and not a plain ostream. The result,
// such as "0x69", holds only letters and digits, which a GoogleTest name requires.
std::string Hex(ULONG id) { return (std::ostringstream() << "0x" << std::hex << id).str(); }

// Base of the suites below. It adds to MpfFixture the choice of partition names by scheme and page
// geometries other than the default one.
class CopyTest : public MpfFixture {
 protected:
  // The cast is unchecked, so it may be used only while mgr holds a manager derived from
  // BBMgr_MPFCore.
  BBMgr_MPFCore* Core() { return static_cast<BBMgr_MPFCore*>(mgr); }
  // The partitions under the scheme's names: "IMP Partition ..." for the Infinion scheme.
  void SetPartitionsFor(ULONG id, const std::vector<Part>& parts) { SetPartitions(parts, id == kInfinion ? "IMP" : "QMP"); }
  // Only bus width, page and spare size change; the rest stays as Params() gives it. Sizes are in
  // bus words, so a 2048-byte page is 2048 with width 8 but 1024 with width 16.
  BadBlockMgr::BB_SCHEME_PARAMS Geometry(UCHAR width, ULONG page, ULONG spare) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.data_width = width, p.page_size = page, p.spare_size = spare;
    return p;
  }
};

// Sixteen partitions of 64 blocks with 60 data blocks, the last with 50 (data end at 1010).
std::vector<Part> Sixteen() {
  // For n = 15 the partition runs from 960 to 1023, and its 50 data blocks end at 1009, so 1010 is
  // the first block without data.
  std::vector<Part> parts;
  for (ULONG n = 0; n < 16; ++n) parts.push_back({n * 64, n * 64 + 63, n == 15 ? 50u : 60u});
  return parts;
}
// The four blocks without data in each of the first fifteen partitions: 60-63, 124-127 and so on
// up to 956-959. Partition 16 is left out because the schemes differ on its tail; the expectations
// that need 1010-1023 add it themselves.
std::set<ULONG> SpareTails() {
  std::set<ULONG> out;
  for (ULONG n = 0; n < 15; ++n) out = Union({out, BlockSet(n * 64 + 60, n * 64 + 63)});
  return out;
}

// ---------------------------------------------------------------- the flagging walk

struct WalkCase {
  // One layout given to one scheme, with the state the host must show after Initialize, whether
  // the layout is accepted or refused.
  ULONG id;
  std::vector<Part> parts;
  std::set<ULONG> unused;
  // The count does not follow the number of partitions in use: the schemes that make updates are
  // expected to make 16 for two partitions as well as for sixteen.
  int map_updates;
  // Rows that leave this out get a null pointer, which the test takes to mean that the layout must
  // be accepted.
  const char* message = nullptr;  // refused before any block is flagged
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as WalkCase to be used in failure output.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << Hex(c.id) << " " << (c.message ? c.message : ""); }

class CopyWalk : public CopyTest, public ::testing::WithParamInterface<WalkCase> {};

// Every copy checks the layout its walk relies on before any block is flagged.
TEST_P(CopyWalk, FlagsTheBlocksOutsideTheDataOrRefusesFirst) {
  const WalkCase& c = GetParam();
  SetPartitionsFor(c.id, c.parts);
  // Every block starts as used, so whatever is unused afterwards was flagged by Initialize.
  AllBlocksUsed();
  ASSERT_NE(Make(c.id, Params()), nullptr);
  const bool ok = Run([&] { mgr->Initialize(); });
  // The flags and the update count are compared before the branch on the message. For a refused
  // layout they are an empty set and 0, which proves that the refusal came before any change to
  // the host.
  EXPECT_EQ(UnusedBlocks(), c.unused);
  EXPECT_EQ(host().BlockMapUpdates(), c.map_updates);
  if (c.message) {
    EXPECT_FALSE(ok);
    ExpectLastError(553, c.message);
    return;
  }
  // The streamed part is evaluated only when the assertion fails, so back() is not called on an
  // empty exception list after a successful run.
  ASSERT_TRUE(ok) << host().Exceptions().back().message;
  // Flagging blocks does not shorten the range to programme: it stays at the 1024 blocks of the
  // device even where the partitions end at 999.
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
}

// The full expectation for the schemes that also flag the tail of partition 16: the fifteen inner
// tails plus 1010-1023.
const std::set<ULONG> kTemplateSixteen = Union({SpareTails(), BlockSet(1010, 1023)});
const std::vector<Part> kTwo = {{0, 99, 90}, {100, 999, 800}};
// Partition 1 has data in 0-89, which leaves 90-99. Partition 2 has data in 100-899, so its own
// tail 900-999 and the device tail 1000-1023 join into one run from 900 to 1023.
const std::set<ULONG> kTwoUnused = Union({BlockSet(90, 99), BlockSet(900, 1023)});

// Accepted layouts come first, then three refusals for each copy. The 0x1a row is the reference
// that the copies' sixteen-partition results are held against.
std::vector<WalkCase> WalkCases() {
  std::vector<WalkCase> out = {
      // Marvell leaves the blocks after partition 16's data as the host has them, and makes no
      // map updates; with fewer partitions the device tail after the last one is flagged.
      {kMarvell, Sixteen(), SpareTails(), 0},
      {kMarvell, kTwo, kTwoUnused, 0},
      {kInfinion, Sixteen(), kTemplateSixteen, 16},
      {kInfinion, kTwo, kTwoUnused, 16},
      {kMlc, Sixteen(), kTemplateSixteen, 16},
      {kBrcm, Sixteen(), kTemplateSixteen, 16},
      {kSpBBM, Sixteen(), kTemplateSixteen, 16},
      {kQMP, Sixteen(), kTemplateSixteen, 16}};
  for (ULONG id : {kMarvell, kInfinion, kMlc, kBrcm, kSpBBM}) {
    // Partition 1 is absent while partition 2 is given, which breaks the rule that partitions are
    // filled from the first one on.
    out.push_back({id, {kAbsent, {100, 199, 90}}, {}, 0, kOrderMsg});
    // Partition 2 starts at block 50, inside partition 1, which runs to 99.
    out.push_back({id, {{0, 99, 90}, {50, 199, 90}}, {}, 0, kOverlapMsg});
    // The last block of the device is 1023, so an end of 1024 is the smallest one that must be
    // refused.
    out.push_back({id, {{0, 99, 90}, {100, 1024, 90}}, {}, 0, kEndMsg});
  }
  return out;
}
INSTANTIATE_TEST_SUITE_P(Cases, CopyWalk, ::testing::ValuesIn(WalkCases()),
                         [](const ::testing::TestParamInfo<WalkCase>& i) {
                           // Several rows share a scheme, so the index is added to keep the names
                           // unique.
                           return Hex(i.param.id) + "_" + std::to_string(i.index);
                         });

// The first Initialize finds no IMP parameters and stops at the first one it needs. The second
// runs on the same manager, which shows that a refused Initialize can be repeated once the
// parameters are there. Name takes a zero-based partition index while the parameter names count
// from 1, so index 15 gives "Partition 16".
TEST_F(CopyTest, InfinionReadsTheImpNamesOnly) {
  SetPartitions({{0, 99, 90}, {100, 1023, 900}});  // the Qualcomm scheme's names
  ASSERT_NE(Make(kInfinion, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Missing parameter: IMP Partition 1 Start");
  SetPartitionsFor(kInfinion, {{0, 99, 90}, {100, 1023, 900}});
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_STREQ(Core()->Name(15, PART_LENGTH), "IMP Partition 16 Length");
  EXPECT_EQ(Core()->m_part_start[1], 100u);
}

// ---------------------------------------------------------------- mark tables

struct TableCase {
  // One geometry for one scheme and the special mark table expected from it. An accepted row lists
  // the whole table, while a refused row needs only its message.
  ULONG id;
  UCHAR width;
  ULONG page, spare;                   // words
  std::map<std::string, ULONG> extra;  // optional mark parameters
  // The count includes the end code itself: with marks at 0 and 5 and the end code at 6, the row
  // says 7.
  size_t entries;                      // read up to the end code
  std::map<size_t, USHORT> marks;      // non-zero entries
  // Separate from the table's contents: the small-page Infinion rows expect false here and still
  // compare a complete table.
  bool applies;                        // HasSpecialBBmark
  const char* message = nullptr;       // refused
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << Hex(c.id) << " x" << int(c.width) << " " << c.page; }

class CopyTables : public CopyTest, public ::testing::WithParamInterface<TableCase> {};

// Builds the manager for the row's geometry and compares the table it offers after Initialize,
// entry by entry.
TEST_P(CopyTables, TableByBusWidthAndPageSize) {
  const TableCase& c = GetParam();
  SetPartitionsFor(c.id, {{0, 99, 90}, {100, 1023, 900}});
  // The optional parameters go in before the manager is made, so they are present for both the
  // constructor and Initialize.
  for (const auto& v : c.extra) host().SetValue(v.first, v.second);
  ASSERT_NE(Make(c.id, Geometry(c.width, c.page, c.spare)), nullptr);
  const bool ok = Run([&] { mgr->Initialize(); });
  if (c.message) {
    EXPECT_FALSE(ok);
    ExpectLastError(553, c.message);
    // A refused Initialize must leave no table behind that a caller could go on to use.
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    return;
  }
  ASSERT_TRUE(ok) << host().Exceptions().back().message;
  EXPECT_EQ(mgr->HasSpecialBBmark(), c.applies);
  // Entries the row does not name are expected to be zero, so a mark written at a wrong place
  // fails the comparison as surely as a missing one.
  std::vector<USHORT> expect(c.entries, 0);
  for (const auto& m : c.marks) expect[m.first] = m.second;
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), c.entries), expect);
}

// Asks for an extra mark at offset 6, a place none of the default tables marks. A row using it
// therefore shows whether the scheme reads the optional parameters at all.
const std::map<std::string, ULONG> kValid6 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 6}};

// Where the optional offset is read, it adds a mark and does not replace the default at 0. The
// last entry belongs to the end code, so an offset equal to the last index is refused: 63 in a
// 64-entry table, 15 in a 16-entry one. The 0xd9 table is sized by bytes, not words: 1024 words on
// a 16-bit bus are 2048 bytes and give 64 entries, while 512 words are 1024 bytes and are refused
// just like 1024 words on an 8-bit bus.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyTables,
    ::testing::Values(
        // Marvell: spare words 0 and 5 on both widths, on every page size; the optional mark
        // parameters are not read.
        TableCase{kMarvell, 8, 2048, 64, {}, 7, {{0, 3}, {5, 3}, {6, 15}}, true},
        TableCase{kMarvell, 8, 512, 16, {}, 7, {{0, 3}, {5, 3}, {6, 15}}, true},
        TableCase{kMarvell, 16, 1024, 32, {}, 7, {{0, 1}, {5, 1}, {6, 15}}, true},
        TableCase{kMarvell, 8, 2048, 64, kValid6, 7, {{0, 3}, {5, 3}, {6, 15}}, true},
        TableCase{kMarvell, 32, 512, 16, {}, 0, {}, true, kWidthMsg},
        // Infinion: spare bytes 0, 52 and 53 (words 0, 26 and 27 on x16), on large pages only.
        TableCase{kInfinion, 8, 2048, 64, {}, 55, {{0, 3}, {52, 3}, {53, 3}, {54, 15}}, true},
        TableCase{kInfinion, 16, 1024, 32, {}, 29, {{0, 1}, {26, 1}, {27, 1}, {28, 15}}, true},
        TableCase{kInfinion, 8, 512, 16, {}, 55, {{0, 3}, {52, 3}, {53, 3}, {54, 15}}, false},
        TableCase{kInfinion, 16, 256, 8, {}, 29, {{0, 1}, {26, 1}, {27, 1}, {28, 15}}, false},
        TableCase{kInfinion, 8, 2048, 64, kValid6, 55, {{0, 3}, {52, 3}, {53, 3}, {54, 15}}, true},
        TableCase{kInfinion, 32, 2048, 64, {}, 0, {}, true, kWidthMsg},
        // MLC: 64 entries whatever the spare area, with the Qualcomm scheme's codes.
        TableCase{kMlc, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}, true},
        TableCase{kMlc, 8, 2048, 64, kValid6, 64, {{0, 3}, {6, 3}, {63, 15}}, true},
        TableCase{kMlc, 8, 512, 16, {}, 64, {{0, 3}, {5, 3}, {63, 15}}, true},
        TableCase{kMlc, 16, 256, 8, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}},
                  64, {{0, 5}, {2, 5}, {5, 5}, {63, 15}}, true},
        TableCase{kMlc, 16, 1024, 32, {}, 64, {{0, 1}, {63, 15}}, true},
        TableCase{kMlc, 8, 2048, 64, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}}, 0, {}, true,
                  "\"Bad Block Marker Offset\" lies beyond the bad-block mark table."},
        TableCase{kMlc, 32, 2048, 64, {}, 0, {}, true, kWidthMsg},
        // BRCM and the main-area scheme keep the Qualcomm scheme's per-byte table.
        TableCase{kBrcm, 8, 2048, 64, kValid6, 64, {{0, 3}, {6, 3}, {63, 15}}, true},
        TableCase{kSpBBM, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}, true},
        // Harman (both): 64 entries whatever the page.
        TableCase{kHarman, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}, true},
        TableCase{kHarman, 8, 512, 16, {}, 64, {{0, 3}, {5, 3}, {63, 15}}, true},
        TableCase{kHarman, 8, 2048, 64, kValid6, 64, {{0, 3}, {6, 3}, {63, 15}}, true},
        TableCase{kHarman, 16, 256, 8, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}},
                  64, {{0, 5}, {2, 5}, {5, 5}, {63, 15}}, true},
        TableCase{kHarman, 32, 2048, 64, {}, 0, {}, true, kWidthMsg},
        TableCase{kHarmanV2, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}, true},
        TableCase{kHarmanV2, 8, 512, 16, {}, 64, {{0, 3}, {5, 3}, {63, 15}}, true},
        // 0xd9: 16, 64 or 224 entries by the main area's bytes; this part's table is 0x1a's.
        TableCase{kOmap, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}, true},
        TableCase{kQMP, 8, 2048, 64, {}, 64, {{0, 3}, {63, 15}}, true},
        TableCase{kOmap, 8, 512, 16, {}, 16, {{0, 3}, {5, 3}, {15, 15}}, true},
        TableCase{kOmap, 8, 512, 64, {}, 16, {{0, 3}, {5, 3}, {15, 15}}, true},
        TableCase{kOmap, 8, 4096, 128, {}, 224, {{0, 3}, {223, 15}}, true},
        TableCase{kOmap, 8, 4096, 128, kValid6, 224, {{0, 3}, {6, 3}, {223, 15}}, true},
        TableCase{kOmap, 16, 1024, 32, {}, 64, {{0, 1}, {63, 15}}, true},
        TableCase{kOmap, 16, 256, 8, {}, 16, {{0, 1}, {5, 1}, {15, 15}}, true},
        TableCase{kOmap, 16, 2048, 64, {}, 224, {{0, 1}, {223, 15}}, true},
        TableCase{kOmap, 8, 512, 16, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 15}}, 0, {}, true,
                  "\"Bad Block Marker Offset\" lies beyond the bad-block mark table."},
        TableCase{kOmap, 8, 1024, 32, {}, 0, {}, true,
                  "A main area of 1024 bytes a page is not supported: 512, 2048 or 4096 bytes."},
        TableCase{kOmap, 16, 512, 16, {}, 0, {}, true,
                  "A main area of 1024 bytes a page is not supported: 512, 2048 or 4096 bytes."}),
    [](const ::testing::TestParamInfo<TableCase>& i) { return Hex(i.param.id) + "_" + std::to_string(i.index); });

// ---------------------------------------------------------------- not-enough-blocks lines

struct LineCase {
  // The line a scheme logs when a socket has too few good blocks. It is compared whole, including
  // the blank before the newline, because the schemes differ only in how they write the socket.
  ULONG id;
  const char* line;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << Hex(c.id); }
class CopyLines : public CopyTest, public ::testing::WithParamInterface<LineCase> {};

// One socket runs out of blocks in its second partition. The others must keep their mapping, and
// the answer must stay 0 because the last socket is good.
TEST_P(CopyLines, ShortPartitionFailsOnlyItsSocket) {
  const LineCase& c = GetParam();
  SetPartitionsFor(c.id, {{0, 99, 90}, {100, 1023, 900}});
  ASSERT_NE(MakeInitialized(c.id, Params(60)), nullptr);
  std::vector<ULONG> bad;
  // Partition 2 spans 924 blocks and needs 900, so it can lose 24. Blocks 100-124 are 25 bad ones,
  // the smallest number that fails.
  for (ULONG b = 100; b < 125; ++b) bad.push_back(b);
  host().ClearLogs();
  EXPECT_EQ(Feed({{5, 6}, {}, bad}), 0);
  // The log counts partitions from 0, so "partition 1" is the one starting at block 100.
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{c.line}));
  // The third list belongs to socket 2, hence bit 2 alone.
  EXPECT_EQ(host().FailedDUTMask(), 0x4);
  // With 5 and 6 bad on socket 0, image block 5 moves to the next good block, 7. The other sockets
  // have no bad block in this partition and keep 5.
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{7, 5, 5, 5}));
  EXPECT_EQ(Translate(95), (std::vector<ULONG>{97, 95, 95, 95}));  // in the spare tail, past the two bad blocks
}

// The expected lines come in two forms, "DUT2" and "SKT 2"; which one a scheme uses is the only
// difference between the rows.
INSTANTIATE_TEST_SUITE_P(Cases, CopyLines,
                         ::testing::Values(LineCase{kMarvell, "Not enough blocks in partition 1 on DUT2 \n"},
                                           LineCase{kInfinion, "Not enough blocks in partition 1 on DUT2 \n"},
                                           LineCase{kMlc, "Not enough blocks in partition 1 on DUT2 \n"},
                                           LineCase{kBrcm, "Not enough blocks in partition 1 on SKT 2 \n"},
                                           LineCase{kSpBBM, "Not enough blocks in partition 1 on SKT 2 \n"},
                                           LineCase{kHarman, "Not enough blocks in partition 1 on DUT2 \n"},
                                           LineCase{kHarmanV2, "Not enough blocks in partition 1 on DUT2 \n"},
                                           LineCase{kOmap, "Not enough blocks in partition 1 on SKT 2 \n"}),
                         [](const ::testing::TestParamInfo<LineCase>& i) { return Hex(i.param.id); });

// Every copy answers true when the last socket failed, as the Qualcomm scheme does.
class CopyLastSocket : public CopyTest, public ::testing::WithParamInterface<ULONG> {};

// Partition 1 has ten blocks for eight of data, so three bad ones leave seven and every socket
// fails. Feed then gives 1, where a failure on socket 2 alone gave 0 in the test above.
TEST_P(CopyLastSocket, ShortOnEverySocketAnswersTrue) {
  SetPartitionsFor(GetParam(), {{0, 9, 8}, {10, 1023, 900}});
  ASSERT_NE(MakeInitialized(GetParam(), Params()), nullptr);
  EXPECT_EQ(Feed({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}), 1);
  EXPECT_EQ(host().FailedDUTMask(), 0xF);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyLastSocket, ::testing::Values(kMarvell, kInfinion, kMlc, kBrcm, kSpBBM, kHarman, kHarmanV2, kOmap),
                         [](const ::testing::TestParamInfo<ULONG>& i) { return Hex(i.param); });

// ---------------------------------------------------------------- console lines of BRCM

TEST_F(CopyTest, BrcmPrintsItsLinesAroundTheTemplate) {
  // The console is cleared before Make so that the constructor's line can be seen. The lines are
  // searched for, not compared whole, which leaves room for other output. Removing a parameter and
  // initializing again shows that the shared refusal still gets through with its own message.
  SetPartitions({{0, 99, 90}, {100, 1023, 900}});
  platform().ClearConsole();
  ASSERT_NE(Make(kBrcm, Params()), nullptr);
  EXPECT_NE(platform().Console().find("BBMgr_QMP_BRCM_ECC construct\n"), std::string::npos);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_NE(platform().Console().find("BBMgr_QMP_BRCM_ECC Initialize()\n"), std::string::npos);
  host().ClearValue("QMP Partition 2 End");
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Missing parameter: QMP Partition 2 End");
}

// ---------------------------------------------------------------- main-area marks (0xdb)

struct PageCheckCase {
  // A set of main-area mark parameters, the pages and masks they must lead to, and the values the
  // log must report.
  const char* what;
  UCHAR width;
  std::map<std::string, ULONG> values;
  ULONG first_page, pages;
  // The clear bits of a mask select what is compared: 0xFF00 checks the low byte, 0x0000 the whole
  // 16-bit word, and 0xFFFF leaves the word out.
  std::map<ULONG, USHORT> masks;  // page words compared, with their masks; the others 0xFFFF
  ULONG offset, bytes;            // as the event log shows them
};
void PrintTo(const PageCheckCase& c, std::ostream* os) { *os << c.what; }

class SpBbmPages : public CopyTest, public ::testing::WithParamInterface<PageCheckCase> {};

// Checks the settings in two places, in the lines Initialize logs and in the page queries, so the
// reported values and those in use cannot drift apart.
TEST_P(SpBbmPages, PagesAndMasksFromTheParameters) {
  const PageCheckCase& c = GetParam();
  SetPartitions({{0, 99, 90}, {100, 1023, 900}});
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  // The page buffers cover main and spare area together: 2048 + 64 words on the 8-bit bus, 1024 +
  // 32 on the 16-bit one.
  const ULONG main = c.width == 8 ? 2048 : 1024, words = c.width == 8 ? 2112 : 1056;
  ASSERT_NE(Make(kSpBBM, Geometry(c.width, main, words - main)), nullptr);
  host().ClearLogs();
  ASSERT_TRUE(Run([&] { mgr->Initialize(); })) << host().Exceptions().back().message;
  EXPECT_EQ(mgr->BB_QueryStyle(), int(BadBlockMgr::BBMARK_PAGECHECK));
  EXPECT_EQ(mgr->BB_MarkGetNumPages(7), int(c.pages));
  char line[160];
  std::snprintf(line, sizeof line,
                "BB location in Main Area: #%lu(byte or word, depends on device, 0 based), takes #%lu bytes\n",
                (unsigned long)c.offset, (unsigned long)c.bytes);
  // Only the last four lines are taken, so earlier output of Initialize does not matter, but at
  // least four lines must have been logged for the iterator to be valid.
  const std::vector<std::string> log(host().EventLog().end() - 4, host().EventLog().end());
  char pages[80];
  // The last page is inclusive: 63 pages from page 1 are reported as #1 to #63.
  std::snprintf(pages, sizeof pages, "In page #%lu to #%lu, (0 based) of each block\n", (unsigned long)c.first_page,
                (unsigned long)(c.first_page + c.pages - 1));
  EXPECT_EQ(log, (std::vector<std::string>{"If use the BBM specified BBM detection, then:\n", line, pages,
                                           "----------------------------------------------\n"}));
  for (ULONG i = 0; i < c.pages; ++i) {
    // Both buffers start with a value no result contains, so a word the query fails to write shows
    // up in the comparison.
    std::vector<USHORT> expected(words, 0x1234), mask(words, 0x1234);
    int page = -1;
    EXPECT_EQ(mgr->BB_MarkQueryPage(int(i), 7, page, expected.data(), mask.data()), 1);
    EXPECT_EQ(page, int(c.first_page + i));
    EXPECT_EQ(expected, std::vector<USHORT>(words, 0xFFFF));
    std::vector<USHORT> want(words, 0xFFFF);
    for (const auto& m : c.masks) want[m.first] = m.second;
    EXPECT_EQ(mask, want);
  }
}

// A setting that does not fit falls back to its default and is not clipped. Three bytes from 2046
// would pass the 2048-byte main area, so the count returns to 1, and on the 16-bit bus three bytes
// from word 1023 return to 2. An offset of 2048 or a start page of 64 returns to 0. The page count
// left at its default is the exception: from page 63 it is cut to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpBbmPages,
    ::testing::Values(
        PageCheckCase{"x8_defaults", 8, {}, 0, 2, {{0, 0xFF00}}, 0, 1},
        PageCheckCase{"x16_defaults", 16, {}, 0, 2, {{0, 0x0000}}, 0, 2},
        PageCheckCase{"x8_three_bytes", 8, {{"BBM location in Main Area", 100}, {"BBM bytes in Main Area", 3}}, 0, 2,
                      {{100, 0xFF00}, {101, 0xFF00}, {102, 0xFF00}}, 100, 3},
        // Three bytes at word 10 of a 16-bit bus: word 10 whole, the low byte of word 11.
        PageCheckCase{"x16_three_bytes", 16, {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}}, 0, 2,
                      {{10, 0x0000}, {11, 0xFF00}}, 10, 3},
        PageCheckCase{"pages_from_1", 8, {{"BBM location Page within Block", 1}, {"BBM location Pages", 63}}, 1, 63,
                      {{0, 0xFF00}}, 0, 1},
        // 64 pages from page 1 would pass the block's end: refused, the default 2 kept.
        PageCheckCase{"pages_past_block", 8, {{"BBM location Page within Block", 1}, {"BBM location Pages", 64}}, 1, 2,
                      {{0, 0xFF00}}, 0, 1},
        // The default count from the last page is cut to the one page left in the block.
        PageCheckCase{"last_page_cut", 8, {{"BBM location Page within Block", 63}}, 63, 1, {{0, 0xFF00}}, 0, 1},
        PageCheckCase{"start_past_block", 8, {{"BBM location Page within Block", 64}}, 0, 2, {{0, 0xFF00}}, 0, 1},
        PageCheckCase{"offset_past_main", 8, {{"BBM location in Main Area", 2048}}, 0, 2, {{0, 0xFF00}}, 0, 1},
        PageCheckCase{"x8_last_byte", 8, {{"BBM location in Main Area", 2047}, {"BBM bytes in Main Area", 1}}, 0, 2,
                      {{2047, 0xFF00}}, 2047, 1},
        PageCheckCase{"x8_bytes_past_main", 8, {{"BBM location in Main Area", 2046}, {"BBM bytes in Main Area", 3}}, 0,
                      2, {{2046, 0xFF00}}, 2046, 1},
        PageCheckCase{"x16_last_word", 16, {{"BBM location in Main Area", 1023}, {"BBM bytes in Main Area", 2}}, 0, 2,
                      {{1023, 0x0000}}, 1023, 2},
        PageCheckCase{"x16_bytes_past_main", 16, {{"BBM location in Main Area", 1023}, {"BBM bytes in Main Area", 3}},
                      0, 2, {{1023, 0x0000}}, 1023, 2}),
    [](const ::testing::TestParamInfo<PageCheckCase>& i) { return std::string(i.param.what); });

// Only the mark words' results count, one bit a socket, gathered over the pages and scans.
TEST_F(CopyTest, SpBbmGathersTheMarkWordsResults) {
  SetPartitions({{0, 99, 90}, {100, 1023, 900}});
  host().SetValue("BBM location in Main Area", 100);
  host().SetValue("BBM bytes in Main Area", 2);
  ASSERT_NE(MakeInitialized(kSpBBM, Params()), nullptr);
  std::vector<USHORT> results(2112, 0);
  results[99] = results[102] = 0x0F;  // next to the mark: no count
  results[100] = 0x01;
  results[101] = 0x30;  // bits above the sockets
  // Filled with a value other than zero, so the comparison also proves that the entries of good
  // blocks are written.
  std::vector<UCHAR> table(1024, 0xEE);
  EXPECT_TRUE(mgr->BB_InitialHandleBBMark(0));
  // Words 100 and 101 together give 0x31; with the bits above the four sockets removed, 0x01 is
  // left.
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 7, results.data()), 0x01);
  results[100] = 0x00, results[101] = 0x08;
  // The answer is 0x08 and not 0x09: the bit found on page 0 is in the table but not in this
  // page's result.
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(1, 7, results.data()), 0x08);
  results[101] = 0x04;
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 1023, results.data()), 0x04);
  // Block 1024 is one past the table's last entry. Its result is still returned, but the table
  // must stay as it was.
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 1024, results.data()), 0x04);  // past the device: not kept
  EXPECT_TRUE(mgr->BB_GetBadBlockInfo(table.data()));
  std::vector<UCHAR> want(1024, 0);
  // Block 7 holds 0x01 from page 0 and 0x08 from page 1, which makes 0x09.
  want[7] = 0x09, want[1023] = 0x04;
  EXPECT_EQ(table, want);
  // The next scan starts from a clear table.
  EXPECT_TRUE(mgr->BB_InitialHandleBBMark(0));
  EXPECT_TRUE(mgr->BB_GetBadBlockInfo(table.data()));
  EXPECT_EQ(table, std::vector<UCHAR>(1024, 0));
}

// Making the manager succeeds with a 32-bit bus; the refusal comes from the page query. The
// buffers hold the 512 + 16 words of this geometry.
TEST_F(CopyTest, SpBbmRefusesOtherBusWidths) {
  ASSERT_NE(Make(kSpBBM, Geometry(32, 512, 16)), nullptr);
  std::vector<USHORT> expected(528), mask(528);
  int page = 0;
  EXPECT_FALSE(Run([&] { mgr->BB_MarkQueryPage(0, 0, page, expected.data(), mask.data()); }));
  ExpectLastError(553, "DEVICE WIDTH not supported!\n");
  // Before Initialize there is no table of its own: the engine's fallback applies.
  std::vector<UCHAR> table(1024);
  EXPECT_FALSE(mgr->BB_GetBadBlockInfo(table.data()));
}

// ---------------------------------------------------------------- blank pages (0x99)

TEST_F(CopyTest, MlcLeavesBlankPagesOutWhileProgrammingOnly) {
  SetPartitions({{0, 9, 8}, {10, 1023, 900}});
  ASSERT_NE(MakeInitialized(kMlc, Params()), nullptr);
  const ULONG page_bytes = 2112;
  std::vector<UCHAR> window(size_t(2) * 64 * page_bytes, 0xFF);
  // Pages lie one after another, 64 to a block: block 1, page 4 is page 68 of the window and
  // starts at byte 143616.
  auto at = [&](ULONG b, ULONG p) { return window.data() + (size_t(b) * 64 + p) * page_bytes; };
  // Byte 2111 is the last of the page, so a blank check that stopped at the main area or one byte
  // early would miss it.
  at(1, 4)[2111] = 0xFE;  // one spare byte
  at(1, 5)[0] = 0x00;     // one main byte
  ImagePageInfo info = WindowOver(window);
  // Requests one page and tells whether it was left out. The call succeeds either way, so the null
  // pointer is the only sign. The mode starts as per-DUT to prove that the call changes it to
  // common, with the same pointer for every socket.
  auto left_out = [&](int op, ULONG b, ULONG p) {
    host().SetCurrentOp(op);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(b, p, mode, data, info); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    for (UCHAR* d : data) EXPECT_EQ(d, data[0]);
    EXPECT_TRUE(data[0] == nullptr || data[0] == at(b, p));
    return data[0] == nullptr;
  };
  platform().ClearConsole();
  EXPECT_TRUE(left_out(AlgorithmTypes::DEV_OP_PROGRAM, 1, 3));
  EXPECT_FALSE(left_out(AlgorithmTypes::DEV_OP_PROGRAM, 1, 4));
  EXPECT_FALSE(left_out(AlgorithmTypes::DEV_OP_PROGRAM, 1, 5));
  // The same blank page as in the first request is handed out when verifying, so its content is
  // still available for comparison.
  EXPECT_FALSE(left_out(AlgorithmTypes::DEV_OP_VERIFY, 1, 3));
  // One line for four requests: only the page really left out is reported.
  EXPECT_EQ(platform().Console(), "Page Skip on Blk = 1, Page = 3\n");
}

// The other copies hand every page out, blank or not.
TEST_F(CopyTest, OnlyTheMlcCopyLeavesPagesOut) {
  // The Qualcomm scheme runs along with its copies as the reference. The window is one blank
  // block, and page 3 must come back at its own place, 3 * 2112 bytes in, although the operation
  // is programming.
  for (ULONG id : {kMarvell, kInfinion, kBrcm, kSpBBM, kQMP}) {
    SetPartitionsFor(id, {{0, 9, 8}, {10, 1023, 900}});
    ASSERT_NE(MakeInitialized(id, Params()), nullptr);
    std::vector<UCHAR> window(size_t(64) * 2112, 0xFF);
    ImagePageInfo info = WindowOver(window);
    host().SetCurrentOp(AlgorithmTypes::DEV_OP_PROGRAM);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(0, 3, mode, data, info); }));
    EXPECT_EQ(data[0], window.data() + 3 * 2112) << Hex(id);
  }
}

}  // namespace
