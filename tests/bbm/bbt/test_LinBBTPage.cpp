// The linear bad-block table page in its four layouts: known pages, table masks and positions,
// the 16-bit forms, the refusals, and the reader's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/bbt/EccImx31.h"
#include "bbm/bbt/EccRsNfc.h"
#include "bbm/bbt/LinBBTPage.h"
#include "ecc/CodeBytes.h"

namespace {

using codebytes::Bytes;
using codebytes::Hex;
const size_t kPage = LinBBTPage::kPageBytes;

const LinBBTGeometry kPart = {1024, 2048, 8};     // this part
const LinBBTGeometry kWide = {1024, 1024, 16};    // the same page on a 16-bit bus

Bytes Build(const LinBBTLayout& l, LINBBT_COPY_E copy, const LinBBTGeometry& g, const std::vector<ULONG>& bad) {
  // The 11 fill makes a byte that Write leaves alone differ from the FF of an expected page. The
  // check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  Bytes page(kPage, 0x11);
  EXPECT_TRUE(LinBBTPage::Write(l, copy, g, bad.data(), ULONG(bad.size()), page.data())) << l.m_name;
  return page;
}

// An FF page with the given bytes at their offsets.
Bytes Expected(std::initializer_list<std::pair<size_t, const char*>> parts) {
  Bytes page(kPage, 0xFF);
  for (const auto& p : parts) {
    const Bytes b = Hex(p.second);
    std::copy(b.begin(), b.end(), page.begin() + long(p.first));
  }
  return page;
}

// ASCII Bbt0, the version 01 and two FF, then nine check bytes for an empty table; the mirror
// reverses the signature, which changes the check bytes as well.
const char* kMainUnit0 = "42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB";
const char* kMirrorUnit0 = "31 74 62 42 01 FF FF C8 2B 8B C6 30 9A EB 9B 35";

// Device words as a big-endian bus programs the page bytes.
std::vector<USHORT> ToWords(const Bytes& page, unsigned width) {
  std::vector<USHORT> w;
  if (width == 16) {
    for (size_t i = 0; i < page.size(); i += 2) w.push_back(USHORT(page[i] << 8 | page[i + 1]));
  } else {
    for (UCHAR b : page) w.push_back(USHORT(0xA500 | b));  // the high byte is not driven
  }
  return w;
}

}  // namespace

TEST(LinBBTPage, EmptyTablePages) {
  struct Case {
    const LinBBTLayout* l;
    LINBBT_COPY_E copy;
    Bytes want;
  } cases[] = {
      {&kLinBBTLayoutA, LINBBT_MAIN, Expected({{512, kMainUnit0}})},
      {&kLinBBTLayoutA, LINBBT_MIRROR, Expected({{512, kMirrorUnit0}})},
      {&kLinBBTLayoutB, LINBBT_MAIN, Expected({{512, kMainUnit0}})},
      {&kLinBBTLayoutB, LINBBT_MIRROR, Expected({{512, kMirrorUnit0}})},
      {&kLinBBTLayoutC, LINBBT_MAIN, Expected({{512, kMainUnit0}})},
      {&kLinBBTLayoutD, LINBBT_MAIN, Expected({{512, "42 62 74 30 01 FF FF FF FF AA 01"}})},
  };
  // In the layout D row, FF FF FF is the 24-bit code of an all-FF main area and AA 01 is the
  // 10-bit code 1AA of signature bytes 42 62 74, low byte first.
  for (const Case& c : cases) EXPECT_EQ(Build(*c.l, c.copy, kPart, {}), c.want) << c.l->m_name << c.copy;
}

