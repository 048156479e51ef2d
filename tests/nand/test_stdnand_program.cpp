// Program and verify through the host view on four simulated sockets, in each of the engine's
// walks (software cycles, the page state machine, streaming from mass storage): devices
// compared byte for byte with a reference built here, socket failures, bit-error allowances,
// stop events, pages without data, free pages, and what the engine writes into bad blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "PowerFixture.h"
#include "Walks.h"
#include "lm/LM_Phapi.h"

using AlgorithmTypes::DEV_OP_PROGRAM;
using AlgorithmTypes::DEV_OP_VERIFY;

namespace {

const ULONG kPageBytes = sim::SimNand::kPageBytes;
const ULONG kPages = 64;
const ULONG kBlockBytes = kPageBytes * kPages;

// ---------------------------------------------------------------- the scheme's answers here

// "Skip Bad Blocks" with the answers a test sets: allowances, fill request, pages without data
// and one buffer per socket.
struct TestSchemeConfig {
  int page_allowance = -1;
  int block_allowance = -1;
  bool fill_zeros = false;
  bool per_dut = false;
  std::map<std::pair<ULONG, ULONG>, UCHAR> page_duts;  // (block, page) -> DUTs that get data (0: none)
  const std::vector<uint8_t>* image = nullptr;           // the job's image, raw pages
  std::vector<uint8_t> own_page;                         // the scheme's buffer of a streamed page
  bool data_in_window = false;  // a streamed per-socket page points into the window it was handed
};

FakeHooks TestSchemeHooks(TestSchemeConfig& c) {
  FakeHooks h;
  h.errors_per_sector = [&c](FakeScheme&, int) { return c.page_allowance; };
  h.errors_per_block = [&c](FakeScheme&, int) { return c.block_allowance; };
  h.fill_zeros = [&c](FakeScheme&) { return c.fill_zeros; };
  h.page_data = [&c](FakeScheme& s, ULONG blk, ULONG page, BadBlockMgr::DATA_MODE_E& mode, UCHAR* data[4],
                     ImagePageInfo& info) {
    s.BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
    UCHAR duts = 0x0F;
    auto it = c.page_duts.find({blk, page});
    if (it != c.page_duts.end()) duts = it->second;
    if (!c.per_dut) {
      if (!(duts & 0x0F)) data[0] = nullptr;
      return;
    }
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* page_data = data[0];
    // The stream carries only common pages: the streaming walk hands a window of the one page
    // for the scheme to write its page into; the per-socket data is the scheme's own buffer or
    // that window itself.
    const ULONG page_bytes = sim::SimNand::kPageBytes;
    if (c.image && page_data && info.BufEnd - info.BufStart + 1 == long(page_bytes)) {
      const uint8_t* from = c.image->data() + (blk * 64 + page) * page_bytes;
      std::memcpy(page_data, from, page_bytes);
      c.own_page.assign(from, from + page_bytes);
      if (!c.data_in_window) page_data = c.own_page.data();
    }
    for (int d = 0; d < 4; ++d) data[d] = (duts & (1u << d)) ? page_data : nullptr;
  };
  return h;
}

// ---------------------------------------------------------------- fixture

class ProgramTest : public PowerFixture {
 protected:
  // The scheme takes its allowances, fill request and page data from Config().
  void UseTestScheme() {
    config.image = &image;
    UseFake(TestSchemeHooks(config));
  }
  TestSchemeConfig& Config() { return config; }
  TestSchemeConfig config;
  void UseWalk(Walk w) {
    walk = w;
    UseWalkController(prog->fpga, w);
  }
  // The host's whole image as one window, as the walk takes it.
  ImagePageInfo Window() { return WalkWindow(host().ImageWindow(), walk); }
  // An image of `blocks` blocks of raw pages; the mark byte (spare byte 0) stays erased.
  void MakeImage(ULONG blocks, uint32_t seed = 1) {
    image.assign(blocks * kBlockBytes, 0);
    std::mt19937 rng(seed);
    for (auto& b : image) b = uint8_t(rng());
    for (ULONG p = 0; p < blocks * kPages; ++p) image[p * kPageBytes + 2048] = 0xFF;
    host().SetImage(image, kPageBytes, kPages);
  }
  uint8_t* ImagePage(ULONG blk, ULONG page) { return &image[(blk * kPages + page) * kPageBytes]; }
  void ErasePage(ULONG blk, ULONG page) { std::memset(ImagePage(blk, page), 0xFF, kPageBytes); }

