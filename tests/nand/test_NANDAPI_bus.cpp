// Bus cycles, compares and the page state machine through the driver against the controller and
// socket models.
#include <cstring>
#include <string>

#include "NandApiFixture.h"
#include "sim/SimAddressMap.h"

namespace {

// Each DUT its own page, all four in different blocks (the row's high byte differs too).
const ULONG kRows[4] = {5, 70, 64 * 700 + 3, 65535};
// One page away from kRows in the same blocks, so a test can program a second page on each DUT
// without programming one twice.
const ULONG kOtherRows[4] = {6, 71, 64 * 700 + 4, 65534};

// Moves whole pages by software cycles or by the state machine and answers a mask in which bit d
// stands for DUT d + 1, so 0 is a pass and 0x4 a failure on DUT 3 alone.
class NandBusTest : public NandApiTest {
 protected:
  void ExpectCleanBus() {
    EXPECT_EQ(prog->fpga.ProtocolErrors(), 0u) << prog->fpga.LastProtocolError();
    for (int d = 0; d < 4; ++d)
      EXPECT_EQ(prog->nand[d].ProtocolErrors(), 0u) << "DUT " << d + 1 << ": " << prog->nand[d].LastProtocolError();
  }
  // Gang program through software cycles: answers the status mismatch (ready, not protected, passed).
  USHORT ProgramSw(const ULONG rows[4], const std::vector<UCHAR>& data, int polls = 10) {
    // Starts as a failure on all sockets, so a run that ends before the status is read cannot pass
    // for a good one.
    USHORT m = 0xFFFF;
    EXPECT_EQ(Run([&] {
      ProgramPageGang(rows, data);
      // Expects 0xC0 under mask 0xC1: a failed program reads 0xC1 and differs in bit 0, a busy
      // device differs in bit 6.
      m = Status(0xC0, 0xC1, polls);
    }), 0);
    return m;
  }
  // Gang read through software cycles and a plain compare: answers the mismatch word.
  USHORT CompareSw(const ULONG rows[4], const std::vector<UCHAR>& data) {
    USHORT m = 0xFFFF;
    EXPECT_EQ(Run([&] {
      ReadPageGang(rows);
      // Bits set in the mask are left out of the compare. 0xFF00 drops the upper data lines, which
      // an 8-bit device does not drive.
      Compare(0, 0xFF00);
      m = api->DataCompareBuff8(data.data(), ULONG(data.size()));
    }), 0);
    return m;
  }
  // One page through the state machine: programmed, or read and compared under mask 0xFF00.
  UCHAR SmPage(const ULONG rows[4], const std::vector<UCHAR>& data, bool set1, bool program) {
    // Neither a pass nor a result that the tests expect, so a run cut short shows up in the
    // caller's check.
    UCHAR r = 0xEE;
    EXPECT_EQ(Run([&] {
      api->SM_Clear();
      // Hands the pins to the state machine. Without this step a started page ends in a time-out
      // on all DUTs, as StateMachineTimeOutIsReportedAsAllDuts shows; SM_ResetSwitchMask below
      // takes them back for software cycles.
      api->SM_SetSwitchMask(2, 1);
      BusWrite16(host().CompareMaskAddrGet(), 0xFF00);
      ULONG a[5];
      SmAddr(rows, a);
      // Address and data must both be in the set that set1 names before the start call, which has
      // to name the same set.
      api->SM_SetNandAddr(a, set1);
      // A compare needs this copy as well: the buffer then holds the expected bytes instead of the
      // bytes to program.
      api->CopyData2BRAM(data.data(), set1, ULONG(data.size()));
      if (program) {
        api->SM_DataWriteBuff8(ULONG(data.size()), set1);
        r = api->SM_ProgData_GetResult();
      } else {
        EXPECT_EQ(api->SM_DataCompareBuff8(ULONG(data.size()), set1, true), 0);
        r = api->SM_VerData_GetResult();
      }
      api->SM_ResetSwitchMask();
    }), 0);
    return r;
  }
  UCHAR ProgramSm(const ULONG rows[4], const std::vector<UCHAR>& data, bool set1 = false) {
    return SmPage(rows, data, set1, true);
  }
  UCHAR CompareSm(const ULONG rows[4], const std::vector<UCHAR>& data, bool set1 = false) {
    return SmPage(rows, data, set1, false);
  }
  // Four bits for each DUT, DUT 1 lowest: one wrong bit on DUT 3 reads 0x100.
  ULONG BitErrors() { return board().Peek32(sim::kFpgaBase + 0xA4); }
  // The accelerated controller with a page programmed on all four sockets by software cycles.
  std::vector<UCHAR> ProgrammedPage(int seed) {
    Ready(0xF111, 6);
    std::vector<UCHAR> page = Pattern(seed);
    EXPECT_EQ(ProgramSw(kRows, page), 0);
    return page;
  }
};

// ---------------------------------------------------------------- every variant moves whole pages

struct Variant {
  uint16_t version;
  uint8_t revision;
};

class VariantPageTest : public NandBusTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(VariantPageTest, GangPageProgramAndReadBackWithPerDutAddresses) {
  Ready(GetParam().version, GetParam().revision);
  const std::vector<UCHAR> page = Pattern(1);
  EXPECT_EQ(ProgramSw(kRows, page), 0);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(Raw(d, kRows[d]), page) << "DUT " << d + 1;
    for (int o = 0; o < 4; ++o) {
      if (o == d) continue;
      // The rows differ between DUTs, so a page found at another DUT's row would mean that the
      // sockets had been given a common address.
      EXPECT_FALSE(prog->nand[d].PageProgrammed(kRows[o])) << "DUT " << d + 1 << " row of DUT " << o + 1;
    }
  }
  EXPECT_EQ(CompareSw(kRows, page), 0);
  // The read register of each DUT still holds the last byte that the compare clocked out, which is
  // the end of the page.
  for (int d = 0; d < 4; ++d) EXPECT_EQ(board().Peek16(api->m_DUT_READ_REG[d]), page.back());
  ExpectCleanBus();
}

