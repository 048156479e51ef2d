/*
 * Works out, for one socket, the contents a finished job must leave, given the plan and that
 * socket's set of bad blocks. A function reads the settings its scheme needs, forms a placement or
 * a partition list from them, and passes it to a reference model that yields the device. Settings
 * fetched with at() must be in the plan, or the lookup throws; those looked up with find or count
 * are optional and their presence can change the layout. Nothing is kept between calls, so the
 * functions can be called in any order.
 */
#include "bbm/SchemeReferences.h"

#include <string>
#include <vector>

#include "tools/BbtReference.h"
#include "tools/FlashFXReference.h"
#include "tools/LexmarkReference.h"
#include "tools/MonahansOracle.h"
#include "tools/MpfReference.h"
#include "tools/OwnNumberingReference.h"
#include "tools/RemapAreaReference.h"
#include "tools/ReplaceReference.h"
#include "tools/SkipReference.h"

namespace rowref {

namespace {
// The image blocks the host programs: those holding data.
std::vector<bool> UsedMap(const sim::JobPlan& plan) {
  // One flag per image block, indexed by block number; a used block must therefore lie inside the
  // image, since the flag is set without a bounds check.
  const std::set<uint32_t> used = e2e::UsedBlocks(plan.image);
  std::vector<bool> program(plan.image.size() / e2e::kBlockBytes, false);
  for (uint32_t b : used) program[b] = true;
  return program;
}
}  // namespace

namespace {
// The bad blocks as the job finds them: 00 at these spare bytes of pages 0 and 1.
skipref::Contents Marked(const std::set<uint32_t>& bad, const std::vector<uint32_t>& spare = {0}) {
  // Starts from empty contents, so the marks added here are all it holds. One call per bad block
  // passes the whole list of spare bytes.
  skipref::Contents before;
  for (uint32_t b : bad) skipref::AddMark(before, {b, spare});
  return before;
}
// A socket the scheme fails after the scan is left as it came, erased with its factory marks.
e2e::Device OwnPlaced(const ownref::Device& want, const std::set<uint32_t>& bad) {
  // An entry of -1 places no image block, so a failing result becomes a full-length list of -1;
  // the bad set is still passed on.
  return e2e::Placed(want.fails ? std::vector<long>(ownref::kDevBlocks, -1) : want.image_of, bad);
}
e2e::Device SkipPlacedMarked(const sim::JobPlan& plan, const std::set<uint32_t>& bad, const std::vector<uint32_t>& spare) {
  // The marks go in as the earlier contents and the placement separately, so a caller can vary the
  // spare bytes without changing where data lands.
  return skipref::Expected(Marked(bad, spare), bad, skipref::Placement(bad, UsedMap(plan)));
}
}  // namespace

e2e::Device SkipPlaced(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  return SkipPlacedMarked(plan, bad, {0});
}

e2e::Device SkipPlacedOwnMark(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // Byte 0 stays in the list beside byte 5: the own mark is added to the factory mark and does not
  // replace it.
  return SkipPlacedMarked(plan, bad, {0, 5});
}

e2e::Device SkipZoned(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // Scheme 0x15 is the one case that gives zone 0 its extra image block; other schemes reaching
  // this function pass 0.
  const uint32_t zone0_extra = plan.scheme == 0x15 ? 1 : 0;
  return skipref::Expected(Marked(bad), bad, skipref::ZonePlacement(bad, UsedMap(plan), zone0_extra));
}

e2e::Device SkipBlock0Only(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  std::vector<bool> program = UsedMap(plan);
  // Starts at 1 so block 0 keeps its own flag. Blocks are unflagged, not removed, so the indexes
  // stay image block numbers: with data in blocks 0, 5 and kBlocks - 1, only 5 is dropped. A
  // shorter image has no block kBlocks - 1 and keeps block 0 alone.
  for (uint32_t i = 1; i < program.size(); ++i) program[i] = program[i] && i == e2e::kBlocks - 1;
  return skipref::Expected(Marked(bad), bad, skipref::Placement(bad, program));
}

e2e::Device SkipMlcFixedPages(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  e2e::Device d = SkipPlaced(plan, bad, socket);
  // Must follow the placement, since it edits the finished device; the scheme number picks which
  // pages are left out.
  skipref::LeaveErased(d, 0, skipref::MlcLeftOutPages(uint32_t(plan.scheme)));
  return d;
}

e2e::Device QmpPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  std::vector<mpfref::Partition> parts(16);
  for (size_t n = 0; n < parts.size(); ++n) {
    const std::string pre = "QMP Partition " + std::to_string(n + 1);
    // The vector counts from 0 and the settings from 1, so parts[0] reads "QMP Partition 1". All
    // 16 partitions need a Start, End and Length in the plan, unused ones too.
    parts[n] = {uint32_t(plan.values.at(pre + " Start")), uint32_t(plan.values.at(pre + " End")),
                uint32_t(plan.values.at(pre + " Length"))};
  }
  const uint32_t image_blocks = uint32_t(plan.image.size() / e2e::kBlockBytes);
  return e2e::Placed(mpfref::Expect(parts, bad, e2e::kBlocks, image_blocks, 20).image_of, bad);
}

