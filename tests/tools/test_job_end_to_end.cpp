// Whole jobs as the runner plays them: the devices each socket is left with, byte for byte, and
// what the job says about every socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "sim/SimJob.h"

namespace {

// A page here is the raw page, data and spare bytes together, so sizes and offsets in these tests
// count the spare area too. Byte 2048 of a page is where the factory mark is looked for.
const uint32_t kPage = sim::SimNand::kPageBytes;
const uint32_t kPages = sim::SimNand::kPagesPerBlock;
const size_t kBlockBytes = size_t(kPage) * kPages;

using jobimage::Image;

// Reads one whole raw page by block and page. ReadRaw wants one running page number, so with 64
// pages to a block, block 30 page 0 is page 1920.
std::vector<uint8_t> Page(sim::SimNand& dev, uint32_t block, uint32_t page) {
  std::vector<uint8_t> out(kPage);
  dev.ReadRaw(block * kPages + page, out.data());
  return out;
}

// The spare bytes count as well: a page with clean data but a factory mark is not erased. An empty
// vector would pass.
bool Erased(const std::vector<uint8_t>& page) {
  return std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0xFF; });
}

class JobTest : public SimFixture {
 protected:
  // Each call builds a new job on the fixture's programmer. The devices belong to the programmer,
  // not to the job, so a test can dirty them before Run and inspect them after it.
  sim::JobResult Run(const sim::JobPlan& plan) {
    sim::SimJob job(*prog);
    return job.Run(plan);
  }
  // Sockets are numbered from 1 here and in the messages, but from 0 in the result and in
  // plan.faults: faults[2] belongs to Socket(r, 3).
  const sim::SocketResult& Socket(const sim::JobResult& r, int s) { return r.sockets[size_t(s - 1)]; }
  // Returns the first entry with that name, or null if the job has none. The pointer leads into
  // r.ops, so r must outlive it.
  const sim::OpResult* Op(const sim::JobResult& r, const std::string& op) {
    for (const auto& o : r.ops)
      if (o.op == op) return &o;
    return nullptr;
  }

  // The skip placement, written out: image block i goes to the i-th good block of the socket.
  void ExpectSkipLayout(int socket, const std::vector<uint8_t>& img, const std::set<uint32_t>& bad) {
    // The ASSERT macros below leave this helper at the first mismatch, not the test that called
    // it; the caller's later checks still run.
    sim::SimNand& dev = sim::DeviceOfSocket(*prog, socket);
    const uint32_t blocks = uint32_t(img.size() / kBlockBytes);
    std::vector<int> image_of(sim::SimNand::kBlocks, -1);
    // Builds the map from device block to image block, with -1 for blocks that get nothing. With
    // bad blocks 3 and 4, image blocks 0 to 2 stay in place, 3 goes to 5 and 4 to 6. The image and
    // the bad blocks before its end must fit in the device, as d has no bound here.
    for (uint32_t i = 0, d = 0; i < blocks; ++i, ++d) {
      while (bad.count(d)) ++d;
      image_of[d] = int(i);
    }
    for (uint32_t d = 0; d < sim::SimNand::kBlocks; ++d) {
      for (uint32_t p = 0; p < kPages; ++p) {
        const std::vector<uint8_t> got = Page(dev, d, p);
        // Of a bad block, the mark in pages 0 and 1 is checked and nothing else; what its other
        // bytes hold is left open.
        if (bad.count(d)) {
          if (p < 2) {
            ASSERT_NE(got[2048], 0xFF) << "Skt" << socket << " factory mark lost in block " << d;
          }
          continue;
        }
        if (image_of[d] < 0) {
          ASSERT_TRUE(Erased(got)) << "Skt" << socket << " block " << d << " page " << p << " should be erased";
          continue;
        }
        // Image pages lie in the image as they do on the device, spare included, so both offsets
        // are in raw bytes and the whole page is compared.
        const uint8_t* want = img.data() + size_t(image_of[d]) * kBlockBytes + size_t(p) * kPage;
        ASSERT_TRUE(std::equal(got.begin(), got.end(), want))
            << "Skt" << socket << " block " << d << " page " << p << " does not hold image block " << image_of[d];
      }
    }
  }
};

}  // namespace

