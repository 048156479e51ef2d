// The Pantech H9 scheme at scheme level: its size limits and the drive-table room, the host
// block map, the placement of each drive with the bad blocks its table lists, the socket a drive
// overruns failing alone, the system block's fields and its device pages (against
// tests/tools/PantechH9Reference.h), the pages handed out and the translation of unplaced blocks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "bbm/fsimage/BBMgr_PantechH9_Skip.h"
#include "lm/Platform.h"
#include "tools/PantechH9Reference.h"

namespace {

const ULONG kH9 = 0x76;
const char* const kBoot = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const kData1 = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const kData2 = "Pantech_Skip: Data 2 Size (in blocks)";

using Bytes = h9ref::Bytes;

ULONG Le32(const UCHAR* p) { return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16 | ULONG(p[3]) << 24; }

}  // namespace

class PantechH9Test : public BbmFixture {
 protected:
  BBMgr_PantechH9_Skip* H9() { return static_cast<BBMgr_PantechH9_Skip*>(mgr); }

  void Sizes(ULONG boot, ULONG data1, ULONG data2) {
    host().SetValue(kBoot, boot);
    host().SetValue(kData1, data1);
    host().SetValue(kData2, data2);
  }
  // Initialised over an image of `blocks` patterned blocks of this geometry; false when unwound.
  bool Start(ULONG boot, ULONG data1, ULONG data2, BadBlockMgr::BB_SCHEME_PARAMS p, ULONG blocks = 12,
             bool all_used = false) {
    Sizes(boot, data1, data2);
    const ULONG page_bytes = (p.page_size + p.spare_size) * p.data_width / 8;
    image.assign(size_t(blocks) * p.pages_per_blk * page_bytes, 0);
    for (size_t i = 0; i < image.size(); ++i) image[i] = UCHAR(i * 13 + (i >> 12));
    host().SetImage(image, page_bytes, p.pages_per_blk);
    window = host().ImageWindow();
    for (ULONG b = 0; all_used && b < p.img_blocks; ++b) host().ImageBlockUsedSet(1, b, true);
    if (!Make(kH9, p)) return false;
    const size_t errors = host().Exceptions().size();
    return Run([&] { mgr->Initialize(); }) && host().Exceptions().size() == errors;
  }
  bool Start(ULONG boot, ULONG data1, ULONG data2) { return Start(boot, data1, data2, Params()); }

  // Drive d's table on DUT index dut, entries as stored.
  std::vector<ULONG> Table(int dut, int d) {
    const UCHAR* t = H9()->m_sys_block[dut] + 2560 + 2048 * d;
    std::vector<ULONG> v;
    for (ULONG i = 0; i < Le32(t + 8); ++i) v.push_back(Le32(t + 12 + 4 * i));
    return v;
  }
  Bytes SysBlock(int dut) { return Bytes(H9()->m_sys_block[dut], H9()->m_sys_block[dut] + 16384); }
  Bytes DevPage(int dut, ULONG p) {
    const UCHAR* at = H9()->m_dev_pages[dut] + p * 2112;
    return Bytes(at, at + 2112);
  }

  std::vector<UCHAR> image;
  ImagePageInfo window{};
};

// ---------------------------------------------------------------- set-up

TEST_F(PantechH9Test, EachSizeHasItsLimitAndItsMessage) {
  struct Case {
    ULONG boot, data1, data2;
    const char* error;  // null: taken
  } cases[] = {
      {384, 640, 1023, nullptr},
      {385, 0, 0, "Too many bytes in Boot and DMSS Code"},
      {1, 641, 0, "Data 1 Size too large"},
      {1, 0, 1024, "Data 2 Size too large"},
  };
  for (const Case& c : cases) {
    const bool ok = Start(c.boot, c.data1, c.data2);
    EXPECT_EQ(ok, c.error == nullptr) << c.boot << " " << c.data1 << " " << c.data2;
    if (c.error) ExpectLastError(ERR_PARAM, c.error);
  }
}

