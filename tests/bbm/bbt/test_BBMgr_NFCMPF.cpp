// The i.MX NFC partition schemes on the simulated host: partition checks, flagged blocks, maps,
// mark tables, table pages and table read-back, each against known answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "NfcFixture.h"
#include "GeometryJob.h"
#include "ScanFeed.h"
#include "bbm/bbt/BBMgr_MPF_MECC.h"
#include "bbm/bbt/BBMgr_NFCMPFCore.h"
#include "bbm/bbt/EccImx31.h"
#include "bbm/bbt/EccRsNfc.h"
#include "sim/SimJob.h"
#include "tools/NfcReference.h"

namespace {

// Scheme numbers as SetUpScheme and Make take them. The loops below run one statement against
// several of these, so where a scheme differs, as kImx25 does in a message text, the difference
// has to be branched on inside the loop.
const ULONG kImxEcc = 0xad, kImx35 = 0xdc, kMecc = 0xea, kImx25 = 0xfc, kIecc = 0x101;
// All ones, with two roles: as a partition's End it stands for an End that was not given, which
// the checks refuse as past the device, and in OwnBlockCase it means that no image block's flag
// changes.
const ULONG N = 0xFFFFFFFFu;
// Four units of 528 bytes, each 512 main and 16 spare: 4 * 528 = 2112. Unit 0's spare bytes begin
// at 512 and unit 1's at 528 + 512 = 1040, and the table tests below index the page by these
// offsets.
const ULONG kPageBytes = 2112;

// A data partition and the table partition at the top of the device.
const std::vector<Part> kTwo = {{0, 999, 900}, {1000, 1023, 4}};

// Turns a scheme number into text for case names and failure messages. The longest one used here,
// 0x101, needs five characters of the sixteen, and snprintf cuts rather than overruns if a longer
// one is passed.
std::string Hex(ULONG id) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%lx", (unsigned long)id);
  return b;
}

class NfcTest : public NfcFixture {
 protected:
  // static_cast makes no run-time check, so this is valid only after a set-up that left in mgr a
  // manager derived from BBMgr_NFCMPFCore.
  BBMgr_NFCMPFCore* Nfc() { return static_cast<BBMgr_NFCMPFCore*>(mgr); }
};

// ---------------------------------------------------------------- partition checks

struct CheckCase {
  const char* what;
  ULONG id;
  std::vector<Part> parts;
  const char* error;  // null: accepted
};
// GoogleTest prints a failing parameter through this operator. Without it the case would appear as
// a dump of its raw bytes. The other case types below have one for the same reason.
std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.what << " " << Hex(c.id); }

class NfcChecks : public NfcTest, public ::testing::WithParamInterface<CheckCase> {};

// A case with a null error must set up cleanly, any other must fail with code 553 and exactly its
// text. The text streamed after an expectation is evaluated only when that expectation fails, so
// back() is not called on a possibly empty exception list when set-up succeeds.
TEST_P(NfcChecks, RefusedWithItsMessage) {
  const CheckCase& c = GetParam();
  const bool ok = SetUpScheme(c.id, c.parts);
  if (!c.error) {
    EXPECT_TRUE(ok) << host().Exceptions().back().message;
    return;
  }
  ASSERT_FALSE(ok);
  ExpectLastError(553, c.error);
}