TEST_P(VariantPageTest, StateMachinePagesThroughBothBuffersAndAddressSets) {
  Ready(GetParam().version, GetParam().revision);
  // Versions 8 and 0xF019 stop here; the skip leaves the test body.
  if (!api->SpeedUpInstalled()) GTEST_SKIP() << "no page state machine on this variant";
  for (int set = 0; set < 2; ++set) {
    const std::vector<UCHAR> page = Pattern(10 + set);
    // The second round takes fresh rows, because programming kRows again would only clear further
    // bits and the page would not read back as the new pattern.
    const ULONG* rows = set ? kOtherRows : kRows;
    EXPECT_EQ(ProgramSm(rows, page, set == 1), 0) << "set " << set;
    for (int d = 0; d < 4; ++d) EXPECT_EQ(Raw(d, rows[d]), page) << "set " << set << " DUT " << d + 1;
    EXPECT_EQ(CompareSm(rows, page, set == 1), 0) << "set " << set;
    // The software compare does not depend on the state machine, and it also shows that the pins
    // went back to software cycles.
    EXPECT_EQ(CompareSw(rows, page), 0) << "set " << set;
  }
  ExpectCleanBus();
}

INSTANTIATE_TEST_SUITE_P(Variants, VariantPageTest,
                         ::testing::Values(Variant{8, 0}, Variant{0xF019, 0}, Variant{0xF110, 3}, Variant{0xF111, 4},
                                           Variant{0xF111, 6}, Variant{0xF112, 2}));