e2e::Device CountedPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // The plan gives the number of partitions here, and the names count from 0, unlike in
  // QmpPartitions.
  std::vector<ownref::Partition> parts(plan.values.at("QMP Max Partitions"));
  for (size_t j = 0; j < parts.size(); ++j) {
    const std::string pre = "QMP Partition " + std::to_string(j);
    parts[j] = {uint32_t(plan.values.at(pre + " Start")), uint32_t(plan.values.at(pre + " End")),
                uint32_t(plan.values.at(pre + " Length"))};
  }
  // The setting is in bytes; the division rounds down to whole blocks.
  const uint32_t offset = uint32_t(plan.values.at("QMP Data Offset") / e2e::kBlockBytes);
  const uint32_t image_blocks = uint32_t(plan.image.size() / e2e::kBlockBytes);
  // Scheme 0xb6 turns on the form whose first partition is placed one to one. A failing layout
  // comes back from OwnPlaced with no data placed.
  return OwnPlaced(ownref::Counted(parts, offset, plan.scheme == 0xb6, bad, image_blocks), bad);
}

e2e::Device PalmPartitions(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  // The fields are filled by position: the two block limits first, then the two start blocks. The
  // spelling of the names must match the plan's keys exactly.
  const ownref::Palm palm{uint32_t(plan.values.at("PMP: BootCode Parition MaxBB")),
                          uint32_t(plan.values.at("PMP: Tokens Parition MaxBB")),
                          uint32_t(plan.values.at("PMP: Tokens Parition Physical Block starts")),
                          uint32_t(plan.values.at("PMP: OS Image Parition Physical Block starts"))};
  // The programmed blocks: the part's 1,024 less its 20 bad blocks, plus both partitions' spares.
  const uint32_t prog_blocks = e2e::kBlocks - 20 + palm.boot_max + palm.tokens_max;
  const uint32_t image_blocks = uint32_t(plan.image.size() / e2e::kBlockBytes);
  return OwnPlaced(ownref::PalmLayout(palm, bad, image_blocks, prog_blocks), bad);
}

e2e::Device MotorolaTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  return bbtref::Motorola{}.Expect(e2e::UsedBlocks(plan.image), bad);
}

