// The XSR schemes with six control-block positions and a partition list: their check bytes,
// partition lists, boot area, checks and control pages on every page geometry.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "XsrSchemeFixture.h"
#include "bbm/EccHamming.h"
#include "bbm/replace/BBMgr_GBBM2_PIA_RFS121.h"
#include "tools/ReplaceReference.h"

namespace xsr = replref::xsr;
using Vec = std::vector<UCHAR>;

namespace {
// Scheme numbers of the two partition schemes, PIA and ADI. Many tests run both, as they share the
// core but differ in check bytes, partition counting and boot area.
const ULONG kPia = 0x4d, kAdi = 0xac;

// Sector content by number: 0 all zero, 1 all ones, 2 a single set bit, higher numbers
// pseudo-random. The generator is seeded with the pattern number, so each call for the same number
// returns the same sector.
Vec Sector(int pattern) {
  Vec d(512, 0);
  std::mt19937 gen{unsigned(pattern)};
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = pattern == 0 ? 0 : pattern == 1 ? 0xFF : pattern == 2 ? UCHAR(i == 37 ? 0x10 : 0) : UCHAR(gen());
  return d;
}
}  // namespace

// ---------------------------------------------------------------- GetECC

TEST(XsrCodes, KnownAnswers) {
  UCHAR out4[4], out3[3];
  GetECC4(Sector(0).data(), out4);
  EXPECT_EQ(Vec(out4, out4 + 4), (Vec{0xFF, 0xFF, 0xFF, 0xF0}));
  for (int pattern : {0, 1})
    for (unsigned unit : {1u, 2u}) {
      GetECC3(Sector(pattern).data(), unit, out3);
      EXPECT_EQ(Vec(out3, out3 + 3), (Vec{0xFF, 0xFF, 0xFF})) << pattern << " " << unit;
    }
  // One set bit (byte 37 = 0b100101, bit 4): P = 1, so byte 3 is 1 0 1 0 0 0 0 0.
  GetECC4(Sector(2).data(), out4);
  EXPECT_EQ(out4[3], 0xA0);
  // Byte 37 = 100101b, bit 4: LP01, LP05, LP11 (index bits 0, 2, 5 set) and LP02, LP06, LP08,
  // LP12, LP14, LP16 odd, so byte 0 is ~[LP11..LP04] = ~10010110b.
  GetECC3(Sector(2).data(), 1, out3);
  const auto want = xsr::Code3(Sector(2).data(), 1);
  EXPECT_EQ(Vec(out3, out3 + 3), Vec(want.begin(), want.end()));
  // Worked out by hand, so the result does not rest on the reference code alone.
  EXPECT_EQ(out3[0], UCHAR(~0x96u));
}

// Compares both codes with the separately written reference on the one-bit sector and nine
// pseudo-random ones. The three-byte code runs once over bytes and once over two-byte words.
TEST(XsrCodes, FollowTheParityNotation) {
  for (int pattern = 2; pattern < 12; ++pattern) {
    const Vec d = Sector(pattern);
    UCHAR out4[4], out3[3];
    GetECC4(d.data(), out4);
    const auto w4 = xsr::Code4(d.data());
    EXPECT_EQ(Vec(out4, out4 + 4), Vec(w4.begin(), w4.end())) << pattern;
    for (unsigned unit : {1u, 2u}) {
      GetECC3(d.data(), unit, out3);
      const auto w3 = xsr::Code3(d.data(), unit);
      EXPECT_EQ(Vec(out3, out3 + 3), Vec(w3.begin(), w3.end())) << pattern << " " << unit;
    }
  }
}

// ---------------------------------------------------------------- the schemes

class XsrPartitionTest : public XsrSchemeFixture {
 protected:
  // Both schemes start from the same area at the end of the device. The boot loader size of 4 is
  // needed by ADI and has to be set before Initialize reads it.
  void SetUp() override {
    XsrSchemeFixture::SetUp();
    SetAreas(1004, 20, 0, 10);
    host().SetValue("BootCode SizeBlock", 4);
  }
  // Unchecked cast, valid for the schemes kPia and kAdi, whose shared state it opens to the tests.
  BBMgr_XsrPartitionCore* Core() { return static_cast<BBMgr_XsrPartitionCore*>(mgr); }
  // Writes the four settings of one partition. n counts from 1, as the setting names do.
  void Partition(ULONG n, ULONG id, ULONG attr, ULONG start, ULONG length) {
    const std::string pre = "Partition " + std::to_string(n) + " ";
    host().SetValue(pre + "ID", id), host().SetValue(pre + "Attribute", attr);
    host().SetValue(pre + "Start", start), host().SetValue(pre + "Length", length);
  }
};