// Each step loads one page while the one before it is still being programmed, collects that
// earlier result, and only then starts the new page. Step 0 only loads and starts, steps 1 to 5 do
// all three, and step 6 only collects the result of page 5.
TEST_F(NandBusTest, StateMachinePipelineAlternatesBuffersWhileTheDevicesWork) {
  Ready(0xF111, 6);
  const int kPagesInWalk = 6;
  UCHAR results[kPagesInWalk + 1] = {};
  std::vector<std::vector<UCHAR>> pages;
  for (int p = 0; p < kPagesInWalk; ++p) pages.push_back(Pattern(20 + p));
  ASSERT_EQ(Run([&] {
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    for (int p = 0; p <= kPagesInWalk; ++p) {
      // Neighbouring pages use different sets, so loading page 3 into set 1 leaves the set 0 data
      // of page 2, still in work, untouched.
      const bool set1 = p & 1;
      if (p < kPagesInWalk) {
        // Page p of block d + 1 on DUT index d: for p = 2 the rows are 66, 130, 194 and 258, the
        // same sum that the check below uses.
        const ULONG rows[4] = {ULONG(64 + p), ULONG(128 + p), ULONG(192 + p), ULONG(256 + p)};
        ULONG a[5];
        SmAddr(rows, a);
        api->SM_SetNandAddr(a, set1);
        api->CopyData2BRAM(pages[p].data(), set1, kPage);
      }
      // The result has to be fetched before the next start, since the state machine runs one page
      // at a time.
      if (p > 0) results[p - 1] = api->SM_ProgData_GetResult();
      if (p < kPagesInWalk) api->SM_DataWriteBuff8(kPage, set1);
    }
    api->SM_ResetSwitchMask();
  }), 0);
  for (int p = 0; p < kPagesInWalk; ++p) {
    EXPECT_EQ(results[p], 0) << "page " << p;
    for (int d = 0; d < 4; ++d) EXPECT_EQ(Raw(d, ULONG(64 * (d + 1) + p)), pages[p]) << "page " << p;
  }
  ExpectCleanBus();
}

// ---------------------------------------------------------------- compares

TEST_F(NandBusTest, CompareFailsOnOneSocketOnly) {
  const std::vector<UCHAR> page = ProgrammedPage(2);
  // The flip acts on reads and leaves the stored page alone, so both compares below meet the same
  // wrong bit.
  prog->nand[2].FlipOnRead(kRows[2], 1000, 0x10);
  EXPECT_EQ(CompareSw(kRows, page), 0x4);
  EXPECT_EQ(CompareSm(kRows, page), 0x4);
  EXPECT_EQ(BitErrors(), 1u << 8);
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x8C), 0x4u);
  ExpectCleanBus();
}

TEST_F(NandBusTest, CountingCompareKnownAnswer) {
  // Allowance 0, one flipped bit on DUT 2 at byte 5.
  const std::vector<UCHAR> page = ProgrammedPage(3);
  prog->nand[1].FlipOnRead(kRows[1], 5, 0x01);
  // The filler shows which records were written: only the socket that fails gets one, the others
  // must keep 0xAAAAAAAA.
  ULONG record[4] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
  USHORT r = 0;
  ASSERT_EQ(Run([&] {
    ReadPageGang(kRows);
    Compare(0, 0xFF00);
    r = api->DataCompareBuff8(page.data(), kPage, 0, record);
  }), 0);
  EXPECT_EQ(r, 0x2);
  // A record holds the byte offset in its low bits and the bit-error count from bit 24 up: byte 5
  // with one error is 0x01000005.
  EXPECT_EQ(record[1], 5u | (1u << 24));
  EXPECT_EQ(record[0], 0xAAAAAAAAu);
  EXPECT_EQ(record[2], 0xAAAAAAAAu);
  EXPECT_EQ(record[3], 0xAAAAAAAAu);
}

struct AllowanceCase {
  int allowance;
  bool wide;          // the 16-bit form over the same page
  USHORT result;
  ULONG record0;      // DUT 1's record word (0 = untouched)
};

class AllowanceTest : public NandBusTest, public ::testing::WithParamInterface<AllowanceCase> {};

