// The described partition sets: the names a record generates, the reader (numbering, units and
// their rounding, the count and its limit, mandatory and optional fields) and each layout
// check's rule and text, on this part's geometry (64 pages of 2,048 bytes a block, 1,024 blocks).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "MpfFixture.h"
#include "bbm/bbt/BBMgr_NFCMPFCore.h"
#include "bbm/fsimage/BBMgr_MTK_WCT.h"
#include "bbm/mpf/BBMgr_MPFCore.h"
#include "bbm/mpf/PartitionSet.h"

namespace {
// All ones is how these cases write an address that was not given. As a byte End it also tries the
// wrap, because End + 1 then becomes 0.
const ULONG N = 0xFFFFFFFFu;
// 131,072 bytes, the main area alone; the spare area takes no part in byte addresses.
const ULONG kBlockBytes = 64 * 2048;

// Up to four "T Partition <n> Start/End/Length" from 1, counted by "T Count", in blocks.
constexpr PartitionSetDesc Test(PART_UNIT_E unit = PART_UNIT_BLOCKS, PartitionCheck read = {},
                                PartitionCheck layout = {}, bool absent = false, const char* no_end = nullptr) {
  // An empty PartitionCheck adds no check, so the records below can try one rule at a time. The
  // count is mandatory and bounded by 4, which is why a "T Count" of 5 is refused before a
  // partition is read. The names must keep matching the strings TParts builds.
  return {.m_pattern = "T Partition %u %s",
          .m_max = 4,
          .m_count = BB_MANDATORY("T Count", .m_max = 4),
          .m_unit = unit,
          .m_absent = absent,
          .m_no_end_text = no_end,
          .m_read_checks = {read},
          .m_layout_checks = {layout}};
}
// These three share names, count and fields and differ in the unit alone, so what changes between
// their cases is the conversion to blocks.
const PartitionSetDesc kBlocks = Test();
const PartitionSetDesc kPages = Test(PART_UNIT_PAGES);
const PartitionSetDesc kBytes = Test(PART_UNIT_BYTES);
// From 0, four optional fields, a count with a text for 0.
const PartitionSetDesc kOptional = {
    .m_pattern = "O Partition %u %s",
    .m_first = 0,
    .m_fields = PartBit(PART_START) | PartBit(PART_SIZE) | PartBit(PART_ATTRIBUTE) | PartBit(PART_MAX_BLKS),
    .m_mandatory = false,
    .m_max = 4,
    .m_count = BB_OPTIONAL("O Count"),
    .m_count_text = "O Count %u: 1 to %u"};

// The absent flag matters here: with it an all-ones Start is passed over by the rule, while 1025
// on the 1,024-block device is refused.
const PartitionSetDesc kStartOnDevice = Test(PART_UNIT_BLOCKS, {&partition_checks::StartOnDevice, "start"}, {}, true);
// The text takes four values in this order: the name of the Length parameter, the Length, the
// Start and the device's block count. Start 1000 with Length 25 gives "T Partition 1 Length: 25
// from 1000 past 1024".
const PartitionSetDesc kDataOnDevice =
    Test(PART_UNIT_BLOCKS, {&partition_checks::DataOnDevice, "%s: %u from %u past %u"});
const PartitionSetDesc kEndOnDevice = Test(PART_UNIT_BLOCKS, {&partition_checks::EndOnDevice, "%s: end"});
// The same rule and text as the record before, with absent partitions allowed. An all-ones End is
// refused by that one and taken by this one.
const PartitionSetDesc kEndOnDeviceAbsent =
    Test(PART_UNIT_BLOCKS, {&partition_checks::EndOnDevice, "%s: end"}, {}, true);
// In bytes, because the rule needs an End that can fall inside a block: 131070 covers no whole
// block, 131071 covers block 0.
const PartitionSetDesc kEndCovers = Test(PART_UNIT_BYTES, {&partition_checks::EndCoversABlock, "%s: %u covers none"});
// The second number is the last block the previous partition takes up, by its End or by its data,
// whichever reaches further. Blocks 10 to 19 with Length 1 give 19; blocks 10 to 11 with Length 5
// give 10 + 5 - 1 = 14.
const PartitionSetDesc kAfterPrevious =
    Test(PART_UNIT_BLOCKS, {&partition_checks::AfterPrevious, "%s: %u not after %d"});
const PartitionSetDesc kLength = Test(PART_UNIT_BLOCKS, {}, {&partition_checks::Length, "length"});
// Absent partitions are allowed so that an all-ones Start with End 9 does not count as overlapping
// a partition from 0 to 20.
const PartitionSetDesc kOverlap = Test(PART_UNIT_BLOCKS, {}, {&partition_checks::Overlap, "overlap"}, true);
const PartitionSetDesc kAscending = Test(PART_UNIT_BLOCKS, {}, {&partition_checks::Ascending, "order"});
const PartitionSetDesc kStartNotAfterEnd = Test(PART_UNIT_BLOCKS, {}, {&partition_checks::StartNotAfterEnd, "after"});
// The no-End text decides about an all-ones End before the Length rule can refuse it: with a Start
// given the read fails with "no end", with both absent the partition is passed over. kLength has
// no such text and refuses the same absent partition, since N to N makes a size of 1 and a Length
// of 5 does not fit.
const PartitionSetDesc kNoEnd = Test(PART_UNIT_BLOCKS, {}, {&partition_checks::Length, "length"}, true, "no end");

// One partition as the host would give it, in the unit of the record that reads it: blocks, pages
// or bytes.
struct Triple {
  ULONG start, end, length;
};
typedef std::vector<std::pair<std::string, ULONG>> Values;
// The count and the three fields of each partition, "<prefix> <n> Start" and so on from 1.
Values Counted(const std::string& count, const std::string& prefix, const std::vector<Triple>& parts) {
  // The count has to stay the first element, because QmpParts drops it by erasing the front.
  Values v = {{count, ULONG(parts.size())}};
  for (size_t i = 0; i < parts.size(); ++i) {
    // Numbering starts at 1. The cases for records that count from 0 cannot use this helper and
    // spell their names out.
    const std::string pre = prefix + " " + std::to_string(i + 1);
    v.push_back({pre + " Start", parts[i].start});
    v.push_back({pre + " End", parts[i].end});
    v.push_back({pre + " Length", parts[i].length});
  }
  return v;
}
Values TParts(const std::vector<Triple>& parts) { return Counted("T Count", "T Partition", parts); }
Values SmpParts(const std::vector<Triple>& parts) {
  return Counted("SMP Partition Number", "SMP Partition", parts);
}
// The 16 QMP partitions, the ones not given absent; no count.
Values QmpParts(std::vector<Triple> parts) {
  // The QMP record has no count and its fields are mandatory, so partitions that do not exist need
  // values too. With two given, the other 14 get an all-ones Start and End and a Length of 0.
  parts.resize(16, Triple{N, N, 0});
  Values v = Counted("", "QMP Partition", parts);
  v.erase(v.begin());
  return v;
}
}  // namespace

