/*
 * Works out the expected device for a further group of schemes, each with a layout of its own,
 * from the plan's settings and image. An image can be held whole in the plan or be read page by
 * page through a source. Functions that go through the Plan helpers or PlanImagePage work with
 * either form, while those that use the image directly need it held whole. As in the other
 * references, -1 in a placement means no image block, and failed EXPECT checks are reported
 * without ending the function.
 */
#include "bbm/SchemeReferencesMisc.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/SchemeJobs.h"
#include "bbm/bbt/DpsImage.h"
#include "bbm/mpf/HumaxUbiImage.h"
#include "bbm/mpf/Bch4TableReference.h"
#include "tools/IMFile.h"
#include "tools/IceraReference.h"
#include "tools/MTKV310Reference.h"
#include "tools/MbbsReference.h"
#include "tools/PantechH9Reference.h"
#include "tools/PocketmoryReference.h"
#include "tools/ReplaceReference.h"
#include "tools/SkipMpfReference.h"

namespace rowref {

namespace {
uint32_t ValueOr(const sim::JobPlan& plan, const std::string& name, uint32_t otherwise) {
  const auto v = plan.values.find(name);
  return v == plan.values.end() ? otherwise : uint32_t(v->second);
}
// Counts the held image only; PlanBlocks also covers an image read through a source.
uint32_t ImageBlocks(const sim::JobPlan& plan) { return uint32_t(plan.image.size() / e2e::kBlockBytes); }
// "ALG_MBBS: Partition <n> Start/Length/Size" from partition 0 up to the first one not given.
template <class Partition>
std::vector<Partition> MbbsPartitions(const sim::JobPlan& plan) {
  std::vector<Partition> parts;
  for (unsigned n = 0; n < 16; ++n) {
    const std::string pre = "ALG_MBBS: Partition " + std::to_string(n);
    // Only a missing Start ends the list, so a partition after a gap is ignored; a missing Length
    // or Size is read as 0.
    if (!plan.values.count(pre + " Start")) break;
    parts.push_back({ValueOr(plan, pre + " Start", 0), ValueOr(plan, pre + " Length", 0), ValueOr(plan, pre + " Size", 0)});
  }
  return parts;
}
// The plan's image page by page, held whole or read through its source.
e2e::PageSource PlanPages(const sim::JobPlan& plan) {
  // Captures the plan by reference, so the returned source must not be used after the plan is
  // gone.
  return [&plan](uint32_t block, uint32_t page, uint8_t* out) { PlanImagePage(plan, block, page, out); };
}
uint32_t PlanBlocks(const sim::JobPlan& plan) {
  // With a source, the size comes from image_bytes instead of the held image.
  return uint32_t((plan.image_source ? plan.image_bytes : plan.image.size()) / e2e::kBlockBytes);
}
// A small image read whole.
e2e::Bytes PlanBytes(const sim::JobPlan& plan) {
  // Widened before multiplying so that the byte count is not cut to 32 bits.
  e2e::Bytes img(size_t(PlanBlocks(plan)) * e2e::kBlockBytes);
  // Page p is split into block and page: with 64 pages per block, page 130 is page 2 of block 2.
  for (uint32_t p = 0; p < PlanBlocks(plan) * e2e::kPages; ++p)
    PlanImagePage(plan, p / e2e::kPages, p % e2e::kPages, &img[size_t(p) * e2e::kPage]);
  return img;
}
}  // namespace

e2e::Device BlockForBlock(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  std::vector<long> image_of(e2e::kBlocks, -1);
  // Image block b goes to device block b with no look at the bad set, so no data is moved to
  // another block.
  for (uint32_t b : e2e::UsedBlocks(plan.image)) image_of[b] = long(b);
  return e2e::Placed(image_of, bad);
}

e2e::Device IceraLayout(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // Each setting falls back to the value already in s, so the model's own defaults hold for
  // whatever the plan leaves out.
  icref::Settings s;
  s.four_bit = plan.scheme == 0xf0;
  s.H = ValueOr(plan, "ICERA: Header Copies", s.H);
  s.B = ValueOr(plan, "ICERA: Boot Code Blocks", s.B);
  s.C = ValueOr(plan, "ICERA: Boot Code Copies", s.C);
  s.F = ValueOr(plan, "ICERA: Filesystem Start Block", s.F);
  s.max_bb_header = ValueOr(plan, "ICERA: Max BB in Header Area", s.max_bb_header);
  const char* const nth[5] = {"1st", "2nd", "3rd", "4th", "5th"};
  for (int p = 0; p < 5; ++p) {
    const std::string pre = std::string("ICERA: Filesystem ") + nth[p] + " Partition ";
    if (const auto v = plan.values.find(pre + "Blocks"); v != plan.values.end()) s.blocks[p] = int64_t(v->second);
    // Start Block is read for the 2nd to 5th partitions only; one given for the 1st is ignored.
    if (const auto v = plan.values.find(pre + "Start Block"); p > 0 && v != plan.values.end()) s.start[p] = int64_t(v->second);
  }
  return icref::Expected(s, e2e::PagesOf(plan.image), ImageBlocks(plan), bad);
}

e2e::Device PantechDrives(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // The three sizes are filled by position, in blocks; one that is not given counts as 0.
  const h9ref::Sizes z{ValueOr(plan, "Pantech_Skip: Boot and DMSS Size (in blocks)", 0),
                       ValueOr(plan, "Pantech_Skip: Data 1 Size (in blocks)", 0),
                       ValueOr(plan, "Pantech_Skip: Data 2 Size (in blocks)", 0)};
  // The programmed blocks: the part's 1,024 less its 20 bad blocks.
  return h9ref::Expected(z, bad, ImageBlocks(plan), e2e::kBlocks - 20);
}

e2e::Device PocketmoryBank(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // Zeroed first, and filled from index 1 to match the setting names, so index 0 stays 0.
  pmref::Layout l{};
  for (int n = 1; n <= 7; ++n) {
    const std::string pre = "PocketMory " + std::to_string(n) + " ";
    l.S[n] = ValueOr(plan, pre + "Start", 0);
    l.E[n] = ValueOr(plan, pre + "End", 0);
    l.L[n] = ValueOr(plan, pre + "Length", 0);
    EXPECT_EQ(ValueOr(plan, pre + "Option", 0), 0u) << "the reference serves one bank of one plane";
  }
  return pmref::Expected(l, bad, e2e::UsedBlocks(plan.image));
}

e2e::Device MbbsZones(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // Without settings, the two BBS partitions are 0 and 1.
  const mbbsref::Device d =
      mbbsref::Expect(MbbsPartitions<mbbsref::Partition>(plan), ValueOr(plan, "ALG_MBBS: BBS 0 partition", 0),
                      ValueOr(plan, "ALG_MBBS: BBS 1 partition", 1), bad, e2e::UsedBlocks(plan.image));
  return e2e::Placed(d.image_of, bad);
}

e2e::Device MbbsTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  bool fails = false;
  // Reads the same partition settings as MbbsZones, through the same template but into this
  // model's own type.
  return bch4ref::Expected(MbbsPartitions<bch4ref::Partition>(plan),
                           ValueOr(plan, "MBBS BCH4: Blocks Group for U-Boot", 3), bad, fails);
}

