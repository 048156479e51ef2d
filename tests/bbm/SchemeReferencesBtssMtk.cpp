#include "bbm/SchemeReferencesBtssMtk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/SchemeReferences.h"
#include "tools/MixedStyleReference.h"
#include "tools/MonahansFx41Reference.h"
#include "tools/MonahansOracle.h"
#include "tools/MpfReference.h"
#include "tools/MtdXorReference.h"

namespace rowref {

namespace {
uint32_t ImageBlocks(const sim::JobPlan& plan) { return uint32_t(plan.image.size() / e2e::kBlockBytes); }

ULONG ValueOr(const sim::JobPlan& plan, const std::string& name, ULONG absent) {
  const auto v = plan.values.find(name);
  return v == plan.values.end() ? absent : v->second;
}

// The 16 "QMP Partition" settings of the plan.
std::vector<mpfref::Partition> QmpParts(const sim::JobPlan& plan) {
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
  e2e::Device d = QmpPartitions(plan, bad, socket);
  const std::vector<mpfref::Partition> parts = QmpParts(plan);
  size_t used = 0;
  while (used < parts.size() && parts[used].start != mpfref::kAbsent) ++used;
  for (size_t j = 4; j < used; ++j) {
    const mpfref::Partition& p = parts[j];
    if (!p.length) continue;
    const uint32_t last = p.start + p.length - 1;
    if (last >= ImageBlocks(plan)) continue;
    // Unsigned: a count that ends before the last block leaves all of it.
    const uint32_t r = uint32_t(plan.values.at("QMP Partition " + std::to_string(j + 1) + " validpagecnt")) -
                       (p.length - 1) * e2e::kPages;
    for (uint32_t page = r + 1; r < e2e::kPages && page < e2e::kPages; ++page) d.erased_pages.insert(last * e2e::kPages + page);
  }
  return d;
}

e2e::Device BtssListPages(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const mpfref::Device want = mpfref::Expect(QmpParts(plan), bad, e2e::kBlocks, ImageBlocks(plan), 20);
  if (want.Fails()) return e2e::Placed(std::vector<long>(e2e::kBlocks, -1), bad);
  std::vector<long> image_of = want.image_of;
  image_of[0] = 0;
  e2e::Device d = e2e::Placed(image_of, bad);
  const std::vector<uint32_t> list(bad.begin(), bad.end());
  for (uint32_t p = 0; p < 3; ++p) d.pages[p] = mpfref::btss::ListPage(list);
  d.pages[3] = mpfref::btss::StatusPage(list.size());
  return d;
}

e2e::Device MonahansFx41Mix(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  const uint32_t mon = uint32_t(ValueOr(plan, "MONFX41_MIX: Monahans blocks", 6));
  const uint32_t res = uint32_t(ValueOr(plan, "MON: Number of Reserved blocks", mon - 1));
  // With "Spare area" 1 the table page carries the Hamming check bytes.
  const ULONG spare = ValueOr(plan, "Spare area", 0);
  EXPECT_LE(spare, 1u) << "the reference knows the table page without and with the Hamming check bytes";
  return mixfxref::Mix(plan.image, bad, socket, mon, res, spare ? monoracle::Hamming6 : nullptr).dev;
}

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
  for (uint32_t b : want.map_blocks)
    d.pages[b * e2e::kPages] = mixedref::MapPage(
        bad, b, b < ImageBlocks(plan) ? e2e::ImagePage(plan.image, b, 0) : e2e::Bytes(e2e::kPage, 0xFF));
  return d;
}

e2e::Device MtdPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  std::vector<mtdxorref::MtdPart> parts(32);
  for (size_t n = 0; n < parts.size(); ++n) {
    const std::string pre = "Partition " + std::to_string(n);
    parts[n] = {uint32_t(ValueOr(plan, pre + " Physical Start", mtdxorref::kNone)),
                uint32_t(ValueOr(plan, pre + " Data Size", mtdxorref::kNone))};
  }
  return e2e::Placed(mtdxorref::Mtd(parts, bad, ImageBlocks(plan)).image_of, bad);
}

e2e::Device XorPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  std::vector<mtdxorref::QmpPart> parts;
  for (const mpfref::Partition& p : QmpParts(plan))
    if (p.start != mpfref::kAbsent) parts.push_back({p.start, p.end, p.length});
  return e2e::Placed(mtdxorref::Xor(parts, bad, ImageBlocks(plan)).image_of, bad);
}

}  // namespace rowref