TEST_F(PantechH9Test, EverySizeIsMandatory) {
  for (const char* name : {kBoot, kData1, kData2}) {
    Sizes(1, 1, 1);
    host().ClearValue(name);
    ASSERT_NE(Make(kH9), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(ERR_PARAM, std::string("Missing parameter: ") + name);
  }
}

// A drive table holds 507 entries: a bad-block maximum above that is refused.
TEST_F(PantechH9Test, BadBlockMaximumMustFitADriveTable) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.blk_bad_max = 507;
  EXPECT_TRUE(Start(1, 1, 1, p));
  p.blk_bad_max = 508;
  EXPECT_FALSE(Start(1, 1, 1, p));
  ExpectLastError(ERR_PARAM, "Bad block maximum 508 is above a drive table's 507 entries");
}

TEST_F(PantechH9Test, OtherPageSizesAreRefused) {
  EXPECT_FALSE(Start(1, 1, 1, geometry::SchemeParams(geometry::LargePage(), &host())));
  ExpectLastError(ERR_PARAM, "Pantech H9 pages must be 2112 bytes (main + spare), the device has 4320");
}

// Blocks past each drive's size are unused; block 0 is used whatever the boot size.
TEST_F(PantechH9Test, HostMapKeepsEachDrivesSize) {
  ASSERT_TRUE(Start(10, 5, 3, Params(), 12, true));
  for (ULONG b = 0; b < 1024; ++b) {
    const bool want = b < 10 || (b >= 384 && b < 389);
    ASSERT_EQ(host().BlockUsed(1, b), want) << b;
  }
  ASSERT_TRUE(Start(0, 0, 0, Params(), 12, true));
  EXPECT_TRUE(host().BlockUsed(1, 0));
  EXPECT_FALSE(host().BlockUsed(1, 1));
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1004u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1004u);
}

// ---------------------------------------------------------------- placement

namespace {
struct PlaceCase {
  const char* name;
  ULONG boot, data1;
  std::vector<ULONG> bad;  // on DUT index 1
  ULONG first, count;      // image blocks checked
  std::vector<ULONG> devs;
  std::vector<ULONG> table[3];
};
}  // namespace

TEST_F(PantechH9Test, EachDriveSkipsFromItsFirstBlock) {
  const PlaceCase cases[] = {
      {"boot_around_3_4", 10, 2, {3, 4}, 0, 10, {0, 1, 2, 5, 6, 7, 8, 9, 10, 11}, {{48, 64}, {}, {}}},
      {"data1_past_384", 2, 3, {384}, 384, 3, {385, 386, 387}, {{}, {6144}, {}}},
      // Bad blocks the placement does not reach are not listed.
      {"only_passed_over", 3, 2, {1, 20, 383, 386, 900}, 384, 2, {384, 385}, {{16}, {}, {}}},
      {"both_drives", 4, 2, {0 + 2, 384, 385, 388}, 0, 4, {0, 1, 3, 4}, {{32}, {6144, 6160}, {}}},
      {"drive0_fills_its_area", 384, 1, {}, 380, 4, {380, 381, 382, 383}, {{}, {}, {}}},
  };
  for (const PlaceCase& c : cases) {
    ASSERT_TRUE(Start(c.boot, c.data1, 5)) << c.name;
    ASSERT_EQ(Feed({{}, c.bad}), 0) << c.name;
    EXPECT_EQ(Devs(1, c.first, c.count), c.devs) << c.name;
    EXPECT_EQ(Devs(0, c.first, c.count)[0], c.first) << c.name;
    for (int d = 0; d < 3; ++d) EXPECT_EQ(Table(1, d), c.table[d]) << c.name << " drive " << d;
    for (int d = 0; d < 3; ++d) EXPECT_TRUE(Table(0, d).empty()) << c.name;
    // The map against the reference's placement.
    const std::set<uint32_t> bad(c.bad.begin(), c.bad.end());
    const h9ref::Layout l = h9ref::Place({c.boot, c.data1, 5}, bad, 1024);
    for (ULONG dev = 0; dev < 1024; ++dev)
      if (l.image_of[dev] >= 0) {
        ASSERT_EQ(Dev(1, ULONG(l.image_of[dev])), dev) << c.name;
      }
    EXPECT_EQ(SysBlock(1), h9ref::SystemBlock(l)) << c.name;
  }
}