// A partition list as given by the user, with the count stored in the page and the log lines
// expected. The stored count can differ from the number in the log.
struct ListCase {
  const char* what;
  ULONG id;
  std::vector<std::array<ULONG, 4>> given;  // partitions 1, 2, ... (a Length of ~0: left out)
  ULONG count;
  std::vector<std::string> lines;
};
std::ostream& operator<<(std::ostream& os, const ListCase& c) { return os << c.what; }

class PartitionList : public XsrPartitionTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PartitionList, EndsAtTheFirstPartitionNotGiven) {
  const ListCase& c = GetParam();
  for (size_t n = 0; n < c.given.size(); ++n) {
    Partition(ULONG(n + 1), c.given[n][0], c.given[n][1], c.given[n][2], c.given[n][3]);
    // Leaving out one of the four settings ends the list at that partition, even though its ID,
    // Attribute and Start are present.
    if (c.given[n][3] == ~0u) host().ClearValue("Partition " + std::to_string(n + 1) + " Length");
  }
  ASSERT_NE(MakeInitialized(c.id), nullptr);
  // Shows the message of an error raised during Initialize, which the pointer check alone would
  // not explain.
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  EXPECT_EQ(Core()->m_partition_num, c.count);
  // Gathers the two kinds of line by their beginnings, so the expected order is fixed by this code
  // and not by the log.
  std::vector<std::string> lines = LogLines("Partition info"), last = LogLines("Last partition");
  lines.insert(lines.end(), last.begin(), last.end());
  EXPECT_EQ(lines, c.lines);
  ASSERT_TRUE(Scan({}));
  // The count is a four-byte number at offset 12 of the partition page, low byte first.
  EXPECT_EQ(Buffer(XSR_PARTINFO, 0, 12, 4), (Vec{UCHAR(c.count), 0, 0, 0}));
}

// A full list of 31 one-block partitions. Partition n + 1 starts at block n, so one start is 0 and
// 30 are not, and the PIA count of 1 + 30 also gives 31.
std::vector<std::array<ULONG, 4>> ThirtyOne() {
  std::vector<std::array<ULONG, 4>> v;
  for (ULONG n = 0; n < 31; ++n) v.push_back({n, 0, n, 1});
  return v;
}

// PIA stores 1 plus the number of non-zero starts. Three partitions that all start at 0 are
// therefore stored as 1, while the log line says 3. The log prints ID, Start and Length in
// hexadecimal, so a start of 10 reads A and a length of 20 reads 14. A list of 31 never meets a
// missing partition, so neither line is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionList,
    ::testing::Values(
        ListCase{"none, PIA", kPia, {}, 0,
                 {"Partition info number is 0 \n",
                  "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"}},
        ListCase{"none, ADI", kAdi, {}, 0,
                 {"Partition info number is 0 \n",
                  "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"}},
        ListCase{"ended early, PIA counts 1 + the non-zero starts",
                 kPia,
                 {{1, 2, 0, 10}, {0xABCD, 3, 10, 20}, {5, 5, 30, ~0u}},
                 2,
                 {"Partition info number is 2 \n",
                  "Last partition info = 2, ID = ABCD, Attribute =    3, Start =    A, m_Length =   14, \n"}},
        ListCase{"ended early, ADI counts those read", kAdi, {{1, 2, 0, 10}, {2, 3, 0, 20}}, 2,
                 {"Partition info number is 2 \n",
                  "Last partition info = 2, ID =    2, Attribute =    3, Start =    0, m_Length =   14, \n"}},
        ListCase{"PIA: starts at 0 count once", kPia, {{1, 2, 0, 10}, {2, 3, 0, 20}, {3, 3, 0, 20}}, 1,
                 {"Partition info number is 3 \n",
                  "Last partition info = 3, ID =    3, Attribute =    3, Start =    0, m_Length =   14, \n"}},
        ListCase{"31, nothing posted", kAdi, ThirtyOne(), 31, {}},
        ListCase{"31, PIA at most 31", kPia, ThirtyOne(), 31, {}}));

