#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimFixture.h"
#include "lm/Bus.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "sim/SimJob.h"

using AlgorithmTypes::DEV_OP_E;

class PhapiTest : public SimFixture {};

// ---------------------------------------------------------------- initialisation and board

TEST_F(PhapiTest, RegisterInitialisesOnceAndReadsDebugFlag) {
  host().SetValue("Debug Messages in Eventlog", 1);
  Bind();
  ASSERT_TRUE(host().Exceptions().empty());
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &host());
  EXPECT_EQ(LM_Phapi::SingleSktBaseAddrGet(), sim::kSingleWindow);
  EXPECT_EQ(LM_Phapi::GangSktBaseAddrGet(), sim::kGangWindow);
  kx_printf("debug %d\n", 7);
  ASSERT_EQ(host().EventLog().size(), 1u);
  EXPECT_EQ(host().EventLog()[0], "debug 7");
}

TEST_F(PhapiTest, NullRegistrationIsIgnored) {
  LM_Phapi::LMRegisterAPI(nullptr);
  EXPECT_FALSE(LM_Phapi::m_initialized);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

struct BoardCase {
  int type;
  uint32_t ws;
};

class BoardDetect : public SimFixture, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(BoardDetect, TypeFromChipSelects) {
  board().SetBoardType(GetParam().type, GetParam().ws);
  Bind();
  if (GetParam().type == 0) {
    ASSERT_EQ(host().Exceptions().size(), 1u);
    EXPECT_EQ(host().Exceptions()[0].code, 37u);
    EXPECT_EQ(host().Exceptions()[0].message, "unable to determine Controller Board type");
    EXPECT_FALSE(LM_Phapi::m_initialized);
    host().Call("ws", [] { LM_Phapi::SetFPGAAccessWS(3); return 0; });
    ASSERT_EQ(host().Exceptions().size(), 2u);
    EXPECT_EQ(host().Exceptions()[1].message, "unknown Controller Board type");
    return;
  }
  ASSERT_TRUE(host().Exceptions().empty());
  EXPECT_EQ(LM_Phapi::BoardTypeGet(), ULONG(GetParam().type));
  BusAddr opt = sim::kImmrBase + (GetParam().type == 1 ? LM_MEMC_OR3 : LM_MEMC_OR0);
  BusAddr other = sim::kImmrBase + (GetParam().type == 1 ? LM_MEMC_OR0 : LM_MEMC_OR3);
  uint32_t other_before = board().Peek32(other);
  host().Call("ws", [] { LM_Phapi::SetFPGAAccessWS(11); return 0; });
  EXPECT_EQ((board().Peek32(opt) >> 4) & 0xF, 11u);
  EXPECT_EQ(board().Peek32(opt) & ~0xF0u, 0xFFF00000u);  // other bits kept
  EXPECT_EQ(board().Peek32(other), other_before);
  host().Call("ws", [] { LM_Phapi::SetFPGAAccessWS(-1); return 0; });  // restore the saved value
  EXPECT_EQ((board().Peek32(opt) >> 4) & 0xF, GetParam().ws);
  host().Call("ws", [] { LM_Phapi::SetFPGAAccessWS(16); return 0; });
  ASSERT_EQ(host().Exceptions().size(), 1u);
  EXPECT_EQ(host().Exceptions()[0].code, 39u);
  EXPECT_FALSE(host().Exceptions()[0].has_message);
}

INSTANTIATE_TEST_SUITE_P(Types, BoardDetect, ::testing::Values(BoardCase{0, 3}, BoardCase{1, 5}, BoardCase{2, 9}));

TEST_F(PhapiTest, WaitStatePatchesMemControllerBitOnBoardType1) {
  Bind();
  BusAddr opt = sim::kImmrBase + LM_MEMC_OR3;
  board().Poke32(opt, board().Peek32(opt) | 0x8000u);
  host().Call("ws", [] { LM_Phapi::SetFPGAAccessWS(2); return 0; });
  EXPECT_EQ(board().Peek32(opt) & 0x8000u, 0u);
  EXPECT_NE(platform().Console().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"), std::string::npos);
}

TEST_F(PhapiTest, CallbacksRunAtInitialisationAndAreLimitedToTen) {
  static int calls;
  calls = 0;
  for (int i = 0; i < 11; ++i) LM_Phapi::InitCallbackSet([] { ++calls; });
  EXPECT_NE(platform().Console().find("LM_Phapi::InitCallbackSet: Max exceeded\n"), std::string::npos);
  Bind();
  EXPECT_EQ(calls, 10);
  EXPECT_NE(platform().Console().find("LM_Phapi: InitializeCallBack_0\n"), std::string::npos);
  EXPECT_NE(platform().Console().find("LM_Phapi: InitializeCallBack_9\n"), std::string::npos);
}

// ---------------------------------------------------------------- sockets

TEST_F(PhapiTest, SocketMaskIsDUTMaskReversed) {
  Bind();
  const std::pair<uint16_t, uint16_t> cases[] = {{0x1, 0x8}, {0x2, 0x4}, {0x3, 0xC}, {0x5, 0xA}, {0xF, 0xF}, {0x0, 0x0}};
  for (auto c : cases) {
    host().Call("gang", [&] { LM_Phapi::SetGangSktMode(c.first); return 0; });
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), c.first);
    EXPECT_EQ(LM_Phapi::ActiveSocketMaskGet(), c.second) << "DUT mask " << c.first;
  }
}

