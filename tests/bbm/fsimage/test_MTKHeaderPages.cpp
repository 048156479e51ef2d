#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "bbm/fsimage/MTKHeaderPages.h"
#include "tools/MTKReference.h"

namespace {

using Bytes = std::vector<UCHAR>;
const ULONG kMain = 2048, kSpare = 64, kPage = kMain + kSpare;

Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& c : v) c = UCHAR(rng());
  return v;
}

// ---------------------------------------------------------------- check bytes

using mtkref::FromLayout;
using mtkref::kLayout256;
using mtkref::kLayout512;
using mtkref::kLayout8;

struct CodeCase {
  const char* what;
  size_t bytes;
  const char* layout;
  void (*code)(const UCHAR* data, UCHAR* out);
  size_t out_bytes;
};

const CodeCase kCodes[] = {
    {"GetECCVal", 512, kLayout512, [](const UCHAR* d, UCHAR* o) { GetECCVal(d, o); }, 4},
    {"make_ecc_256_ECC2", 256, kLayout256, [](const UCHAR* d, UCHAR* o) { make_ecc_256_ECC2(o, d); }, 3},
    {"make_ecc_8_ECC2", 8, kLayout8, [](const UCHAR* d, UCHAR* o) { make_ecc_8_ECC2(o, d); }, 2},
};

TEST(MTKCheckBytes, MatchTheNotationBitByBit) {
  for (const CodeCase& c : kCodes) {
    std::vector<Bytes> inputs = {Bytes(c.bytes, 0x00), Bytes(c.bytes, 0xFF), Random(c.bytes, 7), Random(c.bytes, 99)};
    for (size_t at : {size_t(0), c.bytes / 2 + 3, c.bytes - 1})
      for (unsigned bit : {0u, 5u}) {
        Bytes one(c.bytes, 0);
        one[at] = UCHAR(1u << bit);
        inputs.push_back(one);
      }
    for (size_t i = 0; i < inputs.size(); ++i) {
      UCHAR out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
      c.code(inputs[i].data(), out);
      EXPECT_EQ(Bytes(out, out + c.out_bytes), FromLayout(inputs[i], c.layout)) << c.what << " input " << i;
    }
  }
}

// Known answers: all-zero data has every parity 0.
TEST(MTKCheckBytes, ZeroDataKnownAnswers) {
  const Bytes z(512, 0);
  UCHAR out[4];
  GetECCVal(z.data(), out);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 0, 0, 0}));
  make_ecc_256_ECC2(out, z.data());
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x7F, 0xF7, 0xFF}));
  make_ecc_8_ECC2(out, z.data());
  EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x7F, 0x7F}));
}

// ---------------------------------------------------------------- spare writers

struct SpareCase {
  const char* what;
  ULONG ecc_version, fmd_version;
  bool flag;
  int value;
  const MTKPageStyle* style = &kMTKWctPageStyle;
  ULONG flag_sectors = 4;  // sectors coded with flag on a large page
};

class MTKSpare : public ::testing::TestWithParam<SpareCase> {};

