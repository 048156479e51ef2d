#include "bbm/fsimage/MTKHeaderPages.h"

#include <cstring>
#include <utility>

#include "bbm/EccHamming.h"
#include "lm/Platform.h"

const MTKPageStyle kMTKWctPageStyle = {.m_enfb_attr = 0x01,
                                       .m_resb_attr = 0x02,
                                       .m_last_image_attr = 0x10,
                                       .m_v1_flag_sectors = 4,
                                       .m_v2_flag_sectors = 4,
                                       .m_no_value_in_fmd5 = true};

const MTKPageStyle kMTKWctV306PageStyle = {.m_enfb_attr = 0x01,
                                           .m_resb_attr = 0x02,
                                           .m_last_image_attr = 0x80,
                                           .m_v1_flag_sectors = 4,
                                           .m_v2_flag_sectors = 4,
                                           .m_no_value_in_fmd5 = true,
                                           .m_last_image_second_pair = true};

const MTKPageStyle kMTKFdm45PageStyle = {.m_enfb_attr = 1,
                                         .m_resb_attr = 2,
                                         .m_large_page_in_words = true,
                                         .m_v1_flag_sectors = 2,
                                         .m_v2_flag_sectors = 2,
                                         .m_pin_attr = 0,
                                         .m_tags_by_value = true};

const MTKPageStyle kMTKFileTransPageStyle = {.m_enfb_attr = 1,
                                             .m_large_page_in_words = true,
                                             .m_v1_flag_sectors = 2,
                                             .m_v2_flag_sectors = 4,
                                             .m_pin_attr = 0,
                                             .m_tags_by_value = true};

namespace {

const char kListHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
const ULONG kListHeaderLen = 31;
const ULONG kListEntryBytes = 16;
const ULONG kListCountAt = 160;
const ULONG kSpaceRecordsAt = 8;
const ULONG kSpaceRecordBytes = 12;
const ULONG kSpaceSlotBytes = 16;
const ULONG kSpaceSumAt = 268;  // the sum covers the 67 words before it
const ULONG kSpacePositions = 14;
const ULONG kPatternValueAt[2] = {64, 320};
const ULONG kLargeMain = 2048;
const ULONG kSector = 512;
const ULONG kTrailerBytes = 16;  // eight LE16 next-free rows, one per group

// One bit of a check-byte layout: LP(n), CP(n), the parity of all bits, or a constant.
enum : UCHAR { kCP = 0x20, kAll = 0x40, kZero = 0x80, kOne = 0x81 };
constexpr UCHAR Lp(int n) { return UCHAR(n); }
constexpr UCHAR Cp(int n) { return UCHAR(kCP + n); }

// Bits of each byte from the most significant; inversion leaves the constants alone.
void PackParity(const EccHammingParity& p, const UCHAR (*layout)[8], size_t bytes, bool invert, UCHAR* out) {
  for (size_t b = 0; b < bytes; ++b) {
    UCHAR v = 0;
    for (int i = 0; i < 8; ++i) {
      const UCHAR code = layout[b][i];
      unsigned bit;
      if (code == kZero || code == kOne) {
        bit = code == kOne;
      } else {
        bit = code == kAll ? p.LP(0) ^ p.LP(1) : code >= kCP ? p.CP(code - kCP) : p.LP(code);
        if (invert) bit ^= 1u;
      }
      v = UCHAR(v | bit << (7 - i));
    }
    out[b] = v;
  }
}

const UCHAR kEcc512[4][8] = {
    {Lp(8), Lp(6), Lp(4), Lp(2), Lp(0), Cp(4), Cp(2), Cp(0)},
    {kZero, kZero, kZero, kZero, Lp(16), Lp(14), Lp(12), Lp(10)},
    {Lp(9), Lp(7), Lp(5), Lp(3), Lp(1), Cp(5), Cp(3), Cp(1)},
    {kZero, kZero, kZero, kZero, Lp(17), Lp(15), Lp(13), Lp(11)}};
const UCHAR kEcc256[3][8] = {
    {kZero, Lp(14), Lp(12), Lp(10), Lp(8), Lp(6), Lp(4), Lp(2)},
    {Lp(0), Cp(4), Cp(2), Cp(0), kZero, Lp(15), Lp(13), Lp(11)},
    {Lp(9), Lp(7), Lp(5), Lp(3), Lp(1), Cp(5), Cp(3), Cp(1)}};
const UCHAR kEcc8[2][8] = {
    {kZero, kAll, Lp(4), Lp(2), Lp(0), Cp(4), Cp(2), Cp(0)},
    {kZero, kOne, Lp(5), Lp(3), Lp(1), Cp(5), Cp(3), Cp(1)}};

}  // namespace