TEST_F(PhapiTest, GangModeKeepsLowBitsAndClearsSingle) {
  Bind();
  board().Poke16(sim::RegisterAddr(6), 0x0ABC);
  board().Poke16(sim::RegisterAddr(5), 0x0281);
  host().Call("gang", [] { LM_Phapi::SetGangSktMode(0x9); return 0; });
  EXPECT_EQ(DUTModeReg(), 0x9ABC);
  EXPECT_EQ(SktModeReg(), 0x0081);
  EXPECT_THROW(LM_Phapi::SetGangSktMode(16), sim::HostException);
  EXPECT_EQ(DUTModeReg(), 0x9ABC);
}

TEST_F(PhapiTest, SingleModeSelectsOneReadDUT) {
  Bind();
  board().Poke16(sim::RegisterAddr(6), 0xF3AB);
  host().Call("single", [] { LM_Phapi::SetSingleSktMode(3); return 0; });
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x4);
  USHORT dut = 0, skt = 0;
  EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
  EXPECT_EQ(dut, 3);
  EXPECT_TRUE(LM_Phapi::ActiveReadSocketGet(&skt));
  EXPECT_EQ(skt, 2);
  EXPECT_EQ(DUTModeReg() & 0x0CFF, 0x00AB);  // bits outside 8-9 and 12-15 kept
  host().Call("single", [] { LM_Phapi::SetSingleSktMode(0); return 0; });
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0);
  EXPECT_EQ(DUTModeReg() & 0x0300, 0);
  host().Call("single", [] { LM_Phapi::SetSingleSktMode(5); return 0; });
  ASSERT_EQ(host().Exceptions().size(), 1u);
  EXPECT_EQ(host().Exceptions()[0].code, 39u);
  host().Call("gang", [] { LM_Phapi::SetGangSktMode(0xF); return 0; });
  EXPECT_FALSE(LM_Phapi::ActiveReadDUTGet(&dut));
}

TEST_F(PhapiTest, FailRecordsPerDUT) {
  Bind();
  LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_PROGRAM, 0x5, 0x123456789ull);
  DEV_OP_E op;
  uint64_t addr;
  const int expect_failed[] = {1, 0, 1, 0};
  for (int d = 0; d < 4; ++d) {
    LM_Phapi::SocketFailStatusGet(d, op, addr);
    EXPECT_EQ(op, expect_failed[d] ? AlgorithmTypes::DEV_OP_PROGRAM : AlgorithmTypes::DEV_OP_NONE) << d;
    EXPECT_EQ(addr, expect_failed[d] ? 0x123456789ull : 0u) << d;
  }
  LM_Phapi::SocketFailStatusClear();
  LM_Phapi::SocketFailStatusGet(2, op, addr);
  EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
  EXPECT_EQ(addr, 0u);
  host().Call("get", [&] { LM_Phapi::SocketFailStatusGet(-1, op, addr); return 0; });
  host().Call("get", [&] { LM_Phapi::SocketFailStatusGet(4, op, addr); return 0; });
  ASSERT_EQ(host().Exceptions().size(), 2u);
  EXPECT_EQ(host().Exceptions()[0].code, 32u);
  EXPECT_EQ(host().Exceptions()[0].message, "assert failed: nDUT>=0");
  EXPECT_EQ(host().Exceptions()[1].message, "assert failed: nDUT<MAX_SOCKET_NUM");
}

