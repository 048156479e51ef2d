#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "WctFixture.h"

namespace {

const ULONG kFdm45 = 0x9d, kFileTrans = 0x63;
const ULONG kNone = 0xFFFFFFFFu;

struct FdmPart {
  ULONG start, size, code, flag, max;  // flag: MRFlag (File Trans: MFlag)
};

// The FDM 4.5 and File Trans schemes on an image that the host reads through a source: the
// blocks of `image`, then the file-system positions at their place, erased everywhere else.
class FdmFixture : public WctFixture {
 protected:
  FdmFixture() { scheme = kFdm45; }
  // Partitions 1 to parts.size(); the others left out (Start -1, CodeFlag 2).
  void SetFdm(const std::vector<FdmPart>& parts, ULONG feature = 1, ULONG version = 0) {
    const bool fdm45 = scheme == kFdm45;
    if (fdm45) {
      host().SetValue("Version", version);
      host().SetValue("Feature set", feature);
    }
    for (ULONG n = 1; n <= 16; ++n) {
      const FdmPart p = n <= parts.size() ? parts[n - 1] : FdmPart{kNone, 0, 2, 0, 0};
      const std::string pre = "MTK Partition " + std::to_string(n);
      host().SetValue(pre + " Start", p.start);
      host().SetValue(pre + " Size", p.size);
      host().SetValue(pre + " CodeFlag", p.code);
      host().SetValue(pre + (fdm45 ? " MRFlag" : " MFlag"), p.flag);
      if (fdm45) host().SetValue(pre + " Max blocks", p.max);
    }
  }
  // The positions of the file-system blocks, in the image at the block after the PatternBlocks.
  void Positions(ULONG at_block, const std::vector<ULONG>& positions) {
    list_at = size_t(at_block) * kBlockBytes;
    list.assign(positions.size() * 4, 0);
    for (size_t l = 0; l < positions.size(); ++l)
      for (int i = 0; i < 4; ++i) list[4 * l + size_t(i)] = UCHAR(positions[l] >> (8 * i));
  }
  void LoadSparse() {
    host().SetImageSource(
        [this](uint64_t off, uint8_t* dst, size_t len) {
          for (size_t i = 0; i < len; ++i) {
            const uint64_t o = off + i;
            dst[i] = o < image.size() ? image[o] : o >= list_at && o < list_at + list.size() ? list[o - list_at] : 0xFF;
          }
        },
        uint64_t(1024) * kBlockBytes, kPage, kPages);
  }
  // In the host's memory when the image holds the positions (pages are then served from it).
  bool Start(ULONG bad_max = 20) {
    if (list_at + list.size() <= image.size()) {
      std::copy(list.begin(), list.end(), image.begin() + long(list_at));
      LoadImage();
    } else {
      LoadSparse();
    }
    return MakeInitialized(scheme, Params(bad_max)) != nullptr && host().Exceptions().empty();
  }
  // The page the scheme hands to socket dut; null when it goes out as the image has it.
  const UCHAR* Served(ULONG blk, ULONG page, int dut) {
    ImagePageInfo info = host().ImageWindow();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, info); }));
    return mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[dut] : nullptr;
  }
  std::vector<UCHAR> ImagePage(ULONG blk, ULONG page) {
    std::vector<UCHAR> p(kPage);
    host().ImageRead(uint64_t(blk) * kBlockBytes + uint64_t(page) * kPage, p.data(), kPage);
    return p;
  }
  // The placement guard's answer over the programmed blocks; the log says why.
  bool Guard() {
    std::vector<UCHAR> scan(1024, 0);
    bool refused = true;
    EXPECT_TRUE(Run([&] { refused = mgr->PlacementGuard(scan.data(), 0, AlgorithmTypes::DEV_OP_PROGRAM); }));
    return refused;
  }
  size_t list_at = 0;
  std::vector<UCHAR> list;
};

class FdmTest : public FdmFixture {};

TEST_F(FdmTest, Registered) {
  ExpectRegistered(kFdm45, "MTK NAND FDM 4.5", "BBMgr_MTK_FDM45");
  ExpectRegistered(kFileTrans, "MTK File Trans format", "BBMgr_MTK");
}

// ---------------------------------------------------------------- Initialize

struct FdmInitCase {
  const char* what;
  ULONG scheme;
  std::vector<FdmPart> parts;
  const char* error;  // nullptr: set up
  ULONG code_partitions;
  bool fs;
  ULONG regions, fs_blocks;
};

