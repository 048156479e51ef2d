#include "sim/SimProgrammer.h"

#include <cstdio>

#include "lm/Bus.h"
#include "lm/LM_Phapi.h"

namespace sim {

void SimPlatform::ConsoleWrite(const char* text) {
  m_console += text;
  if (m_echo) {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
}

uint32_t SimPlatform::SprRead(unsigned spr) { return spr == LM_SPR_IMMR ? m_immr : 0; }

SimProgrammer::SimProgrammer() : SimProgrammer(ProductGeometry()) {}

SimProgrammer::SimProgrammer(const NandGeometry& g)
    : platform(&clock), host(&clock, &board),
      nand{SimNand(&clock, g), SimNand(&clock, g), SimNand(&clock, g), SimNand(&clock, g)}, fpga(&board, nand) {
  host.AttachController(&fpga);
  fpga.SetMassStorage(&host);
  LM_Phapi::ResetForSimulation();
  BusTargetSet(&board);
  PlatformSet(&platform);
}

SimProgrammer::~SimProgrammer() {
  LM_Phapi::ResetForSimulation();
  PlatformSet(nullptr);
  BusTargetSet(nullptr);
}

}  // namespace sim
