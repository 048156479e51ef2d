// The NAND device model on its own: cycles straight into one device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/SimHost.h"
#include "sim/SimNand.h"

using sim::SimNand;

namespace {

void Addr(SimNand& n, uint32_t page, uint32_t col) {
  n.Address(uint8_t(col)), n.Address(uint8_t(col >> 8)), n.Address(uint8_t(page)), n.Address(uint8_t(page >> 8));
}

uint8_t StatusWhenReady(SimNand& n) {
  n.Command(0x70);
  uint8_t s = n.DataOut();
  for (int i = 0; i < 10 && !(s & SimNand::kStatusReady); ++i) s = n.DataOut();
  return s;
}

// Programs and waits for the device: answers the final status.
uint8_t Program(SimNand& n, uint32_t page, const std::vector<uint8_t>& data, uint32_t col = 0) {
  n.Command(0x80);
  Addr(n, page, col);
  n.DataInBlock(data.data(), data.size());
  n.Command(0x10);
  return StatusWhenReady(n);
}

std::vector<uint8_t> Read(SimNand& n, uint32_t page, uint32_t col, size_t len) {
  n.Command(0x00);
  Addr(n, page, col);
  n.Command(0x30);
  StatusWhenReady(n);
  n.Command(0x00);
  std::vector<uint8_t> out(len);
  n.DataOutBlock(out.data(), len);
  return out;
}

uint8_t Erase(SimNand& n, uint32_t block) {
  uint32_t row = block * SimNand::kPagesPerBlock;
  n.Command(0x60);
  n.Address(uint8_t(row)), n.Address(uint8_t(row >> 8));
  n.Command(0xD0);
  return StatusWhenReady(n);
}

TEST(SimNandTest, ProgramOnlyClearsBitsAndRecordsTheSecondProgram) {
  SimNand n;
  EXPECT_EQ(Program(n, 70, std::vector<uint8_t>(SimNand::kPageBytes, 0xF0)), 0xC0);
  EXPECT_EQ(Program(n, 70, std::vector<uint8_t>(SimNand::kPageBytes, 0x3C)), 0xC0);
  EXPECT_EQ(Read(n, 70, 0, 4), std::vector<uint8_t>(4, 0x30));
  ASSERT_EQ(n.DoublePrograms().size(), 1u);
  EXPECT_EQ(n.DoublePrograms()[0].page, 70u);
  EXPECT_EQ(n.ProtocolErrors(), 0u);
}

TEST(SimNandTest, PartialProgramLeavesOtherBytesErasedAndEraseRestoresFF) {
  SimNand n;
  Program(n, 64 * 5 + 3, {0x12, 0x34}, 2048);  // two spare bytes only
  EXPECT_EQ(Read(n, 64 * 5 + 3, 2046, 5), (std::vector<uint8_t>{0xFF, 0xFF, 0x12, 0x34, 0xFF}));
  EXPECT_EQ(Erase(n, 5), 0xC0);
  EXPECT_EQ(Read(n, 64 * 5 + 3, 2046, 5), std::vector<uint8_t>(5, 0xFF));
  EXPECT_FALSE(n.PageProgrammed(64 * 5 + 3));
}

// Each program starts from an erased register: nothing of an earlier program's or read's data
// reaches the bytes a later program does not send.
TEST(SimNandTest, EachProgramStartsFromAnErasedRegister) {
  SimNand n;
  Program(n, 3, std::vector<uint8_t>(SimNand::kPageBytes, 0x00));
  Program(n, 4, {0x5A}, 100);
  EXPECT_EQ(Read(n, 4, 98, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0x5A, 0xFF}));
  Read(n, 3, 0, 8);
  Program(n, 5, {0x11, 0x22}, 0);
  EXPECT_EQ(Read(n, 5, 0, 3), (std::vector<uint8_t>{0x11, 0x22, 0xFF}));
  EXPECT_EQ(Read(n, 5, 2111, 1)[0], 0xFF);
  n.Command(0x80);  // set up and confirmed with no data: the page programs erased
  Addr(n, 6, 0);
  n.Command(0x10);
  StatusWhenReady(n);
  EXPECT_EQ(Read(n, 6, 0, 2), std::vector<uint8_t>(2, 0xFF));
  EXPECT_EQ(n.ProtocolErrors(), 0u);
}

TEST(SimNandTest, StatusIdAndRandomOutput) {
  SimNand n;
  n.Command(0x90);
  n.Address(0x00);
  std::vector<uint8_t> id(4);
  for (auto& b : id) b = n.DataOut();
  EXPECT_EQ(id, (std::vector<uint8_t>{0x20, 0xF1, 0x00, 0x1D}));

  std::vector<uint8_t> page(SimNand::kPageBytes);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7);
  Program(n, 9, page);
  Read(n, 9, 0, 1);
  n.Command(0x05);
  n.Address(0x10), n.Address(0x08);  // column 0x810
  n.Command(0xE0);
  EXPECT_EQ(n.DataOut(), page[0x810]);
  EXPECT_EQ(n.ProtocolErrors(), 0u);
}