// ---------------------------------------------------------------- registers

TEST_F(PhapiTest, ScopeRegisterIsDUTModePageAtOffsetC) {
  Bind();
  ScopePinSet(true);
  EXPECT_EQ(board().Peek16(sim::kScopeReg), 0x0080);
  ScopePinSet(false);
  EXPECT_EQ(board().Peek16(sim::kScopeReg), 0x0000);
}

TEST_F(PhapiTest, AddressShiftFollowsByteSwap) {
  Bind();
  struct { bool swap, on; bool shift; } cases[] = {{true, true, true}, {false, false, true}, {true, false, false}, {false, true, false}};
  for (auto c : cases) {
    LM_Phapi::EnableHWByteSwap(c.swap);
    EXPECT_EQ((DUTModeReg() & 0x0800) != 0, c.swap);
    LM_Phapi::EnableAddressShift(c.on);
    EXPECT_EQ((NandCtrlReg() & 0x2) != 0, c.shift) << c.swap << c.on;
  }
  const std::pair<int, uint16_t> shift32[] = {{1, 0x400}, {0, 0x2}, {7, 0x0}};
  for (auto c : shift32) {
    board().Poke16(sim::RegisterAddr(26), 0x0412);
    LM_Phapi::Set32BitAddressShift(c.first);
    EXPECT_EQ(NandCtrlReg(), 0x0010 | c.second) << c.first;
  }
  LM_Phapi::SetNandLegacyMode(true);
  EXPECT_TRUE(NandCtrlReg() & 0x10);
  LM_Phapi::SetNandLegacyMode(false);
  EXPECT_FALSE(NandCtrlReg() & 0x10);
  LM_Phapi::SetGNGWSBit(true);
  EXPECT_EQ(SktModeReg() & 0x80, 0x80);
}

TEST_F(PhapiTest, OscillatorControl) {
  Bind();
  board().Poke32(sim::RegisterAddr(21), 0xAA00AAAAu);
  board().Poke32(sim::RegisterAddr(8), 0x80000001u);
  LM_Phapi::OSC_Control_A31(true, AlgorithmTypes::OSC_FREQ_8MHZ);
  EXPECT_EQ(board().Peek32(sim::RegisterAddr(21)), 0xAA04AAAAu);
  EXPECT_EQ(board().Peek32(sim::RegisterAddr(8)), 0x00000001u);
  EXPECT_EQ(SktModeReg() & 0x1000, 0x1000);
  LM_Phapi::OSC_Control_A31(false, AlgorithmTypes::OSC_FREQ_OFF);
  EXPECT_EQ(board().Peek32(sim::RegisterAddr(8)), 0x80000001u);
  EXPECT_EQ(SktModeReg() & 0x1000, 0);
}

TEST_F(PhapiTest, FPGAVersionIsLow16Bits) {
  board().Poke32(sim::RegisterAddr(12), 0x0300F112u);
  Bind();
  EXPECT_EQ(LM_Phapi::FPGAVerGet(), 0xF112);
}

// ---------------------------------------------------------------- without a host

TEST_F(PhapiTest, WithoutHostErrorsGoToConsoleAndTouchNoRegister) {
  LM_Phapi::ExceptionThrow(5, 12, "src", "boom");
  LM_Phapi::ExceptionThrow(6, 13, "src", nullptr);
  EXPECT_NE(platform().Console().find("Error at src line 12: boom\n"), std::string::npos);
  EXPECT_NE(platform().Console().find("Error at src line 13\n"), std::string::npos);
  uint64_t before = board().AccessCount();
  LM_Phapi::SetGangSktMode(0x3);
  LM_Phapi::SetSingleSktMode(2);
  LM_Phapi::SetGangSktMode(99);
  EXPECT_EQ(board().AccessCount(), before);
  EXPECT_NE(platform().Console().find("Error at lm\\LM_Phapi line"), std::string::npos);
  EXPECT_EQ(ActiveDUTMaskGet(), 0);
  EXPECT_EQ(SysEvtChk(), 0);
  ExcErrorMsg(32, 1, "x", "assert failed: y");  // returns without a host
  Post2EvtLog("line one\nline two");
  EXPECT_NE(platform().Console().find("line one\nline two\n"), std::string::npos);
}