// Builds the case list at registration: nine cases for each of the five NFC schemes, eight for
// kLinBBT and two for each of the last two schemes, 45 + 8 + 4 = 57 in all. A case added inside
// the first loop counts five times.
std::vector<CheckCase> Checks() {
  std::vector<CheckCase> out;
  for (ULONG id : {kImxEcc, kImx35, kMecc, kImx25, kIecc}) {
    const bool imx25 = id == kImx25;
    out.push_back({"two partitions", id, kTwo, nullptr});
    out.push_back({"sixteen absent", id, {}, nullptr});
    out.push_back({"next Start right after End", id, {{0, 9, 5}, {10, 1023, 4}}, nullptr});
    // End is inclusive and the device's blocks run from 0 to 1023, so 1024 is the first End that
    // must be refused.
    out.push_back({"End past the device", id, {{0, 1024, 5}}, "Partition End Address exceeds device size."});
    out.push_back({"present Start without End", id, {{0, N, 5}}, "Partition End Address exceeds device size."});
    out.push_back({"End below Start", id, {{10, 9, 0}}, "Partition Start address exceeds end address."});
    // Both ends count: 0 to 9 is 9 - 0 + 1 = 10 blocks, so Length 11 is the smallest that is too
    // long.
    out.push_back({"Length above size", id, {{0, 9, 11}},
                   imx25 ? "Partition length exceeds part size." : "Partition length exceeds partition size."});
    // Sharing the single block 9 is already an overlap, while a Start of 10 after an End of 9 is
    // accepted above. The pair pins the boundary from both sides.
    out.push_back({"Start on previous End", id, {{0, 9, 5}, {9, 1023, 4}}, "Partition overlap."});
    // Blocks 0 to 9 and 100 to 1023 share nothing, yet these five schemes answer a present
    // partition behind an absent slot with the overlap message. kLinBBT accepts the same list
    // below, so the two sets of checks must not be merged.
    out.push_back({"present after an absent slot", id, {{0, 9, 5}, kAbsent, {100, 1023, 4}}, "Partition overlap."});
  }
  // The partition schemes with the single-page table, the U-Boot tables and the controller's
  // mark: the generic scheme's checks, and with the single-page table the present partitions
  // in ascending order.
  const ULONG kLinBBT = 0xa0;
  const char* order = "Partitions must follow each other in ascending order from partition 1 on.";
  // An absent slot does not reset the order check: 100 to 199, a gap, then 0 to 9 is still
  // descending. In the last case 30 blocks from 1000 would end at 1029, past block 1023, which is
  // answered with the Length message and not the End one.
  const std::vector<CheckCase> linbbt = {
      {"two partitions", kLinBBT, kTwo, nullptr},
      {"sixteen absent", kLinBBT, {}, nullptr},
      {"present after an absent slot", kLinBBT, {{0, 9, 5}, kAbsent, {100, 1023, 4}}, nullptr},
      {"descending", kLinBBT, {{100, 199, 5}, {0, 9, 5}}, order},
      {"descending across an absent slot", kLinBBT, {{100, 199, 5}, kAbsent, {0, 9, 5}}, order},
      {"overlap", kLinBBT, {{0, 99, 5}, {50, 199, 5}}, "Partitions overlap."},
      {"End past the device", kLinBBT, {{0, 1024, 5}}, "Partition End Address exceeds device size."},
      {"data past the device", kLinBBT, {{1000, 1023, 30}}, "Partition Length is invalid value."},
  };
  out.insert(out.end(), linbbt.begin(), linbbt.end());
  for (ULONG id : {0xb8ul, 0x81ul}) {
    out.push_back({"two partitions", id, {{0, 99, 90}, {100, 999, 800}}, nullptr});
    out.push_back({"End past the device", id, {{0, 1024, 5}}, "Partition End Address exceeds device size."});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, NfcChecks, ::testing::ValuesIn(Checks()));

// Provokes one error in set-up and one in translation for each scheme, because both paths must
// report the scheme's own source name and not that of the code the schemes share.
TEST_F(NfcTest, ErrorsNameTheSchemesSourceFile) {
  const struct {
    ULONG id;
    const char* source;
  } kSources[] = {{kImxEcc, "bbm\\bbt\\BBMgr_GMPF_NFC_IMX_ECC_BBT"}, {kImx35, "bbm\\bbt\\BBMgr_GMPF_NFC_IMX35_BBT"},
                  {kMecc, "bbm\\bbt\\BBMgr_MPF_MECC"}, {kImx25, "bbm\\bbt\\BBMgr_GMPF_NFC_IMX25_BBT"},
                  {kIecc, "bbm\\bbt\\BBMgr_MPF_IECC"}};
  for (const auto& c : kSources) {
    // An error of the set-up checks, and one of the translation.
    ASSERT_FALSE(SetUpScheme(c.id, {{0, 1024, 5}})) << Hex(c.id);
    EXPECT_EQ(host().Exceptions().back().source, c.source);
    ASSERT_TRUE(SetUpScheme(c.id, kTwo)) << Hex(c.id);
    ULONG phys[4];
    // 1024 is one past the last block, so the translation raises its error and phys is never read.
    EXPECT_FALSE(Run([&] { mgr->BlockNumTranslate(1024, phys); }));
    EXPECT_EQ(host().Exceptions().back().source, c.source);
  }
}

// With no partitions there is nothing to replace into: blocks 5 and 1023 are bad on index 0 and
// still translate to themselves, and no socket is failed for them.
TEST_F(NfcTest, SixteenAbsentPartitionsFlagNothingAndKeepIdentityMaps) {
  for (ULONG id : {kImxEcc, kImx35, kMecc, kImx25, kIecc}) {
    ASSERT_TRUE(SetUpScheme(id, {})) << Hex(id);
    EXPECT_TRUE(Used().empty()) << Hex(id);
    EXPECT_EQ(Nfc()->m_num_parts, 0u);
    const std::vector<ULONG> none[4] = {{5, 1023}, {}, {}, {}};
    EXPECT_EQ(Scan(none), 0) << Hex(id);
    EXPECT_EQ(Translate(1023), (std::vector<ULONG>{1023, 1023, 1023, 1023})) << Hex(id);
    EXPECT_EQ(Translate(5), (std::vector<ULONG>{5, 5, 5, 5})) << Hex(id);
    EXPECT_EQ(host().FailedDUTMask(), 0);
  }
}

// ---------------------------------------------------------------- flagged blocks

struct FlagCase {
  const char* what;
  ULONG id;
  std::vector<Part> parts;
  std::vector<std::pair<std::string, ULONG>> values;
  std::set<ULONG> used;
};
std::ostream& operator<<(std::ostream& os, const FlagCase& c) { return os << c.what << " " << Hex(c.id); }

class NfcFlags : public NfcTest, public ::testing::WithParamInterface<FlagCase> {};

// Host values go in before the set-up, because the flags compared here are decided during it. The
// comparison is of whole sets, so a block flagged in excess fails the case just as a missing one
// does.
TEST_P(NfcFlags, ExactlyTheseBlocksAreProgrammed) {
  const FlagCase& c = GetParam();
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  ASSERT_TRUE(SetUpScheme(c.id, c.parts)) << host().Exceptions().back().message;
  EXPECT_EQ(Used(), c.used);
}

// The last entry tells the schemes apart: its Length of 3 gives 1000 to 1002 when it is treated as
// ordinary data and 1021 to 1023 when it is treated as the table partition, filled from the top.
const std::vector<Part> kThree = {{0, 9, 3}, {10, 999, 20}, {1000, 1023, 3}};

// In the kImx25 case the last partition, 10 to 999 with Length 2, is flagged at both ends: 10 and
// 11 for its data, 998 and 999 at its top. Blocks 1020 to 1023 come on top of that although no
// partition covers them.
INSTANTIATE_TEST_SUITE_P(
    Cases, NfcFlags,
    ::testing::Values(
        FlagCase{"data blocks", kImxEcc, kThree, {}, Union({BlockSet(0, 2), BlockSet(10, 29), BlockSet(1000, 1002)})},
        FlagCase{"data blocks", kIecc, kThree, {}, Union({BlockSet(0, 2), BlockSet(10, 29), BlockSet(1000, 1002)})},
        FlagCase{"table blocks from the top", kImx35, kThree, {}, Union({BlockSet(0, 2), BlockSet(10, 29), BlockSet(1021, 1023)})},
        FlagCase{"table blocks from the top", kMecc, kThree, {}, Union({BlockSet(0, 2), BlockSet(10, 29), BlockSet(1021, 1023)})},
        FlagCase{"the image's table: ordinary partition", kImx35, kThree, {{"BBT Enabled", 1}},
                 Union({BlockSet(0, 2), BlockSet(10, 29), BlockSet(1000, 1002)})},
        FlagCase{"a table partition of Length 0 flags nothing", kImx35, {{0, 9, 3}, {1000, 1023, 0}}, {}, BlockSet(0, 2)},
        FlagCase{"any nonzero BBT Enabled counts as 1", kMecc, kThree, {{"BBT Enabled", 7}},
                 Union({BlockSet(0, 2), BlockSet(10, 29), BlockSet(1000, 1002)})},
        FlagCase{"data, the last one's top and the last four", kImx25, {{0, 9, 3}, {10, 999, 2}}, {},
                 Union({BlockSet(0, 2), BlockSet(10, 11), BlockSet(998, 999), BlockSet(1020, 1023)})}));

// ---------------------------------------------------------------- maps

struct MapCase {
  const char* what;
  ULONG id;
  std::vector<Part> parts;
  // The index is the socket's, and also its bit in the failed mask. Messages count the other way:
  // index 0 is DUT4 and index 3 is DUT1. Bad blocks in bad[1] thus give mask 0x2 and a text that
  // names DUT3.
  std::vector<ULONG> bad[4];
  std::vector<std::pair<ULONG, std::vector<ULONG>>> want;  // image block, device block per socket
  UCHAR failed;                                             // DUT bits failed
  std::vector<std::string> lines;                           // event-log lines that must be there
  int notify = 0;                                           // 1: no socket left
};
std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.what << " " << Hex(c.id); }

class NfcMaps : public NfcTest, public ::testing::WithParamInterface<MapCase> {};

// The debug level has to be set before the set-up for the partition lines to be printed. The log
// is cleared after the set-up, so the lines looked for can only come from the scan.
TEST_P(NfcMaps, ImageBlocksLandWhereTheRuleSays) {
  const MapCase& c = GetParam();
  host().SetValue("Debug Messages in Eventlog", 1);
  ASSERT_TRUE(SetUpScheme(c.id, c.parts)) << host().Exceptions().back().message;
  host().ClearLogs();
  ASSERT_EQ(Scan(c.bad), c.notify);
  for (const auto& w : c.want) EXPECT_EQ(Translate(w.first), w.second) << "image block " << w.first;
  EXPECT_EQ(host().FailedDUTMask(), c.failed);
  for (const auto& l : c.lines) EXPECT_TRUE(Logged(l)) << l;
}

