/*
 * Runs the engine's job set-up on the simulated programmer and checks what it leaves behind. Job
 * parameters go into the host first, then Init() runs Initialize through the host view, and the
 * tests read the algorithm's fields, the event log and the exceptions the host recorded. The
 * fixture builds a fresh algorithm for each test with a small image and a valid scheme number, so
 * a test sets only what differs. One parameterised suite tries parameter values and their bounds,
 * the other arranges failures that must end in error 553.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "FakeScheme.h"
#include "SimFixture.h"
#include "bbm/BadBlockMgr.h"
#include "device/STM_NAND01GW3B_VFBGA.h"
#include "nand/stdnand.h"

namespace {

class JobSetupTest : public SimFixture {
 protected:
  // The base SetUp comes first because host() and the algorithm need the programmer it prepares.
  void SetUp() override {
    SimFixture::SetUp();
    // This flag is global and set-up steps may raise it, so it is cleared here and again in
    // TearDown; otherwise one test's setting would switch streaming off in the next.
    bDisable_RD = false;
    view = AlgoCreate();
    ASSERT_NE(view, nullptr);
    // Both pointers mean the same object. The static_cast has no run-time check and relies on
    // AlgoCreate building a StdNand.
    alg = static_cast<StdNand*>(FlashAlg64::FromHostView(view));
    // The host has to be bound before Init(), which gets its parameters and memory from it and
    // logs to it.
    host().Call("bind", [&] { view->ProgApiPtrSet(&host()); return 0; });
    // Four blocks of 64 pages with 2,112 bytes each, 540,672 bytes in all.
    host().SetImage(std::vector<uint8_t>(2112 * 64 * 4, 0x5A), 2112, 64);
    // Every job names its scheme; 1 is "Skip Bad Blocks".
    host().SetValue("Bad block handling type", 1);
  }
  void TearDown() override {
    // The pointer is null if creation failed, since TearDown runs even after a fatal failure in
    // SetUp, or if the test destroyed the algorithm itself. This goes before the base TearDown
    // because destruction gives memory back to the host.
    if (view) TWAlgorithm::AlgorithmDestruct(view);
    bDisable_RD = false;
    SimFixture::TearDown();
  }
  int Init() { return host().Call("Initialize", [&] { return view->Initialize(); }); }
  // The whole line must match, including a trailing newline where the engine logs one.
  bool Logged(const std::string& line) {
    const auto& log = host().EventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // Gives the latest exception, or null if there is none. It points into the host's own list, so
  // it should be used before another call can add to that list.
  const sim::HostException* LastError() { return host().Exceptions().empty() ? nullptr : &host().Exceptions().back(); }

  // Must stay declared before installed, which is built from it: members are constructed in this
  // order and destroyed in reverse.
  FakeHooks hooks;  // the engine tests' scheme answers through them
  FakeInstall installed{hooks};
  // Has no effect until a test puts ProbeHooks(probe) into hooks.
  ProbeConfig probe;

  // Owns the algorithm; alg is a second way to the same object and must not be used after view is
  // destroyed.
  TWAlgorithm* view = nullptr;
  StdNand* alg = nullptr;
};

}  // namespace

TEST_F(JobSetupTest, DefaultsBuildSkipSchemeAndDriver) {
  EXPECT_EQ(Init(), 0);
  // The streamed text is evaluated only when the assertion fails, so the null pointer of a passing
  // run is never followed.
  ASSERT_EQ(LastError(), nullptr) << LastError()->what();
  ASSERT_NE(alg->m_bb_mgr_p, nullptr);
  ASSERT_NE(alg->m_hw_api_p, nullptr);
  EXPECT_TRUE(alg->m_bInitialized);
  EXPECT_TRUE(Logged("Bad blocking scheme = Skip Bad Blocks"));
  EXPECT_EQ(alg->m_BlkBadMax, 20u);
  // The level is kept as a step, 100 divided by the percentage, so the default of 100 gives 1.
  EXPECT_EQ(alg->m_VerifyLevel, 1);
  EXPECT_EQ(alg->m_BBHandlingType, 1u);
  EXPECT_TRUE(alg->m_bCheckBBMarkInData);
  EXPECT_EQ(alg->m_ReadyMask, 0x40);
  EXPECT_EQ(alg->m_uSdelayBusyPoll, 0u);
  EXPECT_EQ(alg->m_BBMarkCompMask, 0xFF00);
  EXPECT_TRUE(Logged("Error bits allowed in one page=0"));
  EXPECT_TRUE(Logged("Verify After Programming=0"));
  EXPECT_TRUE(Logged("Verify Level=100"));
  EXPECT_TRUE(Logged("While an addressed error report, The address is formatted as:\n"));
  // Block 2, page 5 would therefore be reported as 2 << 12 | 5 = 0x2005.
  EXPECT_TRUE(Logged("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n"));
  ASSERT_NE(alg->m_pDieInfo, nullptr);
  EXPECT_EQ(alg->m_pDieInfo->DieDevId, 0xF1u);
  EXPECT_EQ(alg->m_pDieInfo->DieLastBlk, 1023u);
  // The registers follow the DUTs in order, so checking the first and the last covers both ends of
  // the table.
  EXPECT_EQ(alg->m_DutReadReg[0], sim::RegisterAddr(13));
  EXPECT_EQ(alg->m_DutReadReg[3], sim::RegisterAddr(16));
  EXPECT_NE(platform().Console().find("Registered Bad Blocking schemes are:\n"), std::string::npos);
}

// Equal pointers show that the pieces were kept. The two counts also catch an extra allocation
// that was made and then forgotten.
TEST_F(JobSetupTest, SecondInitializeKeepsSchemeDriverAndTables) {
  ASSERT_EQ(Init(), 0);
  BadBlockMgr* mgr = alg->m_bb_mgr_p;
  NANDHardwareAPI* hw = alg->m_hw_api_p;
  UCHAR* table = alg->m_PrimaryBadBlockInfo_p;
  int live = LM_Phapi::AlignedBufLiveCount();
  size_t blocks = host().MemLiveBlocks();
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(alg->m_bb_mgr_p, mgr);
  EXPECT_EQ(alg->m_hw_api_p, hw);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p, table);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live);
  EXPECT_EQ(host().MemLiveBlocks(), blocks);
}

// With error 0 the message is not looked at. The check may be null, and if present it also runs in
// cases that expect an error.
struct ParamCase {
  const char* label;
  std::map<std::string, ULONG> values;
  ULONG error;             // 0 = the call passes
  const char* message;     // the error's message
  std::function<void(StdNand*)> check;
};

class JobSetupParams : public JobSetupTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(JobSetupParams, ValuesBoundsAndErrors) {
  // A value from the table replaces the fixture's own, which is how "scheme_none" gets scheme 0.
  for (const auto& v : GetParam().values) host().SetValue(v.first, v.second);
  // The return value is left aside: the recorded exception, or its absence, decides the case.
  Init();
  if (GetParam().error == 0) {
    ASSERT_EQ(LastError(), nullptr) << LastError()->what();
  } else {
    ASSERT_NE(LastError(), nullptr);
    EXPECT_EQ(LastError()->code, GetParam().error);
    EXPECT_EQ(LastError()->message, GetParam().message);
  }
  if (GetParam().check) GetParam().check(alg);
}

// Some values out of range are errors and others quietly leave the default. Error bits 15 and
// verify level 75 end in 553, but a bad-block maximum of 1024, the device's full block count,
// leaves 20, mark position 64 leaves 0, and 11 extra IDs leave a count of 0. Verify levels 25 and
// 10 become steps 4 and 10. In "scheme_own_setup_fails" the area would end at 1000 + 100 = 1100,
// past the 1,024 blocks, and the scheme's error must come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, JobSetupParams,
    ::testing::Values(
        ParamCase{"errbits14", {{"Error bits allowed in one page", 14}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_ErrBitsPerPage[1], 14u); }},
        ParamCase{"errbits15", {{"Error bits allowed in one page", 15}}, 553, "Error bits allowed in one page exceeds maximum of 16", nullptr},
        ParamCase{"bbmax_devblocks", {{"BB: max allowed", 1024}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_BlkBadMax, 20u); }},
        ParamCase{"bbmax_50", {{"BB: max allowed", 50}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_BlkBadMax, 50u); }},
        ParamCase{"markpos_in", {{"BB: mark position", 5}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_BadBlkmarkOffset, 5u); }},
        ParamCase{"markpos_out", {{"BB: mark position", 64}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_BadBlkmarkOffset, 0u); }},
        ParamCase{"markmask_8bit_ignored", {{"BB: mark mask", 0}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_BBMarkCompMask, 0xFF00); }},
        ParamCase{"verify_level_25", {{"Verify Level", 25}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_VerifyLevel, 4); }},
        ParamCase{"verify_level_10", {{"Verify Level", 10}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_VerifyLevel, 10); }},
        ParamCase{"verify_level_75", {{"Verify Level", 75}}, 553, "Unexpected setting for Verify Level", nullptr},
        ParamCase{"verify_after_1", {{"Verify After Programming", 1}}, 0, "", [](StdNand* a) { EXPECT_TRUE(a->m_bVerifyAfterProg); }},
        ParamCase{"verify_after_2", {{"Verify After Programming", 2}}, 553, "Unexpected setting for Verify After Programming", nullptr},
        ParamCase{"check_marks_off", {{"Check BB Marker In DataFile", 0}}, 0, "", [](StdNand* a) { EXPECT_FALSE(a->m_bCheckBBMarkInData); }},
        ParamCase{"busy_poll_delay", {}, 0, "", nullptr},
        ParamCase{"hardware_ecc_1", {{"Hardware ECC", 1}}, 0, "", [](StdNand* a) { EXPECT_TRUE(a->m_bHardwareECC); EXPECT_EQ(a->QueryExpOnChipECCState(0), 0x0F); }},
        ParamCase{"hardware_ecc_2", {{"Hardware ECC", 2}}, 0, "", [](StdNand* a) { EXPECT_FALSE(a->m_bHardwareECC); }},
        ParamCase{"extra_ids_11", {{"extra ID: check extra IDs", 11}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_ExtraIDCount, 0); }},
        ParamCase{"scheme_none", {{"Bad block handling type", 0}}, 0, "", [](StdNand* a) { EXPECT_EQ(a->m_BBHandlingType, 0u); }},
        ParamCase{"scheme_own_setup_fails", {{"Required good block area: Start block", 1000}, {"Required good block area: Number of blocks", 100}}, 553, "NeededGoodBlock area exceeds device size.", nullptr},
        ParamCase{"safety_id_closed", {{"forcely close safety ID check", 1}}, 0, "", [](StdNand* a) { EXPECT_TRUE(a->m_bCloseSafetyIDCheck); }}),
    [](const ::testing::TestParamInfo<ParamCase>& i) { return std::string(i.param.label); });

// Job type 1 is the program job, the only kind that accepts this option.
TEST_F(JobSetupTest, Fill00InProgramJobSetsFlag) {
  host().SetJobType(1);
  host().SetValue("Fill00 to Initial BB", 1);
  ASSERT_EQ(Init(), 0);
  EXPECT_TRUE(alg->m_bFill00InitialBB);
}

// The job type is checked before the flag is stored, so a refused job leaves no request to
// overwrite blocks behind.
TEST_F(JobSetupTest, Fill00OutsideProgramJobFailsBeforeFlag) {
  host().SetJobType(2);
  host().SetValue("Fill00 to Initial BB", 1);
  Init();
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->message, "\"Fill00 to Initial BB\" can only be used in Program Job");
  EXPECT_FALSE(alg->m_bFill00InitialBB);
}

// IDs are cut to 16 bits, so 0x12345 becomes 0x2345. The second ID has no value in the job; it
// still counts and stands as 0xFFFF.
TEST_F(JobSetupTest, ExtraIdsBuildTheirLine) {
  host().SetValue("extra ID: check extra IDs", 2);
  host().SetValue("extra ID: 1th ID value", 0x12345);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(alg->m_ExtraIDCount, 2);
  EXPECT_EQ(alg->m_ExtraID[0], 0x2345);
  EXPECT_EQ(alg->m_ExtraID[1], 0xFFFF);
  EXPECT_TRUE(Logged("check #2 extra IDs: _0x2345_0xFFFF"));
}

// The number is not among the registered schemes. Set-up has to stop with no scheme object and
// with m_bInitialized still false.
TEST_F(JobSetupTest, UnknownSchemeNumberIsAClearError) {
  host().SetValue("Bad block handling type", 0x7777);
  Init();
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 553u);
  EXPECT_EQ(LastError()->message, "Unsupported Bad block handling type ID=0x7777");
  EXPECT_EQ(alg->m_bb_mgr_p, nullptr);
  EXPECT_FALSE(alg->m_bInitialized);
}

TEST_F(JobSetupTest, JobWithoutSchemeNumberIsMissingParameter) {
  // Takes away the number the fixture supplied. A missing number is an error, unlike 0, which is
  // accepted.
  host().ClearValue("Bad block handling type");
  Init();
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 553u);
  EXPECT_STREQ(LastError()->message.c_str(), "Missing parameter: Bad block handling type");
  EXPECT_FALSE(alg->m_bInitialized);
}

// Detection 1 hands the choice of mark style to the scheme, and the skip scheme answers with the
// default style.
TEST_F(JobSetupTest, DetectionAsksTheSchemeForItsStyle) {
  host().SetValue("bad block detection", 1);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(alg->m_BBDetection, 1u);
  EXPECT_TRUE(Logged("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n"));
  EXPECT_TRUE(Logged("BBM Use BBMARK_DEFAULT BB mark style\n"));
}

TEST_F(JobSetupTest, StreamingDecision) {
  host().SetValue("Disable Rapid-Drive", 1);
  ASSERT_EQ(Init(), 0);
  EXPECT_TRUE(bDisable_RD);
  EXPECT_TRUE(Logged("Disable RD as special feature disabled it\n"));
  // Starts as a non-null pointer, so the null found afterwards must have been written by
  // IsSupported.
  void* out = this;
  EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_RD_STREAMING, &out));
  EXPECT_EQ(out, nullptr);
  // Image paging does not depend on the streaming switch and stays available.
  EXPECT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
}

// The option turns streaming off as a side effect, through the same global flag as the explicit
// parameter.
TEST_F(JobSetupTest, SkipFreePagesDisablesStreamingAndTakesTables) {
  host().SetValue("Skip Free Pages", 1);
  ASSERT_EQ(Init(), 0);
  EXPECT_TRUE(bDisable_RD);
  EXPECT_TRUE(Logged("Disable RD as Skip Free Pages enabled.\n"));
  ASSERT_NE(alg->m_pPageFreeStatus, nullptr);
  ASSERT_NE(alg->m_pBlockLastFreeSpaceBgnPage, nullptr);
  EXPECT_EQ(alg->m_pBlockLastFreeSpaceBgnPage[0], 0xFFFF);
}

// Init() is left out on purpose, so there is no driver to ask. The query goes through the host's
// Call so that the exception is recorded and can be read back.
TEST_F(JobSetupTest, IsSupportedWithoutDriverIsError552) {
  void* out = nullptr;
  host().Call("IsSupported", [&] { return int(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_RD_STREAMING, &out)); });
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 552u);
}

TEST_F(JobSetupTest, DestructionReleasesArenaAndHostMemory) {
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 3);  // algorithm, driver, scheme
  EXPECT_GT(host().MemLiveBlocks(), 0u);
  TWAlgorithm::AlgorithmDestruct(view);
  // Keeps TearDown from destroying the algorithm a second time.
  view = nullptr;
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 0);
  EXPECT_EQ(host().MemLiveBlocks(), 0u);
  const std::string& con = platform().Console();
  size_t scheme = con.find("BBMgr_Skip: dtor"), alg_dtor = con.find("StdNand dtor\n");
  ASSERT_NE(scheme, std::string::npos);
  ASSERT_NE(alg_dtor, std::string::npos);
  // The algorithm's destructor prints its line first and the scheme goes after it, while the
  // memory of both is still to be given back.
  EXPECT_LT(alg_dtor, scheme);
  // The arena must not complain about the order of release: the algorithm was taken first, so the
  // driver and scheme have to go back before it.
  EXPECT_EQ(con.find("not the newest piece"), std::string::npos);
}

TEST_F(JobSetupTest, AlgoTypeHidesArenaBit) {
  EXPECT_EQ(alg->AlgoTypeGet(), 5u);
  // The qualified call bypasses the override and shows that the bit is still stored, only hidden
  // from ordinary callers.
  EXPECT_NE(alg->TWAlgorithm::AlgoTypeGet() & TWAlgorithm::ALGO_TYPE_IN_ARENA, 0u);
}

// Streaming may not run when any used image block, not only the first, has on-chip ECC.
TEST_F(JobSetupTest, OnChipEccBeyondTheFirstUsedBlockDisablesStreaming) {
  sim::SimFpga& fpga = prog->fpga;
  // With this controller version streaming would otherwise be available, as
  // StreamingControllerAnswersUnlessDisabled shows, so the refusal must come from the ECC check.
  fpga.SetVersion(sim::SimFpga::kVersionRD, 2);
  host().SetValue("Bad block handling type", 0xe9);  // on-chip ECC from block 2 on
  host().SetValue("OMAP ECC Block Cnt", 2);
  host().SetValue("MON: Number of Reserved blocks", 16);
  ASSERT_EQ(Init(), 0) << LastError()->what();
  // Blocks 0 and 1 are without ECC and the four-block image reaches into block 2. A check of block
  // 0 alone would wrongly let streaming run.
  EXPECT_EQ(alg->QueryExpOnChipECCState(0), 0);
  EXPECT_NE(alg->QueryExpOnChipECCState(2), 0);
  EXPECT_TRUE(Logged("Disable RD as On-Chip ECC enabled.\n"));
  EXPECT_TRUE(bDisable_RD);
  EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_RD_STREAMING, nullptr));
}

TEST_F(JobSetupTest, StreamingControllerAnswersUnlessDisabled) {
  prog->fpga.SetVersion(sim::SimFpga::kVersionRD, 2);
  ASSERT_EQ(Init(), 0) << LastError()->what();
  EXPECT_FALSE(bDisable_RD);
  // The out pointer may be null when the caller wants only the yes or no.
  EXPECT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_RD_STREAMING, nullptr));
  bDisable_RD = true;  // any set-up step may set it: the answer follows, whatever the controller says
  EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_RD_STREAMING, nullptr));
}

// There is no code field because each case must end in 553. The arrange step runs after SetUp and
// before Init(), and may change the programmer, the hooks and the probe.
struct SetUpFailure {
  const char* name;
  std::function<void(sim::SimProgrammer&, FakeHooks&, ProbeConfig&)> arrange;
  const char* message;
};

class JobSetupFailures : public JobSetupTest, public ::testing::WithParamInterface<SetUpFailure> {};

TEST_P(JobSetupFailures, EndWith553AndTheText) {
  GetParam().arrange(*prog, hooks, probe);
  Init();
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 553u);
  EXPECT_EQ(LastError()->message, GetParam().message);
}

// The first table needs one byte for each of the 1,024 blocks. A limit of 100 stops it at once,
// while 1500 lets it through and stops the second.
INSTANTIATE_TEST_SUITE_P(
    Table, JobSetupFailures,
    ::testing::Values(
        SetUpFailure{"no_memory_for_tables", [](sim::SimProgrammer& p, FakeHooks&, ProbeConfig&) { p.host.SetMemAllocLimit(100); },
                     "No enough memory m_PrimaryBadBlockInfo_p"},
        SetUpFailure{"no_memory_for_second_table", [](sim::SimProgrammer& p, FakeHooks&, ProbeConfig&) { p.host.SetMemAllocLimit(1500); },
                     "No enough memory m_SecondaryBadBlockInfo_p"},
        SetUpFailure{"unknown_mark_style",
                     [](sim::SimProgrammer& p, FakeHooks& h, ProbeConfig& probe) {
                       // The fixture has already installed this object, so assigning to it changes
                       // the scheme's answers without installing again.
                       h = ProbeHooks(probe);
                       p.host.SetValue("Bad block handling type", kFakeSchemeId);
                       // Without this the scheme is not asked for its mark style, and the unknown
                       // style 7 would go unnoticed.
                       p.host.SetValue("bad block detection", 1);
                       probe.style = 7;
                     },
                     "Error: Unknown BB MARK STYLE"}),
    [](const ::testing::TestParamInfo<SetUpFailure>& i) { return std::string(i.param.name); });
