// Power-up and power-down through the host view on four simulated sockets: supplies and pins,
// resets, the ID checks, the bad-block scan into the primary table and what the scheme is told,
// the re-scan at power-down and the sockets that fail on the way.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "BlockRange.h"
#include "PowerFixture.h"
#include "ScanFeed.h"
#include "lm/LM_Phapi.h"

using AlgorithmTypes::DEV_OP_IDCHECK;
using AlgorithmTypes::READ;

namespace {

// Runs power-up, ID check and power-down on four simulated devices and compares the host's call
// log, the bad-block tables and the failure records with what each situation should give. A test
// first sets job values, device IDs and factory-bad blocks, then creates the algorithm object and
// powers it up; changes made after that are seen only by the later ID check or the re-scan at
// power-down. Failure masks carry DUT 1 in bit 0, while log lines count sockets the other way
// round, so DUT 1 is Skt4 and DUT 4 is Skt1.
class PowerUpTest : public PowerFixture {
 protected:
  // The host's calls from the last "call PowerUp"/"call PowerDown" on.
  std::vector<std::string> CallsOf(const std::string& op) {
    const auto& c = host().Calls();
    // The search runs backwards, so a test that powers up twice gets the calls of the latest run.
    auto it = std::find(c.rbegin(), c.rend(), "call " + op);
    std::vector<std::string> out;
    // This check must come before base() is used: for rend() it would give the start of the log,
    // and unrelated calls would be returned.
    if (it == c.rend()) return out;
    // base() of the reverse iterator already points one past the "call" line, so that line is left
    // out; the next "call " line ends the section.
    for (auto f = it.base(); f != c.end() && f->rfind("call ", 0) != 0; ++f) out.push_back(*f);
    return out;
  }
  // Keeps the entries that start with the prefix, in their original order, so callers can compare
  // sequences and not just contents.
  std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& s : calls)
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }
};

}  // namespace

// ---------------------------------------------------------------- sequencing

TEST_F(PowerUpTest, SuppliesPinsAndDelayInOrder) {
  ASSERT_TRUE(Create()) << Errors();
  const uint64_t t0 = host().Clock().us;
  ASSERT_EQ(PowerUp(), 0) << Errors();
  EXPECT_GE(host().Clock().us - t0, 10000u);  // the 10 ms after power
  const std::vector<std::string> want = {
      "PinDriveSet 169 0 0 0",   "PinDriveSet 12 0 0 0",    "PinDriveSet 179 0 0 0",
      "PowerSupply1Set 330 0",   "PowerSupply3Set 300 0",   "PowerSupply2Set 800 1",
      "PinDriveSet 12 1 0 0",    "PinDriveSet 179 0 0 0",   "DevicePoweredSet 1"};
  auto got = CallsOf("PowerUp");
  // Pin initialization lines are dropped before the comparison, so their number and place are not
  // checked here.
  got.erase(std::remove_if(got.begin(), got.end(), [](const std::string& s) { return s.rfind("NandPinsInit", 0) == 0; }),
            got.end());
  EXPECT_EQ(got, want);
  EXPECT_TRUE(host().BBScanDone());
  EXPECT_EQ(alg->m_StreamPos, ~uint64_t(0));
  EXPECT_TRUE(host().Failures().empty());
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(Dut(d).ProtocolErrors(), 0u) << Dut(d).LastProtocolError();

  ASSERT_EQ(PowerDown(), 0) << Errors();
  // The prefix "P" picks up both the pin and the supply calls, which checks their order relative
  // to each other.
  EXPECT_EQ(Only(CallsOf("PowerDown"), "P"),
            (std::vector<std::string>{"PinDriveSet 12 0 0 0", "PowerSupply1Set 0 0", "PowerSupply2Set 0 0",
                                      "PowerSupply3Set 0 1"}));
  EXPECT_FALSE(host().DevicePowered());
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(Dut(d).ProtocolErrors(), 0u) << Dut(d).LastProtocolError();
}