class FdmInit : public FdmFixture, public ::testing::WithParamInterface<FdmInitCase> {};

TEST_P(FdmInit, CodePartitionsAndFileSystem) {
  const FdmInitCase& c = GetParam();
  scheme = c.scheme;
  NewImage(4);
  SetFdm(c.parts);
  Positions(600, std::vector<ULONG>(300, 0));
  LoadSparse();
  if (!InitializeRefusing(c.error, c.what)) return;
  EXPECT_EQ(Wct()->m_num_code_partitions, c.code_partitions) << c.what;
  EXPECT_EQ(Wct()->m_bFSExist, c.fs) << c.what;
  EXPECT_EQ(Wct()->m_region_num, c.regions) << c.what;
  EXPECT_EQ(Wct()->m_logical_blk_num, c.fs_blocks) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FdmInit,
    ::testing::Values(
        FdmInitCase{"three code partitions and a file system", kFdm45,
                    {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 2, 1, 0, 0}, {100, 512, 0, 0, 300}}, nullptr, 3, true, 2, 300},
        FdmInitCase{"File Trans: the file system's blocks in its MFlag", kFileTrans,
                    {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {100, 512, 0, 300, 0}}, nullptr, 2, true, 2, 300},
        FdmInitCase{"no code flag 0: the leading code partitions", kFdm45, {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}}, nullptr,
                    2, false, 0, 0},
        FdmInitCase{"a file system left out", kFdm45, {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {kNone, 512, 0, 0, 300}},
                    nullptr, 2, false, 0, 0},
        FdmInitCase{"a flag 2 ends the leading code partitions", kFdm45,
                    {{0, 2, 1, 0, 0}, {2, 2, 2, 0, 0}, {4, 2, 1, 0, 0}, {100, 512, 0, 0, 300}}, nullptr, 1, true, 2, 300},
        FdmInitCase{"a Start at the device end", kFdm45, {{0, 2, 1, 0, 0}, {1024, 1, 1, 0, 0}},
                    "Partition Address exceeds device size.", 0, false, 0, 0},
        FdmInitCase{"a partition running past the device", kFileTrans, {{0, 2, 1, 0, 0}, {1000, 25, 1, 0, 0}},
                    "Partition Address exceeds device size.", 0, false, 0, 0},
        FdmInitCase{"a file system of fewer than 256 blocks", kFdm45,
                    {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {100, 255, 0, 0, 10}},
                    "MTK Partition 3: a file system of 255 blocks gives 0 regions of 244 blocks for its 10 image blocks.",
                    0, false, 0, 0},
        FdmInitCase{"more image blocks than the regions hold", kFdm45,
                    {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {100, 512, 0, 0, 489}},
                    "MTK Partition 3: a file system of 512 blocks gives 2 regions of 244 blocks for its 489 image blocks.",
                    0, false, 0, 0},
        FdmInitCase{"no file system: no positions read", kFdm45, {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 1, 2, 0, 0}},
                    nullptr, 2, false, 0, 0}),
    [](const ::testing::TestParamInfo<FdmInitCase>& i) { return std::to_string(i.index); });

