#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

#include "ReplaceFixture.h"
#include "bbm/replace/BBMgr_FS.h"

namespace {
const ULONG kFS = 0xb;

std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = uint8_t((i ^ (i >> 7) ^ (i >> 13)) * 31u + 5);
  return v;
}
}  // namespace

class FSTest : public ReplaceFixture {
 protected:
  BBMgrFS* FS() { return static_cast<BBMgrFS*>(mgr); }

  // The scheme with an image of img_blocks blocks of the given geometry loaded in the host.
  BBMgrFS* Start(BadBlockMgr::BB_SCHEME_PARAMS p, ULONG img_pages_blocks) {
    const ULONG page_bytes = (p.page_size + p.spare_size) * p.data_width / 8;
    image = Pattern(size_t(img_pages_blocks) * p.pages_per_blk * page_bytes);
    host().SetImage(image, page_bytes, p.pages_per_blk);
    window = host().ImageWindow();
    return static_cast<BBMgrFS*>(MakeInitialized(kFS, p));
  }

  // Map bytes 8 .. 8 + n of socket k as the engine gets them in page 0 of block 0.
  std::vector<UCHAR> MapOf(int k, size_t n) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(0, 0, mode, data, window); }));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return Bytes(data[k] + 8, n);
  }

  std::vector<uint8_t> image;
  ImagePageInfo window{};
};

TEST_F(FSTest, RegisteredAsFileSystemStyle) {
  BadBlockMgr::BB_QUERY_FUNC q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kFS, &q));
  void* v = nullptr;
  ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_NAME, &v));
  EXPECT_STREQ(static_cast<const char*>(v), "File System style");
  ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE_NAME, &v));
  EXPECT_STREQ(static_cast<const char*>(v), "BBMgr_FS");
  ASSERT_NE(Make(kFS), nullptr);
  EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
  EXPECT_EQ(host().EventLog().back(), "Bad blocking scheme = File System style");
}

TEST_F(FSTest, InitializePostsItsSettingsAndForcesBlock0Good) {
  host().SetValue("Required good block area: Start block", 5);
  host().SetValue("Required good block area: Number of blocks", 10);
  ASSERT_NE(Start(Params(), 2), nullptr);
  EXPECT_EQ(FS()->m_usRBAStartNo, 1004u);
  EXPECT_EQ(FS()->m_usRBABlkAmount, 20u);
  EXPECT_EQ(FS()->m_page_buf_bytes, 2112u);
  EXPECT_EQ(mgr->m_needed_good_blk_start, 0u);
  EXPECT_EQ(mgr->m_needed_good_blk_size, 1u);
  const auto& log = host().EventLog();
  const std::vector<std::string> tail(log.end() - 4, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"No image page get.\n", "m_usRBAStartNo=1004, m_usRBABlkAmount=20",
                                            "m_usUBAStartNo=0", "Max user data size = 135708672 bytes"}));
  // A bad block in the job's required-good area no longer fails the socket.
  ASSERT_TRUE(Scan({{7}}));
  EXPECT_TRUE(host().Failures().empty());
}

// Whatever order the list was reported in, a replacement is never itself a stored bad block.
TEST_F(FSTest, ReplacementsPassOverBadReservedBlocksInAnyReportOrder) {
  ASSERT_NE(Start(Params(), 2), nullptr);
  // Reported by hand out of order, as blocks listed for marking follow the scan's.
  ASSERT_TRUE(Run([&] {
    mgr->NewDevicesNotify();
    for (ULONG b : {1005u, 1004u, 5u}) mgr->ReportBadBlock(1, b);
    mgr->BadBlocksReadNotify();
  }));
  EXPECT_TRUE(host().Failures().empty());
  const BadBlockMgr::BadBlkTable* t = mgr->m_bad_blk_table[0];
  EXPECT_EQ(t[0].ReplBlk, 1006u);
  EXPECT_EQ(t[1].ReplBlk, 1007u);
  EXPECT_EQ(t[2].ReplBlk, 1008u);
}

TEST_F(FSTest, WorkedExampleOnAn8BitDevice) {
  ASSERT_NE(Start(Params(), 2), nullptr);
  bool refused = true;
  ASSERT_TRUE(Scan({{5, 1004, 1005}}, &refused));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(host().Failures().empty());
  const BadBlockMgr::BadBlkTable* t = mgr->m_bad_blk_table[0];
  EXPECT_EQ(t[0].ReplBlk, 1006u);
  EXPECT_EQ(t[1].ReplBlk, 1007u);
  EXPECT_EQ(t[2].ReplBlk, 1008u);
  EXPECT_EQ(MapOf(0, 14), (std::vector<UCHAR>{0x05, 0x00, 0xEE, 0x03, 0xEC, 0x03, 0xEF, 0x03, 0xED, 0x03, 0xF0,
                                              0x03, 0xFF, 0xFF}));
  ULONG phys[4] = {};
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(5, phys); }));
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{1006, 5, 5, 5}));
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(6, phys); }));
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{6, 6, 6, 6}));
}

