#include "bbm/SchemeJobs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sim/SimHost.h"

std::string RowOffPart(const SchemeRow& row) {
  if (row.geometry) return "set up on a geometry of its own";
  if (row.refused_on_part) return std::string("refused on this part: ") + row.refused_on_part;
  return "";
}

namespace {
// The image a row's set-up gives its host, each chunk made once, on its first read, and kept.
struct Source {
  sim::SimClock clock;
  sim::SimHost host{&clock};
  std::unique_ptr<uint8_t[]> bytes;  // left uninitialised: only blocks read are ever touched
  std::vector<bool> made;
  static constexpr uint64_t kChunk = 1 << 16;
  void Read(uint64_t offset, uint8_t* dst, size_t len) {
    const uint64_t end = std::min<uint64_t>(offset + len, host.ImageSize());
    if (offset >= end) return host.ImageRead(offset, dst, len);
    for (uint64_t c = offset / kChunk; c * kChunk < end; ++c)
      if (!made[c]) {
        const uint64_t at = c * kChunk;
        host.ImageRead(at, bytes.get() + at, size_t(std::min(kChunk, host.ImageSize() - at)));
        made[c] = true;
      }
    std::memcpy(dst, bytes.get() + offset, size_t(end - offset));
    if (end < offset + len) host.ImageRead(end, dst + (end - offset), size_t(offset + len - end));
  }
};
}  // namespace

sim::JobPlan RowJobPlan(const SchemeRow& row) {
  const size_t page = 2112, pages = 64;
  sim::JobPlan plan;
  plan.scheme = row.id;
  for (const auto& p : row.params) plan.values[p.first] = p.second;
  // The image the row's set-up gives the host, read where it lies, and kept for every later read
  // of this plan and its copies (a generated image is read by every job of a sweep); a set-up
  // that gives only texts or a work space names no image.
  auto src = std::make_shared<Source>();
  if (row.host_setup) row.host_setup(src->host);
  if (src->host.ImageSize() > 0) {
    plan.image_bytes = src->host.ImageSize();
    src->bytes.reset(new uint8_t[plan.image_bytes]);
    src->made.assign(size_t((plan.image_bytes + Source::kChunk - 1) / Source::kChunk), false);
    plan.image_source = [src](uint64_t offset, uint8_t* dst, size_t len) { src->Read(offset, dst, len); };
  }
  for (const auto& v : row.job_values) plan.values[v.first] = v.second;
  if (row.strings) plan.strings = row.strings();
  if (!row.job_ops.empty()) plan.ops = row.job_ops;
  if (!plan.image_source) {
    plan.image.assign(2 * pages * page, 0xFF);
    for (size_t p = 0; p < 2 * pages; ++p)
      for (size_t i = 0; i < 2048; ++i) plan.image[p * page + i] = uint8_t(p * 7 + i);
  }
  return plan;
}

void PlanImagePage(const sim::JobPlan& plan, uint32_t block, uint32_t page, uint8_t* out) {
  const size_t page_bytes = 2112, pages = 64;
  const uint64_t at = (uint64_t(block) * pages + page) * page_bytes;
  const uint64_t size = plan.image_source ? plan.image_bytes : plan.image.size();
  std::fill(out, out + page_bytes, uint8_t(0xFF));
  if (at >= size) return;
  const size_t len = size_t(std::min<uint64_t>(page_bytes, size - at));
  if (plan.image_source)
    plan.image_source(at, out, len);
  else
    std::memcpy(out, plan.image.data() + at, len);
}
