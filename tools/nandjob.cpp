// nandjob: runs a job of the NAND algorithm on the simulated programmer.
#include <cstdio>
#include <string>

#include "include/FlashAlg64.h"
#include "lm/LM_Phapi.h"
#include "sim/SimProgrammer.h"

namespace {

// The part's supplies until the device tables are in: 3.30 V, 8.00 V, 3.00 V.
DEVPARMS g_parms = [] {
  DEVPARMS p{};
  p.NumSectors = 1024;
  p.Vcc1 = 330;
  p.Vcc2 = 800;
  p.Vcc3 = 300;
  return p;
}();

class BaseChainAlgorithm : public FlashAlg64 {
 public:
  BaseChainAlgorithm() : FlashAlg64(&g_parms, nullptr, nullptr) {}
};

}  // namespace

int main() {
  sim::SimProgrammer prog;
  prog.platform.SetEcho(true);
  BaseChainAlgorithm* alg = new BaseChainAlgorithm;
  TWAlgorithm* view = alg->HostView();

  prog.host.Call("ProgApiPtrSet", [&] { view->ProgApiPtrSet(&prog.host); return 0; });
  prog.host.Call("Initialize", [&] { return view->Initialize(); });
  prog.host.Call("PowerUp", [&] { return view->PowerUp(); });
  prog.host.Call("Program", [&] { return static_cast<FlashAlg*>(view)->Program(); });

  std::printf("\nbinding initialised: %s, board type %u, active DUT mask 0x%X\n",
              LM_Phapi::m_initialized ? "yes" : "no", LM_Phapi::BoardTypeGet(), LM_Phapi::ActiveDUTMaskGet());
  std::printf("host received %zu calls:\n", prog.host.Calls().size());
  for (const auto& c : prog.host.Calls()) std::printf("  %s\n", c.c_str());
  std::printf("host recorded %zu errors:\n", prog.host.Exceptions().size());
  for (const auto& e : prog.host.Exceptions()) std::printf("  %s\n", e.what());
  delete alg;  // a base-chain object is type 2, which the host does not destroy
  return 0;
}
