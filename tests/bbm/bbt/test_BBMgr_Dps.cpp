// The DPS boot-table schemes at scheme level, driven as the engine drives them: Skip_MX31 on this
// part, Skip_MX51 on 4,096 + 224-byte pages. Each socket's copy of the boot-table pages, the
// placement, the BADT page, the mark table and every refusal, against a reference worked out
// from the rules (tests/bbm/bbt/DpsImage.h).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "ScanFeed.h"
#include "bbm/BbmFixture.h"
#include "bbm/bbt/DpsImage.h"

namespace {

using dpsimage::Entry;
const ULONG kMx31 = 0x86, kMx51 = 0xb1;

sim::NandGeometry GeoOf(ULONG id) { return id == kMx51 ? geometry::LargePage() : sim::ProductGeometry(); }
dpsref::Style StyleOf(ULONG id) { return id == kMx51 ? dpsref::Mx51() : dpsref::Mx31(); }

// Entries used on both sides of byte 512 (8 ends below it, 9 starts past it), unused ones, one
// naming a boot block, one a reserve block (no device block: all ones in the copy).
std::vector<Entry> MixedEntries(uint32_t D) {
  std::vector<Entry> e(16, Entry{255, 0});
  const uint32_t blocks[] = {0, 3, 7, 12, 40, 100, 200, 300, 450, 600};
  for (uint32_t i = 0; i < 10; ++i) e[i] = Entry{uint32_t(i), blocks[i]};
  e[10] = Entry{255, 77};  // unused: keeps the image's number
  e[11] = Entry{1, D - 1};
  e[12] = Entry{2, D - 10};
  e[13] = Entry{255, 5};
  return e;
}

class DpsTest : public BbmFixture {
 protected:
  // Builds the scheme over an image whose boot table holds `entries`, and runs Initialize.
  bool Setup(ULONG id, const std::vector<Entry>& entries) {
    geo = GeoOf(id);
    style = StyleOf(id);
    this->entries = entries;
    table = dpsimage::TablePages(geo, style.pages, style.shift, entries);
    dpsimage::Install(host(), geo, table);
    const size_t errors = host().Exceptions().size();
    return MakeInitialized(id, geometry::SchemeParams(geo, &host())) && host().Exceptions().size() == errors;
  }
  void Feed(const std::vector<ULONG> (&bad)[4]) {
    for (int k = 0; k < 4; ++k) this->bad[k] = std::set<uint32_t>(bad[k].begin(), bad[k].end());
    ASSERT_TRUE(Run([&] { scanfeed::Feed(mgr, bad); }));
  }
  // Window over image blocks first to first + n - 1.
  ImagePageInfo Window(uint32_t first, uint32_t n) {
    window.clear();
    for (uint32_t b = first; b < first + n; ++b) {
      const std::vector<uint8_t> blk = dpsimage::Block(geo, table, b);
      window.insert(window.end(), blk.begin(), blk.end());
    }
    ImagePageInfo info = WindowOver(window);
    info.ImageOffsetLo = ULONG(uint64_t(first) * geo.BlockBytes());
    return info;
  }
  struct Served {
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
  };
  Served Page(ULONG blk, ULONG page, ImagePageInfo& info) {
    Served s{};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(blk, page, s.mode, s.data, info); }));
    return s;
  }
  std::vector<uint8_t> Bytes(const UCHAR* p) const { return std::vector<uint8_t>(p, p + geo.PageBytes()); }

  sim::NandGeometry geo{};
  dpsref::Style style{};
  std::vector<Entry> entries;
  std::vector<uint8_t> table, window;
  std::set<uint32_t> bad[4];
};

struct CopyCase {
  const char* name;
  ULONG id;
  std::vector<ULONG> bad[4];  // by DUT index
};

