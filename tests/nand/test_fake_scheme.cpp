// The engine tests' scheme answers through the hooks installed when it was built, and only
// those: with none it is "Skip Bad Blocks", and a test's hooks end with the test.
#include <gtest/gtest.h>

#include <memory>

#include "FakeScheme.h"
#include "bbm/BbmFixture.h"

namespace {

class FakeSchemeTest : public BbmFixture {};

TEST_F(FakeSchemeTest, HooksAnswerOnlyWhileInstalled) {
  ASSERT_NE(MakeInitialized(kFakeSchemeId), nullptr);
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{5, 5, 5, 5}));  // no hooks: the skip translation
  {
    FakeHooks hooks;
    hooks.translate = [](FakeScheme&, ULONG blk, ULONG phys[4]) {
      for (int d = 0; d < 4; ++d) phys[d] = blk + 100 + ULONG(d);
    };
    FakeInstall installed(hooks);
    EXPECT_EQ(Translate(5), (std::vector<ULONG>{5, 5, 5, 5}));  // built before: not its hooks
    ASSERT_NE(MakeInitialized(kFakeSchemeId), nullptr);
    EXPECT_EQ(Translate(5), (std::vector<ULONG>{105, 106, 107, 108}));
    Release();
  }
  ASSERT_NE(MakeInitialized(kFakeSchemeId), nullptr);
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{5, 5, 5, 5}));
}

// The probe's hook set records what the engine tells the scheme.
TEST_F(FakeSchemeTest, ProbeRecordsTheCallsInOrder) {
  ProbeConfig probe;
  FakeHooks hooks = ProbeHooks(probe);
  FakeInstall installed(hooks);
  ASSERT_NE(MakeInitialized(kFakeSchemeId), nullptr);
  Translate(3);
  ASSERT_TRUE(Run([&] { mgr->NewDevicesNotify(); }));
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"BlockNumTranslate 3", "NewDevicesNotify"}));
  Release();
}

}  // namespace