// With "Partition Table Format start size" not 0, Start and Length are bytes: 0x20000 is block 1.
TEST_F(XsrPartitionTest, ByteValuedStarts) {
  // A block is 64 x 2,048 = 0x20000 bytes. The length of 0x60000 + 5 bytes becomes 3 blocks, with
  // the 5 spare bytes dropped.
  Partition(1, 7, 1, 0x20000, 0x60000 + 5);
  host().SetValue("Partition Table Format start size", 1);
  ASSERT_NE(MakeInitialized(kAdi), nullptr);
  ASSERT_TRUE(Scan({}));
  const Vec want = xsr::PartInfo(0x00010000, {{7, 1, 1, 3}});
  EXPECT_EQ(Buffer(XSR_PARTINFO, 1, 0, 512), want);
  // With the setting at 0 the same numbers are stored unconverted as four-byte values, low byte
  // first: 0x00020000 and 0x00060005. The manager is made anew so that the changed setting takes
  // effect.
  host().SetValue("Partition Table Format start size", 0);
  ASSERT_NE(MakeInitialized(kAdi), nullptr);
  ASSERT_TRUE(Scan({}));
  EXPECT_EQ(Buffer(XSR_PARTINFO, 1, 24, 8), (Vec{0x00, 0x00, 0x02, 0x00, 0x05, 0x00, 0x06, 0x00}));
}

// Settings that ADI refuses, each with the message of the check that stops them. No UBA start is
// listed because the test passes 0 for it.
struct AdiCheckCase {
  const char* what;
  ULONG rba_start, rba_size, unlocked, boot;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const AdiCheckCase& c) { return os << c.what; }
class AdiChecks : public XsrPartitionTest, public ::testing::WithParamInterface<AdiCheckCase> {};

TEST_P(AdiChecks, InitializeReportsTheFirstFailingCheck) {
  const AdiCheckCase& c = GetParam();
  SetAreas(c.rba_start, c.rba_size, 0, c.unlocked);
  host().SetValue("BootCode SizeBlock", c.boot);
  // The manager is made without being initialized, so the error can be caught from the explicit
  // call below.
  ASSERT_NE(Make(kAdi), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, c.message);
}

// Each case breaks one limit: 1010 + 20 passes the device's 1,024 blocks, 1000 + 20 stops short of
// them, and 1004 is the area's own first block. An unlocked start of 7 is refused although the UBA
// start is set to 0, because the first eight blocks are the boot area. A boot loader of 8 would
// leave that area no padding.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdiChecks,
    ::testing::Values(AdiCheckCase{"RBA beyond", 1010, 20, 10, 4, "RBA area exceeds device size."},
                      AdiCheckCase{"RBA not ending the device", 1000, 20, 10, 4, "RBA area is not at the end of the device"},
                      AdiCheckCase{"unlocked in the boot area", 1004, 20, 7, 4, "Start of second partition is below UBA start"},
                      AdiCheckCase{"unlocked in the RBA", 1004, 20, 1004, 4, "Start of second partition overlaps with RBA area"},
                      AdiCheckCase{"boot loader of 8", 1004, 20, 10, 8, "bootloader block size overlaps with XSR area"}));

TEST_F(XsrPartitionTest, AdiSetUpLinesAndProgramMap) {
  ASSERT_NE(MakeInitialized(kAdi), nullptr);
  ASSERT_TRUE(host().Exceptions().empty());
  EXPECT_TRUE(Logged("m_usRBAStartNo=1004, m_usRBABlkAmount=20 m_dwBootLoaderBlks = 4"));
  EXPECT_TRUE(Logged("m_UnlockedAreaStartBlk=10"));
  EXPECT_TRUE(LogLines("m_usUBAStartNo").empty());
  // 1,004 blocks before the area plus six control positions. Reading covers the same 1,010 blocks.
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1010u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1010u);
  // Blocks 4 to 7 are the padding between a boot loader of four blocks and the end of the
  // eight-block boot area. They are not programmed.
  for (ULONG b = 4; b < 8; ++b) EXPECT_FALSE(host().BlockUsed(1, b)) << b;
  for (ULONG b = 1004; b < 1010; ++b) EXPECT_TRUE(host().BlockUsed(1, b)) << b;
  for (ULONG b = 1010; b < 1024; ++b) EXPECT_FALSE(host().BlockUsed(1, b)) << b;
}