// A socket fails at the byte where its running total first exceeds the allowance, and its record
// keeps that byte and total. DUT 1 counts 1, 3 and 4 errors at bytes 10, 20 and 30, so allowance 1
// stops at byte 20 with 3, allowance 3 at byte 30 with 4, and allowance 4 passes. DUT 4 reaches 9
// in all and passes only with allowance 9.
TEST_P(AllowanceTest, BitErrorsUnderAndOverTheAllowance) {
  // DUT 1: one bit at byte 10, two at byte 20, one at byte 30 (4 in all); DUT 4: 9 bits at byte 7.
  const AllowanceCase& c = GetParam();
  const std::vector<UCHAR> page = ProgrammedPage(4);
  prog->nand[0].FlipOnRead(kRows[0], 10, 0x01);
  prog->nand[0].FlipOnRead(kRows[0], 20, 0x12);
  prog->nand[0].FlipOnRead(kRows[0], 30, 0x80);
  prog->nand[3].FlipOnRead(kRows[3], 7, 0xFF);
  prog->nand[3].FlipOnRead(kRows[3], 8, 0x01);
  ULONG record[4] = {0, 0, 0, 0};
  USHORT r = 0xFFFF;
  // Each byte becomes a word with a zero upper half, which matches the upper data lines under mask
  // 0 and keeps word offsets equal to byte offsets.
  std::vector<USHORT> wide(page.begin(), page.end());
  ASSERT_EQ(Run([&] {
    ReadPageGang(kRows);
    Compare(0, 0);  // every bit counts: the upper data lines hold the last value driven (0x00)
    r = c.wide ? api->DataCompareBuff16(wide.data(), kPage, c.allowance, record)
               : api->DataCompareBuff8(page.data(), kPage, c.allowance, record);
  }), 0);
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(record[0], c.record0);
  EXPECT_EQ(record[1], 0u);
  EXPECT_EQ(record[2], 0u);
  // Eight errors arrive in one byte, so each allowance below 8 gives the same record; with 9 the
  // socket passes and there is none to check.
  if (c.allowance < 8) {
    EXPECT_EQ(record[3], 7u | (8u << 24));  // passed at byte 7 with 8 bits
  }
}

INSTANTIATE_TEST_SUITE_P(
    Allowances, AllowanceTest,
    ::testing::Values(AllowanceCase{0, false, 0x9, 10u | (1u << 24)}, AllowanceCase{1, false, 0x9, 20u | (3u << 24)},
                      AllowanceCase{3, false, 0x9, 30u | (4u << 24)}, AllowanceCase{4, false, 0x8, 0},
                      AllowanceCase{9, false, 0x0, 0}, AllowanceCase{3, true, 0x9, 30u | (4u << 24)},
                      AllowanceCase{9, true, 0x0, 0},
                      // A negative allowance counts as none: clean sockets still pass.
                      AllowanceCase{-1, false, 0x9, 10u | (1u << 24)}));

TEST_F(NandBusTest, StateMachineBitErrorCountsSaturateAt15) {
  Ready(0xF111, 6);
  const std::vector<UCHAR> page = Pattern(5);
  ASSERT_EQ(ProgramSm(kRows, page), 0);
  prog->nand[0].FlipOnRead(kRows[0], 0, 0x03);  // 2 bits
  prog->nand[3].FlipOnRead(kRows[3], 100, 0xFF);
  prog->nand[3].FlipOnRead(kRows[3], 2111, 0xFF);  // 16 bits, last spare byte included
  EXPECT_EQ(CompareSm(kRows, page), 0x9);
  // DUT 4 has 16 wrong bits, one more than four bits can count, and must stay at 15 instead of
  // wrapping to 0. DUT 1 reads 2 in the lowest four bits.
  EXPECT_EQ(BitErrors(), 0xF002u);
  ExpectCleanBus();
}

