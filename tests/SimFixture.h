// A fresh simulated programmer for each test, with the host registered with the binding.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "lm/LM_Phapi.h"
#include "sim/SimProgrammer.h"

class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override { prog.reset(new sim::SimProgrammer); }
  void TearDown() override { prog.reset(); }

  sim::SimHost& host() { return prog->host; }
  sim::SimBoard& board() { return prog->board; }
  sim::SimPlatform& platform() { return prog->platform; }
  // Registers the host with the binding (initialising it) at the operation boundary.
  void Bind() {
    host().Call("bind", [&] { LM_Phapi::LMRegisterAPI(&host()); return 0; });
  }
  uint16_t DUTModeReg() { return board().Peek16(sim::RegisterAddr(6)); }
  uint16_t SktModeReg() { return board().Peek16(sim::RegisterAddr(5)); }
  uint16_t NandCtrlReg() { return board().Peek16(sim::RegisterAddr(26)); }

  std::unique_ptr<sim::SimProgrammer> prog;
};