// The boot area absorbs 8 - "BootCode SizeBlock" bad blocks; a socket with more fails alone,
// its line naming the user's socket number.
TEST_F(XsrPartitionTest, AdiBootArea) {
  host().SetValue("BootCode SizeBlock", 6);
  ASSERT_NE(MakeInitialized(kAdi), nullptr);
  bool refused = true;
  // A boot loader of 6 leaves two padding blocks. The first socket has two bad blocks there and
  // passes, the second has three and fails, and the fourth has one in the boot area and one behind
  // it.
  ASSERT_TRUE(Scan({{1, 2}, {1, 3, 5}, {}, {7, 9}}, &refused));
  EXPECT_FALSE(refused);
  EXPECT_EQ(LogLines("There are"),
            std::vector<std::string>{
                "There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding on DUT3 \n"});
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  // The boot loader slides past the bad blocks; data blocks stay or are replaced.
  EXPECT_EQ(Translate(0), (std::vector<ULONG>{0, 0, 0, 0}));
  // The boot loader takes the good blocks in order. On the first socket, with 1 and 2 bad, image
  // block 1 goes to 3 and image block 5 to 7. On the second, with 1, 3 and 5 bad, they go to 2 and
  // 8.
  EXPECT_EQ(Translate(1), (std::vector<ULONG>{3, 2, 1, 1}));
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{7, 8, 5, 5}));
  EXPECT_EQ(Translate(9), (std::vector<ULONG>{9, 9, 9, 1021}));
  EXPECT_EQ(Translate(1004), (std::vector<ULONG>{1004, 1004, 1004, 1004}));
  // A boot-area bad block is in no map and keeps its replacement.
  EXPECT_EQ(Buffer(XSR_LMAP, 0, 0, 5), (Vec{0xFE, 0xFC, 0x01, 0x00, 0xFF}));
  // Block 9 is behind the boot area and locked, so it is replaced by 1021, stored as 1021 - 1004 =
  // 17. Block 7 of the same socket is absent from the map.
  EXPECT_EQ(Buffer(XSR_LMAP, 3, 0, 9), (Vec{0xFE, 0xFC, 0x01, 0x00, 9, 0, 17, 0, 0xFF}));
  Run([&] {
    ULONG phys[4];
    // Image positions end at 1009, the last of the six control blocks, so 1010 is the first number
    // refused.
    mgr->BlockNumTranslate(1010, phys);
  });
  ExpectLastError(40, "");
}