void GetECCVal(const UCHAR* data, UCHAR* out) { PackParity(EccHammingCompute(data, 512, 1), kEcc512, 4, false, out); }

void make_ecc_256_ECC2(UCHAR* out, const UCHAR* data) {
  PackParity(EccHammingCompute(data, 256, 1), kEcc256, 3, true, out);
}

void make_ecc_8_ECC2(UCHAR* out, const UCHAR* data) { PackParity(EccHammingCompute(data, 8, 1), kEcc8, 2, true, out); }

// ---------------------------------------------------------------- geometry

void MTKHeaderPages::Configure(ULONG main_bytes, ULONG spare_bytes, ULONG word_bytes, ULONG ecc_version,
                               ULONG fmd_version) {
  m_main = main_bytes;
  m_spare = spare_bytes;
  m_word = word_bytes ? word_bytes : 1;
  m_ecc_version = ecc_version;
  m_fmd_version = fmd_version;
}

bool MTKHeaderPages::LargePage() const {
  return m_style.m_large_page_in_words ? m_main == kLargeMain * m_word : m_main == kLargeMain;
}

// ---------------------------------------------------------------- list forms

namespace {
// A partition listed apart below the limit is counted out of the list.
MTKListForm WithApart(MTKListForm form, LONG apart) {
  if (apart > 0 && ULONG(apart) < form.limit) {
    form.apart = apart;
    --form.count;
  }
  return form;
}
}  // namespace

MTKListForm MTKHeaderPages::WctListForm(ULONG mode, const MTKCodeTable& t, LONG apart) const {
  const LONG n = LONG(t.n);
  if (mode == 3) return WithApart({1, 1 + kListEntries, t.n, n - 1, false}, apart);
  if (mode == 1 && t.LastHas(m_style.m_last_image_attr))
    return WithApart({2, 2 + kListEntries, t.n - 1, n - 3, true}, apart);
  return WithApart({2, 2 + kListEntries, t.n, n - 2, mode == 1}, apart);
}

MTKListForm MTKHeaderPages::WctSpaceForm(ULONG mode, const MTKCodeTable& t, LONG apart) const {
  const LONG n = LONG(t.n);
  if (mode == 2) return WithApart({2, 2 + kSpacePositions, t.n, n - 2, false}, apart);
  if (t.LastHas(m_style.m_last_image_attr)) return WithApart({3, 3 + kSpacePositions, t.n - 1, n - 4, false}, apart);
  return WithApart({3, 3 + kSpacePositions, t.n, n - 3, false}, apart);
}

// ---------------------------------------------------------------- pages

void MTKHeaderPages::MakeListHeaderPage(UCHAR* page) const { std::memcpy(page, kListHeader, kListHeaderLen); }

void MTKHeaderPages::MakeListPage(UCHAR* page, const MTKListForm& form, const MTKCodeTable& t,
                                  const MTKRecorded& rec) const {
  for (ULONG k = 0; k < kListEntries; ++k) {
    const ULONG p = form.first + k;
    if (LONG(p) == form.apart) continue;  // the image's 16 bytes
    UCHAR* entry = page + kListEntryBytes * k;
    const bool listed = p < form.limit && !(k == 0 && form.zero_first);
    const ULONG blk = listed ? rec.At(t.start[p]) : 0;
    PutLE32(entry + 8, blk);
    if (listed && (t.attr[p] & m_style.m_pin_attr)) PutLE32(page + 8, blk);
    if (m_style.Enfb(t.attr[p]))
      std::memcpy(entry + 12, "ENFB", 4);
    else if (m_style.Resb(t.attr[p]))
      std::memcpy(entry + 12, "RESB", 4);
  }
  PutLE32(page + kListCountAt, ULONG(form.count));
  SpareWrite(page, false, 0);
}

