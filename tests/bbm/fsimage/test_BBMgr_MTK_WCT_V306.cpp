#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "WctFixture.h"

namespace {

const ULONG kV306 = 0xb9;
const ULONG kMain = WctFixture::kMain;

class V306Test : public WctFixture {
 protected:
  V306Test() { scheme = kV306; }
  using WctFixture::Init;
  ULONG Rec32(const UCHAR* p) { return GetLE32(p); }
  // The page the scheme hands to each socket; false when it goes out as the image has it.
  bool Served(ULONG blk, ULONG page, UCHAR* data[4]) {
    ImagePageInfo info = host().ImageWindow();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, info); }));
    return mode == BadBlockMgr::DATA_MODE_PER_DUT;
  }
  void Randomize(ULONG blk, unsigned seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < kBlockBytes; ++i) image[blk * kBlockBytes + i] = UCHAR(rng());
  }
};

TEST_F(V306Test, Registered) { ExpectRegistered(kV306, "MTK WCT/SE2/CS5 Style V306", "BBMgr_MTK_WCT_V306"); }

// ---------------------------------------------------------------- Initialize

struct InitCase {
  const char* what;
  ULONG scheme;
  std::vector<WctPart> parts;  // feature mode 1
  const char* error;           // nullptr: set up
  ULONG code_partitions;
  LONG uimage;
};

class V306Init : public WctFixture, public ::testing::WithParamInterface<InitCase> {};

TEST_P(V306Init, CodePartitionsAndImages) {
  const InitCase& c = GetParam();
  scheme = c.scheme;
  NewImage(12);
  host().SetValue("Feature set", 1);
  SetParts(c.parts);
  LoadImage();
  if (!InitializeRefusing(c.error, c.what)) return;
  EXPECT_EQ(Wct()->m_num_code_partitions, c.code_partitions) << c.what;
  EXPECT_EQ(Wct()->m_UImagePartition, c.uimage) << c.what;
}

const std::vector<WctPart> kThree = {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}};
INSTANTIATE_TEST_SUITE_P(
    Cases, V306Init,
    ::testing::Values(
        // Without a file-system partition every partition is a code partition.
        InitCase{"V306, no file system: all code", kV306, kThree, nullptr, 3, -1},
        InitCase{"WCT, no file system: none", 0xb2, kThree,
                 "Max Partitions: feature mode 1 needs at least 3 code partitions, the job gives 0.", 0, -1},
        InitCase{"file-system partition ends the code", kV306,
                 {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 1, 0x04, 0}, {5, 1, 0, 0}}, nullptr, 3, -1},
        InitCase{"B-image not last", kV306, {{1, 1, 0, 0}, {2, 1, 0x80, 0}, {3, 1, 0, 0}, {4, 1, 0, 0}},
                 "B-Image is not the last code image", 0, -1},
        InitCase{"U-image without a B-image", kV306, {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0x10, 0}, {4, 1, 0, 0}},
                 "U-Image is not the last code image", 0, -1},
        InitCase{"a last 0x10 is allowed", kV306, {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 1, 0x10, 0}},
                 nullptr, 4, -1},
        InitCase{"U-image before the B-image", kV306,
                 {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 1, 0x10, 0}, {5, 1, 0x80, 0}}, nullptr, 5, 3},
        InitCase{"the later U-image wins", kV306,
                 {{1, 1, 0, 0}, {2, 1, 0x10, 0}, {3, 1, 0, 0}, {4, 1, 0x10, 0}, {5, 1, 0x80, 0}}, nullptr, 5, 3},
        InitCase{"a B-image needs four", kV306, {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0x80, 0}},
                 "Max Partitions: feature mode 1 needs at least 4 code partitions with a B-image, the job gives 3.", 0,
                 -1},
        InitCase{"a U-image before it needs five", kV306,
                 {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0x10, 0}, {4, 1, 0x80, 0}},
                 "Max Partitions: feature mode 1 needs at least 5 code partitions with a U-image before the B-image, "
                 "the job gives 4.",
                 0, -1}),
    [](const ::testing::TestParamInfo<InitCase>& i) { return std::to_string(i.index); });