  void SetBad(int dut, ULONG blk) {
    Dut(dut).SetFactoryBad(blk);
    bad[dut - 1].insert(blk);
  }
  bool Start(Walk w) {
    UseWalk(w);
    host().SetImage(image, kPageBytes, kPages);
    if (!Create()) return false;
    return PowerUp() == 0 && host().Exceptions().empty();
  }
  int Program() {
    return Call("Program", [&] {
      ImagePageInfo info = Window();
      return static_cast<AlgImagePaging*>(alg)->Program(info);
    });
  }
  int Verify() {
    return Call("Verify", [&] {
      ImagePageInfo info = Window();
      return static_cast<AlgImagePaging*>(alg)->Verify(info);
    });
  }

  // The reference: each image block in the next good block of the socket, the bad blocks with
  // their marks, everything else erased.
  std::vector<uint8_t> Expected(int dut, ULONG blocks_shown) {
    std::vector<uint8_t> dev(blocks_shown * kBlockBytes, 0xFF);
    for (ULONG b : bad[dut - 1])
      if (b < blocks_shown)
        for (ULONG p = 0; p < 2; ++p) dev[(b * kPages + p) * kPageBytes + 2048] = 0x00;
    const ULONG img_blocks = ULONG(image.size() / kBlockBytes);
    ULONG phys = 0;
    for (ULONG i = 0; i < img_blocks; ++i, ++phys) {
      while (bad[dut - 1].count(phys)) ++phys;
      if (phys >= blocks_shown) break;
      std::memcpy(&dev[phys * kBlockBytes], &image[i * kBlockBytes], kBlockBytes);
    }
    return dev;
  }
  std::vector<uint8_t> Device(int dut, ULONG blocks_shown) {
    std::vector<uint8_t> dev(blocks_shown * kBlockBytes);
    for (ULONG p = 0; p < blocks_shown * kPages; ++p) Dut(dut).ReadRaw(p, &dev[p * kPageBytes]);
    return dev;
  }
  // First differing byte as "block/page/byte", or "" when equal.
  static std::string FirstDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i])
        return std::to_string(i / kBlockBytes) + "/" + std::to_string(i % kBlockBytes / kPageBytes) + "/" +
               std::to_string(i % kPageBytes);
    return a.size() == b.size() ? "" : "size";
  }
  ULONG ProgrammedPagesBeyond(int dut, ULONG block) {
    ULONG n = 0;
    for (ULONG p = block * kPages; p < sim::SimNand::kPages; ++p) n += Dut(dut).PageProgrammed(p);
    return n;
  }
  // The streaming walk took its pages out of the stream (a walk that fell back proves nothing).
  void ExpectStreamedOnStreamingWalk() {
    if (walk == STREAM) {
      EXPECT_GT(prog->fpga.StreamLoads(), 0u) << "the walk did not stream";
    }
  }
  void ExpectNoProtocolErrors() {
    for (int d = 1; d <= 4; ++d) EXPECT_EQ(Dut(d).ProtocolErrors(), 0u) << "DUT" << d << ": " << Dut(d).LastProtocolError();
  }
  std::vector<sim::FailRecord> FailuresOf(AlgorithmTypes::DEV_OP_E op) {
    std::vector<sim::FailRecord> out;
    for (const auto& f : Failures())
      if (f.op == op) out.push_back(f);
    return out;
  }

  std::string FailureList() {
    std::string s;
    for (const auto& f : Failures())
      s += "op " + std::to_string(f.op) + " mask " + std::to_string(f.dut_mask) + " addr " + std::to_string(f.address) + "\n";
    return s;
  }

  std::vector<uint8_t> image;
  std::set<ULONG> bad[4];
  Walk walk = STD;
};

class EveryWalk : public ProgramTest, public ::testing::WithParamInterface<Walk> {};
INSTANTIATE_TEST_SUITE_P(Walks, EveryWalk, ::testing::Values(STD, SM, STREAM), WalkTestName);
// The walks that take each page from the window (not from the stream).
class WindowWalks : public ProgramTest, public ::testing::WithParamInterface<Walk> {};
INSTANTIATE_TEST_SUITE_P(Walks, WindowWalks, ::testing::Values(STD, SM), WalkTestName);

}  // namespace

// ---------------------------------------------------------------- the main road

TEST_P(EveryWalk, SkipSchemeImageLandsAroundBadBlocksByteForByte) {
  MakeImage(10);
  SetBad(1, 2);
  SetBad(1, 5);
  SetBad(3, 9);
  ASSERT_TRUE(Start(GetParam())) << Errors();
  EXPECT_EQ(Program(), 0) << Errors();
  EXPECT_EQ(Verify(), 0) << Errors();
  EXPECT_TRUE(Failures().empty()) << FailureList();
  for (int d = 1; d <= 4; ++d) {
    EXPECT_EQ(FirstDiff(Device(d, 16), Expected(d, 16)), "") << "DUT" << d;
    EXPECT_EQ(ProgrammedPagesBeyond(d, 16), 0u) << "DUT" << d;
  }
  ExpectNoProtocolErrors();
  EXPECT_EQ(PowerDown(), 0) << Errors();
  EXPECT_TRUE(Failures().empty());  // the re-scan finds the same bad blocks
  ExpectStreamedOnStreamingWalk();
}

