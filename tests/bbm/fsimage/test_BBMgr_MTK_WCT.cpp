#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WctFixture.h"

namespace {

class WctTest : public WctFixture {};

TEST_F(WctTest, Registered) { ExpectRegistered(kId, "MTK WCT/SE2/CS5 Style", "BBMgr_MTK_WCT"); }

// ---------------------------------------------------------------- parameter errors

struct ParamError {
  const char* what;
  std::function<void(WctFixture&)> setup;  // on top of a mode-3 job with two code partitions
  std::string message;
};

class WctParamErrors : public WctFixture, public ::testing::WithParamInterface<ParamError> {
 public:
  void Value(const std::string& name, ULONG v) { host().SetValue(name, v); }
  using WctFixture::image;
  using WctFixture::PutRegion;
  using WctFixture::Put32;
  using WctFixture::SetParts;
};

TEST_P(WctParamErrors, InitializeRefuses) {
  NewImage(12);
  host().SetValue("Feature set", 3);
  SetParts({{2, 4, 0, 0}, {6, 3, 0, 0}});
  GetParam().setup(*this);
  LoadImage();
  ASSERT_NE(Make(kId, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, GetParam().message);
  // Nothing of the host's block map has changed.
  for (ULONG b = 0; b < 12; ++b) EXPECT_TRUE(host().BlockUsed(1, b)) << b;
}

using F = WctParamErrors;
const size_t kBlk = WctFixture::kBlockBytes;
// FMD version 5 in mode 1: code partitions 0 to 3, the file system a disk from block 8.
void Fmd5Job(WctFixture& f) {
  auto& t = static_cast<F&>(f);
  t.Value("FMD Version", 0x500);
  t.Value("Feature set", 1);
  t.SetParts({{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 1, 0, 0}, {8, 3, 0x04, 0}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WctParamErrors,
    ::testing::Values(
        ParamError{"feature mode 0", [](WctFixture& f) { static_cast<F&>(f).Value("Feature set", 0x14); },
                   "Feature set 0x14 gives feature mode 0, which places no code block: use 1, 2 or 3."},
        ParamError{"no partitions", [](WctFixture& f) { static_cast<F&>(f).Value("Max Partitions", 0); },
                   "Image Error: Number of Partitions set to 0."},
        ParamError{"17 partitions", [](WctFixture& f) { static_cast<F&>(f).Value("Max Partitions", 17); },
                   "Max Partitions exceeds the 16 partitions the scheme holds."},
        ParamError{"start beyond the device",
                   [](WctFixture& f) { static_cast<F&>(f).Value("MTK Partition 1 Start", 1025); },
                   "Partition Address exceeds device size."},
        ParamError{"mode 2 with one code partition",
                   [](WctFixture& f) {
                     static_cast<F&>(f).Value("Feature set", 2);
                     static_cast<F&>(f).Value("Max Partitions", 1);
                   },
                   "Max Partitions: feature mode 2 needs at least 2 code partitions, the job gives 1."},
        ParamError{"mode 1 without a file-system partition",
                   [](WctFixture& f) { static_cast<F&>(f).Value("Feature set", 1); },
                   "Max Partitions: feature mode 1 needs at least 3 code partitions, the job gives 0."},
        ParamError{"mode 1, a U-image needs one more",
                   [](WctFixture& f) {
                     static_cast<F&>(f).Value("Feature set", 1);
                     static_cast<F&>(f).SetParts({{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0x10, 0}, {4, 1, 0x04, 0}});
                   },
                   "Max Partitions: feature mode 1 needs at least 4 code partitions with a U-image, the job gives 3."},
        ParamError{"U-image not last",
                   [](WctFixture& f) {
                     static_cast<F&>(f).Value("Feature set", 1);
                     static_cast<F&>(f).SetParts(
                         {{1, 1, 0, 0}, {2, 1, 0x10, 0}, {3, 1, 0, 0}, {4, 1, 0x10, 0}, {5, 1, 0x04, 0}});
                   },
                   "U-Image is not the last code image"},
        ParamError{"ex-header past its block",
                   [](WctFixture& f) {
                     Fmd5Job(f);
                     static_cast<F&>(f).Value("Ex-Header Addr", 64 * 2048 - 100);
                   },
                   "Ex-Header Addr 0x1FF9C: the 128-byte ex-header runs past the end of its block."},
        ParamError{"FMD 5 file system in mode 3",
                   [](WctFixture& f) {
                     static_cast<F&>(f).Value("FMD Version", 0x500);
                     static_cast<F&>(f).Value("FielSystem Start Block", 9);
                   },
                   "Feature set 0x3: an FMD Version 0x500 file system is laid out in feature mode 1 only."},
        ParamError{"FMD 4 count past the image",
                   [](WctFixture& f) {
                     static_cast<F&>(f).Value("FielSystem Start Block", 9);
                     static_cast<F&>(f).Value("Map Table Offset", 12 * kBlk);
                   },
                   "Map Table Offset 0x18C000 lies past the end of the image."},
        ParamError{"FMD 4 positions past the image",
                   [](WctFixture& f) {
                     static_cast<F&>(f).Value("FielSystem Start Block", 9);
                     static_cast<F&>(f).Value("FileSystem Physical number of Blocks", 256);
                     static_cast<F&>(f).Value("Map Table Offset", 12 * kBlk - 8);
                     static_cast<F&>(f).Put32(12 * kBlk - 8, 2);
                   },
                   "Map Table Offset 0x18BFF8: the image ends inside the list of 2 file-system blocks."},
        ParamError{"FMD 4 table in the first page",
                   [](WctFixture& f) {
                     static_cast<F&>(f).Value("FielSystem Start Block", 9);
                     static_cast<F&>(f).Value("Map Table Offset", 100);
                     static_cast<F&>(f).Put32(100, 0);
                   },
                   "Map Table Offset 0x64 lies in the image's first page: no pattern page precedes it."},
        ParamError{"FMD 4 regions past the device",
                   [](WctFixture& f) {
                     static_cast<F&>(f).Value("FielSystem Start Block", 9);
                     static_cast<F&>(f).Value("FielSystem Start Physical Block", 600);
                     static_cast<F&>(f).Value("FileSystem Physical number of Blocks", 512);
                     static_cast<F&>(f).Value("Map Table Offset", 5000);
                     static_cast<F&>(f).Put32(5000, 0);
                   },
                   "FileSystem Physical number of Blocks 512 from block 600 exceeds device size."},
        ParamError{"FMD 4 file system past the device",
                   [](WctFixture& f) {
                     static_cast<F&>(f).Value("FielSystem Start Block", 1000);
                     static_cast<F&>(f).Value("FileSystem Physical number of Blocks", 768);
                     static_cast<F&>(f).Value("Map Table Offset", 5000);
                     static_cast<F&>(f).Put32(5000, 22);
                   },
                   "FielSystem Start Block 1000: the file system's 22 blocks and 3 PatternBlocks exceed device size."},
        ParamError{"FMD 5 GroupNum 0",
                   [](WctFixture& f) {
                     Fmd5Job(f);
                     static_cast<F&>(f).PutRegion(8, {0, 0, 4, 1}, {1, 2, 3, 4});
                   },
                   "Region 0 at image block 8: GroupNum 0x0 is not 1 to 8."},
        ParamError{"FMD 5 erased header",
                   [](WctFixture& f) { Fmd5Job(f); }, "Region 0 at image block 8: GroupNum 0xFFFFFFFF is not 1 to 8."},
        ParamError{"FMD 5 second region GroupNum 9",
                   [](WctFixture& f) {
                     Fmd5Job(f);
                     static_cast<F&>(f).PutRegion(8, {0, 1, 1, 0}, {5});
                     static_cast<F&>(f).PutRegion(9, {0, 9, 1, 0}, {5});
                   },
                   "Region 1 at image block 9: GroupNum 0x9 is not 1 to 8."},
        ParamError{"FMD 5 more data blocks than the list",
                   [](WctFixture& f) {
                     Fmd5Job(f);
                     static_cast<F&>(f).PutRegion(8, {0, 1, 1, 2}, {5});
                   },
                   "Region 0 at image block 8: DataBlknum 2 exceeds PhysicalBlkNum 1."},
        ParamError{"FMD 5 region past the device",
                   [](WctFixture& f) {
                     Fmd5Job(f);
                     static_cast<F&>(f).PutRegion(8, {2000, 1, 1, 1}, {5});
                   },
                   "Region 0 at image block 8: its table block 0x7D0 on and 1 data blocks run past the device end."}),
    [](const ::testing::TestParamInfo<ParamError>& i) { return std::to_string(i.index); });

// ---------------------------------------------------------------- code placement, FMD version 4

// Mode 3: every block from the first partition on by skip placement from device block 0.
TEST_F(WctTest, Mode3SkipsFromTheFirstPartition) {
  NewImage(12);
  host().SetValue("Feature set", 3);
  SetParts({{2, 3, 0, 0}, {5, 4, 0, 0}});
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{1, 3}, {}}), 0);
  EXPECT_EQ(Devs(0, 2, 7), (std::vector<ULONG>{0, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Devs(1, 2, 7), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Dev(0, 0), 1023u);  // header blocks are not placed
  EXPECT_FALSE(host().BlockUsed(1, 0));
  EXPECT_FALSE(host().BlockUsed(1, 1));
  EXPECT_TRUE(host().BlockUsed(1, 8));
  EXPECT_FALSE(host().BlockUsed(1, 9));  // after the last partition's data
  EXPECT_FALSE(host().BlockUsed(1, 1023));
}

// Mode 2: skip placement up to the first partition from 2 on with Max Blks, then a fixed row.
TEST_F(WctTest, Mode2PlacesAFixedRowAfterTheFirstReservedPartition) {
  NewImage(14);
  host().SetValue("Feature set", 2);
  SetParts({{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 3, 0, 6}, {8, 2, 0, 0}, {10, 2, 0, 0}});
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{3}, {3, 12}}), 0);
  // Skip area 1..4 on 0,1,2,4; partition 2 right after (5); partition 3 at 5 + 6 = 11;
  // partition 4 right after partition 3's last block.
  EXPECT_EQ(Devs(0, 1, 11), (std::vector<ULONG>{0, 1, 2, 4, 5, 6, 7, 11, 12, 13, 14}));
  EXPECT_EQ(Devs(1, 1, 11), (std::vector<ULONG>{0, 1, 2, 4, 5, 6, 7, 11, 13, 14, 15}));
}