// ---------------------------------------------------------------- rotation

// FMD version 5, mode 1 with a one-region file system from image block 9: partition 0 on image blocks 1-2 (device 0, 1);
// list words 0, 1, then 20, 21, ...: partition 1 (four blocks, 0x40, Max Blks 6) on 20 to 23,
// partition 2 (one block, 0x40) from list index 1 + 6 of partition 1's first entry, partition 3
// five entries after partition 2's data.
struct RotateCase {
  const char* what;
  ULONG scheme;
  std::vector<ULONG> bad;
  std::vector<ULONG> devs;  // image blocks 3 to 8
  std::vector<ULONG> list;  // their list indices
};

class V306Rotation : public WctFixture, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(V306Rotation, FirstBlockMovesToTheEnd) {
  const RotateCase& c = GetParam();
  scheme = c.scheme;
  NewImage(12);
  host().SetValue("FMD Version", 0x500);
  host().SetValue("Feature set", 1);
  SetParts({{1, 2, 0, 0}, {3, 4, 0x40, 6}, {7, 1, 0x40, 0}, {8, 1, 0, 0}, {9, 2, 0x04, 0}});
  PutRegion(9, {0, 1, 3, 1, 0, 1, 0, 64}, {300 * 256, 301 * 256, 302 * 256});
  const ULONG at = 11 * kPages * kMain;
  host().SetValue("Map Table Offset", at);
  for (ULONG i = 0; i < 40; ++i) PutMain32(at + 4 + 4 * i, i < 2 ? i : 18 + i);
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({c.bad}), 0);
  EXPECT_EQ(Devs(0, 3, 6), c.devs) << c.what;
  EXPECT_EQ(std::vector<ULONG>(Wct()->m_dwListIndexMap[0] + 3, Wct()->m_dwListIndexMap[0] + 9), c.list) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, V306Rotation,
    ::testing::Values(
        // 20, 21, 22, 23 end as 21, 22, 23, 20; partition 2 restarts from the rotated entry (3 + 6).
        RotateCase{"V306", kV306, {}, {21, 22, 23, 20, 27, 33}, {3, 4, 5, 2, 9, 15}},
        RotateCase{"V306, a bad block in the row", kV306, {21}, {22, 23, 24, 20, 28, 34}, {4, 5, 6, 2, 10, 16}},
        RotateCase{"WCT keeps the order", 0xb2, {}, {20, 21, 22, 23, 26, 32}, {2, 3, 4, 5, 8, 14}}),
    [](const ::testing::TestParamInfo<RotateCase>& i) { return std::to_string(i.index); });

// ---------------------------------------------------------------- ex-header

// Mode 1, FMD version 4, no file system: the ex-header in blocks 3 and 4 (partition 1), whose
// pages differ. Each page that holds part of the record gets that part from its own bytes,
// with partition 1's device blocks at 32, 36 and 72.
struct ExCase {
  const char* what;
  ULONG addr;
  std::vector<ULONG> pages;  // served
  ULONG unchanged;           // a page of the block that goes out as the image has it
};

class V306ExHeader : public V306Test, public ::testing::WithParamInterface<ExCase> {};