class PartitionSetTest : public MpfFixture {
 protected:
  void SetUp() override {
    MpfFixture::SetUp();
    ASSERT_NE(MakeInitialized(0, Params()), nullptr);  // any scheme object serves the reader
  }
  // False covers two outcomes, a call unwound by an error and a reader that answered false. A test
  // that cares about the reason checks the last error as well.
  bool Read(const PartitionSetDesc& desc, const Values& values) {
    // The values stay on the host after the read, so a second read in the same test still finds
    // those it does not set again.
    for (const auto& [name, value] : values) host().SetValue(name, value);
    bool ok = false;
    // Run has to be the left operand: ok gets its answer inside the call and is read only after
    // it.
    return Run([&] { ok = set.ReadPartitions(*mgr, desc, "test"); }) && ok;
  }
  // One set serves every read of a test, which lets a test look for values left over from an
  // earlier read.
  PartitionSet set;
};

// ---------------------------------------------------------------- names

TEST(PartitionSetNames, EachRecordNamesItsPartitionsInReadingOrder) {
  // Field f of partition n sits at 3 x (n - 1) + f, with f counted from 0. Sixteen partitions give
  // 48 entries, and entry 47 is the Length of partition 16.
  const std::vector<BBParamDecl>& qmp = PartitionSet::FieldParams(kQmpPartitions);
  ASSERT_EQ(qmp.size(), 48u);
  EXPECT_STREQ(qmp[0].m_name, "QMP Partition 1 Start");
  EXPECT_STREQ(qmp[1].m_name, "QMP Partition 1 End");
  EXPECT_STREQ(qmp[2].m_name, "QMP Partition 1 Length");
  EXPECT_STREQ(qmp[47].m_name, "QMP Partition 16 Length");
  EXPECT_TRUE(qmp[47].m_mandatory);
  // 28 partitions of three fields make 84. The 16-partition record uses the same names and ends
  // earlier, so its last entry and its count limit tell the two apart.
  EXPECT_EQ(PartitionSet::FieldParams(kSmpPartitions).size(), 84u);
  EXPECT_STREQ(PartitionSet::FieldParams(kSmpPartitions16).back().m_name, "SMP Partition 16 Length");
  EXPECT_STREQ(kSmpPartitions.m_count.m_name, "SMP Partition Number");
  EXPECT_EQ(kSmpPartitions.m_count.m_max, 28u);
  EXPECT_EQ(kSmpPartitions16.m_count.m_max, 16u);

  const std::vector<BBParamDecl>& mtk = PartitionSet::FieldParams(BBMgr_MTK_WCT::kPartitions);
  // Four fields a partition, numbered from 0, put field f of partition n at 4 x n + f: entry 63 is
  // 4 x 15 + 3, the last field of partition 15.
  ASSERT_EQ(mtk.size(), 64u);
  EXPECT_STREQ(mtk[0].m_name, "MTK Partition 0 Start");
  EXPECT_STREQ(mtk[1].m_name, "MTK Partition 0 Size");
  EXPECT_STREQ(mtk[2].m_name, "MTK Partition 0 Attribute");
  EXPECT_STREQ(mtk[3].m_name, "MTK Partition 0 Max Blks");
  EXPECT_STREQ(mtk[63].m_name, "MTK Partition 15 Max Blks");
  EXPECT_FALSE(mtk[0].m_mandatory);
  EXPECT_STREQ(PartitionSet::ParamName(BBMgr_MTK_WCT::kPartitions, 2, PART_ATTRIBUTE), "MTK Partition 2 Attribute");

  // A record of the same names with its own checks shares them.
  EXPECT_EQ(&PartitionSet::FieldParams(BBMgr_NFCMPFCore::kPartitions), &qmp);
}

