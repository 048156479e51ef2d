/*
 * Drives BBMgr_ReservedArea through set-up, a bad-block scan and the building of its control
 * pages, and compares the results with literal bytes and block numbers. The fixture puts the area
 * settings into the simulated host, constructs the manager, runs Initialize and then scans one
 * bad-block list per socket. The settings must be in place before Initialize reads them, and block
 * tables and page buffers have their final content only after the scan. The parameterised suites
 * vary the bad blocks, the page geometry, the map size and the settings that Initialize refuses.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ReplaceFixture.h"
#include "bbm/EccHamming.h"
#include "bbm/replace/BBMgr_ReservedArea.h"

namespace {
// The skeleton alone, with the default page service.
class TestReservedArea : public BBMgr_ReservedArea {
 public:
  // The last argument is the number of control-block positions, 3 or 6 in these tests. Most
  // expected numbers follow from it: the replacement maximum, the count of programmed blocks and
  // the set of page kinds.
  TestReservedArea(const BadBlockMgr::BB_SCHEME_PARAMS& p, ULONG positions)
      : BBMgr_ReservedArea(p.dev_blocks, p.img_blocks, p.pages_per_blk, p.blk_bad_max, p.page_size, p.spare_size,
                           p.flash_api_p, p.data_width, p.die_avail_start, p.die_img_start, p.die_avail_end,
                           p.die_img_end, p.dev_avail_size, 0, positions) {}
  using BBMgr_ReservedArea::SetSpareAreaValuesLargeDW;
};

// Expected content of n bytes that were left erased.
std::vector<UCHAR> FF(size_t n) { return std::vector<UCHAR>(n, 0xFF); }
}  // namespace

// Builds the skeleton manager in the base fixture's mgr pointer, so the inherited helpers for
// scanning and translating work on it without change.
class ReservedAreaTest : public ReplaceFixture {
 protected:
  void SetUp() override {
    ReplaceFixture::SetUp();
    // The default area is blocks 1004 to 1023, the last 20 of the 1,024-block device. Blocks from
    // 10 up to the area are unlocked, and those below 10 are locked.
    SetAreas(1004, 20, 0, 10);
    // Three-position managers refuse to initialize without the OS settings, although their values
    // may be 0. Six-position ones do without them.
    host().SetValue("OS: Start block", 0);
    host().SetValue("OS: Number of blocks", 0);
  }
  void SetAreas(ULONG rba_start, ULONG rba_size, ULONG uba, ULONG unlocked) {
    host().SetValue("RBA area: Start block", rba_start);
    host().SetValue("RBA area: Number of blocks", rba_size);
    host().SetValue("UBA area: Start block", uba);
    host().SetValue("Unlocked area: Start block", unlocked);
  }
  // 512-byte pages of an 8-bit part, 32 pages per block.
  BadBlockMgr::BB_SCHEME_PARAMS Small() {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.page_size = 512, p.spare_size = 16, p.pages_per_blk = 32;
    return p;
  }
  TestReservedArea* Build(BadBlockMgr::BB_SCHEME_PARAMS p, ULONG positions) {
    // The previous manager has to go before mgr is overwritten, since a test may build several in
    // a loop.
    Release();
    // Construction runs inside a host call, and the manager is created with the class's own tagged
    // operator new, so Release can dispose of it like any other manager.
    host().Call("construct", [&] {
      mgr = new (BadBlockMgr::ALIGNED_BUF) TestReservedArea(p, positions);
      return 0;
    });
    return RA();
  }
  // Returns null when Initialize raises an error, so a test that asserts a non-null result has
  // also shown that the settings were accepted.
  TestReservedArea* Start(BadBlockMgr::BB_SCHEME_PARAMS p, ULONG positions) {
    if (!Build(p, positions) || !Run([&] { mgr->Initialize(); })) return nullptr;
    return RA();
  }
  TestReservedArea* RA() { return static_cast<TestReservedArea*>(mgr); }
  // Lists the physical block behind each control position of one socket, in position order: first
  // those at the bottom of the area, then those at its top.
  std::vector<ULONG> Controls(int dut) {
    std::vector<ULONG> v;
    for (ULONG k = 0; k < RA()->Positions(); ++k) v.push_back(RA()->ControlBlock(k, dut));
    return v;
  }
  // Copies n bytes of a built page, with the spare following the main bytes directly. Nothing is
  // checked here: from + n must stay within main plus spare, and the kind must have a buffer,
  // which XSR_EPIA has not with three positions.
  std::vector<UCHAR> Page(int kind, int dut, size_t from, size_t n) {
    const UCHAR* p = RA()->PageBuffer(kind, dut);
    return std::vector<UCHAR>(p + from, p + from + n);
  }
};

TEST_F(ReservedAreaTest, NoBadBlocksThreePositions) {
  ASSERT_NE(Start(Small(), 3), nullptr);
  // The three control blocks come out of the area's 20, which leaves 17 for replacements.
  EXPECT_EQ(mgr->m_blk_bad_max, 17u);
  EXPECT_EQ(RA()->m_img_data_blks, 1004u);
  // 1,004 data blocks plus 3 control positions are programmed, while reading stops after the data
  // blocks.
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1007u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1004u);
  EXPECT_EQ(LogLines("m_"), (std::vector<std::string>{"m_usRBAStartNo=1004, m_usRBABlkAmount=20", "m_usUBAStartNo=0",
                                                       "m_UnlockedAreaStartBlk=10"}));
  for (ULONG i = 1004; i < 1007; ++i) EXPECT_TRUE(host().BlockUsed(1, i) && host().BlockUsed(0, i)) << i;
  EXPECT_GE(host().BlockMapUpdates(), 1);
  // Starts as true so that the false below can only have come from the scan.
  bool refused = true;
  ASSERT_TRUE(Scan({}, &refused));
  EXPECT_FALSE(refused);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Controls(s), (std::vector<ULONG>{1004, 1005, 1023})) << s;
  EXPECT_EQ(Translate(0), (std::vector<ULONG>{0, 0, 0, 0}));
  EXPECT_EQ(Translate(1003), (std::vector<ULONG>{1003, 1003, 1003, 1003}));
  // Image blocks 1004 to 1006 are the control positions. The third one lies at the top of the
  // area, so 1006 translates to 1023, and 1007 is the first number past the range.
  EXPECT_EQ(Translate(1006), (std::vector<ULONG>{1023, 1023, 1023, 1023}));
  EXPECT_FALSE(Run([&] {
    ULONG phys[4];
    mgr->BlockNumTranslate(1007, phys);
  }));
  ExpectLastError(40, "");
  EXPECT_FALSE(host().Exceptions().back().has_message);
}

TEST_F(ReservedAreaTest, NoBadBlocksSixPositions) {
  ASSERT_NE(Start(Small(), 6), nullptr);
  // Six control blocks leave 20 - 6 = 14 for replacements.
  EXPECT_EQ(mgr->m_blk_bad_max, 14u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1010u);
  ASSERT_TRUE(Scan({{3}}));
  EXPECT_EQ(Controls(1), (std::vector<ULONG>{1004, 1005, 1006, 1007, 1023, 1022}));
  // Block 3 is below the unlocked start of 10, so its replacement is taken from the top downwards.
  // 1023 and 1022 are control blocks, which makes 1021 the first one free.
  EXPECT_EQ(mgr->m_bad_blk_table[0][0].ReplBlk, 1021u);
  EXPECT_EQ(Translate(3), (std::vector<ULONG>{1021, 3, 3, 3}));
  EXPECT_EQ(Translate(1009), (std::vector<ULONG>{1022, 1022, 1022, 1022}));
  // Header block fields: kind 0 the UPCB partner, kind 2 the LPCB partner, kind 5 the UPCB.
  EXPECT_EQ(Page(XSR_UPCB_HDR, 1, 8, 4), (std::vector<UCHAR>{1, 0, 0xEF, 0x03}));
  EXPECT_EQ(Page(XSR_LPCB_HDR, 1, 8, 4), (std::vector<UCHAR>{1, 0, 0xFE, 0x03}));
  EXPECT_EQ(Page(XSR_UPCB2_HDR, 1, 0, 12), (std::vector<UCHAR>{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0xEE, 0x03}));
}

// One bad-block layout with the placement expected on a single socket. The other sockets of the
// same scan have no bad blocks and serve as the control.
struct PlacementCase {
  const char* what;
  ULONG uba, unlocked;
  std::vector<std::vector<ULONG>> bad;
  int dut;
  std::vector<ULONG> controls;           // of that DUT
  std::vector<std::pair<ULONG, ULONG>> repl;  // bad block -> replacement on that DUT
  ULONG blk0;                            // image block 0 on that DUT
};
std::ostream& operator<<(std::ostream& os, const PlacementCase& c) { return os << c.what; }

class Placement : public ReservedAreaTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, ReplacementsAndControlBlocks) {
  const PlacementCase& c = GetParam();
  SetAreas(1004, 20, c.uba, c.unlocked);
  ASSERT_NE(Start(Small(), 3), nullptr);
  ASSERT_TRUE(Scan(c.bad));
  EXPECT_EQ(Controls(c.dut), c.controls);
  for (const auto& r : c.repl) {
    // Collects every table entry for the bad block instead of stopping at the first, so a missing
    // entry and a duplicate both fail the comparison.
    std::vector<ULONG> got;
    for (ULONG i = 0; i < mgr->m_bad_blk_cnt[c.dut]; ++i)
      if (mgr->m_bad_blk_table[c.dut][i].BlkNum == r.first) got.push_back(mgr->m_bad_blk_table[c.dut][i].ReplBlk);
    EXPECT_EQ(got, std::vector<ULONG>{r.second}) << r.first;
  }
  // Image block 0 lands on the UBA start block, so the sockets without bad blocks must give c.uba,
  // and the socket under test gives the replacement if that block is bad.
  const std::vector<ULONG> t = Translate(0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(t[s], s == c.dut ? c.blk0 : c.uba) << s;
}

// Locked bad blocks are replaced from the top of the area downwards, unlocked ones from the bottom
// upwards, after the control blocks have taken the outermost good blocks. With 1005, 1022 and 1023
// bad, the control blocks are 1004, 1006 and 1021, so locked block 3 goes to 1020 and unlocked
// block 20 to 1007. A bad block inside the area is listed with itself as its replacement.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlacementCase{"RBA start bad", 0, 10, {{}, {1004, 20}}, 1, {1005, 1006, 1023}, {{1004, 1004}, {20, 1007}}, 0},
        PlacementCase{"UBA start bad, locked", 2, 10, {{}, {2}}, 1, {1004, 1005, 1023}, {{2, 1022}}, 1022},
        PlacementCase{"UBA start bad, unlocked", 2, 2, {{}, {2}}, 1, {1004, 1005, 1023}, {{2, 1006}}, 1006},
        PlacementCase{"bad blocks inside the RBA are skipped",
                      0,
                      10,
                      {{1005, 1022, 1023, 3, 20}},
                      0,
                      {1004, 1006, 1021},
                      {{3, 1020}, {20, 1007}, {1005, 1005}, {1022, 1022}, {1023, 1023}},
                      0},
        PlacementCase{"below the UBA start goes down", 5, 10, {{}, {}, {1, 7, 30}}, 2, {1004, 1005, 1023},
                      {{1, 1022}, {7, 1021}, {30, 1006}}, 5}));

TEST_F(ReservedAreaTest, ControlPagesOfSmallPages) {
  ASSERT_NE(Start(Small(), 3), nullptr);
  ASSERT_TRUE(Scan({{3, 20, 1010}}));
  // The UPCB header names the second control block, 0x03ED = 1005. With three positions there is
  // no second LPCB block, and the LPCB header names 1023 itself.
  EXPECT_EQ(Page(XSR_UPCB_HDR, 0, 0, 21), (std::vector<UCHAR>{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0xED, 0x03, 0,
                                                               0, 0, 0, 0, 0, 0, 0, 0xFF}));
  EXPECT_EQ(Page(XSR_LPCB_HDR, 0, 0, 12), (std::vector<UCHAR>{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0, 0xFF, 0x03}));
  // After the four signature bytes each entry is a bad block and its replacement counted from the
  // area's start, both with the low byte first. Block 20 goes to 1006, stored as 2, and in the
  // locked map block 3 goes to 1022, stored as 18. Block 1010 lies inside the area and appears in
  // neither map.
  EXPECT_EQ(Page(XSR_UMAP, 0, 0, 13), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00, 20, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Page(XSR_LMAP, 0, 0, 9), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00, 3, 0, 18, 0, 0xFF}));
  EXPECT_EQ(Page(XSR_PARTINFO, 0, 0, 528), FF(528));

  // Spares: the page address (1004 x 32 = 0x7D80, the last block 0x7FE0, the map page + 2) and
  // the check bytes of the first 512 bytes; the locked map has no address.
  auto ecc = [&](int kind, int dut) {
    // The check bytes are left in the shared ecc_gen, so they are copied out before the next call
    // replaces them.
    EccGen3(RA()->PageBuffer(kind, dut), false);
    return std::vector<UCHAR>(ecc_gen, ecc_gen + 3);
  };
  // Builds the 16 expected spare bytes: 3 address + 3 marker + 3 check + 2 zero + 5 erased.
  // Without an address the rest moves to the front and the erased tail grows to 8.
  auto spare = [&](std::vector<UCHAR> head, std::vector<UCHAR> e, size_t total_ff) {
    head.insert(head.end(), {0xFE, 0xFF, 0xFF});
    head.insert(head.end(), e.begin(), e.end());
    head.insert(head.end(), {0x00, 0x00});
    head.resize(head.size() + total_ff, 0xFF);
    return head;
  };
  EXPECT_EQ(Page(XSR_UPCB_HDR, 0, 512, 16), spare({0x80, 0x7D, 0x00}, ecc(XSR_UPCB_HDR, 0), 5));
  EXPECT_EQ(Page(XSR_LPCB_HDR, 0, 512, 16), spare({0xE0, 0x7F, 0x00}, ecc(XSR_LPCB_HDR, 0), 5));
  EXPECT_EQ(Page(XSR_UMAP, 0, 512, 16), spare({0x82, 0x7D, 0x00}, ecc(XSR_UMAP, 0), 5));
  EXPECT_EQ(Page(XSR_LMAP, 0, 512, 16), spare({}, ecc(XSR_LMAP, 0), 8));
  // A socket without bad blocks: both maps are the bare signature, whose code is 0C 00 0C.
  EXPECT_EQ(Page(XSR_UMAP, 3, 0, 512), Page(XSR_LMAP, 3, 0, 512));
  EXPECT_EQ(Page(XSR_LMAP, 3, 0, 8), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Page(XSR_LMAP, 3, 512, 16), spare({}, {0x0C, 0x00, 0x0C}, 8));
  EXPECT_EQ(Page(XSR_UMAP, 3, 512, 16), spare({0x82, 0x7D, 0x00}, {0x0C, 0x00, 0x0C}, 5));
}

TEST_F(ReservedAreaTest, LargePagesThreePositions) {
  ASSERT_NE(Start(Params(), 3), nullptr);
  ASSERT_TRUE(Scan({{20}}));
  std::vector<UCHAR> spare = FF(64);
  // The large-page spare carries neither address nor check bytes here: byte 5 is FE and the other
  // 63 stay erased, for each of the five page kinds.
  spare[5] = 0xFE;
  for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(Page(kind, 0, 2048, 64), spare) << kind;
  EXPECT_EQ(Page(XSR_UMAP, 0, 0, 8), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00, 20, 0, 2, 0}));
  EXPECT_EQ(Page(XSR_UMAP, 0, 512, 1536), FF(1536));  // one sector
  EXPECT_EQ(RA()->PageBuffer(XSR_EPIA, 0), nullptr);
  UCHAR* p = RA()->PageBuffer(XSR_UMAP, 0);
  // The layout routine is called directly with a kind that has no large-page layout with three
  // positions, to reach its error.
  EXPECT_FALSE(Run([&] { RA()->SetSpareAreaValuesLargeDW(XSR_UPCB2_HDR, p); }));
  ExpectLastError(552, "Not a special block.");
}

TEST_F(ReservedAreaTest, LargePagesSixPositionsHaveFourMapSectors) {
  // 130 bad blocks need more room than the default area has. With 300 blocks and six positions
  // there are 294 for replacements.
  SetAreas(724, 300, 0, 10);
  ASSERT_NE(Start(Params(), 6), nullptr);
  ASSERT_TRUE(Scan({Range(100, 130)}));
  for (ULONG j = 0; j < 4; ++j) EXPECT_EQ(Page(XSR_UMAP, 0, 512 * j, 4), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00}));
  // A sector holds the signature and 127 entries, 4 + 127 x 4 = 512 bytes, so entries 127 to 129
  // of the 130 open the second sector and byte 528 is erased again.
  EXPECT_EQ(Page(XSR_UMAP, 0, 516, 4), (std::vector<UCHAR>{227, 0, 131, 0}));  // 100 + 127 -> 724 + 4 + 127
  EXPECT_EQ(Page(XSR_UMAP, 0, 528, 4), FF(4));
  UCHAR* p = RA()->PageBuffer(XSR_EPIA, 0);
  ASSERT_TRUE(Run([&] { RA()->SetSpareAreaValuesLargeDW(XSR_EPIA, p); }));
  EXPECT_FALSE(Run([&] { RA()->SetSpareAreaValuesLargeDW(7, p); }));
  ExpectLastError(552, "Not a special block.");
}

// One combination of position count and option flag 8 on a 16-bit part. Without the option the two
// bytes of each word are swapped, in the header and in the spare alike.
struct SixteenBitCase {
  ULONG positions;
  bool option8;
  std::vector<UCHAR> header;  // first 8 bytes
  int fe_at;                  // spare byte that holds FE (and + 16); -1 none
};
std::ostream& operator<<(std::ostream& os, const SixteenBitCase& c) {
  return os << c.positions << (c.option8 ? " option 8" : "");
}

class SixteenBit : public ReservedAreaTest, public ::testing::WithParamInterface<SixteenBitCase> {};

TEST_P(SixteenBit, PagesFollowTheImageByteOrder) {
  const SixteenBitCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Small();
  p.data_width = 16;  // 1,024 main and 32 spare bytes
  host().SetOptionFlag(8, c.option8);
  ASSERT_NE(Start(p, c.positions), nullptr);
  ASSERT_TRUE(Scan({}));
  EXPECT_EQ(Page(XSR_UPCB_HDR, 0, 0, 8), c.header);
  std::vector<UCHAR> spare = FF(32);
  // The spare is two 16-byte halves with the same content. The swap moves the FE from byte 5 to
  // byte 4, so the offsets are 5 and 21 or 4 and 20.
  if (c.fe_at >= 0) spare[c.fe_at] = spare[c.fe_at + 16] = 0xFE;
  EXPECT_EQ(Page(XSR_UPCB_HDR, 0, 1024, 32), spare);
}

INSTANTIATE_TEST_SUITE_P(Cases, SixteenBit,
                         ::testing::Values(SixteenBitCase{3, false, {'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C'}, -1},
                                           SixteenBitCase{3, true, {'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H'}, -1},
                                           SixteenBitCase{6, true, {'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H'}, 5},
                                           SixteenBitCase{6, false, {'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C'}, 4}));

struct MapLimitCase {
  ULONG positions, rba_start, rba_size, bad;
  bool fails;
};
std::ostream& operator<<(std::ostream& os, const MapLimitCase& c) { return os << c.positions << "/" << c.bad; }

class MapLimit : public ReservedAreaTest, public ::testing::WithParamInterface<MapLimitCase> {};

// The limit applies to all bad blocks of a socket together, not to each map. Of blocks 1 to 128,
// nine are locked and 119 unlocked, so either map alone would hold its share, yet the socket
// fails.
TEST_P(MapLimit, ASocketWithTooManyForTheMapFailsAlone) {
  const MapLimitCase& c = GetParam();
  SetAreas(c.rba_start, c.rba_size, 0, 10);
  ASSERT_NE(Start(Params(), c.positions), nullptr);
  bool refused = true;
  // The first socket gets the long list and the second a single locked block. The scan itself
  // succeeds, since an overfull map fails a socket without raising an error.
  ASSERT_TRUE(Scan({Range(1, c.bad), {5}}, &refused));
  EXPECT_FALSE(refused);
  if (!c.fails) {
    EXPECT_TRUE(host().Failures().empty());
    return;
  }
  EXPECT_EQ(LogLines("Map"), (std::vector<std::string>{"Map table is too small for " + std::to_string(c.bad) +
                                                       " blocks on DUT1 \n"}));
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x1);
  EXPECT_EQ(host().Failures()[0].data, 1u);
  EXPECT_EQ(Page(XSR_UMAP, 0, 0, 2112), FF(2112));  // nothing built for it
  // The other socket's locked bad block goes below the LPCB blocks.
  const ULONG repl = (c.positions == 3 ? 1022 : 1021) - c.rba_start;
  EXPECT_EQ(Page(XSR_LMAP, 1, 0, 8), (std::vector<UCHAR>{0xFE, 0xFC, 0x01, 0x00, 5, 0, UCHAR(repl), UCHAR(repl >> 8)}));
}

// RBA 824..1023 (max 197 / 194) and 724..1023 (max 294).
INSTANTIATE_TEST_SUITE_P(Cases, MapLimit,
                         ::testing::Values(MapLimitCase{3, 824, 200, 127, false}, MapLimitCase{3, 824, 200, 128, true},
                                           MapLimitCase{6, 724, 300, 254, false},
                                           MapLimitCase{6, 724, 300, 255, true}));

// Failing the one socket still enabled is refused by the host, and the scan hands that refusal on.
// In MapLimit the same overflow leaves other sockets running and is not refused.
TEST_F(ReservedAreaTest, AFailureTheHostRefusesMakesTheCheckTrue) {
  for (int s = 1; s <= 3; ++s) host().SetSocketEnabled(s, false);  // DUT 1 alone
  SetAreas(824, 200, 0, 10);
  ASSERT_NE(Start(Params(), 3), nullptr);
  bool refused = false;
  ASSERT_TRUE(Scan({Range(1, 128)}, &refused));
  EXPECT_TRUE(refused);
}

TEST_F(ReservedAreaTest, SpareWordsOnControlPositions) {
  ASSERT_NE(Start(Small(), 3), nullptr);
  // Set directly on the manager to separate two reasons for programming the spare. Without spare
  // use, the control positions 1004 to 1006 still take 512 + 16 words because their spares are
  // built here, while 1003 and 1007 on either side take 512.
  mgr->m_spare_area_used = 0;
  EXPECT_EQ(mgr->NumWordsProgPerPageGet(1003, 0), 512u);
  EXPECT_EQ(mgr->NumWordsProgPerPageGet(1004, 0), 528u);
  EXPECT_EQ(mgr->NumWordsProgPerPageGet(1007, 0), 512u);
  EXPECT_EQ(mgr->NumWordsReadPerPageGet(1004, 0), 512u);
  mgr->m_spare_area_used = 1;
  EXPECT_EQ(mgr->NumWordsProgPerPageGet(0, 0), 528u);
  EXPECT_EQ(mgr->NumWordsReadPerPageGet(0, 0), 528u);
}

// Initialize accepts these page sizes. The error comes from the scan, which builds the control
// pages and finds no spare layout for them.
TEST_F(ReservedAreaTest, PageSizesWithoutASpareLayout) {
  const struct {
    ULONG page;
    const char* message;
  } cases[] = {{256, "Under development."}, {4096, "Not defined spare area."}};
  for (const auto& c : cases) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.page_size = c.page, p.spare_size = c.page / 32;
    ASSERT_NE(Start(p, 3), nullptr);
    EXPECT_FALSE(Scan({}));
    ExpectLastError(552, c.message);
  }
}

// One set of area settings with the message of the check expected to stop it. A non-null missing
// names a setting removed after the areas are written.
struct AreaCheckCase {
  const char* what;
  ULONG positions, img, rba_start, rba_size, uba, unlocked;
  const char* missing;  // parameter left out
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const AreaCheckCase& c) { return os << c.what; }

class Checks : public ReservedAreaTest, public ::testing::WithParamInterface<AreaCheckCase> {};

TEST_P(Checks, InitializeReportsTheFirstFailingCheck) {
  const AreaCheckCase& c = GetParam();
  SetAreas(c.rba_start, c.rba_size, c.uba, c.unlocked);
  // Has to follow SetAreas, which would write the value back.
  if (c.missing) host().ClearValue(c.missing);
  BadBlockMgr::BB_SCHEME_PARAMS p = Small();
  p.img_blocks = c.img;
  // Build is used instead of Start because Initialize is the call that must fail.
  ASSERT_NE(Build(p, c.positions), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, c.message);
}

// The cases sit just past each limit: 1010 + 20 passes the end of the device at 1024, 1000 + 20
// stops short of it, and 23 image blocks are one fewer than UBA start 4 plus 20 area blocks. Some
// settings break two rules and so fix the order of the checks: a UBA start of 1023 comes with an
// unlocked start of 1023, and the UBA message is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, Checks,
    ::testing::Values(
        AreaCheckCase{"image", 3, 1025, 1004, 20, 0, 10, nullptr, "Image blks exceed device blks"},
        AreaCheckCase{"UBA", 3, 1024, 1004, 20, 1024, 1030, nullptr, "UBA area exceeds device size."},
        AreaCheckCase{"RBA", 3, 1024, 1010, 20, 0, 10, nullptr, "RBA area exceeds device size."},
        // An area of almost every block a word can count: refused, never allocated for.
        AreaCheckCase{"RBA far past the device", 3, 1024, 0, 0xFFFFFFFFu, 0, 10, nullptr, "RBA area exceeds device size."},
        AreaCheckCase{"RBA far past, six", 6, 1024, 4, 0xFFFFFFF0u, 0, 10, nullptr, "RBA area exceeds device size."},
        AreaCheckCase{"RBA end", 3, 1024, 1000, 20, 0, 10, nullptr, "RBA area is not at the end of the device"},
        AreaCheckCase{"UBA in RBA", 3, 1024, 1004, 20, 1004, 1010, nullptr, "UBA start block is in RBA area."},
        AreaCheckCase{"UBA at RBA end", 3, 1024, 1004, 20, 1023, 1023, nullptr, "UBA start block is in RBA area."},
        AreaCheckCase{"unlocked low", 3, 1024, 1004, 20, 4, 3, nullptr, "Start of second partition is below UBA start"},
        AreaCheckCase{"unlocked high", 6, 1024, 1004, 20, 0, 1004, nullptr,
                  "Start of second partition overlaps with RBA area"},
        AreaCheckCase{"RBA below three", 3, 1024, 1022, 2, 0, 10, nullptr,
                  "RBA area: Number of blocks (2) leaves no room for the 3 control blocks"},
        AreaCheckCase{"RBA below six", 6, 1024, 1019, 5, 0, 10, nullptr,
                  "RBA area: Number of blocks (5) leaves no room for the 6 control blocks"},
        AreaCheckCase{"short image", 3, 23, 1004, 20, 4, 10, nullptr, "Image blks do not cover UBA start block and RBA area"},
        AreaCheckCase{"no unlocked start", 3, 1024, 1004, 20, 0, 10, "Unlocked area: Start block",
                  "Missing parameter: Unlocked area: Start block"},
        AreaCheckCase{"no RBA size", 6, 1024, 1004, 20, 0, 10, "RBA area: Number of blocks",
                  "Missing parameter: RBA area: Number of blocks"},
        AreaCheckCase{"no RBA start", 6, 1024, 1004, 20, 0, 10, "RBA area: Start block",
                  "Missing parameter: RBA area: Start block"},
        AreaCheckCase{"no UBA start", 3, 1024, 1004, 20, 0, 10, "UBA area: Start block",
                  "Missing parameter: UBA area: Start block"},
        AreaCheckCase{"no OS start", 3, 1024, 1004, 20, 0, 10, "OS: Number of blocks",
                  "Missing parameter: OS: Number of blocks"}));

TEST_F(ReservedAreaTest, SixPositionsNeedNoOSSettingsAndAShortImageOfExactlyTheAreasPasses) {
  host().ClearValue("OS: Start block");
  host().ClearValue("OS: Number of blocks");
  BadBlockMgr::BB_SCHEME_PARAMS p = Small();
  // Equal to UBA start 0 plus the 20 area blocks, the smallest image accepted. No data blocks
  // remain, so the six control positions are all that is programmed.
  p.img_blocks = 20;
  ASSERT_NE(Start(p, 6), nullptr);
  EXPECT_EQ(RA()->m_img_data_blks, 0u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 6u);
}

TEST_F(ReservedAreaTest, BuffersAreGivenBack) {
  const int before = MallocInfoCount();
  ASSERT_NE(Start(Small(), 6), nullptr);
  // Six positions use seven page buffers for each of four sockets, one compose buffer per socket
  // and one shared blank page, on top of the five base tables: 28 + 4 + 1 + 5 = 38.
  EXPECT_EQ(MallocInfoCount() - before, 4 * 7 + 4 + 1 + 5);  // pages, compose, blank; base tables
  // A second Initialize on the same manager must release or reuse the first set of buffers, or the
  // count would grow.
  ASSERT_TRUE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(MallocInfoCount() - before, 4 * 7 + 4 + 1 + 5);
  Release();
  EXPECT_EQ(MallocInfoCount(), before);
}
