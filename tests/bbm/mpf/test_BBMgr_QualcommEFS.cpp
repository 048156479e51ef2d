// The code-and-file-system schemes: the code partition skip-mapped from block 0, the file-system
// image moved to its device start, the padding between them, and each form's socket tests.
#include <gtest/gtest.h>

#include <ostream>

#include "MpfFixture.h"
#include "bbm/mpf/BBMgr_QualcommEFS.h"

namespace {
const ULONG kEFS = 0x9, k6280 = 0x38, kSkipEFS = 0x2b;
const ULONG N = 0xFFFFFFFFu;

class EfsTest : public MpfFixture {
 protected:
  BBMgr_EFSCore* Efs() { return static_cast<BBMgr_EFSCore*>(mgr); }
  void SetEfs(ULONG code, ULONG img_fs, ULONG dev_fs) {
    host().SetValue("EFS: Boot/Code Partition Size", code);
    host().SetValue("EFS: Image Start block", img_fs);
    host().SetValue("EFS: Device Start block", dev_fs);
  }
  bool Setup(ULONG id) {
    AllBlocksUsed();
    for (ULONG b = 0; b < 1024; ++b) host().ImageBlockUsedSet(0, b, true);
    return MakeInitialized(id, Params(20)) != nullptr && host().Exceptions().empty();
  }
  void Fresh() {
    Release();
    prog.reset();
    prog.reset(new sim::SimProgrammer);
    Bind();
  }
};

class EfsForms : public EfsTest, public ::testing::WithParamInterface<ULONG> {};

// Code size 10, image FS start 20, device FS start 30: image blocks 10-19 carry nothing, the code
// skips from block 0, the file system from block 30, and 20 blocks of padding hold 2 bad ones.
TEST_P(EfsForms, CodeFromBlockZeroFileSystemFromItsDeviceStart) {
  SetEfs(10, 20, 30);
  ASSERT_TRUE(Setup(GetParam())) << host().Exceptions().back().message;
  EXPECT_EQ(UnusedBlocks(), BlockSet(10, 19));
  EXPECT_EQ(host().BlockMapUpdates(), 0);
  EXPECT_EQ(Efs()->m_fs_padding, 20u);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1004u);
  ASSERT_EQ(Feed({{3, 25}, {}, {31}, {}}), 0);
  EXPECT_TRUE(LogAfterPostedLists().empty());
  EXPECT_EQ(Devs(0, 0, 10), (std::vector<ULONG>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Devs(1, 0, 10), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Translate(20), (std::vector<ULONG>{30, 30, 30, 30}));
  EXPECT_EQ(Translate(21), (std::vector<ULONG>{31, 31, 32, 31}));
  EXPECT_EQ(Translate(1003), (std::vector<ULONG>{1013, 1013, 1014, 1013}));
}

// The defaults: no file-system block is within the 1,004 the engine walks.
TEST_P(EfsForms, DefaultsMapNoFileSystemBlock) {
  ASSERT_TRUE(Setup(GetParam()));
  EXPECT_EQ(UnusedBlocks(), BlockSet(900, 1022));
  ASSERT_EQ(Feed({{5}}), 0);
  EXPECT_EQ(Dev(0, 899), 900u);
  // The skip form's gap entries go on from the code partition: image block 1003 on block 1004.
  EXPECT_EQ(Efs()->m_blk_map[0][1003], GetParam() == kSkipEFS ? 1004u : N);
}

// A file-system block placed past the device keeps its number: the engine refuses it there.
TEST_P(EfsForms, FileSystemPastTheDeviceIsNeverWrapped) {
  SetEfs(10, 20, 1000);
  ASSERT_TRUE(Setup(GetParam()));
  ASSERT_EQ(Feed({{1010}}), 0);
  EXPECT_EQ(Translate(42), (std::vector<ULONG>{1023, 1022, 1022, 1022}));
  EXPECT_EQ(Translate(43), (std::vector<ULONG>{1024, 1023, 1023, 1023}));
  EXPECT_EQ(Translate(44), (std::vector<ULONG>{1025, 1024, 1024, 1024}));
  EXPECT_EQ(Translate(1003), (std::vector<ULONG>{1984, 1983, 1983, 1983}));
}

// A file-system image starting far past the device (a start near the top of the word) leaves
// the code partition's end to the device's end without data, and nothing past it is visited.
TEST_P(EfsForms, ImageStartFarPastTheDeviceEndsTheGapAtTheLastBlock) {
  SetEfs(10, 0xFFFFFFF0u, N);
  ASSERT_TRUE(Setup(GetParam()));
  EXPECT_EQ(UnusedBlocks(), BlockSet(10, 1023));
  EXPECT_FALSE(host().BlockUsed(1, 1024));
}

struct EfsRefuse {
  const char* what;
  ULONG code, img_fs, dev_fs;
  const char* message;
};

TEST_P(EfsForms, RefusedSettings) {
  const EfsRefuse cases[] = {
      {"device start below image start", 10, 20, 19, "Device FS start is less than the Image FS start."},
      {"code into the file system", 21, 20, 30,
       "EFS: Boot/Code Partition Size: 21 blocks, more than the EFS: Image Start block of 20"},
  };
  for (const EfsRefuse& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetEfs(c.code, c.img_fs, c.dev_fs);
    ExpectInitialize(GetParam(), Params(20), c.message);
  }
  Fresh();
  SetEfs(20, 20, 20);  // no gap, no padding
  EXPECT_TRUE(Setup(GetParam()));
}

TEST_P(EfsForms, NoMemoryForAMapIsRefusedWithAMessage) {
  SetEfs(10, 20, 30);
  AllBlocksUsed();
  ASSERT_NE(Make(GetParam(), Params(20)), nullptr);
  host().SetMemAllocLimit(host().MemLiveBytes() + 2 * 4096);
  EXPECT_FALSE(Run([&] { mgr->Initialize(); }));
  ExpectLastError(553, "Unable to allocate the partition block map.");
  host().SetMemAllocLimit(SIZE_MAX);
}

INSTANTIATE_TEST_SUITE_P(Forms, EfsForms, ::testing::Values(kEFS, k6280, kSkipEFS));

// ---------------------------------------------------------------- the socket tests

struct SocketCase {
  const char* what;
  ULONG id;
  std::vector<ULONG> bad;  // on DUT index 0 (socket 4)
  const char* line;        // null: the socket passes
};
std::ostream& operator<<(std::ostream& os, const SocketCase& c) { return os << c.what; }

class EfsSockets : public EfsTest, public ::testing::WithParamInterface<SocketCase> {};

// Code 10, image FS start 12, device FS start 14: four blocks of padding.
TEST_P(EfsSockets, OnlyTheSocketConcernedFails) {
  const SocketCase& c = GetParam();
  SetEfs(10, 12, 14);
  ASSERT_TRUE(Setup(c.id));
  ASSERT_EQ(Feed({c.bad, {1, 2}, {}, {}}), 0);
  if (!c.line) {
    EXPECT_TRUE(LogAfterPostedLists().empty());
    EXPECT_EQ(host().FailedDUTMask(), 0);
    return;
  }
  EXPECT_EQ(LogAfterPostedLists(), std::vector<std::string>{c.line});
  EXPECT_EQ(host().FailedDUTMask(), 0x1);
}

const char kPad4[] = "There are too many bad blocks before the FS start on the device need:4 blocks of padding on DUT4 \n";
INSTANTIATE_TEST_SUITE_P(
    Cases, EfsSockets,
    ::testing::Values(
        SocketCase{"fs start bad", kEFS, {14}, "Device FS Start block is bad on DUT 4."},
        SocketCase{"fs start bad, 6280", k6280, {14}, nullptr},
        SocketCase{"fs start bad, skip", kSkipEFS, {14}, nullptr},
        SocketCase{"padding full", kEFS, {1, 2, 3, 13}, nullptr},
        SocketCase{"padding over", kEFS, {1, 2, 3, 4, 5}, kPad4},
        SocketCase{"padding over, skip", kSkipEFS, {1, 2, 3, 4, 5}, kPad4},
        // The whole count: bad blocks after the start count too in the 6280 form.
        SocketCase{"padding full, 6280", k6280, {1, 2, 3, 13}, nullptr},
        SocketCase{"whole count over, 6280", k6280, {1, 2, 3, 500, 600},
                   "Reserved block array too small, need:5 blocks on DUT4 \n"},
        SocketCase{"after the start only, reference", kEFS, {1, 2, 3, 500, 600}, nullptr}));

TEST_F(EfsTest, LastSocketFailingIsTheAnswerAndNoMapIsBuilt) {
  SetEfs(10, 12, 14);
  ASSERT_TRUE(Setup(kEFS));
  EXPECT_EQ(Feed({{14}, {14}, {14}, {14}}), 1);
  EXPECT_EQ(host().FailedDUTMask(), 0xF);
}

// ---------------------------------------------------------------- the skip form's gap

// The gap blocks continue the code partition's skip placement until it reaches the device FS
// start; from there a gap block is left out of the erase map, unless some socket's data lie on
// that device block.
TEST_F(EfsTest, SkipFormMapsTheGapOnAfterTheCode) {
  SetEfs(10, 14, 14);
  ASSERT_TRUE(Setup(kSkipEFS));
  ASSERT_EQ(Feed({{3}, {}, {}, {}}), 0);
  EXPECT_EQ(Devs(0, 10, 4), (std::vector<ULONG>{11, 12, 13, N}));
  EXPECT_EQ(Devs(1, 10, 4), (std::vector<ULONG>{10, 11, 12, 13}));
  EXPECT_FALSE(host().BlockUsed(0, 13));
  EXPECT_TRUE(host().BlockUsed(0, 12));
  EXPECT_EQ(Translate(14), (std::vector<ULONG>{14, 14, 14, 14}));
}

TEST_F(EfsTest, SkipFormKeepsErasingABlockAnotherSocketProgrammes) {
  SetEfs(10, 14, 14);
  ASSERT_TRUE(Setup(kSkipEFS));
  // DUT 1's code reaches device block 13; DUT 0's gap block 13 reaches the FS start.
  ASSERT_EQ(Feed({{3}, {1, 2, 3, 4}, {}, {}}), 0);
  EXPECT_EQ(Dev(1, 9), 13u);
  EXPECT_EQ(Dev(0, 13), N);
  EXPECT_TRUE(host().BlockUsed(0, 13));
}

// The reference form's gap entries are all ones, and so is the entry before the file system
// they fall back on.
TEST_F(EfsTest, ReferenceGapFallsBackOnTheBlockBeforeTheFileSystem) {
  SetEfs(10, 14, 14);
  ASSERT_TRUE(Setup(kEFS));
  ASSERT_EQ(Feed({{3}}), 0);
  EXPECT_EQ(Translate(11), (std::vector<ULONG>{N, N, N, N}));
  EXPECT_TRUE(host().BlockUsed(0, 13));
  Fresh();
  SetEfs(10, 10, 14);  // no gap: the block before the file system is the code's last
  ASSERT_TRUE(Setup(kEFS));
  ASSERT_EQ(Feed({{3}}), 0);
  EXPECT_EQ(Translate(9), (std::vector<ULONG>{10, 9, 9, 9}));
}

}  // namespace
