#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "XsrSchemeFixture.h"
#include "tools/ReplaceReference.h"

namespace xsr = replref::xsr;

namespace {
const ULONG kGbbm2 = 0x21, kUpcb = 0x1c;
}  // namespace

class Gbbm2Test : public XsrSchemeFixture {
 protected:
  void SetUp() override {
    XsrSchemeFixture::SetUp();
    SetAreas(1004, 20, 0, 10);
    host().SetValue("OS: Start block", 0);
    host().SetValue("OS: Number of blocks", 0);
    host().SetValue("LPCB location in image file", 0);
  }
};

// ---------------------------------------------------------------- 512-word pages

enum Source { UPCB_HDR, LPCB_HDR, UMAP, LMAP, BLANK, IMAGE };
struct SmallPageCase {
  ULONG k, page;
  Source source;
};
std::ostream& operator<<(std::ostream& os, const SmallPageCase& c) { return os << c.k << "/" << c.page; }

class Gbbm2SmallPages : public Gbbm2Test, public ::testing::WithParamInterface<std::tuple<ULONG, SmallPageCase>> {};

TEST_P(Gbbm2SmallPages, ControlPositionsServeTheirPages) {
  const ULONG id = std::get<0>(GetParam());
  const SmallPageCase& c = std::get<1>(GetParam());
  ASSERT_NE(MakeInitialized(id, On(Small())), nullptr);
  ASSERT_TRUE(host().Exceptions().empty());
  ASSERT_TRUE(Scan({{3, 20}}));
  Window(1000, 24, 528, 32);
  const Served s = Serve(1004 + c.k, c.page);
  const int kinds[] = {XSR_UPCB_HDR, XSR_LPCB_HDR, XSR_UMAP, XSR_LMAP};
  for (int d = 0; d < 4; ++d) {
    if (c.source == IMAGE) {
      EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(s.data[0], InWindow(1006, c.page));
    } else {
      EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_PER_DUT);
      EXPECT_EQ(s.data[d], c.source == BLANK ? RA()->m_blank_page : RA()->PageBuffer(kinds[c.source], d)) << d;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gbbm2SmallPages,
    ::testing::Combine(::testing::Values(kGbbm2, kUpcb),
                       ::testing::Values(SmallPageCase{0, 0, UPCB_HDR}, SmallPageCase{0, 1, UPCB_HDR},
                                         SmallPageCase{0, 2, BLANK}, SmallPageCase{0, 3, BLANK},
                                         SmallPageCase{0, 4, UMAP}, SmallPageCase{0, 31, UMAP},
                                         SmallPageCase{1, 0, BLANK}, SmallPageCase{1, 5, BLANK},
                                         SmallPageCase{2, 1, LPCB_HDR}, SmallPageCase{2, 2, IMAGE},
                                         SmallPageCase{2, 3, IMAGE}, SmallPageCase{2, 4, LMAP})));

// The spare of 512-word control pages of a 16-bit part: all FF in GBBM2, the 8-bit spare with
// the page address and check bytes in GBBM2_UPCB.
TEST_F(Gbbm2Test, SixteenBitSmallPageSpares) {
  host().SetOptionFlag(8, true);
  ASSERT_NE(MakeInitialized(kGbbm2, On(Small(16))), nullptr);
  ASSERT_TRUE(Scan({}));
  EXPECT_EQ(Buffer(XSR_UPCB_HDR, 0, 1024, 32), FF(32));
  ASSERT_NE(MakeInitialized(kUpcb, On(Small(16))), nullptr);
  ASSERT_TRUE(Scan({}));
  // 1004 x 32 = 0x7D80, then FE FF FF and the check bytes.
  EXPECT_EQ(Buffer(XSR_UPCB_HDR, 0, 1024, 6), (std::vector<UCHAR>{0x80, 0x7D, 0x00, 0xFE, 0xFF, 0xFF}));
  EXPECT_EQ(Buffer(XSR_LMAP, 0, 1024, 3), (std::vector<UCHAR>{0xFE, 0xFF, 0xFF}));
}

// ---------------------------------------------------------------- 1,024-word pages

TEST_F(Gbbm2Test, Gbbm2PacksItsOwnBuffersOn1024WordPages) {
  host().SetOptionFlag(8, true);
  ASSERT_NE(MakeInitialized(kGbbm2, On(geometry::X16())), nullptr);
  ASSERT_TRUE(Scan({{20}}));
  Window(1000, 24, 2112, 64);
  const replref::Bytes upcb = xsr::Header("ULOCKPCH", 1005), lpcb = xsr::Header("LOCKPCHD", 1023);
  const replref::Bytes map = xsr::MapSector({{20, 1006}}, 1004), sig = xsr::MapSector({}, 1004);
  const auto P = xsr::Piece();
  const auto F = xsr::Blank(16);
  EXPECT_EQ(Serve(1004, 0).Bytes(0, 0, 2112), xsr::Packed({upcb, upcb, xsr::Blank(), xsr::Blank()}, {P, P, F, F}, false));
  EXPECT_EQ(Serve(1004, 1).Bytes(0, 0, 2112), xsr::Packed({map, map, sig, sig}, {P, P, P, P}, false));
  EXPECT_EQ(Serve(1004, 2).data[0], RA()->m_blank_page);
  EXPECT_EQ(Serve(1005, 0).data[3], RA()->m_blank_page);
  // The LPCB header over the image's own page 0 of its position (every byte 1006 & 0xFF = 0xEE).
  const replref::Bytes image(512, 0xEE);
  EXPECT_EQ(Serve(1006, 0).Bytes(2, 0, 2112),
            xsr::Packed({lpcb, lpcb, image, image}, {P, P, replref::Bytes(16, 0xEE), replref::Bytes(16, 0xEE)}, false));
  EXPECT_EQ(Serve(1006, 1).Bytes(1, 0, 2112),
            xsr::Packed({xsr::MapSector({}, 1004), xsr::MapSector({}, 1004), sig, sig}, {P, P, P, P}, false));
}

// On 2,048-word pages GBBM2 refuses once its settings are checked; a wrong setting comes first.
TEST_F(Gbbm2Test, Gbbm2RefusesLargePagesAfterItsChecks) {
  ASSERT_NE(Make(kGbbm2), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(552, "Under development.");
  SetAreas(1000, 20, 0, 10);
  ASSERT_NE(Make(kGbbm2), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "RBA area is not at the end of the device");
}

TEST_F(Gbbm2Test, OutOfRangeBlocksAndPagesAreError40) {
  for (ULONG id : {kGbbm2, kUpcb}) {
    ASSERT_NE(MakeInitialized(id, On(Small())), nullptr);
    ASSERT_TRUE(Scan({}));
    Window(1000, 24, 528, 32);
    Serve(1007, 0);
    ExpectLastError(40, "");
    Serve(1004, 32);
    ExpectLastError(40, "");
  }
}

// ---------------------------------------------------------------- GBBM2_UPCB

struct LocationCase {
  ULONG value;
  const char* line;
  ULONG source_block;  // the LPCB's page 0 comes from this image block
};
std::ostream& operator<<(std::ostream& os, const LocationCase& c) { return os << c.value; }

class UpcbLocation : public Gbbm2Test, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(UpcbLocation, LineAndLpcbSource) {
  const LocationCase& c = GetParam();
  host().SetValue("LPCB location in image file", c.value);
  ASSERT_NE(MakeInitialized(kUpcb), nullptr);
  ASSERT_TRUE(host().Exceptions().empty());
  EXPECT_EQ(LogLines("m_LPCB") .size() + LogLines("Error: m_LPCB").size(), 1u);
  EXPECT_TRUE(Logged(c.line));
  ASSERT_TRUE(Scan({}));
  Window(1000, 24, 2112, 64);
  const Served s = Serve(1006, 0);
  EXPECT_EQ(s.Bytes(0, 1024, 4), std::vector<UCHAR>(4, UCHAR(c.source_block)));
  // The read-back of the LPCB position reads the same source.
  UCHAR* read = nullptr;
  ImagePageInfo info = Info();
  ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(1006, 5, read, info); }));
  EXPECT_EQ(read, InWindow(c.source_block, 5));
}