// ---------------------------------------------------------------- reading

struct ReadCase {
  const char* what;
  const PartitionSetDesc* desc;
  Values values;
  const char* error;  // null: read
  ULONG part = 0;                  // the partition whose blocks are checked
  // Expected results in blocks, whatever unit the values came in. Where the record has an End,
  // size is end - start + 1 in unsigned arithmetic, so start 0 with an all-ones end gives 0.
  ULONG start = 0, end = 0, length = 0, size = 0;
};
// GoogleTest prints the parameter of a failing case through this; without it the case would show
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.what; }
class PartitionSetRead : public PartitionSetTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PartitionSetRead, GivesTheBlocksOrTheError) {
  const ReadCase& c = GetParam();
  const bool ok = Read(*c.desc, c.values);
  if (c.error) {
    EXPECT_FALSE(ok);
    // Refusals by a check and by a parameter limit carry the same number, so the text is what
    // tells the cases apart.
    ExpectLastError(553, c.error);
    return;
  }
  // The streamed message is evaluated only when the assertion fails, so a good read does not call
  // back() on a list that may be empty.
  ASSERT_TRUE(ok) << host().Exceptions().back().message;
  EXPECT_EQ(set.m_part_start[c.part], c.start);
  EXPECT_EQ(set.m_part_end[c.part], c.end);
  EXPECT_EQ(set.m_part_length[c.part], c.length);
  EXPECT_EQ(set.m_part_size[c.part], c.size);
}