TEST_F(PowerUpTest, DieOptionBit31PutsSupply3First) {
  // The option has to be in parms before Create, which builds the object from them.
  parms.DieOptions |= 0x80000000u;
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  // Without the bit the order is supply 1, 3, 2, as the sequencing test shows; with it supply 3
  // moves to the front and supply 2 still comes last.
  EXPECT_EQ(Only(CallsOf("PowerUp"), "PowerSupply"),
            (std::vector<std::string>{"PowerSupply3Set 300 0", "PowerSupply1Set 330 0", "PowerSupply2Set 800 1"}));
}

TEST_F(PowerUpTest, BeforeInitializeIsAnError) {
  // Builds the object by hand because Create would also run Initialize, the step this test leaves
  // out.
  alg = StdNand::CreateObj(&parms, &_pins, _sects, &params, 0, 0, 0, 0, 0, false);
  view = alg->HostView();
  host().Call("bind", [&] { view->ProgApiPtrSet(&host()); return 0; });
  EXPECT_EQ(PowerUp(), -1);
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 32u);
  EXPECT_EQ(LastError()->message, "not intialized");
}

// A job whose scheme refused its parameters in Initialize is still powered down by the host: the
// supplies go off and nothing is touched that Initialize never set up.
struct StoppedSetUp {
  const char* name;
  // Value given to "Bad block handling type", which selects the scheme.
  ULONG scheme;
  const char* param;  // set to 7, or null
  const char* message;
};

class PowerDownAfterStoppedSetUp : public PowerUpTest, public ::testing::WithParamInterface<StoppedSetUp> {};

// The host powers a job down even when its set-up stopped, before or after the scheme was built.
TEST_P(PowerDownAfterStoppedSetUp, SwitchesOffWithoutRescan) {
  host().SetValue("Bad block handling type", GetParam().scheme);
  if (GetParam().param) host().SetValue(GetParam().param, 7);
  // Create reports false because set-up stopped, yet alg remains and can still be powered down.
  ASSERT_FALSE(Create());
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->message, GetParam().message);
  ASSERT_NE(alg->m_bb_mgr_p, nullptr);
  // Set-up has already left an exception, so the test compares counts before and after instead of
  // expecting an empty list.
  const size_t errors = host().Exceptions().size();
  const uint64_t reads = Dut(1).Reads();
  EXPECT_EQ(PowerDown(), 0);
  EXPECT_EQ(host().Exceptions().size(), errors) << Errors();
  EXPECT_EQ(Dut(1).Reads(), reads);  // no re-scan without a power-up scan
  EXPECT_EQ(Only(CallsOf("PowerDown"), "PowerSupply"),
            (std::vector<std::string>{"PowerSupply1Set 0 0", "PowerSupply2Set 0 0", "PowerSupply3Set 0 1"}));
}

// The first two cases stop on a parameter the scheme itself misses; the third gets past the scheme
// and is stopped by the value 7 for "Verify Level".
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerDownAfterStoppedSetUp,
    ::testing::Values(StoppedSetUp{"scheme_refused", 0x74, nullptr, "Missing parameter: QMP Partition 1 Start"},
                      StoppedSetUp{"marker_offset_missing", 0x3C, nullptr, "Missing parameter: Bad Block Marker Offset"},
                      StoppedSetUp{"after_the_scheme", 1, "Verify Level", "Unexpected setting for Verify Level"}),
    [](const ::testing::TestParamInfo<StoppedSetUp>& i) { return std::string(i.param.name); });