// On this part no image block reaches drive 2: its table stays empty, whatever its size.
TEST_F(PantechH9Test, Drive2GetsNoBlockOnThisPart) {
  ASSERT_TRUE(Start(1, 1, 1023));
  ASSERT_EQ(Feed({{1000, 1020}}), 0);
  EXPECT_TRUE(Table(0, 2).empty());
  EXPECT_TRUE(Table(0, 1).empty());
}

// A drive its socket's bad blocks push past the drive's end fails that socket alone, with a line
// naming the socket and the drive; the other sockets are placed.
namespace {
struct OverrunCase {
  const char* name;
  ULONG boot, data1;
  std::vector<ULONG> bad;    // on DUT index 2
  std::vector<ULONG> other;  // on DUT index 0: in the other drive
  const char* line;
};
const OverrunCase kOverruns[] = {
    {"drive0_by_one", 384, 1, {100}, {390}, "Device Block in block map exceeds device FS start. (drive 0 on Skt2)\n"},
    {"drive0_last_block_bad", 383, 1, {5, 383}, {390}, "Device Block in block map exceeds device FS start. (drive 0 on Skt2)\n"},
    {"drive1", 1, 640, {500}, {2}, "Device Block in block map exceeds device FS start. (drive 1 on Skt2)\n"},
};
}  // namespace

class PantechH9Overrun : public PantechH9Test, public ::testing::WithParamInterface<OverrunCase> {};

TEST_P(PantechH9Overrun, FailsItsSocketAlone) {
  const OverrunCase& c = GetParam();
  ASSERT_TRUE(Start(c.boot, c.data1, 0));
  ASSERT_EQ(Feed({c.other, {}, c.bad}), 0);
  EXPECT_TRUE(host().SocketFailed(3));
  for (int d : {1, 2, 4}) EXPECT_FALSE(host().SocketFailed(d));
  EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{c.line});
  // The failed socket's unplaced blocks stop nothing; the others are placed.
  const std::vector<ULONG> last = Translate(383 + c.data1);
  EXPECT_EQ(last[0], 383 + c.data1);
  EXPECT_EQ(last[1], 383 + c.data1);
  EXPECT_EQ(last[2], BBMgr_PantechH9_Skip::kNoBlock);
}

INSTANTIATE_TEST_SUITE_P(Cases, PantechH9Overrun, ::testing::ValuesIn(kOverruns),
                         [](const ::testing::TestParamInfo<OverrunCase>& i) { return std::string(i.param.name); });

// An unplaced block is an error only where a socket is active.
TEST_F(PantechH9Test, TranslatingAnUnplacedBlockIsAnError) {
  ASSERT_TRUE(Start(10, 2, 0));
  ASSERT_EQ(Feed({}), 0);
  EXPECT_EQ(Translate(9), (std::vector<ULONG>{9, 9, 9, 9}));
  EXPECT_FALSE(Run([&] { Translate(10); }));
  ExpectLastError(ERR_PARAM, "A bad block (unused) padding sector is being translated.");
  EXPECT_FALSE(Run([&] { Translate(386); }));
}

// A bad block 0 fails its socket through the base's check, and too many bad blocks are the
// base's overflow: the scheme's own reserve check is never reached.
TEST_F(PantechH9Test, BaseChecksComeFirst) {
  ASSERT_TRUE(Start(2, 1, 0));
  std::vector<ULONG> many;
  for (ULONG b = 100; b < 121; ++b) many.push_back(b);
  ASSERT_EQ(Feed({{0}, many}), 0);
  EXPECT_TRUE(host().SocketFailed(1));
  EXPECT_TRUE(host().SocketFailed(2));
  EXPECT_EQ(LogAfterPostedLists(),
            (std::vector<std::string>{"Block 0 is bad on Skt4", "To many bad blocks on Skt3, need:22 blocks"}));
}

// ---------------------------------------------------------------- the system block