// The written bytes of a large page per writer, every other spare byte kept.
TEST_P(MTKSpare, WritesItsLayoutOnly) {
  const SpareCase& c = GetParam();
  MTKHeaderPages pages(*c.style);
  pages.Configure(kMain, kSpare, 1, c.ecc_version, c.fmd_version);
  const Bytes img = Random(kPage, 3);
  const ULONG sectors = c.flag ? c.flag_sectors : 4;
  Bytes page = img;
  pages.SpareWrite(page.data(), c.flag, c.value);
  EXPECT_TRUE(std::equal(img.begin(), img.begin() + kMain, page.begin())) << "main area untouched";
  Bytes want(img.begin() + kMain, img.end());
  auto code = [&](size_t at, const Bytes& d, const char* layout) {
    const Bytes b = FromLayout(d, layout);
    std::copy(b.begin(), b.end(), want.begin() + long(at));
  };
  auto sector = [&](ULONG k, ULONG off, ULONG n) { return Bytes(img.begin() + k * 512 + off, img.begin() + k * 512 + off + n); };
  if (c.ecc_version == 2) {
    for (ULONG k = 0; k < sectors; ++k) {
      code(16 * k + 8, sector(k, 0, 256), kLayout256);
      code(16 * k + 11, sector(k, 256, 256), kLayout256);
      if (c.flag) code(16 * k + 14, Bytes(want.begin() + 16 * k, want.begin() + 16 * k + 8), kLayout8);
    }
  } else if (!c.flag) {
    for (ULONG k = 0; k < 4; ++k) code(44 + 4 * k, sector(k, 0, 512), kLayout512);
    ULONG sum = 0;
    for (size_t o = 0; o < 62; o += 2) sum += want[o] | want[o + 1] << 8;
    want[62] = UCHAR(sum), want[63] = UCHAR(sum >> 8);
  } else {
    for (ULONG k = 0; k < sectors; ++k) code(16 * k + 8, sector(k, 0, 512), kLayout512);
    if (c.fmd_version != 0x500 || !c.style->m_no_value_in_fmd5)
      for (int i = 0; i < 4; ++i) want[4 + size_t(i)] = UCHAR(ULONG(c.value) >> (8 * i));
  }
  EXPECT_EQ(Bytes(page.begin() + kMain, page.end()), want);
}

INSTANTIATE_TEST_SUITE_P(Writers, MTKSpare,
                         ::testing::Values(SpareCase{"v1 plain", 0, 0, false, 0},
                                           SpareCase{"v1 value", 1, 0x400, true, 0x1234567},
                                           SpareCase{"v1 value, FMD 5", 0, 0x500, true, 77},
                                           SpareCase{"v2 plain", 2, 0, false, 0},
                                           SpareCase{"v2 flag", 2, 0x500, true, 5},
                                           // FDM 4.5 and File Trans: two sectors with flag, the value always.
                                           SpareCase{"fdm45 v1 plain", 0, 0, false, 0, &kMTKFdm45PageStyle, 2},
                                           SpareCase{"fdm45 v1 value", 0, 0x500, true, 0x99, &kMTKFdm45PageStyle, 2},
                                           SpareCase{"fdm45 v2 plain", 2, 0, false, 0, &kMTKFdm45PageStyle, 2},
                                           SpareCase{"fdm45 v2 flag", 2, 0, true, 0, &kMTKFdm45PageStyle, 2},
                                           SpareCase{"file trans v1 value", 0, 0, true, 13, &kMTKFileTransPageStyle, 2}),
                         [](const ::testing::TestParamInfo<SpareCase>& i) {
                           std::string n = i.param.what;
                           for (auto& ch : n) ch = std::isalnum(UCHAR(ch)) ? ch : '_';
                           return n;
                         });

// The sum leaves out the last word: writing the page twice gives the same bytes.
TEST(MTKSpareSum, ExcludesItsOwnWord) {
  MTKHeaderPages pages(kMTKWctPageStyle);
  pages.Configure(kMain, kSpare, 1, 0, 0);
  Bytes page = Random(kPage, 11);
  pages.SpareWrite(page.data(), false, 0);
  const Bytes once = page;
  page[kMain + 62] ^= 0x5A;
  pages.SpareWrite(page.data(), false, 0);
  EXPECT_EQ(page, once);
}

// ---------------------------------------------------------------- list pages

ULONG Le32(const Bytes& p, size_t at) { return GetLE32(p.data() + at); }

// Partition i starts at 10 i with 3 + i blocks; socket records are 1000 + image block.
struct Table {
  ULONG start[16], size[16], attr[16], max_blks[16];
  std::vector<ULONG> map;
  Table() : map(1024) {
    for (ULONG i = 0; i < 16; ++i) start[i] = 10 * i, size[i] = 3 + i, attr[i] = 0, max_blks[i] = 0;
    for (ULONG b = 0; b < 1024; ++b) map[b] = 1000 + b;
  }
  MTKCodeTable Code(ULONG n) const { return MTKCodeTable{start, size, attr, max_blks, n}; }
  MTKRecorded Rec() const { return MTKRecorded{map.data(), 1024}; }
};

