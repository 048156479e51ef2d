// The Rapid-Drive walk on the simulated Nand-RD controller: pages streamed from the host's mass
// storage through the ring, compared with the image and with the standard walk; stream faults,
// the stop with its stream pass, the position accounting between walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "PowerFixture.h"
#include "Walks.h"
#include "nand/NANDAPI.h"
#include "sim/SimJob.h"

using AlgorithmTypes::DEV_OP_PROGRAM;
using AlgorithmTypes::DEV_OP_VERIFY;

namespace {

const ULONG kPage = 2112, kBlock = 64 * kPage, kBlocks = 4;

std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> img(kBlocks * kBlock);
  for (size_t i = 0; i < img.size(); ++i) {
    const size_t col = i % kPage;
    // Spare byte 0 stays erased: the image carries no bad-block mark.
    img[i] = col == 2048 ? 0xFF : uint8_t(i * 7 + i / kPage);
  }
  return img;
}

class RdTest : public PowerFixture {
 protected:
  void SetUp() override {
    PowerFixture::SetUp();
    Prepare(true);
  }
  void Prepare(bool rd) {
    if (rd) UseWalkController(prog->fpga, STREAM);
    image = Pattern();
    host().SetImage(image, kPage, 64);
    host().SetJobType(1);
    host().SetValue("Bad block handling type", 1);
  }
  bool Start() { return Create() && PowerUp() == 0; }
  ImagePageInfo Window(ULONG first, ULONG count, bool give_pos) {
    ImagePageInfo w = host().ImageWindow();
    w.BufStart += first * kBlock;
    w.ImageOffsetLo = first * kBlock;
    w.StartBlk = first;
    w.NumBlks = count;
    w.SourceMode = 4;
    if (give_pos) w.StreamPosHi = 0, w.StreamPosLo = first * kBlock;
    return w;
  }
  int Walk(ImagePageInfo w, AlgorithmTypes::DEV_OP_E op) {
    return Call("PV_RD", [&] { return alg->PV_RD(w, op); });
  }
  // Raw pages of blocks 0 to kBlocks (one past the image) on every DUT.
  std::vector<uint8_t> Devices() {
    std::vector<uint8_t> all;
    std::vector<uint8_t> raw(kPage);
    for (int d = 1; d <= 4; ++d)
      for (ULONG p = 0; p < (kBlocks + 1) * 64; ++p) {
        Dut(d).ReadRaw(p, raw.data());
        all.insert(all.end(), raw.begin(), raw.end());
      }
    return all;
  }
  bool BlockHoldsImage(int dut, ULONG blk) {
    std::vector<uint8_t> raw(kPage);
    for (ULONG p = 0; p < 64; ++p) {
      Dut(dut).ReadRaw(blk * 64 + p, raw.data());
      if (std::memcmp(raw.data(), &image[(blk * 64 + p) * kPage], kPage) != 0) return false;
    }
    return true;
  }
  bool BlockErased(int dut, ULONG blk) {
    for (ULONG p = 0; p < 64; ++p)
      if (Dut(dut).PageProgrammed(blk * 64 + p)) return false;
    return true;
  }
  bool Console(const std::string& text) { return platform().Console().find(text) != std::string::npos; }
  uint32_t MsCtrl() { return BusRead32(sim::kMsCtrl); }

  std::vector<uint8_t> image;
};

}  // namespace