TEST_F(ProgramTest, EveryWalkLeavesIdenticalDevices) {
  MakeImage(6, 7);
  SetBad(2, 3);
  ASSERT_TRUE(Start(STD)) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  std::vector<uint8_t> by_std[4];
  for (int d = 1; d <= 4; ++d) by_std[d - 1] = Device(d, 8);
  for (Walk w : {SM, STREAM}) {
    SCOPED_TRACE(WalkName(w));
    Destroy();
    prog.reset();
    prog.reset(new sim::SimProgrammer);
    bad[1].clear();
    SetBad(2, 3);
    host().SetJobType(1);
    host().SetValue("Bad block handling type", 1);
    ASSERT_TRUE(Start(w)) << Errors();
    ASSERT_EQ(Program(), 0) << Errors();
    for (int d = 1; d <= 4; ++d) EXPECT_EQ(FirstDiff(Device(d, 8), by_std[d - 1]), "") << "DUT" << d;
    ExpectStreamedOnStreamingWalk();
  }
}

// ---------------------------------------------------------------- program failures

struct FailCase {
  const char* label;
  ULONG image_blocks;
  ULONG fail_block;   // device block on DUT 2 (its block 1 is bad)
  ULONG image_block;  // the image block that lands there
  ULONG fail_page;
};

class ProgramFailure : public ProgramTest, public ::testing::WithParamInterface<std::tuple<Walk, FailCase>> {};

TEST_P(ProgramFailure, OneSocketFailsWithBlockAndPageOthersPass) {
  const Walk walk = std::get<0>(GetParam());
  const FailCase& c = std::get<1>(GetParam());
  MakeImage(c.image_blocks);
  SetBad(2, 1);
  Dut(2).FailProgram(c.fail_block, int(c.fail_page));
  ASSERT_TRUE(Start(walk)) << Errors();
  EXPECT_EQ(Program(), 0) << Errors();
  auto fails = FailuresOf(DEV_OP_PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  // Only the DUT bit: the state machine's time-out bits never reach the host.
  EXPECT_EQ(fails[0].dut_mask, 0x02);
  EXPECT_EQ(fails[0].address, (c.image_block << 12) | c.fail_page);
  EXPECT_TRUE(host().SocketFailed(2));
  EXPECT_EQ(Verify(), 0) << Errors();
  EXPECT_EQ(Failures().size(), 1u);  // verify finds the other sockets right
  for (int d : {1, 3, 4}) EXPECT_EQ(FirstDiff(Device(d, c.image_blocks + 1), Expected(d, c.image_blocks + 1)), "");
  ExpectNoProtocolErrors();
  ExpectStreamedOnStreamingWalk();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramFailure,
    ::testing::Combine(::testing::Values(STD, SM, STREAM),
                       ::testing::Values(FailCase{"mid_block", 4, 3, 2, 17}, FailCase{"last_page_of_block", 4, 2, 1, 63},
                                         FailCase{"last_page_of_walk", 3, 3, 2, 63}, FailCase{"first_page", 3, 0, 0, 0})),
    [](const ::testing::TestParamInfo<std::tuple<Walk, FailCase>>& i) {
      return std::string(WalkName(std::get<0>(i.param))) + "_" + std::get<1>(i.param).label;
    });

TEST_P(EveryWalk, EverySocketFailingEndsWithSix) {
  MakeImage(2);
  for (int d = 1; d <= 4; ++d) Dut(d).FailProgram(1, 5);
  ASSERT_TRUE(Start(GetParam())) << Errors();
  EXPECT_EQ(Program(), 6);
  ASSERT_EQ(FailuresOf(DEV_OP_PROGRAM).size(), 1u);
  EXPECT_EQ(FailuresOf(DEV_OP_PROGRAM)[0].dut_mask, 0x0F);
  EXPECT_EQ(FailuresOf(DEV_OP_PROGRAM)[0].address, (1u << 12) | 5);
  ExpectStreamedOnStreamingWalk();
}

TEST_F(ProgramTest, InterleavedVerifyMismatchFailsTheProgram) {
  MakeImage(2);
  host().SetValue("Verify After Programming", 1);
  Dut(3).FlipOnRead(1 * kPages + 4, 100, 0x01);
  ASSERT_TRUE(Start(SM)) << Errors();
  EXPECT_EQ(Program(), 0) << Errors();
  auto fails = FailuresOf(DEV_OP_PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x04);
  EXPECT_EQ(fails[0].address, (1u << 12) | 4);
  host().SetCurrentOp(10);  // program and verify: the pages were verified while programmed
  EXPECT_EQ(Verify(), 0);
  EXPECT_EQ(Failures().size(), 1u);
}

// ---------------------------------------------------------------- bit-error allowances

struct FlipCase {
  const char* label;
  Walk walk;
  bool per_dut;         // one buffer per socket (standard walk: per-socket compares)
  ULONG job_allowance;  // "Error bits allowed in one page"
  int page_allowance;   // the scheme's, -1 none
  int block_allowance;  // the scheme's, -1 none
  std::vector<std::tuple<ULONG, ULONG, uint8_t>> flips;  // (page in block 1, byte, XOR mask) on DUT 2
  ULONG fail_page;      // page reported, or ~0 for a pass
  const char* line;     // a line the event log must hold ("" none)
};

class Allowance : public ProgramTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(Allowance, BitFlipsBelowAndAboveTheAllowance) {
  const FlipCase& c = GetParam();
  MakeImage(3);
  UseTestScheme();
  host().SetValue("Error bits allowed in one page", c.job_allowance);
  Config().page_allowance = c.page_allowance;
  Config().block_allowance = c.block_allowance;
  Config().per_dut = c.per_dut;
  for (const auto& f : c.flips) Dut(2).FlipOnRead(1 * kPages + std::get<0>(f), std::get<1>(f), std::get<2>(f));
  ASSERT_TRUE(Start(c.walk)) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  EXPECT_EQ(Verify(), 0) << Errors();
  auto fails = FailuresOf(DEV_OP_VERIFY);
  if (c.fail_page == ~0u) {
    EXPECT_TRUE(fails.empty());
  } else {
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].dut_mask, 0x02);
    // The per-socket compare reports the byte in the page field.
    EXPECT_EQ(fails[0].address, ((1u << 12) | c.fail_page) + (c.per_dut ? std::get<1>(c.flips.back()) : 0));
  }
  if (*c.line) {
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  ExpectNoProtocolErrors();
  ExpectStreamedOnStreamingWalk();
}