void MTKHeaderPages::MakeSpacePage(UCHAR* page, const MTKListForm& form, const MTKCodeTable& t,
                                   const MTKRecorded& rec) const {
  PutLE32(page + 4, ULONG(form.count));
  UCHAR* at = page + kSpaceRecordsAt;
  for (ULONG p = form.first; p < form.end; ++p) {
    if (p == form.first + kListEntries) {
      // Two pairs (first and last block) of the images listed apart, all ones where none.
      LONG pair[2] = {-1, -1};
      if (t.LastHas(m_style.m_last_image_attr)) pair[m_style.m_last_image_second_pair ? 1 : 0] = LONG(t.n - 1);
      if (form.apart >= 0) pair[0] = form.apart;
      std::memset(at, 0xFF, kSpaceSlotBytes);
      for (int h = 0; h < 2; ++h) {
        if (pair[h] < 0) continue;
        const ULONG u = ULONG(pair[h]);
        PutLE32(at + 8 * h, rec.At(t.start[u]));
        PutLE32(at + 8 * h + 4, rec.At(int64_t(t.start[u]) + t.size[u] - 1));
      }
      at += kSpaceSlotBytes;
    }
    if (p < form.limit && LONG(p) != form.apart) {
      const ULONG first = rec.At(t.start[p]);
      const ULONG last = rec.At(int64_t(t.start[p]) + t.size[p] - 1);
      PutLE32(at, first);
      PutLE32(at + 4, last);
      PutLE32(at + 8, t.max_blks[p] ? first + t.max_blks[p] - 1 : last);
    } else {
      std::memset(at, 0, kSpaceRecordBytes);
    }
    at += kSpaceRecordBytes;
  }
  std::memset(at, 0, size_t(page + kSpaceSumAt - at));
  ULONG sum = 0;
  for (ULONG o = 0; o < kSpaceSumAt; o += 4) sum += GetLE32(page + o);
  PutLE32(page + kSpaceSumAt, sum);
  SpareWrite(page, false, 0);
}

void MTKHeaderPages::MakeExHeaderRecord(UCHAR* record, int64_t first, int64_t last, const MTKRecorded& rec) const {
  for (ULONG k = 0; k < kListEntries; ++k)
    if (first + k <= last) PutLE32(record + 32 + 4 * k, rec.At(first + k));
  PutLE32(record + 72, rec.At(last));
}

void MTKHeaderPages::MakePatternPage(UCHAR* page, ULONG value) const {
  for (ULONG o : kPatternValueAt) PutLE32(page + o, value);
  SpareWrite(page, true, int(value));
}

// ---------------------------------------------------------------- spare writers

void MTKHeaderPages::SpareWrite(UCHAR* page, bool flag, int value) const {
  if (m_ecc_version == 2)
    SetSpareAreaValues_Ver2(page, page + m_main, flag);
  else
    SetSpareAreaValues(page, page + m_main, flag, value);
}

void MTKHeaderPages::SetSpareAreaValues(const UCHAR* main, UCHAR* spare, bool flag, int value) const {
  const bool large = LargePage();
  const ULONG sectors = !large ? 1 : flag ? m_style.m_v1_flag_sectors : 4;
  for (ULONG k = 0; k < sectors; ++k) {
    const ULONG at = flag ? (large ? 16 * k + 8 : 0) : (large ? 44 + 4 * k : 8);
    GetECCVal(main + kSector * k, spare + at);
  }
  if (!flag) {
    // The sum leaves out the last spare word, where it goes.
    const ULONG words = m_spare / m_word;
    ULONG sum = 0;
    for (ULONG o = 0; o + 2 < m_spare; o += 2) sum += GetLE16(spare + o);
    PutLE16(spare + words - 2, sum);
  } else if (!(m_style.m_no_value_in_fmd5 && m_fmd_version == 0x500)) {
    PutLE32(spare + (large ? 4 : 12), ULONG(value));
  }
}