TEST_F(RdTest, StreamedProgramAndVerifyLeaveTheDevicesOfTheStandardWalk) {
  ASSERT_TRUE(Start()) << Errors();
  ASSERT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_RD_STREAMING, nullptr));
  const uint64_t sm_before = prog->fpga.SmOperations();
  ASSERT_EQ(Walk(Window(0, kBlocks, false), DEV_OP_PROGRAM), 0) << Errors();
  EXPECT_EQ(prog->fpga.SmOperations() - sm_before, kBlocks * 64);  // every page from the ring
  EXPECT_EQ(Walk(Window(0, kBlocks, false), DEV_OP_VERIFY), 0) << Errors();
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_EQ(prog->fpga.ProtocolErrors(), 0u) << prog->fpga.LastProtocolError();
  EXPECT_EQ(host().StreamMismatches(), 0);
  for (int d = 1; d <= 4; ++d) {
    EXPECT_EQ(Dut(d).ProtocolErrors(), 0u) << Dut(d).LastProtocolError();
    for (ULONG b = 0; b < kBlocks; ++b) EXPECT_TRUE(BlockHoldsImage(d, b)) << "DUT " << d << " block " << b;
    EXPECT_TRUE(BlockErased(d, kBlocks));
  }
  const std::vector<uint8_t> streamed = Devices();

  // The same job through the standard walk on a fresh programmer.
  Destroy();
  prog.reset();
  prog.reset(new sim::SimProgrammer);
  Prepare(false);
  ASSERT_TRUE(Start()) << Errors();
  ImagePageInfo w = Window(0, kBlocks, false);
  ASSERT_EQ(Call("Program", [&] { return alg->Program(w); }), 0) << Errors();
  EXPECT_TRUE(Devices() == streamed);
}

TEST_F(RdTest, FirstWalkSeeksAndWritesCountsRepeatedWalkDoesNot) {
  ASSERT_TRUE(Start()) << Errors();
  host().SetStreamPosition(999);  // the host's stream stands elsewhere
  ASSERT_EQ(Walk(Window(0, 2, false), DEV_OP_PROGRAM), 0) << Errors();
  EXPECT_TRUE(Console("StdNand::PV_RD: runnning Seek\n"));
  EXPECT_EQ(host().StreamSeeks(), 1);
  EXPECT_EQ(alg->m_StreamPos, 0u);
  EXPECT_EQ(board().Peek32(sim::kMsCount0), kPage);  // a new position: counts written per page
  // The advance names the loads less the host's own 8 KiB: the stream ends with the range.
  const auto& calls = host().StreamCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().command, 2);
  EXPECT_EQ(calls.back().position, 2 * kBlock - 8192);
  EXPECT_EQ(host().StreamPosition(), 2 * kBlock);

  // Verify at the same start: the flag is clear (no counts), the stream is sought back.
  board().Poke32(sim::kMsCount0, 0);
  platform().ClearConsole();
  EXPECT_EQ(Walk(Window(0, 2, false), DEV_OP_VERIFY), 0) << Errors();
  EXPECT_EQ(board().Peek32(sim::kMsCount0), 0u);
  EXPECT_EQ(host().StreamSeeks(), 2);
  EXPECT_TRUE(host().Failures().empty());
}

TEST_F(RdTest, WindowThatStartsWhereTheStreamStandsNeedsNoSeek) {
  ASSERT_TRUE(Start()) << Errors();
  ASSERT_EQ(Walk(Window(0, 2, true), DEV_OP_PROGRAM), 0) << Errors();
  ASSERT_EQ(Walk(Window(2, 2, true), DEV_OP_PROGRAM), 0) << Errors();
  EXPECT_EQ(host().StreamSeeks(), 0);
  EXPECT_FALSE(Console("runnning Seek"));
  EXPECT_EQ(host().StreamMismatches(), 0);
  for (ULONG b = 0; b < 4; ++b) EXPECT_TRUE(BlockHoldsImage(1, b)) << b;
  // The whole image verifies in one walk from the start.
  EXPECT_EQ(Walk(Window(0, 4, true), DEV_OP_VERIFY), 0) << Errors();
  EXPECT_TRUE(host().Failures().empty());
}

TEST_F(RdTest, VerifyFailureIsReportedToTheHostWithItsPage) {
  ASSERT_TRUE(Start()) << Errors();
  ASSERT_EQ(Walk(Window(0, 2, false), DEV_OP_PROGRAM), 0) << Errors();
  Dut(2).FlipOnRead(1 * 64 + 7, 100, 0x01);
  EXPECT_EQ(Walk(Window(0, 2, false), DEV_OP_VERIFY), 0) << Errors();
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].op, DEV_OP_VERIFY);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x2);
  EXPECT_EQ(host().Failures()[0].address, (1u << 12) | 7);
  EXPECT_TRUE(Logged("Prog/Verify fail @ blk 1, page 7\n"));
}

