// "Skip MPF BTSS" (0xed): its CRC-16 and sector code against their known answers, the host's
// sector map, the list and status pages of each socket in block 0, the work-space limit and the
// parameter checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MpfFixture.h"
#include "bbm/mpf/BBMgr_Skip_MPF_BTSS.h"
#include "ecc/EccBch.h"
#include "tools/MpfReference.h"

namespace {
// Checks a block-skipping scheme at two levels against the reference code in mpfref::btss. Plain
// tests call the checksum, field and sector-parity functions directly. Fixture tests drive the
// scheme as a programming job does: SetBtss puts partitions and attributes into the host, the
// scheme object is made and initialized from them, Feed reports bad blocks for sockets 0 to 3, and
// then Translate and Page read back what each socket gets. That order matters, because Initialize
// reads the host's values and both the map and the list pages follow from the fed bad blocks.
const ULONG kBtss = 0xed;
using Bytes = std::vector<uint8_t>;

TEST(BtssCodes, Crc16OfAbc) {
  const UCHAR abc[3] = {'a', 'b', 'c'};
  EXPECT_EQ(BBMgr_MPF_BTTS::CalcCRC(abc, 3), 0x116Bu);  // its bytes exchanged
  EXPECT_EQ(mpfref::btss::Crc16(abc, 3), 0x6B11u);
}

TEST(BtssCodes, GeneratorBytes) {
  const EccBch<13, 8> code(kBch13t8MsbFirst);
  ASSERT_TRUE(code.Valid());
  ASSERT_EQ(code.CheckBits(), 104u);
  Bytes got(13, 0);
  // Packs coefficient k highest power first: x^103 becomes bit 0x80 of byte 0, and x^0 becomes bit
  // 0x01 of byte 12, as 103 = 12 * 8 + 7.
  for (unsigned k = 0; k < 104; ++k)
    if (code.Generator()[k]) got[(103 - k) / 8] |= uint8_t(0x80 >> ((103 - k) % 8));
  EXPECT_EQ(got, Bytes(mpfref::btss::kGenerator, mpfref::btss::kGenerator + 13));
  // The leading x^104 term has no room in the 13 bytes, so it is checked by itself.
  EXPECT_EQ(code.Generator()[104], 1);
}

// Sectors with a known structure: all zero (parity zero), one bit, the generator's own row.
TEST(BtssCodes, SectorParityAgainstLongDivision) {
  std::vector<Bytes> sectors = {Bytes(512, 0x00), Bytes(512, 0xFF), Bytes(512, 0x00), Bytes(512, 0)};
  sectors[2][511] = 0x01;  // x^0: parity = x^104 mod g = the generator's low 104 bits
  for (size_t i = 0; i < 512; ++i) sectors[3][i] = uint8_t(i * 37 + 11);
  for (const Bytes& s : sectors) {
    UCHAR out[13];
    // No codeparams record is passed here; ModuleRecordAndByteWiseEncoder passes an initialized
    // one and expects parity from the same reference.
    bch_compute_checks(nullptr, s.data(), out);
    EXPECT_EQ(Bytes(out, out + 13), mpfref::btss::Parity(s.data()));
  }
  UCHAR out[13];
  bch_compute_checks(nullptr, sectors[0].data(), out);
  EXPECT_EQ(Bytes(out, out + 13), Bytes(13, 0));
  bch_compute_checks(nullptr, sectors[2].data(), out);
  EXPECT_EQ(Bytes(out, out + 13), Bytes(mpfref::btss::kGenerator, mpfref::btss::kGenerator + 13));
}

// The module's record, and its byte-wise encoder: for each message byte d, the first remainder
// byte f, the remainder moved one byte up, table entry f ^ d added.
TEST(BtssCodes, ModuleRecordAndByteWiseEncoder) {
  codeparams code;
  decparams dec;
  ASSERT_EQ(initialize_BCH(&code, &dec), 0);
  // The sizes hang together: 8191 = 2^13 - 1, 13 * 8 = 104 parity bits or 13 bytes, and 4096 + 104
  // = 4200 code bits or 525 bytes.
  EXPECT_EQ((std::vector<int>{code.m, code.n, code.t, code.parity_bits, code.parity_bytes, code.data_bits,
                              code.data_bytes, code.code_bits, code.code_bytes}),
            (std::vector<int>{13, 8191, 8, 104, 13, 4096, 512, 4200, 525}));
  EXPECT_EQ(Bytes(code.generator, code.generator + 13), Bytes(mpfref::btss::kGenerator, mpfref::btss::kGenerator + 13));
  EXPECT_EQ(Bytes(code.table[0], code.table[0] + 13), Bytes(13, 0));
  // Entry 1 is x^104 mod g, which is the generator without its leading term.
  EXPECT_EQ(Bytes(code.table[1], code.table[1] + 13), Bytes(mpfref::btss::kGenerator, mpfref::btss::kGenerator + 13));
  Bytes sector(512);
  for (size_t i = 0; i < 512; ++i) sector[i] = uint8_t(i * 91 + 3);
  UCHAR rem[13] = {};
  for (uint8_t d : sector) {
    // The first byte has to be saved before rem is overwritten below. On the first pass rem is
    // zero and d is 3, so rem simply becomes table[3].
    const UCHAR f = rem[0];
    UCHAR moved[13];
    shift_chunkarray_left(rem, 8, moved, 104);
    xor_chunks_n(moved, code.table[f ^ d], rem, 104);
  }
  UCHAR out[13];
  bch_compute_checks(&code, sector.data(), out);
  EXPECT_EQ(Bytes(rem, rem + 13), Bytes(out, out + 13));
  EXPECT_EQ(Bytes(out, out + 13), mpfref::btss::Parity(sector.data()));
  free_bch_encoder(&code);
}

TEST(BtssCodes, FieldAndChunkFunctions) {
  EXPECT_EQ(alphapower_explicit(13), 0x1B);  // x^13 = x^4 + x^3 + x + 1
  // The powers repeat after 2^13 - 1 = 8191 steps, so exponent 8191 gives 1 and 8191 + 13 gives
  // the same element as 13.
  EXPECT_EQ(alphapower_explicit(8191), 1);
  EXPECT_EQ(alphapower_explicit(8191 + 13), 0x1B);
  EXPECT_EQ(gfmul_explicit(alphapower_explicit(100), alphapower_explicit(8000)), alphapower_explicit(8100));
  EXPECT_EQ(gfmul_explicit(0, 5), 0);
  // 0x1000 is x^12; times x it overflows to x^13, which reduces to 0x1B.
  EXPECT_EQ(gfmul_explicit(0x1000, 2), 0x1B);
  EXPECT_EQ(gfpow_explicit(2, 13), 0x1B);
  EXPECT_EQ(gfpow_explicit(0x1B, 8191), 1);
  EXPECT_EQ(make_gf_tables(13), 0);
  EXPECT_EQ(make_gf_explicit(12), -1);
  EXPECT_EQ(build_gf(13), 0);
  const UCHAR a[3] = {0x81, 0x42, 0xFF}, b[3] = {0x01, 0x40, 0x0F};
  UCHAR out[3] = {};
  xor_chunks_n(a, b, out, 20);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x80, 0x02, 0xF0}));
  // Bits move across byte borders towards byte 0 and zeros come in at the end: 81 42 FF by 4 gives
  // 14 2F F0, the top 8 being dropped.
  shift_chunkarray_left(a, 4, out, 24);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x14, 0x2F, 0xF0}));
  shift_chunkarray_left(a, 12, out, 24);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x2F, 0xF0, 0x00}));
  shift_chunkarray_left_limited(a, 1, out, 24);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x02, 0x85, 0xFE}));
}

