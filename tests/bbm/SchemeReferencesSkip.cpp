#include "bbm/SchemeReferencesSkip.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/SchemeReferences.h"
#include "tools/SkipMpfReference.h"
#include "tools/SkipReference.h"

namespace rowref {

namespace {
const uint32_t kImageCount = 1004;  // the part's 1,024 blocks less the bad-block reserve of 20

uint32_t ImageBlocks(const sim::JobPlan& plan) { return uint32_t(plan.image.size() / e2e::kBlockBytes); }

// The image blocks below `walked` that hold data: those the host programs.
std::vector<bool> Program(const sim::JobPlan& plan, uint32_t walked) {
  std::vector<bool> program(std::min(walked, ImageBlocks(plan)), false);
  for (uint32_t b : e2e::UsedBlocks(plan.image))
    if (b < program.size()) program[b] = true;
  return program;
}

ULONG ValueOr(const sim::JobPlan& plan, const std::string& name, ULONG absent) {
  const auto it = plan.values.find(name);
  return it == plan.values.end() ? absent : it->second;
}

// The sim's factory marks: 00 at spare byte 0 of pages 0 and 1.
skipref::Contents FactoryMarks(const std::set<uint32_t>& bad) {
  skipref::Contents before;
  for (uint32_t b : bad) skipref::AddMark(before, {b, {0}});
  return before;
}

// The same, with the target's own 00 spare bytes the plan writes into the socket's device.
skipref::Contents FactoryMarks(const std::set<uint32_t>& bad, const sim::JobPlan& plan, int socket) {
  skipref::Contents before = FactoryMarks(bad);
  for (const sim::SocketFaults::Mark& m : plan.faults[size_t(socket - 1)].marks)
    for (size_t i = 0; i < m.bytes.size(); ++i)
      if (m.bytes[i] == 0x00 && m.offset + i >= e2e::kMain)
        skipref::AddMark(before, {m.block, {uint32_t(m.offset + i - e2e::kMain)}, {m.page}});
  return before;
}

e2e::Device Placed(const std::vector<int>& image_of, const std::set<uint32_t>& bad) {
  return e2e::Placed(std::vector<long>(image_of.begin(), image_of.end()), bad);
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

e2e::Device SkipMtk6516Table(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  e2e::Device d = Placed(skipref::Placement(bad, Program(plan, kImageCount)), bad);
  skipref::AddMtk6516TableBlock(d, kImageCount, e2e::kBlocks - 1, bad);
  return d;
}

e2e::Device SkipInventecMarks(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  skipref::Contents before = FactoryMarks(bad);
  for (uint32_t b : bad) skipref::MarkEveryPage(before, b, skipref::kInventecMark);
  return skipref::Expected(before, bad, skipref::Placement(bad, Program(plan, kImageCount)));
}

e2e::Device SkipDpsBoot(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  const skipref::Contents before = FactoryMarks(bad, plan, socket);
  const std::set<uint32_t> found = skipref::BadBlocks(before, {0, 53});
  e2e::Device d = skipref::Expected(before, found, skipref::DpsPlacement(found, kImageCount, Program(plan, kImageCount)));
  skipref::KeepLoneMarks(d, before, found);
  for (uint32_t b = kImageCount - 4; b < std::min(kImageCount, ImageBlocks(plan)); ++b)
    d.pages[b * e2e::kPages] = skipref::DpsPatchedPage(e2e::ImagePage(plan.image, b, 0), found);
  return d;
}

e2e::Device SkipMixedEcc(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const auto parts = skipref::MixedEccPartitions(uint32_t(plan.values.at("BootLoader_Start")),
                                                 uint32_t(plan.values.at("OSimage_Start")));
  return Placed(skipref::PartitionPlacement(bad, parts, Program(plan, e2e::kBlocks)), bad);
}

e2e::Device SkipPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  smpref::Layout l{smpref::SMP, {}, ImageBlocks(plan)};
  // The reference programs every block of the file: the row's image holds data in each.
  EXPECT_EQ(e2e::UsedBlocks(plan.image).size(), l.file_blocks);
  switch (plan.scheme) {
    case 0x95: l.form = smpref::NO_OMAP; break;
    case 0xd7: l.form = smpref::V21; break;
    case 0xcb: l.form = smpref::PHOENIX; break;
    default: break;
  }
  if (l.form == smpref::PHOENIX) {
    l.phoenix_length = uint32_t(plan.values.at("Phoenix FileSystem Partition Length"));
  } else {
    for (ULONG n = 1; n <= plan.values.at("SMP Partition Number"); ++n) {
      const std::string pre = "SMP Partition " + std::to_string(n);
      l.parts.push_back({uint32_t(plan.values.at(pre + " Start")), uint32_t(plan.values.at(pre + " End")),
                         uint32_t(plan.values.at(pre + " Length"))});
    }
  }
  // The pair range, blocks 509 to 3708 unless given.
  l.range_start = uint32_t(ValueOr(plan, "SWP: Special Range Start Block", 509));
  l.range_end = uint32_t(ValueOr(plan, "SWP: Special Range End Block", 3708));
  const smpref::Expected x = smpref::Reference(l, bad);
  // A socket whose partitions cannot hold their data stays as it came.
  return e2e::Placed(x.short_parts.empty() ? x.source : std::vector<long>(e2e::kBlocks, -1), bad);
}

e2e::Device ImpPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  // The same partitions as the Qualcomm scheme's, under other names.
  sim::JobPlan qmp = plan;
  for (const auto& v : plan.values)
    if (v.first.rfind("IMP Partition ", 0) == 0) qmp.values["QMP" + v.first.substr(3)] = v.second;
  const skipref::Contents before = FactoryMarks(bad, plan, socket);
  const std::set<uint32_t> found = skipref::BadBlocks(before, {0, 52, 53});
  e2e::Device d = QmpPartitions(qmp, found, socket);
  // Every marked block, bad or not by the rule, keeps the bytes it came with.
  d.bad.clear();
  skipref::KeepLoneMarks(d, before, {});
  return d;
}

}  // namespace rowref