// The state machine's cases run on the streaming walk too: its pages are compared by the same
// state machine, with the same allowances.
std::vector<FlipCase> AlsoStreamed(std::vector<FlipCase> cases) {
  const size_t n = cases.size();
  for (size_t i = 0; i < n; ++i)
    if (cases[i].walk == SM) {
      cases.push_back(cases[i]);
      cases.back().walk = STREAM;
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Allowance,
    ::testing::ValuesIn(AlsoStreamed({
        FlipCase{"count_2_of_2", STD, false, 2, -1, -1, {{7, 300, 0x03}}, ~0u, ""},
        FlipCase{"count_3_of_2", STD, false, 2, -1, -1, {{7, 300, 0x07}}, 7, "Verify blk 1 page 7 - fail Skt3 (3 bit-errors)"},
        FlipCase{"none_allowed", STD, false, 0, -1, -1, {{9, 300, 0x01}}, 9, ""},
        FlipCase{"scheme_lowers_page", STD, false, 4, 1, -1, {{7, 300, 0x03}}, 7, "Verify blk 1 page 7 - fail Skt3 (2 bit-errors)"},
        FlipCase{"per_dut_2_of_2", STD, true, 2, -1, -1, {{7, 300, 0x03}}, ~0u, ""},
        FlipCase{"per_dut_3_of_2", STD, true, 2, -1, -1, {{7, 300, 0x07}}, 7, "Dut#1 found ErrorBits#3 till byte#300 (in one page), block=#1, page =#7\n"},
        FlipCase{"register_2_of_2", SM, false, 2, -1, -1, {{7, 300, 0x03}}, ~0u, ""},
        FlipCase{"register_3_of_2", SM, false, 2, -1, -1, {{7, 300, 0x07}}, 7, "Verify blk 1 page 7 - fail Skt3 (3 bit-errors)"},
        FlipCase{"block_5_third_page_fails", SM, false, 2, -1, 5, {{3, 300, 0x03}, {4, 300, 0x03}, {5, 300, 0x03}}, 5,
                 "Verify blk 1 page 5 - fail Skt3 (2 bit-errors, only 1 bit-errors left allowed in this block)"},
        FlipCase{"block_5_two_pages_pass", SM, false, 2, -1, 5, {{3, 300, 0x03}, {4, 300, 0x03}}, ~0u, ""},
        FlipCase{"block_charged_once_per_page", SM, true, 2, -1, 4,
                 {{3, 300, 0x01}, {3, 400, 0x01}, {4, 300, 0x01}, {4, 400, 0x01}}, ~0u, ""},
        FlipCase{"per_dut_block_4_third_page_fails", SM, true, 2, -1, 4,
                 {{3, 300, 0x01}, {3, 400, 0x01}, {4, 300, 0x01}, {4, 400, 0x01}, {6, 300, 0x01}}, 6,
                 "Verify blk 1 page 6 - fail Skt3 (1 bit-errors, only 0 bit-errors left allowed in this block)"}})),
    [](const ::testing::TestParamInfo<FlipCase>& i) {
      return std::string(i.param.walk == STD ? "std_" : i.param.walk == SM ? "sm_" : "stream_") + i.param.label;
    });

TEST_F(ProgramTest, FiniteBlockAllowanceNeedsTheStateMachine) {
  MakeImage(2);
  UseTestScheme();
  Config().block_allowance = 5;
  ASSERT_TRUE(Start(STD)) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  EXPECT_EQ(Verify(), -1);
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 552u);
  EXPECT_EQ(LastError()->message, "TotallyErrorBitsAllowedInBlock not supported on KXI");
}

