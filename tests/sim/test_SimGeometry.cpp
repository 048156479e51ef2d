// The device geometry record: this part's from its tables, and whole jobs on devices of the
// other geometries later parts bring.
#include <gtest/gtest.h>

#include "GeometryJob.h"

namespace {

TEST(SimGeometryTest, ProductGeometryIsThePartsTables) {
  const sim::NandGeometry g = sim::ProductGeometry();
  EXPECT_EQ(g, (sim::NandGeometry{8, 2048, 64, 64, 1024, 20}));
  EXPECT_EQ(g.DeviceBytes(), uint64_t(_parms.DeviceSize));
  EXPECT_EQ(g.blocks, _parms.NumSectors);
  EXPECT_EQ(g.AddrCycleCode(), alg_params.AddrCycleCode);
  EXPECT_EQ(g.DeviceBytes(), sim::SimNand::kDeviceBytes);
  EXPECT_EQ(g.BlockBytes(), uint64_t(_sects[1].FirstByte));
  sim::SimNand dev;
  EXPECT_EQ(dev.Geometry(), g);
}

// A x16 device takes a word a data cycle, counts its column in words and keeps each word low
// byte first; its factory mark is the first spare word.
TEST(SimGeometryTest, X16DeviceWordsAndColumns) {
  sim::SimNand dev(nullptr, geometry::X16());
  dev.SetFactoryBad(3);
  std::vector<uint8_t> raw(2112);
  dev.ReadRaw(3 * 64, raw.data());
  EXPECT_EQ(raw[2048], 0x00);
  EXPECT_EQ(raw[2049], 0x00);
  EXPECT_EQ(raw[2050], 0xFF);

  dev.Command(0x80);
  for (uint8_t a : {0x02, 0x00, 0x05, 0x00}) dev.Address(a);  // word column 2 of page 5
  dev.DataInWord(0x1234);
  dev.DataInWord(0xABCD);
  dev.Command(0x10);
  while (!dev.Ready()) dev.Command(0x70), dev.DataOut();
  dev.ReadRaw(5, raw.data());
  EXPECT_EQ(raw[3], 0xFF);
  EXPECT_EQ(raw[4], 0x34);
  EXPECT_EQ(raw[5], 0x12);
  EXPECT_EQ(raw[6], 0xCD);
  EXPECT_EQ(raw[7], 0xAB);

  dev.Command(0x00);
  for (uint8_t a : {0x03, 0x00, 0x05, 0x00}) dev.Address(a);
  dev.Command(0x30);
  EXPECT_EQ(dev.DataOutWord(), 0xABCD);
  EXPECT_EQ(dev.ProtocolErrors(), 0u);
}

// 2,048 blocks of 64 pages need a third row cycle; a row past the device is refused.
TEST(SimGeometryTest, ThirdRowCycleReachesTheUpperBlocks) {
  sim::SimNand dev(nullptr, geometry::Blocks2048());
  const uint32_t page = 2047 * 64 + 1;
  dev.Command(0x80);
  for (uint8_t a : {uint8_t(0), uint8_t(0), uint8_t(page), uint8_t(page >> 8), uint8_t(page >> 16)}) dev.Address(a);
  dev.DataIn(0x42);
  dev.Command(0x10);
  while (!dev.Ready()) dev.Command(0x70), dev.DataOut();
  EXPECT_TRUE(dev.PageProgrammed(page));
  EXPECT_EQ(dev.ProtocolErrors(), 0u);
  dev.Command(0x00);
  for (uint8_t a : {0x00, 0x00, 0x00, 0x00, 0x02}) dev.Address(a);
  EXPECT_EQ(dev.LastProtocolError(), "row beyond the device");
}

struct GeometryCase {
  const char* name;
  sim::NandGeometry geo;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class GeometryJobTest : public ::testing::TestWithParam<GeometryCase> {};

// "Skip Bad Blocks" on three image blocks, DUT 2 with block 1 factory bad: every device holds the
// image, DUT 2 one block further on from block 1, and the scan found the bad block.
TEST_P(GeometryJobTest, SkipJobLaysTheImageOut) {
  geometry::Job job(GetParam().geo);
  const sim::NandGeometry& g = job.geo;
  std::vector<uint8_t> image(3 * g.BlockBytes());
  for (size_t i = 0; i < image.size(); ++i) {
    const size_t col = i % g.PageBytes();
    image[i] = col >= g.page_data && col < g.page_data + g.UnitBytes() ? 0xFF : uint8_t(i * 13 + i / g.PageBytes());
  }
  job.prog->nand[1].SetFactoryBad(1);
  ASSERT_TRUE(job.Run(1, image)) << job.Errors();
  for (int d = 1; d <= 4; ++d) {
    EXPECT_FALSE(job.prog->host.SocketFailed(d)) << "DUT " << d << job.Failures();
    EXPECT_EQ(job.prog->nand[d - 1].ProtocolErrors(), 0u) << job.prog->nand[d - 1].LastProtocolError();
    for (ULONG b = 0; b < 3; ++b)
      for (ULONG p : {ULONG(0), ULONG(g.pages_per_block - 1)}) {
        const ULONG dev_block = d == 2 && b >= 1 ? b + 1 : b;
        const auto from = image.begin() + long(b * g.BlockBytes() + p * g.PageBytes());
        EXPECT_EQ(job.Raw(d, dev_block, p), std::vector<uint8_t>(from, from + g.PageBytes()))
            << "DUT " << d << " image block " << b << " page " << p;
      }
  }
  ASSERT_EQ(job.scan.size(), g.blocks);
  for (ULONG b = 0; b < g.blocks; ++b) EXPECT_EQ(job.scan[b], b == 1 ? 2 : 0) << "block " << b;
}

INSTANTIATE_TEST_SUITE_P(Geometries, GeometryJobTest,
                         ::testing::Values(GeometryCase{"x16", geometry::X16()},
                                           GeometryCase{"page4096", geometry::LargePage()},
                                           GeometryCase{"blocks2048", geometry::Blocks2048()}),
                         [](const ::testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.name); });

}  // namespace