e2e::Device SgTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const std::set<uint32_t> used = e2e::UsedBlocks(plan.image);
  std::map<uint32_t, uint32_t> holds;
  // The first partition's Start decides for the whole plan: once it is there, all 16 Start and
  // Length settings are required.
  if (plan.values.count("QMP Partition 1 Start")) {
    // Each partition's data skipped inside itself.
    for (unsigned n = 1; n <= 16; ++n) {
      const std::string pre = "QMP Partition " + std::to_string(n);
      const uint32_t start = uint32_t(plan.values.at(pre + " Start")), length = uint32_t(plan.values.at(pre + " Length"));
      // All ones in Start means an unused partition; the loop goes on, so later partitions still
      // count.
      if (start == 0xFFFFFFFFu) continue;
      std::set<uint32_t> in;
      // The range is half open: Start 100 and Length 50 take blocks 100 to 149.
      for (uint32_t b : used)
        if (b >= start && b < start + length) in.insert(b);
      // insert leaves an existing key alone, so if two partitions yield the same key the earlier
      // one wins.
      for (const auto& h : bbtref::Skipped(in, bad, start, start)) holds.insert(h);
    }
  } else {
    holds = bbtref::Skipped(used, bad);
  }
  // The factory bad blocks keep the part's own marks.
  e2e::Device d = bbtref::SgExpect(holds, bad);
  // Has to come after SgExpect, because it replaces what that call recorded about the bad blocks.
  d.kept.clear();
  d.bad = bad;
  return d;
}

e2e::Device FileSystemMap(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  return replref::Fs(plan.image, bad, 20).dev;
}

e2e::Device MonahansPool(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const uint32_t n = uint32_t(plan.values.at("MON: Number of Reserved blocks"));
  // The null argument stands where BootRomArea passes its check-byte function, so this table page
  // gets none.
  return replref::Monahans(plan.image, bad, n, e2e::kBlocks, nullptr, false).dev;
}

e2e::Device BootRomArea(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  const uint32_t n = uint32_t(plan.values.at("RBA area: Number of blocks"));
  // Shares the Monahans model; the block count's setting and the check-byte function are the
  // differences.
  return replref::Monahans(plan.image, bad, n, e2e::kBlocks, monoracle::BootRomBch, false).dev;
}

e2e::Device LexmarkPool(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  lexref::Settings s;
  s.man_id = uint32_t(plan.values.at("Lex: Manufactory ID"));
  s.dev_id = uint32_t(plan.values.at("Lex: Device ID"));
  // Without the setting, the mode keeps the default of Settings; the two IDs have no such
  // fallback.
  if (const auto mode = plan.values.find("Lex: Data Swap Mode"); mode != plan.values.end()) s.mode = uint32_t(mode->second);
  return lexref::Device(plan.image, bad, s);
}

e2e::Device FlashFXMap(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  // Declared ahead of the switch because the 0x8d case passes its address to TopRun.
  const ffxref::TiAreas areas;
  // The scheme number selects both the model and its spare layout. 0xce and 0xd0 share one model
  // and differ in the trailing arguments, and a number not listed is treated as the version 3
  // layout.
  switch (plan.scheme) {
    case 0xd2: return ffxref::FlashFX(plan.image, bad, socket, ffxref::V41Spare()).dev;
    case 0xd4: return ffxref::FlashFX(plan.image, bad, socket, ffxref::OmapSpare()).dev;
    case 0x8e: return ffxref::TopRun(plan.image, bad, socket, ffxref::TopRunRule{}).dev;
    case 0x8d: return ffxref::TopRun(plan.image, bad, socket, ffxref::TiRule(), &areas).dev;
    case 0xce: return ffxref::V33(plan.image, bad, socket).dev;
    case 0xd0: return ffxref::V33(plan.image, bad, socket, 24, 0, 32).dev;
    default: return ffxref::FlashFX(plan.image, bad, socket, ffxref::V3Spare()).dev;
  }
}

e2e::Device PanBootArea(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  const auto limit = plan.values.find("# of Allowable Bad Blocks in Boot Area");
  // Presence matters, not the value: a limit of 0 still selects the Config style, while a missing
  // one means a limit of 32 and the other way of counting.
  const bool config = limit != plan.values.end();
  return arearef::PanDevice(plan.image, bad, socket, config ? uint32_t(limit->second) : 32, config).dev;
}

e2e::Device HiffsMapArea(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  return arearef::HiffsDevice(plan.image, bad, 20).dev;
}

e2e::Device HyundaiArea(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  return arearef::HyundaiDevice(plan.image, bad, socket).dev;
}

}  // namespace rowref