// An image block without data still takes up its good block: on socket 1, with 3 and 4 bad, image
// block 5 belongs to device block 7 and block 6 to device block 8.
TEST_F(JobTest, ProgramVerifySkipBadBlocksOnTwoSockets) {
  sim::JobPlan plan;
  plan.image = Image(12, {5});  // block 5 holds no data: the host leaves it out
  plan.faults[0].factory_bad = {0 + 3, 4};
  plan.faults[2].factory_bad = {7, 9, 10};
  const sim::JobResult r = Run(plan);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  for (int s = 1; s <= 4; ++s) EXPECT_TRUE(Socket(r, s).passed) << "Skt" << s;
  // Compared as a list, so the job must report the bad blocks in ascending order and without
  // repeats.
  EXPECT_EQ(Socket(r, 1).bad_blocks, (std::vector<ULONG>{3, 4}));
  EXPECT_EQ(Socket(r, 3).bad_blocks, (std::vector<ULONG>{7, 9, 10}));
  EXPECT_TRUE(Socket(r, 2).bad_blocks.empty());
  ExpectSkipLayout(1, plan.image, {3, 4});
  ExpectSkipLayout(2, plan.image, {});
  ExpectSkipLayout(3, plan.image, {7, 9, 10});
  for (auto& d : prog->nand) EXPECT_TRUE(d.DoublePrograms().empty());
}

TEST_F(JobTest, BothWalksLeaveTheSameDevices) {
  std::vector<std::vector<uint8_t>> first;
  for (const char* controller : {"standard", "accelerated"}) {
    // The old programmer is destroyed before the new one is built; a single reset(new ...) would
    // have both alive for a moment. The second controller thus starts from new devices, not from
    // what the first one left.
    prog.reset();
    prog.reset(new sim::SimProgrammer);
    sim::JobPlan plan;
    plan.controller = controller;
    plan.image = Image(3);
    plan.faults[1].factory_bad = {1};
    const sim::JobResult r = Run(plan);
    // Ending the test here also guards the comparison at the end, which needs both entries of
    // first.
    ASSERT_TRUE(r.AllPassed()) << controller;
    // Four blocks cover the whole layout on socket 2: three image blocks plus bad block 1, which
    // pushes the image into blocks 0, 2 and 3.
    std::vector<uint8_t> dev(4 * kBlockBytes);
    for (uint32_t b = 0; b < 4; ++b)
      for (uint32_t pg = 0; pg < kPages; ++pg) sim::DeviceOfSocket(*prog, 2).ReadRaw(b * kPages + pg, dev.data() + b * kBlockBytes + pg * kPage);
    first.push_back(dev);
  }
  EXPECT_TRUE(first[0] == first[1]);
}

TEST_F(JobTest, ProgramFailureFailsThatSocketOnly) {
  sim::JobPlan plan;
  plan.image = Image(4);
  // Block 2, page 17 of socket 2. That socket has no bad blocks, so image and device numbering
  // agree and fail_block can be compared directly.
  plan.faults[1].fail_program = {{2, 17}};
  const sim::JobResult r = Run(plan);
  EXPECT_FALSE(Socket(r, 2).passed);
  EXPECT_EQ(Socket(r, 2).failed_op, AlgorithmTypes::DEV_OP_PROGRAM);
  EXPECT_EQ(Socket(r, 2).fail_block, 2);
  EXPECT_EQ(Socket(r, 2).fail_page, 17);
  // The neighbours must hold the complete image, not merely be reported as passed.
  for (int s : {1, 3, 4}) {
    EXPECT_TRUE(Socket(r, s).passed) << "Skt" << s;
    ExpectSkipLayout(s, plan.image, {});
  }
}

