#include "bbm/SchemeJobs.h"

#include <memory>

#include "sim/SimHost.h"

std::string RowOffPart(const SchemeRow& row) {
  if (row.geometry) return "set up on a geometry of its own";
  if (row.refused_on_part) return std::string("refused on this part: ") + row.refused_on_part;
  return "";
}

sim::JobPlan RowJobPlan(const SchemeRow& row) {
  const size_t page = 2112, pages = 64;
  sim::JobPlan plan;
  plan.scheme = row.id;
  for (const auto& p : row.params) plan.values[p.first] = p.second;
  if (row.host_setup) {
    // The image the row's set-up gives the host, read where it lies.
    struct Source {
      sim::SimClock clock;
      sim::SimHost host{&clock};
    };
    auto src = std::make_shared<Source>();
    row.host_setup(src->host);
    plan.image_bytes = src->host.ImageSize();
    plan.image_source = [src](uint64_t offset, uint8_t* dst, size_t len) { src->host.ImageRead(offset, dst, len); };
  }
  if (row.strings) plan.strings = row.strings();
  if (!row.job_ops.empty()) plan.ops = row.job_ops;
  if (!plan.image_source) {
    plan.image.assign(2 * pages * page, 0xFF);
    for (size_t p = 0; p < 2 * pages; ++p)
      for (size_t i = 0; i < 2048; ++i) plan.image[p * page + i] = uint8_t(p * 7 + i);
  }
  return plan;
}
