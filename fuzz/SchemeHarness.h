// One job of a registered scheme on the simulated programmer, built from fuzz input: the scheme
// and its parameter set from the scheme table's row (the set it is known to set up with), then
// the input's changes to parameters, image pages or device pages. The job must end as every job
// does: passed, a socket failed with its record, or an operation reporting an error; never a
// crash, a sanitizer report or a hang.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeJobs.h"
#include "sim/SimJob.h"

namespace fuzz {

// The rows whose scheme plays a whole job on this part's devices.
inline const std::vector<const SchemeRow*>& ProductRows() {
  static const std::vector<const SchemeRow*> rows = [] {
    std::vector<const SchemeRow*> v;
    for (const SchemeRow& r : SchemeTable())
      if (RowOffPart(r).empty()) v.push_back(&r);
    return v;
  }();
  return rows;
}

inline BadBlockMgr::BB_QUERY_FUNC QueryOf(ULONG id) {
  for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
    BadBlockMgr::BB_QUERY_FUNC q = BadBlockMgr::BBSchemeAt(i);
    void* v = nullptr;
    if (q && q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &v) && ULONG(reinterpret_cast<uintptr_t>(v)) == id) return q;
  }
  return nullptr;
}

struct Case {
  const SchemeRow* row = nullptr;
  sim::JobPlan plan;
  std::vector<std::pair<uint32_t, std::string>> device_pages;  // page, bytes laid from offset 0 on
};

const uint32_t kPageBytes = 2112, kPagesPerBlock = 64, kBlocks = 1024;

// The row's plan is made once per process: an image its set-up generates is then made once too,
// and every input starts from a copy.
inline const sim::JobPlan& RowPlan(const SchemeRow& row) {
  static std::map<const SchemeRow*, sim::JobPlan> plans;
  auto it = plans.find(&row);
  if (it == plans.end()) it = plans.emplace(&row, RowJobPlan(row)).first;
  return it->second;
}

inline Case FromRow(const SchemeRow& row) {
  Case c;
  c.row = &row;
  c.plan = RowPlan(row);
  c.plan.ops = {"erase", "program", "verify"};
  // Two sockets keep every per-socket table and path in play at half the bus cycles of four.
  c.plan.sockets = {1, 2};
  return c;
}

// A scheme picked by the input, among the rows that play on this part.
inline Case PickScheme(Input& in) {
  const auto& rows = ProductRows();
  return FromRow(*rows[in.Half() % rows.size()]);
}

// Numbers at and around each declared bound, the device's size and the word's edges.
inline ULONG Around(Input& in, const BBParamDecl* d, ULONG current) {
  const ULONG bound = d && d->m_max_dev_blocks ? kBlocks - 1 : d ? d->m_max : BB_PARAM_ANY;
  const ULONG choices[] = {0, 1, 2, current - 1, current + 1, bound - 1, bound, bound + 1, kBlocks - 1, kBlocks,
                           kBlocks + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 63, 64, 2048, 2112};
  const uint8_t pick = in.Byte();
  if (pick < sizeof choices / sizeof choices[0]) return choices[pick];
  return in.Word();
}

// Every parameter the scheme declares or its row sets: kept, dropped or moved to a number the
// input picks.
inline void FuzzParams(Input& in, Case& c) {
  std::vector<std::pair<std::string, const BBParamDecl*>> names;
  std::set<std::string> seen;
  for (const BBParamDecl* d : BadBlockMgr::SchemeParams(QueryOf(c.row->id)))
    if (seen.insert(d->m_name).second) names.emplace_back(d->m_name, d);
  for (const auto& p : c.row->params)
    if (seen.insert(p.first).second) names.emplace_back(p.first, nullptr);
  for (const auto& n : names) {
    const uint8_t what = in.Byte();
    if (what < 0x80) continue;  // most parameters keep their value
    auto it = c.plan.values.find(n.first);
    if (what < 0x90)
      c.plan.values.erase(n.first);
    else
      c.plan.values[n.first] = Around(in, n.second, it == c.plan.values.end() ? 0 : it->second);
  }
}

// The blocks where schemes keep their tables and boot data: the device's first and last ones.
inline uint32_t TableBlock(uint8_t pick) {
  const uint32_t low = pick & 0x7F;
  return (pick & 0x80) ? kBlocks - 1 - (low % 32) : low % 8;
}

// Records {block, page, offset, length, bytes}: pages of the image or the devices laid with the
// input's bytes (the rest of such a device page erased, of such an image page as it was).
inline void FuzzImagePages(Input& in, Case& c, size_t records) {
  for (size_t r = 0; r < records && !in.Empty(); ++r) {
    const uint32_t block = TableBlock(in.Byte()) % 8, page = in.Byte() % kPagesPerBlock, offset = in.Half() % kPageBytes;
    const std::string bytes = in.Bytes(in.Byte());
    const size_t at = size_t(block * kPagesPerBlock + page) * kPageBytes + offset;
    if (c.plan.image.size() < at + bytes.size())
      c.plan.image.resize((at + bytes.size() + kPagesPerBlock * kPageBytes - 1) / (kPagesPerBlock * kPageBytes) *
                              kPagesPerBlock * kPageBytes,
                          0xFF);
    std::copy(bytes.begin(), bytes.end(), c.plan.image.begin() + long(at));
  }
}

inline void FuzzDevicePages(Input& in, Case& c, size_t records) {
  for (size_t r = 0; r < records && !in.Empty(); ++r) {
    const uint32_t block = TableBlock(in.Byte()), page = in.Byte() % kPagesPerBlock, offset = in.Half() % kPageBytes;
    std::string bytes(offset, '\xFF');
    bytes += in.Bytes(std::min<size_t>(in.Half(), kPageBytes - offset));
    c.device_pages.emplace_back(block * kPagesPerBlock + page, bytes);
  }
}

// The operations the job runs, read-back and re-programming included.
inline void FuzzOps(Input& in, Case& c) {
  static const std::vector<std::vector<std::string>> kOps = {
      {"read"}, {"program"}, {"verify"}, {"program", "verify"}, {"blankcheck"}, {"erase", "program"}};
  c.plan.ops = kOps[in.Byte() % kOps.size()];
  if (in.Byte() & 1) c.plan.values["bad block detection"] = 1;
}

inline void Run(const Case& c) {
  sim::SimProgrammer prog;
  for (const auto& p : c.device_pages)
    for (int s : c.plan.sockets) {
      std::vector<uint8_t> raw(kPageBytes, 0xFF);
      std::copy(p.second.begin(), p.second.begin() + long(std::min<size_t>(p.second.size(), kPageBytes)), raw.begin());
      sim::DeviceOfSocket(prog, s).WriteRaw(p.first, raw.data());
    }
  sim::SimJob job(prog);
  (void)job.Run(c.plan);
}

}  // namespace fuzz
