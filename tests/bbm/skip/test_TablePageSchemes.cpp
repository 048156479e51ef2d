// The skip schemes that build table pages: MODE4 and MODE5 (a table block on each socket's first
// good block), PalmOne (page 15 of image block 0), HCC EFFS (the last page of image block 0) and
// Skip BBT (the block map in image block 0). Pages are checked against the targets' layouts,
// byte for byte; check codes against the known answers and the tests' own codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/BbmFixture.h"
#include "bbm/skip/BBMgr_ModeCore.h"
#include "bbm/skip/BBMgr_Skip_BBT.h"
#include "bbm/skip/BBMgr_Skip_HCC_EFFS.h"
#include "bbm/skip/BBMgr_Skip_PalmOne.h"
#include "tools/SkipReference.h"

namespace {

const ULONG kMode4 = 0x35, kMode5 = 0x48, kPalm = 0x27, kEffs = 0xA6, kBbt = 0xF7;
const ULONG kPageBytes = 2112;
using Bytes = std::vector<UCHAR>;
const UCHAR kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

class TablePageTest : public BbmFixture {
 protected:
  struct Served {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* data[4] = {};
  };
  // Page `page` of image block blk as the scheme hands it out, over a window of image bytes.
  Served Serve(ULONG blk, ULONG page) {
    Served out;
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, out.mode, out.data, window); }));
    return out;
  }
  static Bytes Page(const UCHAR* p, size_t bytes = kPageBytes) { return p ? Bytes(p, p + bytes) : Bytes(); }
  // The built page `page` of image block blk of scheme id, per socket, after a scan that found
  // no bad block on DUT 1 and blocks 5 and 700 on DUT 2.
  std::vector<Bytes> BuiltPages(ULONG id, ULONG blk, ULONG page) {
    std::vector<Bytes> pages;
    if (!MakeInitialized(id) || Feed({{}, {5, 700}}) != 0) return pages;
    const Served s = Serve(blk, page);
    EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) pages.push_back(Page(s.data[d]));
    return pages;
  }
  // A window over the first image blocks, which start at image offset 0.
  void SetUp() override {
    BbmFixture::SetUp();
    image.assign(size_t(4) * 64 * kPageBytes, 0x5A);
    window = WindowOver(image);
  }
  const UCHAR* ImageAt(ULONG blk, ULONG page) const { return image.data() + (size_t(blk) * 64 + page) * kPageBytes; }
  Bytes image;
  ImagePageInfo window{};
};

Bytes Literal(std::initializer_list<int> bytes) {
  Bytes b;
  for (int v : bytes) b.push_back(UCHAR(v));
  return b;
}

// ---------------------------------------------------------------- MODE4 / MODE5: counts and places

struct ModeCountCase {
  const char* what;
  ULONG id, img, offset;
  bool offset_given;
  ULONG prog, read;
};

TEST_F(TablePageTest, ModeBlockCountsByImageSizeAndOffset) {
  const ModeCountCase cases[] = {
      {"mode4 100 blocks", kMode4, 100, 0, true, 101, 100},
      {"mode5 100 blocks: the table is the image's last block", kMode5, 100, 0, true, 100, 100},
      {"mode4 whole image", kMode4, 1024, 0, true, 1005, 1004},
      {"mode5 whole image", kMode5, 1024, 0, true, 1005, 1004},
      {"mode4 offset absent is 0", kMode4, 1024, 0, false, 1005, 1004},
      {"mode4 offset 3", kMode4, 1024, 3, true, 1001, 1001},
      {"mode5 offset 3", kMode5, 1024, 3, true, 1001, 1001},
      {"mode4 offset 3, short", kMode4, 100, 3, true, 100, 100},
      {"mode5 offset 3, short", kMode5, 100, 3, true, 100, 100},
      {"mode5 image of exactly c", kMode5, 1004, 0, true, 1005, 1004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.offset_given)
      host().SetValue("device blocks offset", c.offset);
    else
      host().ClearValue("device blocks offset");
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.img_blocks = c.img;
    ASSERT_NE(MakeInitialized(c.id, p), nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), c.prog);
    EXPECT_EQ(mgr->NumBlocksReadGet(), c.read);
    auto* mode = dynamic_cast<BBMgr_ModeCore*>(mgr);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->m_table.Block(), c.offset == 0 ? c.prog - 1 : SkipTableBlock::kNone);
  }
}