void MTKHeaderPages::SetSpareAreaValues_Ver2(const UCHAR* main, UCHAR* spare, bool flag) const {
  const bool large = LargePage();
  const ULONG sectors = !large ? 1 : flag ? m_style.m_v2_flag_sectors : 4;
  for (ULONG k = 0; k < sectors; ++k) {
    UCHAR* q = spare + (large ? 16 * k + 8 : 8);
    make_ecc_256_ECC2(q, main + kSector * k);
    make_ecc_256_ECC2(q + 3, main + kSector * k + kSector / 2);
    if (flag) make_ecc_8_ECC2(q + 6, q - 8);
  }
}

// ---------------------------------------------------------------- image reads

bool MTKHeaderPages::MainAreaRead(FlashProgAPI* api, uint64_t base, uint64_t addr, UCHAR* out, ULONG n) const {
  while (n > 0) {
    const uint64_t page = addr / m_main;
    const ULONG off = ULONG(addr % m_main);
    const ULONG run = n < m_main - off ? n : m_main - off;
    const uint64_t offset = base + page * (m_main + m_spare) + off;
    if (offset > 0xFFFFFFFFull) return false;
    UCHAR* dst = out;
    if (api->ImageBufGet(ULONG(offset), &dst, run) < run) return false;
    if (dst != out) std::memmove(out, dst, run);
    out += run, addr += run, n -= run;
  }
  return true;
}

bool MTKHeaderPages::GetExtBlkData(FlashProgAPI* api, ULONG pages_per_blk, ULONG block, ULONG addr, UCHAR* out) const {
  if (!MainAreaRead(api, uint64_t(block) * (m_main + m_spare) * pages_per_blk, addr, out, kExHeaderBytes)) return false;
  if (m_word == 2)
    for (ULONG i = 0; i + 1 < kExHeaderBytes; i += 2) std::swap(out[i], out[i + 1]);
  return true;
}

// ---------------------------------------------------------------- mapping tables

MTKRemapRecord MTKRemapRecordMake(ULONG region, ULONG data_idx, ULONG group, ULONG slot, ULONG group_count) {
  const ULONG row = group_count ? slot / group_count : 0;
  return MTKRemapRecord{UCHAR(region), USHORT(data_idx), UCHAR(group), USHORT(row + 1), USHORT(row)};
}

ULONG MTKPatchMappingTable(UCHAR* page, ULONG main_bytes, ULONG table_bytes, ULONG q, ULONG region,
                           const MTKRemapRecord* records, ULONG count, ULONG socket, bool trace) {
  const uint64_t lo = uint64_t(q) * main_bytes;
  const uint64_t hi = lo + main_bytes;  // exclusive
  const uint64_t end = table_bytes < hi ? table_bytes : hi;
  ULONG patches = 0;
  auto put = [&](int64_t at, USHORT v) {
    if (at < int64_t(lo) || uint64_t(at) + 2 > end) return;
    UCHAR* p = page + (uint64_t(at) - lo);
    PutLE16(p, v);
    if (trace)
      dbgprintf("skt = %d, page_num = %d, remap_data_idx = %d, page_data_p = 0x%X%X\n", int(socket), int(q),
              int(uint64_t(at) - lo), p[0], p[1]);
    ++patches;
  };
  for (ULONG i = 0; i < count; ++i) {
    const MTKRemapRecord& r = records[i];
    if (r.region != region) continue;
    put(2 * int64_t(r.data_idx), r.row);
    put(int64_t(table_bytes) - int64_t(kTrailerBytes) + 2 * int64_t(r.group), r.next_row);
  }
  return patches;
}