// Mode 1: five device positions stay free before partition 3; FMD version 4 file systems are
// refused on every socket.
TEST_F(WctTest, Mode1LeavesFivePositionsAndRefusesFmd4) {
  NewImage(12);
  host().SetValue("Feature set", 1);
  SetParts({{1, 2, 0, 0}, {3, 1, 0, 0}, {4, 1, 0, 0}, {5, 2, 0, 0}, {7, 4, 0x04, 0}});
  ASSERT_TRUE(Init());
  EXPECT_EQ(Scan({{}, {2}}), 1);  // no socket is left: the host refuses the last failure
  EXPECT_EQ(Devs(0, 1, 6), (std::vector<ULONG>{0, 1, 2, 3, 9, 10}));
  EXPECT_EQ(Devs(1, 1, 6), (std::vector<ULONG>{0, 1, 3, 4, 10, 11}));
  for (int dut = 1; dut <= 4; ++dut) EXPECT_TRUE(host().SocketFailed(dut)) << dut;
  EXPECT_EQ(std::count(host().EventLog().begin(), host().EventLog().end(), "Format 3 does not use FMD4x \n"), 4);
}

// ---------------------------------------------------------------- FMD version 4 regions

class WctFmd4 : public WctFixture {
 protected:
  // Mode 3, code partitions on image blocks 1 to 4, file system from image block 10 with the
  // given positions; two regions from device block 100. The count and positions lie in block 6,
  // the pattern page just before them.
  void Job(const std::vector<ULONG>& positions, ULONG regions = 2, ULONG fs_p = 100) {
    NewImage(20);
    host().SetValue("Feature set", 3);
    SetParts({{1, 2, 0, 0}, {3, 2, 0, 0}});
    host().SetValue("FielSystem Start Block", 10);
    host().SetValue("FielSystem Start Physical Block", fs_p);
    host().SetValue("FileSystem Physical number of Blocks", 256 * regions);
    const size_t at = 6 * kBlockBytes + kPage;
    host().SetValue("Map Table Offset", ULONG(at));
    Put32(at, ULONG(positions.size()));
    for (size_t l = 0; l < positions.size(); ++l) Put32(at + 4 + 4 * l, positions[l]);
  }
};