TEST_F(PowerUpTest, SchemeToldInOrder) {
  UseProbe();
  Dut(2).SetFactoryBad(7);
  Dut(4).SetFactoryBad(7);
  Dut(3).SetFactoryBad(30);
  ASSERT_TRUE(Create()) << Errors();
  // Creating the object may already have called the scheme; clearing the list leaves only what
  // power-up tells it.
  Probe().calls.clear();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  // Block 7 is bad on DUTs 2 and 4, so it is reported once with mask 0x02 | 0x08 = 10; block 30 on
  // DUT 3 gives mask 4. Reports come in block order, after the scheme has been asked for blocks to
  // mark and told of new devices.
  EXPECT_EQ(Probe().calls, (std::vector<std::string>{"GetBlocksToMarkBad", "NewDevicesNotify", "ReportBadBlock 10 7",
                                                     "ReportBadBlock 4 30", "ReportBackBadBlock 2", "PostBadBlockInfo",
                                                     "BadBlocksReadNotify"}));
  EXPECT_EQ(alg->m_ScanBadBlockInfo_p, nullptr);  // the scheme marks nothing: no copy
}

// The tests' feed of a scan to a scheme tells it what the power-up tells it, in the same order.
TEST_F(PowerUpTest, ScanFeedTellsTheSchemeAsThePowerUpDoes) {
  UseProbe();
  ASSERT_TRUE(Create()) << Errors();
  Probe().calls.clear();
  // The outer index is the DUT number less one: blocks 30 and 7 belong to DUT 2, block 7 also to
  // DUT 4.
  const std::vector<ULONG> bad[4] = {{}, {30, 7}, {}, {7}};  // out of order: the feed sorts by block
  // Starts with the opposite of the expected answer, so HAND_OVER_DONE can only come from the
  // feed.
  StdNand::HAND_OVER_E handed = StdNand::HAND_OVER_REFUSED;
  ASSERT_EQ(Call("feed", [&] { handed = scanfeed::Feed(alg->m_bb_mgr_p, bad); return 0; }), 0) << Errors();
  EXPECT_EQ(handed, StdNand::HAND_OVER_DONE);
  // Unlike at power-up, GetBlocksToMarkBad is not among the calls; the rest follows the same
  // order.
  EXPECT_EQ(Probe().calls, (std::vector<std::string>{"NewDevicesNotify", "ReportBadBlock 10 7", "ReportBadBlock 2 30",
                                                     "ReportBackBadBlock 2", "PostBadBlockInfo", "BadBlocksReadNotify"}));
  Probe().calls.clear();
  // A true answer from the scheme's last notification means refusal; the same answer makes a real
  // power-up fail in the next test.
  Probe().read_notify_true = true;
  ASSERT_EQ(Call("feed", [&] { handed = scanfeed::Feed(alg->m_bb_mgr_p, bad); return 0; }), 0) << Errors();
  EXPECT_EQ(handed, StdNand::HAND_OVER_REFUSED);
}

TEST_F(PowerUpTest, TrueReadNotifyEndsWith553) {
  UseProbe();
  Probe().read_notify_true = true;
  ASSERT_TRUE(Create()) << Errors();
  EXPECT_EQ(PowerUp(), -1);
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 553u);
  EXPECT_EQ(LastError()->message, "unexpected number or position of bad blocks see eventlog");
}

// ---------------------------------------------------------------- factory bad blocks

struct FactoryCase {
  const char* label;
  std::map<int, std::vector<ULONG>> bad;  // DUT -> blocks
  // The DUT order is reversed in these lines: blocks given to DUT 1 appear under Skt4, those of
  // DUT 3 under Skt2.
  std::vector<std::string> lines;          // the scheme's posted lists, Skt4 to Skt1
  UCHAR failed;                            // DUTs failed at the host
};

class FactoryBadBlocks : public PowerUpTest, public ::testing::WithParamInterface<FactoryCase> {};