TEST_F(PantechH9Test, SystemBlockFields) {
  ASSERT_TRUE(Start(6, 2, 0));
  ASSERT_EQ(Feed({{}, {}, {}, {2, 3, 385}}), 0);
  const Bytes s = SysBlock(3);
  const std::string name = "OKNFS_SYS_FAT_100S";
  EXPECT_EQ(std::string(s.begin(), s.begin() + 19), name + '\0');
  EXPECT_EQ(std::string(s.begin() + 15872, s.begin() + 15872 + 19), name + '\0');
  struct Field {
    ULONG at, value;
  } fields[] = {{512, 3},       {516, 13},   {520, 11},    {528, 0x10001}, {532, 16},     {536, 6128},
                {692, 0x10001}, {696, 6144}, {700, 10240}, {856, 0x10001}, {860, 0x4000}, {864, 0x4000}};
  for (const Field& f : fields) EXPECT_EQ(Le32(&s[f.at]), f.value) << f.at;
  EXPECT_EQ(s[524], 0xFF);
  EXPECT_EQ(s[540], 0xFF);
  const ULONG counts[3] = {2, 1, 0};
  const ULONG first[3] = {32, 6160, 0};
  for (int d = 0; d < 3; ++d) {
    const size_t t = 2560 + 2048 * size_t(d);
    EXPECT_EQ(std::string(s.begin() + long(t), s.begin() + long(t) + 8), "OKNFS1S0") << d;
    EXPECT_EQ(std::string(s.begin() + long(t) + 2040, s.begin() + long(t) + 2048), "OKNFS1S0") << d;
    EXPECT_EQ(Le32(&s[t + 8]), counts[d]) << d;
    if (counts[d]) {
      EXPECT_EQ(Le32(&s[t + 12]), first[d]) << d;
    }
    EXPECT_EQ(s[t + 12 + 4 * counts[d]], 0xFF) << d;
  }
  EXPECT_EQ(Le32(&s[2560 + 16]), 48u);
  EXPECT_EQ(s[8704], 0xFF);
  EXPECT_EQ(SysBlock(0), h9ref::SystemBlock(h9ref::Place({6, 2, 0}, {}, 1024)));
}

// Device page p is four 528-byte sectors; sector 0 of pages 0 and 1 takes its spare input from
// page bytes 2000-2003 (here drive 0's 370th entry, in page 1).
TEST_F(PantechH9Test, DevicePagesAreSectorsWithCheckBytes) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.blk_bad_max = 400;
  ASSERT_TRUE(Start(2, 1, 0, p));
  std::vector<ULONG> bad;
  for (ULONG b = 1; b <= 370; ++b) bad.push_back(b);
  ASSERT_EQ(Feed({bad}), 0);
  EXPECT_EQ(Dev(0, 1), 371u);
  const Bytes sys = SysBlock(0);
  EXPECT_EQ(Le32(&sys[2048 + 2000]), 370u * 16);
  const Bytes page1 = DevPage(0, 1);
  EXPECT_EQ(Bytes(page1.begin() + 512, page1.begin() + 520), (Bytes{0x00, 0x00, 0x17, 0x20, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Bytes page0 = DevPage(0, 0);
  EXPECT_EQ(std::string(page0.begin(), page0.begin() + 8), "FNKOYS_S");
  for (ULONG pg = 0; pg < 8; ++pg) {
    EXPECT_EQ(DevPage(0, pg), h9ref::DevicePage(sys, pg)) << pg;
    EXPECT_EQ(DevPage(1, pg), h9ref::DevicePage(SysBlock(1), pg)) << pg;
  }
  // Sectors 1 to 3 and pages 2 to 7 take eight bytes 0xFF.
  const Bytes page2 = DevPage(0, 2);
  EXPECT_EQ(Bytes(page2.begin() + 512, page2.begin() + 520), Bytes(8, 0xFF));
  EXPECT_EQ(Bytes(page1.begin() + 528 + 512, page1.begin() + 528 + 520), Bytes(8, 0xFF));
}

TEST_F(PantechH9Test, PagesZeroToSevenOfBlockZeroAreTheSystemPages) {
  ASSERT_TRUE(Start(4, 1, 0));
  ASSERT_EQ(Feed({{}, {3}}), 0);
  const UCHAR* image_page = window.BufStart;
  for (ULONG pg = 0; pg < 10; ++pg) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(0, pg, mode, data, window); }));
    if (pg < 8) {
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT) << pg;
      for (int s = 0; s < 4; ++s) EXPECT_EQ(Bytes(data[s], data[s] + 2112), DevPage(s, pg)) << pg << " " << s;
      EXPECT_EQ(DevPage(0, pg) != DevPage(1, pg), pg == 1) << pg;  // DUT 2's drive 0 table
    } else {
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON) << pg;
      EXPECT_EQ(data[0], image_page + pg * 2112) << pg;
    }
  }
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  UCHAR* data[4] = {};
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(1, 0, mode, data, window); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0], image_page + 64 * 2112);
  EXPECT_FALSE(Run([&] { mgr->PageDataGet(0, 64, mode, data, window); }));
  EXPECT_EQ(host().Exceptions().back().code, ULONG(ERR_OUT_OF_RANGE));
}