class BtssTest : public MpfFixture {
 protected:
  // Sets all sixteen attributes however few partitions are given, because a missing one makes
  // Initialize fail. Each value equals its partition number, so a mix-up of entries would show.
  void SetBtss(const std::vector<Part>& parts) {
    SetPartitions(parts);
    for (unsigned n = 1; n <= 16; ++n) host().SetValue("QMP Partition " + std::to_string(n) + " Attribute", n);
  }
  // The page the scheme hands for block 0, page p, DUT d.
  Bytes Page(ULONG p, int d, BadBlockMgr::DATA_MODE_E want_mode = BadBlockMgr::DATA_MODE_PER_DUT) {
    std::vector<UCHAR> window(size_t(64) * 2112, 0x5A);
    ImagePageInfo info = WindowOver(window);
    // Starts as the common mode, so the per-DUT result can only come from the call itself.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_TRUE(Run([&] { mgr->PageDataGet(0, p, mode, data, info); }));
    EXPECT_EQ(mode, want_mode);
    const UCHAR* at = want_mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[d] : data[0];
    return at ? Bytes(at, at + 2112) : Bytes();
  }
};

TEST_F(BtssTest, SectorMapAndTranslation) {
  // No partition covers block 0: it is used all the same and goes to device block 0.
  SetBtss({{10, 19, 5}, {100, 199, 50}});
  // With every block flagged beforehand, the set read back below shows what initialization leaves:
  // block 0 and each partition's data length, such as 10 to 14 for length 5 at block 10.
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kBtss, Params()), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  std::set<ULONG> used;
  for (ULONG b = 0; b < 1024; ++b)
    if (host().BlockUsed(1, b)) used.insert(b);
  EXPECT_EQ(used, Union({{0}, BlockSet(10, 14), BlockSet(100, 149)}));
  EXPECT_EQ(host().BlockMapUpdates(), 1);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(Feed({{11}, {}, {5}, {}}), 0);
  EXPECT_EQ(Translate(0), (std::vector<ULONG>{0, 0, 0, 0}));
  // Only the first socket has block 11 bad, so only there does the image block move on to 12.
  EXPECT_EQ(Translate(11), (std::vector<ULONG>{12, 11, 11, 11}));
  // Block 5 lies in no partition and is unmapped on all four sockets, not just on the one that
  // reported it bad.
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
  auto* core = static_cast<BBMgr_MPFCore*>(mgr);
  // The array counts from 0, so index 1 holds the attribute of partition 2.
  EXPECT_EQ(core->m_part_attr[1], 2u);
}

