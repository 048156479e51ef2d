#include <gtest/gtest.h>

#include "BbmFixture.h"

class ServicesTest : public BbmFixture {};

TEST_F(ServicesTest, FailSocketPostsFailsAndTellsARefusal) {
  ASSERT_NE(MakeInitialized(1), nullptr);
  bool refused = true;
  ASSERT_TRUE(Run([&] { refused = mgr->FailSocket(2, "a line", 0); }));
  EXPECT_FALSE(refused);
  EXPECT_EQ(host().EventLog().back(), "a line");
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x4);
  EXPECT_EQ(host().Failures()[0].address, 0u);
  EXPECT_EQ(host().Failures()[0].data, 0u);
  for (int k : {0, 1}) ASSERT_TRUE(Run([&] { refused = mgr->FailSocket(ULONG(k), nullptr); }));
  EXPECT_FALSE(refused);
  ASSERT_TRUE(Run([&] { refused = mgr->FailSocket(3, nullptr); }));  // the last socket left
  EXPECT_TRUE(refused);
  EXPECT_EQ(host().Failures().back().data, 1u);
  EXPECT_FALSE(Run([&] { mgr->FailSocket(4, "x"); }));
  ExpectLastError(32, "assert failed: dut < MAX_SOCKET_NUM");
}

TEST_F(ServicesTest, WordBytesExchangedOnlyFor16BitImagesHighByteFirst) {
  const struct {
    UCHAR width;
    bool option8, exchanged;
  } cases[] = {{8, false, false}, {8, true, false}, {16, false, true}, {16, true, false}};
  for (const auto& c : cases) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    p.data_width = c.width;
    host().SetOptionFlag(8, c.option8);
    ASSERT_NE(Make(1, p), nullptr);
    EXPECT_EQ(mgr->WordBytesExchanged(), c.exchanged) << int(c.width) << c.option8;
  }
}
