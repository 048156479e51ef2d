// What the job runner tells the load module about the job, as a production host does.
#include <gtest/gtest.h>

#include <string>

#include "SimFixture.h"
#include "sim/SimJob.h"

class SimJobHostTest : public SimFixture {};

TEST_F(SimJobHostTest, HostReportsTheImageSize) {
  sim::JobPlan plan;
  plan.image.assign(3 * 64 * 2112, 0x5A);
  plan.ops = {};
  sim::SimJob job(*prog);
  job.Run(plan);
  const char* size = host().DevParmStringGet(18);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(std::string(size), "405504");
}
