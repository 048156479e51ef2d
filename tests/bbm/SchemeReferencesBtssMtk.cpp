/*
 * Works out the expected device for partitioned schemes, mostly in two steps: place the image
 * blocks, then lay the scheme's own pages or erased pages over that placement. Those page entries
 * are keyed by image page, that is image block times pages per block plus page, and the block
 * placement decides where they land on the device. A socket that the BTSS or MTK layouts fail
 * returns early, with its bad blocks but no data or scheme pages. The EXPECT checks guard the
 * cases the models cover; they record a test failure but do not stop the function.
 */
#include "bbm/SchemeReferencesBtssMtk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/SchemeReferences.h"
#include "tools/MTKReference.h"
#include "tools/MixedStyleReference.h"
#include "tools/MonahansFx41Reference.h"
#include "tools/MonahansOracle.h"
#include "tools/MpfReference.h"
#include "tools/MtdXorReference.h"

namespace rowref {

namespace {
uint32_t ImageBlocks(const sim::JobPlan& plan) { return uint32_t(plan.image.size() / e2e::kBlockBytes); }

// Returns the fallback only when the name is missing; a setting present with value 0 comes back as
// 0.
ULONG ValueOr(const sim::JobPlan& plan, const std::string& name, ULONG absent) {
  const auto v = plan.values.find(name);
  return v == plan.values.end() ? absent : v->second;
}

// The 16 "QMP Partition" settings of the plan.
std::vector<mpfref::Partition> QmpParts(const sim::JobPlan& plan) {
  // A missing partition becomes kAbsent with length 0 instead of throwing, so a plan may name
  // fewer than 16.
  std::vector<mpfref::Partition> parts(16);
  for (size_t n = 0; n < parts.size(); ++n) {
    const std::string pre = "QMP Partition " + std::to_string(n + 1);
    parts[n] = {uint32_t(ValueOr(plan, pre + " Start", mpfref::kAbsent)),
                uint32_t(ValueOr(plan, pre + " End", mpfref::kAbsent)), uint32_t(ValueOr(plan, pre + " Length", 0))};
  }
  return parts;
}
}  // namespace

e2e::Device HarmanValidPages(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  // This placement reads its settings with at(), so the plan must name all 16 partitions here,
  // although QmpParts below would accept gaps.
  e2e::Device d = QmpPartitions(plan, bad, socket);
  const std::vector<mpfref::Partition> parts = QmpParts(plan);
  // Counts up to the first absent Start; a partition after a gap is not looked at.
  size_t used = 0;
  while (used < parts.size() && parts[used].start != mpfref::kAbsent) ++used;
  for (size_t j = 4; j < used; ++j) {
    const mpfref::Partition& p = parts[j];
    // An empty partition has no last block, and length - 1 would wrap around.
    if (!p.length) continue;
    // Start 100 and Length 10 give 109, the last block that holds data.
    const uint32_t last = p.start + p.length - 1;
    if (last >= ImageBlocks(plan)) continue;
    // Unsigned: a count that ends before the last block leaves all of it.
    const uint32_t r = uint32_t(plan.values.at("QMP Partition " + std::to_string(j + 1) + " validpagecnt")) -
                       (p.length - 1) * e2e::kPages;
    // Erasing begins at r + 1, so page r itself keeps its data: r = 12 erases pages 13 to 63. When
    // the subtraction wrapped, r is not below kPages and the loop body never runs.
    for (uint32_t page = r + 1; r < e2e::kPages && page < e2e::kPages; ++page) d.erased_pages.insert(last * e2e::kPages + page);
  }
  return d;
}

e2e::Device BtssListPages(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const mpfref::Device want = mpfref::Expect(QmpParts(plan), bad, e2e::kBlocks, ImageBlocks(plan), 20);
  // Returns before the list and status pages are added, so a failed socket is expected to carry
  // neither.
  if (want.Fails()) return e2e::Placed(std::vector<long>(e2e::kBlocks, -1), bad);
  std::vector<long> image_of = want.image_of;
  // Overrides whatever the partitions put on device block 0, so that the four pages set below,
  // which belong to image block 0, land there.
  image_of[0] = 0;
  e2e::Device d = e2e::Placed(image_of, bad);
  // Copied from an ordered set, so the list is in ascending block order.
  const std::vector<uint32_t> list(bad.begin(), bad.end());
  // The three pages are identical copies of the same list.
  for (uint32_t p = 0; p < 3; ++p) d.pages[p] = mpfref::btss::ListPage(list);
  d.pages[3] = mpfref::btss::StatusPage(list.size());
  return d;
}

e2e::Device MonahansFx41Mix(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  const uint32_t mon = uint32_t(ValueOr(plan, "MONFX41_MIX: Monahans blocks", 6));
  // The default follows the other setting: with neither given, mon is 6 and the pool 5 blocks.
  const uint32_t res = uint32_t(ValueOr(plan, "MON: Number of Reserved blocks", mon - 1));
  // With "Spare area" 1 the table page carries the Hamming check bytes.
  const ULONG spare = ValueOr(plan, "Spare area", 0);
  EXPECT_LE(spare, 1u) << "the reference knows the table page without and with the Hamming check bytes";
  // Any value other than 0 selects the Hamming bytes; a value above 1 has already been reported by
  // the check above.
  return mixfxref::Mix(plan.image, bad, socket, mon, res, spare ? monoracle::Hamming6 : nullptr).dev;
}

namespace {
const uint32_t kUnused = 0xFFFFFFFFu;  // the Start of a partition the job leaves out

// The image page, or an erased one past the image's end.
e2e::Bytes PageOr(const sim::JobPlan& plan, uint32_t block, uint32_t page) {
  // The MTK functions count a partition's Start block as programmed even without image data, so a
  // page they build may have no image page behind it.
  return block < ImageBlocks(plan) ? e2e::ImagePage(plan.image, block, page) : e2e::Bytes(e2e::kPage, 0xFF);
}
// The blocks of the programmed image blocks by skip placement from `first` on: image block b on
// the (b - first + 1)-th good block; more bad blocks than the part's 20 fail the socket.
struct MtkCode {
  bool ok = true;
  std::map<uint32_t, uint32_t> map;  // image block -> device block
  e2e::Device dev;
  MtkCode(const std::set<uint32_t>& bad, const std::set<uint32_t>& programmed, uint32_t first) {
    dev.bad = bad;
    // Exactly 20 bad blocks still pass. The bad set is stored before this test, so a failed device
    // shows its bad blocks and holds nothing.
    if (bad.size() > 20) {
      ok = false;
      return;
    }
    // Maps blocks that are not programmed too, since the header and list pages may name them. With
    // first 0 and block 2 bad, image blocks 0, 1, 2 go to device blocks 0, 1, 3.
    for (uint32_t b = first; b < e2e::kBlocks; ++b) map[b] = mtkref::Skip(bad, 0, b - first);
    // Stored the other way round, device block to image block. A programmed block below first is
    // not in the map and makes at() throw, so callers must remove such blocks beforehand.
    for (uint32_t b : programmed) dev.holds[map.at(b)] = b;
  }
  // Gives 0 for a block outside the map, the same value an unfilled table entry has.
  uint32_t At(uint32_t b) const { return map.count(b) ? map.at(b) : 0; }
};
}  // namespace

e2e::Device MtkFdmCode(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // Scheme 0x9d reads "MRFlag" where the other reads "MFlag", allows the "RESB" tag and needs two
  // more settings.
  const bool fdm45 = plan.scheme == 0x9d;
  struct Part {
    uint32_t start, size, code, flag;
  };
  std::vector<Part> parts;
  for (unsigned n = 1; n <= 16; ++n) {
    const std::string pre = "MTK Partition " + std::to_string(n);
    // All 16 partitions must be in the plan; an unused one is marked by its Start, not by being
    // left out.
    parts.push_back({uint32_t(plan.values.at(pre + " Start")), uint32_t(plan.values.at(pre + " Size")),
                     uint32_t(plan.values.at(pre + " CodeFlag")),
                     uint32_t(plan.values.at(pre + (fdm45 ? " MRFlag" : " MFlag")))});
    EXPECT_TRUE(parts.back().code != 0 || parts.back().start == kUnused)
        << "the reference knows the code partitions without a file system";
  }
  if (fdm45) {
    EXPECT_TRUE(plan.values.at("Feature set") & 1) << "the reference knows the code blocks by skip placement";
    EXPECT_NE(plan.values.at("Version"), 2u) << "the reference knows the first spare writer";
  }
  // Without a file system the code partitions are the leading ones with CodeFlag 1.
  uint32_t code = 0;
  while (code < parts.size() && parts[code].code == 1) ++code;
  std::set<uint32_t> programmed = e2e::UsedBlocks(plan.image);
  for (uint32_t k = 0; k < code; ++k) {
    // The Start block counts as programmed even when its image block is empty, because a page
    // built below can be written into it.
    programmed.insert(parts[k].start);
    EXPECT_NE(parts[k].flag, 1u) << "the reference knows no block-table pages";
  }
  MtkCode c(bad, programmed, 0);
  if (!c.ok) return c.dev;
  // Starts from the image's own page; the header goes in first and the spare last, so the spare
  // writer sees the finished page.
  e2e::Bytes boot = PageOr(plan, 0, 0);
  uint32_t header[6];
  // Entries stay inside partition 0: with Size 4, blocks 1 to 3 get their device blocks and the
  // other three entries are 0.
  for (uint32_t k = 1; k <= 6; ++k) header[k - 1] = k < parts[0].size ? c.At(k) : 0;
  mtkref::BootHeader(boot, header);
  mtkref::SpareV1(boot, false, 0, false);
  c.dev.pages[0] = boot;
  // Form A: partitions 2 to 11 (index 1 on), the tags by their flags.
  uint32_t blocks[10] = {};
  std::string tags[10];
  // Entry k describes parts[k + 1], as partition 0 is not listed. Entries past the code partitions
  // keep block 0, but their flags can still set a tag.
  for (uint32_t k = 0; k < 10; ++k) {
    const uint32_t p = k + 1;
    if (p < code) blocks[k] = c.At(parts[p].start);
    if (parts[p].flag == 1) tags[k] = "ENFB";
    if (fdm45 && parts[p].flag == 2) tags[k] = "RESB";
  }
  e2e::Bytes list = PageOr(plan, parts[1].start, e2e::kPages - 1);
  // The count leaves out the first partition, matching the shift by one in the entries.
  mtkref::ListPage(list, blocks, tags, code - 1);
  mtkref::SpareV1(list, false, 0, false);
  c.dev.pages[parts[1].start * e2e::kPages + e2e::kPages - 1] = list;
  return c.dev;
}

e2e::Device MtkWctCode(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // Both low bits must be set; higher bits are ignored.
  EXPECT_EQ(plan.values.at("Feature set") & 3, 3u) << "the reference knows feature mode 3";
  EXPECT_EQ(ValueOr(plan, "FielSystem Start Block", kUnused), kUnused)
      << "the reference knows the code area without a file system";
  // A missing version counts as 0 and uses the first spare writer.
  const bool v2 = ValueOr(plan, "ECC Version", 0) == 2;
  const uint32_t n = uint32_t(plan.values.at("Max Partitions"));
  EXPECT_GE(n, 2u);
  // Filled to 16 entries whatever n is, so the loop over ten list entries below can read attr past
  // the last partition and find 0. The arrays also limit n to 16.
  std::vector<uint32_t> start(16, kUnused), size(16, 0), attr(16, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const std::string pre = "MTK Partition " + std::to_string(i);
    start[i] = uint32_t(plan.values.at(pre + " Start"));
    size[i] = uint32_t(plan.values.at(pre + " Size"));
    attr[i] = uint32_t(ValueOr(plan, pre + " Attribute", 0));
    EXPECT_TRUE(i < 2 || !(attr[i] & 1)) << "the reference knows no block-table pages";
  }
  // The header blocks before partition 0 are not programmed, nor the blocks after each
  // partition's data up to the next one's Start (the last one's: the device end); each
  // partition's Start is.
  std::set<uint32_t> programmed;
  // With Start 10, Size 5 and the next Start 20, image blocks 15 to 19 are dropped. The test
  // compares neighbours, so it relies on partitions in ascending order.
  for (uint32_t b : e2e::UsedBlocks(plan.image)) {
    bool out = b < start[0];
    for (uint32_t i = 0; i < n; ++i)
      out = out || (b >= start[i] + size[i] && b < (i + 1 < n ? start[i + 1] : e2e::kBlocks));
    if (!out) programmed.insert(b);
  }
  // Runs after the filter, so a Start block is programmed even if it is empty or its partition has
  // Size 0.
  for (uint32_t i = 0; i < n; ++i) programmed.insert(start[i]);
  // Placement counts from partition 0, so its first block goes to the first good device block and
  // not to its own number.
  MtkCode c(bad, programmed, start[0]);
  if (!c.ok) return c.dev;
  auto spare = [&](e2e::Bytes& page) { v2 ? mtkref::SpareV2(page, false) : mtkref::SpareV1(page, false, 0, false); };
  e2e::Bytes boot = PageOr(plan, start[0], 0);
  uint32_t header[6];
  // Entries stop at the next partition: Starts of 2 and 5 fill the entries for blocks 3 and 4 and
  // leave 0 in the rest.
  for (uint32_t k = 1; k <= 6; ++k) header[k - 1] = start[0] + k < start[1] ? c.At(start[0] + k) : 0;
  mtkref::BootHeader(boot, header);
  spare(boot);
  c.dev.pages[start[0] * e2e::kPages] = boot;
  // Mode 3: partitions 1 to 10, n - 1 of them counted; attribute 0x08 also puts its block in
  // entry 0, the last such partition winning.
  uint32_t blocks[10] = {};
  std::string tags[10];
  for (uint32_t k = 0; k < 10; ++k) {
    const uint32_t p = k + 1;
    if (p < n) blocks[k] = c.At(start[p]);
    // The lowest bit wins when both bits are set.
    if (attr[p] & 1) tags[k] = "ENFB";
    else if (attr[p] & 2) tags[k] = "RESB";
  }
  // Must follow the loop above, which also writes entry 0.
  for (uint32_t p = 1; p < n && p <= 10; ++p)
    if (attr[p] & 8) blocks[0] = c.At(start[p]);
  e2e::Bytes list = PageOr(plan, start[1], e2e::kPages - 1);
  mtkref::ListPage(list, blocks, tags, n - 1);
  spare(list);
  c.dev.pages[start[1] * e2e::kPages + e2e::kPages - 1] = list;
  return c.dev;
}

// Unused partitions are dropped but later ones still count, so parts may hold fewer than 16. A
// partition with a Start must also have End and Length. Only the low 16 bits choose the style: an
// Attribute of 0x10002 is style 2.
e2e::Device MixedStylePartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  std::vector<mixedref::Part> parts;
  for (unsigned n = 1; n <= 16; ++n) {
    const std::string pre = "QMP Partition " + std::to_string(n);
    const auto start = plan.values.find(pre + " Start");
    if (start == plan.values.end() || start->second == mpfref::kAbsent) continue;
    // Style 2 by the attribute's low half; no attribute, style 1.
    const uint32_t style = (ValueOr(plan, pre + " Attribute", 1) & 0xFFFF) == 2 ? 2 : 1;
    parts.push_back({uint32_t(start->second), uint32_t(plan.values.at(pre + " End")),
                     uint32_t(plan.values.at(pre + " Length")), style});
  }
  const mixedref::Device want = mixedref::Expect(parts, bad, ImageBlocks(plan));
  e2e::Device d = e2e::Placed(want.image_of, bad);
  // The map page is built from the block's own first image page, or an erased one past the image's
  // end, and takes that page's place.
  for (uint32_t b : want.map_blocks)
    d.pages[b * e2e::kPages] = mixedref::MapPage(
        bad, b, b < ImageBlocks(plan) ? e2e::ImagePage(plan.image, b, 0) : e2e::Bytes(e2e::kPage, 0xFF));
  return d;
}

e2e::Device MtdPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  std::vector<mtdxorref::MtdPart> parts(32);
  // Up to 32 partitions, numbered from 0; a missing Start or size becomes kNone, so the plan need
  // not list them all.
  for (size_t n = 0; n < parts.size(); ++n) {
    const std::string pre = "Partition " + std::to_string(n);
    parts[n] = {uint32_t(ValueOr(plan, pre + " Physical Start", mtdxorref::kNone)),
                uint32_t(ValueOr(plan, pre + " Data Size", mtdxorref::kNone))};
  }
  return e2e::Placed(mtdxorref::Mtd(parts, bad, ImageBlocks(plan)).image_of, bad);
}

e2e::Device XorPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  std::vector<mtdxorref::QmpPart> parts;
  // Copies the used partitions in order, closing any gaps between them.
  for (const mpfref::Partition& p : QmpParts(plan))
    if (p.start != mpfref::kAbsent) parts.push_back({p.start, p.end, p.length});
  return e2e::Placed(mtdxorref::Xor(parts, bad, ImageBlocks(plan)).image_of, bad);
}

}  // namespace rowref