// ---------------------------------------------------------------- event log and console

struct PostCase {
  std::string text;
  std::vector<std::string> lines;
};

class PostCut : public SimFixture, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostCut, LinesAndPieces) {
  Bind();
  Post2EvtLog(GetParam().text.c_str());
  EXPECT_EQ(host().EventLog(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PostCut,
    ::testing::Values(PostCase{"one\n\ntwo\n", {"one", "two"}},
                      PostCase{"one\r\ntwo", {"one\r", "two"}},
                      PostCase{"one\rtwo", {"one", "two"}},
                      PostCase{"\n\r\n\n", {}},
                      PostCase{"", {}},
                      PostCase{std::string(200, 'x'), {std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x')}},
                      PostCase{std::string(85, 'y') + "\nz", {std::string(85, 'y'), "z"}},
                      PostCase{"a\rb\nc", {"a\rb", "c"}},
                      PostCase{"a\nb\rc", {"a", "b", "c"}}),
    [](const ::testing::TestParamInfo<PostCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(PhapiTest, KxPrintfGoesToConsoleWithoutDebugFlag) {
  Bind();
  int n = kx_printf("value=%d\n", 42);
  EXPECT_EQ(n, 9);
  EXPECT_TRUE(host().EventLog().empty());
  EXPECT_NE(platform().Console().find("value=42\n"), std::string::npos);
}

TEST_F(PhapiTest, KxPrintfKeeps999Characters) {
  host().SetValue("Debug Messages in Eventlog", 1);
  Bind();
  std::string big(1500, 'q');
  EXPECT_EQ(kx_printf("%s", big.c_str()), 999);
  size_t total = 0;
  for (auto& l : host().EventLog()) total += l.size();
  EXPECT_EQ(total, 999u);
}

// ---------------------------------------------------------------- arena

TEST_F(PhapiTest, ArenaPiecesAreGranuleSizedAndLIFO) {
  Bind();
  auto* a = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(0));
  auto* b = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(5));
  auto* c = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(1));
  EXPECT_EQ(size_t(b - a), LM_ARENA_GRANULE);
  EXPECT_EQ(size_t(c - b), 8u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % LM_ARENA_GRANULE, 0u);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 3);
  LM_Phapi::AlignedBufFree(c);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 2);
  // The next piece reuses the released one.
  EXPECT_EQ(LM_Phapi::AlignedBufGet(16), c);
  platform().ClearConsole();
  LM_Phapi::AlignedBufFree(a);  // not the newest: warns, still releases the newest
  EXPECT_NE(platform().Console().find("not the newest piece"), std::string::npos);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 2);
  EXPECT_EQ(LM_Phapi::AlignedBufGet(1), c);
}

TEST_F(PhapiTest, ArenaRefusesFourteenthPieceAndOversize) {
  Bind();
  for (int i = 0; i < LM_ARENA_BOUNDS - 1; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr);
  host().Call("alloc", [] { LM_Phapi::AlignedBufGet(8); return 0; });
  ASSERT_EQ(host().Exceptions().size(), 1u);
  EXPECT_EQ(host().Exceptions()[0].code, 31u);
  EXPECT_EQ(host().Exceptions()[0].message, "too many elements allocated");
  while (LM_Phapi::AlignedBufLiveCount()) LM_Phapi::AlignedBufFree(nullptr);

  void* whole = LM_Phapi::AlignedBufGet(LM_ARENA_SIZE);
  EXPECT_NE(whole, nullptr);
  host().Call("alloc", [] { LM_Phapi::AlignedBufGet(1); return 0; });
  ASSERT_EQ(host().Exceptions().size(), 2u);
  EXPECT_EQ(host().Exceptions()[1].message, "unable to alloc 1 bytes");
  LM_Phapi::AlignedBufFree(whole);
  host().Call("alloc", [] { LM_Phapi::AlignedBufGet(LM_ARENA_SIZE + 1); return 0; });
  EXPECT_EQ(host().Exceptions().back().message, "unable to alloc 14337 bytes");
}

