#include "bbm/SchemeReferencesXsr.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tools/OwnNumberingReference.h"
#include "tools/XsrReference.h"

namespace rowref {

namespace {
uint32_t ValueOr(const sim::JobPlan& plan, const std::string& name, uint32_t otherwise) {
  const auto v = plan.values.find(name);
  return v == plan.values.end() ? otherwise : uint32_t(v->second);
}

// "Partition n ID", "Attribute", "Start" and "Length" from 1 on, each partition given whole.
std::vector<std::array<uint32_t, 4>> PartitionsGiven(const sim::JobPlan& plan, uint32_t count) {
  std::vector<std::array<uint32_t, 4>> parts;
  for (uint32_t n = 1; n <= count; ++n) {
    const std::string pre = "Partition " + std::to_string(n) + " ";
    std::array<uint32_t, 4> e{};
    const char* const fields[4] = {"ID", "Attribute", "Start", "Length"};
    for (size_t f = 0; f < 4; ++f) {
      const auto v = plan.values.find(pre + fields[f]);
      if (v == plan.values.end()) return parts;
      e[f] = uint32_t(v->second);
    }
    parts.push_back(e);
  }
  return parts;
}

// The partition list of PIA and ADI: up to the first partition not given whole (31 at most),
// Start and Length in bytes unless "Partition Table Format start size" is 0 or not given. PIA
// writes 1 + the partitions whose Start is not 0, never more than it read.
std::vector<std::array<uint32_t, 4>> PartitionList(const sim::JobPlan& plan, bool pia) {
  std::vector<std::array<uint32_t, 4>> parts = PartitionsGiven(plan, 31);
  if (pia) {
    size_t nonzero = 0;
    for (const auto& e : parts) nonzero += e[2] != 0;
    parts.resize(std::min(parts.size(), 1 + nonzero));
  }
  if (ValueOr(plan, "Partition Table Format start size", 0) != 0)
    for (auto& e : parts) e[2] /= e2e::kPages * e2e::kMain, e[3] /= e2e::kPages * e2e::kMain;
  return parts;
}

std::string StringOf(const sim::JobPlan& plan, const std::string& name) {
  const auto s = plan.strings.find(name);
  return s == plan.strings.end() ? std::string() : s->second;
}
}  // namespace

e2e::Device XsrControlBlocks(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const std::set<uint32_t> used = e2e::UsedBlocks(plan.image);
  const uint32_t rba = ValueOr(plan, "RBA area: Start block", 0), unlocked = ValueOr(plan, "Unlocked area: Start block", 0);
  if (plan.scheme == 0xac) {
    replref::XsrLayout l = replref::XsrAdi(used, bad, rba, unlocked, ValueOr(plan, "BootCode SizeBlock", 0));
    if (l.ok) xsrref::PartitionPages(l, 0x00010000, PartitionList(plan, false), false, l.control[5]);
    return l.dev;
  }
  const uint32_t uba = ValueOr(plan, "UBA area: Start block", 0);
  replref::XsrLayout l = replref::Xsr(used, bad, rba, uba, unlocked, plan.scheme == 0x1c ? 3 : 6);
  if (!l.ok) return l.dev;
  if (plan.scheme == 0x1c) {
    xsrref::UpcbPages(l, e2e::PagesOf(plan.image), ValueOr(plan, "LPCB location in image file", 0));
  } else if (plan.scheme == 0x4d) {
    xsrref::PartitionPages(l, 0x00011000, PartitionList(plan, true), true, l.control[4]);
  } else {
    xsrref::V22Pages(l,
                     replref::xsr::Epia(ValueOr(plan, "EPIAID", 0), ValueOr(plan, "EPIASize", 0),
                                        StringOf(plan, "EPIAInf1"), StringOf(plan, "EPIAInf2")),
                     replref::xsr::PartInfo(0x00011000, PartitionsGiven(plan, ValueOr(plan, "NumOfPartEntry", 0))));
  }
  return l.dev;
}

e2e::Device EfsPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const ownref::EfsForm form = plan.scheme == 0x38 ? ownref::EFS_6280
                               : plan.scheme == 0x2b ? ownref::EFS_SKIP
                                                     : ownref::EFS_REFERENCE;
  // The part's bad-block maximum of 20 less: the blocks a job programs.
  const uint32_t prog_blocks = e2e::kBlocks - 20;
  const ownref::Device want =
      ownref::Efs(form, ValueOr(plan, "EFS: Boot/Code Partition Size", 900), ValueOr(plan, "EFS: Image Start block", 1023),
                  ValueOr(plan, "EFS: Device Start block", 1023), bad, uint32_t(plan.image.size() / e2e::kBlockBytes),
                  prog_blocks);
  // A socket the scheme fails after the scan is left as it came, erased with its factory marks.
  return e2e::Placed(want.fails ? std::vector<long>(ownref::kDevBlocks, -1) : want.image_of, bad);
}

}  // namespace rowref