e2e::Device Imx51Tables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // The partitions in bytes: each keeps the blocks its Length reaches into, not its spare ones;
  // the blocks between partitions are kept, those after the last left out.
  const uint64_t B = uint64_t(e2e::kPages) * e2e::kMain;
  const uint32_t count = ValueOr(plan, "SMP Partition Number", 0);
  // Two flags per block, so that a partition's spare blocks can be told apart from blocks outside
  // the partitions.
  std::vector<bool> in_part(e2e::kBlocks, false), data(e2e::kBlocks, false);
  uint32_t end = 0;
  for (uint32_t n = 1; n <= count; ++n) {
    const std::string pre = "SMP Partition " + std::to_string(n) + " ";
    // Held in 64 bits so that rounding up start + length below cannot overflow.
    const uint64_t start = ValueOr(plan, pre + "Start", 0), last = ValueOr(plan, pre + "End", 0),
                   length = ValueOr(plan, pre + "Length", 0);
    // End is the last byte, included in the partition. With block size B, Start 4B, Length 2.5B
    // and End 10B - 1, blocks 4 to 9 belong to the partition; the rounded-up limit is 7, so 4 to 6
    // hold data and 7 to 9 are spare.
    for (uint64_t b = start / B; b <= last / B && b < e2e::kBlocks; ++b) {
      in_part[b] = true;
      data[b] = b < (start + length + B - 1) / B;
    }
    // One past the highest block reached so far, so the partitions may come in any order; in the
    // example above it becomes 10.
    end = std::max(end, uint32_t(last / B) + 1);
  }
  std::set<uint32_t> kept;
  // Without partitions end stays 0 and nothing is kept, even if the image holds data.
  for (uint32_t b : e2e::UsedBlocks(plan.image))
    if (data[b] || (!in_part[b] && b < end)) kept.insert(b);
  return dpsref::Imx51Device(kept, bad);
}