// The page register holds what the read brought out of the array: changes to the array after
// the read (an erase, a raw write) do not reach what the register gives, a flip does.
TEST(SimNandTest, TheRegisterKeepsWhatTheReadLoaded) {
  SimNand n;
  std::vector<uint8_t> page(SimNand::kPageBytes);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + 1);
  Program(n, 9, page);
  EXPECT_EQ(Read(n, 9, 0x810, 2), (std::vector<uint8_t>{page[0x810], page[0x811]}));
  const auto column = [&](uint8_t lo, uint8_t hi) {
    n.Command(0x05);
    n.Address(lo), n.Address(hi);
    n.Command(0xE0);
    return n.DataOut();
  };
  EXPECT_EQ(Erase(n, 0), 0xC0);
  EXPECT_FALSE(n.PageProgrammed(9));
  EXPECT_EQ(column(0x10, 0x08), page[0x810]);
  n.WriteRaw(9, std::vector<uint8_t>(SimNand::kPageBytes, 0x00).data());
  EXPECT_EQ(column(0x20, 0x00), page[0x20]);
  EXPECT_EQ(Read(n, 9, 0x20, 1)[0], 0x00);  // a new read sees the array
  n.EraseAll();
  EXPECT_EQ(column(0x21, 0x00), 0x00);
  EXPECT_EQ(Read(n, 9, 0x21, 1)[0], 0xFF);
  n.FlipOnRead(9, 0x22, 0x0F);
  EXPECT_EQ(Read(n, 9, 0x22, 1)[0], 0xF0);
  EXPECT_EQ(n.ProtocolErrors(), 0u);
}

// The controller's compare of a run of data cycles: the differing bits among those it cares
// about, cycles past the page reading erased.
TEST(SimNandTest, CompareCountsTheDifferingBitsItCaresAbout) {
  std::vector<uint8_t> page(SimNand::kPageBytes);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 13 + 5);
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint8_t>> flips;  // byte of the expected data, bits flipped
    uint8_t care;
    uint32_t column;
    size_t count;
    uint32_t bits;
  } cases[] = {
      {"the same bytes", {}, 0xFF, 0, SimNand::kPageBytes, 0},
      {"one bit", {{100, 0x01}}, 0xFF, 0, SimNand::kPageBytes, 1},
      {"bits in the last byte", {{2111, 0xE0}}, 0xFF, 0, SimNand::kPageBytes, 3},
      {"bits not cared for", {{100, 0x01}, {7, 0x80}}, 0x7E, 0, SimNand::kPageBytes, 0},
      {"some cared for", {{100, 0x03}, {7, 0x81}}, 0x7E, 0, SimNand::kPageBytes, 1},
      {"from a column", {{3, 0x11}}, 0xFF, 2000, 5, 2},
      {"past the page", {}, 0xFF, 2108, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimNand n;
    Program(n, 70, page);
    Read(n, 70, c.column, 0);
    std::vector<uint8_t> expected(c.count, 0xFF);
    for (size_t i = 0; i < c.count && c.column + i < page.size(); ++i) expected[i] = page[c.column + i];
    for (const auto& f : c.flips) expected[f.first] ^= f.second;
    EXPECT_EQ(n.DataOutCompare(expected.data(), c.count, c.care), c.bits);
    EXPECT_EQ(n.ProtocolErrors(), 0u);
  }
  // Erased cycles past the page against zeros: every cared-for bit differs.
  SimNand n;
  Read(n, 70, 2110, 0);
  const std::vector<uint8_t> zeros(4, 0x00);
  EXPECT_EQ(n.DataOutCompare(zeros.data(), 4, 0x0F), 16u);
}