TEST_F(PhapiTest, ArenaWithoutHostRefusesWithNull) {
  for (int i = 0; i < LM_ARENA_BOUNDS - 1; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr);
  EXPECT_EQ(LM_Phapi::AlignedBufGet(8), nullptr);
  EXPECT_NE(platform().Console().find("too many elements allocated"), std::string::npos);
}

// ---------------------------------------------------------------- clock

TEST_F(PhapiTest, ClockMSKeepsRisingAcrossWrap) {
  prog->clock.us_offset = 0xFFFFFFFFu - 2500;  // 2.5 ms before the kernel clock wraps
  ULONG t0 = LM_Phapi::ClockMS();
  prog->clock.Advance(2000);
  ULONG t1 = LM_Phapi::ClockMS();
  prog->clock.Advance(3000);  // wraps
  ULONG t2 = LM_Phapi::ClockMS();
  EXPECT_EQ(t1 - t0, 2u);
  EXPECT_GT(t2, t1);
  EXPECT_EQ(t2, 0u + 4294967u + (uint32_t(prog->clock.KernelMicroSec()) / 1000));
}

// ---------------------------------------------------------------- allocation tracking

TEST(MallocInfo, AddRemoveDump) {
  sim::SimProgrammer prog;
  int x, y, z;
  AddMallocInfo(&x, 10, "a.cpp");
  AddMallocInfo(&y, 20, std::string(150, 'n').c_str());
  AddMallocInfo(&z, 30, "c.cpp");
  RemoveMallocInfo(&y);
  RemoveMallocInfo(&y);  // no record: ignored
  EXPECT_EQ(MallocInfoCount(), 2);
  DumpMallocInfo();
  const std::string& out = prog.platform.Console();
  size_t a = out.find(", a.cpp line 10\n"), c = out.find(", c.cpp line 30\n");
  EXPECT_NE(out.find("DumpMallocInfo:\n"), std::string::npos);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, c);
  EXPECT_EQ(out.find("nnnn"), std::string::npos);
  MallocInfoRelease();
  EXPECT_EQ(MallocInfoCount(), 0);
}

// ---------------------------------------------------------------- job reset hooks

namespace {
int g_resets = 0;
void CountReset() { ++g_resets; }
}  // namespace

TEST(JobResetHooks, RunAtEachJobStartAndBySimulationResetOnceEach) {
  LM_Phapi::AddJobResetHook(&CountReset);
  LM_Phapi::AddJobResetHook(&CountReset);  // registered once only
  LM_Phapi::AddJobResetHook(nullptr);      // ignored
  g_resets = 0;
  LM_Phapi::RunJobResetHooks();
  EXPECT_EQ(g_resets, 1);
  LM_Phapi::ResetForSimulation();
  EXPECT_EQ(g_resets, 2);
  // The simulation reset keeps the registrations: the next job runs them again.
  LM_Phapi::RunJobResetHooks();
  EXPECT_EQ(g_resets, 3);
}

TEST(JobResetHooks, TheEnginesStartOfAJobRunsThem) {
  LM_Phapi::AddJobResetHook(&CountReset);
  sim::SimProgrammer prog;
  sim::SimJob job(prog);
  sim::JobPlan plan;
  plan.ops = {"erase"};
  g_resets = 0;
  EXPECT_TRUE(job.Run(plan).AllPassed());
  EXPECT_EQ(g_resets, 1);
}

// ---------------------------------------------------------------- formatted texts

TEST(FormatText, PrintfRulesAndNoLengthLimit) {
  EXPECT_EQ(FormatText("Skt%d: 0x%X %s", 3, 0xABu, "ok"), "Skt3: 0xAB ok");
  EXPECT_EQ(FormatText("%s", ""), "");
  const std::string longer(3000, 'x');
  EXPECT_EQ(FormatText("[%s]", longer.c_str()), "[" + longer + "]");
}