std::vector<MapCase> Maps() {
  std::vector<MapCase> out;
  for (ULONG id : {kImxEcc, kImx35, kMecc}) {
    // On index 0, block 12 is bad inside partition 1 and image block 12 moves to 13, while 10
    // stays since the bad block lies after it. Block 150 is bad too but belongs to no partition,
    // so it keeps its own number. The log line's last column, 1, counts block 12.
    out.push_back({"bad before, inside and after a partition", id, {{0, 9, 3}, {10, 99, 20}, {1000, 1023, 2}},
                   {{5, 12, 150}, {9}, {}, {}},
                   {{10, {10, 10, 10, 10}}, {12, {13, 12, 12, 12}}, {150, {150, 150, 150, 150}}, {2, {2, 2, 2, 2}}},
                   0, {"Skt P StartB EndB Size BB", "  4 1   10   99   20    1"}});
    // Table blocks are searched downward: with 1023 bad on index 0, the image's top block lands on
    // 1022 there and stays on 1023 on the other sockets.
    out.push_back({"main table on the top block bad", id, {{0, 999, 900}, {1020, 1023, 1}}, {{1023}, {}, {}, {}},
                   {{1023, {1022, 1023, 1023, 1023}}}, 0, {"Mapped socket: 4  BB/PP-table blocks to: 1022 "}});
    // A Length of 0 does not exempt the partition from the room check: with both of its blocks bad
    // on index 1, that socket fails with a count of 2.
    out.push_back({"only bad blocks in the table partition", id, {{0, 999, 900}, {1022, 1023, 0}},
                   {{}, {1022, 1023}, {}, {}}, {}, 0x2, {"Too many bad (2) blocks in partition 1 on DUT3"}});
    // A table partition of one good block fails on all four sockets although no block is bad,
    // hence the count of 0, the mask 0xF and the answer 1 for no socket left.
    out.push_back({"a one-block table partition", id, {{0, 999, 900}, {1023, 1023, 1}}, {{}, {}, {}, {}}, {}, 0xF,
                   {"Too many bad (0) blocks in partition 1 on DUT4"}, 1});
  }
  // The main table takes the top, the mirror the next good block below it.
  for (ULONG id : {kImx35, kMecc})
    out.push_back({"mirror below a moved main", id, {{0, 999, 900}, {1020, 1023, 2}}, {{}, {1023, 1021}, {}, {}},
                   {{1023, {1023, 1022, 1023, 1023}}, {1022, {1022, 1020, 1022, 1022}}}, 0, {}});
  // Five good blocks remain of the six for a Length of 5, and index 0 still fails, with a count of
  // 1. Its map is filled all the same: 1023 and 1022 stay put and image block 1019, the fifth from
  // the top, is pushed down to 1018.
  out.push_back({"data blocks of the table partition from the top down", kImxEcc, {{0, 999, 900}, {1018, 1023, 5}},
                 {{1019}, {}, {}, {}},
                 {{1023, {1023, 1023, 1023, 1023}}, {1022, {1022, 1022, 1022, 1022}}, {1019, {1018, 1019, 1019, 1019}}},
                 0x1, {"Too many bad (1) blocks in partition 1 on DUT4"}});
  // One bad block shifts each image block from it downward by one: 1022 goes to 1021 and 1020 to
  // 1019, while 1023 above it stays.
  out.push_back({"last four from the top", kImx25, {{0, 999, 900}, {1000, 1023, 4}}, {{1022}, {}, {}, {}},
                 {{1023, {1023, 1023, 1023, 1023}}, {1022, {1021, 1022, 1022, 1022}}, {1020, {1019, 1020, 1020, 1020}}},
                 0, {}});
  out.push_back({"last four too far down", kImx25, {{0, 999, 900}, {1000, 1023, 4}},
                 {{1019, 1020, 1021, 1022, 1023}, {}, {}, {}}, {}, 0x1, {"Too many bad (5) blocks in part 1 on DUT4"}});
  // Without a table partition the top range is ordinary data and replacement runs upward: with
  // 1020 bad, image block 1020 goes to 1021 and 1021 to 1022, the opposite direction to the table
  // schemes.
  out.push_back({"no table partition", kIecc, {{0, 999, 900}, {1020, 1023, 2}}, {{1020}, {}, {}, {}},
                 {{1020, {1021, 1020, 1020, 1020}}, {1021, {1022, 1021, 1021, 1021}}}, 0, {}});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, NfcMaps, ::testing::ValuesIn(Maps()));

// Two separate outcomes: a block number past the device raises error 552, while a scan that fails
// every socket raises nothing and reports it by answering 1.
TEST_F(NfcTest, TranslationPastTheDeviceIs552AndNoSocketLeftAnswersTrue) {
  ASSERT_TRUE(SetUpScheme(kImx35, kTwo));
  EXPECT_FALSE(Run([&] { Translate(1024); }));
  ExpectLastError(552, "Wrong Block # Passed In");
  // Every socket fails in the table partition: the notification says no socket is left.
  ASSERT_TRUE(SetUpScheme(kImx35, {{0, 999, 900}, {1023, 1023, 1}}));
  const std::vector<ULONG> none[4] = {{}, {}, {}, {}};
  EXPECT_EQ(Scan(none), 1);
}

// A table partition without room for its blocks fails the socket with its bad-block count and
// 0x4444 in the failure record.
TEST_F(NfcTest, TooManyBadRecordsTheCount) {
  struct {
    ULONG id;
    std::vector<Part> parts;
    int dut;  // the socket it fails (each case one of its own: the host keeps failed sockets)
    std::vector<ULONG> bad;
    ULONG count;
  } cases[] = {
      // 21 of 24 blocks bad: three good for the main table and three flagged blocks.
      {kImxEcc, {{0, 999, 900}, {1000, 1023, 3}}, 2, {}, 21},
      // The top five bad: the last four would go more than four blocks down.
      {kImx25, {{0, 999, 900}, {1000, 1023, 3}}, 1, {1019, 1020, 1021, 1022, 1023}, 5},
      // A one-block table partition has no room on any socket.
      {kImx35, {{0, 999, 900}, {1023, 1023, 1}}, 0, {}, 0},
  };
  // Marks 1003 to 1023, which is 21 blocks, and leaves 1000 to 1002 as the three good ones. That
  // equals the Length of 3 and is still too few.
  for (ULONG b = 1003; b <= 1023; ++b) cases[0].bad.push_back(b);
  for (const auto& c : cases) {
    ASSERT_TRUE(SetUpScheme(c.id, c.parts)) << Hex(c.id);
    host().ClearLogs();
    std::vector<ULONG> bad[4];
    bad[c.dut] = c.bad;
    // Both 0 and 1 are accepted here: the last case fails all four sockets and so answers 1, while
    // the earlier ones leave sockets running.
    ASSERT_GE(Scan(bad), 0) << Hex(c.id);
    const auto& f = host().Failures();
    // Looks the record up by socket bit rather than by position, since a scan can fail more than
    // one socket. Each case uses a socket that no earlier case has failed, so the record found
    // belongs to this case.
    const auto it =
        std::find_if(f.begin(), f.end(), [&](const sim::FailRecord& r) { return r.dut_mask == 1u << c.dut; });
    ASSERT_NE(it, f.end()) << Hex(c.id);
    EXPECT_EQ(it->op, AlgorithmTypes::READ);
    // The record's address field carries the number of bad blocks here, not a device address.
    EXPECT_EQ(it->address, c.count) << Hex(c.id);
    EXPECT_EQ(it->data, 0x4444u) << Hex(c.id);
    // The socket's number in the text is 4 minus its index, so index 2 reads DUT2 and index 0
    // reads DUT4. kImx25 writes "part" where the other schemes write "partition".
    EXPECT_TRUE(Logged(std::string("Too many bad (") + std::to_string(c.count) + ") blocks in " +
                       (c.id == kImx25 ? "part" : "partition") + " 1 on DUT" + std::to_string(4 - c.dut)))
        << Hex(c.id);
  }
}

// ---------------------------------------------------------------- mark tables

struct MarkCase {
  const char* what;
  ULONG id;
  UCHAR width;
  ULONG page_size;  // main-area words
  std::vector<std::pair<std::string, ULONG>> values;
  std::vector<std::pair<ULONG, USHORT>> marks;  // word, code; every other word of the 63 is 0
};
std::ostream& operator<<(std::ostream& os, const MarkCase& c) { return os << c.what << " " << Hex(c.id); }

class NfcMarks : public NfcTest, public ::testing::WithParamInterface<MarkCase> {};

// Builds the manager by hand, because width and page size vary by case and have to be in the
// parameters before Make. The spare size follows at one word in 32: 2048 gives 64 and 256 gives 8.
// Entry 63 must hold the end code 15, and the comparison also proves that unlisted words are 0.
TEST_P(NfcMarks, SixtyFourCodes) {
  const MarkCase& c = GetParam();
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  SetPartitions({});
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.data_width = c.width;
  p.page_size = c.page_size;
  p.spare_size = c.page_size / 32;
  ASSERT_TRUE(Make(c.id, p));
  ASSERT_TRUE(Run([&] { mgr->Initialize(); })) << host().Exceptions().back().message;
  EXPECT_TRUE(mgr->HasSpecialBBmark());
  std::vector<USHORT> want(64, 0);
  want[63] = 15;
  for (const auto& m : c.marks) want[m.first] = m.second;
  EXPECT_EQ(Table(mgr->GetSpecialBBmark(), 64), want);
}

