// The Palm three-partition scheme: boot code from block 0, tokens and OS image from the blocks
// the job gives, spare tails flagged unused, skipping inside each partition only.
#include <gtest/gtest.h>

#include <ostream>

#include "MpfFixture.h"

namespace {
const ULONG kPalm = 0x5d;

class PalmTest : public MpfFixture {
 protected:
  void SetPalm(ULONG boot_max, ULONG tokens_max, ULONG tokens_start, ULONG os_start) {
    host().SetValue("PMP: BootCode Parition MaxBB", boot_max);
    host().SetValue("PMP: Tokens Parition MaxBB", tokens_max);
    host().SetValue("PMP: Tokens Parition Physical Block starts", tokens_start);
    host().SetValue("PMP: OS Image Parition Physical Block starts", os_start);
  }
  bool Prepare() {
    AllBlocksUsed();
    return MakeInitialized(kPalm, Params(20)) != nullptr && host().Exceptions().empty();
  }
};

TEST_F(PalmTest, SpareTailsUnusedAndTheBlockCount) {
  SetPalm(2, 3, 10, 20);
  ASSERT_TRUE(Prepare()) << host().Exceptions().back().message;
  EXPECT_EQ(UnusedBlocks(), Union({BlockSet(8, 9), BlockSet(17, 19)}));
  EXPECT_EQ(host().BlockMapUpdates(), 1);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1009u);
  EXPECT_EQ(mgr->NumBlocksReadGet(), 1009u);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
}

// Each partition skips its own bad blocks only: a bad block in the boot code moves nothing of
// the tokens, one at the tokens' start moves the tokens alone.
TEST_F(PalmTest, EachPartitionSkipsInsideItself) {
  SetPalm(1, 2, 4, 20);
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{3}, {4}, {25}, {}}), 0);
  EXPECT_TRUE(LogAfterPostedLists().empty());
  EXPECT_EQ(Translate(2), (std::vector<ULONG>{2, 2, 2, 2}));
  EXPECT_EQ(Translate(4), (std::vector<ULONG>{4, 5, 4, 4}));
  EXPECT_EQ(Translate(5), (std::vector<ULONG>{5, 6, 5, 5}));
  EXPECT_EQ(Translate(20), (std::vector<ULONG>{20, 20, 20, 20}));
  EXPECT_EQ(Translate(25), (std::vector<ULONG>{25, 25, 26, 25}));
}

struct PalmRefuse {
  const char* what;
  ULONG boot_max, tokens_max, tokens_start, os_start;
  const char* message;  // null: accepted
};
std::ostream& operator<<(std::ostream& os, const PalmRefuse& c) { return os << c.what; }

class PalmRefused : public PalmTest, public ::testing::WithParamInterface<PalmRefuse> {};

TEST_P(PalmRefused, InitializeTakesOrRefuses) {
  const PalmRefuse& c = GetParam();
  SetPalm(c.boot_max, c.tokens_max, c.tokens_start, c.os_start);
  ExpectInitialize(kPalm, Params(20), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalmRefused,
    ::testing::Values(
        PalmRefuse{"boot code all spare", 10, 3, 10, 20, nullptr},
        PalmRefuse{"boot spare above its partition", 11, 3, 10, 20, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        PalmRefuse{"tokens one data block", 2, 9, 10, 20, nullptr},
        PalmRefuse{"tokens all spare", 2, 10, 10, 20,
                   "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        PalmRefuse{"tokens at the OS start", 2, 0, 20, 20,
                   "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        // The difference wraps past the spare count's check: refused by the order of the starts.
        PalmRefuse{"tokens after the OS start", 2, 0, 21, 20,
                   "PMP: Tokens Parition Physical Block starts (21) must lie below PMP: OS Image Parition Physical "
                   "Block starts (20)"},
        PalmRefuse{"OS image past the device", 2, 3, 10, 1024,
                   "PMP: OS Image Parition Physical Block starts (1024) lies beyond the device's 1024 blocks"}));

struct PalmSocket {
  const char* what;
  std::vector<ULONG> bad;  // on DUT index 2 (socket 2)
  const char* line;        // null: passes
};
std::ostream& operator<<(std::ostream& os, const PalmSocket& c) { return os << c.what; }

class PalmSockets : public PalmTest, public ::testing::WithParamInterface<PalmSocket> {};

// Boot code 0-9 with 2 spare blocks, tokens 10-19 with 3; the lines name the DUT index.
TEST_P(PalmSockets, APartitionOverItsLimitFailsItsSocketAlone) {
  const PalmSocket& c = GetParam();
  SetPalm(2, 3, 10, 20);
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{}, {5}, c.bad, {}}), 0);
  if (!c.line) {
    EXPECT_TRUE(LogAfterPostedLists().empty());
    EXPECT_EQ(host().FailedDUTMask(), 0);
    return;
  }
  EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{c.line});
  EXPECT_EQ(host().FailedDUTMask(), 0x4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalmSockets,
    ::testing::Values(
        PalmSocket{"both at their limits", {1, 9, 10, 11, 19}, nullptr},
        PalmSocket{"boot code over", {1, 2, 9}, "There are too many bad blocks#3 in bootcode partition on DUT2 \n"},
        // The tokens' first block counts for the tokens.
        PalmSocket{"tokens over", {10, 11, 12, 13}, "There are too many bad blocks#4 in tokens partition on DUT2 \n"},
        PalmSocket{"both over: one line", {1, 2, 9, 10, 11, 12, 13},
                   "There are too many bad blocks#3 in bootcode partition on DUT2 \n"},
        PalmSocket{"OS image bad blocks cost no partition", {20, 21, 22, 23, 500}, nullptr}));

TEST_F(PalmTest, LastSocketFailingIsTheAnswer) {
  SetPalm(0, 3, 10, 20);
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Feed({{5}, {5}, {5}, {5}}), 1);
}

// A spare-tail block goes, on every socket alike, to the highest block good on all of them; one
// inside the programmed range is refused.
TEST_F(PalmTest, SpareTailBlocksGoToTheHighestCommonGoodBlock) {
  SetPalm(2, 3, 10, 20);
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{1023}, {1022}, {}, {}}), 0);
  EXPECT_EQ(Translate(8), (std::vector<ULONG>{1021, 1021, 1021, 1021}));
  EXPECT_EQ(Translate(19), (std::vector<ULONG>{1021, 1021, 1021, 1021}));
  Release();
  SetPalm(2, 3, 10, 20);
  AllBlocksUsed();
  ASSERT_NE(MakeInitialized(kPalm, Params(0)), nullptr);  // 1,024 blocks programmed
  ASSERT_EQ(Feed({}), 0);
  EXPECT_FALSE(Run([&] { Translate(8); }));
  ExpectLastError(553, "Too many BadBlocks ERROR: Please use another chip to load!");
}

// Past the device the translation is error 40, on any socket.
TEST_F(PalmTest, PastTheDeviceIsError40) {
  SetPalm(2, 3, 10, 20);
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(Feed({{30}}), 0);
  EXPECT_TRUE(Run([&] { Translate(1022); }));
  EXPECT_FALSE(Run([&] { Translate(1023); }));
  ASSERT_FALSE(host().Exceptions().empty());
  EXPECT_EQ(host().Exceptions().back().code, 40u);
}

}  // namespace