TEST_P(FactoryBadBlocks, TableListsAndFailures) {
  for (const auto& d : GetParam().bad)
    for (ULONG b : d.second) Dut(d.first).SetFactoryBad(b);
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  // Holds one DUT mask per block for the sockets that pass; the bits of failed sockets are added
  // in the loop below. With block 55 bad on DUTs 2 and 4, and 56 on DUT 4, the entries are 0x0A
  // and 0x08.
  std::map<ULONG, UCHAR> want;
  for (const auto& d : GetParam().bad)
    if (!(GetParam().failed & (1u << (d.first - 1))))
      for (ULONG b : d.second) want[b] |= UCHAR(1u << (d.first - 1));
  for (ULONG b = 0; b < 1024; ++b) {
    UCHAR expect = want.count(b) ? want[b] : 0;
    // A socket failed by the scheme was scanned all the same.
    for (const auto& d : GetParam().bad)
      if ((GetParam().failed & (1u << (d.first - 1))) && std::count(d.second.begin(), d.second.end(), b))
        expect |= UCHAR(1u << (d.first - 1));
    // ASSERT stops at the first wrong block, which avoids up to 1024 messages for one shifted
    // table.
    ASSERT_EQ(alg->m_PrimaryBadBlockInfo_p[b], expect) << "block " << b;
  }
  for (const auto& line : GetParam().lines) EXPECT_TRUE(Logged(line)) << line;
  EXPECT_EQ(host().FailedDUTMask(), GetParam().failed);
  // Cases in which no socket fails pass through here without a check; the mask comparison above
  // covers them.
  for (const auto& f : Failures()) {
    EXPECT_EQ(f.op, READ);
    EXPECT_EQ(f.data, 1u);  // the scheme's report
  }
}

// Two cases lose a socket: DUT 3 with too many bad blocks (mask 0x04) and DUT 1 with a bad block 0
// (mask 0x01). In both, the other socket's list must still be posted.
INSTANTIATE_TEST_SUITE_P(
    Sockets, FactoryBadBlocks,
    ::testing::Values(
        FactoryCase{"none", {}, {"Skt4 bad blocks= < 0>", "Skt1 bad blocks= < 0>"}, 0},
        FactoryCase{"some_sockets",
                    {{1, {3, 700}}, {3, {1023}}},
                    {"Skt4 bad blocks= < 2> 3, 700,", "Skt3 bad blocks= < 0>", "Skt2 bad blocks= < 1> 1023,",
                     "Skt1 bad blocks= < 0>"},
                    0},
        FactoryCase{"same_block_two_sockets",
                    {{2, {55}}, {4, {55, 56}}},
                    {"Skt3 bad blocks= < 1> 55,", "Skt1 bad blocks= < 2> 55, 56,"},
                    0},
        FactoryCase{"too_many_on_one", {{3, Range(10, 21, 3)}, {1, {4}}}, {"Skt4 bad blocks= < 1> 4,"}, 0x04},
        FactoryCase{"block0", {{1, {0}}, {2, {9}}}, {"Block 0 is bad on Skt4", "Skt3 bad blocks= < 1> 9,"}, 0x01}),
    [](const ::testing::TestParamInfo<FactoryCase>& i) { return std::string(i.param.label); });

TEST_F(PowerUpTest, TooManyBadBlocksFailsThatSocketOnly) {
  for (ULONG b : Range(10, 21, 3)) Dut(3).SetFactoryBad(b);
  ASSERT_TRUE(Create()) << Errors();
  // Power-up still returns 0, since three sockets are left to work with.
  ASSERT_EQ(PowerUp(), 0) << Errors();
  EXPECT_TRUE(LoggedPrefix("To many bad blocks on Skt2"));
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].dut_mask, 0x04);
  // Removing DUT 3 from the mask of four leaves 0x0F & ~0x04 = 0x0B.
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x0B);
}

TEST_F(PowerUpTest, NoSocketLeftEndsWith553) {
  // A bad block 0 fails its socket, so marking it on all four leaves none and turns single
  // failures into an error for the whole job.
  for (int d = 1; d <= 4; ++d) Dut(d).SetFactoryBad(0);
  ASSERT_TRUE(Create()) << Errors();
  EXPECT_EQ(PowerUp(), -1);
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->message, "unexpected number or position of bad blocks see eventlog");
}