TEST_F(WctFmd4, BlocksGoToTheirRegionsPatternBlocksFirst) {
  Job({0, 1, 241, 242});
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{100, 102}, {}, {357}}), 0);
  // DUT 1: region 0 holds 244 - 2 = 242 blocks, so position 242 is region 1's first block.
  EXPECT_EQ(Devs(0, 10, 4), (std::vector<ULONG>{103, 104, 105, 357}));
  EXPECT_EQ(Devs(0, 14, 2), (std::vector<ULONG>{101, 356}));
  EXPECT_EQ(Wct()->m_BadBlksInRegion[0][0], 2u);
  // Without bad blocks region 0 holds 244: position 242 stays in it.
  EXPECT_EQ(Devs(1, 10, 6), (std::vector<ULONG>{101, 102, 103, 104, 100, 356}));
  EXPECT_TRUE(host().BlockUsed(1, 14));
  EXPECT_TRUE(host().BlockUsed(1, 15));
  EXPECT_FALSE(host().BlockUsed(1, 16));
  EXPECT_FALSE(host().BlockUsed(1, 5));  // between the code and the file system
}

TEST_F(WctFmd4, FailuresNameTheSocket) {
  std::vector<ULONG> many(240);
  for (ULONG l = 0; l < 240; ++l) many[l] = l;
  Job(many, 1, 100);
  ASSERT_TRUE(Init());
  // DUT 2: five bad blocks in the region, four allowed; DUT 3: a position past the last region.
  ASSERT_EQ(Scan({{}, {100, 101, 102, 103, 104}, {}, {}}), 0);
  EXPECT_TRUE(Logged("Found too many bad blocks in FS area: 5, on DUT3, max allowed is 4 \n"));
  EXPECT_FALSE(host().SocketFailed(1));
  EXPECT_TRUE(host().SocketFailed(2));

  Job({0, 243}, 1, 100);
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{}, {}, {150}}), 0);  // region 0 holds 243 blocks on DUT 3
  EXPECT_TRUE(Logged("File system block 1 at position 243 lies past the last region on DUT2 \n"));
  EXPECT_FALSE(host().SocketFailed(1));

  Job({0}, 1, 9);  // the code area (image blocks 1 to 9) ends on device block 9 on DUT 1, 8 elsewhere
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{2}}), 0);
  EXPECT_TRUE(Logged("FS Image start after 9, on DUT4, currently 9 \n"));
  EXPECT_FALSE(Logged("FS Image start after 9, on DUT1, currently 8 \n"));
}

