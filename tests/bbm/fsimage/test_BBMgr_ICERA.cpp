// The two ICERA schemes at scheme level: derived partitions and the host block map, every limit
// with its message, the per-socket checks after the scan, the header and bitmap pages against
// the independent reference (8- and 16-bit devices), the null pages of bad header blocks and
// the table scan of a re-programming job.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../BbmFixture.h"
#include "ScanFeed.h"
#include "bbm/fsimage/BBMgr_ICERA.h"
#include "tools/IceraReference.h"

namespace {

const ULONG kIcera = 0x98, kIcera4 = 0xf0;
const ULONG kSchemes[] = {kIcera, kIcera4};

using Buf = icref::Bytes;

Buf Pattern(size_t bytes) {
  Buf v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = uint8_t((i * 37) ^ (i >> 5) ^ (i >> 11));
  return v;
}

// The four partition-start and five size parameters, as a job gives them.
struct FsParams {
  std::map<int, ULONG> start;   // partition index 1 to 4
  std::map<int, ULONG> blocks;  // partition index 0 to 4
};

}  // namespace

class IceraTest : public BbmFixture {
 protected:
  BBMgr_ICERA* Icera() { return static_cast<BBMgr_ICERA*>(mgr); }

  // The engine's hand-over after its scan; per_dut[k]: the bad blocks of DUT index k. Answers
  // whether the host refused a failure; false when unwound.
  bool Scan(const std::vector<std::vector<ULONG>>& per_dut, bool* refused = nullptr) {
    std::vector<ULONG> bad[4];
    for (size_t k = 0; k < per_dut.size() && k < 4; ++k) bad[k] = per_dut[k];
    StdNand::HAND_OVER_E handed = StdNand::HAND_OVER_DONE;
    const bool ok = Run([&] { handed = scanfeed::Feed(mgr, bad); });
    if (refused) *refused = handed == StdNand::HAND_OVER_REFUSED;
    return ok;
  }

  void Apply(const FsParams& fs) {
    for (const auto& e : fs.start) host().SetValue(BBMgr_ICERA::SPNAMEs_FILESYSTEMPRTs_START_BLK[e.first], e.second);
    for (const auto& e : fs.blocks) host().SetValue(BBMgr_ICERA::SPNAMEs_FILESYSTEMPRTs_DATABLKs[e.first], e.second);
  }

  // The scheme initialised over an image of the header blocks (plus one) of this geometry.
  BBMgr_ICERA* Start(ULONG id, BadBlockMgr::BB_SCHEME_PARAMS p, bool all_used = false) {
    const ULONG page_bytes = (p.page_size + p.spare_size) * p.data_width / 8;
    image = Pattern(size_t(8) * p.pages_per_blk * page_bytes);
    host().SetImage(image, page_bytes, p.pages_per_blk);
    window = host().ImageWindow();
    for (ULONG b = 0; all_used && b < p.img_blocks; ++b) host().ImageBlockUsedSet(1, b, true);
    return static_cast<BBMgr_ICERA*>(MakeInitialized(id, p));
  }
  BBMgr_ICERA* Start(ULONG id) { return Start(id, Params()); }

  Buf ImagePage(ULONG blk, ULONG page) {
    const size_t at = (size_t(blk) * 64 + page) * icref::kPage;
    return Buf(image.begin() + long(at), image.begin() + long(at + icref::kPage));
  }

  struct Got {
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
  };
  Got Page(ULONG blk, ULONG page) {
    Got g{BadBlockMgr::DATA_MODE_COMMON, {}};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, g.mode, g.data, window); }));
    return g;
  }

  // The words of a page as the engine's table read hands them: on an 8-bit bus the high byte is
  // what the controller last drove (0xFF); on a 16-bit bus the device word as programmed.
  static std::vector<USHORT> Words(const UCHAR* page, bool wide) {
    std::vector<USHORT> w;
    if (wide)
      for (size_t i = 0; i < icref::kPage; i += 2) w.push_back(USHORT(page[i] | page[i + 1] << 8));
    else
      for (size_t i = 0; i < icref::kPage; ++i) w.push_back(USHORT(0xFF00 | page[i]));
    return w;
  }

  std::vector<uint8_t> image;
  ImagePageInfo window{};
};