// Pages 100 to 639 with Length 65 become blocks 100 / 64 = 1 to 639 / 64 = 9, and 65 pages need 2
// blocks. A byte End of 3 blocks - 2 gives (End + 1) / 131072 = 2 whole blocks, so the last is 1.
// In data_on_device_wraps_not, 1000 + 4294966306 would come to 10 in 32 bits and look as if it
// fitted; the rule has to compare without that wrap. A Start of 1024 passes the Start rule and
// 1025 does not, so the bound is the block count itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionSetRead,
    ::testing::Values(
        ReadCase{"blocks_as_given", &kBlocks, TParts({{1, 9, 3}, {10, 20, 11}}), nullptr, 1, 10, 20, 11, 11},
        // Pages: Start and End down to their block, Length up.
        ReadCase{"pages", &kPages, TParts({{100, 639, 65}}), nullptr, 0, 1, 9, 2, 9},
        ReadCase{"pages_whole_block", &kPages, TParts({{64, 127, 64}}), nullptr, 0, 1, 1, 1, 1},
        // Bytes: End is a last byte, the last whole block up to it.
        ReadCase{"bytes_whole", &kBytes, TParts({{2 * kBlockBytes + 5, 3 * kBlockBytes - 1, kBlockBytes}}), nullptr, 0,
                 2, 2, 1, 1},
        ReadCase{"bytes_end_short_of_a_block", &kBytes, TParts({{0, 3 * kBlockBytes - 2, kBlockBytes + 1}}), nullptr, 0,
                 0, 1, 2, 2},
        ReadCase{"bytes_end_minus_one_no_block", &kBytes, TParts({{0, N, 0}}), nullptr, 0, 0, N, 0, 0},
        ReadCase{"count_above_its_bound", &kBlocks, {{"T Count", 5}}, "T Count: 5 is above the largest value 4"},
        ReadCase{"count_missing", &kBlocks, {}, "Missing parameter: T Count"},
        ReadCase{"count_text_for_0", &kOptional, {{"O Count", 0}}, "O Count 0: 1 to 4"},
        ReadCase{"count_text_above", &kOptional, {{"O Count", 5}}, "O Count 5: 1 to 4"},
        ReadCase{"mandatory_field_missing",
                 &kBlocks,
                 {{"T Count", 2},
                  {"T Partition 1 Start", 0},
                  {"T Partition 1 End", 9},
                  {"T Partition 1 Length", 1},
                  {"T Partition 2 Start", 10},
                  {"T Partition 2 Length", 1}},
                 "Missing parameter: T Partition 2 End"},
        // Each partition is checked before the next is read.
        ReadCase{"checked_before_the_next_is_read",
                 &kEndOnDevice,
                 {{"T Count", 2}, {"T Partition 1 Start", 0}, {"T Partition 1 End", 1024}, {"T Partition 1 Length", 1}},
                 "T Partition 1 End: end"},
        // The check texts with their values.
        ReadCase{"start_on_device", &kStartOnDevice, TParts({{1025, 1030, 1}}), "start"},
        ReadCase{"start_on_device_all_ones_is_absent", &kStartOnDevice, TParts({{N, 9, 1}}), nullptr, 0, N, 9, 1, 11},
        ReadCase{"start_on_device_last_block", &kStartOnDevice, TParts({{1024, 1023, 0}}), nullptr, 0, 1024, 1023, 0,
                 0},
        ReadCase{"data_on_device", &kDataOnDevice, TParts({{1000, 1023, 25}}),
                 "T Partition 1 Length: 25 from 1000 past 1024"},
        ReadCase{"data_on_device_wraps_not", &kDataOnDevice, TParts({{1000, 1023, 0xFFFFFC22u}}),
                 "T Partition 1 Length: 4294966306 from 1000 past 1024"},
        ReadCase{"data_to_the_last_block", &kDataOnDevice, TParts({{1000, 1023, 24}}), nullptr, 0, 1000, 1023, 24, 24},
        ReadCase{"end_on_device", &kEndOnDevice, TParts({{0, 9, 1}, {10, 1024, 1}}), "T Partition 2 End: end"},
        ReadCase{"end_all_ones_refused", &kEndOnDevice, TParts({{0, N, 1}}), "T Partition 1 End: end"},
        ReadCase{"end_all_ones_of_an_absent_set", &kEndOnDeviceAbsent, TParts({{0, N, 1}}), nullptr, 0, 0, N, 1, 0},
        ReadCase{"end_covers_a_block", &kEndCovers, TParts({{0, kBlockBytes - 2, 1}}),
                 "T Partition 1 End: 131070 covers none"},
        ReadCase{"end_covers_one_block", &kEndCovers, TParts({{0, kBlockBytes - 1, 1}}), nullptr, 0, 0, 0, 1, 1},
        ReadCase{"after_previous_end", &kAfterPrevious, TParts({{10, 19, 1}, {19, 30, 1}}),
                 "T Partition 2 Start: 19 not after 19"},
        ReadCase{"after_previous_data", &kAfterPrevious, TParts({{10, 11, 5}, {14, 30, 1}}),
                 "T Partition 2 Start: 14 not after 14"},
        ReadCase{"after_previous_next_block", &kAfterPrevious, TParts({{10, 11, 5}, {15, 30, 1}}), nullptr, 1, 15, 30,
                 1, 16},
        ReadCase{"length_within_size", &kLength, TParts({{10, 19, 11}}), "length"},
        ReadCase{"length_fills_size", &kLength, TParts({{10, 19, 10}}), nullptr, 0, 10, 19, 10, 10},
        ReadCase{"overlap", &kOverlap, TParts({{0, 9, 1}, {9, 20, 1}}), "overlap"},
        ReadCase{"overlap_by_data_past_end", &kOverlap, TParts({{0, 9, 15}, {12, 20, 1}}), "overlap"},
        ReadCase{"overlap_not_with_an_absent_one", &kOverlap, TParts({{N, 9, 1}, {0, 20, 1}}), nullptr, 1, 0, 20, 1,
                 21},
        ReadCase{"ascending", &kAscending, TParts({{20, 29, 1}, {10, 19, 1}}), "order"},
        ReadCase{"start_not_after_end", &kStartNotAfterEnd, TParts({{20, 19, 0}}), "after"},
        // A record with a no-End text: a Start without an End refused, neither passed over.
        ReadCase{"no_end_start_given", &kNoEnd, TParts({{0, N, 1}}), "no end"},
        ReadCase{"no_end_both_absent_passed_over", &kNoEnd, TParts({{N, N, 5}}), nullptr, 0, N, N, 5, 1},
        ReadCase{"length_checked_where_no_pass_over", &kLength, TParts({{N, N, 5}}), "length"},
        // The schemes' records.
        ReadCase{"qmp_end_past_the_device", &kQmpPartitions, QmpParts({{0, 9, 1}, {10, 1024, 1}}),
                 "Partition End Address exceeds device size."},
        ReadCase{"qmp_absent_end_taken", &kQmpPartitions, QmpParts({{0, N, 1}}), nullptr, 0, 0, N, 1, 0},
        ReadCase{"smp_pages", &kSmpPartitions, SmpParts({{64, 64 * 10 - 1, 65}}), nullptr, 0, 1, 9, 2, 9},
        ReadCase{"smp_count_limit",
                 &kSmpPartitions16,
                 {{"SMP Partition Number", 17}},
                 "SMP Partition Number: 17 is above the largest value 16"},
        ReadCase{"smp_order", &kSmpPartitions, SmpParts({{64 * 20, 64 * 30 - 1, 1}, {0, 63, 1}}),
                 "Partitions must follow each other in ascending order from partition 1 on."},
        ReadCase{"smp_start_after_end", &kSmpPartitions, SmpParts({{64 * 20, 64 * 10, 0}}),
                 "Partition Start Address is invalid value."},
        ReadCase{"nfc_gap_is_an_overlap", &BBMgr_NFCMPFCore::kPartitions, QmpParts({{0, 9, 1}, {N, N, 0}, {20, 29, 1}}),
                 "Partition overlap."},
        ReadCase{"nfc_start_without_end", &BBMgr_NFCMPFCore::kPartitions, QmpParts({{0, N, 1}}),
                 "Partition End Address exceeds device size."},
        ReadCase{"nfc_end_without_start", &BBMgr_NFCMPFCore::kPartitions, QmpParts({{N, 9, 1}}),
                 "Partition Start address exceeds end address."},
        ReadCase{"mtk_start_past_the_device",
                 &BBMgr_MTK_WCT::kPartitions,
                 {{"MTK Partition 3 Start", 1025}},
                 "Partition Address exceeds device size."},
        ReadCase{"mtk_absent_start_taken",
                 &BBMgr_MTK_WCT::kPartitions,
                 {{"MTK Partition 3 Start", N}},
                 nullptr,
                 3,
                 N,
                 0,
                 0,
                 0}));