// An image that ends before the positions of its file-system blocks.
TEST_F(FdmTest, PositionsPastTheImage) {
  NewImage(12);
  SetFdm({{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {100, 256, 0, 0, 5}});
  LoadImage();
  ASSERT_NE(Make(scheme, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "MTK Partition 3: the image ends inside the positions of its 5 file-system blocks.");
}

// The code partitions' first blocks and the PatternBlocks are programmed; the blocks between the
// code and the file system, and after the PatternBlocks, are not.
TEST_F(FdmTest, UsageFlags) {
  NewImage(20);
  SetFdm({{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {6, 2, 1, 0, 0}, {10, 512, 0, 0, 4}});
  Positions(16, {0, 1, 2, 3});
  ASSERT_TRUE(Start());
  for (ULONG b : {0u, 1u, 2u, 3u, 4u, 6u, 10u, 13u, 14u, 15u}) EXPECT_TRUE(host().BlockUsed(1, b)) << b;
  for (ULONG b : {8u, 9u, 16u, 17u, 1023u}) EXPECT_FALSE(host().BlockUsed(1, b)) << b;
}

// ---------------------------------------------------------------- the file-system limit

// Three regions from a file system of 768 blocks holding 700: 3 x 244 - 700 = 32 bad blocks
// allowed in them, whatever the scheme's own larger limit.
TEST_F(FdmTest, FileSystemLimitOfThreeRegions) {
  NewImage(4);
  SetFdm({{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {16, 768, 0, 0, 700}});
  std::vector<ULONG> positions(700);
  for (ULONG l = 0; l < 700; ++l) positions[l] = l;
  Positions(16 + 700 + 3, positions);
  ASSERT_TRUE(Start(40));
  std::vector<ULONG> bad32, bad33;
  for (ULONG b = 0; b < 32; ++b) bad32.push_back(100 + 3 * b);
  bad33 = bad32;
  bad33.push_back(700);
  ASSERT_EQ(Scan({bad32, bad33}), 0);
  EXPECT_TRUE(Logged("Found too many bad blocks in FS area: 33, on DUT3, max allowed is 32 \n"));
  EXPECT_FALSE(host().SocketFailed(1));
  EXPECT_TRUE(host().SocketFailed(2));
  // DUT 1: region 0 holds 244 - 32 = 212 blocks, position 212 is region 1's first.
  EXPECT_EQ(Dev(0, 16 + 212), 272u + 1);
  EXPECT_EQ(Wct()->m_BadBlksInRegion[0][0], 32u);
}

// A position past the last region fails the socket; the region arrays are never read past.
TEST_F(FdmTest, PositionPastTheLastRegion) {
  NewImage(4);
  SetFdm({{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {16, 256, 0, 0, 3}});
  Positions(16 + 3 + 1, {0, 1, 243});
  ASSERT_TRUE(Start());
  ASSERT_EQ(Scan({{}, {20}}), 0);
  EXPECT_TRUE(Logged("File system block 2 at position 243 lies past the last region on DUT3 \n"));
  EXPECT_FALSE(host().SocketFailed(1));
  // The position gives the region; the blocks take its second, third, ... good block in order.
  EXPECT_EQ(Devs(0, 16, 4), (std::vector<ULONG>{17, 18, 19, 16}));
}

// ---------------------------------------------------------------- code placement

struct RowCase {
  const char* what;
  ULONG feature;
  std::vector<FdmPart> parts;  // then a file system from image block 40
  std::vector<ULONG> bad;
  std::vector<ULONG> devs;  // image blocks 0 to 9
};

class FdmRow : public FdmFixture, public ::testing::WithParamInterface<RowCase> {};

TEST_P(FdmRow, CodeArea) {
  const RowCase& c = GetParam();
  NewImage(12);
  std::vector<FdmPart> parts = c.parts;
  parts.push_back({40, 256, 0, 0, 2});
  SetFdm(parts, c.feature);
  Positions(40 + 2 + 1, {0, 1});
  ASSERT_TRUE(Start());
  ASSERT_EQ(Scan({c.bad}), 0);
  EXPECT_EQ(Devs(0, 0, 10), c.devs) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FdmRow,
    ::testing::Values(
        RowCase{"feature bit 0: skip placement", 1,
                {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 0, 5}, {8, 2, 1, 0, 0}}, {3}, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}},
        RowCase{"no Max blocks: skip placement", 0,
                {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 0, 0}, {8, 2, 1, 0, 0}, {10, 1, 1, 0, 0}},
                {3},
                {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}},
        // Partition 3 reserves five from its first block (4): partition 4 from 9; the block
        // between them (7) no rule places.
        RowCase{"a fixed row", 0,
                {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 0, 5}, {8, 2, 1, 0, 0}}, {3},
                {0, 1, 2, 4, 5, 6, 7, 1023, 10, 11}},
        RowCase{"a left-out partition takes no place in the row", 0,
                {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 0, 5}, {kNone, 2, 1, 0, 0}, {8, 2, 1, 0, 0}}, {},
                {0, 1, 2, 3, 4, 5, 6, 1023, 9, 10}}),
    [](const ::testing::TestParamInfo<RowCase>& i) { return std::to_string(i.index); });

// Layouts the placement leaves with two image blocks on one device block: the placement guard
// fails the socket with a line naming it and the blocks.
struct GuardCase {
  const char* what;
  ULONG feature;
  std::vector<FdmPart> parts;  // then a file system from image block 12, device block 12
  std::vector<ULONG> bad;
  const char* line;
  bool every_socket;  // the layout itself, not a socket's bad blocks
};