struct ListCase {
  const char* what;
  ULONG mode, n;
  bool uimage;
  std::vector<ULONG> blocks;  // the ten entries' block fields
  ULONG count;
};

class MTKListPage : public ::testing::TestWithParam<ListCase> {};

TEST_P(MTKListPage, EntriesAndCountPerMode) {
  const ListCase& c = GetParam();
  Table t;
  if (c.uimage) t.attr[c.n - 1] = 0x10;
  t.attr[3] |= 0x01;  // ENFB
  t.attr[4] |= 0x02;  // RESB
  t.attr[5] |= 0x03;  // ENFB wins
  t.attr[11] |= 0x02;
  MTKHeaderPages pages(kMTKWctPageStyle);
  pages.Configure(kMain, kSpare, 1, 0, 0);
  const Bytes img = Random(kPage, 5);
  Bytes page = img;
  pages.MakeListPage(page.data(), pages.WctListForm(c.mode, t.Code(c.n)), t.Code(c.n), t.Rec());
  const ULONG first = c.mode == 3 ? 1 : 2;
  for (ULONG k = 0; k < 10; ++k) {
    const size_t e = 16 * k;
    EXPECT_TRUE(std::equal(img.begin() + long(e), img.begin() + long(e) + 8, page.begin() + long(e))) << k;
    EXPECT_EQ(Le32(page, e + 8), c.blocks[k]) << c.what << " entry " << k;
    const ULONG p = first + k;
    const std::string tag(reinterpret_cast<const char*>(page.data() + e + 12), 4);
    const std::string was(reinterpret_cast<const char*>(img.data() + e + 12), 4);
    EXPECT_EQ(tag, p == 3 || p == 5 ? "ENFB" : p == 4 || p == 11 ? "RESB" : was) << c.what << " entry " << k;
  }
  EXPECT_EQ(Le32(page, 160), c.count);
  EXPECT_TRUE(std::equal(img.begin() + 164, img.begin() + kMain, page.begin() + 164));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MTKListPage,
    ::testing::Values(
        ListCase{"mode 3, one partition lists nothing", 3, 1, false, std::vector<ULONG>(10, 0), 0},
        ListCase{"mode 3", 3, 4, false, {1010, 1020, 1030, 0, 0, 0, 0, 0, 0, 0}, 3},
        ListCase{"mode 2", 2, 5, false, {1020, 1030, 1040, 0, 0, 0, 0, 0, 0, 0}, 3},
        ListCase{"mode 2 ignores the U-image bit", 2, 5, true, {1020, 1030, 1040, 0, 0, 0, 0, 0, 0, 0}, 3},
        ListCase{"mode 1, entry 0 zero", 1, 5, false, {0, 1030, 1040, 0, 0, 0, 0, 0, 0, 0}, 3},
        ListCase{"mode 1 with a U-image", 1, 5, true, {0, 1030, 0, 0, 0, 0, 0, 0, 0, 0}, 2}),
    [](const ::testing::TestParamInfo<ListCase>& i) { return std::to_string(i.index); });

// Attribute 0x08 copies the partition's block into entry 0; the last one listed wins, and a
// partition past the limit or the zeroed entry takes no part.
TEST(MTKListPageFirstEntry, LastPinnedPartitionWins) {
  Table t;
  t.attr[2] = t.attr[3] = 0x08;
  t.attr[6] = 0x08;  // past the limit
  MTKHeaderPages pages(kMTKWctPageStyle);
  pages.Configure(kMain, kSpare, 1, 0, 0);
  Bytes page(kPage, 0xFF);
  pages.MakeListPage(page.data(), pages.WctListForm(3, t.Code(5)), t.Code(5), t.Rec());
  EXPECT_EQ(Le32(page, 8), 1030u);
  EXPECT_EQ(Le32(page, 16 + 8), 1020u);
  Table u;
  u.attr[2] = 0x08;  // the zeroed entry in mode 1
  pages.MakeListPage(page.data(), pages.WctListForm(1, u.Code(5)), u.Code(5), u.Rec());
  EXPECT_EQ(Le32(page, 8), 0u);
}

