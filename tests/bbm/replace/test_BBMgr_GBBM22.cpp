/*
 * Runs the schemes numbered 0x5f and 0x70 against a simulated host and checks which set-ups are
 * refused, what the control pages hold and which page is served for a block position. A test
 * places its host values first, then MakeInitialized builds the manager, Scan hands it the bad
 * blocks socket by socket, and Serve or Buffer reads the result; the steps depend on that order.
 * By default the reserve area is the 20 blocks from 1004, whose first six positions, 1004 to 1009,
 * stand for the control blocks.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "XsrSchemeFixture.h"
#include "bbm/replace/BBMgr_GBBM22_SMDImageFormat.h"
#include "tools/ReplaceReference.h"

namespace xsr = replref::xsr;
using Vec = std::vector<UCHAR>;

namespace {
const ULONG kSmd = 0x5f, kAmax = 0x70;
}  // namespace

class Gbbm22Test : public XsrSchemeFixture {
 protected:
  // The values placed here let a set-up succeed, so a test needs to change only the one it is
  // about. The partition count has to exist even when it is zero, because a missing count is
  // refused.
  void SetUp() override {
    XsrSchemeFixture::SetUp();
    SetAreas(1004, 20, 0, 10);
    host().SetValue("NumOfPartEntry", 0);
    host().SetValue("EPIAID", 0x11223344);
    host().SetValue("EPIASize", 0x200);
    host().SetString("EPIAInf1", "one");
    if (m_second_text) host().SetString("EPIAInf2", "two");
  }
  // SetUp reads this flag right after construction, so a derived fixture has to clear it in its
  // constructor; a change in a test body would come too late.
  bool m_second_text = true;
  BBMgr_GBBM22Core* V22() { return static_cast<BBMgr_GBBM22Core*>(mgr); }
  // Sets up (ok) or expects the set-up to stop with this error.
  void ExpectRefused(ULONG code, const std::string& message, ULONG id = kSmd) {
    // Creating the manager has to succeed, since the parameters are examined by Initialize; the
    // error is expected from that call alone.
    ASSERT_NE(Make(id), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(code, message);
  }
};

TEST_F(Gbbm22Test, PartitionsInParameterOrder) {
  host().SetValue("NumOfPartEntry", 2);
  const ULONG v[2][4] = {{0x10, 1, 0, 0x20}, {0x30, 2, 0x20, 0x100}};
  const char* fields[4] = {"ID", "Attribute", "Start", "Length"};
  for (int n = 0; n < 2; ++n)
    for (int f = 0; f < 4; ++f) host().SetValue("Partition " + std::to_string(n + 1) + " " + fields[f], v[n][f]);
  host().SetValue("Partition 3 ID", 0x99);  // beyond the count: not read
  ASSERT_NE(MakeInitialized(kSmd), nullptr);
  ASSERT_TRUE(Scan({}));
  EXPECT_EQ(Buffer(XSR_PARTINFO, 2, 0, 512), xsr::PartInfo(0x00011000, {{0x10, 1, 0, 0x20}, {0x30, 2, 0x20, 0x100}}));
}

TEST_F(Gbbm22Test, NoPartitions) {
  ASSERT_NE(MakeInitialized(kSmd), nullptr);
  ASSERT_TRUE(Scan({}));
  // After the eight letters 0x00011000 lies low byte first as 00 10 01 00, four zero bytes follow,
  // and the FF fill starts at byte 16, where a first partition would stand. At 16 bytes a
  // partition, 16 + 31 x 16 = 512 fills the sector, which is why 32 partitions are refused.
  const Vec want = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 0, 0, 0, 0, 0xFF};
  EXPECT_EQ(Buffer(XSR_PARTINFO, 0, 0, 17), want);
}

struct RefusalCase {
  const char* what;
  std::function<void(sim::SimHost&)> setup;
  ULONG code;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.what; }

class Gbbm22Refusal : public Gbbm22Test, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Gbbm22Refusal, SetUpStops) {
  GetParam().setup(host());
  ExpectRefused(GetParam().code, GetParam().message);
}

// Each setup function runs after SetUp and so spoils one part of a working set-up. The partition
// case fills three of the four fields, so the message has to name the fourth. The work space case
// is one byte short of 28 x 2112 = 59136.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gbbm22Refusal,
    ::testing::Values(
        RefusalCase{"more partitions than the page holds", [](sim::SimHost& h) { h.SetValue("NumOfPartEntry", 32); },
                    553, "NumOfPartEntry: 32 is above the largest value 31"},
        RefusalCase{"a partition field missing",
                    [](sim::SimHost& h) {
                      h.SetValue("NumOfPartEntry", 1);
                      h.SetValue("Partition 1 ID", 1), h.SetValue("Partition 1 Attribute", 1);
                      h.SetValue("Partition 1 Start", 1);
                    },
                    553, "Missing parameter: Partition 1 Length"},
        RefusalCase{"no count", [](sim::SimHost& h) { h.ClearValue("NumOfPartEntry"); }, 553,
                    "Missing parameter: NumOfPartEntry"},
        RefusalCase{"no EPIA size", [](sim::SimHost& h) { h.ClearValue("EPIASize"); }, 553,
                    "Missing parameter: EPIASize"},
        RefusalCase{"a work space below 28 pages", [](sim::SimHost& h) { h.SetWorkSpaceSize(28 * 2112 - 1); }, 553,
                    "Work space of 59135 bytes is smaller than the 59136 bytes of the control pages"}));

class Gbbm22WithoutSecondText : public Gbbm22Test {
 protected:
  Gbbm22WithoutSecondText() { m_second_text = false; }
};

TEST_F(Gbbm22WithoutSecondText, AMissingEpiaTextIsNamed) { ExpectRefused(553, "Missing parameter: EPIAInf2"); }

// The 28 control page buffers lie in the work space, kind group by kind group.
TEST_F(Gbbm22Test, ControlPagesLieInTheWorkSpace) {
  ASSERT_NE(MakeInitialized(kSmd), nullptr);
  UCHAR* ws = nullptr;
  host().WorkSpaceGet(&ws);
  // The order of this list is the layout being checked. The buffer of group g and socket d starts
  // at (4g + d) x 2112, so XSR_UMAP (g = 2) of socket 1 lies at 9 x 2112 = 19008.
  const int order[7] = {XSR_UPCB_HDR, XSR_PARTINFO, XSR_UMAP, XSR_LMAP, XSR_LPCB_HDR, XSR_EPIA, XSR_UPCB2_HDR};
  for (int g = 0; g < 7; ++g)
    for (int d = 0; d < 4; ++d) EXPECT_EQ(RA()->PageBuffer(order[g], d), ws + (4 * g + d) * 2112) << g << " " << d;
}

// A short text is followed by its 00 and FF; a long one fills its 252 bytes and no more.
TEST_F(Gbbm22Test, EpiaTextsFillTheirFieldsAndNoMore) {
  const std::string lng(400, 'L');
  host().SetString("EPIAInf2", lng);
  ASSERT_NE(MakeInitialized(kSmd), nullptr);
  ASSERT_TRUE(Scan({}));
  EXPECT_EQ(Buffer(XSR_EPIA, 1, 0, 512), xsr::Epia(0x11223344, 0x200, "one", lng));
  EXPECT_EQ(Buffer(XSR_EPIA, 1, 8, 5), (Vec{'o', 'n', 'e', 0x00, 0xFF}));
  // The first text's field covers bytes 8 to 259 and the second's 260 to 511, so this read
  // straddles the border between them. The next one straddles the sector's end: byte 511 is still
  // text, without a closing 00, and byte 512 is untouched.
  EXPECT_EQ(Buffer(XSR_EPIA, 1, 258, 4), (Vec{0xFF, 0xFF, 'L', 'L'}));
  EXPECT_EQ(Buffer(XSR_EPIA, 1, 511, 2), (Vec{'L', 0xFF}));
}

// ---------------------------------------------------------------- the pages served

// 2,048-word pages: headers, partition and EPIA sectors, the maps, each piece with the
// inverted code of its sector; positions 0, 1 and 5 and pages from 2 blank.
TEST_F(Gbbm22Test, LargePagesOfTheSixPositions) {
  ASSERT_NE(MakeInitialized(kSmd), nullptr);
  // Bad block 1005 shifts socket 0's later control blocks up by one: position 2 lies in 1007 and
  // position 3 in 1008, and each header names the other block. Block 20 then takes the next free
  // one, 1009. From the top end, the header at position 4 names 1022 and block 3 takes 1021.
  ASSERT_TRUE(Scan({{3, 20, 1005}}));
  EXPECT_EQ(Control(2, 0), 1007u);
  const Vec epia = xsr::Epia(0x11223344, 0x200, "one", "two"), part = xsr::PartInfo(0x00011000, {});
  const auto P = xsr::Piece();
  const Vec u = xsr::MapSector({{20, 1009}}, 1004), l = xsr::MapSector({{3, 1021}}, 1004),
              sig = xsr::MapSector({}, 1004);
  const Vec h2 = xsr::Header("ULOCKPCH", 1008), h3 = xsr::Header("ULOCKPCH", 1007), h4 = xsr::Header("LOCKPCHD", 1022);
  // Serve takes the nominal position, not the block a socket really uses: 1006 is position 2 here
  // even though socket 0 holds it in 1007.
  EXPECT_EQ(Serve(1006, 0).Bytes(0, 0, 2112), xsr::Packed({h2, h2, epia, epia}, {P, P, P, P}, true));
  EXPECT_EQ(Serve(1007, 0).Bytes(0, 0, 2112), xsr::Packed({h3, h3, epia, epia}, {P, P, P, P}, true));
  EXPECT_EQ(Serve(1008, 0).Bytes(0, 0, 2112), xsr::Packed({h4, h4, part, part}, {P, P, P, P}, true));
  EXPECT_EQ(Serve(1006, 1).Bytes(0, 0, 2112), xsr::Packed({u, u, sig, sig}, {P, P, P, P}, true));
  EXPECT_EQ(Serve(1007, 1).Bytes(0, 0, 2112), xsr::Packed({u, u, sig, sig}, {P, P, P, P}, true));
  EXPECT_EQ(Serve(1008, 1).Bytes(0, 0, 2112), xsr::Packed({l, l, sig, sig}, {P, P, P, P}, true));
  // A bare map sector's inverted code is F3 FF F3 (its plain code 0C 00 0C).
  EXPECT_EQ(Serve(1008, 1).Bytes(1, 2048 + 8, 3), (Vec{0xF3, 0xFF, 0xF3}));
  for (ULONG blk : {1004u, 1005u, 1009u}) EXPECT_EQ(Serve(blk, 0).data[2], RA()->m_blank_page) << blk;
  for (ULONG blk : {1006u, 1007u, 1008u}) EXPECT_EQ(Serve(blk, 2).data[1], RA()->m_blank_page) << blk;
}

// 1,024-word pages (16-bit): the UPCB partner is blank and the UPCB's page 0 has FF halves.
TEST_F(Gbbm22Test, SixteenBit1024WordPages) {
  host().SetOptionFlag(8, true);
  ASSERT_NE(MakeInitialized(kSmd, On(geometry::X16())), nullptr);
  ASSERT_TRUE(Scan({}));
  const auto P = xsr::Piece(), F = xsr::Blank(16);
  // The header still names 1007 as the partner, although that position serves a blank page on this
  // geometry.
  const Vec h2 = xsr::Header("ULOCKPCH", 1007), part = xsr::PartInfo(0x00011000, {}), h4 = xsr::Header("LOCKPCHD", 1022);
  EXPECT_EQ(Serve(1006, 0).Bytes(3, 0, 2112), xsr::Packed({h2, h2, xsr::Blank(), xsr::Blank()}, {P, P, F, F}, true));
  EXPECT_EQ(Serve(1008, 0).Bytes(3, 0, 2112), xsr::Packed({h4, h4, part, part}, {P, P, P, P}, true));
  EXPECT_EQ(Serve(1007, 0).data[0], RA()->m_blank_page);
}

// 512-word pages: one buffer a page (8-bit), or the buffer with its first sector twice (16-bit).
TEST_F(Gbbm22Test, SmallPages) {
  ASSERT_NE(MakeInitialized(kSmd, On(Small())), nullptr);
  ASSERT_TRUE(Scan({}));
  // Comparing pointers shows that the control buffer itself is served, without a copy being made.
  EXPECT_EQ(Serve(1006, 1).data[1], RA()->PageBuffer(XSR_UPCB_HDR, 1));
  EXPECT_EQ(Serve(1006, 2).data[1], RA()->m_blank_page);
  EXPECT_EQ(Serve(1006, 31).data[1], RA()->PageBuffer(XSR_UMAP, 1));
  EXPECT_EQ(Serve(1008, 3).data[2], RA()->PageBuffer(XSR_PARTINFO, 2));
  EXPECT_EQ(Serve(1008, 4).data[2], RA()->PageBuffer(XSR_LMAP, 2));
  EXPECT_EQ(Serve(1007, 0).data[2], RA()->m_blank_page);

  host().SetOptionFlag(8, true);
  ASSERT_NE(MakeInitialized(kSmd, On(Small(16))), nullptr);
  ASSERT_TRUE(Scan({}));
  const Served hdr = Serve(1008, 0);
  Vec want = Buffer(XSR_LPCB_HDR, 0, 0, 1056);
  // The served page repeats sector 0 in the second half of its 1024 main bytes, while the spare
  // from byte 1024 stays as in the buffer, so only bytes 512 to 1023 of the expected page are
  // overwritten.
  std::copy(want.begin(), want.begin() + 512, want.begin() + 512);
  EXPECT_EQ(hdr.Bytes(0, 0, 1056), want);
  EXPECT_EQ(hdr.Bytes(0, 1024 + 5, 1), Vec{0xFE});
  EXPECT_EQ(Serve(1008, 1).Bytes(0, 512, 8), Buffer(XSR_PARTINFO, 0, 0, 8));
  EXPECT_EQ(Serve(1006, 1).data[0], RA()->m_blank_page);
  EXPECT_EQ(Serve(1006, 3).Bytes(0, 512, 4), (Vec{0xFE, 0xFC, 0x01, 0x00}));
  EXPECT_EQ(Serve(1006, 4).data[0], RA()->m_blank_page);
}

// On 512-word pages only map sector 0 reaches the device: 128 stored bad blocks fail the socket.
struct SmallMapCase {
  ULONG bad;
  bool fails;
};
class Gbbm22SmallMap : public Gbbm22Test, public ::testing::WithParamInterface<SmallMapCase> {};

TEST_P(Gbbm22SmallMap, TheFirstSectorLimitsTheMap) {
  // 724 + 300 = 1024 keeps the area at the device's end and leaves room for 128 replacements; with
  // the usual 20 blocks the reserve would run out before the map does.
  SetAreas(724, 300, 0, 10);
  ASSERT_NE(MakeInitialized(kSmd, On(Small())), nullptr);
  ASSERT_TRUE(Scan({Range(1, GetParam().bad)}));
  // A sector holds 4 leading bytes and 127 entries of 4 bytes, 512 in all. The limit applies to
  // the socket's total, although blocks 1 to 128 are spread over both maps.
  const std::vector<std::string> want =
      GetParam().fails ? std::vector<std::string>{"Map table is too small for 128 blocks on DUT1 \n"} : std::vector<std::string>{};
  EXPECT_EQ(LogLines("Map table"), want);
  EXPECT_EQ(host().Failures().size(), GetParam().fails ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Gbbm22SmallMap, ::testing::Values(SmallMapCase{127, false}, SmallMapCase{128, true}));

// AMAX rebuilds its pages when a walk starts, failing an overfull socket again; SMD does not.
TEST_F(Gbbm22Test, AmaxRebuildsAtImageBlock0Page0) {
  SetAreas(724, 300, 0, 10);
  for (ULONG id : {kSmd, kAmax}) {
    ASSERT_NE(MakeInitialized(id), nullptr);
    // The host's log carries over from one scheme to the next, so lines are counted from here. 255
    // bad blocks are one more than the 2 x 127 entries of the two map sectors on these pages.
    const size_t before = LogLines("Map table").size();
    ASSERT_TRUE(Scan({Range(1, 255), {5}}));
    Window(0, 1, 2112, 64);
    EXPECT_EQ(LogLines("Map table").size(), before + 1);
    // Page 1 is asked for first to show that it starts no rebuild; only page 0 of block 0 may add
    // the second line.
    Serve(0, 1);
    Serve(0, 0);
    EXPECT_EQ(LogLines("Map table").size(), before + (id == kAmax ? 2u : 1u)) << id;
    // The rebuilt pages are those of the scan.
    EXPECT_EQ(Buffer(XSR_LMAP, 1, 0, 8), (Vec{0xFE, 0xFC, 0x01, 0x00, 5, 0, 0x29, 0x01}));  // 1021 - 724 = 297
  }
}