// ---------------------------------------------------------------- FMD version 5

class WctFmd5 : public WctFixture {
 protected:
  void Job(const std::vector<ULONG>& list = {}) { Fmd5RegionJob(list); }
  std::vector<MTKRemapRecord> Records(int dut) {
    return std::vector<MTKRemapRecord>(Wct()->m_remap_data[dut], Wct()->m_remap_data[dut] + 3);
  }
};

TEST_F(WctFmd5, CodeAreaFromTheImageList) {
  Job();
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{}, {3}}), 0);
  EXPECT_EQ(Devs(0, 1, 6), (std::vector<ULONG>{0, 1, 2, 3, 4, 10}));  // five entries skipped before partition 3
  EXPECT_EQ(Devs(1, 1, 6), (std::vector<ULONG>{0, 1, 2, 4, 5, 11}));
  EXPECT_EQ(std::vector<ULONG>(Wct()->m_dwListIndexMap[1] + 3, Wct()->m_dwListIndexMap[1] + 7),
            (std::vector<ULONG>{2, 4, 5, 11}));
  EXPECT_EQ(Wct()->m_dwListIndexMap[1][1], 0xFFFFFFFFu);  // partition 0 records no list index
  EXPECT_FALSE(host().BlockUsed(1, 7));
  EXPECT_FALSE(host().BlockUsed(1, 8));
  EXPECT_TRUE(host().BlockUsed(1, 9));
  EXPECT_FALSE(host().BlockUsed(1, 13));  // after the last region
  EXPECT_FALSE(host().BlockUsed(1, 1023));
}