TEST_F(NandBusTest, UnalignedBuffersGiveTheSameCyclesAsAligned) {
  Ready(0xF111, 6);
  std::vector<UCHAR> store(kPage + 8);
  const std::vector<UCHAR> page = Pattern(6);
  std::memcpy(store.data() + 1, page.data(), kPage);
  // The vector's own storage is aligned, so one byte further in is an odd address; the eight spare
  // bytes leave room for the shift.
  const UCHAR* odd = store.data() + 1;
  ASSERT_EQ(Run([&] {
    Cmd(0x80);
    PageAddr(kRows);
    api->DataWriteBuff8(odd, kPage - 1);  // neither address nor length a multiple of 4
    api->DataWriteBuff8(odd + kPage - 1, 1);
    Cmd(0x10);
    EXPECT_EQ(WaitReady(), 0);
  }), 0);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(Raw(d, kRows[d]), page);
  prog->nand[1].FlipOnRead(kRows[1], 2000, 0x04);
  USHORT plain = 0, counted = 0;
  ULONG record[4] = {};
  ASSERT_EQ(Run([&] {
    ReadPageGang(kRows);
    Compare(0, 0xFF00);
    plain = api->DataCompareBuff8(odd, kPage);
    // The first compare has clocked the page out of the devices, so it must be read again before
    // the second one.
    ReadPageGang(kRows);
    Compare(0, 0xFF00);
    counted = api->DataCompareBuff8(odd, kPage, 0, record);
  }), 0);
  EXPECT_EQ(plain, 0x2);
  EXPECT_EQ(counted, 0x2);
  EXPECT_EQ(record[1], 2000u | (1u << 24));
  ExpectCleanBus();
}

TEST_F(NandBusTest, CopyToBlockRamTakesWholeWordsWithoutReadingPastTheBuffer) {
  Ready(0xF111, 6);
  // Exactly five bytes long: fetching a whole second word from it would run three bytes past the
  // end.
  std::vector<UCHAR> five = {1, 2, 3, 4, 5};
  ASSERT_EQ(Run([&] {
    api->CopyData2BRAM(five.data(), true, 5);
    api->CopyData2BRAM(five.data(), false, 4);
  }), 0);
  // The second buffer gets the fifth byte in a full word, filled up with 0xFF.
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x14000 + 4), 0xFFFFFF05u);
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x14000), 0x04030201u);  // memory order
  // Four bytes make just one word, so the next word of the first buffer keeps the zero that the
  // self tests left.
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x10000 + 4), 0u);
}

// ---------------------------------------------------------------- failures

TEST_F(NandBusTest, ProgramStatusFailureOnOneSocket) {
  Ready(0xF111, 6);
  // Block and page are split from the row: 70 is page 6 of block 1, and 71 below is page 7.
  prog->nand[1].FailProgram(kRows[1] / 64, int(kRows[1] % 64));
  prog->nand[1].FailProgram(kOtherRows[1] / 64, int(kOtherRows[1] % 64));
  EXPECT_EQ(ProgramSw(kRows, Pattern(7)), 0x2);
  EXPECT_FALSE(prog->nand[1].PageProgrammed(kRows[1]));
  EXPECT_TRUE(prog->nand[0].PageProgrammed(kRows[0]));
  // DUT 2 shows in both halves of the result, 0x02 and 0x20, while a plain compare mismatch sets
  // the low half only.
  EXPECT_EQ(ProgramSm(kOtherRows, Pattern(8)), 0x22);
  EXPECT_NE(Console().find("ProgData_GetResult: DUT timeout, mask 0x2\n"), std::string::npos);
  // The result pulsed the reset: the state machine runs the next page.
  const ULONG fresh[4] = {8, 73, 64 * 700 + 6, 65532};
  EXPECT_EQ(ProgramSm(fresh, Pattern(9)), 0);
  EXPECT_TRUE(prog->nand[1].PageProgrammed(fresh[1]));
  ExpectCleanBus();
}

TEST_F(NandBusTest, InterleavedVerifyFailsTheProgramOfAPageThatReadsBackWrong) {
  Ready(0xF111, 6);
  // Only reads are disturbed, so the program status alone would pass; the read-back inside the
  // program step has to find the error.
  prog->nand[3].FlipOnRead(kRows[3], 64, 0x40);
  ASSERT_EQ(Run([&] { api->SM_SetInterleavedVerify(true); }), 0);
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x84) & 0x20, 0x20u);
  EXPECT_EQ(ProgramSm(kRows, Pattern(11)), 0x88);
  ASSERT_EQ(Run([&] { api->SM_SetInterleavedVerify(false); }), 0);
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x84) & 0x20, 0u);
  EXPECT_EQ(ProgramSm(kOtherRows, Pattern(11)), 0);
}