// Three of the eight optional fields are given. Partition 0 has a Start and still a size of 0,
// because without an End in the record the size is read and not derived.
TEST_F(PartitionSetTest, OptionalFieldsFromZeroAreZeroWhenAbsent) {
  ASSERT_TRUE(
      Read(kOptional,
           {{"O Count", 2}, {"O Partition 0 Start", 3}, {"O Partition 1 Size", 7}, {"O Partition 1 Max Blks", 9}}));
  EXPECT_EQ(set.m_part_num, 2u);
  EXPECT_EQ(set.m_part_start[0], 3u);
  EXPECT_EQ(set.m_part_size[0], 0u);
  EXPECT_EQ(set.m_part_start[1], 0u);
  EXPECT_EQ(set.m_part_size[1], 7u);  // as given: the record has no End
  EXPECT_EQ(set.m_part_attr[1], 0u);
  EXPECT_EQ(set.m_part_max_blks[1], 9u);
}

// Uses the overload that takes the count from the caller and calls back with each partition's
// index, counted from 0.
TEST_F(PartitionSetTest, EveryPartitionIsHandedOnAfterItsChecksAndValuesOfAnEarlierReadAreCleared) {
  ASSERT_TRUE(Read(kBlocks, TParts({{1, 9, 3}, {10, 20, 11}, {30, 40, 1}})));
  // Set to a value that differs from the 2 passed below, so that a reader taking its count from
  // the host would show.
  host().SetValue("T Count", 1);
  std::vector<ULONG> handed;
  bool ok = false;
  ASSERT_TRUE(Run([&] { ok = set.ReadPartitions(*mgr, kBlocks, 2, "test", [&](ULONG i) { handed.push_back(i); }); }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(handed, (std::vector<ULONG>{0, 1}));
  EXPECT_EQ(set.m_part_num, 2u);  // the count given, not "T Count"
  // The first read put 30 here. The second stops after two partitions and must still clear the
  // third, or old blocks would pass for current ones.
  EXPECT_EQ(set.m_part_start[2], 0u);
  // Indexed by partition first and then by field. The End of 20 comes from the first Read call,
  // whose values are still on the host.
  EXPECT_EQ(set.m_part_given[1][PART_END], 20u);
}

// A record whose count goes up to the device's block count: every partition read is held and
// named, however many, while the declared list keeps the record's own m_max.
const PartitionSetDesc kUpToBlocks = {
    .m_pattern = "D Partition %u %s", .m_first = 0, .m_max = 4, .m_max_dev_blocks = true};

TEST_F(PartitionSetTest, ACountUpToTheDeviceBlocksIsHeldAndNamed) {
  // Four partitions of three fields: the declared list follows m_max, not the device's 1,024
  // blocks. ParamName still has to make names far beyond that list.
  EXPECT_EQ(PartitionSet::FieldParams(kUpToBlocks).size(), 12u);
  EXPECT_STREQ(PartitionSet::ParamName(kUpToBlocks, 1023, PART_LENGTH), "D Partition 1023 Length");
  EXPECT_STREQ(PartitionSet::ParamName(kUpToBlocks, 29, PART_START), "D Partition 29 Start");
  // The order of the counts matters, as the set is reused. A count of 5 after larger reads must
  // leave no old value in entry 5, and the refused 1025 in between must not spoil the next read.
  const struct {
    ULONG count;
    const char* error;  // null: read
  } cases[] = {{29, nullptr}, {1024, nullptr}, {1025, "1025 partitions: the set holds 1024"}, {5, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    for (ULONG j = 0; j < c.count; ++j) {
      const std::string pre = "D Partition " + std::to_string(j);
      // Start and End are both j, so each partition is one block and none overlaps another. Length
      // alternates between 0 and 1, which gives neighbouring partitions different values.
      host().SetValue(pre + " Start", j);
      host().SetValue(pre + " End", j);
      host().SetValue(pre + " Length", j % 2);
    }
    bool ok = false;
    const bool ran = Run([&] { ok = set.ReadPartitions(*mgr, kUpToBlocks, c.count, "test"); });
    if (c.error) {
      EXPECT_FALSE(ran && ok);
      // The caller passed this count, so the limit is reported as 32. A count read from a host
      // parameter is refused with 553 and the parameter's name.
      ExpectLastError(32, c.error);
      continue;
    }
    ASSERT_TRUE(ran && ok) << host().Exceptions().back().message;
    EXPECT_EQ(set.m_part_num, c.count);
    // The arrays grow to the count when it is larger than kMaxPartitions and do not drop below
    // that constant.
    EXPECT_EQ(set.m_part_start.size(), std::max<size_t>(c.count, PartitionSet::kMaxPartitions));
    // The bad block counts of the four sockets are indexed by partition too, so they have to grow
    // together with the other arrays.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(set.m_part_bad_cnt[s].size(), set.m_part_start.size());
    const ULONG last = c.count - 1;
    EXPECT_EQ(set.m_part_start[last], last);
    EXPECT_EQ(set.m_part_size[last], 1u);
    EXPECT_EQ(set.m_part_length[last], last % 2);
    EXPECT_EQ(set.m_part_given[last][PART_END], last);
    // When the count fills the arrays there is no entry behind the last partition, and reading one
    // would run past the end.
    if (c.count < set.m_part_start.size()) {
      EXPECT_EQ(set.m_part_start[c.count], 0u) << "an earlier read's value";
    }
  }
}

// Every fixed record keeps its own limit and text.
TEST_F(PartitionSetTest, AFixedRecordStillHoldsItsOwnLimit) {
  // ok starts as true, so the refusal has to come from an unwound call or from a reader that
  // writes false.
  bool ok = true;
  ASSERT_FALSE(Run([&] { ok = set.ReadPartitions(*mgr, kBlocks, 5, "test"); }) && ok);
  ExpectLastError(32, "5 partitions: the set holds 4");
}

// Spare is size less Length in 32-bit unsigned arithmetic, held in a wider type. Partition 1 has
// 10 - 8 = 2; partition 2 has 10 - 12, which wraps to 4294967294. The partition count stays 16, so
// absent ones are told by their present flag, and index 16, one past the last, answers as not
// present.
TEST_F(PartitionSetTest, SpansOfPresentPartitionsWithUnsignedSpare) {
  ASSERT_TRUE(Read(kQmpPartitions, QmpParts({{0, 9, 8}, {10, 19, 12}})));
  EXPECT_EQ(set.m_part_num, 16u);
  const PartitionSpan a = set.Span(0), b = set.Span(1), absent = set.Span(2);
  EXPECT_TRUE(a.present);
  EXPECT_EQ(a.start, 0u);
  EXPECT_EQ(a.end, 9u);
  EXPECT_EQ(a.img_first, 0u);
  EXPECT_EQ(a.dev_first, 0u);
  EXPECT_EQ(a.spare, 2);
  EXPECT_EQ(b.spare, 0xFFFFFFFEll);  // a Length above the size never fails a socket
  EXPECT_FALSE(absent.present);
  EXPECT_FALSE(set.Span(16).present);
}