TEST_F(RdTest, StreamFaultsEndTheWalkThroughTheHost) {
  struct Case {
    const char* what;
    std::function<void(sim::SimProgrammer&)> fault;
    ULONG code;
  } cases[] = {
      {"seek refused", [](sim::SimProgrammer& t) { t.host.SetStreamPosition(1); t.host.SetStreamRefusesSeek(true); }, 689},
      {"stream not ready", [](sim::SimProgrammer& t) { t.host.SetStreamState(0); }, 552},
      {"error bit 12", [](sim::SimProgrammer& t) { t.fpga.SetStreamErrors(0x1000); }, 553},
      {"busy forever", [](sim::SimProgrammer& t) { t.fpga.SetStreamBusy(-1); }, 553},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Destroy();
    prog.reset();
    prog.reset(new sim::SimProgrammer);
    Prepare(true);
    ASSERT_TRUE(Start()) << Errors();
    c.fault(*prog);
    EXPECT_EQ(Walk(Window(0, 1, false), DEV_OP_PROGRAM), -1);
    ASSERT_NE(LastError(), nullptr);
    EXPECT_EQ(LastError()->code, c.code);
    EXPECT_FALSE(LastError()->has_message);
    EXPECT_TRUE(BlockErased(1, 0));
  }
}

TEST_F(RdTest, EventInSecondBlockStopsTheWalkAfterTheStreamPass) {
  ASSERT_TRUE(Start()) << Errors();
  ImagePageInfo w = Window(0, kBlocks, false);
  const std::vector<uint8_t> window_before(w.BufStart, w.BufStart + kBlocks * kBlock);
  host().SetSysEvt(1, 2);  // before the walk and block 0 pass; block 1 sees the event
  EXPECT_EQ(Walk(w, DEV_OP_PROGRAM), 1) << Errors();
  EXPECT_TRUE(BlockHoldsImage(1, 0));
  for (ULONG b = 1; b < kBlocks; ++b) EXPECT_TRUE(BlockErased(1, b)) << b;
  EXPECT_TRUE(Console("StdNand::Program_RD() blk 1 to 3 - Calc CRC\n"));
  // The rest of the range went through the ring: the stream ends where the range ends.
  EXPECT_EQ(host().StreamPosition(), kBlocks * kBlock);
  EXPECT_EQ(host().StreamMismatches(), 0);
  EXPECT_EQ(prog->fpga.StreamUnitsLoaded() * 512, kBlocks * kBlock - 8192);
  // The pass reads into a page of its own, never into the host's window.
  EXPECT_TRUE(std::equal(window_before.begin(), window_before.end(), w.BufStart));
  EXPECT_EQ(prog->fpga.ProtocolErrors(), 0u) << prog->fpga.LastProtocolError();
}

TEST_F(RdTest, EventBeforeTheWalkGivesOne) {
  ASSERT_TRUE(Start()) << Errors();
  host().SetSysEvt(1, 0);
  EXPECT_EQ(Walk(Window(0, 2, false), DEV_OP_PROGRAM), 1) << Errors();
  EXPECT_TRUE(BlockErased(1, 0));
  EXPECT_TRUE(Console("StdNand::Program_RD() blk 0 to 1 - Calc CRC\n"));
  EXPECT_EQ(host().StreamPosition(), 2 * kBlock);
}

TEST_F(RdTest, SocketFailuresDoNotStopAFirstWalkAndNoSocketLeftFailsIt) {
  ASSERT_TRUE(Start()) << Errors();
  for (int d = 1; d <= 4; ++d) Dut(d).FailProgram(1, 5);
  EXPECT_EQ(Walk(Window(0, 3, false), DEV_OP_PROGRAM), 6) << Errors();
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x0F);
  EXPECT_EQ(host().Failures()[0].address, (1u << 12) | 5);
  EXPECT_EQ(host().StreamPosition(), 3 * kBlock);  // the walk ran to the end of its range
}