TEST_F(TablePageTest, ModeTableGoesToTheFirstGoodBlockAndTheImageAfterIt) {
  const struct {
    const char* what;
    ULONG id, img, offset, blk;
    std::vector<ULONG> phys;
  } cases[] = {
      {"mode4 table", kMode4, 100, 0, 100, {0, 0, 0, 0}},
      {"mode4 image block 0", kMode4, 100, 0, 0, {1, 3, 2, 1}},
      {"mode4 image block 5", kMode4, 100, 0, 5, {6, 8, 7, 6}},
      {"mode5 table is image block 99", kMode5, 100, 0, 99, {0, 0, 0, 0}},
      {"mode5 image block 0", kMode5, 100, 0, 0, {1, 3, 2, 1}},
      {"mode4 whole image: table 1004", kMode4, 1024, 0, 1004, {0, 0, 0, 0}},
      {"offset 3: image block 0 on good block 4", kMode4, 1024, 3, 0, {4, 6, 5, 4}},
      {"offset 3: no table, the last block", kMode5, 1024, 3, 1000, {1004, 1006, 1005, 1004}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host().SetValue("device blocks offset", c.offset);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.img_blocks = c.img;
    ASSERT_NE(MakeInitialized(c.id, p), nullptr);
    ASSERT_EQ(Feed({{}, {1, 2}, {1}, {}}), 0);
    EXPECT_EQ(Translate(c.blk), c.phys);
  }
  // The table takes one good block: with the most bad blocks the last data block runs past the
  // device, error 40 without a message.
  for (ULONG id : {kMode4, kMode5}) {
    host().SetValue("device blocks offset", 0);
    ASSERT_NE(MakeInitialized(id), nullptr);
    ASSERT_EQ(Feed({{}, Range(500, 20)}), 0);
    EXPECT_EQ(Translate(1002)[1], 1023u);
    EXPECT_FALSE(Run([&] { Translate(1003); }));
    ASSERT_FALSE(host().Exceptions().empty());
    EXPECT_EQ(host().Exceptions().back().code, 40u);
    EXPECT_FALSE(host().Exceptions().back().has_message);
  }
}

// The table block is flagged used in both maps, whatever the image holds there; with an offset
// there is no table, and the maps are left alone.
TEST_F(TablePageTest, ModeTableBlockIsFlaggedUsedInBothMapsByBothSchemes) {
  const struct {
    ULONG offset, blk;
    bool flagged;
  } cases[] = {{0, 1004, true}, {3, 1000, false}};
  for (ULONG id : {kMode4, kMode5}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(id) + " offset " + std::to_string(c.offset));
      host().SetValue("device blocks offset", c.offset);
      host().ImageBlockUsedSet(0, c.blk, false);
      host().ImageBlockUsedSet(1, c.blk, false);
      const int updates = host().BlockMapUpdates();
      ASSERT_NE(MakeInitialized(id), nullptr);
      EXPECT_EQ(host().BlockUsed(0, c.blk), c.flagged);
      EXPECT_EQ(host().BlockUsed(1, c.blk), c.flagged);
      EXPECT_EQ(host().BlockMapUpdates(), updates + (c.flagged ? 1 : 0));
    }
  }
}

// ---------------------------------------------------------------- MODE4 / MODE5: table pages

struct ModePageCase {
  const char* what;
  std::vector<ULONG> bad;
  Bytes mode4_from16, mode5_from16;  // bytes from 16 on, the rest 0xFF
};