// ---------------------------------------------------------------- IDs and readiness

TEST_F(PowerUpTest, WrongIdFailsInTheSafetyLoopOthersGoOn) {
  // Only the second ID byte matters here: 0x75 stands where 0xF1 is expected.
  Dut(4).SetId({0x20, 0x75, 0x00, 0x1D});
  Dut(1).SetFactoryBad(12);
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].op, DEV_OP_IDCHECK);
  EXPECT_EQ(Failures()[0].dut_mask, 0x08);
  // The record carries the expected byte, not the 0x75 that was read.
  EXPECT_EQ(Failures()[0].data, 0xF1u);
  EXPECT_TRUE(Logged("StdNand::IDCheckLoop: count = 256"));
  EXPECT_TRUE(Logged("StdNand::IDCheckLoop(): failed on socket(s): 1, "));
  // DUT 1's bad block must still reach the table, which shows that the scan ran for the remaining
  // sockets.
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[12], 0x01);
  // DUT 4 is Skt1 in the log; having failed before the scan, it is listed as disabled instead of
  // with a count.
  EXPECT_TRUE(Logged("Skt1 bad blocks= <disabled> "));
}

TEST_F(PowerUpTest, ClosedSafetyCheckLeavesTheScanToFindAWrongId) {
  host().SetValue("forcely close safety ID check", 1);
  // The first byte differs from the 0x20 used elsewhere, while the device byte is still 0xF1.
  Dut(2).SetId({0x2C, 0xF1, 0x00, 0x1D});
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  EXPECT_FALSE(LoggedPrefix("StdNand::IDCheckLoop"));
  // The scan's ID read is closed with the loop: the wrong maker goes unseen.
  EXPECT_TRUE(Failures().empty());
}

TEST_F(PowerUpTest, ScanIdReadFailsASocketThatChangesItsId) {
  host().SetValue("forcely close safety ID check", 0);
  ASSERT_TRUE(Create()) << Errors();
  // A socket whose ID goes wrong between the safety loop and the scan.
  Dut(3).SetId({0x20, 0xF1, 0x00, 0x1D});
  alg->m_bCloseSafetyIDCheck = true;
  Call("IDCheckLoop", [&] { return 0; });
  alg->m_bCloseSafetyIDCheck = false;
  // This ID is the one the scan meets: the second byte is 0xDA instead of 0xF1.
  Dut(3).SetId({0x20, 0xDA});
  // Calls the scan directly, without a whole power-up, so the safety loop gets no chance to fail
  // the socket first.
  Call("scan", [&] {
    alg->SetUpPrePowerUp();
    return alg->BadBlockMemUpdate(alg->m_PrimaryBadBlockInfo_p);
  });
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].dut_mask, 0x04);
  EXPECT_EQ(Failures()[0].data, 0xF1u);
  // The ID is already wrong at the first block, so the message names block 0; socket 2 is DUT 3.
  EXPECT_TRUE(Logged("StdNand::BadBlockMemUpdate(): ID read failed at blk=0 on socket(s): 2, "));
}

TEST_F(PowerUpTest, NeverReadyDeviceFailsAtTheReset) {
  // With -1 the device never reports ready, so it drops out at the reset, before the scan.
  Dut(2).SetBusyPolls(-1);
  Dut(3).SetFactoryBad(44);
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  // Later steps may add records, so only the first is examined; the mask check below makes sure
  // that no other socket failed.
  ASSERT_GE(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].op, READ);
  EXPECT_EQ(Failures()[0].dut_mask, 0x02);
  EXPECT_EQ(Failures()[0].address, 0u);
  EXPECT_EQ(host().FailedDUTMask(), 0x02);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[44], 0x04);
  EXPECT_TRUE(Logged("Skt3 bad blocks= <disabled> "));
}