TEST_F(RdTest, RepeatedWalkStopsAtAFailureThatLeavesNoSocket) {
  ASSERT_TRUE(Start()) << Errors();
  ASSERT_EQ(Walk(Window(0, 2, false), DEV_OP_PROGRAM), 0) << Errors();
  for (int d = 1; d <= 4; ++d) Dut(d).FlipOnRead(0 * 64 + 3, 9, 0x80);
  EXPECT_EQ(Walk(Window(0, 2, false), DEV_OP_VERIFY), 11) << Errors();
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].address, 3u);
  EXPECT_FALSE(Console("Calc CRC"));
}

TEST_F(RdTest, PowerDownResetsTheStreamingInterface) {
  ASSERT_TRUE(Start()) << Errors();
  ASSERT_EQ(Walk(Window(0, 1, false), DEV_OP_PROGRAM), 0) << Errors();
  BusWrite32(sim::kMsCtrl, 0x00800000u | (3u << 24));
  ASSERT_EQ(PowerDown(), 0) << Errors();
  EXPECT_EQ(MsCtrl() & 0x00800000u, 0u);
  EXPECT_EQ((MsCtrl() >> 24) & 0x3F, 15u);  // 16 units per load
}

TEST_F(RdTest, PseudoWindowCarriesTheWholePageOffset) {
  ASSERT_TRUE(Start()) << Errors();
  ImagePageInfo w{};
  const int blk = 40000, page = 3;
  const uint64_t off = (uint64_t(blk) * 64 + page) * kPage;
  Call("pseudo", [&] { return alg->CreatePseudoImagePageInfo(w, blk, page, 0); });
  EXPECT_EQ(w.ImageOffsetLo, ULONG(off));
  EXPECT_EQ(w.ImageOffsetHi, ULONG(off >> 32));
  EXPECT_EQ(w.StreamPos(), off);
  EXPECT_EQ(w.NumBlks, 1u);
  EXPECT_EQ(w.SourceMode, 1u);
  ASSERT_NE(w.BufStart, nullptr);
  EXPECT_EQ(w.BufEnd - w.BufStart, long(kPage - 1));
  EXPECT_EQ(w.BufStart[0], 0xDE);
  // A scheme that left the page as it came: the stream cannot carry its per-socket data.
  UCHAR* untouched = w.BufStart;
  EXPECT_EQ(Call("destroy", [&] { alg->DestroyPseudoImagePageInfo(w); return 0; }), -1);
  EXPECT_EQ(LastError()->code, 552u);
  EXPECT_EQ(LastError()->message, "RD not compatible with this BBM\n");
  host().MemFree(untouched);

  const size_t live = host().MemLiveBlocks();
  Call("pseudo", [&] { return alg->CreatePseudoImagePageInfo(w, 1, 0, 0); });
  std::memset(w.BufStart, 0x11, kPage);
  w.BufStart[kPage - 1] = 0xDE;  // a short trailing run is data
  EXPECT_EQ(Call("destroy", [&] { alg->DestroyPseudoImagePageInfo(w); return 0; }), 0) << Errors();
  EXPECT_EQ(w.BufStart, nullptr);
  EXPECT_EQ(host().MemLiveBlocks(), live);
}

TEST_F(RdTest, LoadCountOutsideItsFieldIsAnInvariantError) {
  ASSERT_TRUE(Start()) << Errors();
  NANDHardwareAPI* api = alg->HWApiGet();
  for (int units : {0, 65}) {
    EXPECT_EQ(Call("load", [&] { api->SD_MassStorageLoad(units); return 0; }), -1);
    EXPECT_EQ(LastError()->code, 32u);
  }
  const uint32_t loads = uint32_t(prog->fpga.StreamLoads());
  EXPECT_EQ(Call("load", [&] { api->SD_MassStorageLoad(64); return 0; }), 0) << Errors();
  EXPECT_EQ(prog->fpga.StreamLoads(), loads + 1u);
  EXPECT_EQ(prog->fpga.StreamUnitsLoaded() % 64, 0u);
}

