// The SG table schemes at scheme level: the page geometry and mark offset, the host's map, the
// header and table pages of each socket (literal bytes, codes from the tests' own Hamming code),
// the table blocks on the two highest good blocks, the partitions' placement and every refusal
// with its code and message.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "bbm/BbmFixture.h"
#include "tools/BbtReference.h"

namespace {

const ULONG kSkip = 0xe3, kMpf = 0xf4, kD = 1024;
using Bytes = std::vector<uint8_t>;

struct Part {
  ULONG start, end, length;
};

class SgTable : public BbmFixture {
 protected:
  void SetParts(const std::vector<Part>& parts) {
    for (unsigned n = 1; n <= 16; ++n) {
      const std::string pre = "QMP Partition " + std::to_string(n);
      const bool given = n <= parts.size();
      host().SetValue(pre + " Start", given ? parts[n - 1].start : 0xFFFFFFFFu);
      host().SetValue(pre + " End", given ? parts[n - 1].end : 0xFFFFFFFFu);
      host().SetValue(pre + " Length", given ? parts[n - 1].length : 0);
      host().SetValue(pre + " Attribute", 7);
    }
  }
  bool SetUpScheme(ULONG id, const std::vector<Part>& parts = {}) {
    SetParts(parts);
    const size_t errors = host().Exceptions().size();
    return MakeInitialized(id) && host().Exceptions().size() == errors;
  }
  // Page `page` of image block blk as served, per DUT.
  std::vector<Bytes> Served(ULONG blk, ULONG page, BadBlockMgr::DATA_MODE_E* mode_out = nullptr) {
    image.assign(2 * 64 * 2112, 0x5A);
    ImagePageInfo info = WindowOver(image);
    info.ImageOffsetLo = (kD - 2) * 64 * 2112;
    BadBlockMgr::DATA_MODE_E mode{};
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, info); }));
    if (mode_out) *mode_out = mode;
    std::vector<Bytes> out;
    for (UCHAR* p : data) out.emplace_back(p, p + 2112);
    return out;
  }
  std::vector<UCHAR> image;
};

TEST_F(SgTable, TwoThousandFortyEightWordPagesOnlyWithTheMarkAtSpareByte48) {
  ASSERT_NE(Make(kSkip), nullptr);
  EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 48u);
  for (const sim::NandGeometry& g : {geometry::LargePage(), geometry::X16()}) {
    ASSERT_NE(MakeInitialized(kSkip, geometry::SchemeParams(g, &host())), nullptr);
    ExpectLastError(ERR_PARAM, "Not supported NAND GEOMETRY ");
  }
}

TEST_F(SgTable, WorkSpaceOfFewerThanSixteenPagesIsRefused) {
  host().SetWorkSpaceSize(16 * 2112 - 1);
  ASSERT_NE(MakeInitialized(kSkip), nullptr);
  ExpectLastError(ERR_WORK_SPACE, "Work Space not large enough, check Database !!!");
  host().SetWorkSpaceSize(16 * 2112);
  EXPECT_TRUE(SetUpScheme(kSkip));
}

// Literal pages of a socket without bad blocks: the header's fields, a table of FF, and the
// codes of each 256-byte chunk low byte first (FF chunks and the header's zero-and-FF chunks).
TEST_F(SgTable, SocketWithoutBadBlocksHasHeadersCountingNoneAndATableOfFF) {
  ASSERT_TRUE(SetUpScheme(kSkip));
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  BadBlockMgr::DATA_MODE_E mode{};
  const auto h0 = Served(kD - 1, 0, &mode), t0 = Served(kD - 1, 1), h1 = Served(kD - 2, 0), t1 = Served(kD - 2, 1);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  Bytes header(2112, 0xFF);
  for (size_t i = 0; i < 31; ++i) header[i] = 0;
  header[0] = 'B', header[1] = 'B', header[2] = 'T', header[13] = 2;
  for (size_t i = 2048; i < 2064; ++i) header[i] = 0;
  const USHORT first = bbtref::Ecc1(header.data());
  header[2048] = UCHAR(first), header[2049] = UCHAR(first >> 8);
  Bytes table(2112, 0xFF);
  for (size_t i = 2048; i < 2064; ++i) table[i] = 0;
  EXPECT_EQ(h0[0], header);
  EXPECT_EQ(t0[0], table);
  header[8] = 1;
  const USHORT second = bbtref::Ecc1(header.data());
  header[2048] = UCHAR(second), header[2049] = UCHAR(second >> 8);
  EXPECT_EQ(h1[3], header);
  EXPECT_EQ(t1[3], table);
  // Other pages of the table blocks and other blocks are the image's own.
  EXPECT_EQ(Served(kD - 1, 2)[0], Bytes(2112, 0x5A));
}