e2e::Device Mx31BootTable(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const sim::NandGeometry g = sim::ProductGeometry();
  const dpsref::Style st = dpsref::Mx31();
  // The boot table as the image holds it: the first pages of block D - 4 and their entries.
  std::vector<uint8_t> table(size_t(st.pages) * e2e::kPage);
  // The table must be read in full before the entries are decoded from it.
  for (uint32_t p = 0; p < st.pages; ++p) PlanImagePage(plan, g.blocks - 4, p, &table[size_t(p) * e2e::kPage]);
  std::vector<dpsimage::Entry> entries(16);
  // Each entry is two little-endian 32-bit words, at offsets 4 and 8 within it, located with the
  // style's shift.
  for (uint32_t i = 0; i < 16; ++i)
    entries[i] = {dpsimage::GetLe32(&table[dpsimage::EntryAt(i, 4, st.shift)]),
                  dpsimage::GetLe32(&table[dpsimage::EntryAt(i, 8, st.shift)])};
  return dpsref::Mx31Device(g, table, entries, 20, bad);
}

e2e::Device SamMsTable(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const e2e::Bytes img = PlanBytes(plan);
  // The model's device already has some pages set; the loop below fills in the others.
  e2e::Device d = replref::SamMs(e2e::PagesOf(img), e2e::UsedBlocks(img), bad, ValueOr(plan, "BB: max allowed", 20));
  // The data blocks' pages one page down, as the device holds them.
  const e2e::PageSource shifted = replref::SamMsShifted(e2e::PagesOf(img));
  // The page key uses image block b, not the device block. Pages already present are left alone,
  // otherwise the shifted data would overwrite what the model put there.
  for (const auto& [dev, b] : d.holds)
    for (uint32_t p = 0; p < e2e::kPages; ++p)
      if (!d.pages.count(b * e2e::kPages + p)) {
        e2e::Bytes page(e2e::kPage);
        shifted(b, p, page.data());
        d.pages[b * e2e::kPages + p] = page;
      }
  return d;
}

e2e::Device HumaxUbiTable(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // The table is taken from the first image page alone; the other pages are passed on as a source,
  // so a large image is not loaded whole.
  e2e::Bytes page0(e2e::kPage);
  PlanImagePage(plan, 0, 0, page0.data());
  return humaxref::Expected(humaxref::Table(page0.data()), bad, PlanPages(plan));
}

e2e::Device MtkV310EmptyFile(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // Only the block count is set, so Build yields a file without records, and the plan's image must
  // equal it byte for byte.
  imfile::File f;
  f.blocks = PlanBlocks(plan);
  const e2e::Bytes img = PlanBytes(plan);
  EXPECT_TRUE(img == f.Build()) << "the row's image is the IM file without records";
  return v310ref::Expected(f, img, bad);
}

e2e::Device SkipPartitionsOmap(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  smpref::Layout l{smpref::OMAP, {}, PlanBlocks(plan)};
  // Partitions count from 1. The same setting names are in bytes for Imx51Tables; here the values
  // go to the model as given.
  for (uint32_t n = 1; n <= ValueOr(plan, "SMP Partition Number", 0); ++n) {
    const std::string pre = "SMP Partition " + std::to_string(n) + " ";
    l.parts.push_back({ValueOr(plan, pre + "Start", 0), ValueOr(plan, pre + "End", 0), ValueOr(plan, pre + "Length", 0)});
  }
  const smpref::Expected x = smpref::Reference(l, bad);
  // If even one partition comes up short, the whole socket is expected to hold no data, including
  // partitions that fitted.
  return e2e::Placed(x.short_parts.empty() ? x.source : std::vector<long>(e2e::kBlocks, -1), bad);
}

}  // namespace rowref