TEST_F(RdTest, OtherOperationIsAnInvariantError) {
  ASSERT_TRUE(Start()) << Errors();
  EXPECT_EQ(Walk(Window(0, 1, false), AlgorithmTypes::DEV_OP_ERASE), -1);
  EXPECT_EQ(LastError()->code, 32u);
  EXPECT_FALSE(LastError()->has_message);
}

// The streaming decision is the job's own: a module that ran a job with "Skip Free Pages" streams
// again in the next job of the same process.
TEST(RdJobsTest, SecondJobInTheProcessDecidesStreamingAfresh) {
  sim::SimProgrammer prog;
  sim::SimJob job(prog);
  sim::JobPlan plan;
  plan.controller = "rd";
  plan.image = Pattern();
  plan.ops = {"program", "verify"};
  plan.values["Skip Free Pages"] = 1;
  // The host's event log runs on over the process: each job is judged on its own lines.
  size_t from = 0;
  const auto logged = [&from](const sim::JobResult& r, const std::string& line) {
    return std::find(r.event_log.begin() + long(from), r.event_log.end(), line) != r.event_log.end();
  };
  const std::string off = "Disable RD as Skip Free Pages enabled.\n";
  const std::string on = "WARNNING: Rapid-Drive can't fully support checking BB mark within data file\n";

  const sim::JobResult first = job.Run(plan);
  EXPECT_TRUE(first.AllPassed());
  EXPECT_TRUE(logged(first, off));
  EXPECT_FALSE(logged(first, on));
  EXPECT_TRUE(prog.host.StreamCalls().empty());

  plan.values["Skip Free Pages"] = 0;
  from = first.event_log.size();
  const sim::JobResult second = job.Run(plan);
  EXPECT_TRUE(second.AllPassed());
  EXPECT_FALSE(logged(second, off));
  EXPECT_TRUE(logged(second, on));
  EXPECT_FALSE(prog.host.StreamCalls().empty()) << "the second job's walks stream";
}

TEST(RdJobsTest, ResetForSimulationClearsTheStreamingDecision) {
  bDisable_RD = true;
  LM_Phapi::ResetForSimulation();
  EXPECT_FALSE(bDisable_RD);
}

// The ring wraps at its end: bytes written past it land at its start, and the processor's read
// port gives them back from either end.
TEST_F(RdTest, RingBytesWrapAtTheRingsEnd) {
  std::vector<uint8_t> bytes(12);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0xA0 + i);
  prog->fpga.RingWrite(sim::kRdBramSize - 4, bytes.data(), bytes.size());
  EXPECT_EQ(BusRead32(sim::kRingReadPort + sim::kRdBramSize - 4), 0xA3A2A1A0u);
  EXPECT_EQ(BusRead32(sim::kRingReadPort), 0xA7A6A5A4u);
  EXPECT_EQ(BusRead32(sim::kRingReadPort + 4), 0xABAAA9A8u);
  std::vector<uint8_t> back(12);
  prog->fpga.RingRead(sim::kRdBramSize - 4, back.data(), back.size());
  EXPECT_EQ(back, bytes);
  // A run longer than the ring: its last bytes win.
  std::vector<uint8_t> run(sim::kRdBramSize + 8);
  for (size_t i = 0; i < run.size(); ++i) run[i] = uint8_t(i / 4096 + 1);
  prog->fpga.RingWrite(16, run.data(), run.size());
  EXPECT_EQ(BusRead32(sim::kRingReadPort + 16), 0x05050505u);
  EXPECT_EQ(BusRead32(sim::kRingReadPort + 20), 0x05050505u);
  EXPECT_EQ(BusRead32(sim::kRingReadPort + 24), 0x01010101u);
}
