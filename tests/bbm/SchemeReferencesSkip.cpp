#include "bbm/SchemeReferencesSkip.h"

#include <string>
#include <vector>

#include "tools/SkipReference.h"

namespace rowref {

namespace {
uint32_t ImageBlocks(const sim::JobPlan& plan) { return uint32_t(plan.image.size() / e2e::kBlockBytes); }

ULONG ValueOr(const sim::JobPlan& plan, const std::string& name, ULONG absent) {
  const auto it = plan.values.find(name);
  return it == plan.values.end() ? absent : it->second;
}

}  // namespace

e2e::Device SkipModeTable(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  return skipref::ModeDevice(plan.scheme == 0x48, bad, e2e::UsedBlocks(plan.image),
                             uint32_t(ValueOr(plan, "device blocks offset", 0)));
}

e2e::Device SkipTablePages(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const std::vector<uint32_t> list(bad.begin(), bad.end());
  std::set<uint32_t> used = e2e::UsedBlocks(plan.image);
  if (plan.scheme == 0xF7) {
    // The map goes into image block 0 whatever the image holds there; the image blocks from
    // "Special partition end block" on are left out.
    const uint32_t end = uint32_t(ValueOr(plan, "Special partition end block", e2e::kBlocks));
    used.insert(0);
    e2e::Device d = skipref::ShiftedDevice(bad, used, end, 0);
    for (uint32_t p = 0; p < e2e::kPages; ++p) d.pages[p] = skipref::SkipBbtMapPage(bad, p);
    return d;
  }
  e2e::Device d = skipref::ShiftedDevice(bad, used, ImageBlocks(plan), 0);
  if (plan.scheme == 0x27) d.pages[15] = skipref::PalmOnePage(list);
  if (plan.scheme == 0xA6) d.pages[e2e::kPages - 1] = skipref::EffsPage(list);
  return d;
}

}  // namespace rowref