class FdmGuard : public FdmFixture, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(FdmGuard, FailsTheSocket) {
  const GuardCase& c = GetParam();
  NewImage(12);
  for (size_t i = 0; i < image.size(); ++i) image[i] = UCHAR(i);  // every block holds data
  std::vector<FdmPart> parts = c.parts;
  parts.push_back({12, 256, 0, 0, 2});
  SetFdm(parts, c.feature);
  Positions(12 + 2 + 1, {0, 1});
  ASSERT_TRUE(Start());
  ASSERT_EQ(Scan({{}, c.bad}), 0);
  EXPECT_EQ(Guard(), c.every_socket) << c.what;  // true: no socket left
  EXPECT_TRUE(Logged(c.line)) << c.what;
  EXPECT_TRUE(host().SocketFailed(2)) << c.what;
  EXPECT_EQ(host().SocketFailed(1), c.every_socket) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FdmGuard,
    ::testing::Values(
        // Code blocks 0 to 11 by skip placement past a bad block reach device block 12, the
        // file system's PatternBlock.
        GuardCase{"code pushed into the file system", 1, {{0, 6, 1, 0, 0}, {6, 6, 1, 0, 0}}, {5},
                  "Skt3: image blocks 11 and 14 both land on device block 12\n", false},
        // Partition 3 (two blocks from device block 4, Max blocks 1) runs into partition 4.
        GuardCase{"a fixed partition past its Max blocks", 0,
                  {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 2, 1, 0, 1}, {6, 2, 1, 0, 0}}, {},
                  "Skt1: image blocks 5 and 6 both land on device block 5\n", true},
        // Blocks 6 and 7 lie between partitions 3 and 4: no rule places them.
        GuardCase{"gap blocks between fixed partitions", 0,
                  {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 2, 1, 0, 4}, {8, 2, 1, 0, 0}}, {},
                  "Skt1: image blocks 6 and 7 both land on device block 1023\n", true}),
    [](const ::testing::TestParamInfo<GuardCase>& i) { return std::to_string(i.index); });

// ---------------------------------------------------------------- pages

// Feature bit 0 set: the boot header at image block 0 (its first partition's blocks below
// Size[0]), form A in the last page of partition 2's first block, tables of ENFB partitions.
TEST_F(FdmTest, FormAPagesAndBootHeader) {
  NewImage(15);
  for (size_t i = 0; i < image.size(); ++i) image[i] = UCHAR(i * 13 + 1);
  SetFdm({{0, 3, 1, 0, 0}, {3, 2, 1, 1, 0}, {5, 2, 1, 2, 0}, {7, 3, 1, 1, 0}, {12, 256, 0, 0, 1}}, 1, 0);
  Positions(12 + 1 + 1, {0});
  ASSERT_TRUE(Start());
  ASSERT_EQ(Scan({{}, {1, 8}}), 0);
  const UCHAR* boot = Served(0, 0, 1);
  ASSERT_NE(boot, nullptr);
  for (ULONG c = 0; c < 8; ++c)
    for (ULONG k = 1; k <= 6; ++k)
      EXPECT_EQ(boot[64 * c + 50 + 2 * (k - 1)] | boot[64 * c + 51 + 2 * (k - 1)] << 8, k < 3 ? Dev(1, k) : 0) << k;
  const UCHAR* list = Served(3, kPages - 1, 1);
  ASSERT_NE(list, nullptr);
  for (ULONG k = 0; k < 10; ++k) {
    const ULONG p = k + 1;
    const ULONG want = p < 4 ? Dev(1, std::vector<ULONG>{0, 3, 5, 7}[p]) : 0;
    EXPECT_EQ(GetLE32(list + 16 * k + 8), want) << k;
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list + 12), 4), "ENFB");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list + 16 + 12), 4), "RESB");
  EXPECT_EQ(GetLE32(list + 160), 3u);
  // Partition 4 (ENFB): its table lists image blocks 8 to 10, the last the block after it.
  const UCHAR* table = Served(7, 0, 1);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ((std::vector<ULONG>{GetLE32(table), GetLE32(table + 4), GetLE32(table + 8)}),
            (std::vector<ULONG>{Dev(1, 8), Dev(1, 9), Dev(1, 10)}));
  EXPECT_EQ(GetLE32(table + 12), GetLE32(&image[7 * kBlockBytes + 12]));
  // The PatternBlock's page 0 is its own image page with the region's bad blocks + 12.
  const UCHAR* pattern = Served(13, 0, 1);
  ASSERT_NE(pattern, nullptr);
  const std::vector<UCHAR> own = ImagePage(13, 0);
  EXPECT_EQ(GetLE32(pattern + 64), 12u);
  EXPECT_EQ(GetLE32(pattern + 320), 12u);
  EXPECT_TRUE(std::equal(own.begin(), own.begin() + 64, pattern));
  EXPECT_EQ(Served(13, 1, 1), nullptr);
}