struct TableCase {
  const char* name;
  std::vector<ULONG> bad;  // DUT index 2's
  ULONG bbt0, bbt1;        // its table blocks
  std::vector<std::pair<size_t, uint8_t>> table_bytes;
};

class SgTables : public SgTable, public ::testing::WithParamInterface<TableCase> {};

TEST_P(SgTables, TablesOnTheTwoHighestGoodBlocks) {
  const TableCase& c = GetParam();
  ASSERT_TRUE(SetUpScheme(kSkip));
  ASSERT_EQ(Feed({{}, {}, c.bad, {}}), 0);
  EXPECT_EQ(Translate(kD - 1), (std::vector<ULONG>{1023, 1023, c.bbt0, 1023}));
  EXPECT_EQ(Translate(kD - 2), (std::vector<ULONG>{1022, 1022, c.bbt1, 1022}));
  const std::set<uint32_t> bad(c.bad.begin(), c.bad.end());
  for (ULONG n = 0; n < 4; ++n) {
    const auto got = Served(kD - 1 - n / 2, n % 2);
    EXPECT_EQ(got[2], bbtref::SgPage(bad, uint32_t(n))) << n;
    EXPECT_EQ(got[0], bbtref::SgPage({}, uint32_t(n))) << n;
  }
  const auto h = Served(kD - 1, 0)[2], t = Served(kD - 1, 1)[2];
  EXPECT_EQ(h[16], uint8_t(c.bad.size()));
  for (const auto& [at, v] : c.table_bytes) EXPECT_EQ(t[at], v) << at;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SgTables,
    ::testing::Values(TableCase{"each_mod_4", {4, 9, 14, 19}, 1023, 1022, {{1, 0xFC}, {2, 0xF3}, {3, 0xCF}, {4, 0x3F}}},
                      TableCase{"last_block_bad", {1023}, 1022, 1021, {{255, 0x3F}, {254, 0xFF}}},
                      TableCase{"top_two_and_reserve", {1010, 1022, 1023}, 1021, 1020, {{252, 0xCF}, {255, 0x0F}}}),
    [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

TEST_F(SgTable, SkipSchemeFlagsOnlyTheTableBlocksAndSkipsTheDataArea) {
  for (ULONG b = 0; b < kD; ++b) host().ImageBlockUsedSet(1, b, b % 3 == 0);
  ASSERT_TRUE(SetUpScheme(kSkip));
  for (ULONG b = 0; b < kD - 2; ++b) ASSERT_EQ(host().ImageBlockUsedGet(1, b), b % 3 == 0) << b;
  EXPECT_TRUE(host().ImageBlockUsedGet(1, kD - 1));
  EXPECT_TRUE(host().ImageBlockUsedGet(1, kD - 2));
  EXPECT_EQ(mgr->NumBlocksProgGet(), kD);
  ASSERT_EQ(Feed({{}, {2, 3}, {}, {}}), 0);
  EXPECT_EQ(Devs(1, 1, 4), (std::vector<ULONG>{1, 4, 5, 6}));
  EXPECT_EQ(Dev(1, kD - 21), kD - 19);  // the last skip-placed block
  EXPECT_EQ(Dev(1, kD - 20), 0xFFFFFFFFu);  // D - M to D - 3: no device block
  EXPECT_EQ(Dev(1, kD - 3), 0xFFFFFFFFu);
}

TEST_F(SgTable, PartitionSchemeFlagsEachPartitionsDataAndTheTableBlocks) {
  for (ULONG b = 0; b < kD; ++b) host().ImageBlockUsedSet(1, b, true);
  ASSERT_TRUE(SetUpScheme(kMpf, {{2, 9, 3}, {0xFFFFFFFFu, 0, 0}, {20, 29, 10}}));
  std::set<ULONG> used = {2, 3, 4, kD - 2, kD - 1};
  for (ULONG b = 20; b < 30; ++b) used.insert(b);
  for (ULONG b = 0; b < kD; ++b) ASSERT_EQ(host().ImageBlockUsedGet(1, b), used.count(b) > 0) << b;
  ASSERT_EQ(Feed({{}, {3, 5}, {}, {20}}), 0);
  // Inside partition 1 (2 to 9) the bad blocks are skipped; outside every partition no block.
  EXPECT_EQ(Devs(1, 2, 4), (std::vector<ULONG>{2, 4, 6, 7}));
  EXPECT_EQ(Dev(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Dev(1, 12), 0xFFFFFFFFu);
  EXPECT_EQ(Devs(3, 20, 3), (std::vector<ULONG>{21, 22, 23}));
  EXPECT_EQ(Dev(3, kD - 1), 1023u);
}

// Three bad blocks in a partition of ten blocks holding eight: the line and the socket's failure
// (operation 6), the mapping still runs on every socket.
TEST_F(SgTable, PartitionOutOfSpareBlocksFailsItsSocketAlone) {
  ASSERT_TRUE(SetUpScheme(kMpf, {{0xFFFFFFFFu, 0, 0}, {10, 19, 8}}));
  ASSERT_EQ(Feed({{}, {11, 12, 13}, {11, 12}, {}}), 0);
  EXPECT_TRUE(Logged("Not enough blocks in partition 1 on DUT3 \n"));
  EXPECT_FALSE(host().SocketFailed(0 + 1));
  EXPECT_TRUE(host().SocketFailed(1 + 1));
  EXPECT_FALSE(host().SocketFailed(2 + 1));
  EXPECT_EQ(Devs(1, 10, 3), (std::vector<ULONG>{10, 14, 15}));
  EXPECT_EQ(Devs(2, 10, 3), (std::vector<ULONG>{10, 13, 14}));
}

// The failure refused by the host (the socket was the job's last): the scan's hand-over answers
// true.
TEST_F(SgTable, LastSocketOutOfSpareBlocksAnswersTrue) {
  ASSERT_TRUE(SetUpScheme(kMpf, {{10, 19, 8}}));
  for (int socket = 1; socket <= 3; ++socket) host().SetSocketEnabled(socket, false);  // socket 4 alone
  EXPECT_EQ(Feed({{11, 12, 13}, {}, {}, {}}), 1);
  EXPECT_TRUE(Logged("Not enough blocks in partition 0 on DUT4 \n"));
}

struct RefusalCase {
  const char* name;
  std::vector<Part> parts;
  ULONG code;
  const char* message;
  bool at_scan = false;
};

class SgRefusals : public SgTable, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SgRefusals, RefusedWithItsCodeAndText) {
  const RefusalCase& c = GetParam();
  const bool set_up = SetUpScheme(kMpf, c.parts);
  ASSERT_EQ(set_up, c.at_scan);
  if (c.at_scan) Feed({{}, {}, {}, {}});
  ExpectLastError(c.code, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SgRefusals,
    ::testing::Values(
        RefusalCase{"end_above_device", {{0, 1025, 1}}, ERR_PARAM, "Partition End Address exceeds device size."},
        RefusalCase{"start_below_0", {{0xFFFFFFFEu, 9, 1}}, ERR_PARAM, "Partition Start Address is invalid value."},
        RefusalCase{"start_above_device", {{1025, 1023, 0}}, ERR_PARAM, "Partition Start Address is invalid value."},
        RefusalCase{"data_beyond_device", {{1020, 1023, 5}}, ERR_PARAM, "Partition Length is invalid value."},
        // An End of the device's block count passes as it is read and stops the mapping.
        RefusalCase{"end_at_device", {{1000, 1024, 4}}, ERR_ASSERT, "assert failed: endPart<m_dev_blocks", true}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST_F(SgTable, EachMissingPartitionParameterIsNamed) {
  SetParts({{0, 9, 8}});
  host().ClearValue("QMP Partition 3 Attribute");
  ASSERT_NE(MakeInitialized(kMpf), nullptr);
  ExpectLastError(ERR_PARAM, "Missing parameter: QMP Partition 3 Attribute");
}

}  // namespace