struct SpaceCase {
  const char* what;
  ULONG mode, n;
  bool uimage;
  ULONG first, count;
};

class MTKSpacePage : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(MTKSpacePage, RecordsSlotAndSum) {
  const SpaceCase& c = GetParam();
  Table t;
  t.max_blks[c.first] = 9;  // reserved length of the first listed partition
  if (c.uimage) t.attr[c.n - 1] = 0x10;
  const ULONG limit = c.uimage && c.mode == 1 ? c.n - 1 : c.n;
  MTKHeaderPages pages(kMTKWctPageStyle);
  pages.Configure(kMain, kSpare, 1, 0, 0);
  const Bytes img = Random(kPage, 8);
  Bytes page = img;
  pages.MakeSpacePage(page.data(), pages.WctSpaceForm(c.mode, t.Code(c.n)), t.Code(c.n), t.Rec());
  EXPECT_TRUE(std::equal(img.begin(), img.begin() + 4, page.begin()));
  EXPECT_EQ(Le32(page, 4), c.count);
  for (ULONG i = 0; i < 14; ++i) {
    const ULONG p = c.first + i;
    const size_t at = 8 + 12 * i + (i >= 10 ? 16 : 0);
    std::vector<ULONG> want = {0, 0, 0};
    if (p < limit) {
      const ULONG a = 1000 + 10 * p, z = 1000 + 10 * p + 3 + p - 1;
      want = {a, z, t.max_blks[p] ? a + t.max_blks[p] - 1 : z};
    }
    EXPECT_EQ((std::vector<ULONG>{Le32(page, at), Le32(page, at + 4), Le32(page, at + 8)}), want) << c.what << " " << p;
  }
  Bytes slot(16, 0xFF);
  if (c.uimage) {
    const ULONG u = c.n - 1;
    PutLE32(slot.data(), 1000 + 10 * u);
    PutLE32(slot.data() + 4, 1000 + 10 * u + 3 + u - 1);
  }
  EXPECT_EQ(Bytes(page.begin() + 128, page.begin() + 144), slot);
  EXPECT_EQ(Bytes(page.begin() + 192, page.begin() + 268), Bytes(76, 0));
  ULONG sum = 0;
  for (size_t o = 0; o < 268; o += 4) sum += Le32(page, o);
  EXPECT_EQ(Le32(page, 268), sum);
  EXPECT_TRUE(std::equal(img.begin() + 272, img.begin() + kMain, page.begin() + 272));
}

INSTANTIATE_TEST_SUITE_P(Modes, MTKSpacePage,
                         ::testing::Values(SpaceCase{"mode 2", 2, 6, false, 2, 4},
                                           SpaceCase{"mode 2, U-image slot filled", 2, 6, true, 2, 4},
                                           SpaceCase{"mode 1", 1, 5, false, 3, 2},
                                           SpaceCase{"mode 1 with a U-image", 1, 6, true, 3, 2},
                                           SpaceCase{"mode 1, fourteen listed", 1, 16, false, 3, 13}),
                         [](const ::testing::TestParamInfo<SpaceCase>& i) { return std::to_string(i.index); });

// ---------------------------------------------------------------- ex-header