// The schemes read the offset differently. The others shown here use it as a word number and have
// "Special BB Mark Valid" set to 1 with it. kImx25 takes it without that value, and in bytes, so
// on a 16-bit part offset 6 becomes word 6 / 2 = 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, NfcMarks,
    ::testing::Values(MarkCase{"8-bit large page", kImx35, 8, 2048, {}, {{0, 3}}},
                      MarkCase{"8-bit small page: word 5 alone", kImxEcc, 8, 512, {}, {{5, 3}}},
                      MarkCase{"8-bit with the special mark", kIecc, 8, 2048, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}},
                               {{0, 3}, {9, 3}}},
                      MarkCase{"16-bit small page", kMecc, 16, 256, {}, {{0, 1}, {5, 1}}},
                      MarkCase{"16-bit masks 2", kImx35, 16, 1024,
                               {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 2}},
                               {{0, 5}, {7, 5}}},
                      MarkCase{"IMX25 default", kImx25, 8, 2048, {}, {{0, 3}}},
                      MarkCase{"IMX25 offset", kImx25, 8, 2048, {{"Bad Block Marker Offset", 6}}, {{0, 3}, {6, 3}}},
                      MarkCase{"IMX25 16-bit offset in bytes", kImx25, 16, 1024, {{"Bad Block Marker Offset", 6}},
                               {{0, 1}, {3, 1}}},
                      MarkCase{"IMX25 small page default 5", kImx25, 8, 512, {}, {{5, 3}}}));

// ---------------------------------------------------------------- table pages

const UCHAR kMainTemplate[16] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8,
                                 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
// As in the main template, the first seven bytes land at page bytes 512 to 518 and the other nine
// at 519 to 527, the place where the test with bad blocks expects the check bytes.
const UCHAR kMirrorTemplate[16] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8,
                                   0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

// Neighbouring bytes differ by 7 modulo 256, so seed 1 gives 1, 8, 15 and so on. Such a page
// cannot pass for an erased one, and any stretch of it left over in a built table page shows up.
std::vector<UCHAR> ImagePage(UCHAR seed) {
  std::vector<UCHAR> p(kPageBytes);
  for (size_t i = 0; i < p.size(); ++i) p[i] = UCHAR(i * 7 + seed);
  return p;
}

// Serves both table blocks after a scan without bad blocks. Page 0 is built for each socket, main
// in 1023 and mirror in 1022, while page 1 is handed through from the image.
TEST_F(NfcTest, Imx35EmptyTablesAreTheTemplates) {
  ASSERT_TRUE(SetUpScheme(kImx35, kTwo));
  const std::vector<ULONG> none[4] = {{}, {}, {}, {}};
  ASSERT_EQ(Scan(none), 0);
  for (ULONG blk : {1023u, 1022u}) {
    std::vector<UCHAR> image = ImagePage(1);
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    // Cleared before each request so that front() below is this request's first line and not one
    // left by the set-up or by the block before.
    host().ClearLogs();
    ASSERT_TRUE(Page(blk, 0, image, mode, data));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(host().EventLog().front(), "PageDataGet Blk:" + std::to_string(blk) + " P:0 S:2112 BBT-enabled? 0");
    for (int s = 0; s < 4; ++s) {
      std::vector<UCHAR> want(kPageBytes, 0xFF);
      std::memcpy(want.data() + 512, blk == 1023 ? kMainTemplate : kMirrorTemplate, 16);
      EXPECT_EQ(std::vector<UCHAR>(data[s], data[s] + kPageBytes), want) << "socket index " << s;
    }
    // The table blocks' other pages are the image's.
    ASSERT_TRUE(Page(blk, 1, image, mode, data));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    // Compares addresses, not contents: a common page is served as a pointer into the caller's
    // image, so the image has to outlive the use of data.
    EXPECT_EQ(data[0], image.data());
  }
}

TEST_F(NfcTest, TablePagesCarryEachSocketsBadBlocksAndCheckBytes) {
  for (ULONG id : {kImx35, kImx25}) {
    ASSERT_TRUE(SetUpScheme(id, kTwo));
    // A table gives two bits to each block, four blocks to a byte, and clears them for a bad one.
    // Block b sits in byte b / 4 from bit 2 * (b % 4). 1005 is 4 * 251 + 1, so bits 2 and 3 of
    // byte 251 are cleared and FF becomes F3.
    const std::vector<ULONG> bad[4] = {{4, 7}, {}, {1005}, {}};
    ASSERT_EQ(Scan(bad), 0);
    std::vector<UCHAR> image = ImagePage(2);
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    ASSERT_TRUE(Page(1023, 0, image, mode, data));
    // Blocks 4 and 7: table byte 1 = FC & 3F; block 1005: table byte 251 = F3.
    EXPECT_EQ(data[0][1], 0x3C) << Hex(id);
    EXPECT_EQ(data[2][251], 0xF3) << Hex(id);
    for (int s = 0; s < 4; ++s) {
      UCHAR check[9];
      // Recomputes the check bytes from the page as served, so they must have been written after
      // this socket's bad blocks were entered. Check bytes copied from the empty template would
      // fail on the sockets with bad blocks.
      ComputeNFC_ECC(data[s], check, 0);
      EXPECT_EQ(std::vector<UCHAR>(data[s] + 519, data[s] + 528), std::vector<UCHAR>(check, check + 9));
      EXPECT_EQ(std::vector<UCHAR>(data[s] + 512, data[s] + 519),
                (std::vector<UCHAR>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}));
    }
    // IMX25's table blocks hold nothing else.
    if (id == kImx25) {
      ASSERT_TRUE(Page(1022, 5, image, mode, data));
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(std::vector<UCHAR>(data[0], data[0] + kPageBytes), std::vector<UCHAR>(kPageBytes, 0xFF));
    }
  }
}

// With the value at 1 no page is built per socket. Index 0 has block 1023 bad, and page 0 of that
// image block is nevertheless the image's own memory, common to all sockets.
TEST_F(NfcTest, TheImagesOwnTableWithBbtEnabled) {
  host().SetValue("BBT Enabled", 1);
  ASSERT_TRUE(SetUpScheme(kImx35, kTwo));
  const std::vector<ULONG> bad[4] = {{1023}, {}, {}, {}};
  ASSERT_EQ(Scan(bad), 0);
  std::vector<UCHAR> image = ImagePage(3);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  ASSERT_TRUE(Page(1023, 0, image, mode, data));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0], image.data());
  EXPECT_TRUE(Logged("PageDataGet Blk:1023 P:0 S:2112 BBT-enabled? 1"));
}