// ---------------------------------------------------------------- 2,048 blocks

// Drive 2 takes its size of image blocks from 1024 and may not reach block 2047.
TEST_F(PantechH9Test, Drive2OnLargerDevices) {
  const BadBlockMgr::BB_SCHEME_PARAMS p = geometry::SchemeParams(geometry::Blocks2048(), &host());
  ASSERT_TRUE(Start(2, 2, 5, p, 12, true));
  EXPECT_TRUE(host().BlockUsed(1, 1028));
  EXPECT_FALSE(host().BlockUsed(1, 1029));
  EXPECT_FALSE(host().BlockUsed(1, 2046));
  EXPECT_TRUE(host().BlockUsed(1, 2047));
  ASSERT_EQ(Feed({{}, {1024, 1026, 1040}}), 0);
  EXPECT_EQ(Devs(1, 1024, 5), (std::vector<ULONG>{1025, 1027, 1028, 1029, 1030}));
  EXPECT_EQ(Table(1, 2), (std::vector<ULONG>{1024 * 16, 1026 * 16}));
  EXPECT_EQ(Devs(0, 1024, 5), (std::vector<ULONG>{1024, 1025, 1026, 1027, 1028}));
  EXPECT_EQ(mgr->NumBlocksProgGet(), 2008u);

  ASSERT_TRUE(Start(2, 2, 1023, p));
  ASSERT_EQ(Feed({{}, {}, {}, {1500}}), 0);
  EXPECT_TRUE(host().SocketFailed(4));
  EXPECT_EQ(LogAfterPostedLists(),
            std::vector<std::string>{"Device Block in block map exceeds device FS start. (drive 2 on Skt1)\n"});
  EXPECT_EQ(Dev(0, 2046), 2046u);
}

// The traces: set-up's last line, each socket's map, each page asked for, and a system page's
// dump per socket.
TEST_F(PantechH9Test, ConsoleLines) {
  platform().ClearConsole();
  ASSERT_TRUE(Start(2, 1, 0));
  EXPECT_NE(platform().Console().find("Initialize Function Out\n"), std::string::npos);
  ASSERT_EQ(Feed({}), 0);
  for (int s = 0; s < 4; ++s)
    EXPECT_NE(platform().Console().find("MapBlocks Function In Socket Count = " + std::to_string(s) + "\n"),
              std::string::npos);
  platform().ClearConsole();
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4] = {};
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(0, 3, mode, data, window); }));
  const std::string& c = platform().Console();
  EXPECT_EQ(c.rfind("PageDataGet Function Out BlockNum = 0, PageNum = 3\n\n\n\n SKT num = 0\n\n00000000 :", 0), 0u) << c.substr(0, 200);
  std::string row;
  for (int j = 0; j < 16; ++j) row += FormatText("%02X ", data[0][0x830 + j]);
  EXPECT_NE(c.find("00000830 :" + row + "\n\n\n\n SKT num = 1\n\n"), std::string::npos);
  platform().ClearConsole();
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(0, 8, mode, data, window); }));
  EXPECT_EQ(platform().Console(), "PageDataGet Function Out BlockNum = 0, PageNum = 8\n");
}