INSTANTIATE_TEST_SUITE_P(Cases, UpcbLocation,
                         ::testing::Values(LocationCase{0, "m_LPCB_Location=0, Next block after UPCB#2", 1006},
                                           LocationCase{1, "m_LPCB_Location=1, Last block of device image", 1023},
                                           LocationCase{2, "m_LPCB_Location=2, Last block of device image (DLL handle)", 1006},
                                           LocationCase{7, "Error: m_LPCB_Location = 7 is larger than 2", 1006}));

// The partner's page 0 names the UPCB in its header field, in the image's byte order.
TEST_F(Gbbm2Test, UpcbPartnerNamesTheUpcbInTheImageByteOrder) {
  host().SetOptionFlag(8, false);  // 16-bit words high byte first
  ASSERT_NE(MakeInitialized(kUpcb, On(geometry::X16())), nullptr);
  ASSERT_TRUE(Scan({{1004}}));
  Window(1000, 24, 2112, 64);
  EXPECT_EQ(Control(0, 0), 1005u);
  EXPECT_EQ(Control(1, 0), 1006u);
  // The UPCB's header: L U C O P K H C, 00 01, then its partner 1006 = 0x03EE high byte first.
  EXPECT_EQ(Serve(1004, 0).Bytes(0, 0, 12), (std::vector<UCHAR>{'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C', 0, 1, 0x03, 0xEE}));
  const Served partner = Serve(1005, 0);
  EXPECT_EQ(partner.Bytes(0, 8, 4), (std::vector<UCHAR>{0, 1, 0x03, 0xED}));
  EXPECT_EQ(partner.Bytes(0, 512 + 8, 4), (std::vector<UCHAR>{0, 1, 0x03, 0xED}));
  EXPECT_EQ(partner.Bytes(1, 8, 4), (std::vector<UCHAR>{0, 1, 0x03, 0xEC}));  // 1004 on the others
  // Pages 2 and up: one blank page for every socket.
  const Served blank = Serve(1006, 2);
  EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(blank.data[0], RA()->m_blank_page);
}

// A page the host delivers short, or not at all, is error 40.
TEST_F(Gbbm2Test, UpcbLpcbSourceBeyondTheHostsImageIsError40) {
  host().SetValue("LPCB location in image file", 1);
  host().SetImage(std::vector<uint8_t>(2112 * 64, 0xFF), 2112, 64);  // one block
  host().SetImageSize(2112 * 64 * 1023 + 100);                       // ends inside the last block's page 0
  ASSERT_NE(MakeInitialized(kUpcb), nullptr);
  ASSERT_TRUE(Scan({}));
  Window(1000, 8, 2112, 64);
  Serve(1006, 0);
  ExpectLastError(40, "");
}