TEST(LinBBTPage, TableMasksAndPositions) {
  // A block takes two bits, lowest first: block b is in byte b / 4 at bit 2 * (b % 4), and 00
  // marks it bad. Blocks 0 and 3 clear 03 and C0 of byte 0 and leave 3C. The list {6, 5, 6} shows
  // that order and repeats do not matter.
  struct Case {
    std::vector<ULONG> bad;
    ULONG table_byte;
    UCHAR value;
  } cases[] = {
      {{0, 3}, 0, 0x3C}, {{5, 6, 7}, 1, 0x03}, {{1023}, 255, 0x3F}, {{1, 2}, 0, 0xC3}, {{6, 5, 6}, 1, 0xC3},
  };
  for (const LinBBTLayout* l : {&kLinBBTLayoutA, &kLinBBTLayoutC, &kLinBBTLayoutD}) {
    for (const Case& c : cases) {
      const Bytes page = Build(*l, LINBBT_MAIN, kPart, c.bad);
      EXPECT_EQ(page[c.table_byte], c.value) << l->m_name << " " << c.table_byte;
      for (size_t i = 0; i < 512; ++i) {
        if (i != c.table_byte) {
          ASSERT_EQ(page[i], 0xFF) << l->m_name << " " << i;
        }
      }
    }
  }
  // B: linear table byte t is page byte t of the linear page, converted to unit order.
  for (const Case& c : cases) {
    Bytes page = Build(kLinBBTLayoutB, LINBBT_MAIN, kPart, c.bad);
    NFCUnitsToLinear(page.data());
    EXPECT_EQ(page[c.table_byte], c.value) << "B " << c.table_byte;
  }
}

// The check bytes cover the table: they are the unit's code after the bits are set.
TEST(LinBBTPage, CheckBytesCoverTheTable) {
  const std::vector<ULONG> bad = {0, 3, 517, 1023};
  for (const LinBBTLayout* l : {&kLinBBTLayoutA, &kLinBBTLayoutC}) {
    const Bytes page = Build(*l, LINBBT_MAIN, kPart, bad);
    UCHAR check[9];
    ComputeNFC_ECC(page.data(), check, 0);
    EXPECT_EQ(Bytes(page.begin() + 519, page.begin() + 528), Bytes(check, check + 9)) << l->m_name;
    // These are the check bytes of the empty table; finding them here would mean that the code was
    // taken before the bits were set.
    EXPECT_NE(Bytes(check, check + 9), Hex("C8 7C A1 AC F5 D9 62 B7 EB"));
  }
  const LinBBTGeometry big = {8192, 2048, 8};
  const Bytes b = Build(kLinBBTLayoutB, LINBBT_MAIN, big, {8191, 9});
  for (unsigned u = 0; u < 4; ++u) {
    UCHAR check[9];
    ComputeNFC_ECC(b.data(), check, int(528 * u));
    EXPECT_EQ(Bytes(b.begin() + 528 * u + 519, b.begin() + 528 * u + 528), Bytes(check, check + 9)) << u;
  }
  EXPECT_EQ(b[528 * 3 + 511], 0x3F);  // linear table byte 2047

  const Bytes d = Build(kLinBBTLayoutD, LINBBT_MAIN, kPart, bad);
  const ULONG code = make_ecc_512byte(d.data());
  EXPECT_EQ(Bytes(d.begin() + 518, d.begin() + 521), Bytes({UCHAR(code), UCHAR(code >> 8), UCHAR(code >> 16)}));
}

TEST(LinBBTPage, FromAStoredList) {
  // The bad block is the first member of each entry; 900, 0 and 5 must not reach the table. The
  // entries need not be sorted.
  const BadBlockMgr::BadBlkTable list[3] = {{7, 900}, {1023, 0}, {2, 5}};
  Bytes page(kPage);
  ASSERT_TRUE(LinBBTPage::Write(kLinBBTLayoutA, LINBBT_MIRROR, kPart, list, 3, page.data()));
  EXPECT_EQ(page, Build(kLinBBTLayoutA, LINBBT_MIRROR, kPart, {7, 1023, 2}));
  const BadBlockMgr::BadBlkTable beyond[1] = {{1024, 0}};
  EXPECT_FALSE(LinBBTPage::Write(kLinBBTLayoutA, LINBBT_MAIN, kPart, beyond, 1, page.data()));
}