struct ByteOrderCase {
  const char* what;
  UCHAR width;
  bool option8;
  std::vector<UCHAR> map;
};
std::ostream& operator<<(std::ostream& os, const ByteOrderCase& c) { return os << c.what; }

class FSByteOrder : public FSTest, public ::testing::WithParamInterface<ByteOrderCase> {};

TEST_P(FSByteOrder, MapValuesFollowTheImageByteOrder) {
  const ByteOrderCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  if (c.width == 16) p.data_width = 16, p.page_size = 1024, p.spare_size = 32;
  host().SetOptionFlag(8, c.option8);
  ASSERT_NE(Start(p, 1), nullptr);
  ASSERT_TRUE(Scan({{}, {}, {5, 1004, 1005}}));
  EXPECT_EQ(MapOf(2, 12), c.map);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FSByteOrder,
    ::testing::Values(
        ByteOrderCase{"x8", 8, false, {0x05, 0x00, 0xEE, 0x03, 0xEC, 0x03, 0xEF, 0x03, 0xED, 0x03, 0xF0, 0x03}},
        ByteOrderCase{"x8 option 8", 8, true, {0x05, 0x00, 0xEE, 0x03, 0xEC, 0x03, 0xEF, 0x03, 0xED, 0x03, 0xF0, 0x03}},
        ByteOrderCase{"x16", 16, false, {0x00, 0x05, 0x03, 0xEE, 0x03, 0xEC, 0x03, 0xEF, 0x03, 0xED, 0x03, 0xF0}},
        ByteOrderCase{"x16 option 8", 16, true,
                      {0x05, 0x00, 0xEE, 0x03, 0xEC, 0x03, 0xEF, 0x03, 0xED, 0x03, 0xF0, 0x03}}));

TEST_F(FSTest, PageZeroWithoutBadBlocksIsTheImageHeadThenFF) {
  ASSERT_NE(Start(Params(), 2), nullptr);
  ASSERT_TRUE(Scan({}));
  BadBlockMgr::DATA_MODE_E mode;
  UCHAR* data[4] = {};
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(0, 0, mode, data, window); }));
  ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  std::vector<UCHAR> want(image.begin(), image.begin() + 8);
  want.resize(2112, 0xFF);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Bytes(data[k], 2112), want) << k;
  // Read-back compares with the image's own page; every other page is the image's, common.
  UCHAR* read = nullptr;
  ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(0, 0, read, window); }));
  EXPECT_EQ(read, window.BufStart);
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(0, 1, mode, data, window); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0], window.BufStart + 2112);
  ULONG phys[4] = {};
  ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(1, phys); }));
  EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{1, 1, 1, 1}));
}

TEST_F(FSTest, BlockCounts) {
  const struct {
    ULONG img, bad_max, prog;
  } cases[] = {{1024, 20, 1004}, {500, 20, 500}, {1024, 0, 1024}};
  for (const auto& c : cases) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.img_blocks = c.img, p.blk_bad_max = c.bad_max;
    ASSERT_NE(Make(kFS, p), nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), c.prog);
    EXPECT_EQ(mgr->NumBlocksReadGet(), c.prog);
  }
}