TEST(MTKExHeaderRecord, BlocksOfTheFirstListedPartition) {
  Table t;
  Bytes rec = Random(128, 4);
  const Bytes img = rec;
  MTKHeaderPages pages(kMTKWctPageStyle);
  pages.MakeExHeaderRecord(rec.data(), 20, 23, t.Rec());  // four blocks: 20 to 23
  for (ULONG k = 0; k < 10; ++k)
    EXPECT_EQ(Le32(rec, 32 + 4 * k), k < 4 ? 1020 + k : Le32(img, 32 + 4 * k)) << k;
  EXPECT_EQ(Le32(rec, 72), 1023u);
  EXPECT_TRUE(std::equal(img.begin(), img.begin() + 32, rec.begin()));
  EXPECT_TRUE(std::equal(img.begin() + 76, img.end(), rec.begin() + 76));
}

class MTKImageRead : public BbmFixture {};

// 40 bytes before a page's main end: 40 from that page, 88 from the next page's main area.
TEST_F(MTKImageRead, ExHeaderSkipsTheSpareArea) {
  std::vector<uint8_t> img = Random(size_t(kPage) * 64 * 3, 21);
  host().SetImage(img, kPage, 64);
  MTKHeaderPages pages(kMTKWctPageStyle);
  pages.Configure(kMain, kSpare, 1, 0, 0);
  UCHAR out[128];
  const ULONG addr = 5 * kMain + kMain - 40;
  ASSERT_TRUE(pages.GetExtBlkData(&host(), 64, 2, addr, out));
  const size_t block = size_t(2) * 64 * kPage;
  Bytes want(img.begin() + long(block + 5 * kPage + kMain - 40), img.begin() + long(block + 5 * kPage + kMain));
  want.insert(want.end(), img.begin() + long(block + 6 * kPage), img.begin() + long(block + 6 * kPage + 88));
  EXPECT_EQ(Bytes(out, out + 128), want);
  // Past the image: the read fails instead of handing out stale bytes.
  EXPECT_FALSE(pages.GetExtBlkData(&host(), 64, 3, 0, out));
}

// ---------------------------------------------------------------- mapping tables

struct PatchCase {
  const char* what;
  ULONG table_bytes, q;
  std::vector<MTKRemapRecord> recs;
  std::vector<std::pair<size_t, USHORT>> writes;  // page offset, LE16 value
};

class MTKMappingTable : public ::testing::TestWithParam<PatchCase> {};

TEST_P(MTKMappingTable, PatchesOnlyItsRegionAndPage) {
  const PatchCase& c = GetParam();
  const Bytes img = Random(kPage, 9);
  Bytes page = img;
  MTKPatchMappingTable(page.data(), kMain, c.table_bytes, c.q, 1, c.recs.data(), ULONG(c.recs.size()), 0);
  Bytes want = img;
  for (const auto& w : c.writes) PutLE16(want.data() + w.first, w.second);
  EXPECT_EQ(page, want) << c.what;
}

// Region 1 throughout; rows of groups of G = 4: slot 9 is row 2.
const MTKRemapRecord kRec5 = MTKRemapRecordMake(1, 5, 3, 9, 4);  // row 2, next 3
INSTANTIATE_TEST_SUITE_P(
    Cases, MTKMappingTable,
    ::testing::Values(
        PatchCase{"row and trailer in one page", 1024, 0, {kRec5}, {{10, 2}, {1024 - 16 + 6, 3}}},
        PatchCase{"two records for one block: the later wins",
                  1024,
                  0,
                  {kRec5, MTKRemapRecordMake(1, 5, 3, 13, 4)},
                  {{10, 3}, {1014, 4}}},
        PatchCase{"another region's record changes nothing", 1024, 0, {MTKRemapRecordMake(0, 5, 3, 9, 4)}, {}},
        PatchCase{"a block in the table's second page", 4096, 1, {MTKRemapRecordMake(1, 1030, 0, 1, 1)},
                  {{12, 1}, {2048 - 16, 2}}},
        PatchCase{"the first page of a two-page table holds no trailer", 4096, 0, {kRec5}, {{10, 2}}},
        PatchCase{"a row past the table's end is not written", 8, 0, {kRec5}, {}},
        PatchCase{"records of two groups: each group's own trailer word",
                  1024,
                  0,
                  {kRec5, MTKRemapRecordMake(1, 7, 0, 4, 4)},
                  {{10, 2}, {1014, 3}, {14, 1}, {1008, 2}}},
        // A table of 2,056 bytes: its trailer (bytes 2,040 to 2,055) spans both pages; group 3's
        // word is the last of page 0, group 4's the first of page 1.
        PatchCase{"trailer across pages: a low group in the first page", 2056, 0,
                  {MTKRemapRecordMake(1, 5, 3, 9, 4)}, {{10, 2}, {2046, 3}}},
        PatchCase{"trailer across pages: a high group in the second page", 2056, 1,
                  {MTKRemapRecordMake(1, 5, 4, 9, 4)}, {{0, 3}}},
        PatchCase{"trailer across pages: the second page keeps a low group's word", 2056, 1,
                  {MTKRemapRecordMake(1, 5, 3, 9, 4)}, {}}),
    [](const ::testing::TestParamInfo<PatchCase>& i) { return std::to_string(i.index); });