TEST_F(TablePageTest, ModeTablePagesForNoneSomeAndTheMostBadBlocks) {
  std::vector<ULONG> most;
  Bytes most4 = Literal({21, 0, 0}), most5 = Literal({21, 0, 0, 0});
  for (ULONG b = 0; b < 20; ++b) {
    most.push_back(300 + 13 * b);
    for (Bytes* m : {&most4, &most5}) m->push_back(UCHAR(300 + 13 * b)), m->push_back(UCHAR((300 + 13 * b) >> 8));
  }
  const ModePageCase cases[] = {
      {"none", {}, Literal({0x01, 0x00, 0x00}), Literal({0x01, 0x00, 0x00, 0x00})},
      {"7 and 300", {7, 300}, Literal({0x03, 0x00, 0x00, 0x07, 0x00, 0x2C, 0x01}),
       Literal({0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x2C, 0x01})},
      {"the most", most, most4, most5},
  };
  for (const auto& c : cases) {
    for (ULONG id : {kMode4, kMode5}) {
      SCOPED_TRACE(std::string(c.what) + (id == kMode4 ? " mode4" : " mode5"));
      ASSERT_NE(MakeInitialized(id), nullptr);
      ASSERT_EQ(Feed({{}, c.bad}), 0);
      Bytes want(kPageBytes, 0xFF);
      const char* sig = id == kMode4 ? "NAND128MMODE4" : "NAND002GMODE5";
      std::memcpy(want.data(), sig, 13);
      want[13] = 0x00;
      const Bytes& tail = id == kMode4 ? c.mode4_from16 : c.mode5_from16;
      std::copy(tail.begin(), tail.end(), want.begin() + 16);
      // Every page of the table block is the socket's table page; DUT 1 has no bad blocks.
      const ULONG table = mgr->NumBlocksProgGet() - 1;
      for (ULONG page : {0u, 31u, 63u}) {
        const Served s = Serve(table, page);
        EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(Page(s.data[1]), want) << "page " << page;
        EXPECT_EQ(Page(s.data[1]), skipref::ModeTablePage(id == kMode5, {c.bad.begin(), c.bad.end()}));
        EXPECT_EQ(Page(s.data[0]), skipref::ModeTablePage(id == kMode5, {}));
      }
    }
  }
}

// The base check failed the last socket: no table is built.
TEST_F(TablePageTest, ModeTableNotBuiltWhenNoSocketIsLeft) {
  for (ULONG id : {kMode4, kMode5}) {
    ASSERT_NE(MakeInitialized(id), nullptr);
    EXPECT_EQ(Feed({{0}, {0, 7}, {0}, {0}}), 1);
    const Served s = Serve(mgr->NumBlocksProgGet() - 1, 0);
    EXPECT_EQ(Page(s.data[1]), Bytes(kPageBytes, 0xFF));
  }
}

TEST_F(TablePageTest, ModeDataPagesComeFromTheImageAndOutOfRangeIsError40) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.img_blocks = 4;
  ASSERT_NE(MakeInitialized(kMode4, p), nullptr);  // blocks 0 to 3 and the table, 4
  ASSERT_EQ(Feed({}), 0);
  const Served s = Serve(2, 7);
  EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(s.data[0], ImageAt(2, 7));
  for (const auto& bad : {std::pair<ULONG, ULONG>{0, 64}, {5, 0}}) {
    Served out;
    EXPECT_FALSE(Run([&] { mgr->PageDataGet(bad.first, bad.second, out.mode, out.data, window); }));
    ASSERT_FALSE(host().Exceptions().empty());
    EXPECT_EQ(host().Exceptions().back().code, 40u);
    EXPECT_FALSE(host().Exceptions().back().has_message);
  }
}

// ---------------------------------------------------------------- PalmOne

