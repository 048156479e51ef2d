// Throughput of the shared check-byte codes, each beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bbm/EccHamming.h"
#include "bbm/bbt/EccImx31.h"
#include "bbm/bbt/EccImx51.h"
#include "bbm/bbt/EccRsNfc.h"
#include "ecc/Monahans_BCH.h"

#ifdef HAVE_LIBFEC
extern "C" {
#include <fec.h>
}
#endif

namespace {

// A multiple of 64, so the p % 64 indexing below visits each of the 64 buffered pages equally,
// 65536 / 64 = 1024 times per iteration.
const size_t kDevicePages = 65536;

// The fixed seed gives each run the same bytes, and a longer buffer starts with the bytes of a
// shorter one. Only the low 8 bits of each draw are kept.
std::vector<unsigned char> RandomBytes(size_t n) {
  std::mt19937 rng(1234);
  std::vector<unsigned char> v(n);
  for (auto& c : v) c = static_cast<unsigned char>(rng());
  return v;
}

// The baseline: a rate from the benchmarks below means most beside the copy rate at the same
// length.
void BM_Memcpy(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::vector<unsigned char> src = RandomBytes(n), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    // Letting the pointer escape and then clobbering memory makes the copied bytes count as used;
    // otherwise the compiler could drop the memcpy.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
// 512, 519, 520 and 524 are input lengths of the codes timed below, so each of those has a copy of
// equal size to stand beside.
BENCHMARK(BM_Memcpy)->Arg(256)->Arg(512)->Arg(519)->Arg(520)->Arg(524)->Arg(2080);

void BM_EccGen3(benchmark::State& state) {
  std::vector<unsigned char> data = RandomBytes(512);
  for (auto _ : state) {
    EccGen3(data.data(), false);
    // The call takes no output buffer, so the value kept alive is ecc_gen, declared outside this
    // function and also used by BM_make_ecc_512.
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
    // One call takes the 512 bytes as two 256-byte halves through separate pointers, so the byte
    // count below is 512 per iteration, not 256.
    yaffs_ECCCalculate(data.data(), data.data() + 256, spare);
    benchmark::DoNotOptimize(spare);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_yaffs_ECCCalculate);

void BM_EccGen_IMI6B(benchmark::State& state) {
  std::vector<unsigned char> bytes = RandomBytes(512);
  std::vector<unsigned short> words(256);
  // Copying into real 16-bit storage gives the encoder properly aligned words without an aliasing
  // cast; 256 words hold the 512 bytes, and the copy stays outside the timing.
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
  // 64 pages stand in for the whole device, which keeps the buffer small while the input still
  // changes from page to page.
  std::vector<unsigned char> pages = RandomBytes(64 * BCH::kPageBytes);
  unsigned char ecc[BCH::kEccBytes];
  CalBootRomEcc(pages.data(), ecc);
  for (auto _ : state) {
    for (size_t p = 0; p < kDevicePages; ++p) {
      // The page index wraps: p = 63 reads the last buffered page, p = 64 starts again at the
      // first.
      CalBootRomEcc(pages.data() + (p % 64) * BCH::kPageBytes, ecc);
      benchmark::DoNotOptimize(ecc);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDevicePages) * BCH::kPageBytes);
}
BENCHMARK(BM_CalBootRomEccWholeDevice)->Unit(benchmark::kMillisecond);

// The same bytes as the whole-device run, copied page by page from the same 64 pages.
void BM_MemcpyWholeDevice(benchmark::State& state) {
  // Only the source walks through 64 pages; each copy overwrites the same single destination page,
  // much as the encoder above overwrites one ecc buffer.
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
  // One int per bit, all zero at first. The loop below rewrites the same message positions each
  // time, so positions it does not reach stay zero.
  std::vector<int> msg(BCH::kK + BCH::kR), parity(BCH::kR);
  const BCH& bch = BCH::Instance();
  for (auto _ : state) {
    // Bits go in from the highest index down, bit 0 of a byte first: byte 0 fills kK + kR - 1 down
    // to kK + kR - 8, and byte 1 starts at kK + kR - 9. This unpacking is inside the timed loop
    // and counts towards the result.
    for (int i = 0; i < BCH::kPageBytes; ++i)
      for (int j = 0; j < 8; ++j) msg[BCH::kK + BCH::kR - 1 - 8 * i - j] = (page[i] >> j) & 1;
    bch.encode(msg.data(), parity.data());
    benchmark::DoNotOptimize(parity.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BCH::kPageBytes);
}
BENCHMARK(BM_BootRomBitSerialEncode)->Unit(benchmark::kMicrosecond);

// The controller unit's Reed-Solomon code: 519 bytes to nine check bytes.
void BM_EccRsNfcUnit(benchmark::State& state) {
  std::vector<unsigned char> data = RandomBytes(NFCSector::kCoveredBytes);
  // Fetched before the loop so that Instance() is not part of the measured time.
  const EccRsNfc& code = EccRsNfc::Instance();
  unsigned char check[EccRsNfc::kCheckBytes];
  for (auto _ : state) {
    code.Encode(data.data(), check);
    benchmark::DoNotOptimize(check);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * NFCSector::kCoveredBytes);
}
BENCHMARK(BM_EccRsNfcUnit);

#ifdef HAVE_LIBFEC
// The same 462 symbols through this system's remainder and libfec's encode_rs_int, timed in turn
// within one run. rs_to_libfec is this system's symbol throughput over libfec's; unit_to_libfec
// counts the whole unit (cutting the bytes into symbols and packing the check bytes) against
// libfec's symbols alone. Both should be at least 1.
void BM_RsNfcAgainstLibfec(benchmark::State& state) {
  // Each clock reading covers 256 units, so the cost of reading the clock is spread thin instead
  // of swamping a single encode.
  const size_t kBatch = 256;
  std::vector<unsigned char> bytes = RandomBytes(NFCSector::kCoveredBytes * kBatch);
  std::vector<USHORT> sym(EccRsNfc::kSymbols * kBatch);
  std::vector<unsigned> fec_sym(sym.size());
  // Cutting bytes into symbols happens here, untimed, so the Remainder and libfec passes measure
  // symbol work alone; nfc.Encode starts from the bytes and pays for its own cutting.
  for (size_t u = 0; u < kBatch; ++u) EccRsNfc::Symbols(&bytes[u * NFCSector::kCoveredBytes], &sym[u * EccRsNfc::kSymbols]);
  // encode_rs_int takes int-sized symbols, so the same values are widened one by one.
  for (size_t i = 0; i < sym.size(); ++i) fec_sym[i] = sym[i];
  // 9-bit symbols over x^9 + x^4 + 1, first root 1, root step 1, 8 parity symbols. The full length
  // is 2^9 - 1 = 511, so a pad of 41 leaves 511 - 8 - 41 = 462 data symbols, enough for 519 bytes:
  // 4152 bits / 9, rounded up.
  void* rs = init_rs_int(9, 0x211, 1, 1, 8, 41);
  const EccRsNfc& nfc = EccRsNfc::Instance();
  const EccRsCore& code = nfc.Code();
  using Clock = std::chrono::steady_clock;
  // Totals over all iterations. The ratios are taken once from these sums, so one noisy iteration
  // weighs little.
  Clock::duration ours{}, unit{}, fec{};
  for (auto _ : state) {
    USHORT q[EccRsNfc::kParity];
    unsigned parity[EccRsNfc::kParity];
    unsigned char check[EccRsNfc::kCheckBytes];
    // The three passes run back to back in every iteration, so slow drifts in clock speed or load
    // touch them about equally.
    Clock::time_point t0 = Clock::now();
    for (size_t u = 0; u < kBatch; ++u) {
      code.Remainder(&sym[u * EccRsNfc::kSymbols], EccRsNfc::kSymbols, q);
      // The sink sits inside the loop because q is overwritten for each unit; used only after the
      // loop, the earlier results could be discarded.
      benchmark::DoNotOptimize(q);
    }
    Clock::time_point t1 = Clock::now();
    for (size_t u = 0; u < kBatch; ++u) {
      nfc.Encode(&bytes[u * NFCSector::kCoveredBytes], check);
      benchmark::DoNotOptimize(check);
    }
    Clock::time_point t2 = Clock::now();
    for (size_t u = 0; u < kBatch; ++u) {
      encode_rs_int(rs, &fec_sym[u * EccRsNfc::kSymbols], parity);
      benchmark::DoNotOptimize(parity);
    }
    Clock::time_point t3 = Clock::now();
    ours += t1 - t0;
    unit += t2 - t1;
    fec += t3 - t2;
  }
  // The codec is a plain C allocation with no owner to release it, so it is freed here, after its
  // last use.
  free_rs_int(rs);
  // Both times cover the same units, so libfec's time over ours equals our throughput over
  // libfec's: 2 ms against 1 ms gives 2.
  state.counters["rs_to_libfec"] = double(fec.count()) / double(ours.count());
  state.counters["unit_to_libfec"] = double(fec.count()) / double(unit.count());
  // An item is one unit, but the benchmark's own time spans all three passes, so items per second
  // is no single encoder's rate; the counters carry the comparison.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBatch));
}
BENCHMARK(BM_RsNfcAgainstLibfec)->Unit(benchmark::kMicrosecond);
#endif

void BM_Imx31Hamming(benchmark::State& state) {
  std::vector<unsigned char> unit = RandomBytes(NFCSector::kBytes);
  for (auto _ : state) {
    // No separate output buffer is passed, so the unit itself is the sink, with a clobber so that
    // writes into it count as used. The rate counts main bytes only, though the buffer holds the
    // full unit.
    PlaceImx31Ecc(unit.data(), NFCSector::kMainBytes);
    benchmark::DoNotOptimize(unit.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * NFCSector::kMainBytes);
}
BENCHMARK(BM_Imx31Hamming);

void BM_Imx51Bch8(benchmark::State& state) {
  std::vector<unsigned char> data = RandomBytes(524);
  unsigned char out[16];
  ECC_Skip_MX51_14BYTE(data.data(), out);  // builds the tables outside the timing
  for (auto _ : state) {
    ECC_Skip_MX51_14BYTE(data.data(), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 524);
}
BENCHMARK(BM_Imx51Bch8);

void BM_Imx51Bch4(benchmark::State& state) {
  std::vector<unsigned char> data = RandomBytes(520);
  unsigned char out[8];
  // An untimed first call, as in BM_Imx51Bch8, keeps first-use work out of the loop.
  ECC_Skip_iMX51_8BYTE(data.data(), out);
  for (auto _ : state) {
    ECC_Skip_iMX51_8BYTE(data.data(), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 520);
}
BENCHMARK(BM_Imx51Bch4);

}  // namespace
