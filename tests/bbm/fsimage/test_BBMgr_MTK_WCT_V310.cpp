// The MTK V310 scheme: the IM file's checks, the placement of boot regions, code images and
// file-system regions per socket with bad blocks in each, and every page in sector layout.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "V310Fixture.h"
#include "tools/MTKV310Reference.h"

namespace {

const ULONG kP = imfile::kPages;

class V310Scheme : public V310Fixture {};

// ---------------------------------------------------------------- the IM file

struct Refusal {
  const char* what;
  std::function<void(imfile::File&)> change;
  const char* message;
};

class V310Refusals : public V310Fixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(V310Refusals, StopInitializeWithTheirText) {
  GetParam().change(file);
  EXPECT_FALSE(Init());
  ASSERT_FALSE(host().Exceptions().empty());
  EXPECT_EQ(host().Exceptions().back().code, 553u);
  EXPECT_EQ(LastMessage(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, V310Refusals,
    ::testing::Values(
        Refusal{"featureSet", [](imfile::File& f) { f.featureSet = 1; }, "IM File is not supported"},
        Refusal{"featureSetHigh", [](imfile::File& f) { f.featureSet = 0x10000; }, "IM File is not supported"},
        Refusal{"fdmVer", [](imfile::File& f) { f.fdmVer = 0x400; }, "IM File is not supported"},
        Refusal{"eccVer", [](imfile::File& f) { f.eccVer = 2; }, "IM File is not supported"},
        Refusal{"imexVer", [](imfile::File& f) { f.imexVer = 0x101; }, "IM File is not supported"},
        Refusal{"pageSize", [](imfile::File& f) { f.pageSize = 4096; }, "IM File is unmatch with device"},
        Refusal{"blockSize", [](imfile::File& f) { f.blockSize = 256; }, "IM File is unmatch with device"},
        Refusal{"ioWidth", [](imfile::File& f) { f.ioWidth = 16; }, "IM File is unmatch with device"},
        Refusal{"bImageNotLast", [](imfile::File& f) { f.images[3].flags = 0x80; }, "B-Image is not the last code image"},
        Refusal{"uImageWithoutB", [](imfile::File& f) { f.images[4].flags = 0; }, "U-Image is not the last code image"},
        Refusal{"bootCoversDummy", [](imfile::File& f) { f.boot[0] = {0, 3, 0, 0}; }, "DummyBlk shouldn't be programmed!"},
        Refusal{"codeCoversDummy", [](imfile::File& f) { f.images[1] = {0, 1, 0, 0}; }, "DummyBlk shouldn't be programmed!"},
        Refusal{"listEntryPastDevice", [](imfile::File& f) { f.ctrl[50] = 1024; }, "IM File Error.\n"},
        Refusal{"mapEntryPastDevice", [](imfile::File& f) { f.regions[1].map[3] = 1024u << 8; }, "IM File Error.\n"},
        Refusal{"regionPastFsImage", [](imfile::File& f) { f.images[5].count = 8; }, "IM File Error.\n"},
        Refusal{"groupCountZero", [](imfile::File& f) { f.regions[0].groupCount = 0; }, "IM File Error.\n"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.what); });

TEST_F(V310Scheme, RecordsOffsetPastTheDeviceIsAnInvalidRead) {
  image = file.Build();
  imfile::Put32(image, 36, 1024u * imfile::kPages * imfile::kPage);
  host().SetImage(image, imfile::kPage, imfile::kPages);
  MakeInitialized(kId, Params());
  EXPECT_EQ(LastMessage(), "Invalid parameter for GetImageData.\n");
}

TEST_F(V310Scheme, ListPastTheImageIsASizeMismatch) {
  file.ctrl.assign(600, 1);
  image = file.Build();
  image.resize(3000);  // page 1 holds 888 bytes of the list's 2,404
  host().SetImage(image, imfile::kPage, imfile::kPages);
  MakeInitialized(kId, Params());
  EXPECT_EQ(LastMessage(), "Size unmatch.\n");
}

TEST_F(V310Scheme, CountsImagesAndEnablesTheirBlocks) {
  ASSERT_TRUE(Init()) << LastMessage();
  EXPECT_EQ(V310()->m_codeImageCnt, 5u);
  EXPECT_EQ(V310()->m_fsImageCnt, 1u);
  EXPECT_EQ(V310()->m_uImage, 3);
  ASSERT_EQ(V310()->m_regions.size(), 2u);
  EXPECT_EQ(V310()->m_regions[0].mapCount, 40u);
  EXPECT_EQ(V310()->m_regions[1].DataFirst(), 23u);
  EXPECT_EQ(V310()->m_ctrlInfo.size(), 100u);
  EXPECT_EQ(V310()->m_ctrlInfo[99], 299u);
  // Used: the dummy, the boot and code blocks, the regions' data and mapped blocks; not the
  // region headers, not 14-15, not past the file.
  std::set<ULONG> used;
  for (ULONG b = 0; b < 40; ++b)
    if (host().ImageBlockUsedGet(1, b)) used.insert(b);
  const std::set<ULONG> want = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 20, 21, 23, 24};
  EXPECT_EQ(used, want);
  EXPECT_EQ(mgr->NumBlocksProgGet(), 1004u);
}

TEST_F(V310Scheme, FileWithoutFileSystemSetsUp) {
  file.images.pop_back();
  file.regions.clear();
  ASSERT_TRUE(Init()) << LastMessage();
  EXPECT_EQ(V310()->m_fsImageCnt, 0u);
  EXPECT_EQ(Feed({{}, {}, {}, {}}), 0);
  EXPECT_EQ(Dev(0, 4), 204u);
}

TEST_F(V310Scheme, RemarkPatternAndIndicatorFromTheJob) {
  ASSERT_TRUE(Init());
  EXPECT_EQ(std::string(V310()->m_remark.begin(), V310()->m_remark.end()), "REMARKED BLOCK");
  EXPECT_EQ(V310()->m_good_bi[1], 0x1234);
  host().SetString("MTK: Rmark pattern", "BAD ONE");
  host().SetValue("MTK: Rmark pattern BI", 0x5AA5);
  ASSERT_TRUE(Init());
  EXPECT_EQ(std::string(V310()->m_remark.begin(), V310()->m_remark.end()), "BAD ONE");
  EXPECT_EQ(V310()->m_good_bi[0], 0xFFFF);
  EXPECT_EQ(V310()->m_good_bi[1], 0x5AA5);
}

// ---------------------------------------------------------------- placement

TEST_F(V310Scheme, WithoutBadBlocks) {
  ASSERT_TRUE(Init());
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  EXPECT_EQ(Dev(0, 0), 1023u);                                       // the dummy: the top block
  EXPECT_EQ(Devs(0, 1, 3), (std::vector<ULONG>{0, 1, 2}));          // boot regions
  EXPECT_EQ(Devs(0, 4, 3), (std::vector<ULONG>{204, 205, 206}));    // code image 0: positions 4-6
  EXPECT_EQ(Devs(0, 7, 2), (std::vector<ULONG>{209, 210}));         // behind image 0's five
  EXPECT_EQ(Devs(0, 9, 3), (std::vector<ULONG>{213, 211, 212}));    // rotated: the first block last
  EXPECT_EQ(Devs(0, 12, 2), (std::vector<ULONG>{214, 215}));
  EXPECT_EQ(Devs(0, 17, 5), (std::vector<ULONG>{538, 536, 500, 501, 502}));
  EXPECT_EQ(Devs(0, 23, 2), (std::vector<ULONG>{609, 600}));
  const BBMgr_MTK_WCT_V310* v = V310();
  // Boot region 0 from its start block's page; region 1 at list position 2 with two reserved.
  EXPECT_EQ(v->m_boot_remap[0][0].first_page, 1 * kP);
  EXPECT_EQ(v->m_boot_remap[0][0].last_page, 2 * kP - 1);
  EXPECT_EQ(v->m_boot_remap[0][0].end_page, 2 * kP);
  EXPECT_EQ(v->m_boot_remap[0][1].first_page, 2 * kP);
  EXPECT_EQ(v->m_boot_remap[0][1].end_page, 4 * kP);
  EXPECT_EQ(v->m_boot2First[0], 2 * kP);
  EXPECT_EQ(v->m_bootEnd[0], 4 * kP);
  EXPECT_EQ(v->m_codeStart[0], 4u);
  EXPECT_EQ(v->m_codeEnd[0], 8u);  // four plus image 0's max of five, less one
  EXPECT_EQ(v->m_code_remap[0][0].first_page, 4 * kP);
  EXPECT_EQ(v->m_code_remap[0][0].last_page, 7 * kP - 1);
  EXPECT_EQ(v->m_code_remap[0][0].end_page, 9 * kP - 1);
  EXPECT_EQ(v->m_code_remap[0][1].first_page, 9 * kP);
  EXPECT_EQ(v->m_code_remap[0][1].end_page, 11 * kP - 1);
  EXPECT_EQ(v->m_list_pos[0][9], 13u);
  EXPECT_EQ(v->m_list_pos[0][11], 12u);
}

// Bad blocks in each kind of area, one socket each.
TEST_F(V310Scheme, BadBlocksInEachArea) {
  ASSERT_TRUE(Init());
  ASSERT_EQ(Feed({{1023, 1}, {205}, {210, 500, 520, 501}, {539, 538, 609}}), 0);
  // DUT 0: the dummy moves down; boot region 0 skips device block 1, and the list search
  // finds block 2, so region 1 goes on at position 3.
  EXPECT_EQ(Dev(0, 0), 1022u);
  EXPECT_EQ(Devs(0, 1, 3), (std::vector<ULONG>{0, 2, 3}));
  EXPECT_EQ(V310()->m_boot_remap[0][0].last_page, 3 * kP - 1);
  // DUT 1: only code image 0's bad block moves, to the first position behind the image.
  EXPECT_EQ(Devs(1, 4, 3), (std::vector<ULONG>{204, 207, 206}));
  EXPECT_EQ(V310()->m_list_pos[1][5], 5u);
  EXPECT_EQ(Devs(1, 7, 2), (std::vector<ULONG>{209, 210}));
  // DUT 2: image 1 skips a list position; mapped homes take their group's next slot (520 bad:
  // group 0 goes on to 522; group 1 from 21).
  EXPECT_EQ(Devs(2, 7, 2), (std::vector<ULONG>{209, 211}));
  EXPECT_EQ(Devs(2, 19, 3), (std::vector<ULONG>{522, 521, 502}));
  // DUT 3: data blocks from the top of the map over group-0 blocks that are good.
  EXPECT_EQ(Devs(3, 17, 2), (std::vector<ULONG>{536, 534}));
  EXPECT_EQ(Devs(3, 23, 1), (std::vector<ULONG>{608}));
  for (int d = 1; d <= 4; ++d) EXPECT_FALSE(host().SocketFailed(d)) << d;
}

TEST_F(V310Scheme, RotationOfThreeBlocks) {
  ASSERT_TRUE(Init());
  ASSERT_EQ(Feed({{}, {212}, {}, {}}), 0);
  // P0, P1, P2 hold the image's second, third and first block: each block after the first is
  // exchanged with it in turn (not a move of the first block's entry to the end, which would
  // leave P0 holding the third).
  EXPECT_EQ(Devs(0, 9, 3), (std::vector<ULONG>{213, 211, 212}));
  EXPECT_EQ(Devs(1, 9, 3), (std::vector<ULONG>{214, 211, 213}));
  EXPECT_EQ(std::vector<ULONG>(V310()->m_list_pos[1] + 9, V310()->m_list_pos[1] + 12), (std::vector<ULONG>{14, 11, 13}));
}

TEST_F(V310Scheme, EveryBlockGivenOnce) {
  ASSERT_TRUE(Init());
  ASSERT_EQ(Feed({{}, {204, 205}, {502, 504, 506, 522}, {1023, 1022, 203}}), 0);
  for (int s = 0; s < 4; ++s) {
    EXPECT_FALSE(host().SocketFailed(s + 1));
    std::set<ULONG> devs;
    for (ULONG b = 0; b < 25; ++b) {
      if (host().ImageBlockUsedGet(1, b)) {
        EXPECT_TRUE(devs.insert(Dev(s, b)).second) << s << " block " << b;
      }
    }
  }
}

struct SocketFailure {
  const char* what;
  std::vector<ULONG> bad;  // on DUT index 2
  std::function<void(imfile::File&)> change;
};

class V310SocketFailures : public V310Fixture, public ::testing::WithParamInterface<SocketFailure> {};

TEST_P(V310SocketFailures, FailOneSocketWithNotEnoughBlocks) {
  GetParam().change(file);
  ASSERT_TRUE(Init()) << LastMessage();
  ASSERT_EQ(Feed({{}, {}, GetParam().bad, {}}), 0);
  EXPECT_TRUE(Logged("Not enough blocks on SKT 2 \n"));  // DUT index 2 is socket 2
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(host().SocketFailed(d), d == 3) << d;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, V310SocketFailures,
    ::testing::Values(
        // Boot region 1 reserves two positions: its one block behind two bad ones does not fit.
        SocketFailure{"bootReservation", {2, 3}, [](imfile::File&) {}},
        // Code image 0 reserves five: three bad blocks push its data past them.
        SocketFailure{"codeReservation", {204, 207, 208}, [](imfile::File&) {}},
        // The list ends at image 4's block: a bad one before it leaves image 4 none.
        SocketFailure{"listEnd", {214}, [](imfile::File& f) { f.ctrl.resize(16); }},
        // The block boot region 0 ends on is not in the list.
        SocketFailure{"bootNotInList", {1}, [](imfile::File& f) { f.ctrl[2] = 900; }},
        // Group 1 has no untaken block from slot 20 on.
        SocketFailure{"slotPastMap", {501, 521, 523, 525, 527, 529, 531, 533, 535, 537, 539}, [](imfile::File&) {}},
        // Region B's data block finds no group-0 block above its slot.
        SocketFailure{"dataBelowSlot", {604, 605, 606, 607, 608, 609}, [](imfile::File&) {}}),
    [](const ::testing::TestParamInfo<SocketFailure>& i) { return std::string(i.param.what); });

// ---------------------------------------------------------------- pages

TEST_F(V310Scheme, ImagePagesGoOutInSectorLayout) {
  ASSERT_TRUE(Init());
  ASSERT_EQ(Feed({{}, {}, {}, {}}), 0);
  for (ULONG blk : {7u, 10u, 18u}) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    const imfile::Bytes got = Served(blk, 5, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(got, v310ref::Sectors(ImagePage(blk, 5))) << blk;
  }
  // Image main byte 2,000 is device byte 2,048; spare byte 0 is device byte 512.
  const imfile::Bytes img = ImagePage(7, 0), dev = Served(7, 0, 0);
  EXPECT_EQ(dev[2048], img[2000]);
  EXPECT_EQ(dev[512], img[2048]);
  EXPECT_EQ(dev[527], img[2048 + 15]);
  EXPECT_EQ(dev[528], img[512]);
}

}  // namespace