TEST(MTKRemapRecordLayout, TenBytesAndRows) {
  EXPECT_EQ(sizeof(MTKRemapRecord), 10u);
  const MTKRemapRecord r = MTKRemapRecordMake(2, 7, 1, 11, 3);
  EXPECT_EQ(r.region, 2);
  EXPECT_EQ(r.data_idx, 7);
  EXPECT_EQ(r.group, 1);
  EXPECT_EQ(r.row, 3);
  EXPECT_EQ(r.next_row, 4);
}

// ---------------------------------------------------------------- V306: B-image and U-image

// The revision lists a last B-image (0x80) apart, and a U-image partition `apart` before it;
// 0x10 on the last partition means nothing to it.
struct V306ListCase {
  const char* what;
  ULONG mode, n, last_attr;
  LONG apart;
  std::vector<ULONG> blocks;  // the ten entries' block fields (kKept: the image's 16 bytes)
  ULONG count;
};
const ULONG kKept = 0xDEAD;

class MTKV306ListPage : public ::testing::TestWithParam<V306ListCase> {};

TEST_P(MTKV306ListPage, BImageAndUImageEntries) {
  const V306ListCase& c = GetParam();
  Table t;
  t.attr[c.n - 1] |= c.last_attr;
  t.attr[3] |= 0x09;  // ENFB and the first entry's copy: neither reaches a U-image entry
  MTKHeaderPages pages(kMTKWctV306PageStyle);
  pages.Configure(kMain, kSpare, 1, 0, 0);
  const Bytes img = Random(kPage, 15);
  Bytes page = img;
  const MTKListForm form = pages.WctListForm(c.mode, t.Code(c.n), c.apart);
  pages.MakeListPage(page.data(), form, t.Code(c.n), t.Rec());
  const ULONG first = c.mode == 3 ? 1 : 2;
  for (ULONG k = 0; k < 10; ++k) {
    const size_t e = 16 * k;
    if (c.blocks[k] == kKept) {
      EXPECT_TRUE(std::equal(img.begin() + long(e), img.begin() + long(e) + 16, page.begin() + long(e)))
          << c.what << " entry " << k;
      continue;
    }
    if (k > 0) {
      EXPECT_EQ(Le32(page, e + 8), c.blocks[k]) << c.what << " entry " << k;
    }
    const std::string tag(reinterpret_cast<const char*>(page.data() + e + 12), 4);
    if (first + k == 3) {
      EXPECT_EQ(tag, "ENFB") << c.what;
    }
  }
  // Entry 0 takes partition 3's block when it is listed.
  const bool pinned = c.blocks[3 - first] != kKept && 3 < form.limit;
  EXPECT_EQ(Le32(page, 8), pinned ? 1030u : c.blocks[0]) << c.what;
  EXPECT_EQ(Le32(page, 160), c.count) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MTKV306ListPage,
    ::testing::Values(
        V306ListCase{"mode 1, neither", 1, 5, 0, -1, {0, 1030, 1040, 0, 0, 0, 0, 0, 0, 0}, 3},
        V306ListCase{"mode 1, a last 0x10 is listed normally", 1, 5, 0x10, -1, {0, 1030, 1040, 0, 0, 0, 0, 0, 0, 0}, 3},
        V306ListCase{"mode 1, a B-image", 1, 5, 0x80, -1, {0, 1030, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
        V306ListCase{"mode 1, a U-image before the B-image", 1, 6, 0x80, 3,
                     {0, kKept, 1040, 0, 0, 0, 0, 0, 0, 0}, 2},
        V306ListCase{"mode 1, a U-image at partition 0 counts nothing", 1, 5, 0x80, 0,
                     {0, 1030, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
        V306ListCase{"mode 2, a B-image is listed", 2, 5, 0x80, -1, {1020, 1030, 1040, 0, 0, 0, 0, 0, 0, 0}, 3}),
    [](const ::testing::TestParamInfo<V306ListCase>& i) { return std::to_string(i.index); });

struct V306SpaceCase {
  const char* what;
  ULONG mode, n, last_attr;
  LONG apart;
  ULONG first, limit, count;
  LONG pair_u, pair_b;  // the partitions in the slot's two halves, -1: all ones
};

class MTKV306SpacePage : public ::testing::TestWithParam<V306SpaceCase> {};

TEST_P(MTKV306SpacePage, SlotHalvesAndZeroUImageRecord) {
  const V306SpaceCase& c = GetParam();
  Table t;
  t.attr[c.n - 1] |= c.last_attr;
  MTKHeaderPages pages(kMTKWctV306PageStyle);
  pages.Configure(kMain, kSpare, 1, 0, 0);
  const Bytes img = Random(kPage, 16);
  Bytes page = img;
  pages.MakeSpacePage(page.data(), pages.WctSpaceForm(c.mode, t.Code(c.n), c.apart), t.Code(c.n), t.Rec());
  EXPECT_EQ(Le32(page, 4), c.count) << c.what;
  for (ULONG i = 0; i < 14; ++i) {
    const ULONG p = c.first + i;
    const size_t at = 8 + 12 * i + (i >= 10 ? 16 : 0);
    std::vector<ULONG> want = {0, 0, 0};
    if (p < c.limit && LONG(p) != c.apart) {
      const ULONG a = 1000 + 10 * p, z = a + 3 + p - 1;
      want = {a, z, z};
    }
    EXPECT_EQ((std::vector<ULONG>{Le32(page, at), Le32(page, at + 4), Le32(page, at + 8)}), want) << c.what << " " << p;
  }
  Bytes slot(16, 0xFF);
  for (int h = 0; h < 2; ++h) {
    const LONG u = h == 0 ? c.pair_u : c.pair_b;
    if (u < 0) continue;
    PutLE32(slot.data() + 8 * h, 1000 + 10 * ULONG(u));
    PutLE32(slot.data() + 8 * h + 4, 1000 + 10 * ULONG(u) + 3 + ULONG(u) - 1);
  }
  EXPECT_EQ(Bytes(page.begin() + 128, page.begin() + 144), slot) << c.what;
  ULONG sum = 0;
  for (size_t o = 0; o < 268; o += 4) sum += Le32(page, o);
  EXPECT_EQ(Le32(page, 268), sum);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MTKV306SpacePage,
    ::testing::Values(V306SpaceCase{"mode 1, neither", 1, 6, 0, -1, 3, 6, 3, -1, -1},
                      V306SpaceCase{"mode 1, a last 0x10 is no U-image", 1, 6, 0x10, -1, 3, 6, 3, -1, -1},
                      V306SpaceCase{"mode 1, a B-image", 1, 6, 0x80, -1, 3, 5, 2, -1, 5},
                      V306SpaceCase{"mode 1, a U-image before the B-image", 1, 7, 0x80, 4, 3, 6, 2, 4, 6},
                      V306SpaceCase{"mode 2, the B-image pair in any mode", 2, 6, 0x80, -1, 2, 6, 4, -1, 5}),
    [](const ::testing::TestParamInfo<V306SpaceCase>& i) { return std::to_string(i.index); });

// ---------------------------------------------------------------- FDM 4.5 and File Trans lists

// Forms A (from partition 1, count n - 1) and B (from 2, count n - 2): tags by the flag's value
// (FDM 4.5: 1 ENFB, 2 RESB; File Trans: 1 ENFB only), no copy into entry 0.
struct FdmListCase {
  const char* what;
  const MTKPageStyle* style;
  ULONG mode;  // 3: form A, 2: form B
  std::vector<ULONG> blocks;
  std::vector<const char*> tags;  // nullptr: the image's bytes
  ULONG count;
};

class MTKFdmListPage : public ::testing::TestWithParam<FdmListCase> {};

TEST_P(MTKFdmListPage, FormsAndTagsByValue) {
  const FdmListCase& c = GetParam();
  Table t;
  t.attr[1] = 1, t.attr[2] = 2, t.attr[3] = 3, t.attr[4] = 0x08 | 1;
  MTKHeaderPages pages(*c.style);
  pages.Configure(kMain, kSpare, 1, 0, 0);
  const Bytes img = Random(kPage, 17);
  Bytes page = img;
  pages.MakeListPage(page.data(), pages.WctListForm(c.mode, t.Code(5)), t.Code(5), t.Rec());
  for (ULONG k = 0; k < 10; ++k) {
    EXPECT_EQ(Le32(page, 16 * k + 8), c.blocks[k]) << c.what << " entry " << k;
    const std::string tag(reinterpret_cast<const char*>(page.data() + 16 * k + 12), 4);
    const std::string was(reinterpret_cast<const char*>(img.data() + 16 * k + 12), 4);
    EXPECT_EQ(tag, k < c.tags.size() && c.tags[k] ? c.tags[k] : was) << c.what << " entry " << k;
  }
  EXPECT_EQ(Le32(page, 160), c.count) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MTKFdmListPage,
    ::testing::Values(FdmListCase{"FDM 4.5 form A", &kMTKFdm45PageStyle, 3,
                                  {1010, 1020, 1030, 1040, 0, 0, 0, 0, 0, 0}, {"ENFB", "RESB"}, 4},
                      FdmListCase{"FDM 4.5 form B", &kMTKFdm45PageStyle, 2,
                                  {1020, 1030, 1040, 0, 0, 0, 0, 0, 0, 0}, {"RESB"}, 3},
                      FdmListCase{"File Trans form A", &kMTKFileTransPageStyle, 3,
                                  {1010, 1020, 1030, 1040, 0, 0, 0, 0, 0, 0}, {"ENFB"}, 4}),
    [](const ::testing::TestParamInfo<FdmListCase>& i) { return std::to_string(i.index); });

// The FDM 4.5 SpacePage: the mode-2 form with no last image, the slot all ones.
TEST(MTKFdmSpacePage, SlotAlwaysAllOnes) {
  Table t;
  t.attr[4] = 0x10 | 0x80;
  t.max_blks[2] = 7;
  MTKHeaderPages pages(kMTKFdm45PageStyle);
  pages.Configure(kMain, kSpare, 1, 0, 0);
  Bytes page = Random(kPage, 18);
  pages.MakeSpacePage(page.data(), pages.WctSpaceForm(2, t.Code(5)), t.Code(5), t.Rec());
  EXPECT_EQ(Le32(page, 4), 3u);
  EXPECT_EQ((std::vector<ULONG>{Le32(page, 8), Le32(page, 12), Le32(page, 16)}), (std::vector<ULONG>{1020, 1024, 1026}));
  EXPECT_EQ((std::vector<ULONG>{Le32(page, 32), Le32(page, 36), Le32(page, 40)}), (std::vector<ULONG>{1040, 1046, 1046}));
  EXPECT_EQ(Bytes(page.begin() + 128, page.begin() + 144), Bytes(16, 0xFF));
}

}  // namespace