TEST(TablePageCodes, PalmOneChecksumOfTheCheckString) {
  EXPECT_EQ(PalmOneChecksum(kCheck, sizeof kCheck), 0x74527081u);
  EXPECT_EQ(skipref::PalmOneChecksum(kCheck, sizeof kCheck), 0x74527081u);
  // Four bytes shift nothing in.
  const UCHAR four[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(PalmOneChecksum(four, 4), 0x12345678u);
  Bytes page(2048);
  for (size_t i = 0; i < page.size(); ++i) page[i] = UCHAR(i * 7 + 3);
  EXPECT_EQ(PalmOneChecksum(page.data(), page.size()), skipref::PalmOneChecksum(page.data(), page.size()));
}

TEST_F(TablePageTest, PalmOneTablePageReplacesPage15OfImageBlock0) {
  const std::vector<Bytes> built = BuiltPages(kPalm, 0, 15);
  ASSERT_EQ(built.size(), 4u);
  const Bytes &none = built[0], &two = built[1];
  const Bytes none_head = Literal({0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA});
  const Bytes two_head = Literal({0xCE, 0xFA, 0xAD, 0xBA, 2, 0, 0, 0, 5, 0, 0, 0, 0xBC, 2, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA});
  EXPECT_EQ(Bytes(none.begin(), none.begin() + 12), none_head);
  EXPECT_EQ(Bytes(two.begin(), two.begin() + 20), two_head);
  EXPECT_EQ(Bytes(none.begin() + 12, none.begin() + 2048), Bytes(2036, 0xFF));
  // The checksum in spare bytes 1 to 4; spare byte 0, the mark, stays 0xFF.
  EXPECT_EQ(none[2048], 0xFF);
  const uint32_t sum = skipref::PalmOneChecksum(two.data(), 2048);
  EXPECT_EQ(Bytes(two.begin() + 2049, two.begin() + 2053),
            Literal({int(sum & 0xFF), int(sum >> 8 & 0xFF), int(sum >> 16 & 0xFF), int(sum >> 24)}));
  EXPECT_EQ(none, skipref::PalmOnePage({}));
  EXPECT_EQ(two, skipref::PalmOnePage({5, 700}));
  // The neighbours carry the image.
  for (const auto& other : {std::pair<ULONG, ULONG>{0, 14}, {0, 16}, {1, 15}}) {
    const Served o = Serve(other.first, other.second);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(o.data[0], ImageAt(other.first, other.second));
  }
}

TEST_F(TablePageTest, PalmOneEarlyBadBlocks) {
  const struct {
    const char* what;
    std::vector<ULONG> bad;  // on DUT 3 (user socket 2)
    std::vector<std::string> lines;
    bool failed;
  } cases[] = {
      {"1 and 3", {1, 3}, {}, false},
      {"1, 2 and 3", {1, 2, 3}, {"Too many early bad blocks on Skt2"}, true},
      {"two early, more later", {2, 3, 4, 600}, {}, false},
      // The base check fails the socket for block 0, and the early-block check still speaks twice.
      {"0 to 3", {0, 1, 2, 3}, {"Too many early bad blocks on Skt2", "Too many early bad blocks on Skt2"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(MakeInitialized(kPalm), nullptr);
    host().ClearLogs();
    const size_t failures = host().Failures().size();
    EXPECT_EQ(Feed({{}, {}, c.bad}), 0);
    std::vector<std::string> lines;
    for (const std::string& l : LogAfterPostedLists())
      if (l.rfind("Too many early", 0) == 0) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
    bool failed = false;
    for (size_t i = failures; i < host().Failures().size(); ++i) {
      const sim::FailRecord& f = host().Failures()[i];
      EXPECT_EQ(f.op, AlgorithmTypes::READ);
      if (f.dut_mask == 1u << 2) failed = true;
    }
    EXPECT_EQ(failed, c.failed);
  }
}

// The only socket in the job fails: the host refuses, and the scheme answers true.
TEST_F(TablePageTest, PalmOneRefusedFailureEndsTheHandOver) {
  for (int skt = 1; skt <= 4; ++skt) host().SetSocketEnabled(skt, skt == 3);
  ASSERT_NE(MakeInitialized(kPalm), nullptr);
  EXPECT_EQ(Feed({{}, {1, 2, 3}}), 1);
}

TEST_F(TablePageTest, PalmOneMarkOffsetAndChecksumPlaceByPageSize) {
  const sim::NandGeometry small{8, 512, 16, 32, 1024, 20};
  const struct {
    const char* what;
    sim::NandGeometry g;
    ULONG mark, sum_at;
  } cases[] = {{"2,048-byte pages", sim::ProductGeometry(), 0, 2049}, {"512-byte pages", small, 5, 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BadBlockMgr::BB_SCHEME_PARAMS p = geometry::SchemeParams(c.g, &host());
    // The engine asks before the set-up.
    ASSERT_NE(Make(kPalm, p), nullptr);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), c.mark);
    ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), c.mark);
    ASSERT_EQ(Feed({{9}}), 0);
    const size_t main = c.g.page_data, bytes = main + c.g.page_spare;
    Bytes img(size_t(16) * bytes, 0x33);
    ImagePageInfo info = WindowOver(img);
    Served s;
    ASSERT_TRUE(Run([&] { mgr->PageDataGet(0, 15, s.mode, s.data, info); }));
    const Bytes page = Page(s.data[0], bytes);
    EXPECT_EQ(page, skipref::PalmOnePage({9}, main, c.g.page_spare));
    const uint32_t sum = skipref::PalmOneChecksum(page.data(), main);
    EXPECT_EQ(Bytes(page.begin() + long(c.sum_at), page.begin() + long(c.sum_at) + 4),
              Literal({int(sum & 0xFF), int(sum >> 8 & 0xFF), int(sum >> 16 & 0xFF), int(sum >> 24)}));
  }
}

