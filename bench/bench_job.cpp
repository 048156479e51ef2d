// A full-device job as the runner plays it: a 1,024-block image programmed and verified on four
// sockets with "Skip Bad Blocks", beside a memcpy of the same bytes in the same run. The job runs
// on the runner's default controller (the page state machine's walk) and, as variants, on the
// standard controller (software bus cycles) and the rd controller (the streaming walk). The image is
// generated where the host reads it, so the job holds no copy of it: memory stays near the four
// devices' bytes. Also reported: the time the job would take on real devices.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/SimJob.h"

namespace {

const uint64_t kDeviceBytes = sim::SimNand::kDeviceBytes;

const uint64_t kBlockBytes = uint64_t(sim::SimNand::kPageBytes) * sim::SimNand::kPagesPerBlock;

// One block of pattern, made once; the first spare bytes stay erased so that no page looks like a
// factory mark.
const std::vector<uint8_t>& Pattern() {
  static const std::vector<uint8_t> block = [] {
    std::vector<uint8_t> b(kBlockBytes);
    for (uint64_t pos = 0; pos < kBlockBytes; ++pos) {
      const uint64_t col = pos % sim::SimNand::kPageBytes;
      b[pos] = (col == 2048 || col == 2049) ? 0xFF : uint8_t((pos * 2654435761u) >> 13);
    }
    return b;
  }();
  return block;
}

// The image as a host reads it from storage: the pattern, with each page's first four bytes
// carrying its block number so that every block differs.
void Generate(uint64_t offset, uint8_t* dst, size_t len) {
  const std::vector<uint8_t>& pattern = Pattern();
  for (uint64_t pos = offset; pos < offset + len;) {
    const uint64_t in_block = pos % kBlockBytes, n = std::min<uint64_t>(kBlockBytes - in_block, offset + len - pos);
    std::memcpy(dst + (pos - offset), pattern.data() + in_block, size_t(n));
    const uint32_t block = uint32_t(pos / kBlockBytes);
    const uint64_t base = uint64_t(block) * kBlockBytes;
    // Only the pages this read reaches: a host reading in small pieces pays for no more.
    for (uint64_t page = in_block / sim::SimNand::kPageBytes; page <= (in_block + n - 1) / sim::SimNand::kPageBytes; ++page)
      for (uint64_t k = 0; k < 4; ++k) {
        const uint64_t at = base + page * sim::SimNand::kPageBytes + k;
        if (at >= pos && at < pos + n) dst[at - offset] = uint8_t(block >> (8 * k));
      }
    pos += n;
  }
}

double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void FullDeviceJob(benchmark::State& state, const char* controller) {
  uint64_t sim_ns = 0;
  bool passed = true;
  double job_ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    sim::SimProgrammer prog;
    sim::JobPlan plan;
    plan.image_source = Generate;
    plan.image_bytes = kDeviceBytes;
    plan.values["BB: max allowed"] = 0;  // every block of the device carries image data
    plan.ops = {"program", "verify"};
    if (controller) plan.controller = controller;
    sim::SimJob job(prog);
    const sim::JobResult r = job.Run(plan);
    passed = passed && r.AllPassed();
    sim_ns = r.sim_time_ns;
    job_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  const double rss = PeakRssMiB();
  // The same bytes as the job moved (program and verify, four sockets), copied in 16 MiB pieces.
  std::vector<uint8_t> src(16u << 20), dst(16u << 20);
  Generate(0, src.data(), src.size());
  const auto t0 = std::chrono::steady_clock::now();
  for (uint64_t done = 0; done < 2 * 4 * kDeviceBytes; done += src.size()) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  const double memcpy_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  state.counters["memcpy_ms"] = memcpy_ms;
  state.counters["job_to_memcpy"] = job_ms / memcpy_ms;
  state.counters["passed"] = passed ? 1 : 0;
  state.counters["real_device_s"] = double(sim_ns) / 1e9;
  state.counters["peak_rss_MiB"] = rss;
  state.counters["limit_MiB"] = double(4 * kDeviceBytes) / (1 << 20) + 64;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * 4 * kDeviceBytes));
}
void BM_FullDeviceProgramVerify(benchmark::State& state) { FullDeviceJob(state, nullptr); }
void BM_FullDeviceProgramVerifyStandard(benchmark::State& state) { FullDeviceJob(state, "standard"); }
void BM_FullDeviceProgramVerifyStreaming(benchmark::State& state) { FullDeviceJob(state, "rd"); }
BENCHMARK(BM_FullDeviceProgramVerify)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullDeviceProgramVerifyStandard)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullDeviceProgramVerifyStreaming)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