TEST_F(NandBusTest, BusyTimeOutOnOneSocket) {
  Ready(0xF111, 6);
  // With -1 the socket stays busy for good, so only the poll limit ends the wait.
  prog->nand[2].SetBusyPolls(-1);
  EXPECT_EQ(ProgramSw(kRows, Pattern(12), 50), 0x4);
  EXPECT_EQ(ProgramSm(kOtherRows, Pattern(12)), 0x44);
  // The other three sockets took this pattern in the line above, so DUT 3 alone is reported.
  EXPECT_EQ(CompareSm(kOtherRows, Pattern(12)), 0x44);
  EXPECT_NE(Console().find("VerData_GetResult: DUT timeout, mask 0x4\n"), std::string::npos);
  // Busy for a few polls only: a long enough wait sees it ready, a short one does not.
  prog->nand[2].SetBusyPolls(5);
  ASSERT_EQ(Run([&] { Cmd(0xFF); }), 0);
  // Five busy answers use up all five polls; the sixth poll, allowed further down, is the first to
  // see the device ready.
  EXPECT_EQ(Run([&] { EXPECT_EQ(Status(0x40, 0x40, 5), 0x4); }), 0);
  prog->nand[2].SetBusyPolls(5);
  ASSERT_EQ(Run([&] { Cmd(0xFF); }), 0);
  EXPECT_EQ(Run([&] { EXPECT_EQ(Status(0x40, 0x40, 6), 0); }), 0);
}

TEST_F(NandBusTest, StateMachineTimeOutIsReportedAsAllDuts) {
  Ready(0xF111, 6);
  UCHAR r = 0;
  // Started without handing it the pins: the controller cannot run the page.
  ASSERT_EQ(Run([&] {
    api->SM_Clear();
    api->SM_DataWriteBuff8(kPage, false);
    r = api->SM_ProgData_GetResult();
  }), 0);
  // When the state machine itself does not finish, no socket can be singled out, so all bits are
  // set.
  EXPECT_EQ(r, 0xFF);
  EXPECT_NE(Console().find("ProgData_GetResult: SM timeout\n"), std::string::npos);
  EXPECT_EQ(board().Peek32(sim::kFpgaBase + 0x80) & 0xFF, 0u);  // reset pulsed
}

// ---------------------------------------------------------------- faults injected per socket

TEST_F(NandBusTest, FactoryBadBlockEraseFailAndWrongIdShowOnTheirSocketOnly) {
  // Each fault sits on a socket of its own, so the answers 0x8, 0x1 and 0x4 cannot be taken for
  // one another.
  Ready(0xF111, 6);
  prog->nand[3].SetFactoryBad(9);
  prog->nand[0].FailErase(9);
  prog->nand[2].SetId({0xEC, 0xF1, 0x00, 0x15});
  const ULONG rows[4] = {9 * 64 + 1, 9 * 64 + 1, 9 * 64 + 1, 9 * 64 + 1};
  USHORT mark = 0, erase = 0, maker = 0, device = 0;
  ASSERT_EQ(Run([&] {
    // Spare byte 0 of page 1.
    Cmd(0x00);
    // Column 2048 is the first byte after the 2048 data bytes of the page.
    PageAddr(rows, 2048);
    Cmd(0x30);
    WaitReady();
    // Puts devices that were polled for status back to giving out data.
    Cmd(0x00);
    Compare(0xFF, 0xFF00);
    // With a compare set up, a read of the gang window answers the mismatch mask and not the data.
    mark = BusRead16(api->m_GANG_SKT_p);
    // Erase of the block: row cycles only.
    Cmd(0x60);
    for (int k = 0; k < 2; ++k) {
      USHORT v[4];
      // Low byte first: row 577 is 0x0241, so the cycles carry 0x41 and then 0x02.
      for (int d = 0; d < 4; ++d) v[d] = USHORT((rows[d] >> (8 * k)) & 0xFF);
      api->AddrWriteSet(v);
    }
    Cmd(0xD0);
    erase = Status(0xC0, 0xC1, 20);
    // Maker and device ID.
    Cmd(0x90);
    api->SetALE(true);
    BusWrite16(api->m_GANG_SKT_p, 0x00);
    api->SetALE(false);
    Compare(0x20, 0xFF00);
    maker = BusRead16(api->m_GANG_SKT_p);
    // The ID given to DUT 3 differs in the maker byte only, so the device byte matches on all four
    // sockets.
    Compare(0xF1, 0xFF00);
    device = BusRead16(api->m_GANG_SKT_p);
  }), 0);
  EXPECT_EQ(mark, 0x8);
  EXPECT_EQ(erase, 0x1);  // only the injected erase failure; the factory-bad block erases
  EXPECT_EQ(maker, 0x4);
  EXPECT_EQ(device, 0x0);
  ExpectCleanBus();
}