TEST_F(TablePageTest, PageBuffersTheHostCannotGiveAre553) {
  for (ULONG id : {kMode4, kMode5, kPalm, kEffs, kBbt}) {
    SCOPED_TRACE(id);
    ASSERT_NE(Make(id), nullptr);
    host().SetMemAllocLimit(host().MemLiveBytes());
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, "Malloc is not successful.");
    host().SetMemAllocLimit(size_t(1) << 40);
  }
}

// ---------------------------------------------------------------- HCC EFFS

TEST(TablePageCodes, EffsCrcAndSpareCode) {
  EXPECT_EQ(EffsCrc(kCheck, sizeof kCheck), 0x04FC6C0Au);
  EXPECT_EQ(skipref::EffsCrc(kCheck, sizeof kCheck), 0x04FC6C0Au);
  UCHAR page[2048] = {};
  page[0] = 0x01;
  EXPECT_EQ(EffsSpareCode(page, sizeof page), 0x0000FFFFu);
  page[0] = 0, page[4] = 0x01;
  EXPECT_EQ(EffsSpareCode(page, sizeof page), 0x0020FFDFu);
  page[0] = 0x01;
  EXPECT_EQ(EffsSpareCode(page, sizeof page), 0x0000FFFFu ^ 0x0020FFDFu);
  for (size_t i = 0; i < sizeof page; ++i) page[i] = UCHAR(i * 13 + 1);
  EXPECT_EQ(EffsSpareCode(page, sizeof page), skipref::EffsSpareCode(page, sizeof page));
  EXPECT_EQ(EffsCrc(page, sizeof page), skipref::EffsCrc(page, sizeof page));
}

TEST_F(TablePageTest, EffsTablePageIsTheLastPageOfImageBlock0) {
  const std::vector<Bytes> built = BuiltPages(kEffs, 0, 63);
  ASSERT_EQ(built.size(), 4u);
  const Bytes &none = built[0], &two = built[1];
  EXPECT_EQ(Bytes(none.begin(), none.begin() + 4), Literal({0x42, 0x23, 0x1A, 0xBB}));
  EXPECT_EQ(Bytes(none.begin() + 8, none.begin() + 10), Literal({0, 0}));
  EXPECT_EQ(Bytes(none.begin() + 10, none.begin() + 2052), Bytes(2042, 0xFF));
  EXPECT_EQ(Bytes(two.begin() + 8, two.begin() + 14), Literal({0x02, 0x00, 0x05, 0x00, 0xBC, 0x02}));
  EXPECT_EQ(Bytes(two.begin() + 2056, two.begin() + 2060), Literal({0x53, 0x74, 0x98, 0x78}));
  EXPECT_EQ(Bytes(two.begin() + 2060, two.end()), Bytes(kPageBytes - 2060, 0xFF));
  EXPECT_EQ(none, skipref::EffsPage({}));
  EXPECT_EQ(two, skipref::EffsPage({5, 700}));
  // The CRC covers bytes 8 on, the spare code the CRC too: they differ between the sockets.
  EXPECT_NE(Bytes(none.begin() + 4, none.begin() + 8), Bytes(two.begin() + 4, two.begin() + 8));
  EXPECT_NE(Bytes(none.begin() + 2052, none.begin() + 2056), Bytes(two.begin() + 2052, two.begin() + 2056));
  const Served o = Serve(0, 62);
  EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(o.data[0], ImageAt(0, 62));
}

TEST_F(TablePageTest, EffsTablesBuiltWhenTheBaseCheckFails) {
  ASSERT_NE(MakeInitialized(kEffs), nullptr);
  EXPECT_EQ(Feed({{0}, {5}}), 0);  // DUT 1 fails; the others go on
  const Served s = Serve(0, 63);
  EXPECT_EQ(Page(s.data[1]), skipref::EffsPage({5}));
  EXPECT_EQ(Page(s.data[0]), skipref::EffsPage({0}));
}