TEST_P(V306ExHeader, PatchedFromEachPagesOwnBytes) {
  const ExCase& c = GetParam();
  NewImage(10);
  Randomize(3, 1);
  Randomize(4, 2);
  host().SetValue("Feature set", 1);
  host().SetValue("Ex-Header Block", 3 | 4u << 16);
  host().SetValue("Ex-Header Addr", c.addr);
  SetParts({{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 1, 0, 0}, {6, 1, 0, 0}});
  ASSERT_TRUE(Init());
  ASSERT_EQ(Scan({{}, {3}}), 0);
  UCHAR* data[4];
  for (ULONG blk : {3u, 4u}) {
    EXPECT_FALSE(Served(blk, c.unchanged, data)) << c.what;
    for (int dut = 0; dut < 2; ++dut) {
      // The record as it lies in the block's main areas, patched.
      std::vector<UCHAR> want(image.begin() + long(blk * kBlockBytes), image.begin() + long((blk + 1) * kBlockBytes));
      auto at = [&](ULONG r) { return (c.addr + r) / kMain * kPage + (c.addr + r) % kMain; };
      for (ULONG r = 32; r < 76; r += 4) {
        const ULONG v = r == 32 ? Dev(dut, 3) : r == 36 || r == 72 ? Dev(dut, 4) : GetLE32(&want[at(r)]);
        for (ULONG i = 0; i < 4; ++i) want[at(r + i)] = UCHAR(v >> (8 * i));
      }
      for (ULONG q : c.pages) {
        ASSERT_TRUE(Served(blk, q, data)) << c.what << " page " << q;
        EXPECT_TRUE(std::equal(data[dut], data[dut] + kMain, want.begin() + long(q * kPage)))
            << c.what << " block " << blk << " page " << q << " DUT" << dut + 1;
      }
    }
  }
  // The boot header folds in the record of the first ex-header block.
  std::vector<UCHAR> rec(128);
  for (ULONG r = 0; r < 128; ++r) rec[r] = image[3 * kBlockBytes + (c.addr + r) / kMain * kPage + (c.addr + r) % kMain];
  PutLE32(rec.data() + 32, Dev(1, 3));
  PutLE32(rec.data() + 36, Dev(1, 4));
  PutLE32(rec.data() + 72, Dev(1, 4));
  ULONG fold = 0;
  for (ULONG w = 0; w < 128; w += 4) fold ^= GetLE32(rec.data() + w);
  ASSERT_TRUE(Served(1, 0, data));
  for (ULONG copy = 0; copy < 8; ++copy)
    EXPECT_EQ(GetLE32(data[1] + 64 * copy + 24), GetLE32(&image[kBlockBytes + 64 * copy + 24]) ^ fold) << copy;
}

INSTANTIATE_TEST_SUITE_P(Cases, V306ExHeader,
                         ::testing::Values(ExCase{"inside a page", kMain + 100, {1}, 2},
                                           ExCase{"ending at the page end", 2 * kMain - 128, {1}, 2},
                                           ExCase{"across the page end", 2 * kMain - 40, {1, 2}, 3}),
                         [](const ::testing::TestParamInfo<ExCase>& i) { return std::to_string(i.index); });

// ---------------------------------------------------------------- replacement records

// The records are cleared when a new device set comes, and the mapping tables follow them;
// nothing goes to the debug output.
TEST_F(V306Test, RecordsClearedPerDeviceSetWithoutTraces) {
  Fmd5RegionJob();
  ASSERT_TRUE(Init());
  platform().ClearConsole();  // the scan, the placement and the pages trace nothing
  ASSERT_EQ(Scan({{}, {}, {200, 201, 210}}), 0);
  EXPECT_EQ(Devs(2, 9, 4), (std::vector<ULONG>{216, 213, 211, 202}));
  ASSERT_EQ(Wct()->m_remap_cnt[2], 3u);
  UCHAR* data[4];
  ASSERT_TRUE(Served(9, 0, data));
  EXPECT_EQ(GetLE32(data[2]) & 0xFFFF, 4u);  // data block 0: the later record's row
  ASSERT_TRUE(Served(1, 0, data));
  EXPECT_EQ(platform().Console(), "");
  ASSERT_TRUE(Run([&] { mgr->NewDevicesNotify(); }));
  const UCHAR* recs = reinterpret_cast<const UCHAR*>(Wct()->m_remap_data[2]);
  EXPECT_EQ(std::vector<UCHAR>(recs, recs + 20 * sizeof(MTKRemapRecord)),
            std::vector<UCHAR>(20 * sizeof(MTKRemapRecord), 0xFF));
}

}  // namespace