// One row of the allowance test. The number of set bits in mask is the number of wrong bits in the
// page, and the row passes while that number is not above allowed.
struct JobFlipCase {
  const char* name;
  ULONG allowed;  // "Error bits allowed in one page"
  uint8_t mask;   // bits flipped in one byte of block 1, page 3
  bool passes;
};

class JobFlips : public JobTest, public ::testing::WithParamInterface<JobFlipCase> {};

TEST_P(JobFlips, VerifyAllowsBitErrorsUpToTheAllowance) {
  sim::JobPlan plan;
  plan.image = Image(3);
  plan.values["Error bits allowed in one page"] = GetParam().allowed;
  // Index 3 is socket 4; the other three get no flips and must pass in every case.
  plan.faults[3].flips = {{1, 3, 100, GetParam().mask}};
  plan.ops = {"erase", "program", "verify"};  // a blank check has no allowance
  const sim::JobResult r = Run(plan);
  EXPECT_EQ(Socket(r, 4).passed, GetParam().passes);
  if (!GetParam().passes) {
    EXPECT_EQ(Socket(r, 4).failed_op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(Socket(r, 4).fail_block, 1);
  }
  for (int s = 1; s <= 3; ++s) EXPECT_TRUE(Socket(r, s).passed);
}

// The limit itself is allowed: with an allowance of 2, mask 0x03 (two bits) passes and 0x07 (three
// bits) fails. The names become part of the test names, so they must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, JobFlips,
                         ::testing::Values(JobFlipCase{"none_allowed_one_flip", 0, 0x01, false},
                                           JobFlipCase{"two_allowed_two_flips", 2, 0x03, true},
                                           JobFlipCase{"two_allowed_three_flips", 2, 0x07, false}),
                         [](const ::testing::TestParamInfo<JobFlipCase>& i) { return std::string(i.param.name); });

TEST_F(JobTest, BlankCheckFailsTheDirtySocket) {
  std::vector<uint8_t> dirty(kPage, 0xFF);
  dirty[10] = 0x00;
  // Written straight to the device before the job, and no erase follows, so the blank check meets
  // the byte.
  sim::DeviceOfSocket(*prog, 3).WriteRaw(40 * kPages + 5, dirty.data());
  sim::JobPlan plan;
  // Blocks 0 to 40, so the dirty block is the last one covered; a shorter image would leave it out
  // of the check.
  plan.image = Image(41);  // the blank check covers the blocks the job will program
  plan.ops = {"blankcheck"};
  const sim::JobResult r = Run(plan);
  EXPECT_FALSE(Socket(r, 3).passed);
  EXPECT_EQ(Socket(r, 3).failed_op, AlgorithmTypes::DEV_OP_BLANKCHECK);
  EXPECT_EQ(Socket(r, 3).fail_block, 40);
  for (int s : {1, 2, 4}) EXPECT_TRUE(Socket(r, s).passed);
}

TEST_F(JobTest, ReadBringsBackWhatWasProgrammed) {
  sim::JobPlan plan;
  plan.image = Image(5);
  // The bad block lies inside the image, so reading must skip it as programming did: image block 2
  // comes back from device block 3.
  plan.faults[0].factory_bad = {2};
  plan.sockets = {1};
  plan.ops = {"erase", "program", "verify", "read"};
  const sim::JobResult r = Run(plan);
  ASSERT_TRUE(r.AllPassed());
  // Equal size shows that nothing was put in for the bad block, and keeps the index below within
  // read_out.
  ASSERT_EQ(r.read_out.size(), plan.image.size());
  for (size_t i = 0; i < plan.image.size(); ++i)
    ASSERT_EQ(r.read_out[i], plan.image[i]) << "image byte " << i << " (block " << i / kBlockBytes << " page "
                                            << (i % kBlockBytes) / kPage << " byte " << i % kPage << ")";
}