// A whole program walk on a small device: four sockets with different bad blocks, the last with
// more than the reserved area holds. Each socket's device is checked page by page.
TEST_F(FSTest, ProgramWalkOnFourSockets) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.dev_blocks = 64, p.img_blocks = 64, p.pages_per_blk = 4, p.blk_bad_max = 8;  // RBA 56..63
  ASSERT_NE(Start(p, 64), nullptr);
  const std::vector<std::vector<ULONG>> bad = {{3, 40}, {}, {1, 2, 57, 60}, Range(10, 9)};
  bool refused = true;
  ASSERT_TRUE(Scan(bad, &refused));
  EXPECT_FALSE(refused);
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x8);
  EXPECT_EQ(LogLines("To many"), (std::vector<std::string>{"To many bad blocks on Skt1, need:10 blocks"}));

  const ULONG page_bytes = 2112;
  std::map<ULONG, std::vector<UCHAR>> dev[4];  // device page (block x 4 + page) -> bytes
  ASSERT_EQ(mgr->NumBlocksProgGet(), 56u);
  for (ULONG blk = 0; blk < mgr->NumBlocksProgGet(); ++blk) {
    ULONG phys[4] = {};
    ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(blk, phys); }));
    for (ULONG page = 0; page < 4; ++page) {
      BadBlockMgr::DATA_MODE_E mode;
      UCHAR* data[4] = {};
      ASSERT_TRUE(Run([&] { mgr->PageDataGet(blk, page, mode, data, window); }));
      ASSERT_EQ(mgr->NumWordsProgPerPageGet(blk, page), page_bytes);
      for (int k = 0; k < 3; ++k) {  // the failed socket takes no part
        ASSERT_LT(phys[k], 64u);
        ASSERT_FALSE(std::count(bad[k].begin(), bad[k].end(), phys[k])) << "bad block programmed";
        UCHAR* src = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[k];
        ASSERT_TRUE(dev[k].emplace(phys[k] * 4 + page, Bytes(src, page_bytes)).second) << "page written twice";
      }
    }
  }
  const std::vector<std::map<ULONG, ULONG>> repl = {{{3, 56}, {40, 57}}, {}, {{1, 56}, {2, 58}, {57, 59}, {60, 61}}};
  for (int k = 0; k < 3; ++k) {
    std::vector<UCHAR> map_bytes;
    for (const auto& r : repl[k]) map_bytes.insert(map_bytes.end(), {UCHAR(r.first), 0, UCHAR(r.second), 0});
    for (ULONG blk = 0; blk < 56; ++blk) {
      const ULONG target = repl[k].count(blk) ? repl[k].at(blk) : blk;
      for (ULONG page = 0; page < 4; ++page) {
        auto it = dev[k].find(target * 4 + page);
        ASSERT_NE(it, dev[k].end()) << k << " " << blk;
        std::vector<UCHAR> want(image.begin() + (blk * 4 + page) * page_bytes,
                                image.begin() + (blk * 4 + page + 1) * page_bytes);
        if (blk == 0 && page == 0) {
          std::fill(want.begin() + 8, want.end(), 0xFF);
          std::copy(map_bytes.begin(), map_bytes.end(), want.begin() + 8);
        }
        EXPECT_EQ(it->second, want) << "socket " << k << " block " << blk << " page " << page;
      }
    }
    // Nothing but the replacements of walked blocks goes into the RBA (the RBA's own bad blocks
    // have entries, but no image block goes there).
    size_t in_rba = 0, walked = 0;
    for (const auto& e : dev[k]) in_rba += e.first / 4 >= 56;
    for (const auto& r : repl[k]) walked += r.first < 56;
    EXPECT_EQ(in_rba, walked * 4) << k;
  }
}

TEST_F(FSTest, BadBlock0FailsTheSocketTwiceAndStillBuildsTheMap) {
  ASSERT_NE(Start(Params(), 1), nullptr);
  ASSERT_TRUE(Scan({{}, {0, 9}}));
  EXPECT_EQ(LogLines("Block 0"), (std::vector<std::string>{"Block 0 is bad on Skt3", "Block 0 for map table is bad on DUT2."}));
  ASSERT_EQ(host().Failures().size(), 2u);
  for (const auto& f : host().Failures()) {
    EXPECT_EQ(f.dut_mask, 0x2);
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
  }
  EXPECT_EQ(host().Failures()[0].data, 1u);
  EXPECT_EQ(host().Failures()[1].data, 0u);
  EXPECT_EQ(MapOf(1, 9), (std::vector<UCHAR>{0x00, 0x00, 0xEC, 0x03, 0x09, 0x00, 0xED, 0x03, 0xFF}));
}

TEST_F(FSTest, AFailureTheHostRefusesMakesTheCheckTrue) {
  for (int s = 2; s <= 4; ++s) host().SetSocketEnabled(s, false);
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.dev_blocks = 64, p.img_blocks = 64, p.pages_per_blk = 4, p.blk_bad_max = 8;
  ASSERT_NE(Start(p, 1), nullptr);
  bool refused = false;
  ASSERT_TRUE(Scan({{}, {}, {}, {3, 58, 59, 60, 61, 62, 63}}, &refused));  // DUT 4 = socket 1
  EXPECT_TRUE(refused);
}

