// What a device must hold after a job of an i.MX NFC partition scheme, worked out from the
// placement and table rules alone: data partitions skip their bad blocks, the table partition's
// blocks are placed from the top down, and page 0 of the top image block (and of the one below
// it, in layout A) is the socket's bad-block table with the controller's check bytes. The check
// bytes come from the codes, whose own tests hold them to known answers; the table bytes, their
// places and every other page are written out here.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "bbm/bbt/EccImx31.h"
#include "bbm/bbt/EccRsNfc.h"
#include "sim/SimNand.h"
#include "tools/E2EKit.h"

namespace nfcref {

const uint32_t kPage = sim::SimNand::kPageBytes;
const uint32_t kPages = sim::SimNand::kPagesPerBlock;
const uint32_t kBlocks = sim::SimNand::kBlocks;
const uint32_t kTop = kBlocks - 1;

// NO_TABLE: every partition skips its bad blocks and no page is built (MECC and IMX35 with
// "BBT Enabled", IECC).
enum Scheme { IMX_ECC, IMX35, IMX25, NO_TABLE };

struct Partition {
  uint32_t start, end, length;
};

// The 48 partition parameters; slots past the list are absent.
inline std::map<std::string, ULONG> Params(const std::vector<Partition>& parts) {
  std::map<std::string, ULONG> v;
  for (size_t i = 0; i < 16; ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1);
    const bool here = i < parts.size();
    v[n + " Start"] = here ? parts[i].start : 0xFFFFFFFFu;
    v[n + " End"] = here ? parts[i].end : 0xFFFFFFFFu;
    v[n + " Length"] = here ? parts[i].length : 0;
  }
  return v;
}

// The same as the runner's arguments, absent partitions as -1, as a user gives them.
inline std::vector<std::string> ParamArgs(const std::vector<Partition>& parts) {
  std::vector<std::string> args;
  for (const auto& v : Params(parts))
    args.insert(args.end(), {"--param", v.first + "=" + std::to_string(long(int32_t(v.second)))});
  return args;
}