// 127 stored bad blocks fit the one map sector, 128 fail the socket.
struct MapCase {
  ULONG id, bad;
  bool fails;
};
class XsrPartitionMap : public XsrPartitionTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(XsrPartitionMap, OneSectorLimitsTheMap) {
  // The area is enlarged to 300 blocks so that the map fills up long before the replacements run
  // out.
  SetAreas(724, 300, 0, 10);
  ASSERT_NE(MakeInitialized(GetParam().id), nullptr);
  // The list starts at the unlocked start block 10, so all of its blocks belong to one map. A
  // sector of 512 bytes holds the four signature bytes and 127 entries of four bytes each.
  ASSERT_TRUE(Scan({Range(10, GetParam().bad)}));
  EXPECT_EQ(LogLines("Map table"),
            GetParam().fails ? std::vector<std::string>{"Map table is too small for 128 blocks on DUT1 \n"}
                             : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, XsrPartitionMap,
                         ::testing::Values(MapCase{kPia, 127, false}, MapCase{kPia, 128, true}, MapCase{kAdi, 127, false},
                                           MapCase{kAdi, 128, true}));

// ---------------------------------------------------------------- pages by geometry

// The LPCB header names itself (PIA) or its partner (ADI); the spares of large pages carry the
// four or three check bytes of their first sector.
TEST_F(XsrPartitionTest, HeadersAndLargeSpares) {
  for (ULONG id : {kPia, kAdi}) {
    ASSERT_NE(MakeInitialized(id), nullptr);
    // With 1023 bad the LPCB blocks move down to 1022 and 1021, so the header shows whether a
    // scheme names the block itself or its partner.
    ASSERT_TRUE(Scan({{1023}}));
    const Vec h = xsr::Header("LOCKPCHD", id == kPia ? 1022 : 1021);
    EXPECT_EQ(Buffer(XSR_LPCB_HDR, 0, 0, 512), h) << id;
    const Vec spare = id == kPia ? xsr::PieceWith(xsr::Code4(h.data())) : xsr::PieceWith(xsr::Code3(h.data()));
    EXPECT_EQ(Buffer(XSR_LPCB_HDR, 0, 2048, 16), spare) << id;
    EXPECT_EQ(Buffer(XSR_EMPTY_MAP, 0, 0, 512), xsr::MapSector({}, 1004)) << id;
    // These schemes have six positions but build neither of the two page kinds, so a caller has to
    // expect null for them.
    EXPECT_EQ(RA()->PageBuffer(XSR_EPIA, 0), nullptr);
    EXPECT_EQ(RA()->PageBuffer(XSR_UPCB2_HDR, 0), nullptr);
  }
}

// 1,024-word pages of a 16-bit part: the three-byte code over 16-bit words.
TEST_F(XsrPartitionTest, SixteenBit1024WordPages) {
  // Option 8 keeps the image's byte order, so the page can be compared with sectors that have not
  // been swapped.
  host().SetOptionFlag(8, true);
  ASSERT_NE(MakeInitialized(kAdi, On(geometry::X16())), nullptr);
  ASSERT_TRUE(Scan({{20}}));
  // The lower four control blocks take 1004 to 1007, which makes 1008 the first replacement for
  // unlocked block 20.
  const Vec u = xsr::MapSector({{20, 1008}}, 1004), sig = xsr::MapSector({}, 1004);
  auto piece = [](const Vec& s) { return xsr::PieceWith(xsr::Code3(s.data(), 2)); };
  // The page holds four sectors, the filled map twice and then the bare signature twice. Each has
  // its own spare piece with check bytes computed over two-byte words.
  EXPECT_EQ(Serve(1006, 1).Bytes(0, 0, 2112), xsr::Packed({u, u, sig, sig}, {piece(u), piece(u), piece(sig), piece(sig)}, false));
  // Compares pointers: these pages are served from the one shared blank buffer and not from a
  // copy.
  EXPECT_EQ(Serve(1005, 0).data[0], RA()->m_blank_page);
  EXPECT_EQ(Serve(1007, 0).data[0], RA()->m_blank_page);
}

// 512-word pages: one buffer a page on 8-bit parts, its first sector twice on 16-bit ones.
TEST_F(XsrPartitionTest, SmallPages) {
  ASSERT_NE(MakeInitialized(kPia, On(Small())), nullptr);
  ASSERT_TRUE(Scan({}));
  // The pointer comparison shows that on 8-bit parts the built buffer is handed out directly.
  // Position 1006 serves the UPCB pages and 1008 the LPCB pages, each with its own page order.
  EXPECT_EQ(Serve(1006, 0).data[2], RA()->PageBuffer(XSR_UPCB_HDR, 2));
  EXPECT_EQ(Serve(1006, 3).data[2], RA()->m_blank_page);
  EXPECT_EQ(Serve(1008, 2).data[2], RA()->PageBuffer(XSR_PARTINFO, 2));
  EXPECT_EQ(Serve(1008, 4).data[2], RA()->PageBuffer(XSR_LMAP, 2));
  // The locked map's spare: FE FF FF at byte 0 and its plain three check bytes (bare signature: 0C 00 0C).
  EXPECT_EQ(Buffer(XSR_LMAP, 0, 512, 8), (Vec{0xFE, 0xFF, 0xFF, 0x0C, 0x00, 0x0C, 0x00, 0x00}));

  host().SetOptionFlag(8, true);
  ASSERT_NE(MakeInitialized(kPia, On(Small(16))), nullptr);
  ASSERT_TRUE(Scan({}));
  Vec want = Buffer(XSR_UMAP, 1, 0, 1056);
  // On 16-bit parts the first 512 bytes are repeated in the second half of the page. The source
  // ends where the destination starts, so copying within the same vector is valid.
  std::copy(want.begin(), want.begin() + 512, want.begin() + 512);
  EXPECT_EQ(Serve(1006, 2).Bytes(1, 0, 1056), want);
  // The spare starts at byte 1024 and consists of two 16-byte halves, with the FE at byte 5 of
  // each.
  EXPECT_EQ(want[1024 + 5], 0xFE);
  EXPECT_EQ(want[1024 + 21], 0xFE);
}