TEST_F(WctFmd5, BadHomesTakeTheSparesOfTheirGroup) {
  Job();
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{}, {}, {200, 201, 210}, {216}}), 0);
  EXPECT_EQ(Devs(0, 9, 4), (std::vector<ULONG>{216, 200, 201, 202}));
  // DUT 3: home 200 (group 0) takes entry 5 (210, bad) and then entry 8 (213): two records, the
  // later row 4; home 201 (group 1) passes over entry 5 and takes entry 6 (211).
  EXPECT_EQ(Devs(2, 9, 4), (std::vector<ULONG>{216, 213, 211, 202}));
  const std::vector<MTKRemapRecord> r = Records(2);
  ASSERT_EQ(Wct()->m_remap_cnt[2], 3u);
  EXPECT_EQ((std::vector<int>{r[0].region, r[0].data_idx, r[0].group, r[0].next_row, r[0].row}),
            (std::vector<int>{0, 0, 0, 3, 2}));
  EXPECT_EQ((std::vector<int>{r[1].data_idx, r[1].group, r[1].next_row, r[1].row}), (std::vector<int>{0, 0, 5, 4}));
  EXPECT_EQ((std::vector<int>{r[2].data_idx, r[2].group, r[2].next_row, r[2].row}), (std::vector<int>{1, 1, 4, 3}));
  // DUT 4: the table block is the highest good group-0 entry: 216 is bad, 215 is group 1.
  EXPECT_EQ(Dev(3, 9), 214u);
}

TEST_F(WctFmd5, SearchesEndWithTheSocket) {
  Job();
  ASSERT_TRUE(Init());
  // DUT 1: no group-0 entry left above entry 5; DUT 2: group 1 has no good spare;
  // DUT 4: partition 0's last block (17) is not in the list.
  ASSERT_EQ(Scan({{216, 214, 213}, {201, 211, 212, 215}, {}, Range(1, 16)}), 0);
  EXPECT_TRUE(Logged("Found too many bad blocks on DUT4, Can not allocate FS remap block \n"));
  EXPECT_TRUE(Logged("Region 0 has no spare block left in group 1 for data block 1 on DUT3 \n"));
  EXPECT_TRUE(Logged("Block list has no entry for block 17, the last of partition 0, on DUT1 \n"));
  EXPECT_TRUE(host().SocketFailed(1));
  EXPECT_TRUE(host().SocketFailed(2));
  EXPECT_FALSE(host().SocketFailed(3));
  EXPECT_TRUE(host().SocketFailed(4));
  EXPECT_EQ(Dev(1, 12), 1023u);  // placement stopped at the failure
}

