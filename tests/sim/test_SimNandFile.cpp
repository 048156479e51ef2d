// A device whose contents live in a file's own pages: the file ends as the raw dump SaveRaw
// writes, whatever the device held before it was mapped, was programmed, erased or loaded.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/SimNand.h"

using sim::SimNand;

namespace {

// Four blocks: small files, the product's page and address cycles.
const sim::NandGeometry kSmall{8, 2048, 64, 64, 4, 1};
const uint32_t kPage = kSmall.PageBytes();

using Bytes = std::vector<uint8_t>;

Bytes Pattern(uint8_t seed) {
  Bytes page(kPage);
  for (uint32_t i = 0; i < kPage; ++i) page[i] = uint8_t(seed + i * 7);
  return page;
}

void Addr(SimNand& n, uint32_t page, uint32_t col) {
  n.Address(uint8_t(col)), n.Address(uint8_t(col >> 8)), n.Address(uint8_t(page)), n.Address(uint8_t(page >> 8));
}

void WaitReady(SimNand& n) {
  n.Command(0x70);
  for (int i = 0; i < 10 && !(n.DataOut() & SimNand::kStatusReady); ++i) {
  }
}

void Program(SimNand& n, uint32_t page, const Bytes& data) {
  n.Command(0x80);
  Addr(n, page, 0);
  n.DataInBlock(data.data(), data.size());
  n.Command(0x10);
  WaitReady(n);
}

void Erase(SimNand& n, uint32_t block) {
  const uint32_t row = block * kSmall.pages_per_block;
  n.Command(0x60);
  n.Address(uint8_t(row)), n.Address(uint8_t(row >> 8));
  n.Command(0xD0);
  WaitReady(n);
}

Bytes Slurp(int fd) {
  Bytes all(size_t(kSmall.DeviceBytes()) + 1);  // one more: a longer file shows
  const ssize_t n = ::pread(fd, all.data(), all.size(), 0);
  all.resize(n > 0 ? size_t(n) : 0);
  return all;
}

Bytes Slurp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  Bytes all = fd >= 0 ? Slurp(fd) : Bytes();
  if (fd >= 0) ::close(fd);
  return all;
}

class SimNandFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per run: test runs of several build trees may share the folder.
    path = testing::TempDir() + "simnand_file." + std::to_string(getpid());
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    if (fd >= 0) ::close(fd);
    std::remove(path.c_str());
    std::remove((path + ".saved").c_str());
  }
  std::string path;
  int fd = -1;
};

TEST_F(SimNandFile, TheMappedFileEndsAsTheRawDump) {
  SimNand dev(nullptr, kSmall);
  const Bytes a = Pattern(0x11), b = Pattern(0x22), c = Pattern(0x33);
  dev.WriteRaw(1, a.data());  // held before the file: copied into it
  ASSERT_TRUE(dev.MapFile(fd));
  EXPECT_TRUE(dev.FileMapped());
  Program(dev, 3, b);
  Program(dev, 70, {0x12, 0x34});  // a partial page: the rest stays erased
  Program(dev, 130, c);
  Erase(dev, 2);                   // its bytes stay in the file until it is finished
  ASSERT_TRUE(dev.WriteErased(fd));

  Bytes want(size_t(kSmall.DeviceBytes()), 0xFF);
  std::copy(a.begin(), a.end(), want.begin() + 1 * kPage);
  std::copy(b.begin(), b.end(), want.begin() + 3 * kPage);
  want[70 * kPage] = 0x12, want[70 * kPage + 1] = 0x34;
  const Bytes got = Slurp(fd);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  // Byte for byte what SaveRaw writes of the same device.
  ASSERT_TRUE(dev.SaveRaw(path + ".saved"));
  EXPECT_TRUE(Slurp(path + ".saved") == want);

  // Let go, the file keeps the dump; the device holds nothing, but a page register that stood
  // for a page keeps that page's bytes.
  dev.Command(0x00);
  Addr(dev, 3, 0);
  dev.Command(0x30);
  WaitReady(dev);
  dev.Command(0x00);  // back to data output
  dev.ReleaseFile();
  EXPECT_FALSE(dev.FileMapped());
  EXPECT_FALSE(dev.PageProgrammed(3));
  Bytes reg(kPage);
  dev.DataOutBlock(reg.data(), reg.size());
  EXPECT_EQ(reg, b);
  EXPECT_TRUE(Slurp(fd) == want);
}

TEST_F(SimNandFile, ALoadedDeviceIsTheFileItWasLoadedFrom) {
  SimNand src(nullptr, kSmall);
  const Bytes a = Pattern(0x44);
  Program(src, 0, a);
  Program(src, 255, {0x00});
  ASSERT_TRUE(src.SaveRaw(path + ".saved"));

  SimNand dev(nullptr, kSmall);
  ASSERT_TRUE(dev.MapFile(fd));
  ASSERT_TRUE(dev.LoadRaw(path + ".saved"));
  EXPECT_TRUE(dev.PageProgrammed(0));
  EXPECT_FALSE(dev.PageProgrammed(1));  // all 0xFF: erased
  ASSERT_TRUE(dev.WriteErased(fd));
  EXPECT_TRUE(Slurp(fd) == Slurp(path + ".saved"));
}

// The storage moves into the file while the page register stands for a page of the memory it
// leaves: the register still gives that page's bytes (now the file's), and the file has the page.
TEST_F(SimNandFile, AReadPageOutlivesTheMoveIntoTheFile) {
  SimNand dev(nullptr, kSmall);
  const Bytes a = Pattern(0x21);
  Program(dev, 9, a);
  dev.Command(0x00);
  Addr(dev, 9, 0);
  dev.Command(0x30);
  WaitReady(dev);
  dev.Command(0x00);  // back to data output
  ASSERT_TRUE(dev.MapFile(fd));
  Bytes reg(kPage);
  dev.DataOutBlock(reg.data(), reg.size());
  EXPECT_EQ(reg, a);
  const Bytes file = Slurp(fd);
  ASSERT_EQ(file.size(), size_t(kSmall.DeviceBytes()));
  EXPECT_TRUE(Bytes(file.begin() + 9 * kPage, file.begin() + 10 * kPage) == a);
}

TEST_F(SimNandFile, WithoutAFileTheContentsStayInMemory) {
  SimNand dev(nullptr, kSmall);
  const Bytes a = Pattern(0x55);
  dev.WriteRaw(5, a.data());
  EXPECT_FALSE(dev.MapFile(-1));
  const int read_only = ::open(path.c_str(), O_RDONLY);
  EXPECT_FALSE(dev.MapFile(read_only));  // cannot be sized or written
  ::close(read_only);
  EXPECT_FALSE(dev.FileMapped());
  EXPECT_FALSE(dev.WriteErased(fd));
  Bytes got(kPage);
  dev.ReadRaw(5, got.data());
  EXPECT_EQ(got, a);
  EXPECT_EQ(Slurp(fd).size(), 0u);
}

}  // namespace
