// "Datalight FlashFX Pro 3.3": its maximum and reserved area, the header-block search, the
// replacements from the top, the header's fields, entries and CRC-32, its page and the placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "DatalightV33Fixture.h"
#include "ecc/Crc.h"

using namespace ffx33;

namespace {

class V33Test : public DatalightV33Fixture {};

uint32_t Le32(const std::vector<UCHAR>& p, size_t at) { return lebytes::Get32(p, at); }

// The CRC field again, from the other bytes with it cleared.
uint32_t CrcOf(std::vector<UCHAR> header) {
  for (size_t i = 44; i < 48; ++i) header[i] = 0;
  return ffxref::Crc32(header.data(), header.size());
}

// The Part's worked device: 1024 blocks, no parameters, no bad blocks.
TEST_F(V33Test, DefaultsOnThisPart) {
  ASSERT_NE(Start(kV33), nullptr);
  EXPECT_EQ(mgr->m_blk_bad_max, 24u);
  EXPECT_EQ(V33()->m_ReservedAreaBlocks, 26u);
  EXPECT_EQ(V33()->m_header_len, 152u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1024u);
  for (ULONG b = 1000; b < 1024; ++b) EXPECT_EQ(host().BlockUsed(1, b), b == 1022) << b;
  EXPECT_EQ(LogLines("Please note the blocks"),
            (std::vector<std::string>{"Please note the blocks from #1000 to #1023 of data file will be truncated as "
                                      "this is bad block reserved area!\n"}));
  EXPECT_TRUE(LogLines("WARNNING").empty());  // the host's image is the whole device
  EXPECT_EQ(host().EventLog().back(), "Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");

  ASSERT_TRUE(Scan({{}}));
  EXPECT_EQ(Translate(1022), (std::vector<ULONG>{1022, 1022, 1022, 1022}));
  EXPECT_EQ(Dev(0, 7), 7u);
  const std::vector<UCHAR> page = HeaderPage(0);
  ASSERT_EQ(page.size(), 2112u);
  const std::vector<UCHAR> want = {
      0x64, 0x42, 0x42, 0x4D, 0x35, 0x2E, 0x30, 0x30,  // "dBBM5.00"
      0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,  // serial 0, 12
      0x40, 0x00, 0x0B, 0x00, 0x1A, 0x00, 0x00, 0x00,  // 64 pages, 2^11 bytes, A = 26
      0xE6, 0x03, 0x00, 0x00, 0x1A, 0x00, 0x00, 0x00,  // 998 main blocks, A
      0x01, 0x00, 0x00, 0x00, 0xFF, 0x03, 0x00, 0x00,  // 1, upper header block 1023
      0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<UCHAR>(page.begin(), page.begin() + 44), want);
  EXPECT_EQ(Le32(page, 48), 0x100003FFu);  // FF 03 00 10
  EXPECT_EQ(Le32(page, 52), 0x100003FEu);  // FE 03 00 10
  for (size_t at = 56; at < 152; at += 4) EXPECT_EQ(Le32(page, at), 0xFFFFFFFFu) << at;
  EXPECT_EQ(Le32(page, 44), CrcOf(std::vector<UCHAR>(page.begin(), page.begin() + 152)));
  // FF after the header; the spare is the image page's.
  EXPECT_EQ(std::vector<UCHAR>(page.begin() + 152, page.begin() + 2048), std::vector<UCHAR>(2048 - 152, 0xFF));
  const std::vector<UCHAR> image = ImagePage(1022, 0);
  EXPECT_EQ(std::vector<UCHAR>(page.begin() + 2048, page.end()), std::vector<UCHAR>(image.begin() + 2048, image.end()));
}

// The header's CRC is the standard CRC-32 (check value of "123456789": CBF43926) of its bytes.
TEST_F(V33Test, HeaderCrcIsTheStandardCrc32) {
  const Crc crc(kCrc32Ieee);
  EXPECT_EQ(crc.Compute("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(ffxref::Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
  ASSERT_NE(Start(kV33, {{"Serial Number", 0x12345678}}), nullptr);
  ASSERT_TRUE(Scan({{}}));
  const std::vector<UCHAR> page = HeaderPage(0);
  EXPECT_EQ(std::vector<UCHAR>(page.begin() + 8, page.begin() + 12), (std::vector<UCHAR>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(Le32(page, 44), CrcOf(std::vector<UCHAR>(page.begin(), page.begin() + 152)));
  Release();
  host().ClearValue("Serial Number");
  ASSERT_NE(Start(kV33), nullptr);
  ASSERT_TRUE(Scan({{}}));
  EXPECT_NE(Le32(HeaderPage(0), 44), Le32(page, 44));
}

TEST_F(V33Test, MaxAllowedSetsTheReserve) {
  ASSERT_NE(Start(kV33, {{"BB: max allowed", 10}}), nullptr);
  EXPECT_EQ(mgr->m_blk_bad_max, 10u);
  EXPECT_EQ(V33()->m_header_len, 96u);
  for (ULONG b = 1014; b < 1024; ++b) EXPECT_EQ(host().BlockUsed(1, b), b == 1022) << b;
  ASSERT_TRUE(Scan({{}}));
  const std::vector<UCHAR> page = HeaderPage(0);
  EXPECT_EQ(Le32(page, 20), 12u);
  EXPECT_EQ(Le32(page, 24), 1012u);
  EXPECT_EQ(Le32(page, 44), CrcOf(std::vector<UCHAR>(page.begin(), page.begin() + 96)));
  EXPECT_EQ(page[96], 0xFF);
  // At or above the device's blocks: the default stays.
  Release();
  host().SetValue("BB: max allowed", 1024);
  ASSERT_NE(Start(kV33), nullptr);
  EXPECT_EQ(mgr->m_blk_bad_max, 24u);
}

// ---------------------------------------------------------------- header blocks and replacements

struct BlockCase {
  const char* what;
  std::map<std::string, ULONG> values;
  std::vector<ULONG> bad;            // of DUT index 0
  ULONG lower, upper;                // header blocks
  std::map<ULONG, ULONG> repl;       // main-area bad block -> replacement
  std::map<ULONG, ULONG> entries;    // device block -> entry besides the header blocks'
  const char* fail;                  // the line that fails the socket
};
std::ostream& operator<<(std::ostream& os, const BlockCase& c) { return os << c.what; }

std::vector<ULONG> Range(ULONG first, ULONG last, std::vector<ULONG> more = {}) {
  for (ULONG b = first; b <= last; ++b) more.push_back(b);
  std::sort(more.begin(), more.end());
  return more;
}

const BlockCase kBlockCases[] = {
    {"top_block_bad", {}, {1023}, 1021, 1022, {}, {{1023, 1023}}, nullptr},
    {"main_block_bad", {}, {7}, 1022, 1023, {{7, 1021}}, {{1021, 7}}, nullptr},
    {"both_top_blocks_bad", {}, {5, 1022, 1023}, 1020, 1021, {{5, 1019}}, {{1019, 5}, {1022, 1022}, {1023, 1023}}, nullptr},
    // Replacements pass bad reserved blocks and go on downward.
    {"replacements_pass_bad_blocks", {}, {3, 4, 1019, 1020}, 1022, 1023, {{3, 1021}, {4, 1018}},
     {{1021, 3}, {1018, 4}, {1019, 1019}, {1020, 1020}}, nullptr},
    {"no_upper_header_block", {}, Range(1001, 1023), 0, 0, {}, {}, "FAILED to found m_HeaderPhyBlockNext at dut0"},
    {"no_lower_header_block", {}, Range(1000, 1021, {1023}), 0, 0, {}, {}, "FAILED to found m_HeaderPhyBlock at dut0"},
    // Four reserved blocks: two header blocks and two replacements; the third main-area bad
    // block would take block 1019, which takes image data.
    {"replacements_past_the_reserved_area", {{"BB: max allowed", 4}}, {1, 2, 3}, 0, 0, {}, {},
     "No free reserved block left for bad block 3 on DUT4 \n"},
};

class V33Blocks : public V33Test, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(V33Blocks, HeaderBlocksReplacementsAndEntries) {
  const BlockCase& c = GetParam();
  ASSERT_NE(Start(kV33, c.values), nullptr);
  host().ClearLogs();
  bool refused = true;
  ASSERT_TRUE(Scan({c.bad, {}, {9}, {}}, &refused));
  EXPECT_FALSE(refused);
  std::vector<std::string> lines = LogLines("FAILED");
  for (const auto& l : LogLines("No free")) lines.push_back(l);
  EXPECT_EQ(lines, c.fail ? std::vector<std::string>{c.fail} : std::vector<std::string>{});
  EXPECT_EQ(FailuresOf(0), c.fail ? 1 : 0);
  EXPECT_EQ(FailuresOf(2), 0);
  EXPECT_EQ(Dev(2, 9), 1021u);  // DUT index 2: block 9 alone
  if (c.fail) return;
  EXPECT_EQ(V33()->m_HeaderPhyBlock[0], c.lower);
  EXPECT_EQ(V33()->m_HeaderPhyBlockNext[0], c.upper);
  EXPECT_EQ(Dev(0, 1022), c.lower);
  for (const auto& r : c.repl) EXPECT_EQ(Dev(0, r.first), r.second) << r.first;
  const std::vector<UCHAR> page = HeaderPage(0);
  std::map<ULONG, ULONG> want = c.entries;
  want[c.lower] = c.lower | 0x10000000u;
  want[c.upper] = c.upper | 0x10000000u;
  EXPECT_EQ(Le32(page, 36), c.upper);
  for (ULONG k = 1; k <= 26; ++k) {
    const auto it = want.find(1024 - k);
    EXPECT_EQ(Le32(page, 44 + 4 * k), it == want.end() ? 0xFFFFFFFFu : it->second) << 1024 - k;
  }
  EXPECT_EQ(Le32(page, 44), CrcOf(std::vector<UCHAR>(page.begin(), page.begin() + 152)));
}

INSTANTIATE_TEST_SUITE_P(Cases, V33Blocks, ::testing::ValuesIn(kBlockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& i) { return std::string(i.param.what); });

TEST_F(V33Test, ARefusedFailureIsTheAnswer) {
  ASSERT_NE(Start(kV33), nullptr);
  for (int s = 1; s <= 3; ++s) host().SetSocketEnabled(s, false);  // socket 4 (DUT index 0) stays
  bool refused = false;
  ASSERT_TRUE(Scan({Range(1001, 1023)}, &refused));
  EXPECT_TRUE(refused);
}

// ---------------------------------------------------------------- pages

// Only page 0 of the header position is built; the other pages, and the image's, are its own.
TEST_F(V33Test, OtherPagesAreTheImages) {
  ASSERT_NE(Start(kV33), nullptr);
  ASSERT_TRUE(Scan({{}, {7}}));
  BadBlockMgr::DATA_MODE_E mode;
  EXPECT_EQ(Page(1022, 0, 1, &mode).size(), 2112u);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (const auto& bp : std::vector<std::pair<ULONG, ULONG>>{{1022, 1}, {1022, 63}, {7, 0}, {1021, 0}}) {
    EXPECT_EQ(Page(bp.first, bp.second, 0, &mode), ImagePage(bp.first, bp.second)) << bp.first << "/" << bp.second;
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  }
}

// A header longer than a page's main area goes on in the next pages of the block: with 512-byte
// pages and 202 reserved blocks (L = 856) page 1 carries bytes 512 to 855, then FF.
TEST_F(V33Test, LongHeaderContinuesInTheNextPage) {
  const sim::NandGeometry g{8, 512, 16, 32, 1024, 20};
  ASSERT_NE(Start(kV33, {{"BB: max allowed", 200}}, geometry::SchemeParams(g, &host())), nullptr);
  ASSERT_EQ(V33()->m_header_len, 856u);
  ASSERT_TRUE(Scan({{}}));
  std::vector<UCHAR> header = Page(1022, 0, 0);
  ASSERT_EQ(header.size(), 528u);
  EXPECT_EQ(header[18], 9);  // 2^9 main bytes
  header.resize(512);
  BadBlockMgr::DATA_MODE_E mode;
  const std::vector<UCHAR> next = Page(1022, 1, 0, &mode);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  header.insert(header.end(), next.begin(), next.begin() + 344);
  EXPECT_EQ(Le32(header, 44), CrcOf(header));
  EXPECT_EQ(Le32(header, 48), 0x100003FFu);
  EXPECT_EQ(std::vector<UCHAR>(next.begin() + 344, next.begin() + 512), std::vector<UCHAR>(168, 0xFF));
  const std::vector<UCHAR> image = ImagePage(1022, 1);
  EXPECT_EQ(std::vector<UCHAR>(next.begin() + 512, next.end()), std::vector<UCHAR>(image.begin() + 512, image.end()));
  EXPECT_EQ(Page(1022, 2, 0, &mode), ImagePage(1022, 2));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
}

// On a 16-bit device the header's bytes are stored with the bytes of each word exchanged.
TEST_F(V33Test, HeaderOnA16BitDeviceIsExchanged) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.data_width = 16, p.page_size = 1024, p.spare_size = 32;
  ASSERT_NE(Start(kV33, {}, p), nullptr);
  ASSERT_TRUE(Scan({{}}));
  const std::vector<UCHAR> page = HeaderPage(0);
  ASSERT_EQ(page.size(), 2112u);
  EXPECT_EQ(std::vector<UCHAR>(page.begin(), page.begin() + 8),
            (std::vector<UCHAR>{0x42, 0x64, 0x4D, 0x42, 0x2E, 0x35, 0x30, 0x30}));
  std::vector<UCHAR> header(page.begin(), page.begin() + 152);
  for (size_t i = 0; i < header.size(); i += 2) std::swap(header[i], header[i + 1]);
  EXPECT_EQ(Le32(header, 44), CrcOf(header));
}

}  // namespace
