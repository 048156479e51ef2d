// "Datalight FlashFX Pro 4.1": the status byte and the two copies of the check bytes its map
// pages carry, by parameter (limits, defaults, the distance rule, hardware ECC, header ECC off),
// in both byte orders.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DatalightFixture.h"
#include "bbm/remap/BBMgr_Datalight_v41.h"

using namespace ffx;

namespace {

using PageBytes = std::vector<UCHAR>;

// A row goes in through values, set before the scheme starts, and is checked twice: lines must
// equal the ECC and Status lines of the event log in their order, and the other fields describe
// the spare area WantSpare builds. The two can differ: with header ECC off the log still names
// byte 7 while the page carries no status byte.
struct V41Case {
  const char* what;
  std::map<std::string, ULONG> values;
  int status;                 // spare byte of 0x0F, -1 none
  // With codes switched on, pieces follows from the distance between the two positions, at three
  // bytes a code and at most four pieces: 12 and 8 are 4 apart, room for one code; 12 and 20 are 8
  // apart, room for two; 40 and 8 have room for ten but stop at four. More pieces would make one
  // copy run into the other.
  ULONG ecc1, ecc2, pieces;   // code copies and the 512-byte pieces coded
  std::vector<std::string> lines;
};
std::ostream& operator<<(std::ostream& os, const V41Case& c) { return os << c.what; }

std::string CopiesLine(int a, int b) {
  return "Two copies of ECC result stored from #" + std::to_string(a) + " and #" + std::to_string(b) +
         " of spare area, 0 based.";
}
std::string StatusLine(int pos) {
  return "Block Status is stored at #" + std::to_string(pos) + "th byte of spare area, 0 based. will be updated";
}
const char kHwLine[] = "HW ECC will be used for the header.";

// Unless a position is given, the status byte sits directly below the second copy, so 20 gives 19
// and 0 leaves no place for it; hardware ECC puts it at 3. The value 0x10007 must be refused as a
// whole, since cut to 16 bits it would pass as 7.
const V41Case kCases[] = {
    {"defaults", {}, 7, 12, 8, 1, {CopiesLine(12, 8), StatusLine(7)}},
    {"copies_far_apart_code_every_piece", {{"ECC1 store from", 40}, {"ECC2 store from", 8}}, 7, 40, 8, 4,
     {CopiesLine(40, 8), StatusLine(7)}},
    {"first_copy_past_the_spare_is_ignored", {{"ECC1 store from", 62}}, 7, 12, 8, 1, {CopiesLine(12, 8), StatusLine(7)}},
    // Only the first piece's code fits behind 61.
    {"first_copy_at_the_last_place", {{"ECC1 store from", 61}}, 7, 61, 8, 4, {CopiesLine(61, 8), StatusLine(7)}},
    {"second_copy_past_the_spare_is_ignored", {{"ECC2 store from", 62}}, 7, 12, 8, 1, {CopiesLine(12, 8), StatusLine(7)}},
    {"status_follows_the_second_copy", {{"ECC2 store from", 20}}, 19, 12, 20, 2, {CopiesLine(12, 20), StatusLine(19)}},
    {"second_copy_at_zero_leaves_no_status_byte", {{"ECC2 store from", 0}}, -1, 12, 0, 4, {CopiesLine(12, 0)}},
    {"equal_positions_code_nothing", {{"ECC1 store from", 20}, {"ECC2 store from", 20}}, 19, 20, 20, 0,
     {CopiesLine(20, 20), StatusLine(19)}},
    {"hardware_ecc", {{"Hardware ECC", 1}}, 3, 12, 8, 0, {kHwLine, StatusLine(3)}},
    {"hardware_ecc_with_status_position", {{"Hardware ECC", 1}, {"Block Status Position", 10}}, 10, 12, 8, 0,
     {kHwLine, StatusLine(10)}},
    {"hardware_ecc_other_value_changes_nothing", {{"Hardware ECC", 2}}, 7, 12, 8, 1, {CopiesLine(12, 8), StatusLine(7)}},
    {"status_position_past_the_spare", {{"Block Status Position", 64}}, -1, 12, 8, 1, {CopiesLine(12, 8)}},
    {"status_position_too_large_for_the_member", {{"Block Status Position", 0x10007}}, -1, 12, 8, 1, {CopiesLine(12, 8)}},
    {"status_position_zero", {{"Block Status Position", 0}}, 0, 12, 8, 1, {CopiesLine(12, 8), StatusLine(0)}},
    {"header_ecc_off", {{"FlashFX: Header ECC", 0}}, -1, 12, 8, 0, {CopiesLine(12, 8), StatusLine(7)}},
    {"header_ecc_other_value_changes_nothing", {{"FlashFX: Header ECC", 2}}, 7, 12, 8, 1,
     {CopiesLine(12, 8), StatusLine(7)}},
};

// The spare area of a map page in 8-bit byte order from the main area and the case.
PageBytes WantSpare(const PageBytes& page, int status, ULONG ecc1, ULONG ecc2, ULONG pieces) {
  PageBytes spare(kSpare, 0xFF);
  if (status >= 0) spare[size_t(status)] = 0x0F;
  for (ULONG j = 0; j < pieces; ++j) {
    const ULONG e = DclReference(page.data() + 512 * j, 512);
    // The low 22 bits of the code go out highest first, and the two spare bits at the end are set:
    // 0x012345 becomes 04 8D 17.
    const UCHAR code[3] = {UCHAR(e >> 14), UCHAR(e >> 6), UCHAR(e << 2 | 3)};
    // A code that would cross the end of the spare is dropped whole, not cut: from 61 the first
    // piece ends exactly at 64, the second would end at 67.
    for (ULONG at : {ecc1 + 3 * j, ecc2 + 3 * j})
      if (at + 3 <= kSpare)
        for (int k = 0; k < 3; ++k) spare[at + k] = code[k];
  }
  return spare;
}

// Works on its own copy and is its own inverse, so it turns either byte order into the other.
PageBytes Swapped(PageBytes page) {
  for (size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
  return page;
}

class DatalightV41 : public DatalightFixture, public ::testing::WithParamInterface<V41Case> {
 protected:
  BBMgrDatalight_v41* V41() { return static_cast<BBMgrDatalight_v41*>(mgr); }
};

TEST_P(DatalightV41, MapPagesCarryStatusAndCodesAsSet) {
  const V41Case& c = GetParam();
  ASSERT_NE(Start(kV41, c.values), nullptr);
  std::vector<std::string> lines;
  for (const auto& l : host().EventLog())
    if (l.find("ECC") != std::string::npos || l.find("Status") != std::string::npos) lines.push_back(l);
  EXPECT_EQ(lines, c.lines);
  // The sets cover a clean device, a bad block outside the map's own area and a bad top block,
  // which pushes the map blocks down by one and shows in entry 0.
  ASSERT_TRUE(Scan({{}, {5}, {1023}, {}}));
  for (int dut = 0; dut < 4; ++dut)
    for (int copy = 0; copy < 2; ++copy) {
      const PageBytes page = MapPage(dut, copy);
      ASSERT_EQ(page.size(), kPage);
      const PageBytes spare(page.begin() + kMain, page.end());
      // The wanted codes are computed from this page's own main area, so the comparison ties the
      // spare to the data but cannot tell a wrong map; the entry check that follows looks at that.
      ASSERT_EQ(spare, WantSpare(page, c.status, c.ecc1, c.ecc2, c.pieces)) << "DUT index " << dut << " copy " << copy;
      EXPECT_EQ(Entry(page, 0), dut == 2 ? kBad : kMapBlk);
      EXPECT_EQ(MapPage(dut, copy), page) << "a second hand-out rewrites the same bytes";
    }
}

// The row names become test names, so they must be unique and hold letters, digits and underscores
// only.
INSTANTIATE_TEST_SUITE_P(Cases, DatalightV41, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<V41Case>& i) { return std::string(i.param.what); });

class DatalightV41Pages : public DatalightFixture {};

TEST_F(DatalightV41Pages, CodesSixteenBitPagesInByteOrderAndTheStatusWhereTheEngineWrites) {
  ASSERT_NE(Start(kV41, {}, Geometry(true)), nullptr);
  ASSERT_TRUE(Scan({{5}}));
  const PageBytes engine = MapPage(0, 0);
  ASSERT_EQ(engine.size(), kPage);
  // The status byte keeps index 7 in the page as the engine gets it, while the codes are placed by
  // 8-bit byte order. Seen in that order it therefore moves to 6.
  EXPECT_EQ(engine[kMain + 7], 0x0F);
  const PageBytes bytes = Swapped(engine);  // 8-bit byte order
  // The status is left out with -1 because WantSpare would put it at its 8-bit place.
  PageBytes want = WantSpare(bytes, -1, 12, 8, 1);
  want[6] = 0x0F;  // the status byte, exchanged with its neighbour
  EXPECT_EQ(PageBytes(bytes.begin() + kMain, bytes.end()), want);
  EXPECT_EQ(PageBytes(bytes.begin(), bytes.begin() + 4), (PageBytes{0xDB, 0xC0, 0x95, 0x77}));
}

TEST_F(DatalightV41Pages, ImagePagesKeepTheirOwnSpare) {
  ASSERT_NE(Start(kV41), nullptr);
  ASSERT_TRUE(Scan({{}}));
  const PageBytes before = image;
  ImagePageInfo info = WindowOver(image);
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4] = {};
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(1, 0, mode, data, info); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  // The pointer leads into the image itself, at block 1 of 64 pages, so the page is handed out in
  // place without a copy.
  EXPECT_EQ(data[0], image.data() + 64 * kPage);
  EXPECT_EQ(image, before);
}

}  // namespace