TEST_F(IceraTest, RegisteredUnderTheirNumbers) {
  ExpectRegistered(kIcera, "BBM ICERA", "..\\BBMgr_ICERA");
  EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
  ExpectRegistered(kIcera4, "BBM ICERA 4bit ECC", "..\\BBMgr_ICERA_4bitECC");
  EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
}

// ---------------------------------------------------------------- partitions and the block map

struct IceraPartitionCase {
  const char* name;
  FsParams fs;
  ULONG F;
  struct {
    ULONG start, data;
    long long bb_max;
    bool present;
  } want[5];
};

// N = 1004 (1,024 blocks, 20 bad at most); the boot copies end at 8.
const IceraPartitionCase kPartitionCases[] = {
    {"defaults", {}, 16, {{16, 988, 20, true}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}}},
    {"two_given", {{{1, 500}}, {{0, 400}}}, 16, {{16, 400, 84, true}, {500, 504, 20, true}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}}},
    {"size_0_and_oversize_run_to_the_end", {{}, {{0, 0}}}, 16, {{16, 988, 20, true}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}}},
    {"start_not_above_the_one_before", {{{1, 16}}, {}}, 16, {{16, 988, 20, true}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}}},
    {"start_at_N", {{{1, 1004}}, {{0, 2000}}}, 16, {{16, 988, 20, true}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}}},
    // Without a 2nd partition a 3rd cannot start above it.
    {"third_without_second", {{{2, 600}}, {}}, 16, {{16, 988, 20, true}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}}},
    {"five_the_last_to_the_end",
     {{{1, 200}, {2, 400}, {3, 600}, {4, 900}}, {{0, 100}, {1, 100}, {2, 50}, {3, 100}}},
     16,
     {{16, 100, 84, true}, {200, 100, 100, true}, {400, 50, 150, true}, {600, 100, 200, true}, {900, 104, 20, true}}},
    // No boot spare at all; a file system that starts at N is absent.
    {"no_boot_spare", {}, 8, {{8, 996, 20, true}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}}},
    {"file_system_at_N", {}, 1004, {{1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}, {1004, 0, 20, false}}},
};

class IceraPartitions : public IceraTest, public ::testing::WithParamInterface<IceraPartitionCase> {};