TEST_F(JobTest, EraseKeepsFactoryMarksAndClearsTheRest) {
  std::vector<uint8_t> junk(kPage, 0x00);
  junk[2048] = 0xFF;  // data, not a factory mark
  for (int s = 1; s <= 4; ++s) sim::DeviceOfSocket(*prog, s).WriteRaw(30 * kPages, junk.data());
  sim::JobPlan plan;
  // The image covers block 0, while the junk lies in block 30. The erase must therefore reach past
  // the image, and since the blank check does not look there, the test reads block 30 itself.
  plan.image = Image(1);
  plan.faults[1].factory_bad = {8};
  plan.ops = {"erase", "blankcheck"};
  const sim::JobResult r = Run(plan);
  EXPECT_TRUE(r.AllPassed());
  for (int s = 1; s <= 4; ++s) EXPECT_TRUE(Erased(Page(sim::DeviceOfSocket(*prog, s), 30, 0))) << "Skt" << s;
  EXPECT_NE(Page(sim::DeviceOfSocket(*prog, 2), 8, 0)[2048], 0xFF);
}

TEST_F(JobTest, PendingEventStopsTheWalk) {
  sim::JobPlan plan;
  // The last image block is 9, far enough on that the walk has not come to it when the event stops
  // the job.
  plan.image = Image(10);
  plan.ops = {"program"};
  prog->host.SetSysEvt(1, 3);  // the host reports an event after three quiet polls
  const sim::JobResult r = Run(plan);
  const sim::OpResult* program = Op(r, "program");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->result, 1);
  // No socket failed, yet none passes: the image did not reach the devices.
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.AllPassed());
  // Differs from a device failure, where failed_op names the operation: here it stays 0 because no
  // socket is to blame.
  for (int s = 1; s <= 4; ++s) {
    EXPECT_FALSE(Socket(r, s).passed) << "Skt" << s;
    EXPECT_EQ(Socket(r, s).failed_op, 0);
  }
  // Not every image block reached the devices.
  EXPECT_TRUE(Erased(Page(sim::DeviceOfSocket(*prog, 1), 9, 0)));
}

TEST_F(JobTest, StreamedJobLeavesTheSameDevicesAsTheStandardWalk) {
  // The same job twice on the streaming controller: once streamed from the host's mass
  // storage, once with streaming turned off.
  std::vector<std::vector<uint8_t>> devices;
  for (bool stream : {true, false}) {
    prog.reset();
    prog.reset(new sim::SimProgrammer);
    sim::JobPlan plan;
    plan.controller = "rd";
    plan.image = Image(70, {3});  // more than one window of the host's image
    plan.faults[0].factory_bad = {5};
    // Bad block 66 comes late in the walk: block 1 has already moved the image up by one, and
    // image block 65 then lands in 67 instead of 66.
    plan.faults[2].factory_bad = {1, 66};
    plan.ops = {"program", "verify"};
    if (!stream) plan.values["Disable Rapid-Drive"] = 1;
    const sim::JobResult r = Run(plan);
    for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
    ASSERT_TRUE(r.AllPassed()) << (stream ? "streamed" : "not streamed");
    // Shows that the two runs really took different paths; without it, a job that quietly fell
    // back to the standard walk would pass.
    EXPECT_EQ(prog->host.StreamSeeks() > 0, stream);
    EXPECT_EQ(prog->host.StreamMismatches(), 0);
    std::vector<uint8_t> all;
    // Socket 3 reaches furthest, with 70 image blocks and two bad ones ending at block 71. Reading
    // 80 blocks also compares some that must stay untouched.
    for (int s = 1; s <= 4; ++s)
      for (uint32_t b = 0; b < 80; ++b)
        for (uint32_t p = 0; p < kPages; ++p) {
          const std::vector<uint8_t> page = Page(sim::DeviceOfSocket(*prog, s), b, p);
          all.insert(all.end(), page.begin(), page.end());
        }
    devices.push_back(all);
    // Checking the streamed run is enough: the comparison at the end carries the result over to
    // the other run.
    if (stream) {
      ExpectSkipLayout(1, plan.image, {5});
      ExpectSkipLayout(3, plan.image, {1, 66});
    }
  }
  EXPECT_TRUE(devices[0] == devices[1]);
}