// Over a placeholder page: only the table, signature and codes change.
TEST(LinBBTPage, OverAPlaceholderPage) {
  Bytes page(kPage);
  for (size_t i = 0; i < kPage; ++i) page[i] = UCHAR(i * 13);
  const Bytes image = page;
  ASSERT_TRUE(LinBBTPage::Write(kLinBBTLayoutD, LINBBT_MAIN, kPart, std::vector<ULONG>{9}.data(), 1, page.data(), true));
  // Bytes 0 to 522 must equal a page built fresh, so old table bits there do not survive; from
  // byte 523 on the placeholder's bytes stay.
  Bytes want = Build(kLinBBTLayoutD, LINBBT_MAIN, kPart, {9});
  for (size_t i = 523; i < kPage; ++i) want[i] = image[i];
  EXPECT_EQ(page, want);
}

// Above 2048 blocks layout A continues in unit 1, so the signature stays intact.
TEST(LinBBTPage, LayoutASkipsUnit0Spare) {
  const LinBBTGeometry big = {4096, 2048, 8};
  // Block 2048 is table byte 512, which moves to page byte 528, past the 16 spare bytes of unit 0;
  // block 4095 is table byte 1023, at 528 + 511.
  const Bytes page = Build(kLinBBTLayoutA, LINBBT_MAIN, big, {2048, 4095});
  EXPECT_EQ(page[528], 0xFC);
  EXPECT_EQ(page[528 + 511], 0x3F);  // table byte 1023
  EXPECT_EQ(Bytes(page.begin() + 512, page.begin() + 519), Hex("42 62 74 30 01 FF FF"));
  UCHAR check[9];
  ComputeNFC_ECC(page.data(), check, 528);
  EXPECT_EQ(Bytes(page.begin() + 1047, page.begin() + 1056), Bytes(check, check + 9));
  EXPECT_NE(Bytes(check, check + 9), Bytes(9, 0xFF));
  EXPECT_EQ(LinBBTPage::TableBytePos(kLinBBTLayoutA, 511), 511u);
  EXPECT_EQ(LinBBTPage::TableBytePos(kLinBBTLayoutA, 512), 528u);
}

// A writer never puts table bits on its signature or check bytes.
TEST(LinBBTPage, Refusals) {
  // Each layout is tried at its capacity and one block above it. The larger device is refused even
  // with an empty list, because the limit is on the size of the table and not on the bad blocks.
  // Layouts C and D also refuse a mirror copy.
  struct Case {
    const LinBBTLayout* l;
    LINBBT_COPY_E copy;
    LinBBTGeometry g;
    std::vector<ULONG> bad;
    bool ok;
  } cases[] = {
      {&kLinBBTLayoutA, LINBBT_MAIN, {4096, 2048, 8}, {4095}, true},
      {&kLinBBTLayoutA, LINBBT_MAIN, {4097, 2048, 8}, {}, false},
      {&kLinBBTLayoutB, LINBBT_MIRROR, {8192, 2048, 8}, {8191}, true},
      {&kLinBBTLayoutB, LINBBT_MAIN, {8193, 2048, 8}, {}, false},
      {&kLinBBTLayoutC, LINBBT_MAIN, {2048, 2048, 8}, {2047}, true},
      {&kLinBBTLayoutC, LINBBT_MAIN, {2049, 2048, 8}, {}, false},
      {&kLinBBTLayoutD, LINBBT_MAIN, {2048, 2048, 8}, {2047}, true},
      {&kLinBBTLayoutD, LINBBT_MAIN, {2049, 2048, 8}, {}, false},
      {&kLinBBTLayoutD, LINBBT_MAIN, {1024, 1024, 16}, {1023}, true},
      {&kLinBBTLayoutD, LINBBT_MAIN, {1025, 1024, 16}, {}, false},
      {&kLinBBTLayoutC, LINBBT_MIRROR, {1024, 2048, 8}, {}, false},
      {&kLinBBTLayoutD, LINBBT_MIRROR, {1024, 2048, 8}, {}, false},
      {&kLinBBTLayoutA, LINBBT_MAIN, {1024, 2048, 8}, {1024}, false},  // beyond the device
      {&kLinBBTLayoutA, LINBBT_MAIN, {1024, 2048, 32}, {}, false},
  };
  for (const Case& c : cases) {
    Bytes page(kPage, 0x11);
    EXPECT_EQ(LinBBTPage::Write(*c.l, c.copy, c.g, c.bad.data(), ULONG(c.bad.size()), page.data()), c.ok)
        << c.l->m_name << " " << c.g.m_dev_blocks;
    // A refusal must leave no partial table or signature behind, so the whole page still has its
    // fill.
    if (!c.ok) {
      EXPECT_EQ(page, Bytes(kPage, 0x11));
    }
  }
  // Four blocks go to a byte: A has 1024 table bytes in two units, B 2048 in four, C and D 512 in
  // one.
  EXPECT_EQ(LinBBTPage::Capacity(kLinBBTLayoutA, kPart), 4096u);
  EXPECT_EQ(LinBBTPage::Capacity(kLinBBTLayoutB, kPart), 8192u);
  EXPECT_EQ(LinBBTPage::Capacity(kLinBBTLayoutC, kPart), 2048u);
  EXPECT_EQ(LinBBTPage::Capacity(kLinBBTLayoutD, kPart), 2048u);
}

