#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/EccHamming.h"

namespace {

// Bit-by-bit from the definition: a set bit at unit i, position b flips LP(2k + bit k of i) for
// every index bit k and CP(2k + bit k of b) for every position bit k.
EccHammingParity Reference(const std::vector<unsigned char>& data, unsigned unit_bytes) {
  const size_t units = data.size() / unit_bytes;
  unsigned index_bits = 0;
  while ((size_t(1) << index_bits) < units) ++index_bits;
  const unsigned width = 8 * unit_bytes;
  EccHammingParity p = {0, 0};
  for (size_t i = 0; i < units; ++i) {
    unsigned v = data[i * unit_bytes];
    if (unit_bytes == 2) v |= unsigned(data[i * 2 + 1]) << 8;
    for (unsigned b = 0; b < width; ++b) {
      if (!((v >> b) & 1)) continue;
      for (unsigned k = 0; k < index_bits; ++k) p.m_lp ^= 1u << (2 * k + ((i >> k) & 1));
      for (unsigned k = 0; (1u << k) < width; ++k) p.m_cp ^= 1u << (2 * k + ((b >> k) & 1));
    }
  }
  return p;
}

std::vector<unsigned char> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& c : v) c = static_cast<unsigned char>(rng());
  return v;
}

// A layout as the target format lists it: names from the most significant bit of byte 0 on.
// "LPnn"/"CPn" a parity, "~" prefix complemented, "0" a constant zero; with two streams "a"/"b".
struct Named {
  char stream;  // 0, 'a' or 'b'
  bool col;
  unsigned n;
  bool is_zero;
};

std::vector<Named> Parse(const std::string& layout) {
  std::vector<Named> out;
  size_t pos = 0;
  while (pos < layout.size()) {
    size_t end = layout.find(' ', pos);
    if (end == std::string::npos) end = layout.size();
    std::string tok = layout.substr(pos, end - pos);
    pos = end + 1;
    if (tok.empty()) continue;
    Named x = {0, false, 0, false};
    if (tok == "0") {
      x.is_zero = true;
    } else {
      if (tok[0] == 'a' || tok[0] == 'b') x.stream = tok[0], tok = tok.substr(1);
      x.col = tok.compare(0, 2, "CP") == 0;
      x.n = std::stoul(tok.substr(2));
    }
    out.push_back(x);
  }
  return out;
}

std::vector<unsigned char> Pack(const std::string& layout, const EccHammingParity& a, const EccHammingParity& b,
                                bool invert) {
  std::vector<Named> bits = Parse(layout);
  std::vector<unsigned char> out(bits.size() / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    const Named& x = bits[i];
    const EccHammingParity& p = x.stream == 'b' ? b : a;
    unsigned v = x.is_zero ? 0 : (x.col ? p.CP(x.n) : p.LP(x.n));
    if (invert && !x.is_zero) v ^= 1;
    out[i / 8] |= static_cast<unsigned char>(v << (7 - i % 8));
  }
  return out;
}

const char* const kEccGen3Layout =
    "LP07 LP06 LP05 LP04 LP03 LP02 LP01 LP00 LP15 LP14 LP13 LP12 LP11 LP10 LP09 LP08 "
    "CP5 CP4 CP3 CP2 CP1 CP0 LP17 LP16";
const char* const kMakeEcc512Layout =
    "LP07 LP06 LP05 LP04 LP02 LP03 LP00 LP01 LP15 LP14 LP13 LP12 LP11 LP10 LP09 LP08 "
    "CP5 CP4 CP3 CP2 CP1 CP0 LP17 LP16";
// Spare bytes 8 to 13 of the two-stream code.
const char* const kYaffsLayout =
    "aLP08 bLP08 aLP06 bLP06 aLP04 bLP04 aLP02 bLP02 "
    "aLP00 bLP00 aCP4 bCP4 aCP2 bCP2 aCP0 bCP0 "
    "aLP03 bLP03 aLP01 bLP01 aCP5 bCP5 aCP3 bCP3 "
    "aCP1 bCP1 aLP14 bLP14 aLP12 bLP12 aLP10 bLP10 "
    "0 0 0 0 aLP15 bLP15 aLP13 bLP13 "
    "aLP11 bLP11 aLP09 bLP09 aLP07 bLP07 aLP05 bLP05";