TEST_F(PowerUpTest, NoDeviceEverReadyEndsWithResetError) {
  // With one stuck device the job goes on; with all four there is nothing left to reset, and
  // power-up ends with an error.
  for (int d = 1; d <= 4; ++d) Dut(d).SetBusyPolls(-1);
  ASSERT_TRUE(Create()) << Errors();
  EXPECT_EQ(PowerUp(), -1);
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 553u);
  EXPECT_EQ(LastError()->message, "Unknown error calling ResetDie");
}

// ---------------------------------------------------------------- host ID check

TEST_F(PowerUpTest, IdCheckFailsTheWrongDeviceIdOnly) {
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  // The ID is changed after power-up because the safety loop would otherwise fail the socket
  // before the host's own check runs.
  Dut(1).SetId({0x20, 0xF2, 0x00, 0x1D});
  // The answer 1 means that at least one socket is still good; the test with four wrong IDs gets
  // 0.
  EXPECT_EQ(IDCheck(), 1);
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].op, DEV_OP_IDCHECK);
  EXPECT_EQ(Failures()[0].dut_mask, 0x01);
  EXPECT_EQ(Failures()[0].data, 0xF1u);
}

TEST_F(PowerUpTest, IdCheckSecondExtraIdReportsED01) {
  // Two extra bytes are compared, 0x00 and 0x1D, which follow the maker and device bytes in the
  // ID.
  host().SetValue("extra ID: check extra IDs", 2);
  host().SetValue("extra ID: 1th ID value", 0x00);
  host().SetValue("extra ID: 2th ID value", 0x1D);
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  Dut(3).SetId({0x20, 0xF1, 0x00, 0x15});
  EXPECT_EQ(IDCheck(), 1);
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].dut_mask, 0x04);
  // The low digits hold the zero-based index of the extra ID, so the second one gives 0xED01; the
  // data field again holds the expected value, 0x1D, not the 0x15 read.
  EXPECT_EQ(Failures()[0].address, 0xED01u);
  EXPECT_EQ(Failures()[0].data, 0x1Du);
}

TEST_F(PowerUpTest, IdCheckWithAllSocketsWrongAnswers0) {
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  for (int d = 1; d <= 4; ++d) Dut(d).SetId({0xEC, 0xF1});
  // The return value tells only that no socket is left; which ones failed has to be taken from the
  // host's mask.
  EXPECT_EQ(IDCheck(), 0);
  EXPECT_EQ(host().FailedDUTMask(), 0x0F);
}

// ---------------------------------------------------------------- power-down

TEST_F(PowerUpTest, BlockGoneBadDuringTheJobFailsThatSocket) {
  // Bad in both scans, so it must cause no failure; only block 40, marked between them, is a
  // difference.
  Dut(1).SetFactoryBad(5);
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  Dut(3).SetFactoryBad(40);
  ASSERT_EQ(PowerDown(), 0) << Errors();
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].op, READ);
  EXPECT_EQ(Failures()[0].dut_mask, 0x04);
  EXPECT_EQ(Failures()[0].address, 0u);
  EXPECT_TRUE(Logged("Inconsistent Bad Block Info: Block 40 was 0x0, now it's 0x4\n"));
  // The OR is zero only if both tables are, so this checks that power-down clears them even after
  // it has failed a socket.
  for (ULONG b = 0; b < 1024; ++b) ASSERT_EQ(alg->m_PrimaryBadBlockInfo_p[b] | alg->m_SecondaryBadBlockInfo_p[b], 0);
}