class DpsCopies : public DpsTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(DpsCopies, EverySocketGetsItsPatchedCopyAndPlacement) {
  const CopyCase& c = GetParam();
  const uint32_t D = GeoOf(c.id).blocks, M = GeoOf(c.id).max_bad;
  ASSERT_TRUE(Setup(c.id, MixedEntries(D))) << host().Exceptions().back().message;
  Feed(c.bad);
  for (int s = 0; s < 4; ++s) {
    const std::vector<uint32_t> map = dpsref::Map(D, M, bad[s]);
    for (uint32_t i = 0; i < D; ++i) {
      ULONG phys[4];
      mgr->BlockNumTranslate(i, phys);
      ASSERT_EQ(phys[s], map[i]) << "image block " << i << " DUT " << s;
    }
  }
  ImagePageInfo info = Window(D - 4, 4);
  for (uint32_t b = D - 4; b < D; ++b) {
    for (uint32_t p = 0; p <= style.pages; ++p) {
      const Served got = Page(b, p, info);
      const uint8_t* image = window.data() + (b - (D - 4)) * geo.BlockBytes() + size_t(p) * geo.PageBytes();
      if (p == style.pages) {  // past the table: the image's own page
        EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(got.data[0], image);
        continue;
      }
      ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
      for (int s = 0; s < 4; ++s) {
        const std::vector<uint8_t> want = dpsref::Copy(geo, style, table, entries, M, bad[s]);
        EXPECT_EQ(Bytes(got.data[s]), std::vector<uint8_t>(want.begin() + long(p * geo.PageBytes()),
                                                           want.begin() + long((p + 1) * geo.PageBytes())))
            << "block " << b << " page " << p << " DUT " << s;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DpsCopies,
    ::testing::Values(CopyCase{"mx31_none", kMx31, {}},
                      CopyCase{"mx31_mixed", kMx31, {{}, {2, 11}, {1023, 1021}, {0x1, 5, 6, 100, 599, 1000, 1022}}},
                      CopyCase{"mx51_none", kMx51, {}},
                      CopyCase{"mx51_mixed", kMx51, {{3}, {}, {1023, 1020, 1019}, {7, 8, 9, 500, 1010}}}),
    [](const ::testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.name); });

// The patched words of each socket, worked out by hand: 52 = the device block of image block
// D - M - 4 = 1000, 68 = the count; entry 8 (below byte 512, at 96 + 48 x 8 + 8 = 488) and entry 9
// (past it: 96 + 48 x 9 + 8 = 536, then the scheme's shift) moved; unused entries and the words
// the scheme does not own keep the image's bytes.
struct OffsetCase {
  const char* name;
  ULONG id;
  uint32_t entry9;      // page byte of entry 9's block number
  bool byte_536_kept;   // the unshifted place of entry 9 is not in the first unit's check bytes
};

class DpsOffsets : public DpsTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(DpsOffsets, PatchedWordsAndEntryOffsetsPerSocket) {
  const OffsetCase& c = GetParam();
  std::vector<Entry> e(16, Entry{255, 0});
  e[8] = Entry{1, 5};
  e[9] = Entry{1, 20};
  e[10] = Entry{255, 20};
  ASSERT_TRUE(Setup(c.id, e));
  Feed({{}, {4}, {4, 19, 20}, {1021, 1023}});
  ImagePageInfo info = Window(1020, 4);
  const Served got = Page(1020, 0, info);
  struct Want {
    uint32_t w52, w68, e8, e9;
  } want[4] = {{1000, 0, 5, 20}, {1001, 1, 6, 21}, {1003, 3, 6, 23}, {1000, 2, 5, 20}};
  const uint32_t entry10 = c.entry9 + 48;
  for (int s = 0; s < 4; ++s) {
    const UCHAR* p = got.data[s];
    EXPECT_EQ(dpsimage::GetLe32(p + 52), want[s].w52) << s;
    EXPECT_EQ(dpsimage::GetLe32(p + 68), want[s].w68) << s;
    EXPECT_EQ(dpsimage::GetLe32(p + 488), want[s].e8) << s;
    EXPECT_EQ(dpsimage::GetLe32(p + c.entry9), want[s].e9) << s;
    EXPECT_EQ(dpsimage::GetLe32(p + entry10 - 4), 255u) << s;  // entry 10's flag
    EXPECT_EQ(dpsimage::GetLe32(p + entry10), 20u) << s;       // entry 10, flag 255
    if (c.byte_536_kept) {
      EXPECT_EQ(dpsimage::GetLe32(p + 536), dpsimage::GetLe32(&table[536])) << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DpsOffsets,
                         ::testing::Values(OffsetCase{"mx31_shift_16", kMx31, 552, true},
                                           OffsetCase{"mx51_shift_26", kMx51, 562, false}),
                         [](const ::testing::TestParamInfo<OffsetCase>& i) { return std::string(i.param.name); });

// Check bytes of the refreshed units against the codes' known answers: a unit of zeros with only
// byte 0 = 01 gives AA AA AA, with only byte 511 = 80 gives 55 55 55; spare bytes 01 00 00 give
// AA 02, 00 00 80 give 55 02. Units past the twelfth keep the image's bytes.
TEST_F(DpsTest, Mx31CheckBytesOfTheFirstTwelveUnits) {
  geo = sim::ProductGeometry();
  std::vector<uint8_t> t = dpsimage::TablePages(geo, 8, 16, dpsimage::PlainEntries());
  auto unit = [&](uint32_t u) { return &t[u * 528]; };
  std::fill(unit(2), unit(2) + 515, 0);
  unit(2)[0] = 0x01, unit(2)[512] = 0x01;
  std::fill(unit(11), unit(11) + 515, 0);
  unit(11)[511] = 0x80, unit(11)[514] = 0x80;
  std::fill(unit(12), unit(12) + 515, 0);
  table = t;
  dpsimage::Install(host(), geo, table);
  ASSERT_TRUE(MakeInitialized(kMx31) && host().Exceptions().empty());
  Feed({{}, {}, {}, {}});
  ImagePageInfo info = Window(1020, 4);
  const uint8_t* copy2 = Page(1021, 0, info).data[1] + 2 * 528;
  EXPECT_EQ(std::vector<uint8_t>(copy2 + 518, copy2 + 523), (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0x02}));
  const uint8_t* copy11 = Page(1021, 2, info).data[1] + 3 * 528;
  EXPECT_EQ(std::vector<uint8_t>(copy11 + 518, copy11 + 523), (std::vector<uint8_t>{0x55, 0x55, 0x55, 0x55, 0x02}));
  const uint8_t* copy12 = Page(1021, 3, info).data[1];
  EXPECT_EQ(std::vector<uint8_t>(copy12 + 518, copy12 + 523), std::vector<uint8_t>(&t[12 * 528 + 518], &t[12 * 528 + 523]));
}

// Skip_MX51's second chunk: 524 zero bytes (entries 9 to 15 used and naming block 0, which stays
// 0 on a clean socket) give 34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D; the fixed fields are in.
TEST_F(DpsTest, Mx51FixedFieldsAndSecondChunkKnownAnswer) {
  geo = geometry::LargePage();
  std::vector<Entry> e(16, Entry{0, 0});
  for (uint32_t i = 0; i < 9; ++i) e[i] = Entry{1, i + 1};
  std::vector<uint8_t> t = dpsimage::TablePages(geo, 4, 26, e);
  std::fill(t.begin() + 538, t.begin() + 538 + 524, 0);
  table = t;
  dpsimage::Install(host(), geo, table);
  ASSERT_TRUE(MakeInitialized(kMx51, geometry::SchemeParams(geo, &host())) && host().Exceptions().empty());
  Feed({{}, {}, {}, {}});
  ImagePageInfo info = Window(1020, 4);
  const UCHAR* p = Page(1023, 0, info).data[0];
  EXPECT_EQ(std::vector<uint8_t>(p + 40, p + 44), (std::vector<uint8_t>{0x02, 0x00, 0x00, 0xCB}));
  EXPECT_EQ(dpsimage::GetLe32(p + 56), 1u);
  EXPECT_EQ(dpsimage::GetLe32(p + 60), 1u);
  EXPECT_EQ(std::vector<uint8_t>(p + 538 + 524, p + 538 + 538),
            (std::vector<uint8_t>{0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0, 0xEC, 0xFF, 0x1D}));
}

// The BADT page is page 0 of the block the last entry before a zero block names (block 9 here):
// per socket "BADT", the count and the blocks, BCH t = 8 over bytes 0 to 523; a socket without bad
// blocks gets the image page unchanged; other pages of the block are the image's.
TEST_F(DpsTest, Mx51BadtPagePerSocket) {
  std::vector<Entry> e(16, Entry{1, 0});
  for (uint32_t i = 0; i < 9; ++i) e[i] = Entry{1, 1 + i};
  e[4].block = 0;  // the first zero; entry 9 is the last one after a nonzero
  geo = geometry::LargePage();
  table = dpsimage::TablePages(geo, 4, 26, e);
  entries = e;
  dpsimage::Install(host(), geo, table);
  ASSERT_TRUE(MakeInitialized(kMx51, geometry::SchemeParams(geo, &host())) && host().Exceptions().empty());
  Feed({{}, {2}, {3, 700, 1023}, {}});
  ImagePageInfo info = Window(9, 1);
  // The image's page 0 of block 9, signed.
  window[0] = 'B', window[1] = 'A', window[2] = 'D', window[3] = 'T';
  const Served got = Page(9, 0, info);
  ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    std::vector<uint8_t> want(window.begin(), window.begin() + geo.PageBytes());
    if (!bad[s].empty()) {
      dpsimage::PutLe32(&want[4], uint32_t(bad[s].size()));
      uint32_t j = 0;
      for (uint32_t b : bad[s]) dpsimage::PutLe32(&want[8 + 4 * j++], b);
      UCHAR out[16];
      ECC_Skip_MX51_14BYTE(want.data(), out);
      std::copy(out, out + 14, want.begin() + 524);
    }
    EXPECT_EQ(Bytes(got.data[s]), want) << "DUT " << s;
  }
  EXPECT_EQ(Page(9, 1, info).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_TRUE(host().Failures().empty());

  // A page without the signature fails the sockets that have bad blocks, and only those.
  window[0] = 'X';
  Page(9, 0, info);
  ASSERT_EQ(host().Failures().size(), 2u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(host().Failures()[1].dut_mask, 0x4);
  EXPECT_EQ(host().EventLog().back(), "BBT Signature is not correct in SKT2");
}

// Entry 0 names block 9, the others block 0: the BADT page is block 9's.
std::vector<Entry> BadtOn9() {
  std::vector<Entry> e(16, Entry{1, 0});
  e[0] = Entry{1, 9};
  return e;
}

// The BADT page's check bytes as a known answer (BCH t = 8 over bytes 0 to 523, worked out apart
// from the scheme's encoder): "BADT", count 2, blocks 3 and 700, zeros to byte 523.
TEST_F(DpsTest, Mx51BadtPageKnownAnswer) {
  ASSERT_TRUE(Setup(kMx51, BadtOn9()));
  Feed({{}, {700, 3}, {}, {}});
  ImagePageInfo info = Window(9, 1);
  std::fill(window.begin(), window.begin() + 524, 0);
  std::copy_n("BADT", 4, window.begin());
  const UCHAR* p = Page(9, 0, info).data[1];
  EXPECT_EQ(std::vector<uint8_t>(p, p + 16),
            (std::vector<uint8_t>{'B', 'A', 'D', 'T', 2, 0, 0, 0, 3, 0, 0, 0, 0xBC, 0x02, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(p + 524, p + 538),
            (std::vector<uint8_t>{0xA0, 0x6A, 0x13, 0x01, 0xEC, 0xF6, 0x60, 0xB7, 0xD1, 0x2A, 0x41, 0x06, 0xFF, 0x6B}));
  EXPECT_EQ(std::vector<uint8_t>(p + 538, p + geo.PageBytes()),
            std::vector<uint8_t>(window.begin() + 538, window.begin() + geo.PageBytes()));
}

// A refused failure (no socket left) stops the building: the socket whose failure the host
// refused, and those after it, keep the image page. DUTs 1 and 2 alone are in the job (user
// sockets 4 and 3): DUT 1's failure is accepted and its page built all the same, DUT 2's refused.
TEST_F(DpsTest, Mx51BadtSignatureFailureRefused) {
  host().SetSocketEnabled(1, false);
  host().SetSocketEnabled(2, false);
  ASSERT_TRUE(Setup(kMx51, BadtOn9()));
  Feed({{2}, {5}, {}, {}});
  ImagePageInfo info = Window(9, 1);
  window[0] = 'X';
  const Served got = Page(9, 0, info);
  ASSERT_EQ(host().Failures().size(), 2u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x1);
  EXPECT_EQ(host().Failures()[1].dut_mask, 0x2);
  EXPECT_EQ(host().Failures()[1].op, AlgorithmTypes::DEV_OP_E(6));
  EXPECT_EQ(host().EventLog().back(), "BBT Signature is not correct in SKT3");
  ASSERT_NE(got.data[0], window.data());
  EXPECT_EQ(dpsimage::GetLe32(got.data[0] + 4), 1u);
  EXPECT_EQ(dpsimage::GetLe32(got.data[0] + 8), 2u);
  EXPECT_EQ(got.data[1], window.data());
  EXPECT_EQ(got.data[2], window.data());
}

TEST_F(DpsTest, Mx51MarkTableAndItsEntryParameter) {
  ASSERT_TRUE(Setup(kMx51, dpsimage::PlainEntries()));
  ASSERT_TRUE(mgr->HasSpecialBBmark());
  const SpecialBBMarkTable* t = mgr->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 3);
  for (int i = 1; i < 199; ++i) ASSERT_EQ(t[i], 0) << i;
  EXPECT_EQ(t[199], 15);

  host().SetValue("Special BB Mark Valid", 1);
  host().SetValue("Bad Block Marker Offset", 3);
  ASSERT_TRUE(Setup(kMx51, dpsimage::PlainEntries()));
  EXPECT_EQ(mgr->GetSpecialBBmark()[3], 3);
  EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 183u);

  host().SetValue("Bad Block Marker Offset", 199);
  EXPECT_FALSE(Setup(kMx51, dpsimage::PlainEntries()));
  ExpectLastError(553, "\"Bad Block Marker Offset\" = 199 names no mark-table entry (0 to 198) with \"Special BB "
                       "Mark Valid\"");

  // Two bytes a device word: code 1 (the whole word compared).
  host().ClearValue("Special BB Mark Valid");
  host().ClearValue("Bad Block Marker Offset");
  const sim::NandGeometry x16{16, 4096, 224, 64, 1024, 20};
  dpsimage::Install(host(), x16, dpsimage::TablePages(x16, 4, 26, dpsimage::PlainEntries()));
  ASSERT_TRUE(MakeInitialized(kMx51, geometry::SchemeParams(x16, &host())) && host().Exceptions().size() == 1u);
  EXPECT_EQ(mgr->GetSpecialBBmark()[0], 1);
  for (int i = 1; i < 199; ++i) ASSERT_EQ(mgr->GetSpecialBBmark()[i], 0) << i;

  ASSERT_TRUE(Setup(kMx31, dpsimage::PlainEntries()));
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
}

TEST_F(DpsTest, Mx51TracesItsPagePattern) {
  platform().ClearConsole();
  ASSERT_NE(Make(kMx51, geometry::SchemeParams(geometry::LargePage(), &host())), nullptr);
  EXPECT_NE(platform().Console().find("page pattern: 4096 + 224\n"), std::string::npos) << platform().Console();
}

TEST_F(DpsTest, MarkerOffsetSettings) {
  struct Case {
    ULONG id, value;
    bool large;
    ULONG offset;  // ~0: refused
  } cases[] = {{kMx31, 1, false, 48}, {kMx31, 2, false, 0}, {kMx51, 2, true, 96}, {kMx51, 0, true, 0},
               {kMx51, 3, false, ~0u}, {kMx51, 7, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value));
    host().SetValue("Bad Block Marker Offset", c.value);
    const BadBlockMgr* m = Make(c.id, geometry::SchemeParams(c.large ? geometry::LargePage() : sim::ProductGeometry(), &host()));
    if (c.offset == ~0u) {
      EXPECT_EQ(m, nullptr);
      ExpectLastError(553, "Invalid setting for \"BB Marker Offset\"");
    } else {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(mgr->GetBadBlockMarkOffset(), c.offset);
    }
  }
}

// Map 1 after Initialize: Skip_MX31 flags the data area and the boot area used and the reserve
// unused; Skip_MX51 keeps the host's flags of the data area and of block D - 4, but never uses
// the first reserve block D - M - 4.
TEST_F(DpsTest, BlocksFlaggedUsed) {
  for (ULONG id : {kMx31, kMx51}) {
    SCOPED_TRACE(id);
    const sim::NandGeometry g = GeoOf(id);
    const uint32_t D = g.blocks, M = g.max_bad;
    dpsimage::Install(host(), g, dpsimage::TablePages(g, StyleOf(id).pages, StyleOf(id).shift, dpsimage::PlainEntries()));
    for (uint32_t b : {5u, D - M - 5, D - 4}) host().ImageBlockUsedSet(1, b, false);
    ASSERT_TRUE(MakeInitialized(id, geometry::SchemeParams(g, &host())) && host().Exceptions().empty());
    for (uint32_t b = 0; b < D; ++b) {
      bool want = b < D - M - 4 || b >= D - 4;
      if (id == kMx51 && (b == 5 || b == D - M - 5 || b == D - 4)) want = false;
      ASSERT_EQ(host().ImageBlockUsedGet(1, b), want) << b;
    }
  }
}

struct ErrorCase {
  const char* name;
  ULONG id;
  bool large;
  void (*prepare)(sim::SimHost& host, std::vector<uint8_t>& table, const sim::NandGeometry& g);
  ULONG code;
  const char* message;
  const char* logged;
  const char* traced = nullptr;  // debug line
};

const ErrorCase kErrors[] = {
    {"mx31_signature", kMx31, false, [](sim::SimHost&, std::vector<uint8_t>& t, const sim::NandGeometry&) { t[3] = 0x41; },
     40, "", nullptr},
    {"mx51_signature", kMx51, true, [](sim::SimHost&, std::vector<uint8_t>& t, const sim::NandGeometry&) { t[0] = 0; },
     40, "", "Wrong DPS Signature in data file", "Wrong DPS Signature.\n"},
    {"mx51_on_this_part", kMx51, false, nullptr, 40, "", nullptr,
     "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n"},
    {"work_space_below_5L", kMx31, false,
     [](sim::SimHost& h, std::vector<uint8_t>&, const sim::NandGeometry&) { h.SetWorkSpaceSize(5 * 16896 - 1); }, 545,
     "Work Space not large enough, check Database !!!", nullptr},
    {"mx51_work_space_below_5L", kMx51, true,
     [](sim::SimHost& h, std::vector<uint8_t>&, const sim::NandGeometry&) { h.SetWorkSpaceSize(5 * 17280 - 1); }, 545,
     "Work Space not large enough, check Database !!!", nullptr},
    {"used_entry_beyond_device", kMx31, false,
     [](sim::SimHost&, std::vector<uint8_t>& t, const sim::NandGeometry&) {
       dpsimage::PutLe32(&t[dpsimage::EntryAt(12, 4, 16)], 0);
       dpsimage::PutLe32(&t[dpsimage::EntryAt(12, 8, 16)], 1024);
     },
     40, "DPS table entry 12 names block 1024, beyond the device's 1024 blocks", nullptr},
    {"mx51_used_entry_beyond_device", kMx51, true,
     [](sim::SimHost&, std::vector<uint8_t>& t, const sim::NandGeometry&) {
       dpsimage::PutLe32(&t[dpsimage::EntryAt(9, 4, 26)], 3);
       dpsimage::PutLe32(&t[dpsimage::EntryAt(9, 8, 26)], 0xFFFFFFFFu);
     },
     40, "DPS table entry 9 names block 4294967295, beyond the device's 1024 blocks", nullptr},
    // An unused entry may name any block.
    {"unused_entry_beyond_device_then_short_memory", kMx31, false,
     [](sim::SimHost& h, std::vector<uint8_t>& t, const sim::NandGeometry&) {
       dpsimage::PutLe32(&t[dpsimage::EntryAt(12, 8, 16)], 5000);
       h.SetMemAllocLimit(h.MemLiveBytes() + 1000);
     },
     553, "No Enough memory allocated\n", nullptr},
};

class DpsErrors : public DpsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DpsErrors, InitializeStopsWithCodeAndMessage) {
  const ErrorCase& c = GetParam();
  geo = c.large ? geometry::LargePage() : sim::ProductGeometry();
  table = dpsimage::TablePages(geo, StyleOf(c.id).pages, StyleOf(c.id).shift, dpsimage::PlainEntries());
  if (c.prepare) c.prepare(host(), table, geo);
  dpsimage::Install(host(), geo, table);
  ASSERT_NE(Make(c.id, geometry::SchemeParams(geo, &host())), nullptr);
  platform().ClearConsole();
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(c.code, c.message);
  EXPECT_EQ(host().Exceptions().back().source,
            c.id == kMx51 ? "bbm\\bbt\\BBMgr_Skip_MX51" : "bbm\\bbt\\BBMgr_Skip_MX31");
  if (c.logged) {
    EXPECT_EQ(host().EventLog().back(), c.logged);
  }
  if (c.traced) {
    EXPECT_NE(platform().Console().find(c.traced), std::string::npos) << platform().Console();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DpsErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST_F(DpsTest, RefusesADeviceWithoutRoomForTheBootAreaAndReserve) {
  geo = sim::ProductGeometry();
  BadBlockMgr::BB_SCHEME_PARAMS tiny = Params();
  tiny.dev_blocks = tiny.img_blocks = 24;  // M + 4: no data block left
  ASSERT_NE(Make(kMx31, tiny), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Device too small for the boot area and the bad block reserve");
}

TEST_F(DpsTest, WorkSpaceOfExactly5LAndAShortImage) {
  host().SetWorkSpaceSize(5 * 16896);
  EXPECT_TRUE(Setup(kMx31, dpsimage::PlainEntries()));
  // An image that ends inside the boot table delivers fewer bytes than the table.
  geo = sim::ProductGeometry();
  table = dpsimage::TablePages(geo, 8, 16, dpsimage::PlainEntries());
  host().SetImageSource([](uint64_t, uint8_t* dst, size_t len) { std::fill(dst, dst + len, 0xB1); },
                        uint64_t(1020) * geo.BlockBytes() + 16896 - 1, geo.PageBytes(), geo.pages_per_block);
  ASSERT_NE(Make(kMx31), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(552, "ImageBufGet Failed");
}

}  // namespace

namespace {

// Skip_MX51 in a whole job on four devices of 4,096 + 224-byte pages (64 blocks, at most 4 bad):
// every page of every device against the reference, boot blocks on the highest good blocks, the
// reserve and the empty data blocks erased, the BADT page per socket.
TEST(DpsWholeJob, Mx51OnItsOwnGeometry) {
  const sim::NandGeometry g{8, 4096, 224, 64, 64, 4};
  const uint32_t D = g.blocks, M = g.max_bad;
  std::vector<Entry> e(16, Entry{255, 0});
  e[0] = Entry{1, 1}, e[1] = Entry{1, 61}, e[2] = Entry{1, 20}, e[3] = Entry{1, 7};
  e[9] = Entry{1, 9};  // past byte 512; the last before a zero block: the BADT page is block 9's
  const std::vector<uint8_t> table = dpsimage::TablePages(g, 4, 26, e);
  std::vector<uint8_t> image;
  std::set<uint32_t> with_data;
  for (uint32_t b = 0; b < D; ++b) {
    std::vector<uint8_t> blk = dpsimage::Block(g, table, b);
    if (b == 5 || (b > 20 && b < 50)) std::fill(blk.begin(), blk.end(), 0xFF);
    else with_data.insert(b);
    if (b == 9) std::copy_n("BADT", 4, blk.begin());
    image.insert(image.end(), blk.begin(), blk.end());
  }
  geometry::Job job(g);
  const std::vector<ULONG> bad[4] = {{}, {3, 63}, {1, 2, 62}, {9, 40, 60, 61}};
  for (int k = 0; k < 4; ++k)
    for (ULONG b : bad[k]) job.prog->nand[k].SetFactoryBad(b);
  ASSERT_TRUE(job.Run(kMx51, image)) << job.Errors() << job.Failures();

  for (int k = 0; k < 4; ++k) {
    const std::set<uint32_t> bk(bad[k].begin(), bad[k].end());
    const std::vector<uint32_t> map = dpsref::Map(D, M, bk);
    const std::vector<uint8_t> copy = dpsref::Copy(g, dpsref::Mx51(), table, e, M, bk);
    std::vector<int> holds(D, -1);
    for (uint32_t i : with_data)
      if (i < D - M - 4 || i >= D - 4) holds[map[i]] = int(i);
    for (uint32_t d = 0; d < D; ++d)
      for (uint32_t p = 0; p < g.pages_per_block; ++p) {
        std::vector<uint8_t> want(g.PageBytes(), 0xFF);
        if (bk.count(d)) {
          if (p < 2) want[g.page_data] = 0x00;
        } else if (holds[d] >= 0) {
          const uint32_t i = uint32_t(holds[d]);
          const auto from = image.begin() + long(i * g.BlockBytes() + p * g.PageBytes());
          want.assign(from, from + g.PageBytes());
          if (i >= D - 4 && p < 4) want.assign(copy.begin() + long(p * g.PageBytes()), copy.begin() + long((p + 1) * g.PageBytes()));
          if (i == 9 && p == 0 && !bk.empty()) {
            dpsimage::PutLe32(&want[4], uint32_t(bk.size()));
            uint32_t j = 0;
            for (uint32_t b : bk) dpsimage::PutLe32(&want[8 + 4 * j++], b);
            UCHAR out[16];
            ECC_Skip_MX51_14BYTE(want.data(), out);
            std::copy(out, out + 14, want.begin() + 524);
          }
        }
        ASSERT_EQ(job.Raw(k + 1, d, p), want) << "DUT " << k + 1 << " block " << d << " page " << p;
      }
  }
}

}  // namespace