TEST_F(TablePageTest, EffsRefusesOtherPages) {
  const struct {
    sim::NandGeometry g;
    const char* text;
  } cases[] = {
      {{8, 512, 16, 32, 1024, 20}, "The HCC EFFS table page needs pages of 2048 + 64 bytes, not 512 + 16"},
      {geometry::LargePage(), "The HCC EFFS table page needs pages of 2048 + 64 bytes, not 4096 + 224"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(Make(kEffs, geometry::SchemeParams(c.g, &host())), nullptr);
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
    ExpectLastError(553, c.text);
  }
}

// ---------------------------------------------------------------- Skip BBT

TEST_F(TablePageTest, SkipBbtMapPages) {
  ASSERT_NE(MakeInitialized(kBbt), nullptr);
  ASSERT_EQ(Feed({{}, {2, 3, 10}}), 0);
  const Served s = Serve(0, 0);
  EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes none = Page(s.data[0]), some = Page(s.data[1]);
  EXPECT_EQ(Bytes(none.begin(), none.begin() + 6), Literal({0, 0, 0, 1, 0, 2}));
  EXPECT_EQ(Bytes(none.begin() + 2006, none.begin() + 2008), Literal({0x03, 0xEB}));  // entry 1,003
  EXPECT_EQ(Bytes(none.begin() + 2008, none.end()), Bytes(kPageBytes - 2008, 0xFF));
  EXPECT_EQ(Bytes(some.begin(), some.begin() + 8), Literal({0, 0, 0, 1, 0, 4, 0, 5}));
  EXPECT_EQ(Bytes(some.begin() + 16, some.begin() + 18), Literal({0, 11}));  // logical block 8
  EXPECT_EQ(Bytes(some.begin() + 2002, some.end()), Bytes(kPageBytes - 2002, 0xFF));  // 1,001 entries
  EXPECT_EQ(none, skipref::SkipBbtMapPage({}, 0));
  EXPECT_EQ(some, skipref::SkipBbtMapPage({2, 3, 10}, 0));
  for (ULONG page : {1u, 40u, 63u}) {
    const Served p = Serve(0, page);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(Page(p.data[d]), Bytes(kPageBytes, 0xFF)) << "page " << page;
  }
  const Served o = Serve(1, 0);
  EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(o.data[0], ImageAt(1, 0));
}

TEST_F(TablePageTest, SkipBbtMapsFilledWhenTheBaseCheckFails) {
  ASSERT_NE(MakeInitialized(kBbt), nullptr);
  EXPECT_EQ(Feed({{0, 4}, {7}}), 0);
  auto* bbt = static_cast<BBMgr_Skip_BBT*>(mgr);
  EXPECT_EQ(bbt->m_blk_map16[0][0], 1u);
  EXPECT_EQ(bbt->m_blk_map16[0][3], 5u);
  EXPECT_EQ(bbt->m_blk_map16[1][7], 8u);
}

TEST_F(TablePageTest, SkipBbtEndBlockAndBlock0InTheProgramMap) {
  const struct {
    const char* what;
    bool given;
    ULONG end;
    ULONG first_unmarked;
  } cases[] = {{"absent", false, 0, 1024}, {"512", true, 512, 512}, {"1024", true, 1024, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(1, b, b != 0);
    if (c.given)
      host().SetValue("Special partition end block", c.end);
    else
      host().ClearValue("Special partition end block");
    const int updates = host().BlockMapUpdates();
    ASSERT_NE(MakeInitialized(kBbt), nullptr);
    EXPECT_EQ(static_cast<BBMgr_Skip_BBT*>(mgr)->m_map_end_blk, c.given ? c.end : 1024u);
    EXPECT_TRUE(host().BlockUsed(1, 0));
    EXPECT_TRUE(host().BlockUsed(1, c.first_unmarked - 1));
    if (c.first_unmarked < 1024) {
      EXPECT_FALSE(host().BlockUsed(1, c.first_unmarked));
      EXPECT_FALSE(host().BlockUsed(1, 1023));
    }
    EXPECT_EQ(host().BlockMapUpdates(), updates + 1);
  }
}

}  // namespace