TEST(LinBBTPage, SixteenBitForms) {
  // A and D: the page exchanged per word after the table bits, the check bytes of the result.
  Bytes a = Build(kLinBBTLayoutA, LINBBT_MAIN, kWide, {0, 5});
  EXPECT_EQ(Bytes(a.begin(), a.begin() + 2), Hex("F3 FC"));  // table bytes FC F3, exchanged
  // Bytes 516 and 517 change places, so 01 comes after FF. Byte 518 shares a word with check byte
  // 519 and still reads FF, since the check bytes go in after the exchange.
  EXPECT_EQ(Bytes(a.begin() + 512, a.begin() + 519), Hex("62 42 30 74 FF 01 FF"));
  UCHAR check[9];
  ComputeNFC_ECC(a.data(), check, 0);
  EXPECT_EQ(Bytes(a.begin() + 519, a.begin() + 528), Bytes(check, check + 9));

  // D: n = 1024 words / 4 = 256.
  Bytes d = Build(kLinBBTLayoutD, LINBBT_MAIN, kWide, {1023});
  // Block 1023 clears the top pair of table byte 255, which the exchange moves to byte 254; the
  // signature follows directly at 256.
  EXPECT_EQ(Bytes(d.begin() + 254, d.begin() + 262), Hex("3F FF 62 42 30 74 FF 01"));
  Bytes before = d;  // the code of bytes 0 to 511 is taken before its own bytes are written
  // Bytes 262 to 266 lie inside the 512 bytes that the main code covers, so they go back to FF
  // before the expected code is computed.
  std::fill(before.begin() + 262, before.begin() + 267, 0xFF);
  const ULONG main = make_ecc_512byte(before.data()), head = make_ecc_3byte(before.data() + 256);
  EXPECT_EQ(Bytes(d.begin() + 262, d.begin() + 267),
            Bytes({UCHAR(main), UCHAR(main >> 8), UCHAR(main >> 16), UCHAR(head), UCHAR(head >> 8)}));
  EXPECT_EQ(d[267], 0xFF);

  // C: only the signature exchanged; table bytes in memory order.
  Bytes c = Build(kLinBBTLayoutC, LINBBT_MAIN, kWide, {0});
  // In layout A the same bits would be at byte 1.
  EXPECT_EQ(c[0], 0xFC);
  EXPECT_EQ(c[1], 0xFF);
  EXPECT_EQ(Bytes(c.begin() + 512, c.begin() + 519), Hex("62 42 30 74 FF 01 FF"));
  ComputeNFC_ECC(c.data(), check, 0);
  EXPECT_EQ(Bytes(c.begin() + 519, c.begin() + 528), Bytes(check, check + 9));

  // B: the same bytes as on an 8-bit part.
  EXPECT_EQ(Build(kLinBBTLayoutB, LINBBT_MAIN, kWide, {7}), Build(kLinBBTLayoutB, LINBBT_MAIN, kPart, {7}));
}