TEST(SimNandTest, InjectedFaults) {
  SimNand n;
  n.SetFactoryBad(7);
  EXPECT_EQ(Read(n, 7 * 64 + 1, 2048, 2), (std::vector<uint8_t>{0x00, 0xFF}));
  EXPECT_EQ(Erase(n, 7), 0xC0);  // the erase passes, but the factory marks survive it
  EXPECT_EQ(Read(n, 7 * 64, 2048, 1)[0], 0x00);
  EXPECT_EQ(Read(n, 7 * 64 + 1, 2048, 2), (std::vector<uint8_t>{0x00, 0xFF}));
  EXPECT_EQ(Read(n, 7 * 64 + 2, 2048, 1)[0], 0xFF);

  // A target's own marks anywhere in a page survive the erase too, beside the part's own.
  EXPECT_TRUE(n.SetFactoryBytes(9 * 64 + 3, 2096, {0x00, 0x0F}));
  EXPECT_TRUE(n.SetFactoryBytes(7 * 64, 10, {0x12}));
  EXPECT_FALSE(n.SetFactoryBytes(9 * 64, 2111, {0x00, 0x00}));  // runs past the page
  EXPECT_FALSE(n.SetFactoryBytes(1024 * 64, 0, {0x00}));
  EXPECT_EQ(Erase(n, 9), 0xC0);
  EXPECT_EQ(Read(n, 9 * 64 + 3, 2095, 4), (std::vector<uint8_t>{0xFF, 0x00, 0x0F, 0xFF}));
  EXPECT_EQ(Read(n, 9 * 64, 2048, 1)[0], 0xFF);  // no part mark unless given
  EXPECT_EQ(Erase(n, 7), 0xC0);
  EXPECT_EQ(Read(n, 7 * 64, 10, 1)[0], 0x12);
  EXPECT_EQ(Read(n, 7 * 64, 2048, 1)[0], 0x00);

  n.FailProgram(2, 4);
  EXPECT_EQ(Program(n, 2 * 64 + 4, {0x00}), 0xC1);
  EXPECT_FALSE(n.PageProgrammed(2 * 64 + 4));

  n.SetBusyPolls(3);
  n.Command(0x80);
  Addr(n, 1, 0);
  n.DataIn(0x00);
  n.Command(0x10);
  n.Command(0x70);
  EXPECT_EQ(n.DataOut(), 0x80);
  EXPECT_EQ(n.DataOut(), 0x80);
  EXPECT_EQ(n.DataOut(), 0x80);
  EXPECT_EQ(n.DataOut(), 0xC0);

  n.FlipOnRead(1, 0, 0x81);
  EXPECT_EQ(Read(n, 1, 0, 1)[0], 0x81);  // programmed 0x00, two bits flip on the way out
}

TEST(SimNandTest, BusyEndsWithSimulatedTimeUnlessForcedForever) {
  sim::SimClock clock;
  SimNand n(&clock);
  n.Command(0x60);
  n.Address(0), n.Address(0);
  n.Command(0xD0);
  EXPECT_EQ(n.TakeStartedUs(), SimNand::kEraseUs);
  EXPECT_FALSE(n.Ready());
  clock.Advance(SimNand::kEraseUs);
  EXPECT_TRUE(n.Ready());

  n.SetBusyPolls(-1);
  n.Command(0xFF);
  clock.Advance(1000000);
  n.Command(0x70);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(n.DataOut() & SimNand::kStatusReady, 0);
}

TEST(SimNandTest, OtpAreaIsSeparateAndLeftByReset) {
  SimNand n;
  n.SetOtpEntry({0x29, 0x17, 0x04, 0x19});
  for (uint8_t c : {0x29, 0x17, 0x04, 0x19}) n.Command(c);
  ASSERT_TRUE(n.InOtpMode());
  Program(n, 2, {0x5A});
  EXPECT_EQ(Read(n, 2, 0, 1)[0], 0x5A);
  n.Command(0xFF);
  EXPECT_FALSE(n.InOtpMode());
  EXPECT_EQ(Read(n, 2, 0, 1)[0], 0xFF);
  EXPECT_FALSE(n.Allocated());
}

TEST(SimNandTest, RawDumpSaveAndLoadRoundTrip) {
  SimNand a;
  EXPECT_FALSE(a.Allocated());
  std::vector<uint8_t> page(SimNand::kPageBytes);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i ^ 0x5A);
  Program(a, 0, page);
  Program(a, SimNand::kPages - 1, {0x01, 0x02});
  // One file per run: test runs of several build trees may share the folder.
  const std::string path = testing::TempDir() + "simnand_roundtrip." + std::to_string(getpid()) + ".bin";
  ASSERT_TRUE(a.SaveRaw(path));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(uint64_t(std::ftell(f)), SimNand::kDeviceBytes);
  std::fseek(f, long(SimNand::kDeviceBytes - SimNand::kPageBytes), SEEK_SET);  // last page, raw layout
  EXPECT_EQ(std::fgetc(f), 0x01);
  std::fclose(f);

  SimNand b;
  ASSERT_TRUE(b.LoadRaw(path));
  EXPECT_EQ(Read(b, 0, 0, page.size()), page);
  EXPECT_EQ(Read(b, SimNand::kPages - 1, 0, 3), (std::vector<uint8_t>{0x01, 0x02, 0xFF}));
  EXPECT_FALSE(b.PageProgrammed(1));  // erased pages stay erased
  std::remove(path.c_str());
  EXPECT_FALSE(b.LoadRaw(path));
}

}  // namespace