// Feature bit 0 clear: the ListHeader, Space and List (form B) pages in partition 2's first block.
TEST_F(FdmTest, FormBPages) {
  NewImage(15);
  SetFdm({{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 2, 1, 1, 3}, {7, 2, 1, 0, 0}, {12, 256, 0, 0, 1}}, 0, 2);
  Positions(12 + 1 + 1, {0});
  ASSERT_TRUE(Start());
  ASSERT_EQ(Scan({{}}), 0);
  const UCHAR* hdr = Served(2, 0, 0);
  ASSERT_NE(hdr, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hdr), 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
  const UCHAR* space = Served(2, 1, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(GetLE32(space + 4), 2u);
  EXPECT_EQ((std::vector<ULONG>{GetLE32(space + 8), GetLE32(space + 12), GetLE32(space + 16)}),
            (std::vector<ULONG>{4, 5, 6}));
  EXPECT_EQ(std::vector<UCHAR>(space + 128, space + 144), std::vector<UCHAR>(16, 0xFF));
  const UCHAR* list = Served(2, 2, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ((std::vector<ULONG>{GetLE32(list + 8), GetLE32(list + 24), GetLE32(list + 40)}),
            (std::vector<ULONG>{4, 7, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list + 12), 4), "ENFB");
  EXPECT_EQ(GetLE32(list + 160), 2u);
  EXPECT_EQ(Served(2, 3, 0), nullptr);
}

// A partition of exactly 512 blocks (a page's worth of entries): one full table page, one
// served page without entries, then the image's pages.
TEST_F(FdmTest, TableOfExactlyOnePage) {
  NewImage(4);
  scheme = kFileTrans;
  SetFdm({{0, 2, 1, 0, 0}, {2, 512, 1, 1, 0}});
  ASSERT_TRUE(Start());
  ASSERT_EQ(Scan({{}, {100}}), 0);
  const UCHAR* full = Served(2, 0, 1);
  ASSERT_NE(full, nullptr);
  for (ULONG j = 0; j < 512; ++j) ASSERT_EQ(GetLE32(full + 4 * j), Dev(1, 3 + j)) << j;
  const UCHAR* empty = Served(2, 1, 1);
  ASSERT_NE(empty, nullptr);
  const std::vector<UCHAR> own = ImagePage(2, 1);
  EXPECT_TRUE(std::equal(own.begin(), own.begin() + kMain, empty));
  EXPECT_EQ(Served(2, 2, 1), nullptr);
}

// The File Trans traces; FDM 4.5 prints its constructor's line only.
TEST_F(FdmTest, TraceLines) {
  for (ULONG id : {kFdm45, kFileTrans}) {
    scheme = id;
    NewImage(19);
    SetFdm({{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {16, 256, 0, 1, 1}});
    Positions(16 + 1 + 1, {0});
    platform().ClearConsole();
    ASSERT_TRUE(Start());
    ASSERT_EQ(Scan({{}, {16}}), 0);
    ASSERT_NE(Served(17, 0, 1), nullptr);
    const std::string out = platform().Console();
    const std::string ctor = id == kFdm45 ? "BBMgr_MTK_FDM45: ctor\n" : "BBMgr_MTK: ctor\n";
    EXPECT_NE(out.find(ctor), std::string::npos) << out;
    const std::vector<std::string> lines = {"m_region_num = 1, m_logical_blk_num = 1, m_Codepart_num = 2\n",
                                            "nBlk = 4, m_FS_Start = 16\n", "nBlk = 18, m_dev_blocks = 1024\n",
                                            "m_BadBlksInRegion[1][0] = 1\n", "Make Pattern blk 17 ==> 17\n",
                                            "m_BadBlksInRegion[1][0] = 1 (13)\n"};
    for (const std::string& l : lines)
      EXPECT_EQ(out.find(l) != std::string::npos, id == kFileTrans) << id << ": " << l << out;
  }
}

}  // namespace