TEST_F(PowerUpTest, PowerDownComparesWithinTheActiveDutMask) {
  // The argument counts from 0, unlike Dut(), which counts from 1.
  host().SetSocketEnabled(2, false);  // DUT 3 is not in the job
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  // Both devices get a new bad block, but only DUT 2 is in the job, so exactly one failure with
  // mask 0x02 may result.
  Dut(2).SetFactoryBad(300);
  Dut(3).SetFactoryBad(301);
  ASSERT_EQ(PowerDown(), 0) << Errors();
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].dut_mask, 0x02);
  EXPECT_FALSE(LoggedPrefix("Inconsistent Bad Block Info: Block 301"));
}

struct DownCase {
  const char* label;
  // False sets "Check BB Marker In DataFile" to 0 before the object is created.
  bool check_on;
  // Event value the host reports during power-down; 0 means none is pending.
  int sysevt;
};

class PowerDownSkips : public PowerUpTest, public ::testing::WithParamInterface<DownCase> {};

TEST_P(PowerDownSkips, NoRescanNoFailure) {
  if (!GetParam().check_on) host().SetValue("Check BB Marker In DataFile", 0);
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  // A re-scan would find this new bad block and fail DUT 4, so an empty failure list shows that
  // none took place.
  Dut(4).SetFactoryBad(66);
  const uint64_t reads = Dut(1).Reads();
  // Set after power-up, so that only power-down sees the event.
  host().SetSysEvt(GetParam().sysevt);
  ASSERT_EQ(PowerDown(), 0) << Errors();
  EXPECT_TRUE(Failures().empty());
  EXPECT_FALSE(LoggedPrefix("Inconsistent Bad Block Info"));
  EXPECT_LT(Dut(1).Reads() - reads, 10u);  // the reset's read only, no scan
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerDownSkips,
                         ::testing::Values(DownCase{"check_off", false, 0}, DownCase{"stop_event", true, 1}),
                         [](const ::testing::TestParamInfo<DownCase>& i) { return std::string(i.param.label); });

TEST_F(PowerUpTest, SchemeBlocksToMarkJoinTheTableAndASecondPowerUpWorks) {
  UseProbe();
  Probe().mark_result = 1;  // marks that are not written: power-down adds them again
  // Index 1 is DUT 2, hence the mask 0x02 for block 77 in the checks below.
  Probe().mark_list[1] = {77};
  Dut(2).SetFactoryBad(9);
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  ASSERT_NE(alg->m_ScanBadBlockInfo_p, nullptr);
  // The copy holds the state as scanned: block 9 is in it, block 77 is not. The primary table
  // holds both.
  EXPECT_EQ(alg->m_ScanBadBlockInfo_p[77], 0);
  EXPECT_EQ(alg->m_ScanBadBlockInfo_p[9], 0x02);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[77], 0x02);
  // The scheme is told of the block it named itself, just like one found by the scan.
  EXPECT_TRUE(std::count(Probe().calls.begin(), Probe().calls.end(), "ReportBadBlock 2 77"));
  ASSERT_EQ(PowerDown(), 0) << Errors();
  // The copy lives for one power cycle and has to be released here, or the second power-up below
  // would complain.
  EXPECT_EQ(alg->m_ScanBadBlockInfo_p, nullptr);
  // Block 77 carries no mark on the device, yet it must not count as a difference between the two
  // scans.
  EXPECT_TRUE(Failures().empty());
  ASSERT_EQ(PowerUp(), 0) << Errors();  // no "Memory Leak Detected"
  EXPECT_EQ(LastError(), nullptr) << Errors();
}

TEST_F(PowerUpTest, SchemeBlockBeyondTheDeviceIsAnAssert) {
  UseProbe();
  Probe().mark_result = 0;
  // Valid block numbers run from 0 to 1023, so 1024 is the smallest value that must be refused.
  Probe().mark_list[0] = {1024};
  ASSERT_TRUE(Create()) << Errors();
  EXPECT_EQ(PowerUp(), -1);
  ASSERT_NE(LastError(), nullptr);
  EXPECT_EQ(LastError()->code, 32u);
  EXPECT_EQ(LastError()->message, "assert failed: nBlockNum<m_DevBlocks");
}