// MECC's table pages carry its own code: the 4 bytes of each of units 0 and 1 at their spare
// bytes 7 to 10, 11 to 15 FF; the self-check passes on the empty unit's FF FF FF FF.
TEST_F(NfcTest, MeccTablePagesCarryItsOwnCode) {
  ASSERT_TRUE(SetUpScheme(kMecc, kTwo));
  const std::vector<ULONG> bad[4] = {{}, {5, 6, 7}, {1000, 1010}, {}};
  ASSERT_EQ(Scan(bad), 0);
  for (ULONG blk : {1023u, 1022u}) {
    std::vector<UCHAR> image = ImagePage(4);
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    ASSERT_TRUE(Page(blk, 0, image, mode, data)) << host().Exceptions().back().message;
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) {
      const std::vector<uint8_t> page(data[s], data[s] + kPageBytes);
      const std::set<uint32_t> want(bad[s].begin(), bad[s].end());
      // Compares all 2112 bytes with an independently built page, so the main and spare bytes that
      // must stay FF are covered along with the table and its code.
      EXPECT_EQ(page, nfcref::TableAMecc(blk == 1023, want)) << "DUT " << s << " block " << blk;
    }
  }
  // Known answers: an empty unit (every main byte FF) gives FF FF FF FF. DUT 1's unit 0 has
  // byte 1 = 03 (blocks 5 to 7) and 511 bytes FF: x = FC, parities of FC AND 55 and FC AND AA 1,
  // the others 0; every byte's bit parity is 0. E = O = 1: FF FE FF FE.
  std::vector<UCHAR> image = ImagePage(4);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  ASSERT_TRUE(Page(1023, 0, image, mode, data));
  EXPECT_EQ(std::vector<UCHAR>(data[0] + 519, data[0] + 528),
            (std::vector<UCHAR>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(std::vector<UCHAR>(data[1] + 519, data[1] + 528),
            (std::vector<UCHAR>{0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(Logged("BB-TABLE ECC Calculation Error! 207 C8 FF "));
}

TEST(MeccCode, ComputeEccV1) {
  UCHAR out[4];
  std::vector<UCHAR> page(512, 0xFF);
  ComputeECC_V1(page.data(), out, 99);
  EXPECT_EQ(std::vector<UCHAR>(out, out + 4), (std::vector<UCHAR>{0xFF, 0xFF, 0xFF, 0xFF}));
  // One byte 01 at index 3: x = 01 (the parities of 55, 33 and 0F in E), its parity 1 in the E bits of
  // index bits 2..8 (clear) and the O bits of index bits 0 and 1 (set).
  std::fill(page.begin(), page.end(), 0x00);
  page[3] = 0x01;
  ComputeECC_V1(page.data(), out, 0);
  // Index 3 is binary 11, so e is FE7 and o is 018. The code is both values inverted, o before e
  // and high byte before low: FF E7 F0 18.
  const unsigned e = 0x7 | (0x7Fu << 5), o = (0x3u << 3);
  EXPECT_EQ(std::vector<UCHAR>(out, out + 4),
            (std::vector<UCHAR>{UCHAR(~(o >> 8)), UCHAR(~o), UCHAR(~(e >> 8)), UCHAR(~e)}));
  // Byte 40 at index 300 (index bits 2, 3, 5 and 8 set), byte 80 at the last index, and a page
  // of mixed bytes.
  struct Case {
    ULONG at;
    UCHAR value;  // 0: the mixed page
    std::vector<UCHAR> code;
  };
  // For byte 40 at index 300 the column parities give 6 in O and 1 in E. The index bits that are
  // set go to O from bit 3 up and the clear ones to E, making O = 966 and E = 699; inverted, F6 99
  // F9 66. At index 511 with byte 80, O is FFF and E is 0.
  for (const Case& c : {Case{300, 0x40, {0xF6, 0x99, 0xF9, 0x66}}, Case{511, 0x80, {0xF0, 0x00, 0xFF, 0xFF}},
                        Case{0, 0, {0xF9, 0x9E, 0xF9, 0x9E}}}) {
    // The cast keeps bits 13 to 20 of the product, so the mixed page comes out the same whether
    // ULONG has 32 or 64 bits.
    for (ULONG i = 0; i < 512; ++i) page[i] = c.value ? 0 : UCHAR((i * 2654435761u) >> 13);
    if (c.value) page[c.at] = c.value;
    ComputeECC_V1(page.data(), out, 0);
    EXPECT_EQ(std::vector<UCHAR>(out, out + 4), c.code) << c.at;
  }
}

// Here the image carries the signature in the first bytes of the page as a placeholder. The scheme
// moves it to 512, puts the table in its place and leaves the image's bytes from 523 on as they
// were.
TEST_F(NfcTest, ImxEccRewritesThePlaceholder) {
  ASSERT_TRUE(SetUpScheme(kImxEcc, kTwo));
  const std::vector<ULONG> bad[4] = {{1, 1010}, {}, {}, {}};
  ASSERT_EQ(Scan(bad), 0);
  std::vector<UCHAR> image = ImagePage(5);
  const UCHAR head[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
  std::memcpy(image.data(), head, 6);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  ASSERT_TRUE(Page(1023, 0, image, mode, data));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  std::vector<UCHAR> want = image;
  std::fill(want.begin(), want.begin() + 512, 0xFF);
  std::memcpy(want.data() + 512, head, 6);
  want[0] = 0xF3;    // block 1
  want[252] = 0xCF;  // block 1010
  // Must follow the two table bytes above, since e covers the 512 table bytes and f the
  // signature's bytes at 512. Both are stored low byte first, three bytes of e and then two of f.
  const ULONG e = make_ecc_512byte(want.data()), f = make_ecc_3byte(want.data() + 512);
  want[518] = UCHAR(e), want[519] = UCHAR(e >> 8), want[520] = UCHAR(e >> 16);
  want[521] = UCHAR(f), want[522] = UCHAR(f >> 8);
  EXPECT_EQ(std::vector<UCHAR>(data[0], data[0] + kPageBytes), want);
  EXPECT_EQ(data[1][0], 0xFF);
  // Without the placeholder the page is refused.
  image[0] = 0x00;
  EXPECT_FALSE(Page(1023, 0, image, mode, data));
  ExpectLastError(552, "Bbt0 Signature not found in image.bin");
  EXPECT_TRUE(Logged("BB-TABLE not found in image.bin - 0"));
}

// The image block reported is the same for all sockets, and phys holds where it lies on each:
// index 1 has 1023 bad, so its copy is on 1022. kIecc, which has no table, reports no such block.
TEST_F(NfcTest, PreProgrammedBlockIsTheTopImageBlock) {
  ASSERT_TRUE(SetUpScheme(kImx35, {{0, 999, 900}, {1020, 1023, 2}}));
  const std::vector<ULONG> bad[4] = {{}, {1023}, {}, {}};
  ASSERT_EQ(Scan(bad), 0);
  EXPECT_EQ(mgr->GetNumBlocksPreProg(), 1);
  ULONG phys[4];
  host().ClearLogs();
  EXPECT_EQ(mgr->GetPreProgBlock(0, phys), 1023u);
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{1023, 1022, 1023, 1023}));
  EXPECT_EQ(host().EventLog().back(), "PreProgram (BB-table) Block # 1023 ");
  ASSERT_TRUE(SetUpScheme(kIecc, kTwo));
  EXPECT_EQ(mgr->GetNumBlocksPreProg(), 0);
}

// ---------------------------------------------------------------- read-back

class NfcReadBack : public NfcTest {
 protected:
  // A device page as the table scan delivers it: one 16-bit value per byte.
  static std::vector<USHORT> Words(const std::vector<UCHAR>& page) {
    std::vector<USHORT> w(page.size());
    // The high byte is filled with AB on purpose: a reader that uses more than the low byte of
    // each value would find no signature and fail the tests built on this.
    for (size_t i = 0; i < page.size(); ++i) w[i] = USHORT(0xAB00 | page[i]);
    return w;
  }
  // Builds a whole layout A page with its signature and check bytes. The copy argument chooses
  // main or mirror, and an empty list of bad blocks gives a valid empty table.
  static std::vector<UCHAR> TableA(const std::vector<ULONG>& bad, LINBBT_COPY_E copy = LINBBT_MAIN) {
    std::vector<UCHAR> p(kPageBytes);
    LinBBTPage::Write(kLinBBTLayoutA, copy, {1024, 2048, 8}, bad.data(), ULONG(bad.size()), p.data());
    return p;
  }
  // Page index of the four with these pages (an empty one reads erased) on the sockets.
  bool Analyze(int index, const std::vector<UCHAR> (&pages)[4], bool& answer) {
    // w owns the values and data only points into them, so both have to live until Run returns. An
    // exception inside the call makes Run answer false and leaves answer as it was.
    std::vector<USHORT> w[4];
    USHORT* data[4];
    for (int s = 0; s < 4; ++s) {
      w[s] = Words(pages[s].empty() ? std::vector<UCHAR>(kPageBytes, 0xFF) : pages[s]);
      data[s] = w[s].data();
    }
    return Run([&] { answer = mgr->BB_TableAnalyzeResult(index, data); });
  }
};

TEST_F(NfcReadBack, TablesAreTakenOverAndFreshDevicesFail) {
  ASSERT_TRUE(SetUpScheme(kImx35, kTwo));
  EXPECT_EQ(mgr->BB_QueryStyle(), 2);
  EXPECT_EQ(mgr->BB_TableGetNumPages(), 4);
  int blk = 0, page = 9;
  // Index i of the four pages stands for page 0 of device block 1020 + i, so 2 gives 1022. Index 4
  // is refused. The starting value 9 shows that page is really written.
  EXPECT_TRUE(mgr->BB_TableQueryPage(2, blk, page));
  EXPECT_EQ(blk, 1022);
  EXPECT_EQ(page, 0);
  EXPECT_FALSE(mgr->BB_TableQueryPage(4, blk, page));
  ASSERT_TRUE(Run([&] { mgr->BB_InitialHandleBBMark(0); }));
  host().ClearLogs();
  // Socket index 0 holds a table in block 1020 (index 0), index 1 one in 1023 (index 3) that also
  // names 1021 bad; a mirror page is no table; sockets 2 and 3 are fresh.
  bool answer = false;
  // Index 1 gets a mirror page that names block 9. It must not count as a table, and block 9 stays
  // 0 in the result below. Its real table arrives with page index 3.
  ASSERT_TRUE(Analyze(0, {TableA({5, 1020, 1022}), TableA({9}, LINBBT_MIRROR), {}, {}}, answer));
  EXPECT_TRUE(answer);
  ASSERT_TRUE(Analyze(3, {{}, TableA({77, 1021}), {}, {}}, answer));
  EXPECT_TRUE(answer);
  EXPECT_FALSE(Run([&] { answer = mgr->BB_TableAnalyzeResult(4, nullptr); }) && answer);
  // Filled with EE so that an entry the call leaves unwritten differs from the expected 0.
  std::vector<UCHAR> table(1024, 0xEE);
  ASSERT_TRUE(Run([&] { answer = mgr->BB_GetBadBlockInfo(table.data()); }));
  EXPECT_TRUE(answer);
  std::vector<UCHAR> want(1024, 0);
  // Each entry is a mask of sockets: 0x1 is index 0 and 0x2 is index 1. Block 1021 stays marked
  // for index 1, since that socket's own table is in 1023 and not in 1021.
  want[5] = 0x1, want[1022] = 0x1, want[77] = 0x2, want[1021] = 0x2;  // 1020 was socket 0's own table block
  EXPECT_EQ(table, want);
  // Bits 2 and 3: once some socket has a table, sockets without one are failed. The numbers 4 and
  // 8 in the log lines below are those sockets' bits.
  EXPECT_EQ(host().FailedDUTMask(), 0xC);
  EXPECT_TRUE(Logged("Fresh and Reprogram devices are mixed 4"));
  EXPECT_TRUE(Logged("Fresh and Reprogram devices are mixed 8"));
  EXPECT_EQ(host().Failures().back().address, 0x4242u);
  EXPECT_TRUE(Logged("BB-Signature found in device: 4  block: 1020  index: 0"));
  // Its own block marked bad turns the top image block on again at debug level 1.
  EXPECT_TRUE(Logged("BBmark found: s:0 b:1020 i:0, Enabling Erase & Program for BBTABLE block."));
}

// The counterpart to the mixed case: if all four sockets are fresh, the answer is false and no
// socket fails. All four page indexes are fed first, as a table could turn up in any of them.
TEST_F(NfcReadBack, NoTableAnywhereLeavesTheFactoryMarks) {
  ASSERT_TRUE(SetUpScheme(kImx25, kTwo));
  ASSERT_TRUE(Run([&] { mgr->BB_InitialHandleBBMark(0); }));
  bool answer = false;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Analyze(i, {{}, {}, {}, {}}, answer));
  std::vector<UCHAR> table(1024, 0);
  ASSERT_TRUE(Run([&] { answer = mgr->BB_GetBadBlockInfo(table.data()); }));
  EXPECT_FALSE(answer);
  EXPECT_EQ(host().FailedDUTMask(), 0);
}

struct OwnBlockCase {
  ULONG id;
  ULONG debug;
  ULONG flagged;    // image block flagged by the read-back, N: none
  bool used;        // its flag
  const char* line; // null: none
};
std::ostream& operator<<(std::ostream& os, const OwnBlockCase& c) { return os << Hex(c.id) << " level " << c.debug; }

class NfcOwnBlock : public NfcReadBack, public ::testing::WithParamInterface<OwnBlockCase> {};

TEST_P(NfcOwnBlock, TheTablesOwnBlockMarkedBad) {
  const OwnBlockCase& c = GetParam();
  host().SetValue("Debug Messages in Eventlog", c.debug);
  ASSERT_TRUE(SetUpScheme(c.id, {{0, 999, 900}, {1000, 1023, 10}}));
  ASSERT_TRUE(Run([&] { mgr->BB_InitialHandleBBMark(0); }));
  // Turn the flags over so that the read-back's change shows.
  for (ULONG b : {1021u, 1023u})
    for (int map : {0, 1}) host().ImageBlockUsedSet(map, b, !c.used);
  host().ClearLogs();
  std::vector<UCHAR> page;
  if (c.id == kImxEcc) {
    page.assign(kPageBytes, 0xFF);
    // The temporary vector lives to the end of the full expression, so its data() stays valid for
    // the whole call to Write.
    LinBBTPage::Write(kLinBBTLayoutD, LINBBT_MAIN, {1024, 2048, 8}, std::vector<ULONG>{1021}.data(), 1, page.data());
  } else {
    page = TableA({1021});
  }
  bool answer = false;
  // Page index 1 stands for block 1021, and the table on it names 1021 as bad, which makes the
  // entry one about the table's own block.
  ASSERT_TRUE(Analyze(1, {page, {}, {}, {}}, answer));
  // The flags were inverted before the read-back. An untouched flag therefore still reads !c.used,
  // and a changed one reads c.used in both maps, 0 and 1.
  if (c.flagged == N) {
    EXPECT_EQ(host().BlockUsed(1, 1023), !c.used);
    EXPECT_EQ(host().BlockUsed(1, 1021), !c.used);
  } else {
    EXPECT_EQ(host().BlockUsed(1, c.flagged), c.used);
    EXPECT_EQ(host().BlockUsed(0, c.flagged), c.used);
  }
  if (c.line) {
    EXPECT_TRUE(Logged(c.line)) << c.line;
  } else {
    // rfind with position 0 matches only at the start of the line, so this is a prefix test.
    for (const auto& l : host().EventLog()) EXPECT_EQ(l.rfind("BBmark found", 0), std::string::npos) << l;
  }
  std::vector<UCHAR> table(1024, 0);
  ASSERT_TRUE(Run([&] { mgr->BB_GetBadBlockInfo(table.data()); }));
  // Whatever happens to the flags, the table's own block is not reported as bad.
  EXPECT_EQ(table[1021], 0);
}

const char kEnabling[] = "BBmark found: s:0 b:1021 i:1, Enabling Erase & Program for BBTABLE block.";
// kImxEcc depends on the level in three ways: 0 changes nothing, 1 switches image block 1023 off
// and 2 switches it on. kImx25 flags device block number 1021 itself, already at level 0 and
// without a log line.
INSTANTIATE_TEST_SUITE_P(
    Cases, NfcOwnBlock,
    ::testing::Values(OwnBlockCase{kImx35, 0, N, true, nullptr}, OwnBlockCase{kImx35, 1, 1023, true, kEnabling},
                      OwnBlockCase{kMecc, 2, 1023, true, kEnabling}, OwnBlockCase{kImx25, 0, 1021, true, nullptr},
                      OwnBlockCase{kImxEcc, 0, N, true, nullptr},
                      OwnBlockCase{kImxEcc, 1, 1023, false,
                                   "BBmark found: s:0 b:1021 i:1, Disabling Erase & Program for BBTABLE block."},
                      OwnBlockCase{kImxEcc, 2, 1023, true, kEnabling}));

// ---------------------------------------------------------------- 16-bit parts

// On a 16-bit part the page is built, then every 16-bit word's bytes exchanged, then the check
// bytes computed over the exchanged bytes; layout D's signature follows 256 table bytes.
class NfcWide : public NfcReadBack {
 protected:
  // Partitions and block flags have to be in the host before Make and Initialize run. A refusal at
  // either step gives false.
  bool SetUpWide(ULONG id) {
    SetPartitions(kTwo);
    AllBlocksUsed();
    if (!Make(id, geometry::SchemeParams(geometry::X16(), &host()))) return false;
    return Run([&] { mgr->Initialize(); });
  }
  // Exchanges the bytes of each pair in place, with the loop bound leaving the last byte of an odd
  // length alone. Applying it twice restores the input.
  static void Swap(std::vector<UCHAR>& p) {
    for (size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
  }
  // The page as the engine reads it off a 16-bit part: each word's low byte is the first byte.
  static std::vector<USHORT> WideWords(const UCHAR* page) {
    std::vector<USHORT> w(kPageBytes / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = USHORT(page[2 * i] | page[2 * i + 1] << 8);
    return w;
  }
};

TEST_F(NfcWide, LayoutAPagesAreExchangedBeforeTheirCheckBytesAndReadBack) {
  host().SetValue("Debug Messages in Eventlog", 0);
  ASSERT_TRUE(SetUpWide(kImx35));
  const std::vector<ULONG> bad[4] = {{5, 1000}, {}, {}, {}};
  ASSERT_EQ(Scan(bad), 0);
  std::vector<UCHAR> image = ImagePage(6);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  ASSERT_TRUE(Page(1023, 0, image, mode, data));
  std::vector<UCHAR> want(kPageBytes, 0xFF);
  const UCHAR sig[7] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF};
  std::copy(sig, sig + 7, want.begin() + 512);
  want[1] = 0xF3;    // block 5
  want[250] = 0xFC;  // block 1000
  // The exchange covers the spare area as well: 'B' and 'b' at 512 and 513 trade places, and 01
  // moves from 516 to 517. The check bytes are computed afterwards and written unexchanged, so
  // swapping these steps would change both their values and their places.
  Swap(want);
  EXPECT_EQ(want[512], 'b');
  EXPECT_EQ(want[516], 0xFF);
  EXPECT_EQ(want[517], 0x01);
  ComputeNFC_ECC(want.data(), want.data() + 519, 0);
  // Unit 1 starts at byte 528, which is the last argument, and its check bytes go to 528 + 519 =
  // 1047.
  ComputeNFC_ECC(want.data(), want.data() + 528 + 519, 528);
  ASSERT_EQ(std::vector<UCHAR>(data[0], data[0] + kPageBytes), want);

  // Read back through 16-bit words: the table is found and names both blocks.
  const std::vector<UCHAR> page(data[0], data[0] + kPageBytes);
  ASSERT_TRUE(Run([&] { mgr->BB_InitialHandleBBMark(0); }));
  std::vector<USHORT> w[4];
  USHORT* words[4];
  for (int s = 0; s < 4; ++s) {
    w[s] = WideWords(s == 0 ? page.data() : std::vector<UCHAR>(kPageBytes, 0xFF).data());
    words[s] = w[s].data();
  }
  bool answer = false;
  ASSERT_TRUE(Run([&] { answer = mgr->BB_TableAnalyzeResult(3, words); }));
  std::vector<UCHAR> table(1024, 0);
  ASSERT_TRUE(Run([&] { mgr->BB_GetBadBlockInfo(table.data()); }));
  EXPECT_EQ(table[5], 0x1);
  EXPECT_EQ(table[1000], 0x1);
  // 1024 blocks less the two named bad, so no other block was picked up from wrongly ordered
  // bytes.
  EXPECT_EQ(std::count(table.begin(), table.end(), 0), 1022);
}

TEST_F(NfcWide, LayoutDHasItsSignatureAfter256TableBytes) {
  host().SetValue("Debug Messages in Eventlog", 0);
  ASSERT_TRUE(SetUpWide(kImxEcc));
  const std::vector<ULONG> bad[4] = {{}, {}, {7, 1001}, {}};
  ASSERT_EQ(Scan(bad), 0);
  std::vector<UCHAR> image = ImagePage(7);
  const UCHAR head[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
  std::memcpy(image.data(), head, sizeof head);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  ASSERT_TRUE(Page(1023, 0, image, mode, data));
  std::vector<UCHAR> want = image;
  std::fill(want.begin(), want.begin() + 256, 0xFF);
  std::memcpy(want.data() + 256, head, sizeof head);
  want[1] = 0x3F;    // block 7
  want[250] = 0xF3;  // block 1001
  // Exchanges the pairs of the whole page, including the image's bytes after the signature. The
  // five check bytes at 262 to 266 are added later and keep their order.
  Swap(want);
  const ULONG e = make_ecc_512byte(want.data()), f = make_ecc_3byte(want.data() + 256);
  want[262] = UCHAR(e), want[263] = UCHAR(e >> 8), want[264] = UCHAR(e >> 16);
  want[265] = UCHAR(f), want[266] = UCHAR(f >> 8);
  EXPECT_EQ(std::vector<UCHAR>(data[2], data[2] + kPageBytes), want);
}

// ---------------------------------------------------------------- read-back rules

struct ReadRuleCase {
  const char* what;
  ULONG dev_blocks;
  std::vector<std::pair<ULONG, UCHAR>> bytes;  // page byte, value over an empty main table
  std::vector<ULONG> bad;                      // blocks the read-back reports on socket index 0
  bool found;
};
std::ostream& operator<<(std::ostream& os, const ReadRuleCase& c) { return os << c.what; }

class NfcReadRules : public NfcReadBack, public ::testing::WithParamInterface<ReadRuleCase> {};

TEST_P(NfcReadRules, WhatAPageReadBackSays) {
  const ReadRuleCase& c = GetParam();
  host().SetValue("Debug Messages in Eventlog", 0);
  // The table partition has to end on the device's last block, so its End follows the case: 999
  // for a device of 1000 blocks and 1023 for one of 1024.
  SetPartitions({{0, 899, 800}, {900, c.dev_blocks - 1, 4}});
  AllBlocksUsed();
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.dev_blocks = c.dev_blocks;
  ASSERT_TRUE(Make(kImx35, p));
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  ASSERT_TRUE(Run([&] { mgr->BB_InitialHandleBBMark(0); }));
  std::vector<UCHAR> page = TableA({});
  for (const auto& b : c.bytes) page[b.first] = b.second;
  bool answer = false;
  ASSERT_TRUE(Analyze(0, {page, {}, {}, {}}, answer));
  std::vector<UCHAR> table(c.dev_blocks, 0xEE);
  ASSERT_TRUE(Run([&] { answer = mgr->BB_GetBadBlockInfo(table.data()); }));
  EXPECT_EQ(answer, c.found);
  // If no table was found the contents of the buffer are not part of the rule, so the case ends
  // here.
  if (!c.found) return;
  std::vector<UCHAR> want(c.dev_blocks, 0);
  for (ULONG b : c.bad) want[b] = 0x1;
  EXPECT_EQ(table, want);
}

// Only a field of 00 means bad. 96 is 10 01 01 10, so blocks 0 to 3 are good; 3C is 00 11 11 00,
// so blocks 4 and 7 are bad. With 1000 blocks, 3F in byte 249 names 249 * 4 + 3 = 999, and the 00
// in byte 250 must not be read.
INSTANTIATE_TEST_SUITE_P(
    Cases, NfcReadRules,
    ::testing::Values(ReadRuleCase{"an empty table", 1024, {}, {}, true},
                      ReadRuleCase{"fields 01 and 10 count as good", 1024, {{0, 0x96}, {1, 0x3C}}, {4, 7}, true},
                      ReadRuleCase{"version 02 is no table", 1024, {{516, 0x02}, {0, 0x00}}, {}, false},
                      ReadRuleCase{"the mirror's signature is no table", 1024,
                                   {{512, '1'}, {513, 't'}, {514, 'b'}, {515, 'B'}, {0, 0x00}}, {}, false},
                      ReadRuleCase{"check bytes are not verified", 1024, {{519, 0x12}, {1047, 0x00}, {1, 0xF3}}, {5}, true},
                      ReadRuleCase{"byte 518 outside the six compared", 1024, {{518, 0x00}, {2, 0xCF}}, {10}, true},
                      // 1000 blocks: table bytes 0 to 249; byte 250 (blocks 1000 to 1003) is not read.
                      ReadRuleCase{"decoding stops at the block count", 1000, {{249, 0x3F}, {250, 0x00}}, {999}, true}));

TEST_F(NfcTest, FlexmemcpyKeepsLowBytesOrWordsAndSwapEndianBuffExchangesPairs) {
  ASSERT_TRUE(SetUpScheme(kImx35, kTwo));
  const USHORT words[3] = {0x1234, 0xABCD, 0x00FF};
  UCHAR src[6];
  std::memcpy(src, words, sizeof words);
  UCHAR dst[6] = {};
  // The count is in words, not bytes: at width 8 three words give three bytes, each the word's low
  // one, and at width 16 the same count copies six bytes.
  ASSERT_TRUE(Run([&] { Nfc()->Flexmemcpy(dst, src, 3, 8); }));
  EXPECT_EQ(std::vector<UCHAR>(dst, dst + 3), (std::vector<UCHAR>{0x34, 0xCD, 0xFF}));
  ASSERT_TRUE(Run([&] { Nfc()->Flexmemcpy(dst, src, 3, 16); }));
  EXPECT_EQ(std::vector<UCHAR>(dst, dst + 6), std::vector<UCHAR>(src, src + 6));
  EXPECT_FALSE(Run([&] { Nfc()->Flexmemcpy(dst, src, 3, 32); }));
  ExpectLastError(553, "Flexmemcpy Error\n");
  // Words 0 and width 0: one page of main + spare words at the bus width (8 here).
  std::vector<USHORT> page(kPageBytes, 0x5A01);
  // One byte longer than a page: the last EE shows that a count of 0 stops after exactly 2112
  // bytes.
  std::vector<UCHAR> out(kPageBytes + 1, 0xEE);
  ASSERT_TRUE(Run([&] { Nfc()->Flexmemcpy(out.data(), reinterpret_cast<UCHAR*>(page.data()), 0, 0); }));
  EXPECT_EQ(std::count(out.begin(), out.end(), 0x01), long(kPageBytes));
  EXPECT_EQ(out.back(), 0xEE);
  UCHAR buf[5] = {1, 2, 3, 4, 5};
  // Works on pairs, so the fifth byte of an odd length has no partner and stays.
  BBMgr_NFCMPFCore::SwapEndianBuff(buf, 5);
  EXPECT_EQ(std::vector<UCHAR>(buf, buf + 5), (std::vector<UCHAR>{2, 1, 4, 3, 5}));
}

TEST_F(NfcTest, EveryAllocationIsChecked) {
  // A limit of 0 makes the host refuse the scheme's memory, which must end in an error. The limit
  // is lifted before the next scheme so that each starts from the same state.
  for (ULONG id : {kImxEcc, kImx35, kMecc, kImx25, kIecc}) {
    host().SetMemAllocLimit(0);
    EXPECT_FALSE(SetUpScheme(id, kTwo)) << Hex(id);
    ExpectLastError(553, "Malloc is not successful.");
    host().SetMemAllocLimit(SIZE_MAX);
  }
}

// The table-style scan runs before the maps are built: it reads device blocks 1020 to 1023
// through them, so they hold the identity from the set-up on and again for each new set of
// devices.
TEST_F(NfcTest, MapsAreTheIdentityUntilTheScanIsMapped) {
  ASSERT_TRUE(SetUpScheme(kImx35, {{0, 999, 900}, {1000, 1023, 4}}));
  for (ULONG b : {0u, 500u, 1020u, 1023u}) EXPECT_EQ(Translate(b), std::vector<ULONG>(4, b)) << b;
  const std::vector<ULONG> bad[4] = {{2, 1023}, {}, {}, {}};
  ASSERT_EQ(Scan(bad), 0);
  // On index 0 the two directions show side by side: the table block moves down from 1023 to 1022,
  // and the data block moves up from 2 to 3.
  EXPECT_EQ(Translate(1023), (std::vector<ULONG>{1022, 1023, 1023, 1023}));
  EXPECT_EQ(Translate(2), (std::vector<ULONG>{3, 2, 2, 2}));
  // Starts a new set of devices and must drop the old maps. If it did not, the next table scan
  // would read 1022 in place of 1023 on index 0.
  ASSERT_TRUE(Run([&] { mgr->NewDevicesNotify(); }));
  for (ULONG b : {2u, 1020u, 1023u}) EXPECT_EQ(Translate(b), std::vector<ULONG>(4, b)) << b;
}

TEST_F(NfcTest, IeccOnChipEccFromItsBlockAndNoTable) {
  host().SetValue("Internal ECC Starting Block #", 100);
  // The state is decided per block: below the starting block it is 0, from the starting block on
  // it is 15. The host value is still set when kImx35 is tried below, which answers 0 all the
  // same.
  ASSERT_TRUE(SetUpScheme(kIecc, kTwo));
  EXPECT_EQ(mgr->QueryExpOnChipECCState(99), 0);
  EXPECT_EQ(mgr->QueryExpOnChipECCState(100), 15);
  EXPECT_EQ(mgr->BB_QueryStyle(), 2);
  EXPECT_EQ(mgr->BB_TableGetNumPages(), 0);
  ASSERT_TRUE(SetUpScheme(kImx35, kTwo));
  EXPECT_EQ(mgr->QueryExpOnChipECCState(500), 0);
}

TEST_F(NfcTest, BuiltOnLines) {
  host().SetValue("BBT Enabled", 1);
  host().SetValue("Debug Messages in Eventlog", 2);
  ASSERT_TRUE(SetUpScheme(kImx35, kTwo));
  const auto& log = host().EventLog();
  // Searches for the line by its prefix because its position is not fixed, and other lines may
  // precede it at debug level 2.
  const auto first = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("BBMgr_GMPF_NFC_BBT_ECC was built on ", 0) == 0;
  });
  ASSERT_NE(first, log.end());
  EXPECT_NE(first->find("    Bbt-P?:1 dbg:2"), std::string::npos) << *first;
}

}  // namespace

// ---------------------------------------------------------------- two jobs in one process

// The module-wide debug level is the job's: a job that does not set "Debug Messages in Eventlog"
// runs at level 0 (no partition printout), whatever the job before it set.
TEST(NfcJobs, SecondJobWithoutTheDebugLevelRunsAtLevelZero) {
  sim::SimProgrammer prog;
  sim::SimJob job(prog);
  sim::JobPlan plan;
  plan.scheme = kImxEcc;
  plan.ops = {"erase"};
  // Writes all sixteen slots, the unused ones as kAbsent, so the plan leaves no partition value to
  // what the host may hold. Names count from 1 and kTwo from 0, hence n - 1.
  for (unsigned n = 1; n <= 16; ++n) {
    const Part p = n <= kTwo.size() ? kTwo[n - 1] : kAbsent;
    const std::string pre = "QMP Partition " + std::to_string(n);
    plan.values[pre + " Start"] = p.start;
    plan.values[pre + " End"] = p.end;
    plan.values[pre + " Length"] = p.length;
  }
  // The host's event log runs on over the process: each job is judged on its own lines.
  const auto printed = [](const std::vector<std::string>& log, size_t from) {
    // Skips the first `from` lines, which must not exceed the log's length. The header must match
    // a whole line, not a part of one.
    return std::find(log.begin() + long(from), log.end(), "Skt P StartB EndB Size BB") != log.end();
  };

  plan.values["Debug Messages in Eventlog"] = 1;
  const sim::JobResult first = job.Run(plan);
  EXPECT_TRUE(first.AllPassed());
  EXPECT_TRUE(printed(first.event_log, 0));

  // The next job's parameters have no level (the simulated host keeps a value until cleared).
  plan.values.erase("Debug Messages in Eventlog");
  prog.host.ClearValue("Debug Messages in Eventlog");
  const sim::JobResult second = job.Run(plan);
  EXPECT_TRUE(second.AllPassed());
  // The second job's log begins with the first job's lines, so their number is where its own lines
  // start. Searching from 0 would find the first job's printout and fail.
  EXPECT_FALSE(printed(second.event_log, first.event_log.size()));
}
