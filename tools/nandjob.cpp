// nandjob: runs a job of the NAND algorithm on the simulated programmer.
//
// The built-in default job: start the load module, bind it to the host, set up a program job
// with "Skip Bad Blocks" over a small image, power the sockets up (scan for bad blocks) and
// down again, then destroy the algorithm.
#include <cstdio>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "include/FlashAlg64.h"
#include "lm/LM_Phapi.h"
#include "nand/stdnand.h"
#include "sim/SimModule.h"
#include "sim/SimProgrammer.h"

namespace {

const ULONG kPageBytes = 2112;
const ULONG kPagesPerBlock = 64;
const ULONG kImageBlocks = 4;

// A recognisable image: each page carries its own number in every byte of its main area.
std::vector<uint8_t> DefaultImage() {
  std::vector<uint8_t> image(size_t(kPageBytes) * kPagesPerBlock * kImageBlocks, 0xFF);
  for (size_t page = 0; page < size_t(kPagesPerBlock) * kImageBlocks; ++page)
    for (size_t i = 0; i < 2048; ++i) image[page * kPageBytes + i] = uint8_t(page);
  return image;
}

// The scheme's per-socket lists of the power-up scan (sockets shown as users number them).
void PrintBadBlocks(TWAlgorithm* view) {
  StdNand* alg = static_cast<StdNand*>(FlashAlg64::FromHostView(view));
  BadBlockMgr* mgr = alg->BBMgrGet();
  for (int dut = 1; dut <= 4; ++dut) {
    ULONG* list = nullptr;
    const ULONG n = mgr->GetBadBlockTable(ULONG(dut - 1), &list);
    std::printf("Skt%d: %lu bad block(s)", 5 - dut, static_cast<unsigned long>(n));
    for (ULONG i = 0; i < n && list; ++i) std::printf("%s%lu", i ? ", " : ": ", static_cast<unsigned long>(list[i]));
    std::printf("\n");
  }
}

}  // namespace

int main() {
  sim::SimProgrammer prog;
  prog.host.SetJobType(1);
  prog.host.SetValue("Bad block handling type", 1);
  prog.host.SetImage(DefaultImage(), kPageBytes, kPagesPerBlock);
  // Factory bad blocks on two of the devices, for the scan to find.
  prog.nand[0].SetFactoryBad(3);
  prog.nand[0].SetFactoryBad(700);
  prog.nand[2].SetFactoryBad(1023);

  int rc = 0;
  {
    sim::SimModule module;
    TWAlgorithm* view = module.Bind(&prog.host);
    if (!view) {
      std::fprintf(stderr, "nandjob: the load module answered the bind without an algorithm object\n");
      rc = 1;
    } else {
      std::printf("bound: algorithm type %u, binding %s, active DUT mask 0x%X\n", view->AlgoTypeGet(),
                  LM_Phapi::m_initialized ? "initialised" : "not initialised", LM_Phapi::ActiveDUTMaskGet());
      if (prog.host.Call("Initialize", [&] { return view->Initialize(); }) != 0) rc = 1;
      if (rc == 0 && prog.host.Call("PowerUp", [&] { return view->PowerUp(); }) != 0) rc = 1;
      if (rc == 0) PrintBadBlocks(view);
      if (rc == 0 && prog.host.Call("PowerDown", [&] { return view->PowerDown(); }) != 0) rc = 1;
      if (!module.Destroy()) {
        std::fprintf(stderr, "nandjob: the load module did not answer the destroy request\n");
        rc = 1;
      }
    }
  }

  std::printf("event log (%zu lines):\n", prog.host.EventLog().size());
  for (const auto& line : prog.host.EventLog()) std::printf("  %s%s", line.c_str(), line.empty() || line.back() != '\n' ? "\n" : "");
  if (!prog.host.Exceptions().empty()) {
    std::printf("errors (%zu):\n", prog.host.Exceptions().size());
    for (const auto& e : prog.host.Exceptions()) std::printf("  %s\n", e.what());
    rc = 1;
  }
  std::printf("arena pieces still live: %d\n", LM_Phapi::AlignedBufLiveCount());
  if (LM_Phapi::AlignedBufLiveCount() != 0) rc = 1;
  std::printf("%s\n", rc == 0 ? "job passed" : "job FAILED");
  return rc;
}
