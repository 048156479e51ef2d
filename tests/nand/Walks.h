// The engine's three page walks, the one axis of the engine's job tests. Each is chosen by the
// controller the job runs on: software bus cycles (the standard controller), the page state
// machine (the accelerated controller), and the state machine fed from the host's mass storage
// through the streaming ring (the rd controller, given a window the stream can read). Program and
// verify stream; erase, blank check and read-back run the rd controller's state machine.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "include/ImagePageInfo.h"
#include "sim/SimFpga.h"

enum Walk { STD, SM, STREAM };

inline const char* WalkName(Walk w) { return w == STD ? "standard" : w == SM ? "accelerated" : "streaming"; }
inline std::ostream& operator<<(std::ostream& os, Walk w) { return os << WalkName(w); }
inline std::string WalkTestName(const ::testing::TestParamInfo<Walk>& i) { return WalkName(i.param); }

// The controller variant that takes the walk.
inline void UseWalkController(sim::SimFpga& fpga, Walk w) {
  if (w == STD)
    fpga.SetVersion(0x000C, 0);
  else if (w == SM)
    fpga.SetVersion(sim::SimFpga::kVersionAccel, 6);
  else
    fpga.SetVersion(sim::SimFpga::kVersionRD, 2);
}

// The host's window as the walk takes it: the streaming walk reads a source it can stream.
inline ImagePageInfo WalkWindow(ImagePageInfo w, Walk walk) {
  if (walk == STREAM) w.SourceMode = kSourceModeStream;
  return w;
}