TEST_F(ProgramTest, VerifyLevelSamplesTheFirstPagesOfEachBlock) {
  MakeImage(2);
  host().SetValue("Verify Level", 25);  // every fourth of the pages: 16 of 64
  Dut(1).FlipOnRead(1 * kPages + 20, 5, 0x01);
  Dut(4).FlipOnRead(1 * kPages + 15, 5, 0x01);
  ASSERT_TRUE(Start(SM)) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  EXPECT_EQ(Verify(), 0);
  auto fails = FailuresOf(DEV_OP_VERIFY);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x08);
  EXPECT_EQ(fails[0].address, (1u << 12) | 15);
}

// ---------------------------------------------------------------- stop events, ranges, pages without data

struct StopCase {
  const char* label;
  Walk walk;
  bool verify;
  int after;  // event checks that answer 0 first
};
class StopEvent : public ProgramTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopEvent, PendingEventMidWalkGivesOne) {
  const StopCase& c = GetParam();
  MakeImage(6);
  ASSERT_TRUE(Start(c.walk)) << Errors();
  if (c.verify) {
    ASSERT_EQ(Program(), 0) << Errors();
  }
  host().SetSysEvt(1, c.after);
  EXPECT_EQ(c.verify ? Verify() : Program(), 1);
  host().SetSysEvt(0);
  if (!c.verify) {
    // The blocks before the event are written, the ones after it are not.
    EXPECT_TRUE(Dut(1).PageProgrammed(1 * kPages));
    EXPECT_FALSE(Dut(1).PageProgrammed(5 * kPages));
  }
  EXPECT_TRUE(Failures().empty());
  ExpectNoProtocolErrors();
  ExpectStreamedOnStreamingWalk();
}

INSTANTIATE_TEST_SUITE_P(Table, StopEvent,
                         ::testing::Values(StopCase{"std_program", STD, false, 3}, StopCase{"sm_program", SM, false, 4},
                                           StopCase{"std_verify", STD, true, 3}, StopCase{"sm_verify", SM, true, 4},
                                           StopCase{"stream_program", STREAM, false, 4},
                                           StopCase{"stream_verify", STREAM, true, 4}),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.label); });

// Left out of the streaming walk: it streams every block of its range, whether the host's map
// marks it used or not, so a window past the image is not an empty range to it.
TEST_P(WindowWalks, WindowBeyondTheSchemeStopsAtItsCountAndEmptyRangePasses) {
  MakeImage(3);
  ASSERT_TRUE(Start(GetParam())) << Errors();
  ImagePageInfo info = Window();
  info.StartBlk = 3;  // past the image
  info.NumBlks = 10;
  EXPECT_EQ(Call("Program", [&] { return static_cast<AlgImagePaging*>(alg)->Program(info); }), 0) << Errors();
  EXPECT_EQ(ProgrammedPagesBeyond(1, 0), 0u);
  info = Window();
  info.NumBlks = 100;
  EXPECT_EQ(Call("Program", [&] { return static_cast<AlgImagePaging*>(alg)->Program(info); }), 0) << Errors();
  EXPECT_EQ(ProgrammedPagesBeyond(1, 3), 0u);
  EXPECT_EQ(ProgrammedPagesBeyond(1, 0), 3 * kPages);
}

TEST_P(WindowWalks, PagesWithoutDataAreLeftOut) {
  MakeImage(2);
  UseTestScheme();
  Config().page_duts[{0, 5}] = 0;     // no data at all
  Config().page_duts[{1, 9}] = 0;
  ASSERT_TRUE(Start(GetParam())) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  for (int d = 1; d <= 4; ++d) {
    EXPECT_FALSE(Dut(d).PageProgrammed(5));
    EXPECT_FALSE(Dut(d).PageProgrammed(kPages + 9));
    EXPECT_TRUE(Dut(d).PageProgrammed(6));
  }
  EXPECT_EQ(Verify(), 0);
  EXPECT_TRUE(Failures().empty());
}

