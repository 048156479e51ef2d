// Throughput of the shared check-byte codes, each beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bbm/EccHamming.h"
#include "ecc/Monahans_BCH.h"

namespace {

const size_t kDevicePages = 65536;

std::vector<unsigned char> RandomBytes(size_t n) {
  std::mt19937 rng(1234);
  std::vector<unsigned char> v(n);
  for (auto& c : v) c = static_cast<unsigned char>(rng());
  return v;
}

void BM_Memcpy(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::vector<unsigned char> src = RandomBytes(n), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy)->Arg(256)->Arg(512)->Arg(2080);

void BM_EccGen3(benchmark::State& state) {
  std::vector<unsigned char> data = RandomBytes(512);
  for (auto _ : state) {
    EccGen3(data.data(), false);
    benchmark::DoNotOptimize(ecc_gen);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_EccGen3);

void BM_make_ecc_512(benchmark::State& state) {
  std::vector<unsigned char> data = RandomBytes(512);
  for (auto _ : state) {
    make_ecc_512(data.data());
    benchmark::DoNotOptimize(ecc_gen);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_make_ecc_512);

void BM_yaffs_ECCCalculate(benchmark::State& state) {
  std::vector<unsigned char> data = RandomBytes(512);
  unsigned char spare[16];
  for (auto _ : state) {
    yaffs_ECCCalculate(data.data(), data.data() + 256, spare);
    benchmark::DoNotOptimize(spare);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_yaffs_ECCCalculate);

void BM_EccGen_IMI6B(benchmark::State& state) {
  std::vector<unsigned char> bytes = RandomBytes(512);
  std::vector<unsigned short> words(256);
  std::memcpy(words.data(), bytes.data(), 512);
  unsigned char spare[16];
  for (auto _ : state) {
    EccGen_IMI6B(words.data(), spare);
    benchmark::DoNotOptimize(spare);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_EccGen_IMI6B);

void BM_CalBootRomEcc(benchmark::State& state) {
  std::vector<unsigned char> page = RandomBytes(BCH::kPageBytes);
  unsigned char ecc[BCH::kEccBytes];
  CalBootRomEcc(page.data(), ecc);  // builds the tables outside the timing
  for (auto _ : state) {
    CalBootRomEcc(page.data(), ecc);
    benchmark::DoNotOptimize(ecc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BCH::kPageBytes);
}
BENCHMARK(BM_CalBootRomEcc);

// The boot-ROM code over every page of the device (one iteration = 65,536 pages).
void BM_CalBootRomEccWholeDevice(benchmark::State& state) {
  std::vector<unsigned char> pages = RandomBytes(64 * BCH::kPageBytes);
  unsigned char ecc[BCH::kEccBytes];
  CalBootRomEcc(pages.data(), ecc);
  for (auto _ : state) {
    for (size_t p = 0; p < kDevicePages; ++p) {
      CalBootRomEcc(pages.data() + (p % 64) * BCH::kPageBytes, ecc);
      benchmark::DoNotOptimize(ecc);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDevicePages) * BCH::kPageBytes);
}
BENCHMARK(BM_CalBootRomEccWholeDevice)->Unit(benchmark::kMillisecond);

// The same bytes as the whole-device run, copied page by page from the same 64 pages.
void BM_MemcpyWholeDevice(benchmark::State& state) {
  std::vector<unsigned char> pages = RandomBytes(64 * BCH::kPageBytes), dst(BCH::kPageBytes);
  for (auto _ : state) {
    for (size_t p = 0; p < kDevicePages; ++p) {
      std::memcpy(dst.data(), pages.data() + (p % 64) * BCH::kPageBytes, BCH::kPageBytes);
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDevicePages) * BCH::kPageBytes);
}
BENCHMARK(BM_MemcpyWholeDevice)->Unit(benchmark::kMillisecond);

// The bit-serial definition, for comparison.
void BM_BootRomBitSerialEncode(benchmark::State& state) {
  std::vector<unsigned char> page = RandomBytes(BCH::kPageBytes);
  std::vector<int> msg(BCH::kK + BCH::kR), parity(BCH::kR);
  const BCH& bch = BCH::Instance();
  for (auto _ : state) {
    for (int i = 0; i < BCH::kPageBytes; ++i)
      for (int j = 0; j < 8; ++j) msg[BCH::kK + BCH::kR - 1 - 8 * i - j] = (page[i] >> j) & 1;
    bch.encode(msg.data(), parity.data());
    benchmark::DoNotOptimize(parity.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BCH::kPageBytes);
}
BENCHMARK(BM_BootRomBitSerialEncode)->Unit(benchmark::kMicrosecond);

}  // namespace