TEST_F(WctFmd5, HomeGroupMustBeBelowGroupNum) {
  std::vector<ULONG> list;
  for (ULONG e = 0; e < 12; ++e) list.push_back((200 + e) * 256 + (e == 1 ? 5 : 0));
  Job(list);
  host().SetValue("FielSystem Start Physical Block", 201);
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{200}, {201}}), 0);
  EXPECT_TRUE(Logged("Region 0: the bad home of data block 1 is in group 5, not below GroupNum 2, on DUT3 \n"));
  // A first data block below "FielSystem Start Physical Block" fails the socket too, which
  // goes on with its placement; DUT 1's block went to the spare 205.
  EXPECT_TRUE(Logged("FS Image start after 201, on DUT2, currently 200 \n"));
  EXPECT_FALSE(host().SocketFailed(1));
  EXPECT_EQ(Dev(0, 10), 205u);
  EXPECT_EQ(Dev(2, 12), 202u);
}

// Without a file system FMD version 5 places the code area from the list in any mode, and
// the list pages record list indices.
TEST_F(WctFmd5, CodeListInMode3) {
  NewImage(9);
  host().SetValue("FMD Version", 0x500);
  host().SetValue("Feature set", 3);
  SetParts({{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 1, 0, 0}, {6, 1, 0, 0}});
  host().SetValue("Map Table Offset", 8 * kPages * kMain);
  for (ULONG i = 0; i < 16; ++i) PutMain32(8 * kPages * kMain + 4 + 4 * i, 100 + i);
  PutMain32(8 * kPages * kMain + 4 + 4 * 1, 1);  // partition 0's last block on the reference device
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{}, {103}}), 0);
  EXPECT_EQ(Devs(0, 1, 6), (std::vector<ULONG>{0, 1, 102, 103, 104, 110}));
  EXPECT_EQ(Devs(1, 1, 6), (std::vector<ULONG>{0, 1, 102, 104, 105, 111}));
  EXPECT_FALSE(host().BlockUsed(1, 7));
  ImagePageInfo info = host().ImageWindow();
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(3, kPages - 1, mode, data, info); }));
  ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ((std::vector<ULONG>{GetLE32(data[1] + 16 + 8), GetLE32(data[1] + 32 + 8), GetLE32(data[1] + 160)}),
            (std::vector<ULONG>{5, 11, 3}));
}

// An ex-header that ends at its page's end lies in that page only: the next page is the image's.
TEST_F(WctFmd5, ExHeaderEndingAtThePageEnd) {
  Job();
  host().SetValue("Ex-Header Block", 3 | 4u << 16);
  host().SetValue("Ex-Header Addr", kMain - 128);
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{}}), 0);
  ImagePageInfo info = host().ImageWindow();
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  for (ULONG blk : {3u, 4u}) {
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(blk, 1, mode, data, info); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON) << blk;
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(blk, 0, mode, data, info); }));
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT) << blk;
    // The record from block 3's bytes, partition 1's list indices 2 and 3 at 32, 36 and 72.
    const UCHAR* rec = data[0] + kMain - 128;
    EXPECT_EQ(GetLE32(rec + 32), 2u);
    EXPECT_EQ(GetLE32(rec + 36), 3u);
    EXPECT_EQ(GetLE32(rec + 72), 3u);
    EXPECT_EQ(GetLE32(rec + 40), GetLE32(&image[3 * kBlockBytes + kMain - 128 + 40]));
    EXPECT_TRUE(std::equal(data[0], data[0] + kMain - 128, &image[blk * kBlockBytes])) << blk;
  }
}

// A list that the image ends in: three words, for partitions 0 and 1 of two blocks each.
TEST_F(WctFmd5, ListEndsWithTheImage) {
  Job();
  const ULONG at = 16 * kPages * kMain - 16;
  host().SetValue("Map Table Offset", at);
  for (ULONG i = 0; i < 3; ++i) PutMain32(at + 4 + 4 * i, i);
  ASSERT_TRUE(Init());
  EXPECT_EQ(Scan({{}, {}, {}, {2}}), 1);  // every socket fails: the host refuses the last one
  EXPECT_TRUE(Logged("Block list ends before block 1 of partition 1 is placed on DUT4 \n"));
  EXPECT_TRUE(Logged("Block list ends before block 0 of partition 1 is placed on DUT1 \n"));
}