std::vector<unsigned char> Gen3(std::vector<unsigned char> data, bool invert) {
  EccGen3(data.data(), invert);
  return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

std::vector<unsigned char> Make512(std::vector<unsigned char> data) {
  make_ecc_512(data.data());
  return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

std::vector<unsigned char> Yaffs(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  std::vector<unsigned char> spare(16, 0x11);
  yaffs_ECCCalculate(a.data(), b.data(), spare.data());
  return spare;
}

std::vector<unsigned char> Imi6b(std::vector<unsigned char> bytes) {
  std::vector<unsigned short> words(256);
  std::memcpy(words.data(), bytes.data(), 512);
  std::vector<unsigned char> spare(16, 0x11);
  EccGen_IMI6B(words.data(), spare.data());
  return spare;
}

using Bytes = std::vector<unsigned char>;

// Eight random 512-byte blocks from seed first_seed on, then one block per single set bit at
// every bit_step-th bit.
std::vector<Bytes> TestBlocks(unsigned first_seed, unsigned bit_step) {
  std::vector<Bytes> blocks;
  for (unsigned s = first_seed; s < first_seed + 8; ++s) blocks.push_back(Random(512, s));
  for (unsigned bit = 0; bit < 4096; bit += bit_step) {
    Bytes b(512, 0);
    b[bit / 8] = static_cast<unsigned char>(1u << (bit % 8));
    blocks.push_back(b);
  }
  return blocks;
}

}  // namespace

// ---------------------------------------------------------------- parity core

struct ParityCase {
  size_t bytes;
  unsigned unit_bytes;
};

class HammingParity : public ::testing::TestWithParam<ParityCase> {};

TEST_P(HammingParity, EqualsBitByBitReference) {
  const ParityCase c = GetParam();
  for (unsigned seed = 1; seed <= 20; ++seed) {
    Bytes data = Random(c.bytes, seed);
    EccHammingParity fast = EccHammingCompute(data.data(), c.bytes / c.unit_bytes, c.unit_bytes);
    EccHammingParity ref = Reference(data, c.unit_bytes);
    ASSERT_EQ(fast.m_lp, ref.m_lp) << "seed " << seed;
    ASSERT_EQ(fast.m_cp, ref.m_cp) << "seed " << seed;
  }
  for (unsigned char fill : {0x00, 0xFF, 0x01, 0x80, 0xA5}) {
    Bytes data(c.bytes, fill);
    EccHammingParity fast = EccHammingCompute(data.data(), c.bytes / c.unit_bytes, c.unit_bytes);
    EccHammingParity ref = Reference(data, c.unit_bytes);
    EXPECT_EQ(fast.m_lp, ref.m_lp) << int(fill);
    EXPECT_EQ(fast.m_cp, ref.m_cp) << int(fill);
  }
}

// A single flipped bit at (unit i, position b) changes exactly one parity of each pair:
// LP(2k + bit k of i) and CP(2k + bit k of b).
TEST_P(HammingParity, SingleBitFlipsExactlyThePredictedParities) {
  const ParityCase c = GetParam();
  const size_t units = c.bytes / c.unit_bytes;
  const unsigned width = 8 * c.unit_bytes;
  unsigned index_bits = 0;
  while ((size_t(1) << index_bits) < units) ++index_bits;
  Bytes data = Random(c.bytes, 99);
  const EccHammingParity base = EccHammingCompute(data.data(), units, c.unit_bytes);
  for (size_t i = 0; i < units; ++i) {
    for (unsigned b = 0; b < width; ++b) {
      Bytes flipped = data;
      flipped[i * c.unit_bytes + b / 8] ^= static_cast<unsigned char>(1u << (b % 8));
      EccHammingParity p = EccHammingCompute(flipped.data(), units, c.unit_bytes);
      ULONG lp = 0, cp = 0;
      for (unsigned k = 0; k < index_bits; ++k) lp |= 1u << (2 * k + ((i >> k) & 1));
      for (unsigned k = 0; (1u << k) < width; ++k) cp |= 1u << (2 * k + ((b >> k) & 1));
      ASSERT_EQ(p.m_lp ^ base.m_lp, lp) << i << "/" << b;
      ASSERT_EQ(p.m_cp ^ base.m_cp, cp) << i << "/" << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, HammingParity,
                         ::testing::Values(ParityCase{256, 1}, ParityCase{512, 1}, ParityCase{512, 2},
                                           ParityCase{1024, 2}, ParityCase{20, 1}, ParityCase{6, 2}));

TEST(HammingParityCore, WordsAreTakenFirstByteLow) {
  Bytes data(512, 0);
  data[2 * 5 + 1] = 0x80;  // word 5, bit 15
  EccHammingParity p = EccHammingCompute(data.data(), 256, 2);
  // Index 5 = 0b00000101, position 15 = 0b1111.
  EXPECT_EQ(p.m_lp, 0x5566u);  // LP01 LP02 LP05 LP06 LP08 LP10 LP12 LP14
  EXPECT_EQ(p.m_cp, 0xAAu);    // CP1 CP3 CP5 CP7
}

// ---------------------------------------------------------------- members: known answers

TEST(EccGen3, KnownAnswers) {
  EXPECT_EQ(Gen3(Bytes(512, 0xFF), false), (Bytes{0x00, 0x00, 0x00}));
  EXPECT_EQ(Gen3(Bytes(512, 0xFF), true), (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Gen3(Bytes(512, 0x00), false), (Bytes{0x00, 0x00, 0x00}));
  EXPECT_EQ(Gen3(Bytes(512, 0x00), true), (Bytes{0xFF, 0xFF, 0xFF}));
  Bytes one(512, 0);
  one[0] = 0x01;
  EXPECT_EQ(Gen3(one, false), (Bytes{0x55, 0x55, 0x55}));
  EXPECT_EQ(Gen3(one, true), (Bytes{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(Make512(one), (Bytes{0x5A, 0x55, 0x55}));
  // The last bit: index 511 and position 7 set every odd parity.
  Bytes last(512, 0);
  last[511] = 0x80;
  EXPECT_EQ(Gen3(last, false), (Bytes{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(Make512(last), (Bytes{0xA5, 0xAA, 0xAA}));
}

TEST(EccGen_S, IsInvertedEccGen3AndLeavesSharedResult) {
  Bytes data = Random(512, 7);
  Bytes expect = Gen3(data, true);
  ecc_gen[0] = 1, ecc_gen[1] = 2, ecc_gen[2] = 3;
  unsigned char out[4] = {0, 0, 0, 0x5C};
  EccGen_S(data.data(), out);
  EXPECT_EQ(Bytes(out, out + 3), expect);
  EXPECT_EQ(out[3], 0x5C);
  EXPECT_EQ(Bytes(ecc_gen, ecc_gen + 3), (Bytes{1, 2, 3}));
}

// Every member's packing against the layout as written, over random and single-bit data.
TEST(HammingMembers, PackingFollowsTheLayouts) {
  for (const Bytes& d : TestBlocks(1, 37)) {
    EccHammingParity p = Reference(d, 1);
    ASSERT_EQ(Gen3(d, false), Pack(kEccGen3Layout, p, p, false));
    ASSERT_EQ(Gen3(d, true), Pack(kEccGen3Layout, p, p, true));
    ASSERT_EQ(Make512(d), Pack(kMakeEcc512Layout, p, p, false));

    Bytes a(d.begin(), d.begin() + 256), b(d.begin() + 256, d.end());
    Bytes spare = Yaffs(a, b);
    Bytes mid = Pack(kYaffsLayout, Reference(a, 1), Reference(b, 1), false);
    ASSERT_EQ(Bytes(spare.begin() + 8, spare.begin() + 14), mid);
    for (unsigned i : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15}) ASSERT_EQ(spare[i], 0xFF) << i;
  }
}

// ---------------------------------------------------------------- 16-bit word forms

TEST(StreamSplit, OddAndEvenBitsOfLittleEndianWords) {
  Bytes bytes = Random(512, 3);
  bytes[0] = 0x01, bytes[1] = 0x80;  // word 0 = 0x8001: bit 15 odd stream, bit 0 even stream
  bytes[2] = 0xAA, bytes[3] = 0xAA;  // word 1: all odd bits
  std::vector<unsigned short> words(256);
  std::memcpy(words.data(), bytes.data(), 512);
  unsigned char odd[256], even[256];
  stream_split(words.data(), odd, even);
  EXPECT_EQ(odd[0], 0x80);
  EXPECT_EQ(even[0], 0x01);
  EXPECT_EQ(odd[1], 0xFF);
  EXPECT_EQ(even[1], 0x00);
  for (unsigned i = 0; i < 256; ++i) {
    unsigned w = bytes[2 * i] | (unsigned(bytes[2 * i + 1]) << 8);
    for (unsigned k = 0; k < 8; ++k) {
      ASSERT_EQ((odd[i] >> k) & 1u, (w >> (2 * k + 1)) & 1u) << i;
      ASSERT_EQ((even[i] >> k) & 1u, (w >> (2 * k)) & 1u) << i;
    }
  }
}

TEST(EccGen_IMI6B, KnownAnswerAndEqualsTwoStreamCode) {
  Bytes zero_spare = Imi6b(Bytes(512, 0));
  EXPECT_EQ(zero_spare, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
  // All-ones words: each stream is 256 bytes of 0xFF, all parities 0.
  EXPECT_EQ(Imi6b(Bytes(512, 0xFF)), zero_spare);

  for (unsigned seed = 1; seed <= 5; ++seed) {
    Bytes bytes = Random(512, seed);
    Bytes odd(256), even(256);
    for (unsigned i = 0; i < 256; ++i) {
      unsigned w = bytes[2 * i] | (unsigned(bytes[2 * i + 1]) << 8);
      for (unsigned k = 0; k < 8; ++k) {
        odd[i] |= static_cast<unsigned char>(((w >> (2 * k + 1)) & 1u) << k);
        even[i] |= static_cast<unsigned char>(((w >> (2 * k)) & 1u) << k);
      }
    }
    EXPECT_EQ(Imi6b(bytes), Yaffs(odd, even)) << seed;
  }
  // Word 0 bit 1 is bit 0 of the odd stream's byte 0: only a-stream even parities flip.
  Bytes one(512, 0);
  one[0] = 0x02;
  Bytes spare = Imi6b(one);
  EccHammingParity none = {0, 0};
  EccHammingParity a = {0x5555, 0x15};  // LP00 LP02 ... LP14, CP0 CP2 CP4
  EXPECT_EQ(Bytes(spare.begin() + 8, spare.begin() + 14), Pack(kYaffsLayout, a, none, false));
}

// Codes without inversion are linear: code(x ^ y) = code(x) ^ code(y).
TEST(HammingMembers, LinearWhereNotInverted) {
  Bytes x = Random(512, 11), y = Random(512, 12), xy(512);
  for (size_t i = 0; i < 512; ++i) xy[i] = x[i] ^ y[i];
  Bytes cx = Gen3(x, false), cy = Gen3(y, false), cxy = Gen3(xy, false);
  Bytes mx = Make512(x), my = Make512(y), mxy = Make512(xy);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cxy[i], cx[i] ^ cy[i]);
    EXPECT_EQ(mxy[i], mx[i] ^ my[i]);
  }
}

// ---------------------------------------------------------------- table-page codes

namespace {
const char* const kHamming3ByteLayout =
    "LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0 LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1 "
    "LP17 LP15 LP13 LP11 LP16 LP14 LP12 LP10";
const char* const kHamming3WordLayout =
    "LP06 LP04 LP02 LP00 CP6 CP4 CP2 CP0 LP07 LP05 LP03 LP01 CP7 CP5 CP3 CP1 "
    "LP15 LP13 LP11 LP09 LP14 LP12 LP10 LP08";
// The 16-bit code from bit 15 down; P is worked out from the other bits below.
const char* const kEcc1Layout = "0 0 CP2 CP0 0 LP15 LP13 LP11 LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1";

Bytes Hamming3(const Bytes& d, UCHAR word_size) {
  UCHAR out[3] = {0x11, 0x11, 0x11};
  ECC_Hamming_3BYTE(d.data(), out, word_size);
  return {out[0], out[1], out[2]};
}
USHORT Ecc1(const Bytes& d) {
  ULONG words[64];
  std::memcpy(words, d.data(), 256);
  USHORT code = 0x1111;
  NAND_m_Ecc1Calculate(words, &code);
  return code;
}
USHORT Ecc1Reference(const Bytes& d) {
  const Bytes two = Pack(kEcc1Layout, Reference(d, 1), Reference(d, 1), false);
  unsigned v = (unsigned(two[0]) << 8) | two[1], p = 0;
  for (unsigned bit : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 13u}) p ^= (v >> bit) & 1u;
  return USHORT(v | (p << 15));
}
Bytes Text(const char* s, size_t n) {
  Bytes d(n, 0);
  std::memcpy(d.data(), s, std::strlen(s));
  return d;
}
// 256 words stored most significant byte first, as the parity core takes them (first byte low).
Bytes LowFirst(Bytes d) {
  for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
  return d;
}
}  // namespace

struct TableCodeCase {
  const char* name;
  Bytes data;
  Bytes hamming3;  // 512 bytes
  USHORT ecc1;     // first 256 bytes
};

class TableCodeKnown : public ::testing::TestWithParam<TableCodeCase> {};

TEST_P(TableCodeKnown, KnownAnswers) {
  const TableCodeCase& c = GetParam();
  EXPECT_EQ(Hamming3(c.data, 1), c.hamming3);
  EXPECT_EQ(Ecc1(Bytes(c.data.begin(), c.data.begin() + 256)), c.ecc1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableCodeKnown,
                         ::testing::Values(TableCodeCase{"all_ff", Bytes(512, 0xFF), {0, 0, 0}, 0x0000},
                                           TableCodeCase{"all_00", Bytes(512, 0x00), {0, 0, 0}, 0x0000},
                                           TableCodeCase{"byte0_01", Text("\x01", 512), {0xFF, 0x00, 0x0F}, 0xB000},
                                           TableCodeCase{"abc", Text("abc", 512), {0x0B, 0x0B, 0x00}, 0xB00B}),
                         [](const ::testing::TestParamInfo<TableCodeCase>& i) { return std::string(i.param.name); });

// Both codes against their layouts as written, over random and single-bit data; the 16-bit
// form over words stored most significant byte first.
TEST(TableCodes, PackingFollowsTheLayouts) {
  for (const Bytes& d : TestBlocks(11, 29)) {
    const EccHammingParity p = Reference(d, 1);
    ASSERT_EQ(Hamming3(d, 1), Pack(kHamming3ByteLayout, p, p, false));
    const EccHammingParity w = Reference(LowFirst(d), 2);
    ASSERT_EQ(Hamming3(d, 2), Pack(kHamming3WordLayout, w, w, false));
    const Bytes half(d.begin(), d.begin() + 256);
    ASSERT_EQ(Ecc1(half), Ecc1Reference(half));
  }
}

// The 16-bit form's word order: a word's most significant byte is the first in memory.
TEST(TableCodes, WordFormTakesTheFirstByteAsTheHighOne) {
  Bytes d(512, 0);
  d[0] = 0x01;  // word 0, bit 8
  const EccHammingParity p = Reference(LowFirst(d), 2);
  EXPECT_EQ(p.CP(1), 0u);
  EXPECT_EQ(p.CP(7), 1u);
  EXPECT_EQ(Hamming3(d, 2), Pack(kHamming3WordLayout, p, p, false));
  // Word 0 bit 8 (CP1 CP3 CP5 even, CP7 odd) and every line parity even.
  EXPECT_EQ(Hamming3(d, 2), (Bytes{0xF7, 0x08, 0x0F}));
}