TEST_F(NandBusTest, SecondProgramOfAPageIsRecordedAndOnlyClearsBits) {
  Ready(0xF111, 6);
  ASSERT_EQ(ProgramSm(kRows, std::vector<UCHAR>(kPage, 0xF0)), 0);
  ASSERT_EQ(ProgramSm(kRows, std::vector<UCHAR>(kPage, 0x3C)), 0);
  for (int d = 0; d < 4; ++d) {
    ASSERT_EQ(prog->nand[d].DoublePrograms().size(), 1u);
    EXPECT_EQ(prog->nand[d].DoublePrograms()[0].page, kRows[d]);
    // Programming can clear bits but not set them: 0xF0 and 0x3C leave 0x30.
    EXPECT_EQ(Raw(d, kRows[d]), std::vector<UCHAR>(kPage, 0x30));
  }
}

TEST_F(NandBusTest, SocketOutOfTheGangSeesNoCycles) {
  Ready(0xF111, 6);
  // The host numbers the sockets from the other end, so DUT 3 is its number 2.
  host().DUTStateSet(4, 5 - 3);  // DUT 3 out
  // A socket that is out does not count as failed, so the mask is 0 although DUT 3 did nothing.
  EXPECT_EQ(ProgramSw(kRows, Pattern(13)), 0);
  EXPECT_EQ(ProgramSm(kOtherRows, Pattern(13)), 0);
  EXPECT_FALSE(prog->nand[2].PageProgrammed(kRows[2]));
  EXPECT_FALSE(prog->nand[2].PageProgrammed(kOtherRows[2]));
  EXPECT_TRUE(prog->nand[3].PageProgrammed(kOtherRows[3]));
  ExpectCleanBus();
}

TEST_F(NandBusTest, SingleWindowReadsTheActiveReadSocket) {
  const std::vector<UCHAR> page = ProgrammedPage(14);
  // All four DUTs hold the same page; the changed byte 3 is what proves that the data comes from
  // DUT 2.
  prog->nand[1].FlipOnRead(kRows[1], 3, 0xFF);
  std::vector<UCHAR> got(8);
  ASSERT_EQ(Run([&] {
    // Read socket = DUT 2 (bits 8-9 of the DUT mode register).
    board().Poke16(sim::RegisterAddr(6), uint16_t((board().Peek16(sim::RegisterAddr(6)) & ~0x0300) | 0x0100));
    ReadPageGang(kRows);
    // Each read clocks out the next byte, and the cast drops the upper data lines.
    for (auto& b : got) b = UCHAR(BusRead16(api->m_SINGLE_SKT_p));
  }), 0);
  std::vector<UCHAR> want(page.begin(), page.begin() + 8);
  want[3] ^= 0xFF;
  EXPECT_EQ(got, want);
}

}  // namespace