// The stream carries every page of the range: a common page the scheme gives no data for stops
// the streaming walk before it is written.
TEST_F(ProgramTest, StreamingWalkStopsAtACommonPageWithoutData) {
  MakeImage(2);
  UseTestScheme();
  Config().page_duts[{0, 5}] = 0;
  ASSERT_TRUE(Start(STREAM)) << Errors();
  EXPECT_EQ(Program(), -1);
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 553u);
  EXPECT_EQ(LastError()->message, "buf_p != data_pp[0]");
  for (int d = 1; d <= 4; ++d) {
    EXPECT_TRUE(Dut(d).PageProgrammed(4));
    EXPECT_FALSE(Dut(d).PageProgrammed(5));
  }
  ExpectStreamedOnStreamingWalk();
}

TEST_P(EveryWalk, PerSocketPagesGoOnlyToTheSocketsWithData) {
  MakeImage(2);
  SetBad(2, 1);
  UseTestScheme();
  Config().per_dut = true;
  Config().page_duts[{0, 3}] = 0x05;  // DUTs 1 and 3
  Config().page_duts[{1, 63}] = 0x02;  // DUT 2 only, the last page
  ASSERT_TRUE(Start(GetParam())) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  EXPECT_EQ(Verify(), 0) << Errors();
  EXPECT_TRUE(Failures().empty());
  const std::vector<uint8_t> erased(kPageBytes, 0xFF);
  std::vector<uint8_t> raw(kPageBytes);
  const auto holds = [&](int dut, ULONG row, const uint8_t* want) {
    Dut(dut).ReadRaw(row, raw.data());
    return std::memcmp(raw.data(), want, kPageBytes) == 0;
  };
  for (int d : {1, 3}) EXPECT_TRUE(holds(d, 3, ImagePage(0, 3))) << "DUT" << d;
  for (int d : {2, 4}) EXPECT_TRUE(holds(d, 3, erased.data())) << "DUT" << d;
  EXPECT_TRUE(holds(2, 4, ImagePage(0, 4)));
  EXPECT_TRUE(holds(2, 2 * kPages + 63, ImagePage(1, 63)));  // DUT 2's image block 1 is device block 2
  for (int d : {1, 3, 4}) EXPECT_TRUE(holds(d, kPages + 63, erased.data())) << "DUT" << d;
  // The streaming walk writes a per-socket page in one gang program, with an erased page for the
  // sockets without data; the window walks leave those sockets out of the page altogether.
  if (GetParam() != STREAM) {
    EXPECT_TRUE(Dut(1).PageProgrammed(3));
    EXPECT_TRUE(Dut(3).PageProgrammed(3));
    EXPECT_FALSE(Dut(4).PageProgrammed(3));
    EXPECT_FALSE(Dut(2).PageProgrammed(3));
    EXPECT_TRUE(Dut(2).PageProgrammed(4));
    EXPECT_TRUE(Dut(2).PageProgrammed(2 * kPages + 63));
    EXPECT_FALSE(Dut(1).PageProgrammed(kPages + 63));
  }
  ExpectNoProtocolErrors();
  ExpectStreamedOnStreamingWalk();
}

TEST_P(EveryWalk, PerSocketFailureOfAPartialPageIsStillReported) {
  MakeImage(2);
  UseTestScheme();
  Config().per_dut = true;
  Config().page_duts[{0, 10}] = 0x01;  // DUT 1 alone takes page 10 and fails it
  Config().page_duts[{0, 11}] = 0x0E;  // the next page goes to the others
  Dut(1).FailProgram(0, 10);
  ASSERT_TRUE(Start(GetParam())) << Errors();
  EXPECT_EQ(Program(), 0) << Errors();
  auto fails = FailuresOf(DEV_OP_PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x01);
  EXPECT_EQ(fails[0].address, 10u);
  EXPECT_TRUE(host().SocketFailed(1));
  ExpectNoProtocolErrors();
  ExpectStreamedOnStreamingWalk();
}

// The window the streaming walk hands over for a per-socket page stays the scheme's to point into
// until the page is written and verified.
TEST_F(ProgramTest, StreamingWalkTakesPerSocketDataFromTheWindowItHandedOver) {
  MakeImage(2);
  UseTestScheme();
  Config().per_dut = true;
  Config().data_in_window = true;
  ASSERT_TRUE(Start(STREAM)) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  EXPECT_EQ(Verify(), 0) << Errors();
  EXPECT_TRUE(Failures().empty()) << FailureList();
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(FirstDiff(Device(d, 3), Expected(d, 3)), "") << "DUT" << d;
  ExpectNoProtocolErrors();
  ExpectStreamedOnStreamingWalk();
}

