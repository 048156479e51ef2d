// The XOR-remapped partition scheme: partitions, the host's map and the image in the remapped
// (logical) numbering, bad blocks taken in it, every map value the device block the target sees
// at that logical place.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "MpfFixture.h"

namespace {
const ULONG kXor = 0x56;

// This part: the remapping reverses the order of the 32-block groups.
ULONG Group(ULONG b) { return (31 - b / 32) * 32 + b % 32; }

class XorTest : public MpfFixture {
 protected:
  bool Prepare(const std::vector<Part>& parts, const BadBlockMgr::BB_SCHEME_PARAMS& p) {
    SetPartitions(parts);
    AllBlocksUsed();
    return MakeInitialized(kXor, p) != nullptr && host().Exceptions().empty();
  }
  bool Prepare(const std::vector<Part>& parts) { return Prepare(parts, Params(40)); }
};

TEST_F(XorTest, WithoutBadBlocksEachLogicalBlockLandsInItsGroup) {
  ASSERT_TRUE(Prepare({{0, 1023, 1000}})) << host().Exceptions().back().message;
  EXPECT_EQ(UnusedBlocks(), BlockSet(1000, 1023));
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1024u);
  EXPECT_FALSE(mgr->HasSpecialBBmark());
  EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  for (ULONG l = 0; l < 1000; ++l) ASSERT_EQ(Dev(0, l), Group(l)) << l;
  EXPECT_EQ(Devs(0, 0, 2), (std::vector<ULONG>{992, 993}));
  EXPECT_EQ(Devs(0, 992, 2), (std::vector<ULONG>{0, 1}));
  EXPECT_EQ(Dev(0, 999), 7u);
}

// Physical 992 is logical 0; 1000 and 1001 are logical 8 and 9; a list in physical order (30,
// then 1000) is out of logical order (1022, then 8) and is sorted before use.
TEST_F(XorTest, BadBlocksAreSkippedInTheLogicalNumbering) {
  ASSERT_TRUE(Prepare({{0, 99, 90}, {100, 1023, 900}}));
  EXPECT_EQ(UnusedBlocks(), Union({BlockSet(90, 99), BlockSet(1000, 1023)}));
  ASSERT_EQ(Feed({{992}, {1000, 1001}, {30, 1000}, {}}), 0);
  EXPECT_TRUE(LogAfterPostedLists().empty());
  EXPECT_EQ(Translate(0), (std::vector<ULONG>{993, 992, 992, 992}));
  EXPECT_EQ(Translate(7), (std::vector<ULONG>{1000, 999, 999, 999}));
  EXPECT_EQ(Translate(8), (std::vector<ULONG>{1001, 1002, 1001, 1000}));
  EXPECT_EQ(Translate(9), (std::vector<ULONG>{1002, 1003, 1002, 1001}));
  EXPECT_EQ(Translate(999), (std::vector<ULONG>{7, 7, 7, 7}));
  // The second partition restarts at its Start: earlier bad blocks move nothing in it.
  EXPECT_EQ(Translate(100), (std::vector<ULONG>{Group(100), Group(100), Group(100), Group(100)}));
}

// More logical bad blocks in a partition than its spare blocks fail that socket alone.
TEST_F(XorTest, APartitionOverItsSpareBlocksFailsItsSocket) {
  ASSERT_TRUE(Prepare({{0, 99, 90}, {100, 1023, 900}}));
  std::vector<ULONG> eleven;
  for (ULONG b = 992; b <= 1002; ++b) eleven.push_back(b);
  ASSERT_EQ(Feed({{}, {}, {}, eleven}), 0);
  EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT1 \n"});
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x8);
}

// The start offset follows the main area's size: 0x10000000 bytes give 0x10000000, more give 0;
// both take their device onto itself.
struct Offset {
  const char* what;
  sim::NandGeometry g;
  ULONG logical, physical;  // one block of the remapping
  const char* refusal;
};
std::ostream& operator<<(std::ostream& os, const Offset& c) { return os << c.what; }
class XorOffsets : public XorTest, public ::testing::WithParamInterface<Offset> {};

TEST_P(XorOffsets, TheRemappingByDeviceSize) {
  const Offset& c = GetParam();
  SetPartitions({{0, c.g.blocks - 1, c.g.blocks - 40}});
  for (ULONG b = 0; b < c.g.blocks; ++b) host().ImageBlockUsedSet(1, b, true);
  ASSERT_NE(Make(kXor, geometry::SchemeParams(c.g, &host())), nullptr);
  const bool ok = Run([&] { mgr->Initialize(); });
  if (c.refusal) {
    EXPECT_FALSE(ok);
    ExpectLastError(553, c.refusal);
    return;
  }
  ASSERT_TRUE(ok) << host().Exceptions().back().message;
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  EXPECT_EQ(Dev(0, c.logical), c.physical);
}

INSTANTIATE_TEST_SUITE_P(
    Xor, XorOffsets,
    ::testing::Values(
        // 0x10000000 bytes: logical block b ^ 0x3F0.
        Offset{"offset_0x10000000", geometry::LargePage(), 0, 0x3F0, nullptr},
        // 0x20000000 bytes: logical block b ^ 0x7F0.
        Offset{"offset_0", {8, 4096, 224, 64, 2048, 40}, 5, 0x7F5, nullptr},
        // 32 MiB: block 0 is logical block 3968, off a 1024-block device.
        Offset{"not_onto_itself",
               {8, 512, 16, 64, 1024, 20},
               0,
               0,
               "The address remapping of a 1024-block device takes block 0 to logical block 3968, off the device"}));
}  // namespace
