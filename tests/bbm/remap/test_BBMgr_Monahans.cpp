/*
 * Tests the schemes that replace bad blocks from a reserved pool and publish each socket's
 * relocation table in the last page of block 0. A typical test sets options on the host, calls
 * Start to load a random image, build the scheme and run Initialize, then calls Scan to hand over
 * the bad blocks per socket. Only after that hand-over do Translate, Page and TablePage give the
 * replacements and pages that are compared. The expected pages are worked out separately, by
 * ExpectedTable for the table and AddCheckBytes for the spare codes. Host values and the image
 * outlive a single Start, so loops that build several schemes clear what the next round must not
 * inherit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "../BbmFixture.h"
#include "MonahansReference.h"
#include "SchemePage.h"
#include "bbm/SchemeTable.h"
#include "bbm/remap/BBMgr_MonahansCore.h"
#include "ecc/Monahans_BCH.h"

namespace {

using Bytes = std::vector<uint8_t>;
using List = std::vector<ULONG>;

// Scheme ids under test. They differ in which host parameters they read, which check-byte style
// the table page gets and what they answer about on-chip ECC. kBootRom also takes its pool from
// the RBA parameters instead of the MON ones.
const ULONG kMonahans = 0x6c, kAtmel = 0xc9, kInternal = 0xe6, kInternalV2 = 0xe9, kBch = 0xf8, kBootRom = 0xe1;

// The parameter that sizes the scheme's pool.
const char* SizeParam(ULONG id) { return id == kBootRom ? "RBA area: Number of blocks" : "MON: Number of Reserved blocks"; }
using Values = std::vector<std::pair<std::string, ULONG>>;
// Pages per block; the table page is page kPages - 1, that is 63, of block 0.
const ULONG kPages = 64;

// A table entry as the boot ROM reads it: bad block and the value in its replacement field.
struct Entry {
  // The field is 0xFFFF when the bad block lies inside the pool itself. With a 16-block pool at
  // the top and blocks 5 and 1023 bad, the entries are {5, 1022} and {1023, 0xFFFF}.
  ULONG bad, field;
};

// Check-byte styles of the table page: the boot-ROM code over the page with a 16-bit device's
// words swapped, or over the page as written.
enum Style { kHamming6, kHammingAtmel, kOnChip, kBootRomSwapped, kBootRomAsWritten };

}  // namespace

class MonahansTest : public BbmFixture {
 protected:
  // An unchecked downcast, valid only once Make has built a scheme of this family. Tests use it to
  // read computed members such as m_repl_blk, and in one case to change m_rba_blks after
  // Initialize.
  BBMgr_MonahansCore* Core() { return static_cast<BBMgr_MonahansCore*>(mgr); }

  // This part, or the same page on a 16-bit bus (1024 + 32 words).
  BadBlockMgr::BB_SCHEME_PARAMS Geometry(bool wide) {
    // Sizes are counted in device words, so 1024 + 32 words of two bytes is again 2112 bytes. Byte
    // offsets into a page, such as 2048 for the spare area, therefore hold on both bus widths.
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    if (wide) p.data_width = 16, p.page_size = 1024, p.spare_size = 32;
    return p;
  }

  // Two blocks of random image pages; every block of the device flagged used, as the host does.
  void LoadImage(ULONG page_bytes = 2112) {
    // Kept for ImagePage and TablePage, which must cut pages to the size the image was built with.
    m_page_bytes = page_bytes;
    // The fixed seed gives the same image on every run. Random bytes also make a stray write to a
    // page visible, which an all-FF image could hide.
    std::mt19937 rng(99);
    image.resize(size_t(2) * kPages * page_bytes);
    for (auto& b : image) b = uint8_t(rng());
    host().SetImage(image, page_bytes, kPages);
    // Setting every flag again matters when several schemes are started in one test: a scheme
    // clears the flags of its own pool, and those of an earlier pool would otherwise stay cleared.
    for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(1, b, true);
  }
  Bytes ImagePage(ULONG blk, ULONG page) {
    // Only blocks 0 and 1 exist in the image. The table page's original, block 0 page 63, starts
    // at byte 63 * 2112 = 133056.
    auto at = image.begin() + (blk * kPages + page) * m_page_bytes;
    return Bytes(at, at + m_page_bytes);
  }

  // Builds and initialises the scheme with its pool size parameter = n.
  BadBlockMgr* Start(ULONG id, ULONG n, BadBlockMgr::BB_SCHEME_PARAMS p) {
    // An image already present is kept, with its page size and used flags. A test that needs them
    // fresh clears image before calling Start again. The 16-bit case doubles the word count to get
    // bytes.
    if (image.empty()) LoadImage(p.data_width == 16 ? 2 * (p.page_size + p.spare_size) : p.page_size + p.spare_size);
    host().SetValue(SizeParam(id), n);
    // Initialize runs only when Make succeeded. A null result means either step failed, so callers
    // that expect a refusal also check the last error.
    return Make(id, p) && Run([&] { mgr->Initialize(); }) ? mgr : nullptr;
  }
  BadBlockMgr* Start(ULONG id, ULONG n = 16) { return Start(id, n, Params()); }

  // The scan's bad blocks through the engine's hand-over; true when the scheme refused the devices.
  bool Scan(const std::vector<List>& per_dut) {
    // Feed's result has three cases: negative is a failed hand-over and fails the test, 1 means
    // the scheme refused the devices, and anything else lets the run go on. A single failed socket
    // still gives false here.
    const int fed = Feed(per_dut);
    EXPECT_GE(fed, 0);
    return fed == 1;
  }

  using PageOut = SchemePage;
  PageOut Page(ULONG blk, ULONG page) { return PageOf(mgr, host(), blk, page); }
  // Fetches one socket's copy of the table page after a scan. A null data pointer comes back as an
  // empty vector, so the comparison in the caller fails instead of reading through null.
  Bytes TablePage(int dut) {
    PageOut o = Page(0, kPages - 1);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return o.data[dut] ? o.Of(dut, m_page_bytes) : Bytes();
  }

  // The table page from the layout: image page, table area FF, header and entries (8-bit devices
  // low byte first, 16-bit devices high byte first).
  Bytes ExpectedTable(const Bytes& img, const std::vector<Entry>& entries, ULONG n, bool wide) {
    // Starts from the image page because everything behind the table area has to stay image data.
    // The caller must pass no more than n entries, or they would run past the area filled with FF.
    Bytes p = img;
    // Four header bytes plus four per pool block, used or not: 68 bytes for a pool of 16, and just
    // the header for a pool of 0.
    std::fill(p.begin(), p.begin() + 4 * n + 4, 0xFF);
    // Writes 16-bit value v as word i of the page. Block 1022 is 0x03FE, so it becomes FE 03 on an
    // 8-bit device and 03 FE on a 16-bit one.
    auto put = [&](size_t i, unsigned v) {
      p[2 * i + (wide ? 1 : 0)] = uint8_t(v);
      p[2 * i + (wide ? 0 : 1)] = uint8_t(v >> 8);
    };
    put(0, 'N' | ('R' << 8));
    put(1, unsigned(entries.size()));
    // Word 0 is the marker and word 1 the count, so entry j takes words 2 + 2j and 3 + 2j. Entry 1
    // thus fills bytes 8 to 11.
    for (size_t j = 0; j < entries.size(); ++j) put(2 + 2 * j, entries[j].bad), put(3 + 2 * j, entries[j].field);
    return p;
  }

  // Check bytes as each scheme places them (spare byte k = byte 2048 + k).
  void AddCheckBytes(Bytes& p, Style style, bool wide, bool atmel_swap = false) {
    // The page must already hold its table, since the codes are calculated from the main bytes,
    // and must be at least 2112 bytes long.
    uint8_t* spare = p.data() + 2048;
    if (style == kHamming6 || style == kHammingAtmel) {
      // One 6-byte code for each 512-byte chunk, packed at the end of the spare area: chunk 0 at
      // spare bytes 40 to 45, chunk 3 at 58 to 63.
      for (unsigned j = 0; j < 4; ++j) {
        Bytes out = style == kHamming6 ? monref::SixByte(p.data() + 512 * j, wide ? 2 : 1)
                                       : monref::Atmel(p.data() + 512 * j);
        // On a 16-bit device the two bytes of each code word trade places. The Atmel byte-swap
        // option cancels that exchange, and on an 8-bit device it changes nothing.
        const bool pairs = wide && !(style == kHammingAtmel && atmel_swap);
        // Gives 1 0 3 2 5 4 when pairs are exchanged and 0 1 2 3 4 5 when they are not.
        const unsigned order[6] = {pairs ? 1u : 0u, pairs ? 0u : 1u, pairs ? 3u : 2u,
                                   pairs ? 2u : 3u, pairs ? 5u : 4u, pairs ? 4u : 5u};
        for (unsigned k = 0; k < 6; ++k) spare[40 + 6 * j + k] = out[order[k]];
      }
    } else if (style == kOnChip) {
      // No code is calculated for this style: the upper eight bytes of each 16-byte spare group
      // are set to FF and the lower eight keep the image's data.
      for (unsigned j = 0; j < 4; ++j) std::fill(spare + 16 * j + 8, spare + 16 * j + 16, 0xFF);
    } else {
      // The word swap is done on a copy because it only changes the order in which the code sees
      // the bytes; the page itself keeps its own order.
      Bytes src = p;
      if (wide && style == kBootRomSwapped)
        for (size_t i = 0; i < src.size(); i += 2) std::swap(src[i], src[i + 1]);
      uint8_t out[30];
      CalBootRomEcc(src.data(), out);
      if (!wide) {
        // The 30 code bytes go in back to front, so spare byte 32 gets out[29] and spare byte 61
        // gets out[0].
        for (unsigned k = 0; k < 30; ++k) spare[32 + k] = out[29 - k];
      } else {
        // Here the order of the pairs is reversed but not the bytes within a pair: spare bytes 32
        // and 33 get out[28] and out[29], and 60 and 61 get out[0] and out[1].
        for (unsigned i = 0; i < 15; ++i) spare[32 + 2 * i] = out[28 - 2 * i], spare[33 + 2 * i] = out[29 - 2 * i];
      }
    }
  }

  // Empty means not loaded yet, which is what makes Start call LoadImage.
  Bytes image;
  ULONG m_page_bytes = 2112;
};

// ---------------------------------------------------------------- registry

// Number, name, file, class and destructor lines: tests/bbm/test_SchemeTable.cpp.
TEST_F(MonahansTest, EverySchemeStartsWithTheDefaultPool) {
  // Initialize is not run here, so these are the values each scheme holds from its construction: a
  // pool at the very top of the 1024 blocks, counting down. The start is the top less the size,
  // 1024 - 16 = 1008, or 1024 - 20 = 1004 for Boot Rom.
  for (ULONG id : FamilyIds(FAMILY_REMAP)) {
    ASSERT_NE(Make(id), nullptr) << id;
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
    // Boot Rom: 2% of the device (rounded down), and its checked table pages.
    EXPECT_EQ(Core()->m_rba_blks, id == kBootRom ? 20u : 16u);
    EXPECT_EQ(Core()->m_rba_top, 1024u);
    EXPECT_EQ(Core()->m_rba_start, id == kBootRom ? 1004u : 1008u);
    EXPECT_TRUE(Core()->m_rba_down);
    EXPECT_EQ(Core()->m_ecc_update, id == kBootRom);
  }
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  // A block count whose 2% is not whole: 40.98 is cut to 40, which puts the start at 2049 - 40 =
  // 2009.
  p.dev_blocks = 2049;
  ASSERT_NE(Make(kBootRom, p), nullptr);
  EXPECT_EQ(Core()->m_rba_blks, 40u);
  EXPECT_EQ(Core()->m_rba_start, 2009u);
}

TEST_F(MonahansTest, InitializeTraceNamesTheRegisteredClass) {
  for (ULONG id : FamilyIds(FAMILY_REMAP)) {
    ASSERT_NE(Make(id), nullptr) << id;
    // Clearing after Make leaves only Initialize's own output to be examined.
    platform().ClearConsole();
    Run([&] { mgr->Initialize(); });
    const std::string trace = std::string(SchemeRowOf(id).cls) + "::Initialize () m_dev_word_size = #1Byte\n";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the trace must come first, and more output may follow it.
    EXPECT_EQ(platform().Console().rfind(trace, 0), 0u) << id;
  }
}

// ---------------------------------------------------------------- parameters

struct MonParamCase {
  // One job setup and the verdict expected from Initialize. Spare and page sizes are in device
  // words, so the same number means twice the bytes when wide is set.
  const char* what;
  ULONG id;
  bool wide;
  ULONG spare_words;  // 0: the device's
  ULONG page_words;   // 0: the device's
  std::vector<std::pair<std::string, ULONG>> values;
  bool no_reserved;   // "MON: Number of Reserved blocks" absent
  ULONG reserved;
  const char* error;  // null: Initialize passes
};
std::ostream& operator<<(std::ostream& os, const MonParamCase& c) { return os << c.what; }

class MonahansParams : public MonahansTest, public ::testing::WithParamInterface<MonParamCase> {};

TEST_P(MonahansParams, InitializeChecksTheJob) {
  const MonParamCase& c = GetParam();
  BadBlockMgr::BB_SCHEME_PARAMS p = Geometry(c.wide);
  if (c.spare_words) p.spare_size = c.spare_words;
  if (c.page_words) p.page_size = c.page_words;
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  // Loaded before Start so that Start finds an image and keeps it; otherwise a case with 4096 main
  // bytes would build an image of that odd page size.
  LoadImage();
  if (c.no_reserved) {
    // Start cannot be used here because it would set the very parameter that has to be absent.
    ASSERT_NE(Make(c.id, p), nullptr);
    host().ClearValue(SizeParam(c.id));
    EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  } else {
    BadBlockMgr* m = Start(c.id, c.reserved, p);
    EXPECT_EQ(m != nullptr, c.error == nullptr);
  }
  if (c.error) ExpectLastError(553, c.error);
}

// The cases sit on both sides of each limit. The table needs 4 * n + 4 bytes and must stay below
// the 2048 main bytes: 511 entries need exactly 2048 and are refused, 510 need 2044 and pass. A
// pool of 1024 blocks is within the device but still fails on its table. Block 0 must stay outside
// the pool: 16 blocks below block 16 would cover 0 to 15, while below 17 they cover 1 to 16. A
// pool of no blocks is accepted, even with a start of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonahansParams,
    ::testing::Values(
        MonParamCase{"16 spare bytes", kMonahans, false, 16, 0, {}, true, 0, "Only Large page devices supportted by this BBM now"},
        MonParamCase{"16-bit, 64 spare words", kBch, true, 64, 0, {}, false, 16, "Only Large page devices supportted by this BBM now"},
        MonParamCase{"4096 main bytes", kAtmel, false, 0, 4096, {}, false, 16, "Only Large page devices supportted by this BBM now"},
        MonParamCase{"16-bit device", kAtmel, true, 0, 0, {}, false, 16, nullptr},
        MonParamCase{"no reserved count", kInternal, false, 0, 0, {}, true, 0, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        MonParamCase{"reserved over the device", kMonahans, false, 0, 0, {}, false, 1025, "the value of 'MON: Number of Reserved blocks' is over range!"},
        MonParamCase{"table of 511 entries", kMonahans, false, 0, 0, {}, false, 511, "No Enough space for the BB table\n"},
        MonParamCase{"table of 511 entries, 16-bit", kBch, true, 0, 0, {}, false, 511, "No Enough space for the BB table\n"},
        MonParamCase{"table of 510 entries", kMonahans, false, 0, 0, {}, false, 510, nullptr},
        MonParamCase{"no reserved blocks", kInternalV2, false, 0, 0, {}, false, 0, nullptr},
        MonParamCase{"pool over block 0", kMonahans, false, 0, 0, {{"MON: Next Block of Reserved Area", 16}}, false, 16, "the value of 'MON: Next Block of Reserved Area' is over range!"},
        MonParamCase{"pool just above block 0", kMonahans, false, 0, 0, {{"MON: Next Block of Reserved Area", 17}}, false, 16, nullptr},
        MonParamCase{"boot rom, 16 spare bytes", kBootRom, false, 16, 0, {}, true, 0, "Only Large page devices supportted by this BBM now"},
        MonParamCase{"boot rom, no area size", kBootRom, false, 0, 0, {{"MON: Number of Reserved blocks", 16}}, true, 0, "Missed Special Feature 'RBA area: Number of blocks'"},
        MonParamCase{"boot rom, area over the device", kBootRom, false, 0, 0, {}, false, 1025, "the value of 'RBA area: Number of blocks' is over range!"},
        MonParamCase{"boot rom, whole device", kBootRom, false, 0, 0, {}, false, 1024, "No Enough space for the BB table\n"},
        MonParamCase{"boot rom, table of 511 entries", kBootRom, false, 0, 0, {}, false, 511, "No Enough space for the BB table\n"},
        MonParamCase{"boot rom, table of 510 entries", kBootRom, true, 0, 0, {}, false, 510, nullptr},
        MonParamCase{"boot rom, area over block 0", kBootRom, false, 0, 0, {{"RBA area: Start block", 0}}, false, 20, "the value of 'RBA area: Start block' is over range!"},
        MonParamCase{"boot rom, no area at block 0", kBootRom, false, 0, 0, {{"RBA area: Start block", 0}}, false, 0, nullptr},
        MonParamCase{"boot rom, area from block 1", kBootRom, false, 0, 0, {{"RBA area: Start block", 1}}, false, 20, nullptr}));

// The test sets no reserved count, so getting the page-size message shows that the size check
// comes before the reserved count is looked up.
TEST_F(MonahansTest, SpareSizeIsCheckedBeforeTheReservedCountButAfterTheV2BlockCount) {
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  p.spare_size = 16;
  host().SetValue("OMAP ECC Block Cnt", 7);
  ASSERT_NE(Make(kInternalV2, p), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Only Large page devices supportted by this BBM now");
  // Initialize was refused, yet the member already holds 7: the block count was read before the
  // check that failed.
  EXPECT_EQ(Core()->m_ecc_blk_cnt, 7);
  ASSERT_NE(Make(kMonahans, p), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  EXPECT_EQ(Core()->m_ecc_blk_cnt, 1);  // other classes do not read it
}

TEST_F(MonahansTest, OptionalParametersSetTheirMembers) {
  // The cases show how values map to flags: 4 turns check bytes on, and 0 or no value leaves them
  // off. The FF fill reacts to 1 but not to 2. The byte swap is taken up by kAtmel, here with 2,
  // while kMonahans leaves its member false even when the parameter is 1.
  const struct {
    ULONG id;
    std::vector<std::pair<std::string, ULONG>> values;
    bool ecc_update, byte_swap, fill_ff;
    ULONG top;
  } cases[] = {
      {kMonahans, {}, false, false, false, 1024},
      {kMonahans, {{"Spare area", 4}, {"ECC Byte Swap Enable", 1}, {"MON: Force filling FF to reserved bad block tables", 1}}, true, false, true, 1024},
      {kAtmel, {{"Spare area", 0}, {"ECC Byte Swap Enable", 2}, {"MON: Force filling FF to reserved bad block tables", 2}}, false, true, false, 1024},
      {kBch, {{"MON: Next Block of Reserved Area", 600}}, false, false, false, 600},
  };
  for (const auto& c : cases) {
    // The host keeps its values between rounds, so an option from the previous case would
    // otherwise leak into one that expects it to be absent.
    for (const char* n : {"Spare area", "ECC Byte Swap Enable", "MON: Force filling FF to reserved bad block tables",
                          "MON: Next Block of Reserved Area"})
      host().ClearValue(n);
    for (const auto& v : c.values) host().SetValue(v.first, v.second);
    ASSERT_NE(Start(c.id), nullptr);
    EXPECT_EQ(Core()->m_ecc_update, c.ecc_update);
    EXPECT_EQ(Core()->m_ecc_byte_swap, c.byte_swap);
    EXPECT_EQ(Core()->m_fill_ff, c.fill_ff);
    EXPECT_EQ(Core()->m_rba_top, c.top);
  }
}

TEST_F(MonahansTest, MissingMemoryStopsInitialize) {
  LoadImage();
  // Leaves room for three more page-sized buffers beyond what is already live, so some allocations
  // can succeed before one is refused. The image is loaded first to keep it out of that budget.
  host().SetMemAllocLimit(host().MemLiveBytes() + 3 * 2112);
  EXPECT_EQ(Start(kMonahans), nullptr);
  ExpectLastError(553, "No Enough memory allocated\n");
  host().SetMemAllocLimit(SIZE_MAX);
  // Release after a half-finished Initialize must still give back whatever had been allocated,
  // which the zero count below proves.
  Release();
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
}

TEST_F(MonahansTest, BuffersGoBackToTheHost) {
  LoadImage();
  const size_t before = host().MemLiveBlocks();
  ASSERT_NE(Start(kBch), nullptr);
  // An initialised scheme holds eight host allocations. A change that adds or drops a buffer has
  // to change this number too.
  EXPECT_EQ(host().MemLiveBlocks(), before + 8);
  Release();
  EXPECT_EQ(host().MemLiveBlocks(), before);
}

// ---------------------------------------------------------------- pool and walk

TEST_F(MonahansTest, PoolIsLeftOutOfTheWalk) {
  // The pool covers the n blocks below next, or below 1024 when next is absent, and is cut at the
  // device end: next 1030 gives 1014 to 1023. The walk stops at the pool if it reaches the top.
  // For a pool moved down to 484 to 499 it goes on to the end of the image, and the pool blocks
  // are skipped through their cleared flags.
  const struct {
    ULONG n, img;
    long next;  // -1: absent
    ULONG pool_first, pool_end, prog;
  } cases[] = {
      {16, 1024, -1, 1008, 1024, 1008},  // at the top
      {16, 500, -1, 1008, 1024, 500},
      {0, 1024, -1, 1024, 1024, 1024},   // no pool: the whole image
      {16, 1024, 500, 484, 500, 1024},   // moved down: the blocks above it carry image data
      {16, 1024, 1030, 1014, 1024, 1014},  // reaching past the device end
  };
  for (const auto& c : cases) {
    host().ClearValue("MON: Next Block of Reserved Area");
    if (c.next >= 0) host().SetValue("MON: Next Block of Reserved Area", ULONG(c.next));
    // Run in every round, as the previous scheme has cleared the used flags of its own pool.
    LoadImage();
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.img_blocks = c.img;
    const int updates = host().BlockMapUpdates();
    ASSERT_NE(Start(kMonahans, c.n, p), nullptr);
    // The flags may change block by block, but the host must be told of the new block map exactly
    // once per Start.
    EXPECT_EQ(host().BlockMapUpdates(), updates + 1);
    for (ULONG b = 0; b < 1024; ++b)
      ASSERT_EQ(host().BlockUsed(1, b), b < c.pool_first || b >= c.pool_end) << "block " << b << " next " << c.next;
    EXPECT_EQ(mgr->NumBlocksProgGet(), c.prog);
    EXPECT_EQ(mgr->NumBlocksReadGet(), c.prog);
  }
}

// ---------------------------------------------------------------- relocation tables

struct MonTableCase {
  const char* what;
  ULONG n;
  List bad;
  List repl;                  // computed replacements, one per bad block
  std::vector<Entry> table;   // what the table page shows
  ULONG id = kMonahans;
  Values values = {};         // besides the pool size
};
std::ostream& operator<<(std::ostream& os, const MonTableCase& c) { return os << c.what; }

class MonahansTables : public MonahansTest, public ::testing::WithParamInterface<MonTableCase> {};

// The case on one socket, the other three with no bad blocks.
TEST_P(MonahansTables, ReplacementsCountDownFromThePoolTop) {
  // The j-th bad block of the sorted list gets the j-th good block met when counting through the
  // pool. Bad blocks inside the pool use up a replacement as well, although the table shows 0xFFFF
  // for them.
  const MonTableCase& c = GetParam();
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  // Each case is repeated on every socket index, which shows that a socket's list reaches only its
  // own table and its own translation.
  for (int dut = 0; dut < 4; ++dut) {
    image.clear();
    ASSERT_NE(Start(c.id, c.n), nullptr);
    std::vector<List> per_dut(4);
    per_dut[dut] = c.bad;
    host().ClearLogs();
    EXPECT_FALSE(Scan(per_dut));
    EXPECT_TRUE(host().Failures().empty());
    EXPECT_TRUE(LogAfterPostedLists().empty());
    // The computed member is compared apart from the table page, because the page hides the
    // replacement of a bad pool block behind 0xFFFF.
    for (size_t j = 0; j < c.bad.size(); ++j) EXPECT_EQ(Core()->m_repl_blk[dut][j], c.repl[j]) << j;
    const Bytes img = ImagePage(0, kPages - 1);
    for (int k = 0; k < 4; ++k) {
      Bytes want = ExpectedTable(img, k == dut ? c.table : std::vector<Entry>{}, c.n, false);
      if (c.id == kBootRom) AddCheckBytes(want, kBootRomAsWritten, false);
      EXPECT_EQ(TablePage(k), want) << k;
    }
    for (size_t j = 0; j < c.bad.size(); ++j) {
      // With the pool at the top, its own bad blocks lie beyond the walk and are not asked for.
      // With a pool moved down they lie below the walk's end and translate to their computed
      // replacement.
      if (c.bad[j] >= mgr->NumBlocksProgGet()) continue;
      std::vector<ULONG> want(4, c.bad[j]);
      want[dut] = c.repl[j];
      EXPECT_EQ(Translate(c.bad[j]), want);
    }
  }
}

// In the case of four pool blocks with 3, 1020 and 1021 bad, the count runs 1023, 1022, then skips
// 1021 and 1020 and ends at 1019. That is below the pool but allowed, because the block it would
// replace, 1021, belongs to the pool. In the area moved to 100 to 119, block 119 is bad, so block
// 5 gets 118, 119 itself counts for 117, and block 130 above the area gets 116.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonahansTables,
    ::testing::Values(
        MonTableCase{"none", 16, {}, {}, {}},
        MonTableCase{"one", 16, {5}, {1023}, {{5, 1023}}},
        MonTableCase{"last block bad", 16, {5, 1023}, {1022, 1021}, {{5, 1022}, {1023, 0xFFFF}}},
        MonTableCase{"several", 16, {5, 100, 700}, {1023, 1022, 1021}, {{5, 1023}, {100, 1022}, {700, 1021}}},
        MonTableCase{"inside the pool", 16, {5, 600, 1022}, {1023, 1021, 1020}, {{5, 1023}, {600, 1021}, {1022, 0xFFFF}}},
        MonTableCase{"pool start bad", 4, {3, 1020, 1021}, {1023, 1022, 1019}, {{3, 1023}, {1020, 0xFFFF}, {1021, 0xFFFF}}},
        MonTableCase{"full pool", 4, {1, 2, 3, 4}, {1023, 1022, 1021, 1020}, {{1, 1023}, {2, 1022}, {3, 1021}, {4, 1020}}},
        MonTableCase{"block 511", 16, {0x1FF}, {1023}, {{0x1FF, 0x3FF}}},
        // Boot Rom, counting down from the area's top or up from its start.
        MonTableCase{"boot rom area", 20, {5, 1023}, {1022, 1021}, {{5, 1022}, {1023, 0xFFFF}}, kBootRom},
        MonTableCase{"boot rom area moved down", 20, {5, 119, 130}, {118, 117, 116},
                     {{5, 118}, {119, 0xFFFF}, {130, 116}}, kBootRom, {{"RBA area: Start block", 100}}},
        MonTableCase{"boot rom counting up", 20, {5, 101}, {100, 102}, {{5, 100}, {101, 0xFFFF}}, kBootRom,
                     {{"RBA area: Start block", 100}, {"Reserved block direction", 0}}},
        MonTableCase{"boot rom direction 2 counts up", 20, {5, 100}, {101, 102}, {{5, 101}, {100, 0xFFFF}}, kBootRom,
                     {{"RBA area: Start block", 100}, {"Reserved block direction", 2}}},
        MonTableCase{"boot rom direction 1 counts down", 20, {5, 100}, {119, 118}, {{5, 119}, {100, 0xFFFF}}, kBootRom,
                     {{"RBA area: Start block", 100}, {"Reserved block direction", 1}}},
        // 1010 + 20 passes the device end: the top stays 1024, the area 1004 to 1023.
        MonTableCase{"boot rom start near the end", 20, {5, 1005}, {1023, 1022}, {{5, 1023}, {1005, 0xFFFF}}, kBootRom,
                     {{"RBA area: Start block", 1010}}},
        MonTableCase{"boot rom start near the end, up", 20, {5, 1010}, {1011, 1012}, {{5, 1011}, {1010, 0xFFFF}},
                     kBootRom, {{"RBA area: Start block", 1010}, {"Reserved block direction", 0}}},
        // Without a start block the count up begins at 1004 for a larger area, at the area's own
        // start for a smaller one.
        MonTableCase{"boot rom larger area, up", 30, {5, 1004}, {1005, 1006}, {{5, 1005}, {1004, 0xFFFF}}, kBootRom,
                     {{"Reserved block direction", 0}}},
        MonTableCase{"boot rom smaller area, up", 10, {5, 1014}, {1015, 1016}, {{5, 1015}, {1014, 0xFFFF}}, kBootRom,
                     {{"Reserved block direction", 0}}}),
    [](const ::testing::TestParamInfo<MonTableCase>& i) {
      // Test names in gtest may hold only letters, digits and underscores, so the spaces and
      // commas of the description are replaced. Two descriptions must not become equal this way,
      // as names have to be unique.
      std::string n = i.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(MonahansTest, HeaderAndEntryBytesOnBothBusWidths) {
  for (bool wide : {false, true}) {
    image.clear();
    ASSERT_NE(Start(kMonahans, 16, Geometry(wide)), nullptr);
    EXPECT_FALSE(Scan({{}, {5, 1023}}));
    Bytes empty = TablePage(0), two = TablePage(1);
    const Bytes head0 = wide ? Bytes{0x52, 0x4E, 0x00, 0x00} : Bytes{0x4E, 0x52, 0x00, 0x00};
    const Bytes head2 = wide ? Bytes{0x52, 0x4E, 0x00, 0x02, 0x00, 0x05, 0x03, 0xFE, 0x03, 0xFF, 0xFF, 0xFF}
                             : Bytes{0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0xFE, 0x03, 0xFF, 0x03, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 4), head0);
    EXPECT_EQ(Bytes(two.begin(), two.begin() + 12), head2);
    // An unused entry reads as FF up to byte 68, the end of the area for 16 entries, on sockets
    // with and without bad blocks.
    EXPECT_TRUE(std::all_of(empty.begin() + 4, empty.begin() + 68, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(two.begin() + 12, two.begin() + 68, [](uint8_t b) { return b == 0xFF; }));
    const Bytes img = ImagePage(0, kPages - 1);
    EXPECT_TRUE(std::equal(two.begin() + 68, two.end(), img.begin() + 68));  // no check bytes without "Spare area"
  }
}

TEST_F(MonahansTest, TooManyBadBlocksFailOnlyThatSocket) {
  ASSERT_NE(Start(kMonahans), nullptr);
  List many;
  // Blocks 10, 20 and so on up to 170, one more than the pool's 16. A list that exactly fills the
  // pool is still accepted, as the full pool case above shows.
  for (ULONG b = 1; b <= 17; ++b) many.push_back(b * 10);
  host().ClearLogs();
  EXPECT_FALSE(Scan({{5}, {}, many, {5, 1023}}));
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x04);
  EXPECT_EQ(host().Failures()[0].address, 0u);
  EXPECT_EQ(host().Failures()[0].data, 1u);
  // The number in the log runs opposite to the list index: index 2 is reported as 2, index 1 as 3
  // and index 0 as 4. The bits of the failure mask follow the index.
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Found too many bad blocks: 17, on DUT2, max allowed is 16 \n"}));
  // The others are served; the failed one translates inside the device, past its 16 entries too.
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{1023, 5, 5, 1022}));
  EXPECT_EQ(Translate(170), (std::vector<ULONG>{170, 170, 170, 170}));
  EXPECT_EQ(Translate(160), (std::vector<ULONG>{160, 160, 160, 160}));
  const Bytes img = ImagePage(0, kPages - 1);
  EXPECT_EQ(TablePage(0), ExpectedTable(img, {{5, 1023}}, 16, false));
  EXPECT_EQ(TablePage(3), ExpectedTable(img, {{5, 1022}, {1023, 0xFFFF}}, 16, false));
}

TEST_F(MonahansTest, NoReservedBlocksFailEverySocketWithABadBlock) {
  ASSERT_NE(Start(kMonahans, 0), nullptr);
  host().ClearLogs();
  EXPECT_FALSE(Scan({{}, {700}}));
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x02);
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Found too many bad blocks: 1, on DUT3, max allowed is 0 \n"}));
  const Bytes img = ImagePage(0, kPages - 1);
  // With no pool blocks the table area is the four header bytes alone, so a socket without bad
  // blocks shows a count of 0 followed directly by image data.
  EXPECT_EQ(TablePage(0), ExpectedTable(img, {}, 0, false));
  EXPECT_EQ(Translate(700), (std::vector<ULONG>{700, 700, 700, 700}));
}

TEST_F(MonahansTest, AHostThatRefusesAFailureEndsTheScan) {
  ASSERT_NE(Start(kMonahans, 1), nullptr);
  // Two bad blocks against a pool of one fail all four sockets. Scan gives true only in this
  // situation, where no socket is left to go on with.
  EXPECT_TRUE(Scan({{5, 6}, {5, 6}, {5, 6}, {5, 6}}));
  EXPECT_EQ(host().FailedDUTMask(), 0x0F);
}

TEST_F(MonahansTest, BaseChecksStillFailTheirSockets) {
  ASSERT_NE(Start(kMonahans), nullptr);
  host().ClearLogs();
  EXPECT_FALSE(Scan({{0}, {}}));
  // A single line is expected: block 0 is reported by the base check, and the pool logic adds no
  // complaint of its own.
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Block 0 is bad on Skt4"}));
  EXPECT_EQ(host().FailedDUTMask(), 0x01);
}

// The second hand-over has to start from nothing. Block 9 again gets the first replacement, 1023,
// and block 5 translates to itself once more.
TEST_F(MonahansTest, NewDevicesGetNewTables) {
  ASSERT_NE(Start(kMonahans), nullptr);
  EXPECT_FALSE(Scan({{5, 7}}));
  EXPECT_FALSE(Scan({{9}}));  // the hand-over begins with the new devices
  EXPECT_EQ(TablePage(0), ExpectedTable(ImagePage(0, kPages - 1), {{9, 1023}}, 16, false));
  EXPECT_EQ(Translate(5)[0], 5u);
  EXPECT_EQ(Translate(9)[0], 1023u);
}

// ---------------------------------------------------------------- a moved or oversized pool

TEST_F(MonahansTest, MovedPoolReplacesFromItsOwnTop) {
  // Sixteen blocks below 500 put the pool at 484 to 499, so the first replacement is 499.
  host().SetValue("MON: Next Block of Reserved Area", 500);
  ASSERT_NE(Start(kMonahans), nullptr);
  host().ClearLogs();
  EXPECT_FALSE(Scan({{5}, {5, 490}, {5, 700, 1023}}));
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{499, 499, 499, 5}));
  EXPECT_EQ(Translate(700), (std::vector<ULONG>{700, 700, 498, 700}));
  EXPECT_EQ(Translate(1023), (std::vector<ULONG>{1023, 1023, 497, 1023}));  // above the pool, walked
  const Bytes img = ImagePage(0, kPages - 1);
  EXPECT_EQ(TablePage(1), ExpectedTable(img, {{5, 499}, {490, 0xFFFF}}, 16, false));
  // Blocks above the pool are walked: the table names their replacements; only the pool's own
  // bad block has none.
  EXPECT_EQ(TablePage(2), ExpectedTable(img, {{5, 499}, {700, 498}, {1023, 497}}, 16, false));
}

// Bad pool blocks count down below the pool, but no walked block needs them: the socket passes.
TEST_F(MonahansTest, AWhollyBadMovedPoolServesASocketWithNoOtherBadBlock) {
  host().SetValue("MON: Next Block of Reserved Area", 100);
  ASSERT_NE(Start(kMonahans, 2), nullptr);
  host().ClearLogs();
  EXPECT_FALSE(Scan({{98, 99}}));
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_EQ(Core()->m_repl_blk[0][0], 97u);
  EXPECT_EQ(Core()->m_repl_blk[0][1], 96u);
  EXPECT_EQ(TablePage(0), ExpectedTable(ImagePage(0, kPages - 1), {{98, 0xFFFF}, {99, 0xFFFF}}, 2, false));
}

TEST_F(MonahansTest, AReplacementOutsideThePoolFailsItsSocket) {
  // In the first case the pool is 98 and 99. Counting down from 99, the bad pool block 98 takes
  // 99, 98 itself is skipped, and block 500 would get 97, which is outside the pool. In the second
  // the count begins at 1030 - 1 = 1029, past the last block, 1023.
  const struct {
    ULONG n, next;
    List bad, other;
    const char* line;
  } cases[] = {
      // The pool's bad block leaves too few good ones for a walked block above it.
      {2, 100, {98, 500}, {5}, "No good reserved block left for bad block 500 on Skt4"},
      // The pool runs past the device end.
      {16, 1030, {5}, {}, "Replacement block 1029 of bad block 5 is beyond the device on Skt4"},
  };
  for (const auto& c : cases) {
    image.clear();
    host().SetValue("MON: Next Block of Reserved Area", c.next);
    ASSERT_NE(Start(kMonahans, c.n), nullptr);
    host().ClearLogs();
    EXPECT_FALSE(Scan({c.bad, c.other}));
    EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{c.line});
    ASSERT_EQ(host().Failures().size(), 1u);
    EXPECT_EQ(host().Failures()[0].dut_mask, 0x01);
    // A failed socket must not be sent to a replacement, so its bad blocks translate to
    // themselves.
    for (ULONG b : c.bad)
      if (b < mgr->NumBlocksProgGet()) {
        EXPECT_EQ(Translate(b)[0], b);
      }
    // No table for the failed socket; the other keeps its own.
    Bytes none = ImagePage(0, kPages - 1);
    std::fill(none.begin(), none.begin() + 4 * c.n + 4, 0xFF);
    EXPECT_EQ(TablePage(0), none);
    if (!c.other.empty()) {
      EXPECT_EQ(TablePage(1), ExpectedTable(ImagePage(0, kPages - 1), {{5, 99}}, c.n, false));
    }
  }
}

TEST_F(MonahansTest, ATableTooLargeForItsPageFailsTheSocketsAndWritesNothingPastIt) {
  ASSERT_NE(Start(kMonahans), nullptr);
  // Changed after Initialize, whose own size check would have refused it, so that the check made
  // during the scan is the one at work. It concerns the page and not the lists, which is why the
  // three sockets without bad blocks fail as well.
  Core()->m_rba_blks = 600;  // 2,404 bytes of table
  host().ClearLogs();
  EXPECT_TRUE(Scan({{5}}));  // every socket fails: the host refuses the last
  ASSERT_EQ(LogAfterPostedLists().size(), 4u);
  EXPECT_EQ(LogAfterPostedLists()[0], "Relocation table of 600 entries does not fit the page on Skt4");
  PageOut o = Page(0, kPages - 1);
  EXPECT_TRUE(o.ok);
}

// ---------------------------------------------------------------- page data

TEST_F(MonahansTest, ImagePagesAndTheFilledPagesOfBlock0) {
  // Without the option, image pages are handed out as one pointer into the host's buffer shared by
  // all sockets. With it, pages 40 to 62 of block 0 give a null pointer instead, while page 63
  // still carries the table.
  for (bool fill : {false, true}) {
    image.clear();
    if (fill) host().SetValue("MON: Force filling FF to reserved bad block tables", 1);
    ASSERT_NE(Start(kAtmel), nullptr);
    EXPECT_FALSE(Scan({{5}}));
    const ImagePageInfo info = host().ImageWindow();
    for (ULONG blk : {0u, 1u}) {
      for (ULONG page = 0; page < kPages - 1; ++page) {
        PageOut o = Page(blk, page);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_COMMON);
        UCHAR* want = info.BufStart + (blk * kPages + page) * 2112;
        if (fill && blk == 0 && page >= 40) want = nullptr;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(o.data[k], want) << blk << " " << page << " fill " << fill;
      }
    }
    PageOut last = Page(1, kPages - 1);
    EXPECT_EQ(last.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(last.data[2], info.BufStart + (2 * kPages - 1) * 2112);
    UCHAR* read = nullptr;
    ImagePageInfo w = host().ImageWindow();
    EXPECT_TRUE(Run([&] { mgr->PageDataGetRead(0, kPages - 1, read, w); }));
    EXPECT_EQ(read, info.BufStart + (kPages - 1) * 2112);  // the table page is not read back
    host().ClearValue("MON: Force filling FF to reserved bad block tables");
  }
}

TEST_F(MonahansTest, PagesOutsideTheWalkAreRangeErrors) {
  ASSERT_NE(Start(kMonahans), nullptr);
  // Blocks 0 to 1007 are walked with the default pool, so 1008 is the first one out of range, just
  // as page 64 is the first past the end of a block.
  EXPECT_FALSE(Page(1008, 0).ok);
  ExpectLastError(40, "");
  EXPECT_FALSE(host().Exceptions().back().has_message);
  EXPECT_FALSE(Page(0, kPages).ok);
  ExpectLastError(40, "");
  ULONG phys[4];
  // Reported by hand without the check after the scan, which the engine always runs: no replacement yet.
  ReportByHand({{5}});
  EXPECT_FALSE(Run([&] { mgr->BlockNumTranslate(5, phys); }));
  ExpectLastError(40, "");
}

// ---------------------------------------------------------------- check bytes of the table page

struct MonCheckCase {
  // One combination of scheme, bus width and options, with the style the table page must carry. A
  // style of -1 means that the spare area stays as the image has it.
  const char* what;
  ULONG id;
  bool wide;
  std::vector<std::pair<std::string, ULONG>> values;
  int style;  // a Style, -1 none
  bool atmel_swap;
};
std::ostream& operator<<(std::ostream& os, const MonCheckCase& c) { return os << c.what; }

class MonahansCheckBytes : public MonahansTest, public ::testing::WithParamInterface<MonCheckCase> {};

// Sockets with two, one and no entries are checked together, so each code has to be calculated
// from that socket's own table and not shared between them.
TEST_P(MonahansCheckBytes, TablePageCarriesTheStylesCodes) {
  const MonCheckCase& c = GetParam();
  for (const auto& v : c.values) host().SetValue(v.first, v.second);
  ASSERT_NE(Start(c.id, 16, Geometry(c.wide)), nullptr);
  EXPECT_FALSE(Scan({{5, 1023}, {}, {7}, {}}));
  const Bytes img = ImagePage(0, kPages - 1);
  const std::vector<std::vector<Entry>> tables = {{{5, 1022}, {1023, 0xFFFF}}, {}, {{7, 1023}}, {}};
  PageOut o = Page(0, kPages - 1);
  ASSERT_TRUE(o.ok);
  ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int k = 0; k < 4; ++k) {
    Bytes want = ExpectedTable(img, tables[k], 16, c.wide);
    if (c.style >= 0) AddCheckBytes(want, Style(c.style), c.wide, c.atmel_swap);
    EXPECT_EQ(o.Of(k, img.size()), want) << "socket " << k;
  }
  // The codes follow the image page behind the table on every call.
  Bytes again = TablePage(2);
  EXPECT_EQ(again, o.Of(2, img.size()));
}

const std::pair<std::string, ULONG> kSpareOn{"Spare area", 1};

// For kInternalV2 the block count decides: block 0 gets calculated codes when it lies below the
// count, as with the default of 1. With 0, or with 0xFFFFFFFF taken as -1, it gets the on-chip
// layout.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonahansCheckBytes,
    ::testing::Values(
        MonCheckCase{"hamming6", kMonahans, false, {kSpareOn}, kHamming6, false},
        MonCheckCase{"hamming6_16bit", kMonahans, true, {kSpareOn}, kHamming6, false},
        MonCheckCase{"hamming6_off", kMonahans, false, {}, -1, false},
        MonCheckCase{"atmel", kAtmel, false, {kSpareOn}, kHammingAtmel, false},
        MonCheckCase{"atmel_swap_8bit", kAtmel, false, {kSpareOn, {"ECC Byte Swap Enable", 1}}, kHammingAtmel, false},
        MonCheckCase{"atmel_16bit", kAtmel, true, {kSpareOn}, kHammingAtmel, false},
        MonCheckCase{"atmel_16bit_swap", kAtmel, true, {kSpareOn, {"ECC Byte Swap Enable", 1}}, kHammingAtmel, true},
        MonCheckCase{"internal", kInternal, false, {kSpareOn}, kOnChip, false},
        MonCheckCase{"internal_16bit", kInternal, true, {kSpareOn}, kOnChip, false},
        MonCheckCase{"v2_default_count", kInternalV2, false, {kSpareOn}, kHamming6, false},
        MonCheckCase{"v2_16bit", kInternalV2, true, {kSpareOn, {"OMAP ECC Block Cnt", 3}}, kHamming6, false},
        MonCheckCase{"v2_count_0", kInternalV2, false, {kSpareOn, {"OMAP ECC Block Cnt", 0}}, kOnChip, false},
        MonCheckCase{"v2_count_negative", kInternalV2, false, {kSpareOn, {"OMAP ECC Block Cnt", 0xFFFFFFFF}}, kOnChip, false},
        MonCheckCase{"bch", kBch, false, {kSpareOn}, kBootRomSwapped, false},
        MonCheckCase{"bch_16bit", kBch, true, {kSpareOn}, kBootRomSwapped, false},
        MonCheckCase{"bch_off", kBch, true, {}, -1, false},
        // Boot Rom: always, whatever "Spare area" says, over the page as written on both widths.
        MonCheckCase{"boot_rom", kBootRom, false, {}, kBootRomAsWritten, false},
        MonCheckCase{"boot_rom_16bit", kBootRom, true, {{"Spare area", 0}}, kBootRomAsWritten, false}),
    [](const ::testing::TestParamInfo<MonCheckCase>& i) { return std::string(i.param.what); });

// A hand-worked page: all-FF image page, no bad blocks. Chunk 0 differs from an erased chunk
// (code 0) in the words AD B1 and FF FF of its first four bytes (4E 52 00 00): even stream 35 FF,
// odd stream EC FF, giving V = 1803 and 2FFA and the bytes 8D AA EA 09 00 00.
TEST_F(MonahansTest, SixByteCodeOfAnEmptyTableOnAnErasedPage) {
  LoadImage();
  std::fill(image.begin(), image.end(), 0xFF);
  // The image was changed after LoadImage, so it is handed to the host again. Start keeps it
  // because it is not empty.
  host().SetImage(image, 2112, kPages);
  for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(1, b, true);
  host().SetValue("Spare area", 1);
  ASSERT_NE(Start(kMonahans), nullptr);
  EXPECT_FALSE(Scan({}));
  Bytes page = TablePage(0);
  Bytes chunk0(page.begin(), page.begin() + 512);
  EXPECT_EQ(Bytes(page.begin() + 2088, page.begin() + 2094), (Bytes{0x8D, 0xAA, 0xEA, 0x09, 0x00, 0x00}));
  // The reference routine is held to the same hand-worked bytes, so an error common to it and the
  // scheme would show here.
  EXPECT_EQ(monref::SixByte(chunk0.data(), 1), (Bytes{0x8D, 0xAA, 0xEA, 0x09, 0x00, 0x00}));
  // The 68-byte table lies wholly in chunk 0. The other three chunks are still erased and have
  // code 0, which makes 3 * 6 = 18 zero bytes up to the end of the page.
  EXPECT_EQ(Bytes(page.begin() + 2094, page.end()), Bytes(18, 0x00));
  EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2088), Bytes(40, 0xFF));
}

// ---------------------------------------------------------------- on-chip ECC

TEST_F(MonahansTest, OnChipEccPerClassAndBlock) {
  // For kInternalV2 blocks below the count answer 0 and the others 15: a count of 5 gives 0 for
  // block 4 and 15 for block 5, and an absent count acts as 1. The value -1 wraps to the largest
  // ULONG on its way through the host and must be read back as signed, or every block would seem
  // to lie below it. That is also why -2, not -1, marks absence.
  const struct {
    ULONG id;
    long count;  // "OMAP ECC Block Cnt", -2 absent
    int b0, b1, b4, b5, b1023;
  } cases[] = {
      {kMonahans, -2, 0, 0, 0, 0, 0},       {kAtmel, -2, 0, 0, 0, 0, 0},
      {kBch, -2, 0, 0, 0, 0, 0},            {kInternal, -2, 15, 15, 15, 15, 15},
      {kInternalV2, -2, 0, 15, 15, 15, 15}, {kInternalV2, 0, 15, 15, 15, 15, 15},
      {kInternalV2, 5, 0, 0, 0, 15, 15},    {kInternalV2, -1, 15, 15, 15, 15, 15},
  };
  for (const auto& c : cases) {
    host().ClearValue("OMAP ECC Block Cnt");
    if (c.count != -2) host().SetValue("OMAP ECC Block Cnt", ULONG(c.count));
    ASSERT_NE(Start(c.id), nullptr);
    EXPECT_EQ(mgr->QueryExpOnChipECCState(0), c.b0) << c.id << " " << c.count;
    EXPECT_EQ(mgr->QueryExpOnChipECCState(1), c.b1);
    EXPECT_EQ(mgr->QueryExpOnChipECCState(4), c.b4);
    EXPECT_EQ(mgr->QueryExpOnChipECCState(5), c.b5);
    EXPECT_EQ(mgr->QueryExpOnChipECCState(1023), c.b1023);
  }
}

// ---------------------------------------------------------------- Boot Rom's area

TEST_F(MonahansTest, BootRomAreaFromItsParameters) {
  // The blocks left out are counted back from the top and not forward from the start. With size 30
  // the top is 1024, so 994 to 1023 are left out although the start stays 1004. With start 1010
  // the top is capped at 1024 and 1004 to 1023 are left out. Only an absent direction or the value
  // 1 counts down; 0 and 7 count up.
  const struct {
    Values values;  // "RBA area: Number of blocks" first
    ULONG start, top;
    bool down;
    ULONG unused_first, unused_end, prog;
  } cases[] = {
      {{{"RBA area: Number of blocks", 20}}, 1004, 1024, true, 1004, 1024, 1004},
      // A moved area is left out of the walk; the blocks above it carry image data.
      {{{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 100}}, 100, 120, true, 100, 120, 1024},
      {{{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 1004}}, 1004, 1024, true, 1004, 1024, 1004},
      {{{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 1010}}, 1010, 1024, true, 1004, 1024, 1004},
      // The start stays the constructor's when only the size changes.
      {{{"RBA area: Number of blocks", 30}}, 1004, 1024, true, 994, 1024, 994},
      {{{"RBA area: Number of blocks", 20}, {"Reserved block direction", 0}}, 1004, 1024, false, 1004, 1024, 1004},
      {{{"RBA area: Number of blocks", 20}, {"Reserved block direction", 1}}, 1004, 1024, true, 1004, 1024, 1004},
      {{{"RBA area: Number of blocks", 20}, {"Reserved block direction", 7}}, 1004, 1024, false, 1004, 1024, 1004},
      // The other members' options are not read.
      {{{"RBA area: Number of blocks", 20}, {"Spare area", 0}, {"MON: Next Block of Reserved Area", 500},
        {"MON: Force filling FF to reserved bad block tables", 1}},
       1004, 1024, true, 1004, 1024, 1004},
  };
  for (const auto& c : cases) {
    for (const char* n : {"Reserved block direction", "RBA area: Start block", "Spare area",
                          "MON: Next Block of Reserved Area", "MON: Force filling FF to reserved bad block tables"})
      host().ClearValue(n);
    for (const auto& v : c.values) host().SetValue(v.first, v.second);
    LoadImage();
    // The pool size must be the first value of each case, because Start sets it again from that
    // entry.
    ASSERT_NE(Start(kBootRom, c.values[0].second), nullptr);
    EXPECT_EQ(Core()->m_rba_blks, c.values[0].second);
    EXPECT_EQ(Core()->m_rba_start, c.start);
    EXPECT_EQ(Core()->m_rba_top, c.top);
    EXPECT_EQ(Core()->m_rba_down, c.down);
    EXPECT_TRUE(Core()->m_ecc_update);
    EXPECT_FALSE(Core()->m_fill_ff);
    for (ULONG b = 0; b < 1024; ++b)
      ASSERT_EQ(host().BlockUsed(1, b), b < c.unused_first || b >= c.unused_end) << "block " << b;
    EXPECT_EQ(mgr->NumBlocksProgGet(), c.prog);
    EXPECT_EQ(mgr->QueryExpOnChipECCState(5), 0);
  }
}

TEST_F(MonahansTest, BootRomPagesOfBlock0AreTheImagesButTheLast) {
  // This option fills pages 40 and up for other schemes; here they must still point into the
  // image, which shows that Boot Rom ignores it.
  host().SetValue("MON: Force filling FF to reserved bad block tables", 1);
  ASSERT_NE(Start(kBootRom, 20), nullptr);
  EXPECT_FALSE(Scan({{5}}));
  const ImagePageInfo info = host().ImageWindow();
  for (ULONG page = 0; page < kPages - 1; ++page) {
    PageOut o = Page(0, page);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(o.data[0], info.BufStart + page * 2112) << page;
  }
}

// A count that runs out of the area fails the socket that needs it, with a line naming it.
TEST_F(MonahansTest, BootRomCountOutOfTheAreaFailsItsSocket) {
  // Fourteen blocks, which with block 5 make fifteen. That is under the area's limit of 20, so the
  // socket fails because the count runs off the device and not because of too many bad blocks.
  List high;  // 1010 to 1023
  for (ULONG b = 1010; b < 1024; ++b) high.push_back(b);
  List low_and_high = {5};
  low_and_high.insert(low_and_high.end(), high.begin(), high.end());
  const struct {
    ULONG n;
    Values values;
    List bad;
    const char* line;
  } cases[] = {
      // Up from 100 past the area's two bad blocks: the third good block is 104, above it.
      {3, {{"RBA area: Start block", 100}, {"Reserved block direction", 0}}, {100, 101, 500},
       "No good reserved block left for bad block 500 on Skt4"},
      {3, {{"RBA area: Start block", 100}}, {100, 101, 102, 500}, "Found too many bad blocks: 4, on DUT4, max allowed is 3 \n"},
      // Down from 102 past the area's two bad blocks.
      {3, {{"RBA area: Start block", 100}}, {101, 102, 500}, "No good reserved block left for bad block 500 on Skt4"},
      {20, {{"RBA area: Start block", 1010}, {"Reserved block direction", 0}}, low_and_high,
       "Replacement block 1024 of bad block 5 is beyond the device on Skt4"},
  };
  for (const auto& c : cases) {
    image.clear();
    for (const char* n : {"Reserved block direction", "RBA area: Start block"}) host().ClearValue(n);
    for (const auto& v : c.values) host().SetValue(v.first, v.second);
    ASSERT_NE(Start(kBootRom, c.n), nullptr);
    host().ClearLogs();
    EXPECT_FALSE(Scan({c.bad, {5}}));
    EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{c.line});
    ASSERT_EQ(host().Failures().size(), 1u);
    EXPECT_EQ(host().Failures()[0].dut_mask, 0x01);
    // The failed socket keeps its blocks in place; the other is served.
    const std::vector<ULONG> t = Translate(5);
    // Only the last case has block 5 on the first socket's list; in the others it would translate
    // to itself anyway and prove nothing.
    if (c.bad[0] == 5) {
      EXPECT_EQ(t[0], 5u);
    }
    // The second socket has block 5 bad in each case and must get a replacement, even though its
    // neighbour failed.
    EXPECT_NE(t[1], 5u);
  }
}

// Replacements of random lists, both ways, against a plain walk over the good blocks.
TEST_F(MonahansTest, BootRomCountsBothWaysAsAWalkOverGoodBlocks) {
  std::mt19937 rng(7);
  const struct {
    Values values;
    // Where the count begins: the area's last block when going down, 100 + 20 - 1 = 119, and its
    // first block when going up. Signed, so that it can be stepped in either direction.
    int64_t first;  // of the walk
    int step;
  } areas[] = {
      {{{"RBA area: Start block", 100}}, 119, -1},
      {{{"RBA area: Start block", 100}, {"Reserved block direction", 0}}, 100, 1},
      {{{"Reserved block direction", 0}}, 1004, 1},
      {{}, 1023, -1},
  };
  for (const auto& a : areas) {
    for (int round = 0; round < 5; ++round) {
      image.clear();
      for (const char* n : {"Reserved block direction", "RBA area: Start block"}) host().ClearValue(n);
      for (const auto& v : a.values) host().SetValue(v.first, v.second);
      ASSERT_NE(Start(kBootRom, 20), nullptr);
      // Up to 12 bad blocks anywhere from block 1, some of them inside the area.
      std::set<ULONG> bad;
      // At most 12 bad blocks, below the area's 20, so no list is refused for its length. The set
      // drops repeated draws and keeps the list sorted, and the loop goes on until n different
      // blocks are found.
      const unsigned n = 1 + rng() % 12;
      while (bad.size() < n) {
        const ULONG in_area = ULONG(a.step < 0 ? a.first - rng() % 20 : a.first + rng() % 20);
        // About one draw in three comes from the area itself, so that skipping bad blocks during
        // the count is really exercised. Block 0 is never drawn, as it would fail the socket's
        // base check.
        bad.insert(rng() % 3 ? 1 + rng() % 1023 : in_area);
      }
      const List list(bad.begin(), bad.end());
      EXPECT_FALSE(Scan({list}));
      const std::vector<uint32_t> ref(bad.begin(), bad.end());
      // Ranks count from 1, so the first bad block takes the first good block on the walk. With
      // 119 bad and counting down from it, rank 1 is 118.
      for (size_t j = 0; j < list.size(); ++j)
        EXPECT_EQ(int64_t(Core()->m_repl_blk[0][j]), monref::RankthGood(ref, a.first, a.step, unsigned(j + 1)))
            << "bad block " << list[j];
    }
  }
}