TEST_P(IceraPartitions, StartsSizesAllowancesAndTheBlockMap) {
  const IceraPartitionCase& c = GetParam();
  Apply(c.fs);
  host().SetValue("ICERA: Filesystem Start Block", c.F);
  ASSERT_NE(Start(kIcera4, Params(), true), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  for (int p = 0; p < 5; ++p) {
    const auto& f = Icera()->m_fs[p];
    EXPECT_EQ(f.start, c.want[p].start) << p;
    EXPECT_EQ(f.data_blocks, c.want[p].data) << p;
    EXPECT_EQ(f.bb_max, c.want[p].bb_max) << p;
    EXPECT_EQ(f.present, c.want[p].present) << p;
  }
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1004u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1004u);
  // Header and boot copies and partition data stay used; boot spare and gaps do not.
  for (ULONG b = 0; b < 1004; ++b) {
    bool want = b < 8;
    for (const auto& w : c.want) want = want || (w.present && b >= w.start && b < w.start + w.data);
    ASSERT_EQ(host().BlockUsed(1, b), want) << b;
  }
  EXPECT_GT(host().BlockMapUpdates(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, IceraPartitions, ::testing::ValuesIn(kPartitionCases),
                         [](const ::testing::TestParamInfo<IceraPartitionCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- limits

struct IceraLimitCase {
  const char* name;
  std::map<std::string, ULONG> values;
  FsParams fs;
  BadBlockMgr::BB_SCHEME_PARAMS (*geometry)(BadBlockMgr::BB_SCHEME_PARAMS);
  ULONG code;  // 0: accepted
  const char* message;
};

static BadBlockMgr::BB_SCHEME_PARAMS Same(BadBlockMgr::BB_SCHEME_PARAMS p) { return p; }

const IceraLimitCase kLimitCases[] = {
    {"no_header_copy", {{"ICERA: Header Copies", 0}}, {}, Same, 553, "Too many BB allowed in header area!"},
    {"one_header_copy", {{"ICERA: Header Copies", 1}}, {}, Same, 553, "Too many BB allowed in header area!"},
    {"header_max_H_minus_1", {{"ICERA: Max BB in Header Area", 3}}, {}, Same, 553, "Too many BB allowed in header area!"},
    {"header_max_huge", {{"ICERA: Max BB in Header Area", 0xFFFFFFFF}}, {}, Same, 553, "Too many BB allowed in header area!"},
    {"header_max_H_minus_2", {{"ICERA: Max BB in Header Area", 2}}, {}, Same, 0, ""},
    {"overlapped", {}, {{{1, 500}}, {}}, Same, 553, "FS partition settings overlapped!"},
    {"overlapped_by_one", {}, {{{1, 500}}, {{0, 485}}}, Same, 553, "FS partition settings overlapped!"},
    {"touching", {}, {{{1, 500}}, {{0, 484}}}, Same, 0, ""},
    {"file_system_inside_boot_copies", {{"ICERA: Filesystem Start Block", 7}}, {}, Same, 553, "Filesystem start block error"},
    // A file system beyond N is absent; the boot spare up to it is never walked.
    {"file_system_far_beyond_N", {{"ICERA: Filesystem Start Block", 0xFFFFFFF0}}, {}, Same, 0, ""},
    {"boot_copies_wrap", {{"ICERA: Boot Code Blocks", 0x80000000}, {"ICERA: Boot Code Copies", 2}}, {}, Same, 553,
     "Filesystem start block error"},
    {"image_beyond_device", {}, {}, [](BadBlockMgr::BB_SCHEME_PARAMS p) { p.img_blocks = 1025; return p; }, 553,
     "Image blks exceed device blks"},
    {"reserved_beyond_device", {}, {}, [](BadBlockMgr::BB_SCHEME_PARAMS p) { p.blk_bad_max = 1025; return p; }, 553,
     "RBA area exceeds device size."},
    {"reserved_is_the_device", {}, {}, [](BadBlockMgr::BB_SCHEME_PARAMS p) { p.blk_bad_max = 1024; return p; }, 553,
     "UBA start block is in RBA area."},
    {"no_device", {{"ICERA: Header Copies", 2}, {"ICERA: Boot Code Copies", 0}, {"ICERA: Filesystem Start Block", 2}}, {},
     [](BadBlockMgr::BB_SCHEME_PARAMS p) { p.dev_blocks = p.img_blocks = p.blk_bad_max = 0; return p; }, 553,
     "UBA area exceeds device size."},
    {"small_pages", {}, {}, [](BadBlockMgr::BB_SCHEME_PARAMS p) { p.page_size = 512, p.spare_size = 16; return p; }, 553,
     "ICERA pages must be 2112 bytes (main + spare), the device has 528"},
};

class IceraLimits : public IceraTest, public ::testing::WithParamInterface<IceraLimitCase> {};

TEST_P(IceraLimits, RefusedWithItsMessage) {
  const IceraLimitCase& c = GetParam();
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  Apply(c.fs);
  for (ULONG id : kSchemes) {
    host().ClearLogs();
    const size_t before = host().Exceptions().size();
    Start(id, c.geometry(Params()));
    if (c.code == 0) {
      EXPECT_EQ(host().Exceptions().size(), before) << id << ": " << host().Exceptions().back().message;
    } else {
      ASSERT_EQ(host().Exceptions().size(), before + 1) << id;
      ExpectLastError(c.code, c.message);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IceraLimits, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<IceraLimitCase>& i) { return std::string(i.param.name); });

TEST_F(IceraTest, BitmapWithoutMemoryIsAnAssert) {
  host().SetMemAllocLimit(12 * 2112 + 2 * 2112);  // the page buffers, not the bitmap
  Start(kIcera);
  ExpectLastError(32, "assert failed: m_BadBlockInfo_p");
}

// ---------------------------------------------------------------- the check after the scan

struct IceraCheckCase {
  const char* name;
  ULONG header_max;
  FsParams fs;
  std::vector<std::vector<ULONG>> bad;  // by DUT index
  const char* lines[4];                 // by DUT index: the line its failure posts
};

// Defaults: headers 0-3, boot copies 4-7 with spare 8-15. With 1st partition 16-495 and a 2nd
// from 500 the 1st may absorb 4 bad blocks.
const IceraCheckCase kCheckCases[] = {
    {"header_boot_and_first_match",
     0,
     {},
     {{2}, {5, 6}, {1, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {4, 5, 6, 7, 8, 9, 10, 11, 12}},
     {"There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n", nullptr,
      "There are too many bad blocks(1) within header copy area on DUT2, only #0 BB allowed\n",
      "There are too many bad blocks(9) within boot code copy area on DUT1, only #8 BB allowed\n"}},
    {"header_allowance", 2, {}, {{1, 2}, {1, 2, 3}, {}, {}},
     {nullptr, "There are too many bad blocks(3) within header copy area on DUT3, only #2 BB allowed\n", nullptr, nullptr}},
    // The 1st partition's range runs to 499 (data and allowance); the last one's past the device end.
    {"partitions",
     0,
     {{{1, 500}}, {{0, 480}}},
     {{16, 100, 200, 500, 501}, {16, 100, 200, 300, 499}, {496, 497, 498, 499, 500, 1023}, {}},
     {nullptr, "There are too many bad blocks(5) within FS partition(0) on DUT3, only #4 BB allowed\n", nullptr, nullptr}},
};

class IceraChecks : public IceraTest, public ::testing::WithParamInterface<IceraCheckCase> {};

TEST_P(IceraChecks, EachSocketFailsAloneWithItsLine) {
  const IceraCheckCase& c = GetParam();
  host().SetValue("ICERA: Max BB in Header Area", c.header_max);
  Apply(c.fs);
  ASSERT_NE(Start(kIcera), nullptr);
  host().ClearLogs();
  bool refused = true;
  ASSERT_TRUE(Scan(c.bad, &refused));
  EXPECT_FALSE(refused);
  for (int u = 0; u < 4; ++u) {
    EXPECT_EQ(host().SocketFailed(u + 1), c.lines[u] != nullptr) << u;
    if (c.lines[u]) {
      const auto& log = host().EventLog();
      EXPECT_EQ(std::count(log.begin(), log.end(), std::string(c.lines[u])), 1) << c.lines[u];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IceraChecks, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<IceraCheckCase>& i) { return std::string(i.param.name); });

TEST_F(IceraTest, HostRefusingAFailureEndsTheCheck) {
  ASSERT_NE(Start(kIcera), nullptr);
  bool refused = false;
  ASSERT_TRUE(Scan({{1}, {2}, {3}, {3}}, &refused));
  EXPECT_TRUE(refused);
  EXPECT_EQ(host().FailedDUTMask(), 0x0F);
}

TEST_F(IceraTest, HostRefusingTheOnlySocketInTheJob) {
  ASSERT_NE(Start(kIcera), nullptr);
  for (int s = 1; s <= 3; ++s) host().SetSocketEnabled(s, false);  // DUT 1 alone
  bool refused = false;
  ASSERT_TRUE(Scan({{1}, {}, {}, {}}, &refused));
  EXPECT_TRUE(refused);
}

// ---------------------------------------------------------------- header and bitmap pages

class IceraPages : public IceraTest, public ::testing::WithParamInterface<ULONG> {};

TEST_P(IceraPages, HeaderPagePerCopyAndSocket) {
  const ULONG id = GetParam();
  ASSERT_NE(Start(id), nullptr);
  const std::vector<std::set<uint32_t>> bad = {{}, {5}, {4, 5, 6, 7, 8, 9, 10, 11}, {1000, 1001}};
  ASSERT_TRUE(Scan({{}, {5}, {4, 5, 6, 7, 8, 9, 10, 11}, {1000, 1001}}));
  ASSERT_TRUE(host().Failures().empty());
  icref::Settings s;
  s.four_bit = id == kIcera4;
  for (ULONG k = 0; k < 4; ++k) {
    const Got g = Page(k, 0);
    ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int u = 0; u < 4; ++u) {
      const Buf got(g.data[u], g.data[u] + icref::kPage);
      ASSERT_EQ(got, icref::HeaderPage(s, k, ImagePage(k, 0), bad[size_t(u)])) << "copy " << k << " DUT index " << u;
      EXPECT_EQ(got[20], k);
      EXPECT_EQ(got[2], 0xFF);
      EXPECT_EQ(got[3], 0xFF);
    }
  }
  // The worked socket: copy 1 on block 4, copy 2 skips block 5.
  const Got g = Page(1, 0);
  const UCHAR want[16] = {4, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
  EXPECT_EQ(Buf(g.data[1] + 24, g.data[1] + 40), Buf(want, want + 16));
  EXPECT_EQ(Buf(g.data[1] + 16, g.data[1] + 20), (Buf{0x00, 0x04, 0, 0}));
  // Buf 56-59: the last boot-code block (image block 7 -> device block 8), or the image's.
  const Buf img = ImagePage(1, 0);
  const Buf img_tail(img.begin() + 56, img.begin() + 60);
  EXPECT_EQ(Buf(g.data[1] + 56, g.data[1] + 60), (id == kIcera4 ? Buf{8, 0, 0, 0} : img_tail));
  EXPECT_EQ(Buf(g.data[3] + 56, g.data[3] + 60), (id == kIcera4 ? Buf{7, 0, 0, 0} : img_tail));
  // Other pages of header blocks and blocks from H on are the image's own.
  for (const auto& bp : std::vector<std::pair<ULONG, ULONG>>{{0, 2}, {3, 63}, {4, 0}, {4, 1}, {7, 0}}) {
    const Got o = Page(bp.first, bp.second);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_COMMON) << bp.first << " " << bp.second;
    EXPECT_EQ(Buf(o.data[0], o.data[0] + icref::kPage), ImagePage(bp.first, bp.second));
  }
}

TEST_P(IceraPages, BitmapAtByteAndDeviceEnds) {
  const ULONG id = GetParam();
  host().SetValue("ICERA: Max BB in Header Area", 1);
  ASSERT_NE(Start(id), nullptr);
  const std::vector<std::set<uint32_t>> bad = {{9, 1023}, {7, 8}, {}, {3, 15, 16, 1016}};
  ASSERT_TRUE(Scan({{9, 1023}, {7, 8}, {}, {3, 15, 16, 1016}}));
  ASSERT_TRUE(host().Failures().empty());
  icref::Settings s;
  s.four_bit = id == kIcera4;
  const Got g = Page(0, 1);
  ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int u = 0; u < 4; ++u)
    ASSERT_EQ(Buf(g.data[u], g.data[u] + icref::kPage), icref::BitmapPage(s, bad[size_t(u)])) << u;
  Buf main0(g.data[0], g.data[0] + 2048);
  EXPECT_EQ(main0[1], 0x02);
  EXPECT_EQ(main0[127], 0x80);
  main0[1] = main0[127] = 0;
  EXPECT_EQ(main0, Buf(2048, 0));
  EXPECT_EQ(g.data[1][0], 0x80);
  EXPECT_EQ(g.data[1][1], 0x01);
}

TEST_P(IceraPages, BadHeaderBlockGetsNoPageAtAll) {
  const ULONG id = GetParam();
  host().SetValue("ICERA: Max BB in Header Area", 1);
  ASSERT_NE(Start(id), nullptr);
  EXPECT_TRUE(mgr->BBMDisturbBlankCheck());
  ASSERT_TRUE(Scan({{}, {2}, {}, {}}));
  ASSERT_TRUE(host().Failures().empty());
  for (ULONG page : {0u, 1u, 2u, 63u}) {
    const Got g = Page(2, page);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT) << page;
    EXPECT_EQ(g.data[1], nullptr) << page;
    for (int u : {0, 2, 3}) EXPECT_NE(g.data[u], nullptr) << page << " " << u;
  }
  for (ULONG k : {0u, 1u, 3u}) {
    const Got g = Page(k, 0);
    ASSERT_NE(g.data[1], nullptr);
    EXPECT_EQ(g.data[1][20], k);
  }
  // The placement guard lets the bad copy stay in place, and nothing else.
  EXPECT_TRUE(mgr->PlacementOnBadBlockIntended(2, 1, 2));
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(4, 1, 4));
  std::vector<UCHAR> scan(1024, 0);
  scan[2] = 0x2;
  bool refused = true;
  ASSERT_TRUE(Run([&] { refused = mgr->PlacementGuard(scan.data(), 0, AlgorithmTypes::DEV_OP_PROGRAM); }));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(host().Failures().empty());
}

TEST_F(IceraTest, PlacementOnABadBlockIsNeverIntendedWithoutBadHeadersAllowed) {
  ASSERT_NE(Start(kIcera), nullptr);
  EXPECT_FALSE(mgr->PlacementOnBadBlockIntended(2, 1, 2));
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraPages, ::testing::ValuesIn(kSchemes),
                         [](const ::testing::TestParamInfo<ULONG>& i) { return i.param == kIcera ? "Icera" : "Icera4bit"; });

TEST_F(IceraTest, BlankCheckDisturbedOnlyWithBadHeaderBlocksAllowed) {
  ASSERT_NE(Start(kIcera), nullptr);
  EXPECT_FALSE(mgr->BBMDisturbBlankCheck());
}

// A 16-bit device: the pages are built in the target's view and swapped back per pair.
TEST_F(IceraTest, SixteenBitDevicePagesInTheTargetsView) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.page_size = 1024, p.spare_size = 32, p.data_width = 16;
  for (ULONG id : kSchemes) {
    ASSERT_NE(Start(id, p), nullptr);
    const std::vector<std::set<uint32_t>> bad = {{5}, {}, {9, 1023}, {}};
    ASSERT_TRUE(Scan({{5}, {}, {9, 1023}, {}}));
    icref::Settings s;
    s.four_bit = id == kIcera4;
    const Got h = Page(2, 0), b = Page(2, 1);
    for (int u = 0; u < 4; ++u) {
      ASSERT_EQ(Buf(h.data[u], h.data[u] + icref::kPage), icref::HeaderPage(s, 2, ImagePage(2, 0), bad[size_t(u)], true))
          << id << " " << u;
      ASSERT_EQ(Buf(b.data[u], b.data[u] + icref::kPage), icref::BitmapPage(s, bad[size_t(u)], true)) << id << " " << u;
    }
    // The device holds the target's byte 20 (the copy index) as the high byte of word 10.
    EXPECT_EQ(h.data[0][21], 2);
  }
}

// ---------------------------------------------------------------- table scan

struct IceraScanCase {
  const char* name;
  bool wide;
  int damage_copy;   // -1 none
  int damage_dut;
  size_t damage_at;  // byte of the page as programmed
  bool erase;        // the damaged copy reads back erased
  UCHAR inactive;    // DUT bits left out of the job
  bool found;
};

const IceraScanCase kScanCases[] = {
    {"good", false, -1, 0, 0, false, 0, true},
    {"good_16bit", true, -1, 0, 0, false, 0, true},
    {"damaged_main", false, 2, 3, 700, false, 0, false},
    {"damaged_spare", false, 3, 0, 2100, false, 0, false},
    {"damaged_check_byte", false, 0, 1, 2056, false, 0, false},
    {"damaged_16bit", true, 1, 2, 9, false, 0, false},
    {"missing_copy", false, 3, 1, 0, true, 0, false},
    {"damage_on_an_inactive_socket", false, 1, 2, 5, true, 0x4, true},
};

class IceraScan : public IceraTest, public ::testing::WithParamInterface<std::tuple<ULONG, IceraScanCase>> {};

TEST_P(IceraScan, BitmapsReadBackAsTheTable) {
  const ULONG id = std::get<0>(GetParam());
  const IceraScanCase& c = std::get<1>(GetParam());
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  if (c.wide) p.page_size = 1024, p.spare_size = 32, p.data_width = 16;
  ASSERT_NE(Start(id, p), nullptr);
  const std::vector<std::vector<ULONG>> bad = {{9, 1023}, {}, {7, 8, 500}, {16}};
  ASSERT_TRUE(Scan(bad));
  // The bitmap pages as the job wrote them, read back the way the engine reads.
  std::vector<std::vector<USHORT>> words[4];
  for (int k = 0; k < 4; ++k) {
    const Got g = Page(ULONG(k), 1);
    for (int u = 0; u < 4; ++u) {
      Buf page(g.data[u], g.data[u] + icref::kPage);
      if (k == c.damage_copy && u == c.damage_dut) {
        if (c.erase)
          page.assign(icref::kPage, 0xFF);
        else
          page[c.damage_at] ^= 0x10;
      }
      words[u].push_back(Words(page.data(), c.wide));
    }
  }
  for (int u = 0; u < 4; ++u)
    if (c.inactive & (1u << u)) host().SetSocketEnabled(4 - u, false);

  EXPECT_EQ(mgr->BB_QueryStyle(), int(BadBlockMgr::BBMARK_TABLE));
  EXPECT_EQ(mgr->BB_TableGetNumPages(), 4);
  host().ClearLogs();
  std::vector<UCHAR> table(1024, 0xEE);
  bool found = false;
  ASSERT_TRUE(Run([&] {
    ASSERT_TRUE(mgr->BB_InitialHandleBBMark(0));
    for (int k = 0; k < mgr->BB_TableGetNumPages(); ++k) {
      int blk = -1, page = -1;
      ASSERT_TRUE(mgr->BB_TableQueryPage(k, blk, page));
      EXPECT_EQ(blk, k);
      EXPECT_EQ(page, 1);
      USHORT* data[4];
      for (int u = 0; u < 4; ++u) data[u] = words[u][size_t(k)].data();
      if (!mgr->BB_TableAnalyzeResult(k, data)) break;
    }
    found = mgr->BB_GetBadBlockInfo(table.data());
  }));
  EXPECT_EQ(found, c.found);
  const auto& log = host().EventLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("BB_TableAnalyzeResult ECC mismatch!\n")), c.found ? 0 : 1);
  if (!found) {
    EXPECT_EQ(table, std::vector<UCHAR>(1024, 0xEE));
    return;
  }
  for (ULONG b = 0; b < 1024; ++b) {
    UCHAR want = 0;
    for (int u = 0; u < 4; ++u)
      if (!(c.inactive & (1u << u)) && std::count(bad[size_t(u)].begin(), bad[size_t(u)].end(), b)) want |= UCHAR(1u << u);
    ASSERT_EQ(table[b], want) << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IceraScan, ::testing::Combine(::testing::ValuesIn(kSchemes), ::testing::ValuesIn(kScanCases)),
                         [](const ::testing::TestParamInfo<std::tuple<ULONG, IceraScanCase>>& i) {
                           return std::string(std::get<0>(i.param) == kIcera ? "Icera_" : "Icera4bit_") + std::get<1>(i.param).name;
                         });

TEST_F(IceraTest, TableScanAsksForTheHeaderCopiesOnly) {
  host().SetValue("ICERA: Header Copies", 3);
  ASSERT_NE(Start(kIcera), nullptr);
  EXPECT_EQ(mgr->BB_TableGetNumPages(), 3);
  int blk = -1, page = -1;
  EXPECT_FALSE(mgr->BB_TableQueryPage(3, blk, page));
  USHORT w[2112] = {0};
  USHORT* data[4] = {w, w, w, w};
  EXPECT_FALSE(mgr->BB_TableAnalyzeResult(3, data));
  // Nothing read yet: no table.
  std::vector<UCHAR> table(1024, 0);
  EXPECT_FALSE(mgr->BB_GetBadBlockInfo(table.data()));
  EXPECT_FALSE(mgr->BB_GetBadBlockInfo(nullptr));
}

// Bits of the bitmap past the device end name no block and are not stored.
TEST_F(IceraTest, BitmapBitsPastTheDeviceEndAreIgnored) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.dev_blocks = 1020, p.img_blocks = 1000;
  ASSERT_NE(Start(kIcera, p), nullptr);
  ASSERT_TRUE(Scan({{}, {}, {}, {}}));
  icref::Settings s;
  Buf page(icref::kPage, 0xFF);
  std::fill(page.begin(), page.begin() + 2048, 0);
  page[127] = 0xFF;  // blocks 1016 to 1023
  icref::Codes(page, false);
  const std::vector<USHORT> w = Words(page.data(), false);
  std::vector<UCHAR> table(1020, 0);
  ASSERT_TRUE(Run([&] {
    mgr->BB_InitialHandleBBMark(0);
    USHORT* data[4] = {const_cast<USHORT*>(w.data()), const_cast<USHORT*>(w.data()), const_cast<USHORT*>(w.data()),
                       const_cast<USHORT*>(w.data())};
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(mgr->BB_TableAnalyzeResult(k, data));
    ASSERT_TRUE(mgr->BB_GetBadBlockInfo(table.data()));
  }));
  for (ULONG b = 0; b < 1020; ++b) EXPECT_EQ(table[b], b >= 1016 ? 0x0F : 0) << b;
}