TEST_F(BtssTest, ListAndStatusPagesPerSocket) {
  SetBtss({{0, 99, 90}, {100, 1023, 900}});
  ASSERT_NE(MakeInitialized(kBtss, Params()), nullptr);
  EXPECT_EQ(Feed({{5, 300}, {}, {7}, {1, 2, 3}}), 0);
  const std::vector<std::vector<uint32_t>> bad = {{5, 300}, {}, {7}, {1, 2, 3}};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    const Bytes list = mpfref::btss::ListPage(bad[size_t(d)]);
    for (ULONG p = 0; p < 3; ++p) EXPECT_EQ(Page(p, d), list);
    EXPECT_EQ(Page(3, d), mpfref::btss::StatusPage(bad[size_t(d)].size()));
  }
  // The Part's example: bad blocks 5 and 300.
  const Bytes list = Page(0, 0);
  // After the four leading bytes come the count and the block numbers, high byte first: 0x0002,
  // 0x0005 and 0x012C = 300.
  EXPECT_EQ(Bytes(list.begin(), list.begin() + 10), (Bytes{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x00, 0x05, 0x01, 0x2C}));
  // The CRC covers 4 + 2 + 2 * 2 = 10 bytes and, unlike the numbers before it, is stored low byte
  // first.
  const uint16_t crc = mpfref::btss::Crc16(list.data(), 10);
  EXPECT_EQ(list[10], uint8_t(crc));
  EXPECT_EQ(list[11], uint8_t(crc >> 8));
  EXPECT_EQ(list[12], 0xFF);
  // A socket without bad blocks.
  const Bytes empty = Page(0, 1), status = Page(3, 1);
  EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 6), (Bytes{0xBA, 0xDD, 0xB1, 0x0C, 0, 0}));
  EXPECT_EQ(Bytes(status.begin(), status.begin() + 16),
            (Bytes{'S', 'T', 'A', 'T', 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
  for (size_t i : {0u, 1u, 2u, 3u, 17u, 31u, 45u, 59u, 60u, 63u}) EXPECT_EQ(empty[2048 + i], 0xFF) << i;
  // Page 4 on is the image's.
  std::vector<UCHAR> window(size_t(64) * 2112, 0x5A);
  ImagePageInfo info = WindowOver(window);
  // Starts as the opposite of the expected mode, so the call has to change it.
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
  ASSERT_TRUE(Run([&] { mgr->PageDataGet(0, 4, mode, data, info); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  // The pointer leads into the window itself, 4 * 2112 bytes in; no copy is made.
  EXPECT_EQ(data[0], window.data() + 4 * 2112);
  // Reading gives the device's pages into the image.
  UCHAR* read = nullptr;
  ASSERT_TRUE(Run([&] { mgr->PageDataGetRead(0, 0, read, info); }));
  EXPECT_EQ(read, window.data());
}

// A socket that fails keeps its pages; a scan that fails the job's last socket answers true.
TEST_F(BtssTest, FailedSocketsAndTheLastOne) {
  // Partition 0 has ten blocks for eight of data, so two bad blocks are tolerated and the third
  // fails the socket.
  SetBtss({{0, 9, 8}, {10, 1023, 900}});
  ASSERT_NE(MakeInitialized(kBtss, Params()), nullptr);
  host().ClearLogs();
  EXPECT_EQ(Feed({{1, 2, 3}, {}, {}, {}}), 0);
  // The log numbers sockets downwards from 4, so index 0 appears as DUT4.
  EXPECT_EQ(LogAfterPostedLists(), (std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"}));
  EXPECT_EQ(Page(0, 0), mpfref::btss::ListPage({1, 2, 3}));
  EXPECT_EQ(Feed({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}), 1);
}

struct SpaceCase {
  size_t bytes;
  bool ok;
};
class BtssSpace : public BtssTest, public ::testing::WithParamInterface<SpaceCase> {};

// The limit is 8 * 2112 = 16896 bytes; the cases try it exactly, one byte less, and no space at
// all.
TEST_P(BtssSpace, EightPagesOfWorkSpace) {
  SetBtss({{0, 99, 90}});
  host().SetWorkSpaceSize(GetParam().bytes);
  // Make leaves Initialize to the test, so that its failure can be caught by Run.
  ASSERT_NE(Make(kBtss, Params()), nullptr);
  const bool ok = Run([&] { mgr->Initialize(); });
  EXPECT_EQ(ok, GetParam().ok);
  if (!ok) ExpectLastError(545, "Work Space not large enough, check Database !!!");
}
INSTANTIATE_TEST_SUITE_P(Cases, BtssSpace,
                         ::testing::Values(SpaceCase{16895, false}, SpaceCase{16896, true}, SpaceCase{0, false}));

struct ParamCase {
  const char* what;
  std::vector<Part> parts;
  const char* message;
};
// Without this, a failing case would be printed by GoogleTest as raw bytes.
void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.what; }
class BtssParams : public BtssTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(BtssParams, RefusedWith553) {
  SetBtss(GetParam().parts);
  ASSERT_NE(Make(kBtss, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, GetParam().message);
}
// Each case breaks one limit of a 1024-block device: End 1024 is one past the last block, Start
// 1025 follows a valid first partition, and 30 data blocks exceed the 24 from 1000 to 1023. The
// names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BtssParams,
    ::testing::Values(ParamCase{"end_beyond", {{0, 1024, 10}}, "Partition End Address exceeds device size."},
                      ParamCase{"start_beyond", {{0, 9, 5}, {1025, 1023, 1}}, "Partition Start Address is invalid value."},
                      ParamCase{"data_beyond", {{1000, 1023, 30}}, "Partition Length is invalid value."}),
    [](const ::testing::TestParamInfo<ParamCase>& i) { return std::string(i.param.what); });

TEST_F(BtssTest, AttributesAreMandatory) {
  SetBtss({{0, 99, 90}});
  // Partition 7 is not in use here, yet its attribute is still required. It is cleared after
  // SetBtss, which would otherwise set it again.
  host().ClearValue("QMP Partition 7 Attribute");
  ASSERT_NE(Make(kBtss, Params()), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Missing parameter: QMP Partition 7 Attribute");
}

// Its pages are laid out for 2,048 + 64-byte pages.
TEST_F(BtssTest, OtherPagesRefused) {
  SetBtss({{0, 99, 90}});
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  // Only the page and spare sizes differ from the fixture's parameters, so the refusal comes from
  // them.
  p.page_size = 512, p.spare_size = 16;
  ASSERT_NE(Make(kBtss, p), nullptr);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "The bad-block list pages need pages of 2048 + 60 bytes, not 512 + 16.");
}

}  // namespace