// The image: every page different, and in IMX_ECC's image page 0 of the top block opens with
// the table's placeholder "Bbt0", 01, FF.
inline void ImagePage(Scheme scheme, uint32_t b, uint32_t p, uint8_t* out) {
  for (uint32_t i = 0; i < kPage; ++i) out[i] = jobimage::Byte(b, p, i);
  if (scheme == IMX_ECC && b == kTop && p == 0) {
    const uint8_t head[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
    std::copy(head, head + 6, out);
  }
}

struct Device {
  std::string fail_line;                // the line that fails the socket at power-up; "" passes
  std::map<uint32_t, uint32_t> holds;   // device block -> image block
  std::map<uint32_t, std::vector<uint8_t>> pages;  // image page (block x 64 + page) -> built bytes
  std::set<uint32_t> erased_pages;      // image pages the scheme hands out erased
  uint32_t main_at = kTop;              // where the main table went
};

// What the device must hold for the kit: built pages, image pages where the reference puts
// them, factory marks on the bad blocks, erased bytes everywhere else.
inline e2e::Device DeviceOf(const Device& want, const std::set<uint32_t>& bad) {
  e2e::Device d;
  d.bad = bad;
  d.holds = want.holds;
  d.pages = want.pages;
  d.erased_pages = want.erased_pages;
  return d;
}

inline std::string Format(const char* fmt, int a, int b, int c = 0) {
  char line[96];
  std::snprintf(line, sizeof line, fmt, a, b, c);
  return line;
}

// Two bits a block at table byte b / 4, cleared for each bad block; layout A keeps the 16
// spare bytes of unit 0 free (no block of this part lands past them).
inline void ClearBits(std::vector<uint8_t>& page, uint32_t first, const std::set<uint32_t>& bad) {
  static const uint8_t kMask[4] = {0xFC, 0xF3, 0xCF, 0x3F};
  for (uint32_t b : bad) page[first + b / 4] &= kMask[b % 4];
}

// A page of FF with the main ("Bbt0") or mirror ("1tbB") signature and version 01 at page byte
// `at`, and the bad blocks' two bits cleared from byte 0 on.
inline std::vector<uint8_t> SignedTable(bool main, uint32_t at, const std::set<uint32_t>& bad) {
  std::vector<uint8_t> page(kPage, 0xFF);
  const uint8_t sig[2][4] = {{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}};
  std::copy(sig[main ? 0 : 1], sig[main ? 0 : 1] + 4, page.begin() + at);
  page[at + 4] = 0x01;
  ClearBits(page, 0, bad);
  return page;
}

// On a 16-bit part (wide) the bytes of every 16-bit word are exchanged before the check bytes.
inline std::vector<uint8_t> TableA(bool main, const std::set<uint32_t>& bad, bool wide = false) {
  std::vector<uint8_t> page = SignedTable(main, 512, bad);
  if (wide)
    for (size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
  ComputeNFC_ECC(page.data(), page.data() + 519, 0);
  ComputeNFC_ECC(page.data(), page.data() + 528 + 519, 528);
  return page;
}

// The "MPF MECC" unit code, from its definition: x the XOR of the 512 bytes; E and O 12-bit
// words, bits 0 to 2 the parities of x AND 55, 33, 0F (E) and AA, CC, F0 (O), bit k + 3 the parity
// of the bytes whose index has bit k clear (E) or set (O); then NOT(O >> 8), NOT O, NOT(E >> 8),
// NOT E.
inline std::vector<uint8_t> MeccCode(const uint8_t* d) {
  auto parity = [](unsigned v) { return unsigned(__builtin_popcount(v) & 1); };
  unsigned x = 0;
  for (int i = 0; i < 512; ++i) x ^= d[i];
  unsigned e = parity(x & 0x55) | parity(x & 0x33) << 1 | parity(x & 0x0F) << 2;
  unsigned o = parity(x & 0xAA) | parity(x & 0xCC) << 1 | parity(x & 0xF0) << 2;
  for (unsigned k = 0; k < 9; ++k) {
    unsigned pe = 0, po = 0;
    for (unsigned i = 0; i < 512; ++i) ((i >> k) & 1 ? po : pe) ^= parity(d[i]);
    e |= pe << (k + 3);
    o |= po << (k + 3);
  }
  return {uint8_t(~(o >> 8)), uint8_t(~o), uint8_t(~(e >> 8)), uint8_t(~e)};
}

// Layout A with "MPF MECC"'s code: units 0 and 1 carry it at their spare bytes 7 to 10.
inline std::vector<uint8_t> TableAMecc(bool main, const std::set<uint32_t>& bad) {
  std::vector<uint8_t> page = SignedTable(main, 512, bad);
  for (uint32_t u = 0; u < 2; ++u) {
    const std::vector<uint8_t> code = MeccCode(page.data() + 528 * u);
    std::copy(code.begin(), code.end(), page.begin() + 528 * u + 519);
  }
  return page;
}

// Layout D, built over the image's page 0 of the top block (its bytes past the check bytes kept).
inline std::vector<uint8_t> TableD(const std::set<uint32_t>& bad, const uint8_t* image_page) {
  std::vector<uint8_t> page(image_page, image_page + kPage);
  std::fill(page.begin(), page.begin() + 512, 0xFF);
  const uint8_t sig[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
  std::copy(sig, sig + 6, page.begin() + 512);
  ClearBits(page, 0, bad);
  const ULONG e = make_ecc_512byte(page.data()), f = make_ecc_3byte(page.data() + 512);
  page[518] = uint8_t(e), page[519] = uint8_t(e >> 8), page[520] = uint8_t(e >> 16);
  page[521] = uint8_t(f), page[522] = uint8_t(f >> 8);
  return page;
}

// The same over the placeholder page of the tests' image.
inline std::vector<uint8_t> TableD(const std::set<uint32_t>& bad) {
  std::vector<uint8_t> page(kPage);
  ImagePage(IMX_ECC, kTop, 0, page.data());
  return TableD(bad, page.data());
}

// Highest good block at or below `at` and not below `floor`; -1 when none.
inline long HighestGood(const std::set<uint32_t>& bad, long at, long floor) {
  while (at >= floor && bad.count(uint32_t(at))) --at;
  return at >= floor ? at : -1;
}

// Socket number `socket` (1-4) with factory bad blocks `bad`; the last partition holds the tables.
inline Device Expect(Scheme scheme, const std::vector<Partition>& parts, const std::set<uint32_t>& bad, int socket) {
  Device d;
  const size_t last = parts.size() - 1;
  const char* not_enough =
      scheme == IMX25 ? "Not enough blocks in part %d on DUT%d \n" : "Not enough blocks in partition %d on DUT%d \n";
  for (size_t j = 0; j < parts.size(); ++j) {
    const Partition& p = parts[j];
    uint32_t count = 0;
    for (uint32_t b : bad) count += b >= p.start && b <= p.end;
    if (count > p.end - p.start + 1 - p.length && d.fail_line.empty())
      d.fail_line = Format(not_enough, int(j), socket);
    if (j == last && scheme != NO_TABLE) continue;
    uint32_t dev = p.start;
    for (uint32_t img = p.start; img < p.start + p.length; ++img, ++dev) {
      while (bad.count(dev)) ++dev;
      d.holds[dev] = img;
    }
  }
  if (scheme == NO_TABLE) {
    if (!d.fail_line.empty()) d.holds.clear();
    return d;
  }
  const Partition& t = parts[last];
  uint32_t t_bad = 0;
  for (uint32_t b : bad) t_bad += b >= t.start && b <= t.end;
  const std::string too_many = Format(scheme == IMX25 ? "Too many bad (%d) blocks in part %d on DUT%d"
                                                      : "Too many bad (%d) blocks in partition %d on DUT%d",
                                      int(t_bad), int(last), socket);
  // The image blocks of the table partition the scheme programs, top first.
  std::set<uint32_t, std::greater<uint32_t>> flagged;
  if (scheme != IMX35)
    for (uint32_t k = 0; k < t.length; ++k) flagged.insert(t.start + k);
  if (scheme != IMX_ECC)
    for (uint32_t k = 0; k < t.length; ++k) flagged.insert(t.end - k);
  if (scheme == IMX25) {
    // The last four from the top, each at most four blocks down; the rest stay where they are.
    long below = kBlocks;
    for (uint32_t img = kTop; img + 4 > kTop; --img) {
      const long dev = HighestGood(bad, std::min<long>(img, below - 1), 0);
      if (dev < 0 || long(img) - dev > 4) {
        if (d.fail_line.empty()) d.fail_line = too_many;
        break;
      }
      d.holds[uint32_t(dev)] = img;
      below = dev;
    }
    for (uint32_t img : flagged)
      if (img + 4 <= kTop) d.holds[img] = img;
  } else {
    // The main table from End down, then every other flagged block, each below the one before.
    long below = long(t.end) + 1;
    flagged.insert(kTop);
    for (uint32_t img : flagged) {
      const long dev = HighestGood(bad, std::min<long>(img == kTop ? t.end : img, below - 1), t.start);
      if (dev < 0) {
        if (d.fail_line.empty()) d.fail_line = too_many;
        break;
      }
      d.holds[uint32_t(dev)] = img;
      below = dev;
    }
  }
  for (const auto& h : d.holds)
    if (h.second == kTop) d.main_at = h.first;
  if (!d.fail_line.empty()) {
    d.holds.clear();
    return d;
  }
  if (scheme == IMX_ECC) {
    d.pages[kTop * kPages] = TableD(bad);
    return d;
  }
  d.pages[kTop * kPages] = TableA(true, bad);
  d.pages[(kTop - 1) * kPages] = TableA(false, bad);
  if (scheme == IMX25)
    for (uint32_t img : {kTop - 1, kTop})
      for (uint32_t p = 1; p < kPages; ++p) d.erased_pages.insert(img * kPages + p);
  return d;
}

// ---------------------------------------------------------------- the partition schemes with
// the single-page table (layout C), the U-Boot tables (layout B) and the controller's mark.

// Layout C: table byte t at page byte t, "Bbt0" 01 at 512 (on a 16-bit part each 16-bit word of
// the signature exchanged: 62 42 30 74 FF 01), FF up to the check bytes of unit 0 at 519.
inline std::vector<uint8_t> TableC(const std::set<uint32_t>& bad, bool wide = false) {
  std::vector<uint8_t> page = SignedTable(true, 512, bad);
  if (wide) {
    const uint8_t sig16[6] = {'b', 'B', '0', 't', 0xFF, 0x01};
    std::copy(sig16, sig16 + 6, page.begin() + 512);
  }
  ComputeNFC_ECC(page.data(), page.data() + 519, 0);
  return page;
}

// Layout B: built linear (table from byte 0, signature, version and FF FF at spare byte 0),
// written here straight in the controller's unit order: unit u holds main bytes 512u to
// 512u + 511 and spare bytes 16u to 16u + 15, its check bytes at its bytes 519 to 527.
inline std::vector<uint8_t> TableB(bool main, const std::set<uint32_t>& bad) {
  const std::vector<uint8_t> linear = SignedTable(main, 2048, bad);
  std::vector<uint8_t> units(kPage);
  for (uint32_t u = 0; u < 4; ++u) {
    std::copy(linear.begin() + 512 * u, linear.begin() + 512 * u + 512, units.begin() + 528 * u);
    std::copy(linear.begin() + 2048 + 16 * u, linear.begin() + 2048 + 16 * u + 16, units.begin() + 528 * u + 512);
    ComputeNFC_ECC(units.data(), units.data() + 528 * u + 519, int(528 * u));
  }
  return units;
}

// A device block as the scan must see it bad through the controller's mark rule: pages 0 and 1
// with spare bytes 0 and 53 (page bytes 2048 and 2101) cleared, the rest erased.
inline std::vector<std::vector<uint8_t>> MarkedBad() {
  std::vector<std::vector<uint8_t>> pages(kPages, std::vector<uint8_t>(kPage, 0xFF));
  for (uint32_t p = 0; p < 2; ++p) pages[p][2048] = pages[p][2101] = 0x00;
  return pages;
}
// The same block after the first program operation filled its pages 0 and 1 with zeros.
inline std::vector<std::vector<uint8_t>> ZeroFilled() {
  std::vector<std::vector<uint8_t>> pages(kPages, std::vector<uint8_t>(kPage, 0xFF));
  for (uint32_t p = 0; p < 2; ++p) std::fill(pages[p].begin(), pages[p].end(), 0x00);
  return pages;
}

// A device for the schemes that find bad blocks by the controller's mark: a passing socket's bad
// blocks filled with zeros, a failed socket's left with their marks.
inline e2e::Device WithMarkedBad(e2e::Device d, bool passed) {
  for (uint32_t b : d.bad) d.kept[b] = passed ? ZeroFilled() : MarkedBad();
  d.bad.clear();
  return d;
}

// Every present partition keeps its data blocks in order and skips the bad blocks inside it; a
// partition with more bad blocks than End - Start + 1 - Length fails the socket (the first such
// one names the line). Image block -> device block in `holds` (device -> image).
inline Device ExpectSkipping(const std::vector<Partition>& parts, const std::set<uint32_t>& bad, int socket) {
  Device d;
  for (size_t j = 0; j < parts.size(); ++j) {
    const Partition& p = parts[j];
    uint32_t count = 0;
    for (uint32_t b : bad) count += b >= p.start && b <= p.end;
    if (count > p.end - p.start + 1 - p.length && d.fail_line.empty())
      d.fail_line = Format("Not enough blocks in partition %d on DUT%d \n", int(j), socket);
    uint32_t dev = p.start;
    for (uint32_t img = p.start; img < p.start + p.length; ++img, ++dev) {
      while (bad.count(dev)) ++dev;
      d.holds[dev] = img;
    }
  }
  return d;
}

// "Multi-Partition w NFC an BBT": the partitions skip; page 0 of every programmed block of the
// last partition is the socket's layout-C table, unless there is one partition only.
inline Device ExpectLinBBT(const std::vector<Partition>& parts, const std::set<uint32_t>& bad, int socket) {
  Device d = ExpectSkipping(parts, bad, socket);
  if (!d.fail_line.empty()) {
    d.holds.clear();
    return d;
  }
  if (parts.size() < 2) return d;
  const Partition& t = parts.back();
  for (uint32_t img = t.start; img < t.start + t.length; ++img) d.pages[img * kPages] = TableC(bad);
  return d;
}

// "Multiple Partition Uboot": the partitions skip; the last two blocks hold the mirror and the
// main table in page 0, their other pages erased; a bad block among the last four fails the
// socket (by its index 0-3, the first such block).
inline Device ExpectUboot(const std::vector<Partition>& parts, const std::set<uint32_t>& bad, int socket) {
  Device d = ExpectSkipping(parts, bad, socket);
  if (d.fail_line.empty())
    for (uint32_t b : bad)
      if (b + 4 >= kBlocks) {
        d.fail_line = Format("Device failed due to bad block in table area: skt:%d blkNum:%d", 4 - socket, int(b));
        break;
      }
  if (!d.fail_line.empty()) {
    d.holds.clear();
    return d;
  }
  for (uint32_t img : {kTop - 1, kTop}) {
    d.holds[img] = img;
    d.pages[img * kPages] = TableB(img == kTop, bad);
    for (uint32_t p = 1; p < kPages; ++p) d.erased_pages.insert(img * kPages + p);
  }
  return d;
}

}  // namespace nfcref