// More entries than the RBA has good blocks: the socket fails and no block past the device end
// is handed out.
TEST_F(FSTest, AnRBAWithoutEnoughGoodBlocksFailsThatSocketOnly) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.dev_blocks = 64, p.img_blocks = 64, p.pages_per_blk = 4, p.blk_bad_max = 8;
  ASSERT_NE(Start(p, 1), nullptr);
  bool refused = true;
  ASSERT_TRUE(Scan({{3, 58, 59, 60, 61, 62, 63}, {4}}, &refused));
  EXPECT_FALSE(refused);
  EXPECT_EQ(LogLines("Not enough"),
            (std::vector<std::string>{"Not enough good blocks in RBA area for 7 bad blocks on DUT1."}));
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x1);
  EXPECT_EQ(mgr->m_bad_blk_table[0][0].ReplBlk, 56u);
  EXPECT_EQ(mgr->m_bad_blk_table[1][0].ReplBlk, 56u);
  for (ULONG blk = 0; blk < mgr->NumBlocksProgGet(); ++blk) {
    ULONG phys[4] = {};
    ASSERT_TRUE(Run([&] { mgr->BlockNumTranslate(blk, phys); }));
    for (ULONG b : phys) ASSERT_LT(b, 64u);
  }
}

// A map longer than the page: the socket fails and the map stops at the page end.
TEST_F(FSTest, AMapLongerThanThePageFailsThatSocketOnly) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.page_size = 512, p.spare_size = 16, p.pages_per_blk = 32, p.blk_bad_max = 140;  // 130 entries fit
  ASSERT_NE(Start(p, 1), nullptr);
  ASSERT_TRUE(Scan({Range(1, 131), Range(1, 130)}));
  EXPECT_EQ(LogLines("Map table"), (std::vector<std::string>{"Map table is too small for 131 blocks on DUT1."}));
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x1);
  const std::vector<UCHAR> full = MapOf(1, 520);
  EXPECT_EQ(Bytes(full.data() + 516, 4), (std::vector<UCHAR>{130, 0, UCHAR(884 + 129), UCHAR((884 + 129) >> 8)}));
  const std::vector<UCHAR> cut = MapOf(0, 520);
  EXPECT_EQ(cut, full);  // the 131st entry is not written
}

TEST_F(FSTest, ANewScanOverwritesTheOldMap) {
  ASSERT_NE(Start(Params(), 1), nullptr);
  ASSERT_TRUE(Scan({{5, 6, 7}}));
  ASSERT_TRUE(Scan({{9}}));
  EXPECT_EQ(MapOf(0, 8), (std::vector<UCHAR>{0x09, 0x00, 0xEC, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}));
}

struct FSCheckCase {
  const char* what;
  ULONG dev, img, bad_max;
  const char* provided;  // device-parameter string 18
  ULONG code;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const FSCheckCase& c) { return os << c.what; }

class FSChecks : public FSTest, public ::testing::WithParamInterface<FSCheckCase> {};

TEST_P(FSChecks, ReportsTheFirstFailingCheck) {
  const FSCheckCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.dev_blocks = c.dev, p.img_blocks = c.img, p.blk_bad_max = c.bad_max;
  if (c.provided) host().SetDevParmString(18, c.provided);
  ASSERT_NE(Make(kFS, p), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(c.code, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FSChecks,
    ::testing::Values(
        FSCheckCase{"image beyond the device", 1024, 1025, 20, nullptr, 553, "Image blks exceed device blks"},
        FSCheckCase{"no device blocks", 0, 0, 0, nullptr, 553, "UBA area exceeds device size."},
        FSCheckCase{"RBA as large as the device", 20, 20, 20, nullptr, 553, "UBA start block is in RBA area."},
        FSCheckCase{"RBA larger than the device", 20, 20, 25, nullptr, 553, "UBA start block is in RBA area."},
        FSCheckCase{"image too large", 1024, 1024, 20, "135708673", 41,
                    "User data image size exceeds maximum available size (135708673 bytes provided, 135708672 "
                    "bytes max)"}));

TEST_F(FSTest, AnImageThatFitsExactlyPasses) {
  host().SetDevParmString(18, "135708672");
  EXPECT_NE(Start(Params(), 1), nullptr);
  EXPECT_TRUE(host().Exceptions().empty());
}

TEST_F(FSTest, HostMemoryTakenOnceAndGivenBack) {
  ASSERT_NE(Start(Params(), 1), nullptr);
  EXPECT_EQ(host().MemLiveBlocks(), 8u);
  EXPECT_EQ(host().MemLiveBytes(), 8u * 2112);
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(host().MemLiveBlocks(), 8u);
  Release();
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

TEST_F(FSTest, AllocationFailures) {
  const struct {
    size_t limit;
    const char* message;
  } cases[] = {{0, "Allocation of FS map Failed."}, {2112, "Allocation of FS map page 0 Failed."}};
  for (const auto& c : cases) {
    host().SetMemAllocLimit(c.limit);
    ASSERT_NE(Make(kFS), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, c.message);
    Release();
    EXPECT_EQ(host().MemLiveBlocks(), 0u);
  }
}