// Two data blocks with one home: more records than bad blocks the socket may have.
TEST_F(WctFmd5, RecordsBeyondTheArray) {
  std::vector<ULONG> list;
  for (ULONG e = 0; e < 12; ++e) list.push_back((e == 1 ? 200 : 200 + e) * 256 + e % 2 * 0);
  Job(list);
  ASSERT_TRUE(Init(1));
  ASSERT_EQ(Scan({{}, {200}}), 0);
  EXPECT_TRUE(Logged("Region 0: more than 1 replaced blocks on DUT3 \n"));
  EXPECT_TRUE(host().SocketFailed(2));
}

// A fixed row that runs past the device fails the sockets whose programmed blocks it leaves out.
TEST_F(WctTest, RowPastTheDevice) {
  NewImage(12);
  host().SetValue("Feature set", 2);
  SetParts({{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 3, 0, 1020}, {8, 2, 0, 0}});
  ASSERT_TRUE(Init());
  EXPECT_EQ(Scan({{}, {}}), 1);  // every socket fails: the host refuses the last one
  EXPECT_TRUE(Logged("Image block 8 does not fit on the device on DUT4 \n"));
  EXPECT_EQ(Dev(0, 8), 1023u);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- block tables

struct TableCase {
  const char* what;
  ULONG page;
  bool served;
  ULONG first, count;  // entries: recorded blocks of image blocks first to first + count - 1
};

class WctBlockTable : public WctFixture, public ::testing::WithParamInterface<std::pair<bool, TableCase>> {};

// An ENFB partition of image blocks 5 on: 512 of them in mode 3 (page 0 full, page 1 served
// without entries), 600 in mode 1 with attribute 0x20 (the table from page 1).
TEST_P(WctBlockTable, EntriesPerPage) {
  const bool mode1 = GetParam().first;
  const TableCase& c = GetParam().second;
  NewImage(8);
  if (mode1) {
    host().SetValue("Feature set", 1);
    SetParts({{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 1, 0, 0}, {5, 600, 0x21, 0}, {700, 1, 0x04, 0}});
  } else {
    host().SetValue("Feature set", 3);
    SetParts({{1, 1, 0, 0}, {2, 1, 0, 0}, {5, 512, 0x01, 0}});
  }
  ASSERT_TRUE(Init(20));
  Scan({{}, {}, {}, {7}});
  ImagePageInfo info = host().ImageWindow();
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4];
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(5, c.page, mode, data, info); }));
  const UCHAR* img = &image[(5 * kPages + c.page) * kPage];
  EXPECT_EQ(mode, c.served ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_COMMON) << c.what;
  if (!c.served) return;
  for (int dut = 0; dut < 4; ++dut) {
    for (ULONG j = 0; j < 512; ++j) {
      const ULONG want = j < c.count ? Dev(dut, c.first + j) : GetLE32(img + 4 * j);
      ASSERT_EQ(GetLE32(data[dut] + 4 * j), want) << c.what << " DUT" << dut + 1 << " entry " << j;
    }
    std::vector<UCHAR> spare(img + kMain, img + kPage);
    EXPECT_NE(std::vector<UCHAR>(data[dut] + kMain, data[dut] + kPage), spare) << "spare written";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WctBlockTable,
    ::testing::Values(std::make_pair(false, TableCase{"mode 3, page 0 full", 0, true, 6, 512}),
                      std::make_pair(false, TableCase{"mode 3, page 1 without entries", 1, true, 0, 0}),
                      std::make_pair(false, TableCase{"mode 3, page 2 unchanged", 2, false, 0, 0}),
                      std::make_pair(true, TableCase{"0x20: page 0 unchanged", 0, false, 0, 0}),
                      std::make_pair(true, TableCase{"0x20: page 1 full", 1, true, 6, 512}),
                      std::make_pair(true, TableCase{"0x20: page 2 the rest", 2, true, 518, 88}),
                      std::make_pair(true, TableCase{"0x20: page 3 unchanged", 3, false, 0, 0})),
    [](const ::testing::TestParamInfo<std::pair<bool, TableCase>>& i) { return std::to_string(i.index); });

}  // namespace