// ---------------------------------------------------------------- free pages

struct FreeCase {
  const char* label;
  const char* option;
  std::vector<ULONG> free_pages;        // pages of image block 1 made all 0xFF
  std::vector<ULONG> skipped;           // of those, the ones not programmed
  USHORT last_free_entry;
};
class FreePages : public ProgramTest, public ::testing::WithParamInterface<std::tuple<Walk, FreeCase>> {};

TEST_P(FreePages, ErasedImagePagesAreNotProgrammed) {
  const FreeCase& c = std::get<1>(GetParam());
  MakeImage(3);
  for (ULONG p : c.free_pages) ErasePage(1, p);
  host().SetValue(c.option, 1);
  ASSERT_TRUE(Start(std::get<0>(GetParam()))) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  std::set<ULONG> skipped(c.skipped.begin(), c.skipped.end());
  for (ULONG p = 0; p < kPages; ++p) EXPECT_EQ(Dut(1).PageProgrammed(kPages + p), !skipped.count(p)) << "page " << p;
  EXPECT_EQ(alg->m_pBlockLastFreeSpaceBgnPage[1], c.last_free_entry);
  EXPECT_EQ(alg->m_pBlockLastFreeSpaceBgnPage[0], 0xFFFF);
  EXPECT_EQ(Verify(), 0);
  EXPECT_TRUE(Failures().empty());
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(FirstDiff(Device(d, 4), Expected(d, 4)), "");
  // The stream cannot leave pages out: the streaming controller walks with its state machine.
  if (std::get<0>(GetParam()) == STREAM) {
    EXPECT_TRUE(host().StreamCalls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FreePages,
    ::testing::Combine(
        ::testing::Values(STD, SM, STREAM),
        ::testing::Values(FreeCase{"every_free_page", "Skip Free Pages", {2, 61, 62, 63}, {2, 61, 62, 63}, 0xFFFF},
                          FreeCase{"last_free_space", "Skip Last Free Space", {2, 61, 62, 63}, {61, 62, 63}, 61},
                          FreeCase{"last_page_holds_data", "Skip Last Free Space", {60, 61, 62}, {}, 0xFFFF})),
    [](const ::testing::TestParamInfo<std::tuple<Walk, FreeCase>>& i) {
      return std::string(WalkName(std::get<0>(i.param))) + "_" + std::get<1>(i.param).label;
    });

TEST_F(ProgramTest, FreePagesAreScannedAgainInTheNextPowerCycle) {
  MakeImage(2);
  ErasePage(1, 8);
  host().SetValue("Skip Free Pages", 1);
  ASSERT_TRUE(Start(STD)) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  EXPECT_FALSE(Dut(1).PageProgrammed(kPages + 8));
  ASSERT_EQ(PowerDown(), 0) << Errors();
  // A new image in which the page holds data, on fresh devices.
  MakeImage(2, 9);
  host().SetImage(image, kPageBytes, kPages);
  for (int d = 1; d <= 4; ++d) Dut(d).EraseAll();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  EXPECT_TRUE(Dut(1).PageProgrammed(kPages + 8));
  EXPECT_EQ(Verify(), 0);
  EXPECT_TRUE(Failures().empty());
}

// ---------------------------------------------------------------- marks in bad blocks

TEST_F(ProgramTest, NewBadBlocksGetTheSchemeMarkPageOnTheirSocketsOnly) {
  MakeImage(2);
  SetBad(2, 7);
  UseProbe();
  Probe().mark_result = 0;
  Probe().mark_pages = 2;
  Probe().mark_list[0] = {9};     // DUT 1
  Probe().mark_list[1] = {7, 9};  // DUT 2: block 7 was bad at the scan already
  ASSERT_TRUE(Start(STD)) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  EXPECT_TRUE(alg->m_Cycle.m_bNewMarksWritten);
  std::vector<uint8_t> raw(kPageBytes);
  for (int d : {1, 2})
    for (ULONG p = 0; p < 2; ++p) {
      Dut(d).ReadRaw(9 * kPages + p, raw.data());
      EXPECT_EQ(raw[0], 0x00) << "DUT" << d << " page " << p;  // the scheme's mark page
      EXPECT_EQ(raw[1], 0xFF);
    }
  EXPECT_FALSE(Dut(1).PageProgrammed(9 * kPages + 2));
  EXPECT_FALSE(Dut(3).PageProgrammed(9 * kPages));
  EXPECT_FALSE(Dut(4).PageProgrammed(9 * kPages));
  Dut(2).ReadRaw(7 * kPages, raw.data());
  EXPECT_EQ(raw[0], 0xFF);  // not written again
  EXPECT_TRUE(Dut(2).DoublePrograms().empty());
  // A second program in the same power cycle writes no marks again.
  ASSERT_EQ(Program(), 0) << Errors();
  EXPECT_TRUE(Dut(1).DoublePrograms().size() > 0);  // the image pages, written twice
  for (const auto& dp : Dut(1).DoublePrograms()) EXPECT_LT(dp.page, 9 * kPages);
  EXPECT_EQ(PowerDown(), 0) << Errors();
  EXPECT_TRUE(Failures().empty());
}

struct FillCase {
  const char* label;
  bool by_job;     // "Fill bad block with zero" = 1 (else the scheme asks)
};
class ZeroFill : public ProgramTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ZeroFill, FactoryBadBlocksGetZerosOnTheirSocketsOnly) {
  MakeImage(3);
  SetBad(1, 4);
  SetBad(3, 4);
  SetBad(4, 1);
  if (GetParam().by_job) {
    host().SetValue("Fill bad block with zero", 1);
  } else {
    UseTestScheme();
    Config().fill_zeros = true;
  }
  ASSERT_TRUE(Start(STD)) << Errors();
  ASSERT_EQ(Program(), 0) << Errors();
  std::vector<uint8_t> raw(kPageBytes), zeros(kPageBytes, 0);
  for (auto [d, b] : {std::pair<int, ULONG>{1, 4}, {3, 4}, {4, 1}})
    for (ULONG p = 0; p < 2; ++p) {
      Dut(d).ReadRaw(b * kPages + p, raw.data());
      EXPECT_EQ(raw, zeros) << "DUT" << d << " block " << b << " page " << p;
      EXPECT_FALSE(Dut(d).PageProgrammed(b * kPages + 2));
    }
  EXPECT_EQ(FirstDiff(Device(2, 6), Expected(2, 6)), "");  // no bad block: only the image
  EXPECT_EQ(Verify(), 0);
  EXPECT_EQ(PowerDown(), 0) << Errors();
  EXPECT_TRUE(Failures().empty());
  ExpectNoProtocolErrors();
}

INSTANTIATE_TEST_SUITE_P(Table, ZeroFill, ::testing::Values(FillCase{"job", true}, FillCase{"scheme", false}),
                         [](const ::testing::TestParamInfo<FillCase>& i) { return std::string(i.param.label); });

// The stream goes from mass storage to the devices without passing the engine: a mark in an image
// page is written as it stands, as the job's set-up warned.
TEST_F(ProgramTest, StreamingWalkWritesAnImageMarkAsItStands) {
  MakeImage(3);
  ImagePage(2, 1)[2048] = 0x00;
  ASSERT_TRUE(Start(STREAM)) << Errors();
  EXPECT_TRUE(Logged("WARNNING: Rapid-Drive can't fully support checking BB mark within data file\n"));
  EXPECT_EQ(Program(), 0) << Errors();
  std::vector<uint8_t> raw(kPageBytes);
  for (int d = 1; d <= 4; ++d) {
    Dut(d).ReadRaw(2 * kPages + 1, raw.data());
    EXPECT_EQ(std::memcmp(raw.data(), ImagePage(2, 1), kPageBytes), 0) << "DUT" << d;
  }
  EXPECT_EQ(Verify(), 0) << Errors();
  EXPECT_TRUE(Failures().empty());
  ExpectNoProtocolErrors();
  ExpectStreamedOnStreamingWalk();
}

TEST_P(WindowWalks, ImagePageCarryingAMarkEndsProgrammingBeforeItIsWritten) {
  MakeImage(3);
  ImagePage(2, 1)[2048] = 0x00;  // the mark byte of a mark page
  ASSERT_TRUE(Start(GetParam())) << Errors();
  EXPECT_EQ(Program(), -1);
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 553u);
  EXPECT_EQ(LastError()->message,
            "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
  EXPECT_TRUE(Logged("Datafile has invalid bad block mark: blk=2, page=1\n"));
  EXPECT_TRUE(Dut(1).PageProgrammed(2 * kPages));
  EXPECT_FALSE(Dut(1).PageProgrammed(2 * kPages + 1));
  // The pins are back with software: power-down runs clean.
  EXPECT_EQ(PowerDown(), 0) << Errors();
  ExpectNoProtocolErrors();
}

TEST_F(ProgramTest, ImageMarkOutsideTheMarkPagesIsAllowed) {
  MakeImage(2);
  ImagePage(1, 5)[2048] = 0x00;
  ASSERT_TRUE(Start(STD)) << Errors();
  EXPECT_EQ(Program(), 0) << Errors();
  EXPECT_EQ(Verify(), 0);
}