TEST(LinBBTPage, ReadBackGivesTheBadBlocks) {
  // Unsorted and with 3 twice; the reader must return each bad block once and in ascending order,
  // which is why the expected list is sorted and made unique. Blocks 517 and 518 share table byte
  // 129.
  const std::vector<ULONG> bad = {1023, 0, 3, 517, 518, 900, 3};
  std::vector<ULONG> want = bad;
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  struct Case {
    const LinBBTLayout* l;
    LinBBTGeometry g;
  } cases[] = {
      {&kLinBBTLayoutA, kPart}, {&kLinBBTLayoutB, kPart}, {&kLinBBTLayoutC, kPart},
      {&kLinBBTLayoutD, kPart}, {&kLinBBTLayoutA, kWide}, {&kLinBBTLayoutD, kWide},
  };
  for (const Case& c : cases) {
    const Bytes written = Build(*c.l, LINBBT_MAIN, c.g, bad);
    const std::vector<USHORT> words = ToWords(written, c.g.m_width);
    Bytes page(kPage);
    LinBBTPage::FromWords(words.data(), c.g, page.data());
    std::vector<ULONG> got;
    EXPECT_TRUE(LinBBTPage::Read(*c.l, c.g, page.data(), got)) << c.l->m_name << c.g.m_width;
    EXPECT_EQ(got, want) << c.l->m_name << c.g.m_width;
  }
}

TEST(LinBBTPage, ReaderRules) {
  const Bytes base = Build(kLinBBTLayoutA, LINBBT_MAIN, kPart, {});
  // Each row changes one byte of an empty-table page. 63 holds the pairs 11, 00, 10, 01 for blocks
  // 0 to 3, so just block 1 is bad. Page byte 616 is table byte 600 because 16 spare bytes come
  // before it, hence blocks 2400 to 2403. With 1000 blocks the table ends at byte 249, and zeros
  // in byte 250 report nothing.
  struct Case {
    const char* what;
    size_t at;
    UCHAR value;
    ULONG blocks;
    bool table;
    std::vector<ULONG> bad;
  } cases[] = {
      {"01 and 10 are good, 00 bad", 0, 0x63, 1024, true, {1}},
      {"all four bad", 600 + 16, 0x00, 4096, true, {2400, 2401, 2402, 2403}},
      {"version 02", 516, 0x02, 1024, false, {}},
      {"FF after the version", 517, 0x00, 1024, false, {}},
      {"signature", 515, '1', 1024, false, {}},
      {"the last table byte", 249, 0x3F, 1000, true, {999}},
      {"past the block count", 250, 0x00, 1000, true, {}},
      {"check bytes not verified", 520, 0x00, 1024, true, {}},
  };
  for (const Case& c : cases) {
    Bytes page = base;
    page[c.at] = c.value;
    const LinBBTGeometry g = {c.blocks, 2048, 8};
    std::vector<ULONG> got;
    EXPECT_EQ(LinBBTPage::Read(kLinBBTLayoutA, g, page.data(), got), c.table) << c.what;
    EXPECT_EQ(got, c.bad) << c.what;
  }
  std::vector<ULONG> got;
  const Bytes mirror = Build(kLinBBTLayoutA, LINBBT_MIRROR, kPart, {5});
  // Read takes the main signature and refuses a mirror page, here one with an intact table.
  EXPECT_FALSE(LinBBTPage::Read(kLinBBTLayoutA, kPart, mirror.data(), got));
  const Bytes d = Build(kLinBBTLayoutD, LINBBT_MAIN, kWide, {5});  // signature at 256
  // Layout A looks for the signature at byte 512, where this page has FF.
  EXPECT_FALSE(LinBBTPage::Read(kLinBBTLayoutA, kPart, d.data(), got));
  // A refused page adds nothing to the list, even when block 5 is marked in it.
  EXPECT_TRUE(got.empty());
}
