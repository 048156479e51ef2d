#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "SimFixture.h"
#include "lm/lm_alg.h"
#include "sim/SimOse.h"

namespace {

// What a test process saw: the numbers it received, in order, and the lengths.
std::vector<SIGSELECT> g_seen;
std::vector<OSBUFSIZE> g_lengths;

// Takes 5 alone, then 6 or 9, then anything, then waits 250 ms and ends itself.
void SelectingProcess() {
  OseKernel& os = *OseKernelGet();
  static const SIGSELECT only5[] = {1, 5}, six_or_nine[] = {2, 6, 9}, any[] = {0};
  for (const SIGSELECT* sel : {only5, six_or_nine, any}) {
    union SIGNAL* s = os.Receive(sel);
    g_seen.push_back(s->sig_no);
    g_lengths.push_back(os.SigSize(&s));
    os.FreeBuf(&s);
  }
  os.Delay(250);
  os.KillProc(os.CurrentProcess());
}

void FaultingProcess() { throw std::runtime_error("broken"); }

}  // namespace

class SimOseTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    g_seen.clear();
    g_lengths.clear();
  }
  sim::SimOse ose;
};

TEST_F(SimOseTest, ReceiveBySelectionKeepsTheRestQueuedInOrder) {
  ose.StartModule({"selecting", OSE_PRI_PROC, 10, 1024, SelectingProcess});
  const PROCESS pid = ose.ModulePid();
  ose.SendSignal(pid, 9, 4);
  ose.SendSignal(pid, 7, 12);
  ose.SendSignal(pid, 6, 8);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(ose.Queued(pid), 3u);
  const uint64_t before = host().Clock().us;
  ose.SendSignal(pid, 5, 1);
  // 5 by selection, then 9 (first queued of 6 or 9), then 7 (first left); 6 goes with the process.
  EXPECT_EQ(g_seen, (std::vector<SIGSELECT>{5, 9, 7}));
  EXPECT_EQ(g_lengths, (std::vector<OSBUFSIZE>{1, 4, 12}));
  EXPECT_EQ(host().Clock().us - before, 250000u);  // the kernel delay on the platform's clock
  EXPECT_FALSE(ose.ModuleRunning());
  EXPECT_EQ(ose.ModuleFault(), "");
  EXPECT_EQ(ose.LiveBuffers(), 0u);
}

TEST_F(SimOseTest, FaultOfTheProcessIsRecorded) {
  ose.StartModule({"faulting", OSE_PRI_PROC, 10, 1024, FaultingProcess});
  EXPECT_FALSE(ose.ModuleRunning());
  EXPECT_EQ(ose.ModuleFault(), "broken");
  EXPECT_EQ(ose.ModuleName(), "faulting");
}
