// Page program and read-back through the controller driver and the simulated controller with its
// four socket devices, beside a memcpy of the same bytes. The whole-device run reports, besides
// the host time, the time the job would take on real devices (busy times and bus cycles).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "sim/SimProgrammer.h"

namespace {

const ULONG kPage = sim::SimNand::kPageBytes;
const ULONG kPagesPerBlock = sim::SimNand::kPagesPerBlock;
const int kDuts = 4;

// One programmer with the driver set up for this part on the accelerated controller.
struct Bench {
  Bench() : prog(new sim::SimProgrammer) {
    prog->host.Call("setup", [&] {
      LM_Phapi::LMRegisterAPI(&prog->host);
      api = NANDHardwareAPI::CreateObj();
      api->Initialize(&prog->host, true);
      api->SetFPGADefaults();
      NAND_API_PARMS parms = {kPage, 4, 8, 0, 1, 0};
      api->SM_InitNandParameters(&parms);
      api->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_ALE, PIN_CLE);
      api->PinSet(PIN_CE, PIN_LOW);
      return 0;
    });
    for (ULONG p = 0; p < kPagesPerBlock; ++p) {
      pages.emplace_back(kPage);
      for (ULONG i = 0; i < kPage; ++i) pages[p][i] = UCHAR((i * 131 + p * 7) ^ (i >> 5));
    }
  }
  ~Bench() {
    prog->host.Call("delete", [&] { api->DeleteObj(); return 0; });
  }

  void Cmd(UCHAR c) {
    api->SetCLE(true);
    BusWrite16(api->m_GANG_SKT_p, c);
    api->SetCLE(false);
  }
  // Ready wait on every socket: the mismatch of the status against ready, not protected, passed.
  USHORT Status() {
    BusWrite16(api->m_COMP_DATA_REG, 0xC0);
    BusWrite16(prog->host.CompareMaskAddrGet(), USHORT(~0xC1));
    Cmd(0x70);
    USHORT m = 0;
    for (int i = 0; i < 100; ++i)
      if ((m = BusRead16(api->m_GANG_SKT_p)) == 0) break;
    return m;
  }
  void Addr(ULONG row, bool with_column) {
    const ULONG bytes[4] = {0, 0, row & 0xFF, (row >> 8) & 0xFF};
    for (int k = with_column ? 0 : 2; k < 4; ++k) {
      const USHORT v[4] = {USHORT(bytes[k]), USHORT(bytes[k]), USHORT(bytes[k]), USHORT(bytes[k])};
      api->AddrWriteSet(v);
    }
  }
  void Erase(ULONG block) {
    Cmd(0x60);
    Addr(block * kPagesPerBlock, false);
    Cmd(0xD0);
    failures += Status();
  }
  static void SmAddr(ULONG row, ULONG out[5]) {
    out[0] = out[1] = out[4] = 0;
    out[2] = (row & 0xFF) * 0x01010101u;
    out[3] = ((row >> 8) & 0xFF) * 0x01010101u;
  }
  // The state machine's pipelined walk over one block: program, or read and compare.
  void SmBlock(ULONG block, bool program) {
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    BusWrite16(prog->host.CompareMaskAddrGet(), 0xFF00);
    for (ULONG p = 0; p <= kPagesPerBlock; ++p) {
      const bool set1 = p & 1;
      if (p < kPagesPerBlock) {
        ULONG a[5];
        SmAddr(block * kPagesPerBlock + p, a);
        api->SM_SetNandAddr(a, set1);
        api->CopyData2BRAM(pages[p].data(), set1, kPage);
      }
      if (p > 0) failures += program ? api->SM_ProgData_GetResult() : api->SM_VerData_GetResult();
      if (p == kPagesPerBlock) break;
      if (program)
        api->SM_DataWriteBuff8(kPage, set1);
      else
        api->SM_DataCompareBuff8(kPage, set1, true);
    }
    api->SM_ResetSwitchMask();
  }
  // Software bus cycles over one block.
  void SwBlock(ULONG block) {
    for (ULONG p = 0; p < kPagesPerBlock; ++p) {
      const ULONG row = block * kPagesPerBlock + p;
      Cmd(0x80);
      Addr(row, true);
      api->DataWriteBuff8(pages[p].data(), kPage);
      Cmd(0x10);
      failures += Status();
      Cmd(0x00);
      Addr(row, true);
      Cmd(0x30);
      failures += Status();
      Cmd(0x00);
      BusWrite16(prog->host.CompareMaskAddrGet(), 0xFF00);
      failures += api->DataCompareBuff8(pages[p].data(), kPage);
    }
  }

  std::unique_ptr<sim::SimProgrammer> prog;
  NANDHardwareAPI* api = nullptr;
  std::vector<std::vector<UCHAR>> pages;
  uint64_t failures = 0;
};

const int64_t kBlockBytes = int64_t(kPagesPerBlock) * kPage * kDuts * 2;  // programmed and read back

void Report(benchmark::State& state, Bench& b, int64_t blocks) {
  state.SetBytesProcessed(blocks * kBlockBytes);
  state.counters["failures"] = double(b.failures);
  state.counters["sim_s_per_block"] = double(b.prog->fpga.SimTimeNs()) / 1e9 / double(blocks ? blocks : 1);
}

// Erases, programs and reads back one block per iteration, walking through the device.
template <typename F>
void BlockLoop(benchmark::State& state, F program_and_read) {
  Bench b;
  ULONG block = 0;
  int64_t blocks = 0;
  b.prog->host.Call("bench", [&] {
    for (auto _ : state) {
      b.Erase(block);
      program_and_read(b, block);
      block = (block + 1) % sim::SimNand::kBlocks;
      ++blocks;
    }
    return 0;
  });
  Report(state, b, blocks);
}

void BM_StateMachineBlock(benchmark::State& state) {
  BlockLoop(state, [](Bench& b, ULONG block) {
    b.SmBlock(block, true);
    b.SmBlock(block, false);
  });
}
BENCHMARK(BM_StateMachineBlock);

void BM_SoftwareCyclesBlock(benchmark::State& state) {
  BlockLoop(state, [](Bench& b, ULONG block) { b.SwBlock(block); });
}
BENCHMARK(BM_SoftwareCyclesBlock);

// The same bytes moved by memcpy: one copy of each page into and one out of each socket's array.
void BM_MemcpyBlock(benchmark::State& state) {
  std::vector<UCHAR> src(size_t(kPagesPerBlock) * kPage * kDuts, 0x5A), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    std::memcpy(src.data(), dst.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlockBytes);
}
BENCHMARK(BM_MemcpyBlock);

// The whole device (65,536 pages) on all four sockets, programmed and read back once.
void BM_WholeDeviceStateMachine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Bench> b(new Bench);
    state.ResumeTiming();
    b->prog->host.Call("bench", [&] {
      for (ULONG block = 0; block < sim::SimNand::kBlocks; ++block) {
        b->SmBlock(block, true);
        b->SmBlock(block, false);
      }
      return 0;
    });
    state.PauseTiming();
    Report(state, *b, sim::SimNand::kBlocks);
    state.counters["sim_job_s"] = double(b->prog->fpga.SimTimeNs()) / 1e9;
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WholeDeviceStateMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
