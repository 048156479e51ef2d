// The whole start of a job as the host drives it: the module's process builds the part's
// algorithm object, the bind hands it over, the job is set up, the destroy releases everything.
#include <gtest/gtest.h>

#include <algorithm>

#include "SimFixture.h"
#include "include/FlashAlg64.h"
#include "lm/LM_Phapi.h"
#include "nand/stdnand.h"
#include "sim/SimModule.h"

class ModuleStartTest : public SimFixture {};

TEST_F(ModuleStartTest, BindSetUpSkipJobAndDestroyReleasesArena) {
  host().SetJobType(1);
  host().SetValue("Bad block handling type", 1);
  host().SetImage(std::vector<uint8_t>(2112 * 64 * 2, 0x00), 2112, 64);
  const size_t host_blocks = host().MemLiveBlocks();
  {
    sim::SimModule module;
    EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 1);  // the object, built before the bind
    TWAlgorithm* view = module.Bind(&host());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->AlgoTypeGet(), 5u);
    EXPECT_TRUE(LM_Phapi::m_initialized);

    ASSERT_EQ(host().Call("Initialize", [&] { return view->Initialize(); }), 0);
    ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().what();
    StdNand* alg = static_cast<StdNand*>(FlashAlg64::FromHostView(view));
    ASSERT_NE(alg->m_bb_mgr_p, nullptr);
    ASSERT_NE(alg->m_hw_api_p, nullptr);
    const auto& log = host().EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Bad blocking scheme = Skip Bad Blocks"), log.end());
    EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 3);  // object, driver, scheme

    EXPECT_TRUE(module.Destroy());
    EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 0);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
    EXPECT_TRUE(module.Ose().ModuleRunning());  // destroying the object does not end the module
  }
  EXPECT_EQ(host().MemLiveBlocks(), host_blocks);  // the tables and page buffers went back
}

TEST_F(ModuleStartTest, SchemeThatFailsItsSetUpLeavesNothingBehindOnDestroy) {
  host().SetValue("Bad block handling type", 0x7FFF);  // no scheme has this number
  sim::SimModule module;
  TWAlgorithm* view = module.Bind(&host());
  ASSERT_NE(view, nullptr);
  EXPECT_NE(host().Call("Initialize", [&] { return view->Initialize(); }), 0);
  ASSERT_FALSE(host().Exceptions().empty());
  EXPECT_TRUE(module.Destroy());
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 0);
}
