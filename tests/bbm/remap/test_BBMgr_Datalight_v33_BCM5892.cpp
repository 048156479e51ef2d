// "FlashFX Pro 3.3 with BCM5892": the software Hamming code (NANDCalcSwEcc) against the Part's
// values and the parity definitions, "ECC store from" with its limit, and the header page's
// spare bytes on 2048 + 64 and 512 + 16-byte pages.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DatalightV33Fixture.h"
#include "bbm/EccHamming.h"

using namespace ffx33;

namespace {

class BcmTest : public DatalightV33Fixture {};

TEST(NANDCalcSwEcc, KnownAnswersAndTheDefinition) {
  std::vector<UCHAR> d(512, 0x00);
  EXPECT_EQ(NANDCalcSwEcc(d.data(), 512), 0u);
  d.assign(512, 0xFF);
  EXPECT_EQ(NANDCalcSwEcc(d.data(), 512), 0u);
  d.assign(512, 0x00);
  d[0] = 0x01;
  const ULONG c = NANDCalcSwEcc(d.data(), 512);
  EXPECT_EQ(c, 0xFFF000u);
  EXPECT_EQ((std::vector<UCHAR>{UCHAR(~c), UCHAR(~(c >> 8)), UCHAR(~(c >> 16))}), (std::vector<UCHAR>{0xFF, 0x0F, 0x00}));
  std::mt19937 rng(3);
  for (int round = 0; round < 8; ++round) {
    for (auto& v : d) v = UCHAR(rng());
    EXPECT_EQ(NANDCalcSwEcc(d.data(), 512), ffxref::SwEcc(d.data())) << round;
  }
  // One flipped bit moves the code by its position: byte 300, bit 5.
  d.assign(512, 0x00);
  d[300] = 0x20;
  EXPECT_EQ(NANDCalcSwEcc(d.data(), 512), ffxref::SwEcc(d.data()));
}

TEST_F(BcmTest, TracesAndDefaultPosition) {
  platform().ClearConsole();
  ASSERT_NE(Start(kBcm), nullptr);
  EXPECT_EQ(platform().Console().rfind("BBMgrDatalight_v33_BCM5892 construct\n", 0), 0u);
  EXPECT_NE(platform().Console().find("BBMgrDatalight_v33_BCM5892 Initialize()\n"), std::string::npos);
  EXPECT_EQ(host().EventLog().back(), "ECC result store from #32 byte of spare area, 0 based.\n");
}

struct PosCase {
  ULONG value;
  ULONG taken;
  const char* warning;
};

// Taken while the tag code fits behind the sector codes: up to 64 - 12 - 2 = 50.
TEST_F(BcmTest, EccStoreFromHasItsLimit) {
  const PosCase cases[] = {{0, 0, nullptr},
                           {2, 2, nullptr},
                           {50, 50, nullptr},
                           {51, 32, "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n"},
                           {60, 32, "WARNNING! The value 60 of [ECC store from] is invalid, max #50 allowed\n"}};
  for (const PosCase& c : cases) {
    SCOPED_TRACE(c.value);
    host().ClearLogs();
    ASSERT_NE(Start(kBcm, {{"ECC store from", c.value}}), nullptr);
    EXPECT_EQ(LogLines("WARNNING! The value"), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    EXPECT_EQ(host().EventLog().back(),
              "ECC result store from #" + std::to_string(c.taken) + " byte of spare area, 0 based.\n");
    ASSERT_TRUE(Scan({{}}));
    std::vector<UCHAR> want(HeaderPage(0).size());
    std::vector<UCHAR> page = HeaderPage(0);
    want = page;
    const std::vector<UCHAR> image = ImagePage(1022, 0);
    std::copy(image.begin() + 2048, image.end(), want.begin() + 2048);
    ffxref::BcmSpare(want, 2048, c.taken);
    EXPECT_EQ(page, want);
  }
}

// The Part's 2048 + 64-byte page: tag at 1 to 5, sector codes at 32 to 43, the tag code at 44
// and 45 over spare 0 to 31; everything else the image's.
TEST_F(BcmTest, HeaderPageSpareOnThisPart) {
  ASSERT_NE(Start(kBcm), nullptr);
  ASSERT_TRUE(Scan({{}, {7}}));
  for (int dut : {0, 1}) {
    const std::vector<UCHAR> page = HeaderPage(dut), image = ImagePage(1022, 0);
    const UCHAR* spare = page.data() + 2048;
    EXPECT_EQ(std::vector<UCHAR>(spare + 1, spare + 6), (std::vector<UCHAR>{0x0F, 0x42, 0x64, 0xD9, 0x12}));
    EXPECT_EQ(spare[0], image[2048]);
    EXPECT_EQ(std::vector<UCHAR>(spare + 6, spare + 32), std::vector<UCHAR>(image.begin() + 2054, image.begin() + 2080));
    EXPECT_EQ(std::vector<UCHAR>(spare + 46, spare + 64), std::vector<UCHAR>(image.begin() + 2094, image.end()));
    for (ULONG j = 0; j < 4; ++j) {
      const ULONG c = ffxref::SwEcc(page.data() + 512 * j);
      EXPECT_EQ(std::vector<UCHAR>(spare + 32 + 3 * j, spare + 35 + 3 * j),
                (std::vector<UCHAR>{UCHAR(~c), UCHAR(~(c >> 8)), UCHAR(~(c >> 16))}))
          << j;
    }
    std::vector<UCHAR> in(512, 0xFF);
    std::copy(spare, spare + 32, in.begin());
    const ULONG t = ffxref::SwEcc(in.data());
    EXPECT_EQ(spare[44], UCHAR(~t));
    EXPECT_EQ(spare[45], UCHAR(~(t >> 12)));
    EXPECT_EQ(HeaderPage(dut), page);  // handed out again: the same bytes
  }
  // Image pages and the header block's other pages are the image's.
  EXPECT_EQ(Page(1022, 1, 0), ImagePage(1022, 1));
  EXPECT_EQ(Page(7, 0, 0), ImagePage(7, 0));
}

// 512 + 16-byte pages: tag at 0 to 4, the sector code at 8 to 10, the tag code at 11 and 12 over
// spare 0 to 7.
TEST_F(BcmTest, HeaderPageSpareOnSmallPages) {
  const sim::NandGeometry g{8, 512, 16, 32, 1024, 20};
  ASSERT_NE(Start(kBcm, {}, geometry::SchemeParams(g, &host())), nullptr);
  EXPECT_EQ(host().EventLog().back(), "ECC result store from #8 byte of spare area, 0 based.\n");
  ASSERT_TRUE(Scan({{}}));
  const std::vector<UCHAR> page = HeaderPage(0), image = ImagePage(1022, 0);
  ASSERT_EQ(page.size(), 528u);
  // The header (152 bytes) is longer than nothing: only its first page is built here.
  EXPECT_EQ(page[0], 0x64);
  const UCHAR* spare = page.data() + 512;
  EXPECT_EQ(std::vector<UCHAR>(spare, spare + 5), (std::vector<UCHAR>{0x42, 0x64, 0xD9, 0x12, 0x0F}));
  EXPECT_EQ(std::vector<UCHAR>(spare + 5, spare + 8), std::vector<UCHAR>(image.begin() + 517, image.begin() + 520));
  const ULONG c = ffxref::SwEcc(page.data());
  EXPECT_EQ(std::vector<UCHAR>(spare + 8, spare + 11), (std::vector<UCHAR>{UCHAR(~c), UCHAR(~(c >> 8)), UCHAR(~(c >> 16))}));
  std::vector<UCHAR> in(512, 0xFF);
  std::copy(spare, spare + 8, in.begin());
  const ULONG t = ffxref::SwEcc(in.data());
  EXPECT_EQ(spare[11], UCHAR(~t));
  EXPECT_EQ(spare[12], UCHAR(~(t >> 12)));
  EXPECT_EQ(std::vector<UCHAR>(spare + 13, spare + 16), std::vector<UCHAR>(image.begin() + 525, image.end()));
}

// Another page size is refused before anything is programmed.
TEST_F(BcmTest, OtherPageSizesAreRefusedAtSetUp) {
  EXPECT_EQ(Start(kBcm, {}, geometry::SchemeParams(geometry::LargePage(), &host())) != nullptr, true);
  ExpectLastError(553, "Page size note supported yet!\n");
}

}  // namespace
